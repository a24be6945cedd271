// #grd_data: the data rows of the current grid segment from a table, a
// statement (plain, appended, merged or joined by a key), the grid cache, a
// text buffer or a JSON or XML document; the row fill every data-set source
// shares; automatic columns.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmLoadScopes.h"
#include "modules/frm/QyrFrmRowFill.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "data/QyrComboHelper.h"
#include "data/QyrDataCache.h"
#include "interp/QyrDataSetRow.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "platform/QyrSqlDriver.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <QDateTime>
#include <QSet>

#include <climits>
#include <vector>

using namespace QyrPageCellType;

namespace {

// Fills the rows of the last segment's grid from the source its script line names. GridDataLine
// reads the parameters and tries the grid cache first; on a miss it branches by source. The
// statement sources open their query through OpenGridQuery, MakeRowFill resolves the columns
// against the query's fields once, and FillRow then writes one row per record. A join instead
// gathers texts in lists held by the columns and writes a row when the key changes. FGridDataRow
// is the shared write position: it has to stand at the first row to write before a fill and moves
// on with each finished row.
const QString sE = QStringLiteral("E");

// True for the names ConvertNamed knows; other commands leave texts alone,
// so the fill skips the call for them.
bool IsConverterName(const QString& AName)
{
    // A name that ConvertNamed learns has to be added here too, or the row fills leave its texts
    // unconverted. GridDataText calls ConvertNamed without asking here.
    return AName == u"conv_yyyy" || AName == u"no_crlf" || AName == u"int" || AName == u"curr";
}

// A field value as a date-time; false when it holds none.
bool ValueDateTime(const QVariant& AValue, TDateTime& ADate)
{
    switch (AValue.metaType().id()) {
    case QMetaType::QDateTime: ADate = DateTimeFromQDateTime(AValue.toDateTime()); return true;
    case QMetaType::QDate: ADate = DateTimeFromQDate(AValue.toDate()); return true;
    // Numbers are taken as day counts as they stand, with the time of day as the fraction.
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: ADate = AValue.toDouble(); return true;
    default: break;
    }
    const QString text = AValue.toString().trimmed();
    if (text.isEmpty())
        return false;
    // Drivers without a date type (SQLite) hand over the stored text.
    QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The second try looks at the first 19 characters, just the length of date and time to the
    // second, so a tail does not matter: "2024-03-05 14:07:09 xyz" still gives 14:07:09.
    if (!iso.isValid())
        iso = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!iso.isValid() && text.size() == 10)
        iso = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    if (iso.isValid()) {
        ADate = DateTimeFromQDateTime(iso);
        return true;
    }
    // What is left goes to the general text conversion, whose answer also decides whether the
    // value counts as a date.
    return TryStrToDateTime(text, ADate);
}

// The sum a jtSum column of a join grid shows: each distinct text cut before
// its first "~", read as a currency number (not a number: 0), the total
// rounded to a whole number, halves to even.
QString JoinSum(const TQyrStringList& ATexts)
{
    TQyrCurrency sum;
    for (int i = 0; i < ATexts.Count(); ++i) {
        QString text = ATexts[i];
        // What follows the tilde takes no part in the amount, so "12~a" and "12~b" are two entries
        // that add up to 24. A text without a tilde is read whole.
        const qsizetype tilde = text.indexOf(u'~');
        if (tilde >= 0)
            text.truncate(tilde);
        sum += StrToCurrDef(text.trimmed(), TQyrCurrency());
    }
    return QString::number(sum.Round());
}

}  // namespace

QString TQyrFrmModule::FieldCellText(const QVariant& AValue, TQyrPageCellType AType)
{
    switch (AType) {
    case ctDateMin:
    case ctDateSek: {
        TDateTime date = 0;
        // A date below 1 has no day to show, such as the number 0 or a bare time of 0.5, so the
        // cell stays empty just as for null or unreadable values.
        if (AValue.isNull() || !ValueDateTime(AValue, date) || date < 1)
            return QString();
        return FormatDateTime(AType == ctDateMin ? QStringLiteral("dd.mm.yyyy hh:nn")
                                                 : QStringLiteral("dd.mm.yyyy hh:nn:ss"),
                              date);
    }
    case ctCurrInt: {
        const QString text = QyrDbValueText(AValue);
        if (text.isEmpty())
            return text;
        bool ok = false;
        // The field holds whole cents: 1234 becomes 1234 hundredths, shown as 12.34. A text that
        // is no whole number, such as "12.5", counts as 0 and shows as zero, while an empty value
        // was returned empty above.
        qint64 cents = text.trimmed().toLongLong(&ok);
        if (!ok)
            cents = 0;
        return FormatCurr(QStringLiteral("0.00"), TQyrCurrency::FromRaw(cents * (TQyrCurrency::Scale / 100)));
    }
    default:
        return QyrDbValueText(AValue);
    }
}

