// The segment keywords beside grids and value lists: diagrams (#dia_seg,
// #dia_col, #dia_data), button docks (#btns_seg, #btns_btn), text segments
// (#text_seg; #text_line lives with the console lines), memo segments
// (#memo_seg) and pictures (#pic_seg).

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmKeywords.h"
#include "modules/frm/QyrFrmLoadScopes.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrDiagram.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrPic.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSimpleGrid.h"
#include "sql/QyrParams.h"

#include <QFile>
#include <QFileInfo>

// Turns one script line at a time into page segments and their content. The dispatcher answers
// true when the keyword is handled here, even if a condition made the line do nothing, and false
// otherwise. A segment line calls AddSegment and then reads the new segment from FLastSeg, which
// the column, data and button lines after it take as their target, so the order of lines in a
// script matters. A diagram data line may name another segment instead. Memo and picture segments
// share the parsing of their source and the linking to a cell or column of another segment.
bool TQyrFrmModule::RunSegmentKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckDiaseg:
        DiaSegLine();
        return true;
    case ckDiacol:
        DiaColLine();
        return true;
    case ckDiadata:
        DiaDataLine();
        return true;
    case ckBtnsseg:
        // A false cnd adds no segment and leaves FLastSeg on the earlier one. Button lines that
        // follow then need a false cnd too, or they reach the type check in SegButtonLine with
        // that earlier segment.
        if (ParamBooleanReplaced(QStringLiteral("cnd"), true))
            AddSegment(CurrentLineP(), TQyrPageSegmentType::stButtons);
        return true;
    case ckBtnsbtn:
        SegButtonLine();
        return true;
    case ckTextseg:
        AddSegment(CurrentLineP(), TQyrPageSegmentType::stText);
        return true;
    case ckMemoseg:
        MemoSegLine();
        return true;
    case ckPicseg:
        PicSegLine();
        return true;
    default:
        return false;
    }
}

// Looks the name up in lower case on the current page; a missing page counts as no match. With
// stNone as AType the type test is off, which is how LinkSegmentTo takes both grids and value
// lists. AKind only words the error message.
TQyrPageSegment* TQyrFrmModule::NamedSegmentOfType(const QString& AKey, TQyrPageSegmentType AType,
                                                   const QString& AKind)
{
    const QString name = ParamStringReplacedLower(AKey, QString());
    TQyrPageSegment* seg = FPage ? FPage->PrimaryDivs()->FindSegmentByName(name) : nullptr;
    // All values go into one arg call, so a percent sign inside the name is not taken for a
    // further placeholder.
    if (!seg || (AType != TQyrPageSegmentType::stNone && seg->SegmentType() != AType))
        Log(QStringLiteral("E"), CurrentKeyword() + (AKind.isEmpty() ? QStringLiteral(": %1=%2 names no segment").arg(AKey, name) : QStringLiteral(": %1=%2 names no %3 segment").arg(AKey, name, AKind)));
    return seg;
}

// ---------------------------------------------------------------------------
// Diagrams

void TQyrFrmModule::DiaSegLine()
{
    // Must come first: the settings below go to the diagram of the segment that AddSegment has
    // just left in FLastSeg.
    AddSegment(CurrentLineP(), TQyrPageSegmentType::stDia);
    TQyrDiagram* dia = FLastSeg->Dia();
    dia->SetLegendPosName(ParamStringReplacedLower(QStringLiteral("pos"), QStringLiteral("none")));
    dia->SetDiaTypeName(ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("line")));
    dia->SetScrollVertVisible(ParamBooleanReplaced(QStringLiteral("sv"), true));
    dia->SetScrollHorzVisible(ParamBooleanReplaced(QStringLiteral("sh"), true));
    FLastSeg->HeightOpened = ParamSingleReplaced(QStringLiteral("ho"), 200);
    FLastSeg->HeightClosed = ParamSingleReplaced(QStringLiteral("hc"), 0);
}

