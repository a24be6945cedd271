#include "pages/QyrGridFilter.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "base/StringIniFile.h"
#include "pages/QyrSimpleGrid.h"

namespace {
// What a value that is not a number or not a date reads as.
constexpr qint64 NotANumber = -2147483647;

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
    return v != double(NotANumber);
}

bool FirstIsTrue(const QString& AText)
{
    return !AText.isEmpty() && IsTrueText(AText.left(1));
}

template <class T> bool Compare(const QString& AOp, T V, T W1, T W2, bool AW2Ok, bool& AKnown)
{
    AKnown = true;
    if (AOp == QLatin1String("Equal") || AOp == QLatin1String("EqualCi"))
        return V == W1;
    if (AOp == QLatin1String(">"))
        return V > W1;
    if (AOp == QLatin1String(">="))
        return V >= W1;
    if (AOp == QLatin1String("<"))
        return V < W1;
    if (AOp == QLatin1String("<="))
        return V <= W1;
    if (AOp == QLatin1String("Between"))
        return AW2Ok && W1 <= V && V <= W2;
    if (AOp == QLatin1String("v1orv2"))
        return V == W1 || (AW2Ok && V == W2);
    AKnown = false;
    return false;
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
        QString section = col->Caption;
        if (section.isEmpty())
            if (const TQyrSgRow* header = AGrid.PeekRow(TQyrGridRowType::rtHeader, 0))
                if (const TQyrSgCell* cell = header->PeekCell(c))
                    section = cell->Text();
        TCondition cond;
        cond.Op = ini.ReadString(section, QStringLiteral("filter"), QString());
        if (cond.Op.isEmpty())
            continue;
        switch (col->CellType()) {
        case ctText:
        case ctGuid:
        case ctIBAN:
            cond.Family = TFamily::Text;
            break;
        case ctLookup:
        case ctLookupText:
            cond.Family = TFamily::Text;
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

bool TQyrGridFilter::TextPasses(const TCondition& ACond, const QString& AValue)
{
    const QString& op = ACond.Op;
    const QString& V = AValue;
    if (op == QLatin1String("Equal"))
        return V == ACond.W1;
    if (op == QLatin1String("EqualCi"))
        return CompareText(V, ACond.W1) == 0;
    if (op == QLatin1String("List"))
        return !V.isEmpty() && ACond.W1.contains(V);
    if (op == QLatin1String("ListCi"))
        return !V.isEmpty() && ACond.W1Lower.contains(LowerCase(V));
    if (op == QLatin1String("Start"))
        return !ACond.W1.isEmpty() && V.startsWith(ACond.W1);
    if (op == QLatin1String("StartCi"))
        return !ACond.W1.isEmpty() && LowerCase(V).startsWith(ACond.W1Lower);
    if (op == QLatin1String("Part"))
        return !ACond.W1.isEmpty() && V.contains(ACond.W1);
    if (op == QLatin1String("PartCi"))
        return !ACond.W1.isEmpty() && LowerCase(V).contains(ACond.W1Lower);
    if (op == QLatin1String("empty"))
        return V.isEmpty();
    if (op == QLatin1String("notempty"))
        return !V.isEmpty();
    if (op == QLatin1String("v1orv2"))
        return V == ACond.W1 || V == ACond.W2;
    return false;
}

bool TQyrGridFilter::Passes(const TCondition& ACond, TQyrSgRow& ARow) const
{
    const TQyrSgCell* cell = ARow.PeekCell(ACond.Column);
    const QString V = !cell ? QString() : ACond.Lookup ? cell->GetDisplayText(false) : cell->Text();
    const QString& op = ACond.Op;
    switch (ACond.Family) {
    case TFamily::Text:
        return TextPasses(ACond, V);
    case TFamily::Truth:
        if (op == QLatin1String("Equal") || op == QLatin1String("EqualCi"))
            return FirstIsTrue(V) == FirstIsTrue(ACond.W1);
        return TextPasses(ACond, V);
    case TFamily::Number: {
        if (op == QLatin1String("empty") || op == QLatin1String("notempty"))
            return TextPasses(ACond, V);
        qint64 v = 0;
        if (!ReadNumber(V, v) || !ACond.W1Ok)
            return false;
        bool known = false;
        const bool r = Compare<qint64>(op, v, ACond.N1, ACond.N2, ACond.W2Ok, known);
        return known ? r : TextPasses(ACond, V);
    }
    case TFamily::Date: {
        if (op == QLatin1String("empty") || op == QLatin1String("notempty"))
            return TextPasses(ACond, V);
        double v = 0;
        if (!ReadDate(V, v) || !ACond.W1Ok)
            return false;
        bool known = false;
        return Compare<double>(op, v, ACond.D1, ACond.D2, ACond.W2Ok, known) && known;
    }
    }
    return false;
}
