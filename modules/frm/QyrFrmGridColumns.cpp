// Segments and grid columns by script: the parameters every segment keyword
// shares (AddSegment), #grd_seg, the column definition of #grd_col,
// #xgrd_col and #xxgrd_col (GridColLine), and #page_check.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmKeywords.h"

#include "base/QyrText.h"
#include "interp/QyrInterpreterServices.h"
#include "pages/QyrMap.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSimpleGrid.h"

// Script lines build segments and their columns, with the newest segment kept in FLastSeg for the
// column lines that follow. GridSegLine stores the header and footer row counts, and GridColLine
// fills one cell per counted row for each column it adds, so a segment line has to come before its
// column lines, and a category before the segment. GridColLine serves plain columns through
// ColumnLine as well as generated ones, which bring a data row and group indexes. PageCheckLine
// stands apart and adds a check to the page's list.
bool TQyrFrmModule::RunGridKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckGrdseg:
        GridSegLine(TQyrPageSegmentType::stGrid);
        return true;
    case ckGrdcol:
    case ckXgrdcol:
    case ckXxgrdcol:
        ColumnLine();
        return true;
    case ckPagecheck:
        PageCheckLine();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Segments

void TQyrFrmModule::AddSegment(const QString& ALineP, TQyrPageSegmentType ASegmentType)
{
    NeedPage();
    if (!FLastCat)
        Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": no category yet (#page_cat missing)"));
    TQyrPageSegment* segment = FLastCat->Segments()->Add();
    FLastSeg = segment;
    segment->LineP = ALineP;
    // The values below come from ALineP rather than from the current line; GridSegLine passes the
    // current line, so there the two agree.
    segment->SegmentName = TextParamStringReplaced(ALineP, QStringLiteral("n"), QString());
    segment->SetSegmentType(ASegmentType);
    TQyrCustomInterpreter* inter = ReaderInter();
    // Without an interpreter the right is brNone, which makes the segment read-only.
    const TQyrRight right = inter ? inter->GetRight(ALineP, QString()) : QyrRight::brNone;
    segment->SetSegRight(right);
    segment->SetReadOnly(right == QyrRight::brNone || right == QyrRight::brRead);
    segment->SetHeader(TextParamStringReplaced(ALineP, QStringLiteral("c"), QString()));
    segment->SetButtons(TextParamStringReplaced(ALineP, QStringLiteral("b"), QString()));
    const QString openClose = TextParamStringLower(ALineP, QStringLiteral("oc"), QStringLiteral("o"));
    segment->SetOpenClose(OpenCloseTypeFromName(openClose));
    segment->MaxHeightOpened = TextParamSingleReplaced(ALineP, QStringLiteral("mho"), -1);
    segment->MaxHeightClosed = TextParamSingleReplaced(ALineP, QStringLiteral("mhc"), -1);
    segment->AutoSizeOpened = TextParamBooleanReplaced(ALineP, QStringLiteral("aso"), false);
    segment->AutoSizeClosed = TextParamBooleanReplaced(ALineP, QStringLiteral("asc"), false);
    segment->PdfCommand = TextParamStringReplaced(ALineP, QStringLiteral("pc"), QString());
    segment->XlsCommand = TextParamStringReplaced(ALineP, QStringLiteral("xc"), QString());
}

void TQyrFrmModule::GridSegLine(TQyrPageSegmentType AType)
{
    AddSegment(CurrentLineP(), AType);
    // Both counts are kept in members because GridColLine needs them for every later column. A
    // missing hrc gives one header row and a missing frc no footer row; negative numbers become 0,
    // so hrc=2 with frc=-1 means two header rows and no footer.
    FHeaderRowCount = qMax(0, ParamIntegerReplaced(QStringLiteral("hrc"), 1));
    FFooterRowCount = qMax(0, ParamIntegerReplaced(QStringLiteral("frc"), 0));
    TQyrSimpleGrid* grid = FLastSeg->Grid();
    TQyrSgColumns* columns = grid->Columns();
    columns->FixedColsCount = ParamIntegerReplaced(QStringLiteral("fcc"), 0);
    columns->LineType = ParamGridLineType();
    grid->SelectionColumn = ParamIntegerReplaced(QStringLiteral("sc"), -1);
    // A grid with sub-groups does not take whs and acmd; its two fields keep the values the grid
    // was created with.
    if (AType != TQyrPageSegmentType::stXXGrid) {
        grid->WithoutHorizontalScrollBar = ParamBooleanReplaced(QStringLiteral("whs"), false);
        grid->AddCommand = ParamStringReplaced(QStringLiteral("acmd"), QString());
    }
    // The header and footer rows exist from the start, so the layout counts
    // them even for columns that give them no text.
    grid->SetRowCount(TQyrGridRowType::rtHeader, FHeaderRowCount);
    grid->SetRowCount(TQyrGridRowType::rtFooter, FFooterRowCount);
}