void TQyrFrmModule::DiaColLine()
{
    TQyrDiagram* dia = FLastSeg ? FLastSeg->Dia() : nullptr;
    if (!dia)
        Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": the current segment is no diagram"));
    // The order of the #dia_col lines counts. The first column supplies the labels and decides
    // between date and text mode in DiaDataLine; the later ones supply the values.
    TQyrDiaColumn* col = dia->Columns()->Add();
    col->ParamLine = CurrentLineP();
    // The name is kept as written. A grid source reads it as a column number or looks it up in
    // lower case, while an SQL source passes it unchanged to the data set.
    col->FieldName = ParamStringReplaced(QStringLiteral("f"), QString());
    col->Caption = ParamStringReplaced(QStringLiteral("c"), QString());
    col->Color = SwapRedBlue(ParamColor(QStringLiteral("cl"), 0));
    // Any y other than date, including a missing one, gives a text column.
    col->ColumnType = ParamStringReplacedLower(QStringLiteral("y"), QString()) == u"date" ? TQyrDiaColumnType::dtDate
                                                                                         : TQyrDiaColumnType::dtString;
    col->Alpha = ParamSingleReplaced(QStringLiteral("al"), 1);
}

// Fills a diagram with one row per grid row or SQL record, then joins and prepares it. In each row
// cell 0 belongs to the label column and cell n to column n, so Cells and Columns share their
// index. A q other than grid or sql adds no rows, but the join, Prepare and the height still
// follow.
void TQyrFrmModule::DiaDataLine()
{
    TQyrPageSegment* seg = FLastSeg;
    if (!ParamStringReplaced(QStringLiteral("i"), QString()).isEmpty())
        seg = NamedSegmentOfType(QStringLiteral("i"), TQyrPageSegmentType::stDia, QStringLiteral("diagram"));
    TQyrDiagram* dia = seg ? seg->Dia() : nullptr;
    if (!dia)
        Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": the current segment is no diagram"));
    TQyrDiaColumns& cols = *dia->Columns();
    // The label series is needed for every row: a diagram without series
    // has nowhere to put them.
    if (cols.Count() == 0)
        Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": the diagram has no series (#dia_col missing)"));
    // Only the first column's type is asked; a date type on a later column does not change how its
    // values are read.
    const bool dateMode = cols.Items(0)->ColumnType == TQyrDiaColumnType::dtDate;
    const QString source = ParamStringReplacedLower(QStringLiteral("q"), QString());

    if (source == u"grid") {
        TQyrPageSegment* gridSeg =
            NamedSegmentOfType(QStringLiteral("j"), TQyrPageSegmentType::stGrid, QStringLiteral("grid"));
        TQyrSimpleGrid& grid = *gridSeg->Grid();
        for (int c = 0; c < cols.Count(); ++c) {
            TQyrDiaColumn* col = cols.Items(c);
            int index = -1;
            // A field name that is a whole number from 0 up is the column index itself: "2" gives
            // ColIx 2. "-1" parses but fails the range test, so it is looked up as a name, as
            // "amount" would be.
            col->ColIx = TryStrToInt(col->FieldName, index) && index >= 0
                             ? index
                             : grid.Columns()->FieldName2Ix(LowerCase(col->FieldName));
        }
        // ColIx can lie outside the grid, since a number from the script is not checked against
        // the column count. Such a column reads as empty text, which becomes an empty label or the
        // value 0 instead of an access outside the grid.
        auto cellText = [&grid](int ACol, int ARow) {
            return ACol >= 0 && ACol < grid.Columns()->Count() ? grid.GetDataCells(ACol, ARow)->Text() : QString();
        };
        const int rows = grid.RowCount(TQyrGridRowType::rtData);
        for (int r = 0; r < rows; ++r) {
            const QString labelText = cellText(cols.Items(0)->ColIx, r);
            QString label;
            double labelValue;
            if (dateMode) {
                // Text that is no date falls back to day 0, and the row is still added.
                const TDateTime day = StrToDateDef(labelText, 0);
                label = TQyrDiagram::DayLabel(day);
                labelValue = day;
            } else {
                label = labelText;
                // The label keeps its text even when it is no number: "North" gives the label
                // North with 0 in cell 0, "12" gives the label 12 with 12 in cell 0.
                labelValue = StrToFloatDef(labelText, 0);
            }
            TQyrDiaRow* row = dia->AddRowSl(label);
            row->Cells[0] = labelValue;
            for (int c = 1; c < cols.Count(); ++c)
                row->Cells[size_t(c)] = StrToFloatDef(cellText(cols.Items(c)->ColIx, r), 0);
        }
    } else if (source == u"sql") {
        const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
        FLastSeg->SetQyrConName(0, db);
        QString sql;
        // Without an interpreter the statement stays empty and ends in the error below.
        if (FInter)
            FInter->GetSqlAndClear(1, sql);
        sql = Trim(sql);
        if (sql.isEmpty())
            Log(QStringLiteral("E"), QStringLiteral("empty SQL statement"));
        QString name;
        TQyrDataSet* ds = OpenGridQuery(db, sql, name);
        // Built after OpenGridQuery because it needs the query name handed to that call, and
        // declared ahead of the loop so that it leaves scope only after the last read from ds.
        QyrFrm::TQueryCloser closer(Context().DataModule().GetQyrDbCon(db), name);
        for (; ds && ds->Active() && !ds->Eof(); ds->Next()) {
            const QVariant labelField = ds->Value(cols.Items(0)->FieldName);
            QString label;
            double labelValue;
            if (dateMode) {
                // Unlike the grid branch, which has only cell text, a field may arrive as a real
                // date type, so the conversion goes through FieldDateTime.
                const TDateTime day = FieldDateTime(labelField);
                label = TQyrDiagram::DayLabel(day);
                labelValue = day;
            } else {
                label = labelField.toString();
                labelValue = StrToFloatDef(label, 0);
            }
            TQyrDiaRow* row = dia->AddRowSl(label);
            row->Cells[0] = labelValue;
            for (int c = 1; c < cols.Count(); ++c) {
                bool ok = false;
                // A value that does not convert to a number counts as 0, so one bad or missing
                // field does not drop the record from the diagram.
                const double value = ds->Value(cols.Items(c)->FieldName).toDouble(&ok);
                row->Cells[size_t(c)] = ok ? value : 0;
            }
        }
    }

    // ld joins only when it names another diagram; any other name leaves
    // the diagram on its own.
    const QString joined = ParamStringReplaced(QStringLiteral("ld"), QString());
    // Searched directly and not through NamedSegmentOfType, because a name that finds nothing is
    // no error here. The test against seg below keeps a diagram from being joined to itself.
    TQyrPageSegment* linked = joined.isEmpty() || !FPage ? nullptr : FPage->PrimaryDivs()->FindSegmentByName(joined);
    if (linked && linked != seg && linked->Dia())
        dia->SetJoinDiagram(linked->Dia());
    // Runs after the rows and the join are in place; the segment's height is worked out last, from
    // the prepared diagram.
    dia->Prepare();
    seg->GridCalcHeight();
}

