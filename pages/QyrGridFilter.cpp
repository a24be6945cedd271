/*
 * Turns a filter statement into a list of prepared conditions once and then tests rows against it.
 * The constructor reads one section per column, picks a family from the column's cell type and
 * parses the comparison values ahead, so that a row test parses only the cell. Matches hands each
 * condition to Passes, which fetches the cell's text and decides through TextPasses or Compares.
 * Conditions keep column numbers, so a filter fits the column order it was built from.
 */
#include "pages/QyrGridFilter.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "base/StringIniFile.h"
#include "pages/QyrSimpleGrid.h"

namespace {
// What a value that is not a number or not a date reads as.
constexpr qint64 NotANumber = -2147483647;

// Numbers are compared as the raw integers of the currency type. A text that cannot be read yields
// the marker value in that same scale, and the result tells the caller not to use it.
bool ReadNumber(const QString& AText, qint64& AValue)
{
    TQyrCurrency v;
    const bool ok = TryStrToCurr(AText, v);
    AValue = ok ? v.Raw() : NotANumber * TQyrCurrency::Scale;
    return ok;
}

bool ReadDate(const QString& AText, double& AValue)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(AText, v))
        v = double(NotANumber);
    AValue = v;
    // The result is judged by the marker value itself, which stands for an unreadable date.
    return v != double(NotANumber);
}

QChar Lower(QChar C)
{
    const char16_t u = C.unicode();
    // ASCII letters take the short way: 'A' is 65 and becomes 97, 'a'. Other characters map one
    // unit to one unit, so positions in the text stay valid.
    if (u < 128)
        return u >= u'A' && u <= u'Z' ? QChar(u + 32) : C;
    return C.toLower();
}

// Whether AText lower-cased (one code unit at a time) holds ALower at APos.
bool LowerMatchAt(QStringView AText, qsizetype APos, QStringView ALower)
{
    // The caller must make sure that ALower fits into AText from APos on, as there is no range
    // check here. Only AText is lowered; ALower must come lower-cased.
    for (qsizetype i = 0; i < ALower.size(); ++i)
        if (Lower(AText[APos + i]) != ALower[i])
            return false;
    return true;
}

// LowerCase(AText).contains(ALower) and .startsWith(ALower) without the copy.
bool ContainsLower(QStringView AText, QStringView ALower)
{
    // A pattern longer than the text gives no round at all, and an empty one would match at once,
    // which is why TextPasses turns it away beforehand.
    for (qsizetype p = 0; p + ALower.size() <= AText.size(); ++p)
        if (LowerMatchAt(AText, p, ALower))
            return true;
    return false;
}

bool StartsLower(QStringView AText, QStringView ALower)
{
    return ALower.size() <= AText.size() && LowerMatchAt(AText, 0, ALower);
}

bool FirstIsTrue(const QString& AText)
{
    return !AText.isEmpty() && IsTrueText(AText.left(1));
}

} // namespace

TQyrGridFilter::TQyrGridFilter(TQyrSimpleGrid& AGrid, const QString& AStatement)
{
    using namespace QyrPageCellType;
    TStringIniFile ini;
    ini.SetAsString(AStatement);
    TQyrSgColumns* columns = AGrid.Columns();
    for (int c = 0; c < columns->Count(); ++c) {
        const TQyrSgColumn* col = columns->Item(c);
        // Columns that share a caption read the same section and so get the same condition values.
        const QString section = AGrid.ColumnCaption(c);
        TCondition cond;
        const QString op = ini.ReadString(section, QStringLiteral("filter"), QString());
        if (op.isEmpty())
            continue;
        // An unknown name still makes a condition, and no family accepts it, so it fails the rows
        // instead of being ignored.
        cond.Op = OpFromName(op);
        switch (col->CellType()) {
        case ctText:
        case ctGuid:
        case ctIBAN:
            cond.Family = TFamily::Text;
            break;
        case ctLookup:
        case ctLookupText:
            cond.Family = TFamily::Text;
            // Lookup columns are compared by the caption on display, not by the key stored in the
            // cell.
            cond.Lookup = true;
            break;
        case ctCurr:
        case ctCurr4:
        case ctInt:
        case ctCurrInt:
            cond.Family = TFamily::Number;
            break;
        case ctBool:
        case ctBool2:
            cond.Family = TFamily::Truth;
            break;
        case ctDate:
        case ctDateMin:
        case ctDateSek:
            cond.Family = TFamily::Date;
            break;
        default:
            continue;   // no family: the column always passes
        }
        cond.Column = c;
        cond.W1 = ini.ReadString(section, QStringLiteral("wert_1"), QString());
        cond.W2 = ini.ReadString(section, QStringLiteral("wert_2"), QString());
        cond.W1Lower = LowerCase(cond.W1);
        if (cond.Family == TFamily::Number) {
            cond.W1Ok = ReadNumber(cond.W1, cond.N1);
            cond.W2Ok = ReadNumber(cond.W2, cond.N2);
        } else if (cond.Family == TFamily::Date) {
            cond.W1Ok = ReadDate(cond.W1, cond.D1);
            cond.W2Ok = ReadDate(cond.W2, cond.D2);
        }
        FConditions.push_back(std::move(cond));
    }
}

bool TQyrGridFilter::Matches(TQyrSgRow& ARow) const
{
    for (const TCondition& cond : FConditions)
        if (!Passes(cond, ARow))
            return false;
    return true;
}

