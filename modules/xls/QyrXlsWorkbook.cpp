/*
 * Grows the sheet, row and cell vectors of the workbook model on demand, and keeps each distinct
 * style once in a table that cells refer to by number. A caller adds a sheet, gets rows and cells
 * by index, asks the workbook for a style number and stores it in the cell. The free functions
 * translate between cell kinds, spreadsheet format codes and neutral text. Rows and cells live in
 * vectors, so a reference to one holds only until its vector grows.
 */
#include "modules/xls/QyrXlsWorkbook.h"

#include "base/QyrError.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <utility>
#include <cmath>

// Feeds every field that the defaulted comparison looks at, so equal styles hash alike, as the
// QHash of style indexes requires.
size_t qHash(const TQyrXlsStyle& AStyle, size_t ASeed)
{
    // Each small field gets four bits of its own: the greatest border value is 14 and the four
    // font bits together make 15, so none runs into its neighbour.
    const quint64 packed = (quint64(AStyle.HAlign) << 0) | (quint64(AStyle.VAlign) << 4) |
                           (quint64(AStyle.FontStyle) << 8) | (quint64(AStyle.Filled) << 12) |
                           (quint64(AStyle.Top) << 16) | (quint64(AStyle.Left) << 20) |
                           (quint64(AStyle.Right) << 24) | (quint64(AStyle.Bottom) << 28);
    return qHashMulti(ASeed, AStyle.NumFormat, packed, AStyle.FillColor, AStyle.FontColor);
}

// ===========================================================================
// TQyrXlsSheet

int TQyrXlsSheet::AddRow()
{
    FRows.emplace_back();
    // Rows of a sheet mostly have as many cells as the one before.
    if (FRows.size() > 1)
        FRows.back().Cells.reserve(FRows[FRows.size() - 2].Cells.size());
    return static_cast<int>(FRows.size()) - 1;
}

// Growing may move all rows, so a row reference taken earlier must be fetched again after a call
// that appends. Asking for row 5 of a sheet with 2 rows adds rows 2 to 5.
TQyrXlsRow& TQyrXlsSheet::RowAt(int AIndex)
{
    if (AIndex >= RowCount())
        FRows.resize(static_cast<size_t>(AIndex) + 1);
    return FRows[AIndex];
}

// ===========================================================================
// TQyrXlsWorkbook

TQyrXlsWorkbook::TQyrXlsWorkbook()
{
    // The plain style must be entry 0: new cells carry style 0 by default, and StyleIndex reads
    // entry 0 on its first call, before anything was looked up.
    FStyles.emplace_back();
    FStyleIndex.insert(FStyles.front(), 0);
}

int TQyrXlsWorkbook::AddSheet(const QString& AName, bool* AMended)
{
    const QString name = ValidSheetName(AName);
    // An empty name that was filled in does not count as mended; only a name the caller really
    // gave does.
    if (AMended)
        *AMended = !AName.isEmpty() && name != AName;
    // The sheets are held by pointer, so a sheet reference stays good when later sheets are added,
    // unlike one to a row or cell.
    FSheets.push_back(std::make_unique<TQyrXlsSheet>(name));
    return SheetCount() - 1;
}

QString TQyrXlsWorkbook::ValidSheetName(const QString& AName) const
{
    QString name = AName;
    for (QChar& c : name) {
        if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    // Tested after the apostrophes are gone, so a name made only of them also gets the numbered
    // default.
    if (name.isEmpty())
        name = QStringLiteral("Sheet%1").arg(SheetCount() + 1);
    name.truncate(MaxSheetName);

    // Names are compared in lower case, so "Data" and "DATA" count as the same sheet.
    QSet<QString> used;
    for (const auto& sheet : FSheets)
        used.insert(sheet->Name().toLower());
    if (!used.contains(name.toLower()))
        return name;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The base is cut to make room for the suffix: " (2)" takes 4 characters, which leaves 27
        // of the 31. The loop ends because only finitely many names are in use.
        const QString candidate = name.left(MaxSheetName - suffix.size()) + suffix;
        if (!used.contains(candidate.toLower()))
            return candidate;
    }
}

// Tries the last two styles by direct comparison before hashing. Entries are never removed or
// reordered, so an index once given out stays valid.
uint32_t TQyrXlsWorkbook::StyleIndex(const TQyrXlsStyle& AStyle)
{
    if (FStyles[FLastStyle] == AStyle)
        return FLastStyle;
    // Swapping first keeps the previous style as the other one on a hit and on a miss. With last 3
    // and other 5, asking for 5 gives last 5, other 3; asking then for a style at 7 gives last 7,
    // other 5.
    std::swap(FLastStyle, FOtherStyle);
    if (FStyles[FLastStyle] == AStyle)
        return FLastStyle;
    auto it = FStyleIndex.constFind(AStyle);
    if (it == FStyleIndex.constEnd()) {
        FStyles.push_back(AStyle);
        it = FStyleIndex.insert(AStyle, static_cast<uint32_t>(FStyles.size() - 1));
    }
    FLastStyle = it.value();
    return FLastStyle;
}