// Tries the typed values first and text last. Null gives 0, and so does text that no attempt can
// read, so callers get a usable number in either case.
TDateTime TQyrFrmModule::FieldDateTime(const QVariant& AValue)
{
    if (AValue.isNull())
        return 0;
    switch (AValue.typeId()) {
    case QMetaType::QDate:
        return DateTimeFromQDate(AValue.toDate());
    case QMetaType::QDateTime:
        return DateTimeFromQDateTime(AValue.toDateTime());
    default:
        break;
    }
    // Drivers without date types (SQLite) hand over text.
    const QString text = Trim(AValue.toString());
    // ISO text is tried before StrToDateDef, and the date with time before the plain date, so that
    // a time of day in the text is kept.
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return DateTimeFromQDateTime(iso);
    const QDate isoDay = QDate::fromString(text, Qt::ISODate);
    if (isoDay.isValid())
        return DateTimeFromQDate(isoDay);
    return StrToDateDef(text, 0);
}

// ---------------------------------------------------------------------------
// Buttons

void TQyrFrmModule::SegButtonLine()
{
    TQyrCustomInterpreter* inter = ReaderInter();
    // No interpreter counts as no right, which drops the button.
    const TQyrRight right = inter ? inter->GetRight(QString()) : QyrRight::brNone;
    // Stands before the segment check on purpose of order: a button that is switched off or not
    // permitted causes no error, even when its button segment was skipped as well.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || right == QyrRight::brNone)
        return;
    if (!FLastSeg || FLastSeg->SegmentType() != TQyrPageSegmentType::stButtons)
        Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": the current segment is no button segment"));
    // The ro parameter can only take rights away. With the write right, ro decides; with any
    // lesser right the button is read-only even if ro is false.
    const bool readOnly = right != QyrRight::brWrite || ParamBoolean(QStringLiteral("ro"), false);
    FLastSeg->AddButton(ParamStringReplaced(QStringLiteral("c"), QString()),
                        ParamStringReplaced(QStringLiteral("h"), QString()), CurrentLineP(),
                        ParamStringReplacedLower(QStringLiteral("se"), QStringLiteral("b")),
                        ParamInteger(QStringLiteral("w"), 200), readOnly, ParamBoolean(QStringLiteral("nl"), false),
                        right);
}