TQyrGridFilter::TOp TQyrGridFilter::OpFromName(const QString& AName)
{
    // Names are compared exactly.
    static const QHash<QString, TOp> ops = {
        {QStringLiteral("Equal"), TOp::Equal},       {QStringLiteral("EqualCi"), TOp::EqualCi},
        {QStringLiteral("List"), TOp::List},         {QStringLiteral("ListCi"), TOp::ListCi},
        {QStringLiteral("Start"), TOp::Start},       {QStringLiteral("StartCi"), TOp::StartCi},
        {QStringLiteral("Part"), TOp::Part},         {QStringLiteral("PartCi"), TOp::PartCi},
        {QStringLiteral("empty"), TOp::Empty},       {QStringLiteral("notempty"), TOp::NotEmpty},
        {QStringLiteral(">"), TOp::Greater},         {QStringLiteral(">="), TOp::GreaterEqual},
        {QStringLiteral("<"), TOp::Less},            {QStringLiteral("<="), TOp::LessEqual},
        {QStringLiteral("Between"), TOp::Between},   {QStringLiteral("v1orv2"), TOp::V1OrV2},
    };
    return ops.value(AName, TOp::Unknown);
}

bool TQyrGridFilter::TextPasses(const TCondition& ACond, const QString& AValue)
{
    const QString& V = AValue;
    switch (ACond.Op) {
    case TOp::Equal:
        return V == ACond.W1;
    case TOp::EqualCi:
        return CompareText(V, ACond.W1) == 0;
    case TOp::List:
        // The search runs the other way round here: the cell's text is sought in W1, so with W1
        // "10,20" a cell "20" passes. An empty cell is kept out because the empty text is
        // contained in any text.
        return !V.isEmpty() && ACond.W1.contains(V);
    case TOp::ListCi:
        return !V.isEmpty() && ACond.W1Lower.contains(LowerCase(V));
    case TOp::Start:
        // Each text starts with the empty text, so without W1 nothing would be filtered; such a
        // condition fails instead.
        return !ACond.W1.isEmpty() && V.startsWith(ACond.W1);
    case TOp::StartCi:
        return !ACond.W1.isEmpty() && StartsLower(V, ACond.W1Lower);
    case TOp::Part:
        return !ACond.W1.isEmpty() && V.contains(ACond.W1);
    case TOp::PartCi:
        return !ACond.W1.isEmpty() && ContainsLower(V, ACond.W1Lower);
    case TOp::Empty:
        return V.isEmpty();
    case TOp::NotEmpty:
        return !V.isEmpty();
    case TOp::V1OrV2:
        return V == ACond.W1 || V == ACond.W2;
    default:
        return false;
    }
}

template <class T> bool TQyrGridFilter::Compares(const TCondition& ACond, T V, T W1, T W2, bool& AKnown)
{
    AKnown = true;
    switch (ACond.Op) {
    case TOp::Equal:
    case TOp::EqualCi:
        return V == W1;
    case TOp::Greater:
        return V > W1;
    case TOp::GreaterEqual:
        return V >= W1;
    case TOp::Less:
        return V < W1;
    case TOp::LessEqual:
        return V <= W1;
    case TOp::Between:
        // Both ends belong to the range: with 10 and 20, a value of 20 passes. W2Ok is tested
        // here, while Passes has already tested W1Ok.
        return ACond.W2Ok && W1 <= V && V <= W2;
    case TOp::V1OrV2:
        // An unreadable second value leaves the first alternative in force.
        return V == W1 || (ACond.W2Ok && V == W2);
    default:
        AKnown = false;
        return false;
    }
}

bool TQyrGridFilter::Passes(const TCondition& ACond, TQyrSgRow& ARow) const
{
    static const QString none;
    const TQyrSgCell* cell = ARow.PeekCell(ACond.Column);
    QString shown;
    if (cell && ACond.Lookup)
        shown = cell->GetDisplayText(false);
    // A cell that does not exist reads as empty text, so "empty" passes it and "notempty" fails
    // it.
    const QString& V = !cell ? none : ACond.Lookup ? shown : cell->Text();
    const bool emptyTest = ACond.Op == TOp::Empty || ACond.Op == TOp::NotEmpty;
    switch (ACond.Family) {
    case TFamily::Text:
        return TextPasses(ACond, V);
    case TFamily::Truth:
        // Only the first character counts and empty text reads as false, so an empty cell equals a
        // filter value that reads as false.
        if (ACond.Op == TOp::Equal || ACond.Op == TOp::EqualCi)
            return FirstIsTrue(V) == FirstIsTrue(ACond.W1);
        return TextPasses(ACond, V);
    case TFamily::Number: {
        // The emptiness tests must come before the parsing, which fails the row when the cell or
        // W1 does not read as a number.
        if (emptyTest)
            return TextPasses(ACond, V);
        qint64 v = 0;
        if (!ReadNumber(V, v) || !ACond.W1Ok)
            return false;
        bool known = false;
        const bool r = Compares<qint64>(ACond, v, ACond.N1, ACond.N2, known);
        // Operators without a numeric meaning work on the text once both values have read as
        // numbers: Start with "12" passes a cell "1250".
        return known ? r : TextPasses(ACond, V);
    }
    case TFamily::Date: {
        if (emptyTest)
            return TextPasses(ACond, V);
        double v = 0;
        if (!ReadDate(V, v) || !ACond.W1Ok)
            return false;
        bool known = false;
        // Dates have no such way back to the text: Start or Part on a date column fails the row.
        return Compares<double>(ACond, v, ACond.D1, ACond.D2, known) && known;
    }
    }
    return false;
}