// ===========================================================================
// Cell helpers

namespace QyrXls {

TQyrXlsCell& CellAt(TQyrXlsRow& ARow, int ACol)
{
    if (ACol >= static_cast<int>(ARow.Cells.size()))
        ARow.Cells.resize(static_cast<size_t>(ACol) + 1);
    return ARow.Cells[ACol];
}

void SetSpan(TQyrXlsRow& ARow, int ACol, int AColumns)
{
    // The upper bound also keeps the value within the 16-bit Span field.
    const int span = std::clamp(AColumns, 1, 16384);
    CellAt(ARow, ACol).Span = static_cast<uint16_t>(span);
    const int last = ACol + span - 1;
    // Counted after CellAt has made sure the anchor exists, so only cells to its right are still
    // to be added. In a row of 1 cell, column 2 with span 3 first grows the row to 3 cells, then
    // to 5, and cells 3 and 4 take the anchor's style. Covered cells that already existed keep
    // their content and style.
    const int had = static_cast<int>(ARow.Cells.size());
    if (last >= had) {
        const uint32_t style = ARow.Cells[ACol].Style;
        ARow.Cells.resize(static_cast<size_t>(last) + 1);
        for (int c = std::max(had, ACol + 1); c <= last; ++c)
            ARow.Cells[c].Style = style;
    }
}

QString NeutralNumber(double AValue)
{
    // Neither has a numeric text form, so both become zero.
    if (std::isnan(AValue) || std::isinf(AValue))
        return QStringLiteral("0");
    // Whole numbers below this bound fit a qint64 exactly; the cast also turns negative zero into
    // "0".
    if (AValue == std::trunc(AValue) && std::fabs(AValue) < 1e15)
        return QString::number(static_cast<qint64>(AValue));
    // The shortest text that reads back to the same double, written out
    // without an exponent.
    QString text = QString::number(AValue, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'e'))
        return text;
    // Reached when the short form has an exponent, as 1e20 does. The fixed form always has 17
    // decimals, so the padding zeros go first and then the point; the point stops the loop before
    // it can eat zeros of the whole part.
    text = QString::number(AValue, 'f', 17);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString SqlText(const TQyrXlsCell& ACell)
{
    switch (ACell.Kind) {
    case TQyrXlsCellKind::Empty:
        return QString();
    case TQyrXlsCellKind::Text:
        return ACell.Text;
    case TQyrXlsCellKind::Number:
        return NeutralNumber(ACell.Number);
    case TQyrXlsCellKind::Date:
        return FormatDateTime(QStringLiteral("yyyy-mm-dd"), ACell.Number);
    // Both kinds are written with seconds, so the text has one shape whatever the cell displays.
    case TQyrXlsCellKind::DateMin:
    case TQyrXlsCellKind::DateSek:
        return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), ACell.Number);
    case TQyrXlsCellKind::Time:
        return FormatDateTime(QStringLiteral("hh:nn:ss"), ACell.Number);
    }
    return QString();
}

QString NumFormatFor(TQyrXlsCellKind AKind, int ADecimals)
{
    switch (AKind) {
    case TQyrXlsCellKind::Number:
        return ADecimals > 0 ? QStringLiteral("0.") + QString(ADecimals, u'0') : QStringLiteral("0");
    case TQyrXlsCellKind::Date:
        return QStringLiteral("dd.mm.yyyy");
    // In spreadsheet codes "mm" after hours means minutes, whereas FormatDateTime above takes
    // "nn". KindOfNumFormat reads these date and time codes back as the same kinds.
    case TQyrXlsCellKind::DateMin:
        return QStringLiteral("dd.mm.yyyy hh:mm");
    case TQyrXlsCellKind::DateSek:
        return QStringLiteral("dd.mm.yyyy hh:mm:ss");
    case TQyrXlsCellKind::Time:
        return QStringLiteral("hh:mm:ss");
    default:
        return QString();
    }
}