// ---------------------------------------------------------------------------
// Memos and pictures

TQyrDataQuelle TQyrFrmModule::SegmentSourceParam(const QString& ADefault, bool AHttp)
{
    // ADefault applies when the line has no q: memos pass data, pictures pass file. An unknown
    // word gives dqNone, and the callers then load nothing and log nothing.
    const QString q = ParamStringReplacedLower(QStringLiteral("q"), ADefault);
    if (q == u"d" || q == u"data" || q == u"dat")
        return TQyrDataQuelle::dqData;
    if (q == u"l" || q == u"link" || q == u"linked")
        return TQyrDataQuelle::dqLink;
    if (q == u"f" || q == u"file")
        return TQyrDataQuelle::dqFile;
    // Only pictures pass AHttp as true; for a memo, q=http ends as dqNone.
    if (AHttp && (q == u"http" || q == u"https"))
        return TQyrDataQuelle::dqHttp;
    return TQyrDataQuelle::dqNone;
}

// Ties ATarget to the field named by f in the segment named by i. In a value list one cell is
// linked and returned, so the caller can load its text at once. In a grid the link sits on the
// column, no single cell stands for it, and the result is null, as it is when no field matches.
TQyrSgCell* TQyrFrmModule::LinkSegmentTo(TQyrPageSegment* ATarget)
{
    TQyrPageSegment* source = NamedSegmentOfType(QStringLiteral("i"), TQyrPageSegmentType::stNone, QString());
    const QString field = ParamStringReplacedLower(QStringLiteral("f"), QString());
    // The target takes over the source's connection name, even if no field matches afterwards.
    ATarget->SetQyrConName(0, source->GetQyrConName(0));
    TQyrSimpleGrid* grid = source->Grid();
    if (!grid)
        return nullptr;
    if (source->SegmentType() == TQyrPageSegmentType::stValueList) {
        const int rows = grid->RowCount(TQyrGridRowType::rtData);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < grid->Columns()->Count(); ++c) {
                TQyrSgCell* cell = grid->GetDataCells(c, r);
                // The name from the script is in lower case and compared exactly, so only a field
                // name held in lower case can match. The first hit, row by row, wins.
                if (cell && cell->DataFieldName() == field) {
                    // The link is stored on both sides: the cell knows its segment and the segment
                    // its cell.
                    cell->SetLinkedSegment(ATarget);
                    ATarget->LinkedCell = cell;
                    return cell;
                }
            }
    } else if (source->SegmentType() == TQyrPageSegmentType::stGrid) {
        for (int c = 0; c < grid->Columns()->Count(); ++c) {
            TQyrSgColumn* col = grid->Columns()->Item(c);
            if (col->CellFieldName() == field) {
                // The loop goes on after a hit, so every column with this field name gets the
                // link.
                col->LinkedSegment = ATarget;
                grid->Columns()->HasLinkedColumns = true;
            }
        }
    }
    return nullptr;
}