// ---------------------------------------------------------------------------
// Columns

void TQyrFrmModule::ColumnLine()
{
    // No data row means that the header and footer cells take no field texts. The two -1 mark a
    // column outside the groups and sub-groups, which the cross-grid lines count from 0.
    GridColLine(CurrentLineP(), nullptr, -1, -1);
}

namespace {

// A hint text: stored line breaks become CR LF.
QString StoredLineBreaks(const QString& AText)
{
    QString text = AText;
    return text.replace(QLatin1String("|^|"), QLatin1String("\r\n"));
}

}  // namespace

void TQyrFrmModule::GridColLine(const QString& AColumnText, const IQyrDataObject* ADataSet, int AXGridIndex,
                                int AXXGridIndex)
{
    // The condition is that of the current line, not of AColumnText. For generated columns the
    // current line is the one with the query, so a false cnd there adds no columns although the
    // query still runs.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString& t = AColumnText;
    // A map keeps its items in a grid of its own.
    TQyrMap* map = FLastSeg ? FLastSeg->Map() : nullptr;
    TQyrSimpleGrid* grid = map ? map->Grid() : FLastSeg ? FLastSeg->Grid() : nullptr;
    if (!grid)
        Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": the current segment has no grid"));
    TQyrCustomInterpreter* inter = ReaderInter();

    // The column has to be in the list before the cells are filled, since fillCell addresses them
    // by col->Index().
    TQyrSgColumn* col = grid->Columns()->Add();
    col->LineP = t;
    const int width = TextParamIntegerReplaced(t, QStringLiteral("w"), 100);
    col->SetWidth(float(width));
    col->SetStretch(float(TextParamIntegerReplaced(t, QStringLiteral("wst"), 0)));
    col->Caption = ParamStringReplaced(QStringLiteral("c"), QString());
    col->SetCellFieldName(TextParamStringReplacedLower(t, QStringLiteral("f"), QString()));
    col->SetCellYFieldName(TextParamStringReplacedLower(t, QStringLiteral("yf"), QString()));
    col->CellHintFieldName = TextParamStringReplaced(t, QStringLiteral("h"), QString());
    int sourceIndex = 0;
    // Without an interpreter the column falls back to the SQL source with index 0.
    col->CellDataQuelle = inter ? inter->FindParamQuelle(t, TQyrDataQuelle::dqSQL, sourceIndex)
                                : TQyrDataQuelle::dqSQL;
    col->CellDataQIndex = sourceIndex;

    const TQyrPageCellType cellType = CellTypeFromName(TextParamStringLower(t, QStringLiteral("y"), QString()));
    col->SetCellType(cellType);
    if (map)
        MapColumnKey(*map, *col, ParamStringReplacedLower(QStringLiteral("y"), QString()));
    switch (cellType) {
    case TQyrPageCellType::ctLookup:
    case TQyrPageCellType::ctLookupLive:
    case TQyrPageCellType::ctLookupStatus:
    case TQyrPageCellType::ctLookupText: {
        QString definition;
        // Only the four lookup types get a helper. The definition text that comes back as well is
        // not used here.
        col->CellLookupHelper = LookupFromDefinition(t, QString(), definition);
        break;
    }
    default:
        break;
    }
    col->CellMaxLength = TextParamInteger(t, QStringLiteral("l"), 0);

    // A column never has more right than its segment.
    const TQyrRight right =
        ClampToSegment(inter ? inter->GetRight(t, QString()) : QyrRight::brNone, FLastSeg->SegRight());
    col->CellRight = right;
    // Stricter than the segment's rule: only brWrite makes a column editable, while a segment is
    // read-only just for brNone and brRead.
    col->CellReadOnly = right != QyrRight::brWrite;
    // A column is hidden by a missing right or by a width of 0 or less, so w=0 hides it even with
    // brWrite. It stays in the list with width and stretch set to 0, and the indexes of the
    // columns after it therefore do not depend on rights.
    col->SetCellVisible(right != QyrRight::brNone && col->GetWidthValue() > 0);
    if (!col->CellVisible()) {
        col->SetWidth(0);
        col->SetStretch(0);
    }

    col->OpenClose = OpenCloseTypeFromName(ParamStringLower(QStringLiteral("oc"), QStringLiteral("oc")));
    col->CellReadOnlyFieldName = TextParamStringReplaced(t, QStringLiteral("rof"), QString());
    col->CellAlignment = AlignmentFromName(TextParamString(t, QStringLiteral("a"), QString()),
                                           TQyrAlignment::taLeftJustify);
    // cmd has its placeholders replaced now and wins; cmdn counts only when cmd is missing or
    // empty, and is stored as written.
    col->CellCommand = TextParamStringReplaced(t, QStringLiteral("cmd"), QString());
    if (col->CellCommand.isEmpty())
        col->CellCommand = TextParamString(t, QStringLiteral("cmdn"), QString());
    col->CellLoadCommand = TextParamString(t, QStringLiteral("lcmd"), QString());
    col->CellColorCommand = TextParamString(t, QStringLiteral("ccc"), QString());
    col->CellChangeCommand = TextParamStringReplaced(t, QStringLiteral("chg"), QString());
    col->ColumnGroups = TextParamStringReplaced(t, QStringLiteral("grp"), QString());
    col->CellNoData = TextParamBoolean(t, QStringLiteral("nd"), false);
    col->CellCharCase = ParamCharCase(QString(), QStringLiteral("cy"), QyrCharCase::ccNormal);
    col->CellCharsIgnore = TextParamStringReplaced(t, QStringLiteral("ci"), QString());
    col->CellArp = TextParamSingleReplaced(t, QStringLiteral("arp"), 0);

    // Header and footer cells, one key per row: text (header keys replaced,
    // footer keys raw), a data-set field appended, hint and alignment.
    auto fillCell = [&](TQyrGridRowType AType, int ARow, const QString& APrefix, bool ARawText) {
        // Keys count from 1 while rows count from 0: header row 0 reads c1, f1, h1 and a1, footer
        // row 1 reads fc2, ff2, fh2 and fa2.
        const QString n = QString::number(ARow + 1);
        auto key = [&](const char* AKey) { return APrefix + QLatin1String(AKey) + n; };
        // Gives false for a plain column or an empty field name, and the callers then leave the
        // value unused.
        auto fieldText = [ADataSet](const QString& AField, QString& AText) {
            return ADataSet && !AField.isEmpty() && ADataSet->FieldText(AField, QString(), AText);
        };
        TQyrSgCell* cell = grid->GetCell(AType, col->Index(), ARow);
        QString text = ARawText ? TextParamString(t, key("c"), QString())
                                : TextParamStringReplaced(t, key("c"), QString());
        QString value;
        // The field text goes behind the fixed text: c1 "Year " and a field value of 2024 give
        // "Year 2024". CrossGridDataLine finds a column's group by comparing the column key with
        // the whole first header text, so in a generated column any fixed text in c1 becomes part
        // of what the key must match.
        if (fieldText(TextParamStringLower(t, key("f"), QString()), value))
            text += value;
        cell->SetText(text);
        const QString hint = TextParamStringReplaced(t, key("h"), QString());
        // The h key can name a field or be the hint itself. A field text is taken as it is; only
        // the literal hint has its stored line breaks converted.
        cell->SetHint(fieldText(hint, value) ? value : StoredLineBreaks(hint));
        cell->SetAlignment(AlignmentFromName(TextParamString(t, key("a"), QString()), TQyrAlignment::taLeftJustify));
        return cell;
    };
    for (int k = 0; k < FHeaderRowCount; ++k) {
        TQyrSgCell* cell = fillCell(TQyrGridRowType::rtHeader, k, QString(), false);
        const QString n = QString::number(k + 1);
        cell->SetShowSort(TextParamBooleanReplaced(t, QStringLiteral("ss") + n, true));
        cell->SetColSpan(TextParamIntegerReplaced(t, QStringLiteral("cs") + n, 1));
    }
    for (int k = 0; k < FFooterRowCount; ++k) {
        // With the prefix f the text key becomes fc1, the same key that is read again below as the
        // cell's command. The text is read raw, so the cell holds the unreplaced command, followed
        // by the text of ff1 if there is one.
        TQyrSgCell* cell = fillCell(TQyrGridRowType::rtFooter, k, QStringLiteral("f"), true);
        const QString n = QString::number(k + 1);
        cell->SetColSpan(TextParamInteger(t, QStringLiteral("fcs") + n, 1));
        // A footer with functions (an aggregate) is calculated when drawn.
        cell->SetCommand(TextParamString(t, QStringLiteral("fc") + n, QString()));
        cell->SetCellType(CellTypeFromName(TextParamStringLower(t, QStringLiteral("fy") + n, QString())));
    }

    // Null-value rule: the first key present wins.
    static const struct
    {
        const char* Key;
        TQyrNullValueAction Action;
    } nullKeys[] = {{"nvic", TQyrNullValueAction::nvInsertChange},
                    {"nvi", TQyrNullValueAction::nvInsert},
                    {"nvc", TQyrNullValueAction::nvChange},
                    {"nv", TQyrNullValueAction::nvValue}};
    col->SetNullValue(TQyrNullValueAction::nvNone, QString());
    // The order of the table is the priority: with both nvi and nv on the line, the loop stops at
    // nvi and its value is stored for nvInsert. With none of the keys the nvNone set above
    // remains.
    for (const auto& entry : nullKeys) {
        QString value;
        if (ParamFound(QLatin1String(entry.Key), value)) {
            col->SetNullValue(entry.Action, value);
            break;
        }
    }

    // These indexes tie the column to the cross-grid fill, which looks them up by header text and
    // hands them to MakeRowFill. The third row of #xgrd_xdata gives 2 and -1; with sub-groups, the
    // second row of the first key gives 0 and 1 to its sub-group columns.
    col->XGridIndex = AXGridIndex;
    col->XXGridIndex = AXXGridIndex;
    col->SortColumn = ParamInteger(QStringLiteral("soc"), -1);
    // Only "sum" selects adding up; a missing or unknown jy gives jtKomma.
    col->JoinType = ParamStringLower(QStringLiteral("jy"), QString()) == u"sum" ? TQyrJoinType::jtSum
                                                                                : TQyrJoinType::jtKomma;
}

// ---------------------------------------------------------------------------
// #page_check

void TQyrFrmModule::PageCheckLine()
{
    TQyrPage& page = NeedPage();
    // Not skipped by a false cnd: the condition is stored with the check.
    const QString name = ParamStringLower(QStringLiteral("n"), QString());
    // Only the first letter decides: "warn" gives a warning and "none" no check type, while a
    // missing y or an unknown word counts as an error.
    const QString kind = ParamStringLower(QStringLiteral("y"), QStringLiteral("e"));
    auto check = std::make_shared<TQyrCheck>();
    if (kind.startsWith(u'n'))
        check->CheckType = TQyrCheckType::ctNone;
    else if (kind.startsWith(u'w'))
        check->CheckType = TQyrCheckType::ctWarning;
    else
        check->CheckType = TQyrCheckType::ctError;
    // Condition, check and caption are stored unreplaced, so placeholders in them are still there
    // when the check is used. A missing cnd is stored as "Y".
    check->Condition = ParamString(QStringLiteral("cnd"), QStringLiteral("Y"));
    check->Check = ParamString(QStringLiteral("chk"), QString());
    check->Caption = ParamString(QStringLiteral("c"), QString());
    page.CheckList.AddObject(name, check);
}