namespace {

using QyrFrm::TLoadingScope;
using QyrFrm::TQueryCloser;

}  // namespace

void TQyrFrmModule::DebugDbRow(const IQyrDataObject& ARow) const
{
    if (FInter)
        FInter->DebugDbRow(&ARow, false);
}

void TQyrFrmModule::FailLine(const QString& AText) const
{
    // Logs first and then throws, so control does not come back to the caller. The checks in this
    // module rely on that: they use a pointer or index right after the test without a return of
    // their own.
    Log(sE, AText);
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

// ---------------------------------------------------------------------------
// #grd_data

void TQyrFrmModule::GridDataLine()
{
    TQyrPageSegment* seg = FLastSeg;
    TQyrSimpleGrid* grid = QyrDataGridOf(seg);
    if (!grid)
        FailLine(QStringLiteral("#grd_data: no grid segment"));
    TLoadingScope loading(seg, FGridDataRow);
    const QString lineP = CurrentLineP();

    // Without m the limit is INT_MAX, in effect none. It is handed to the statement fills, the
    // merge and the statement loader; the text fill and the join do not apply it.
    const int max = ParamIntegerReplaced(QStringLiteral("m"), INT_MAX);
    const bool ior = ParamBooleanReplaced(QStringLiteral("ior"), false);
    int index = 0;
    const TQyrDataQuelle quelle = ReaderInter()->FindParamQuelle(lineP, TQyrDataQuelle::dqTable, index);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    seg->DataQuelle = quelle;
    // An append or a merge adds to rows that are already there, so the segment keeps the line and
    // connection of the fill before it. Their own connection is used through db alone.
    if (quelle != TQyrDataQuelle::dqSqlAdd && quelle != TQyrDataQuelle::dqSqlMerge) {
        seg->DataLineP = lineP;
        seg->SetQyrConName(0, db);
    }
    ReadDataSlots(*seg, lineP);

    // Has to be set before the lookup below, which is given nothing but the grid.
    grid->GridCache = ParamStringReplaced(QStringLiteral("gc"), QString());
    TQyrDataCache* cache = FInter && FInter->Context() ? FInter->Context()->DataCache() : nullptr;
    if (cache && cache->LoadGridCache(*grid)) {
        // The statement written for this fill is not needed; other sources
        // leave the buffer as it is.
        if (quelle == TQyrDataQuelle::dqSQL || quelle == TQyrDataQuelle::dqJoin) {
            QString unused;
            // Taken out and dropped, so that the next line reading this buffer does not find a
            // statement meant for this fill.
            FInter->GetSqlAndClear(1, unused);
        }
    } else {
        const QString acy = ParamStringLower(QStringLiteral("acy"), QStringLiteral("standard"));
        switch (quelle) {
        case TQyrDataQuelle::dqTable: {
            FGridDataRow = 0;
            const QString table = seg->GetDataTable(0);
            if (table.isEmpty())
                FailLine(QStringLiteral("#grddata, Parameter t empty"));
            // A table name cannot be bound as a parameter and goes into the statement text as it
            // is, so anything but a valid identifier has to stop here.
            if (!IsValidSqlIdentifier(table))
                FailLine(QStringLiteral("#grd_data, invalid identifier: ") + table);
            GridDataFromSql(seg, quelle, seg->GetQyrConName(0), QStringLiteral("select * from ") + table, max, ior,
                            acy);
            break;
        }
        case TQyrDataQuelle::dqSQL:
        case TQyrDataQuelle::dqSqlAdd:
        case TQyrDataQuelle::dqJoin: {
            // An append starts behind the rows held: with 5 rows in the grid the next one written
            // has index 5. The other two sources write from row 0.
            FGridDataRow = quelle == TQyrDataQuelle::dqSqlAdd ? grid->RowCount(QyrGridRowType::rtData) : 0;
            QString sql;
            FInter->GetSqlAndClear(1, sql);
            sql = Trim(sql);
            if (sql.isEmpty())
                FailLine(QStringLiteral("empty SQL statement"));
            GridDataFromSql(seg, quelle, db, sql, max, ior, acy);
            break;
        }
        case TQyrDataQuelle::dqSqlMerge:
            GridDataMerge(seg, db, max);
            break;
        case TQyrDataQuelle::dqXML:
            FGridDataRow = 0;
            ClearForFreshFill(*grid);
            GridDataDocument(seg, QStringLiteral("xml"));
            break;
        case TQyrDataQuelle::dqJSON:
            FGridDataRow = 0;
            ClearForFreshFill(*grid);
            GridDataDocument(seg, QStringLiteral("json"));
            break;
        case TQyrDataQuelle::dqThread: {
            FGridDataRow = 0;
            QString sql;
            FInter->GetSqlAndClear(1, sql);
            sql = Trim(sql);
            if (sql.isEmpty())
                FailLine(QStringLiteral("empty SQL statement"));
            StartSegmentLoader(seg, sql, seg->GetQyrConName(0), max);
            break;
        }
        case TQyrDataQuelle::dqXMLThread:
            FGridDataRow = 0;
            StartXmlSegmentLoader(seg);
            break;
        case TQyrDataQuelle::dqText:
            GridDataText(seg);
            break;
        default:
            break;   // sources without rows
        }
    }

    // These steps follow a cache hit as well as a fresh fill, once the rows the call itself writes
    // are in place.
    grid->GridHeaderLineBreak();
    seg->GridCalcHeight();
    grid->Repaint();
    // FGridDataRow is the write position after the fill, not the number of new rows: an append
    // that adds nothing to a grid of 3 rows still opens the category.
    if (ParamBooleanReplaced(QStringLiteral("ocd"), false) && FGridDataRow > 0 && FLastCat)
        FLastCat->SetOpened(true);
}

void TQyrFrmModule::ClearForFreshFill(TQyrSimpleGrid& AGrid)
{
    // The rows of value lists and maps are laid out by the script and filled
    // in place; the rows of a grid are the data of the last fill.
    if (AGrid.IsGridSegment())
        AGrid.ClearDataRows();
}

TQyrDataSet* TQyrFrmModule::OpenGridQuery(const QString& ADb, const QString& ASql, QString& AName)
{
    TdataMain* dm = Data();
    TQyrDbCon* con = dm ? dm->GetQyrDbCon(ADb) : nullptr;
    // A missing data module ends in the same error as an unknown connection. Once this call has
    // returned, callers may therefore use Data() and the connection without a check.
    if (!con)
        FailLine(QStringLiteral("connection not found: ") + ADb);
    // One name per interpreter and connection, for instance "report~default". The caller gets it
    // back because it needs it to close the query.
    AName = (FInter ? FInter->Name() : QString()) + QLatin1Char('~') + ADb;
    SqlAndParams(ADb, AName, ASql);
    return QueryOpen(con, AName, false, true);
}

TQyrDataSet* TQyrFrmModule::OpenBufferQuery(const QString& ADb, QString& AName)
{
    QString sql;
    FInter->GetSqlAndClear(1, sql);
    sql = Trim(sql);
    if (sql.isEmpty())
        FailLine(QStringLiteral("empty SQL statement"));
    return OpenGridQuery(ADb, sql, AName);
}

void TQyrFrmModule::GridDataFromSql(TQyrPageSegment* ASeg, TQyrDataQuelle AQuelle, const QString& ADb,
                                    const QString& ASql, int AMax, bool AIor, const QString& AAcy)
{
    TQyrSimpleGrid& grid = *QyrDataGridOf(ASeg);
    QString name;
    TQyrDataSet* ds = OpenGridQuery(ADb, ASql, name);
    // Stands right after the open so that it covers the early returns and the errors thrown
    // further down.
    TQueryCloser closer(Data()->GetQyrDbCon(ADb), name);
    // A fresh fill replaces the rows of an earlier one once its statement ran.
    if (AQuelle != TQyrDataQuelle::dqSqlAdd)
        ClearForFreshFill(grid);
    // The grid has been cleared by now, so a data set that is not active leaves a fresh fill
    // without rows, not with the old ones.
    if (!ds || !ds->Active())
        return;
    if (AQuelle == TQyrDataQuelle::dqJoin) {
        // Without jk the segment's first data key groups the rows. The row limit, the ior row and
        // automatic columns are not passed on, so they have no effect on a join.
        FillJoinedRows(ASeg, *ds, ParamStringReplaced(QStringLiteral("jk"), ASeg->GetDataKey(0)));
        return;
    }
    std::unique_ptr<TRowFill> fill;
    // Noted before the loop, because the data set stands at its end after a full run as well.
    const bool empty = ds->Eof();
    const TQyrDataSetRow current(*ds);
    while (!ds->Eof()) {
        // Automatic columns come with the first record, so an empty result adds none. The fill is
        // dropped since it holds the column list of the time it was made and would miss the new
        // ones.
        if (grid.Columns()->Count() == 0) {
            AddAutoColumns(grid, *ds, AAcy);
            fill.reset();
        }
        DebugDbRow(current);
        if (!fill)
            fill = MakeRowFill(grid, *ds, -1, -1);
        FillRow(*fill, *ds, FGridDataRow, true);
        // The limit is compared with the write position, which includes rows kept by an append:
        // with 5 rows held and m at 8, three more come in. As the test follows the fill, a result
        // with records writes at least one row.
        if (FGridDataRow >= AMax)
            break;
        ds->Next();
    }
    // With ior an empty result still gets one row: bound cells stay empty, while fixed texts and
    // commands are set. The position is not advanced, so a fresh fill still counts as having no
    // rows.
    if (empty && AIor) {
        fill = MakeRowFill(grid, *ds, -1, -1);
        FillRow(*fill, *ds, FGridDataRow, false);
    }
}

void TQyrFrmModule::GridDataMerge(TQyrPageSegment* ASeg, const QString& ADb, int AMax)
{
    TQyrSimpleGrid& grid = *QyrDataGridOf(ASeg);
    FGridDataRow = grid.RowCount(QyrGridRowType::rtData);
    const QString mk = ParamStringReplacedLower(QStringLiteral("mk"), QString());
    if (mk.isEmpty())
        FailLine(QStringLiteral("missing mk parameter"));
    const int keyCol = grid.Columns()->FieldName2Ix(mk);
    if (keyCol < 0)
        FailLine(QStringLiteral("#grd_data, mk \"%1\" is no column of the grid").arg(mk));
    QSet<QString> held;
    for (int r = 0; r < FGridDataRow; ++r) {
        const TQyrSgRow* row = grid.PeekRow(QyrGridRowType::rtData, r);
        const TQyrSgCell* cell = row ? row->PeekCell(keyCol) : nullptr;
        // Keys are compared in lower case. A row or cell that does not exist counts as an empty
        // key, and incoming records with an empty key are then skipped.
        held.insert(LowerCase(cell ? cell->Text() : QString()));
    }
    QString name;
    TQyrDataSet* ds = OpenBufferQuery(ADb, name);
    TQueryCloser closer(Data()->GetQyrDbCon(ADb), name);
    // An empty result returns before the key field is looked up, so a wrong mk is reported only
    // when there are records to merge.
    if (!ds || !ds->Active() || ds->Eof())
        return;
    const int keyField = ds->FieldIndex(mk);
    if (keyField < 0)
        FailLine(QStringLiteral("#grd_data / #xgrd_data, f \"%1\" not found").arg(mk));
    std::unique_ptr<TRowFill> fill = MakeRowFill(grid, *ds, -1, -1);
    // The limit includes the rows already held and is tested before each record: a grid with 5
    // rows and m at 5 takes nothing.
    for (; !ds->Eof() && FGridDataRow < AMax; ds->Next()) {
        // The set holds the keys from before the merge and is not extended here. With "A1" in the
        // grid, a result of a1, b2, b2 skips the first record and adds both others.
        if (held.contains(LowerCase(QyrDbValueText(ds->Value(keyField)))))
            continue;
        FillRow(*fill, *ds, FGridDataRow, true);
    }
}

void TQyrFrmModule::GridDataText(TQyrPageSegment* ASeg)
{
    TQyrSimpleGrid& grid = *QyrDataGridOf(ASeg);
    const int n = ParamIntegerReplaced(QStringLiteral("n"), 1);
    TQyrStringList* lines = FInter ? FInter->GetTextStringList(n) : nullptr;
    if (!lines)
        FailLine(QStringLiteral("#grd_data: no text buffer %1").arg(n));
    ClearForFreshFill(grid);
    TQyrSgColumns& cols = *grid.Columns();
    // Line i goes to data row i, counted from 0. FGridDataRow is neither read nor moved.
    for (int i = 0; i < lines->Count(); ++i) {
        const QString& line = (*lines)[i];
        // Only the first equals sign splits: "a=b=c" gives the key "a" and the value "b=c". A line
        // without one is all key, with an empty value.
        const qsizetype eq = line.indexOf(u'=');
        for (int c = 0; c < cols.Count(); ++c) {
            const TQyrSgColumn* col = cols.Item(c);
            const QString& field = col->CellFieldName();
            QString text;
            if (field == u"text")
                text = line;
            else if (field == u"key")
                text = eq < 0 ? line : line.left(eq);
            else if (field == u"value")
                text = eq < 0 ? QString() : line.mid(eq + 1);
            // A column bound to none of the three names gets an empty text here.
            grid.GetDataCells(c, i)->SetText(ConvertNamed(text, col->CellCommand));
        }
    }
}

void TQyrFrmModule::GridDataDocument(TQyrPageSegment* ASeg, const QString& AModule)
{
    IQyrGridDocumentFill* documents = FInter ? FInter->Service<IQyrGridDocumentFill>(AModule) : nullptr;
    // Without an interpreter there is no service to ask, which fails in the same way as an unknown
    // module.
    if (!documents)
        FailLine(QStringLiteral("#grd_data: no module \"%1\" for the documents").arg(AModule));
    documents->GridLoopData(ASeg, FTree.get(), ReaderInter(), CurrentLineP());
}

// ---------------------------------------------------------------------------
// Automatic columns

void TQyrFrmModule::AddAutoColumns(TQyrSimpleGrid& AGrid, const TQyrDataSet& ADataSet, const QString& AAcy)
{
    const bool history = AAcy == u"history" || AAcy == u"hist";
    // Any other acy value adds no columns, so a grid without columns keeps none.
    if (!history && AAcy != u"standard")
        return;
    TQyrSgColumns& cols = *AGrid.Columns();
    auto add = [&cols](const QString& AField, const QString& ACaption, float AWidth, float AStretch) {
        // Bound to its field, in no cross-grid group; the caption also heads it.
        cols.AddColumn(AField, ACaption, ACaption, true, true, AWidth, AStretch)->Caption = ACaption;
    };
    QSet<QString> hidden;
    if (history) {
        add(QStringLiteral("qyr_datechg"), QStringLiteral("Date"), 120, 0);
        add(QStringLiteral("qyr_shortname"), QStringLiteral("User"), 150, 0);
        add(QStringLiteral("progchg"), QStringLiteral("Program"), 120, 0);
        // The three columns added above must not come a second time from the field loop. The raw
        // change date and user fields are left out as well.
        for (const char* name : {"datechg", "usrchg", "progchg", "qyr_shortname", "qyr_datechg"})
            hidden.insert(QLatin1String(name));
        // One field name per line; blank lines are passed over. Names are lower-cased to match the
        // comparison in the field loop.
        const QString noShow = FInter ? FInter->NeedInfo(QStringLiteral("NoShowList"), QString()) : QString();
        for (const QString& line : noShow.split(QLatin1Char('\n'))) {
            const QString name = LowerCase(Trim(line));
            if (!name.isEmpty())
                hidden.insert(name);
        }
    }
    for (int f = 0; f < ADataSet.FieldCount(); ++f) {
        const QString name = LowerCase(ADataSet.FieldName(f));
        if (hidden.contains(name))
            continue;
        float width = 80;
        float stretch = 0;
        // A text field of known length: 9 pixels a character, 40 to 120,
        // the rest as stretch. Fields without a length take 80 like numbers.
        if (ADataSet.FieldLetter(f) == u'S' && ADataSet.FieldSize(f) > 0) {
            // Length 3 gives 27, raised to 40; length 10 gives 90 with no stretch; length 30 gives
            // 270, split into a width of 120 and a stretch of 150.
            width = std::max(40.0f, 9.0f * float(ADataSet.FieldSize(f)));
            if (width > 120) {
                stretch = width - 120;
                width = 120;
            }
        }
        add(name, name, width, stretch);
    }
}

// ---------------------------------------------------------------------------
// The row fill

std::unique_ptr<TQyrFrmModule::TRowFill> TQyrFrmModule::MakeRowFill(TQyrSimpleGrid& AGrid,
                                                                     const TQyrDataSet& ADataSet, int AXXGridIndex,
                                                                     int AXGridIndex) const
{
    auto fill = std::make_unique<TRowFill>();
    fill->Grid = &AGrid;
    TQyrPageSegment* seg = AGrid.Segment();
    const TQyrSgColumns& cols = *AGrid.Columns();
    // An index of -1 on a column means it belongs to no group, and such a column is taken whatever
    // indexes are asked for. A column with XGridIndex 2 is taken for 2 but not for -1, so a plain
    // fill leaves the grouped columns alone.
    auto takes = [&](const TQyrSgColumn* ACol) {
        return !ACol->IsMapSpecCol && (ACol->XGridIndex == -1 || ACol->XGridIndex == AXGridIndex) &&
               (ACol->XXGridIndex == -1 || ACol->XXGridIndex == AXXGridIndex);
    };
    // A cross grid makes a fill for each of its groups, each taking a few
    // of many columns.
    size_t taken = 0;
    for (int c = 0; c < cols.Count(); ++c)
        taken += takes(cols.ItemOrNull(c)) ? 1 : 0;
    fill->Cols.reserve(taken);
    for (int c = 0; c < cols.Count(); ++c) {
        TQyrSgColumn* col = cols.ItemOrNull(c);
        if (!takes(col))
            continue;
        TRowFill::TCol fc;
        fc.Column = col;
        fc.Index = c;
        fc.Type = col->CellType();
        const bool bound = !col->CellFieldName().isEmpty() && (col->CellDataQuelle == TQyrDataQuelle::dqSQL ||
                                                                col->CellDataQuelle == TQyrDataQuelle::dqY);
        // A binding goes before a command: a bound column with a command stays bound, and the
        // command can then serve as its converter. A column with neither keeps the kind kValue and
        // shows its z text.
        if (bound) {
            fc.Kind = TRowFill::kBound;
            // A field that is not in the result gives a negative index here and no error; the
            // fills report it when they write row 0.
            fc.Field = ADataSet.FieldIndex(col->CellFieldName());
        } else if (!col->CellCommand.isEmpty()) {
            fc.Kind = fc.Type == ctButton ? TRowFill::kButton : TRowFill::kCommand;
        }
        if (fc.Kind == TRowFill::kValue || fc.Kind == TRowFill::kButton) {
            const QString z = TextParamString(col->LineP, QStringLiteral("z"), QString());
            fc.ZHasFunctions = z.contains(u'$');
            // A z with a dollar sign keeps the whole column line, so that ZText can work it out
            // for each row. A plain z is read once here and reused.
            fc.Z = fc.ZHasFunctions ? col->LineP : z;
        }
        fc.Converts = IsConverterName(col->CellCommand);
        fc.HasHint = !col->CellHintFieldName.isEmpty();
        if (fc.HasHint)
            fc.HintField = ADataSet.FieldIndex(col->CellHintFieldName);
        if (!col->CellReadOnlyFieldName.isEmpty())
            fc.ReadOnlyField = ADataSet.FieldIndex(col->CellReadOnlyFieldName);
        fc.LookupLive = fc.Type == ctLookupLive;
        fc.NullValue = col->CellNullValueAction() != TQyrNullValueAction::nvNone;
        // The column shows the data key of its own data index, so the fill copies the cell's text
        // into the row as its key.
        fc.IsKey = seg && !col->CellFieldName().isEmpty() && seg->GetDataKey(col->CellDataQIndex) == col->CellFieldName();
        if (bound)
            fill->BoundCells.push_back(c);
        if (fc.IsKey)
            fill->KeyCells.push_back(c);
        fill->Cols.push_back(std::move(fc));
    }
    return fill;
}

std::function<void(TQyrDataSet&, int&)> TQyrFrmModule::SegmentRowFill(TQyrPageSegment* ASeg)
{
    // The columns are worked out with the first batch; all share its fields.
    auto fill = std::make_shared<std::unique_ptr<TRowFill>>();
    return [this, ASeg, fill](TQyrDataSet& ARows, int& ARow) {
        TQyrSimpleGrid* grid = QyrDataGridOf(ASeg);
        if (!grid)
            return;
        // Field positions and columns are resolved once, so later batches must bring the same
        // fields in the same order, and the grid and its columns must stay as they are between
        // batches.
        if (!*fill) {
            *fill = MakeRowFill(*grid, ARows, -1, -1);
            (*fill)->NullChangeInserts = true;
        }
        // Each batch is read from its start, while ARow belongs to the caller and runs on: after a
        // first batch of 50 rows the second starts at index 50.
        for (ARows.First(); !ARows.Eof(); ARows.Next())
            FillRow(**fill, ARows, ARow, true);
    };
}

void TQyrFrmModule::FillRowFromDataSet(const TQyrDataSet& ADataSet, int& ARow, bool AAdvance, int AXXGridIndex,
                                       int AXGridIndex)
{
    TQyrSimpleGrid* grid = QyrDataGridOf(FLastSeg);
    if (!grid)
        FailLine(QStringLiteral("#grd_data: no grid segment"));
    // The columns are resolved anew at each call. A loop over many records does better with one
    // MakeRowFill and repeated calls of FillRow.
    std::unique_ptr<TRowFill> fill = MakeRowFill(*grid, ADataSet, AXXGridIndex, AXGridIndex);
    FillRow(*fill, ADataSet, ARow, AAdvance);
}

void TQyrFrmModule::FillRow(TRowFill& AFill, const TQyrDataSet& ADataSet, int& ARow, bool AAdvance)
{
    TQyrSimpleGrid& grid = *AFill.Grid;
    // Without a current record the value list is empty, so each access by field index below has to
    // ask hasRow first; at() on the empty list would be out of range.
    const bool hasRow = ADataSet.Active() && !ADataSet.Eof();
    const QList<QVariant> values = hasRow ? ADataSet.RowValues() : QList<QVariant>();
    TQyrSgRow* row = grid.GetDataRow(ARow);
    for (TRowFill::TCol& fc : AFill.Cols) {
        TQyrSgColumn* col = fc.Column;
        TQyrSgCell* cell = row->GetCell(fc.Index);
        cell->SetCellType(fc.Type);
        switch (fc.Kind) {
        case TRowFill::kButton:
            // A button takes its command and then its z text, like a plain value.
            cell->SetCommand(col->CellCommand);
            [[fallthrough]];
        case TRowFill::kValue:
            cell->SetText(fc.ZText(*this));
            break;
        case TRowFill::kCommand:
            cell->SetCommand(col->CellCommand);
            break;
        case TRowFill::kBound:
            if (fc.Field < 0) {
                // A fill that starts at row 0 stops at its first record. One that starts further
                // down, as an append or merge does, leaves the cell's text unchanged.
                if (ARow == 0)
                    FailLine(QStringLiteral("#grd_data / #xgrd_data, f \"%1\" not found").arg(col->CellFieldName()));
            } else {
                // Formatting by cell type comes first, so a converter gets the finished text and
                // not the raw value.
                QString text = hasRow ? FieldCellText(values.at(fc.Field), fc.Type) : QString();
                if (fc.Converts)
                    text = ConvertNamed(text, col->CellCommand);
                cell->SetText(std::move(text));
            }
            break;
        }
        // The test on the cell matters when a row is filled again: a column without a colour
        // command then clears the one left from before.
        if (!col->CellColorCommand.isEmpty() || !cell->CellColorCommand().isEmpty())
            cell->SetCellColorCommand(col->CellColorCommand);
        if (fc.NullValue)
            ApplyNullValue(cell, AFill.NullChangeInserts);
        if (fc.HasHint) {
            // A hint name that is no field of the result is shown itself as the hint text, without
            // conversion.
            QString hint = col->CellHintFieldName;
            if (fc.HintField >= 0) {
                hint = hasRow ? QyrDbValueText(values.at(fc.HintField)) : QString();
                if (fc.Converts)
                    hint = ConvertNamed(hint, col->CellCommand);
            }
            cell->SetHint(hint);
        }
        if (fc.ReadOnlyField >= 0) {
            // The added Y turns an empty or null value into "Y" for the test, while "N" is tested
            // as "NY". The cell's read-only state is only ever switched on here, not taken back.
            const QString flag = (hasRow ? QyrDbValueText(values.at(fc.ReadOnlyField)) : QString()) + u'Y';
            if (IsTrueText(flag))
                cell->SetReadOnly(true);
        }
        if (fc.LookupLive) {
            auto list = std::make_shared<TQyrComboHelper>(false);
            if (col->CellLookupHelper)
                list->SetCommand(col->CellLookupHelper->Command());
            // The cell gets a bare pointer; handing the shared pointer to the object list keeps
            // the helper alive after this block.
            cell->SetLookupHelper(list.get());
            AddGridObjectList(std::move(list));
        }
        if (fc.IsKey)
            row->SetDataKeyValue(cell->Text());
    }
    if (!AFill.PackLater) {
        row->PackTexts(AFill.BoundCells);
        // The row's key shares the packed text rather than keeping the old one.
        for (const int c : AFill.KeyCells)
            row->SetDataKeyValue(row->PeekCell(c)->Text());
    }
    // Without the advance the caller can fill other columns of the same row with a further call.
    if (AAdvance)
        ++ARow;
}

// ---------------------------------------------------------------------------
// The join fill

void TQyrFrmModule::FillJoinedRows(TQyrPageSegment* ASeg, TQyrDataSet& ADataSet, const QString& AJoinKey)
{
    TQyrSimpleGrid& grid = *QyrDataGridOf(ASeg);
    if (ADataSet.Eof())
        return;
    const int keyField = ADataSet.FieldIndex(AJoinKey);
    if (keyField < 0)
        FailLine(QStringLiteral("#grddata, f \"%1\" not found").arg(AJoinKey));
    std::unique_ptr<TRowFill> fill = MakeRowFill(grid, ADataSet, -1, -1);
    // The lists belong to the columns and outlive a fill, so leftovers must go before the first
    // record adds to them.
    grid.Columns()->ClearJoinLists();
    QString previous;
    const TQyrDataSetRow current(ADataSet);
    for (; !ADataSet.Eof(); ADataSet.Next()) {
        DebugDbRow(current);
        const QList<QVariant> values = ADataSet.RowValues();
        const QString key = QyrDbValueText(values.at(keyField));
        // Only neighbouring records with the same key are joined, so the statement has to sort by
        // it: keys A, A, B, A give three rows, A, B and A. The first record closes nothing, since
        // previous is still empty.
        if (key != previous) {
            if (!previous.isEmpty())
                EmitJoinedRow(grid, *fill);
            previous = key;
        }
        for (const TRowFill::TCol& fc : fill->Cols) {
            if (fc.Kind != TRowFill::kBound)
                continue;
            if (fc.Field < 0) {
                if (FGridDataRow == 0)
                    FailLine(QStringLiteral("#grddata, f \"%1\" not found").arg(fc.Column->CellFieldName()));
                continue;
            }
            // The lists take the database text as it is; the formatting by cell type in
            // FieldCellText is not applied to joined values.
            fc.Column->JoinList().Add(QyrDbValueText(values.at(fc.Field)));
            if (fc.HasHint)
                fc.Column->HintJoinList().Add(fc.HintField >= 0 ? QyrDbValueText(values.at(fc.HintField))
                                                                : fc.Column->CellHintFieldName);
        }
    }
    // No key change follows the last group, so it is written here. The return on an empty result
    // above keeps this from adding a row without data.
    EmitJoinedRow(grid, *fill);
}

void TQyrFrmModule::EmitJoinedRow(TQyrSimpleGrid& AGrid, TRowFill& AFill)
{
    TQyrSgRow* row = AGrid.GetDataRow(FGridDataRow);
    for (TRowFill::TCol& fc : AFill.Cols) {
        TQyrSgColumn* col = fc.Column;
        TQyrSgCell* cell = row->GetCell(fc.Index);
        cell->SetCellType(fc.Type);
        switch (fc.Kind) {
        case TRowFill::kValue:
            cell->SetText(fc.ZText(*this));
            break;
        case TRowFill::kButton:
        case TRowFill::kCommand:
            cell->SetCommand(col->CellCommand);
            break;
        case TRowFill::kBound:
            if (col->JoinType == TQyrJoinType::jtSum) {
                cell->SetText(JoinSum(col->JoinList()));
            } else {
                // The converter works on the joined text as a whole, such as "red, blue", and not
                // on each part. Sums skip it.
                const QString text = col->JoinList().Lines().join(QStringLiteral(", "));
                cell->SetText(fc.Converts ? ConvertNamed(text, col->CellCommand) : text);
            }
            break;
        }
        if (fc.NullValue)
            ApplyNullValue(cell);
        // One hint per line; trimming drops the blank lines at either end that empty hints leave.
        if (fc.HasHint)
            cell->SetHint(Trim(col->HintJoinList().Lines().join(QStringLiteral("\r\n"))));
        if (fc.LookupLive) {
            auto list = std::make_shared<TQyrComboHelper>(false);
            cell->SetLookupHelper(list.get());
            AddGridObjectList(std::move(list));
        }
    }
    row->PackTexts(AFill.BoundCells);
    ++FGridDataRow;
    // Each group must start with empty lists, or its row would repeat the texts of this one. It
    // comes last because the cells above are built from them.
    AGrid.Columns()->ClearJoinLists();
}