QString BuiltinNumFormat(int AId)
{
    static const QHash<int, QString> formats = {
        {0, QString()},
        {1, QStringLiteral("0")},
        {2, QStringLiteral("0.00")},
        {3, QStringLiteral("#,##0")},
        {4, QStringLiteral("#,##0.00")},
        {9, QStringLiteral("0%")},
        {10, QStringLiteral("0.00%")},
        {11, QStringLiteral("0.00E+00")},
        {12, QStringLiteral("# ?/?")},
        {13, QStringLiteral("# \?\?/\?\?")},
        {14, QStringLiteral("mm-dd-yy")},
        {15, QStringLiteral("d-mmm-yy")},
        {16, QStringLiteral("d-mmm")},
        {17, QStringLiteral("mmm-yy")},
        {18, QStringLiteral("h:mm AM/PM")},
        {19, QStringLiteral("h:mm:ss AM/PM")},
        {20, QStringLiteral("h:mm")},
        {21, QStringLiteral("h:mm:ss")},
        {22, QStringLiteral("m/d/yy h:mm")},
        {37, QStringLiteral("#,##0 ;(#,##0)")},
        {38, QStringLiteral("#,##0 ;[Red](#,##0)")},
        {39, QStringLiteral("#,##0.00;(#,##0.00)")},
        {40, QStringLiteral("#,##0.00;[Red](#,##0.00)")},
        {45, QStringLiteral("mm:ss")},
        {46, QStringLiteral("[h]:mm:ss")},
        {47, QStringLiteral("mmss.0")},
        {48, QStringLiteral("##0.0E+0")},
        {49, QStringLiteral("@")},
    };
    // Id 0 and unknown ids both give an empty code, which KindOfNumFormat takes as Number.
    return formats.value(AId);
}

// Collects which date and time letters occur, in either case, and decides only after the scan,
// because "m" can mean month or minute.
TQyrXlsCellKind KindOfNumFormat(const QString& ACode)
{
    // Only the first section counts; quoted texts, escaped characters and
    // colour or locale brackets say nothing about dates ("[h]" does).
    bool date = false;
    bool hours = false;
    bool seconds = false;
    bool minutesOnly = false;
    for (int i = 0; i < ACode.size(); ++i) {
        const QChar c = ACode.at(i).toLower();
        if (c == u';')
            break;
        if (c == u'"') {
            // Continues after the closing quote; without one, the rest of the code is quoted text
            // and the scan ends.
            const int close = ACode.indexOf(u'"', i + 1);
            i = close < 0 ? int(ACode.size()) : close;
            continue;
        }
        // These three apply to the character that follows, so it is skipped too: the "d" in "0_d"
        // does not make a date.
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const int close = ACode.indexOf(u']', i + 1);
            const QString inner = ACode.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // Elapsed-time brackets count as a time part, so the "mm" in "[h]:mm" is taken as
            // minutes.
            if (inner == u"h" || inner == u"hh" || inner == u"mm" || inner == u"ss")
                hours = true;
            i = close < 0 ? int(ACode.size()) : close;
            continue;
        }
        if (c == u'y' || c == u'd')
            date = true;
        else if (c == u'h')
            hours = true;
        else if (c == u's')
            seconds = true;
        else if (c == u'm')
            minutesOnly = true;
    }
    // An "m" means a month only when no hours or seconds were seen: "mmm" is a Date, while "mm:ss"
    // is a Time.
    date = date || (minutesOnly && !hours && !seconds);
    const bool time = hours || seconds;
    // Built-in format 22, "m/d/yy h:mm", has a day and hours but no seconds and so gives DateMin.
    if (date && time)
        return seconds ? TQyrXlsCellKind::DateSek : TQyrXlsCellKind::DateMin;
    if (date)
        return TQyrXlsCellKind::Date;
    if (time)
        return TQyrXlsCellKind::Time;
    return TQyrXlsCellKind::Number;
}

TQyrXlsBorder BorderFromName(const QString& AName)
{
    if (AName.isEmpty())
        return TQyrXlsBorder::Thin;
    static const QHash<QString, TQyrXlsBorder> names = {
        {QStringLiteral("auto"), TQyrXlsBorder::Auto},
        {QStringLiteral("none"), TQyrXlsBorder::None},
        {QStringLiteral("thin"), TQyrXlsBorder::Thin},
        {QStringLiteral("medium"), TQyrXlsBorder::Medium},
        {QStringLiteral("dashed"), TQyrXlsBorder::Dashed},
        {QStringLiteral("dotted"), TQyrXlsBorder::Dotted},
        {QStringLiteral("thick"), TQyrXlsBorder::Thick},
        {QStringLiteral("double"), TQyrXlsBorder::Double},
        {QStringLiteral("hair"), TQyrXlsBorder::Hair},
        {QStringLiteral("mediumdashed"), TQyrXlsBorder::MediumDashed},
        {QStringLiteral("mediumdotted"), TQyrXlsBorder::DashDotted},
        {QStringLiteral("dashdotted"), TQyrXlsBorder::DashDotted},
        {QStringLiteral("mediumdashdotted"), TQyrXlsBorder::MediumDashDotted},
        {QStringLiteral("dashdotdotted"), TQyrXlsBorder::DashDotDotted},
        {QStringLiteral("mediumdashdotdotted"), TQyrXlsBorder::MediumDashDotDotted},
        {QStringLiteral("slanteddashdotted"), TQyrXlsBorder::SlantedDashDotted},
    };
    // The lookup is case-sensitive, so "Thick" is not found and falls back to Thin; callers must
    // lower the name first.
    return names.value(AName, TQyrXlsBorder::Thin);
}

}  // namespace QyrXls