void TQyrFrmModule::MemoSegLine()
{
    AddSegment(CurrentLineP(), TQyrPageSegmentType::stMemo);
    TQyrPageSegment* seg = FLastSeg;
    seg->SetLinesUnchanged(ParamStringReplaced(QStringLiteral("z"), QString()));
    seg->SetWordWrap(ParamBooleanReplaced(QStringLiteral("ww"), true));
    const TQyrDataQuelle source = SegmentSourceParam(QStringLiteral("data"), false);
    seg->DataQuelle = source;
    // Shared end of each successful load: the text replaces the old one, the memo counts as
    // unchanged, and the page status is brought up to date after that flag is cleared.
    auto loaded = [&](const QString& AText) {
        seg->SetLinesUnchanged(AText);
        seg->SetHasChanged(false);
        if (FPage)
            FPage->SetStatus();
    };
    switch (source) {
    case TQyrDataQuelle::dqData: {
        seg->SetQyrConName(0, QStringLiteral("default"));
        // Key and text are emptied before the load, so a failed or skipped load leaves no key
        // behind. This also drops the text from z, which therefore shows only with the other
        // sources.
        seg->DataKeyValue.clear();
        seg->SetLinesUnchanged(QString());
        seg->DataItem = ParamStringReplaced(QStringLiteral("i"), QString());
        seg->DataRef = ParamStringReplaced(QStringLiteral("k"), QStringLiteral("none"));
        QString id, text;
        if (!seg->DataItem.isEmpty() && !seg->DataRef.isEmpty() &&
            Context().DataModule().LoadDataMemo(seg->DataItem, seg->DataRef, id, text)) {
            seg->DataKeyValue = id;
            loaded(text);
        }
        break;
    }
    case TQyrDataQuelle::dqLink:
        // A link into a grid returns null here, so the memo keeps the z text.
        if (TQyrSgCell* cell = LinkSegmentTo(seg))
            loaded(cell->Text());
        break;
    case TQyrDataQuelle::dqFile: {
        const QString fileName = ParamStringReplaced(QStringLiteral("fn"), QString());
        // The name is stored even if the file does not exist. A missing file or a folder is no
        // error and leaves the z text; only an existing file that cannot be opened is logged.
        seg->SetDataTable(0, fileName);
        QFile file(fileName);
        if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
            if (!file.open(QIODevice::ReadOnly))
                Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": cannot read ") + fileName +
                                             QStringLiteral(": ") + file.errorString());
            loaded(QString::fromUtf8(file.readAll()));
        }
        break;
    }
    default:
        break;
    }
}

void TQyrFrmModule::PicSegLine()
{
    AddSegment(CurrentLineP(), TQyrPageSegmentType::stPic);
    TQyrPageSegment* seg = FLastSeg;
    TQyrPic* pic = seg->Pic();
    pic->SetScrollVertVisible(ParamBooleanReplaced(QStringLiteral("sv"), true));
    pic->SetScrollHorzVisible(ParamBooleanReplaced(QStringLiteral("sh"), true));
    seg->HeightOpened = ParamSingleReplaced(QStringLiteral("ho"), 200);
    seg->HeightClosed = ParamSingleReplaced(QStringLiteral("hc"), 0);
    const TQyrDataQuelle source = SegmentSourceParam(QStringLiteral("file"), true);
    // Set before loading, so the picture carries its source even when nothing gets loaded.
    pic->DataQuelle = source;
    switch (source) {
    case TQyrDataQuelle::dqLink:
        // The linked cell's text is used as the name of the picture file, not as picture data.
        if (TQyrSgCell* cell = LinkSegmentTo(seg))
            seg->SetPictureFile(cell->Text());
        break;
    case TQyrDataQuelle::dqHttp:
        pic->LoadFromHttp(ParamStringReplaced(QStringLiteral("url"), QString()),
                          ParamBooleanReplaced(QStringLiteral("isc"), false), FInter);
        break;
    case TQyrDataQuelle::dqFile:
        seg->SetPictureFile(ParamStringReplaced(QStringLiteral("fn"), QString()));
        break;
    default:
        break;
    }
}
