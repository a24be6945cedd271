// Cross grids by script: the two segment kinds, the stored lines of the
// generated columns, the columns generated from a query (one group per row,
// or groups and sub-groups by a key), the cells filled from a second query
// by row key, column key and sub-group key, and the totals over the
// generated columns (#xgrd_calc, $XGRD_CALC).

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmKeywords.h"
#include "modules/frm/QyrFrmLoadScopes.h"
#include "modules/frm/QyrFrmRowFill.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "data/QyrDataCache.h"
#include "interp/QyrDataSetRow.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <QHash>

#include <climits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace QyrPageCellType;

namespace {

// A row key that no data row has, so the first row always starts a grid row.
const QString sNoRowKey = QStringLiteral("DC0870E6-D280-4933-8750-465F147664CB");

// The text of the first header cell of a column; empty when it has none.
QString FirstHeaderText(const TQyrSimpleGrid& AGrid, int ACol)
{
    const TQyrSgRow* header = AGrid.PeekRow(TQyrGridRowType::rtHeader, 0);
    const TQyrSgCell* cell = header ? header->PeekCell(ACol) : nullptr;
    return cell ? cell->Text() : QString();
}

// The group of a column key: the group of the first column whose first
// header text is the key. Rows sorted by row key and then column key mostly
// ask for the text that follows the one found last, which is tried first.
class TGroupFinder
{
public:
    void Add(const QString& AText, int AGroup)
    {
        if (FPosition.contains(AText))
            return;
        FPosition.insert(AText, int(FOrder.size()));
        FOrder.emplace_back(AText, AGroup);
    }
    int Find(const QString& AText, int ANone)
    {
        const size_t next = FLast + 1;
        if (next < FOrder.size() && FOrder[next].first == AText) {
            FLast = next;
            return FOrder[next].second;
        }
        const auto at = FPosition.constFind(AText);
        if (at == FPosition.constEnd())
            return ANone;
        FLast = size_t(*at);
        return FOrder[FLast].second;
    }

private:
    QHash<QString, int> FPosition;   // text → its place in FOrder
    std::vector<std::pair<QString, int>> FOrder;   // texts in column order, each with its group
    size_t FLast = size_t(-1);
};

// The cells that the fills of one grid row wrote (a row takes a fill for
// each of its groups), whose texts go into one block once the row is complete.
class TRowTexts
{
public:
    void Add(const std::vector<int>& ABoundCells, const std::vector<int>& AKeyCells)
    {
        for (const int c : ABoundCells) {
            if (size_t(c) >= FTaken.size())
                FTaken.resize(size_t(c) + 1, false);
            if (!FTaken[size_t(c)]) {
                FTaken[size_t(c)] = true;
                FCells.push_back(c);
            }
        }
        if (!AKeyCells.empty())
            FKeyCell = AKeyCells.back();
    }
    // Packs ARow (none for nullptr) and starts the next row.
    void Pack(TQyrSgRow* ARow)
    {
        if (ARow) {
            ARow->PackTexts(FCells);
            // The row's key shares the packed text rather than keeping the old one.
            if (FKeyCell >= 0)
                ARow->SetDataKeyValue(ARow->PeekCell(FKeyCell)->Text());
        }
        for (const int c : FCells)
            FTaken[size_t(c)] = false;
        FCells.clear();
        FKeyCell = -1;
    }

private:
    std::vector<int> FCells;
    std::vector<bool> FTaken;   // by column
    int FKeyCell = -1;   // the last key cell written: the row's key is its text
};

// The five functions of a cross-grid total.
enum class TXFunction : uint8_t { xfSum, xfAvg, xfMin, xfMax, xfCount };

bool XFunctionOf(const QString& AName, TXFunction& AFunction)
{
    static const QHash<QString, TXFunction> names = {{QStringLiteral("sum"), TXFunction::xfSum},
                                                     {QStringLiteral("avg"), TXFunction::xfAvg},
                                                     {QStringLiteral("min"), TXFunction::xfMin},
                                                     {QStringLiteral("max"), TXFunction::xfMax},
                                                     {QStringLiteral("count"), TXFunction::xfCount}};
    const auto at = names.constFind(AName);
    if (at == names.constEnd())
        return false;
    AFunction = *at;
    return true;
}

// One accumulator of a group or of the total: T is double for the cells of
// a group, TQyrCurrency for the group results.
template <class T>
struct TXAccumulator
{
    TXFunction Function;
    T Value;
    int N = 0;
    TXAccumulator(TXFunction AFunction, T AMin, T AMax, T AZero)
        : Function(AFunction),
          Value(AFunction == TXFunction::xfMin ? AMin : AFunction == TXFunction::xfMax ? AMax : AZero)
    {
    }
    void Add(T AValue)
    {
        switch (Function) {
        case TXFunction::xfSum:
        case TXFunction::xfAvg: Value += AValue; break;
        case TXFunction::xfMin: Value = std::min(Value, AValue); break;
        case TXFunction::xfMax: Value = std::max(Value, AValue); break;
        case TXFunction::xfCount: break;
        }
    }
};

// The value a cell counts with, by its column's cell type.
double XCellValue(const QString& AText, TQyrPageCellType AType)
{
    switch (AType) {
    case ctCurr:
    case ctCurr4:
    case ctInt:
    case ctCurrInt: return StrToFloatDef(AText, 0);
    case ctBool:
    case ctBool2:
    case ctRadio: return IsTrueText(AText) ? 1 : 0;
    case ctBoolInv: return IsTrueText(AText) ? 0 : 1;
    case ctDate:
    case ctDateMin:
    case ctDateSek: return StrToDateTimeDef(AText, 0);
    default: return 0;
    }
}

QString XResultText(TQyrCurrency AValue, TQyrPageCellType AType)
{
    switch (AType) {
    case ctCurr4: return FormatCurr(QStringLiteral("0.0000"), AValue);
    case ctInt: return FormatCurr(QStringLiteral("0"), AValue);
    case ctDate: return FormatDateTime(QStringLiteral("dd.mm.yyyy"), AValue.ToDouble());
    case ctDateMin: return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), AValue.ToDouble());
    case ctDateSek: return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), AValue.ToDouble());
    default: return FormatCurr(QStringLiteral("0.00"), AValue);
    }
}

}  // namespace

bool TQyrFrmModule::RunCrossGridKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckXgrdseg:
        GridSegLine(TQyrPageSegmentType::stXGrid);
        FXGridCols.clear();
        return true;
    case ckXxgrdseg:
        GridSegLine(TQyrPageSegmentType::stXXGrid);
        FXGridCols.clear();
        FXXGridCols.clear();
        return true;
    case ckXgrdxcol:
    case ckXxgrdxcol:
        FXGridCols << CurrentLineP();
        return true;
    case ckXxgrdxxcol:
        FXXGridCols << CurrentLineP();
        return true;
    case ckXgrdxdata:
        CrossGridColumnsLine(false);
        return true;
    case ckXxgrdxdata:
        CrossGridColumnsLine(true);
        return true;
    case ckXgrddata:
        CrossGridDataLine(false);
        return true;
    case ckXxgrddata:
        CrossGridDataLine(true);
        return true;
    case ckXgrdcalc:
        CrossGridCalcLine();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// #xgrd_xdata, #xxgrd_xdata

void TQyrFrmModule::CrossGridColumnsLine(bool ASubGroups)
{
    TQyrSimpleGrid* grid = FLastSeg ? FLastSeg->Grid() : nullptr;
    if (!grid)
        FailLine(CurrentKeyword() + QStringLiteral(": the current segment has no grid"));
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    const QString key = ASubGroups ? ParamStringReplaced(QStringLiteral("k"), QString()) : QString();
    QString name;
    TQyrDataSet* ds = OpenBufferQuery(db, name);
    QyrFrm::TQueryCloser closer(Data()->GetQyrDbCon(db), name);
    if (ds && ds->Active()) {
        const TQyrDataSetRow row(*ds);
        int group = -1;
        int subGroup = -1;
        QString previous;
        for (int n = 0; !ds->Eof(); ds->Next(), ++n) {
            if (!ASubGroups) {
                for (const QString& line : FXGridCols)
                    GridColLine(line, &row, n, -1);
                continue;
            }
            // A key the query lacks raises the data layer's field error.
            const QString value = QyrDbValueText(ds->Value(key));
            if (value != previous) {
                previous = value;
                ++group;
                for (const QString& line : FXGridCols)
                    GridColLine(line, &row, group, -1);
                subGroup = 0;
            }
            for (const QString& line : FXXGridCols)
                GridColLine(line, &row, group, subGroup);
            ++subGroup;
        }
    }
    grid->GridHeaderLineBreak();
    FLastSeg->GridCalcHeight();
    grid->Repaint();
}

// ---------------------------------------------------------------------------
// #xgrd_data, #xxgrd_data

void TQyrFrmModule::CrossGridDataLine(bool ASubGroups)
{
    TQyrPageSegment* seg = FLastSeg;
    TQyrSimpleGrid* grid = seg ? seg->Grid() : nullptr;
    const QString caller = ASubGroups ? QStringLiteral("#xxgrd_data") : QStringLiteral("#xgrd_data");
    if (!grid)
        FailLine(caller + QStringLiteral(": no grid segment"));
    QyrFrm::TLoadingScope loading(seg, FGridDataRow);
    const QString lineP = CurrentLineP();
    const int max = ParamIntegerReplaced(QStringLiteral("m"), INT_MAX);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    seg->DataLineP = lineP;
    seg->SetQyrConName(0, db);
    ReadDataSlots(*seg, lineP);
    // Saving names these tables and keys in its statements.
    CheckDataSlotNames(*seg, seg->GetDataTableCount(), caller);
    grid->GridCache = ParamStringReplaced(QStringLiteral("gc"), QString());

    int loaded = 0;
    TQyrDataCache* cache = FInter && FInter->Context() ? FInter->Context()->DataCache() : nullptr;
    if (cache && cache->LoadGridCache(*grid)) {
        QString unused;
        FInter->GetSqlAndClear(1, unused);
        loaded = grid->RowCount(TQyrGridRowType::rtData);
    } else {
        const QString fcol = ParamStringLower(QStringLiteral("fcol"), QString());
        const QString frow = ParamStringLower(QStringLiteral("frow"), QString());
        const QString fxxcol = ASubGroups ? ParamStringLower(QStringLiteral("fxxcol"), QString()) : QString();
        if (!ASubGroups && (fcol.isEmpty() || frow.isEmpty()))
            FailLine(QStringLiteral("#xgrddata - fcol: %1     frow: %2").arg(fcol, frow));
        if (ASubGroups && (fcol.isEmpty() || fxxcol.isEmpty() || frow.isEmpty()))
            FailLine(QStringLiteral("#xxgrddata - fcol: %1     fxcol: %2     frow: %3").arg(fcol, fxxcol, frow));
        QString name;
        TQyrDataSet* ds = OpenBufferQuery(db, name);
        QyrFrm::TQueryCloser closer(Data()->GetQyrDbCon(db), name);
        // A fresh fill replaces the rows of an earlier one once its statement ran.
        ClearForFreshFill(*grid);
        if (ds && ds->Active() && !ds->Eof()) {
            // Fields the query lacks raise the data layer's field error.
            auto fieldOf = [ds](const QString& AName) {
                const int field = ds->FieldIndex(AName);
                if (field < 0)
                    ds->Value(AName);
                return field;
            };
            const int rowField = fieldOf(frow);
            const int colField = fieldOf(fcol);
            const int subField = ASubGroups ? fieldOf(fxxcol) : -1;
            // The group of a column key: the first column whose first header
            // text is the key; the sub-group likewise among the group's columns.
            const int none = ASubGroups ? -2 : -1;
            TGroupFinder groups;
            QHash<QPair<int, QString>, int> subGroups;
            const TQyrSgColumns& cols = *grid->Columns();
            for (int c = 0; c < cols.Count(); ++c) {
                const TQyrSgColumn* col = cols.Item(c);
                const QString header = FirstHeaderText(*grid, c);
                groups.Add(header, col->XGridIndex);
                const QPair<int, QString> subKey(col->XGridIndex, header);
                if (!subGroups.contains(subKey))
                    subGroups.insert(subKey, col->XXGridIndex);
            }
            // The fill of each group (and sub-group), made when first needed;
            // the groups of #xgrd_data by their index, -1 first.
            std::vector<std::unique_ptr<TRowFill>> groupFills;
            std::map<std::pair<int, int>, std::unique_ptr<TRowFill>> otherFills;
            auto fillOf = [&](int AGroup, int ASubGroup) -> TRowFill& {
                std::unique_ptr<TRowFill>* fill = nullptr;
                if (!ASubGroups && AGroup >= -1) {
                    if (size_t(AGroup + 1) >= groupFills.size())
                        groupFills.resize(size_t(AGroup + 2));
                    fill = &groupFills[size_t(AGroup + 1)];
                } else {
                    fill = &otherFills[{AGroup, ASubGroup}];
                }
                if (!*fill) {
                    *fill = MakeRowFill(*grid, *ds, ASubGroup, AGroup);
                    (*fill)->PackLater = true;
                }
                return **fill;
            };
            TRowTexts rowTexts;
            const TQyrDataSetRow dataRow(*ds);
            QString previous = sNoRowKey;
            FGridDataRow = -1;
            for (; !ds->Eof(); ds->Next()) {
                DebugDbRow(dataRow);
                const QList<QVariant> values = ds->RowValues();
                const QString rowKey = QyrDbValueText(values.at(rowField));
                if (rowKey != previous) {
                    rowTexts.Pack(grid->PeekRow(TQyrGridRowType::rtData, FGridDataRow));
                    previous = rowKey;
                    ++FGridDataRow;
                }
                const int group = groups.Find(QyrDbValueText(values.at(colField)), none);
                int subGroup = -1;
                if (ASubGroups)
                    subGroup = group == -2 ? -2
                                           : subGroups.value(qMakePair(group, QyrDbValueText(values.at(subField))), -2);
                TRowFill& fill = fillOf(group, subGroup);
                FillRow(fill, *ds, FGridDataRow, false);
                rowTexts.Add(fill.BoundCells, fill.KeyCells);
                if (FGridDataRow + 1 >= max)
                    break;
            }
            rowTexts.Pack(grid->PeekRow(TQyrGridRowType::rtData, FGridDataRow));
            loaded = FGridDataRow + 1;
        }
    }
    grid->GridHeaderLineBreak();
    seg->GridCalcHeight();
    grid->Repaint();
    if (ParamBooleanReplaced(QStringLiteral("ocd"), false) && loaded > 0 && FLastCat)
        FLastCat->SetOpened(true);
}

// ---------------------------------------------------------------------------
// #xgrd_calc and the calculation $XGRD_CALC shares

void TQyrFrmModule::CrossGridCalcLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrPageSegment* seg = nullptr;
    QString result;
    if (FindSegmentParam(QStringLiteral("xgrid_calc"), seg))
        result = XGridCalc(seg, ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("xy")),
                           ParamStringReplaced(QStringLiteral("f"), QString()),
                           ParamStringReplacedLower(QStringLiteral("fnc1"), QStringLiteral("sum")),
                           ParamStringReplacedLower(QStringLiteral("fnc2"), QStringLiteral("sum")),
                           ParamBooleanReplaced(QStringLiteral("nv0"), false),
                           CellTypeFromName(ParamString(QStringLiteral("ry"), QString())));
    ReaderInter()->SetVarOrValue(QStringLiteral("z"), result);
}

QString TQyrFrmModule::XGridCalc(TQyrPageSegment* ASeg, const QString& ADirection, const QString& AField,
                                 const QString& AGroupFunc, const QString& ATotalFunc, bool ACountEmpty,
                                 TQyrPageCellType AResultType)
{
    TXFunction groupFunc = TXFunction::xfSum;
    TXFunction totalFunc = TXFunction::xfSum;
    if (!XFunctionOf(AGroupFunc, groupFunc))
        FailLine(QStringLiteral("xgrid_calc - unknown function: ") + AGroupFunc);
    if (!XFunctionOf(ATotalFunc, totalFunc))
        FailLine(QStringLiteral("xgrid_calc - unknown function: ") + ATotalFunc);
    TQyrSimpleGrid* grid = ASeg ? ASeg->Grid() : nullptr;
    if (!grid)
        return QString();

    std::vector<int> columns;
    const TQyrSgColumns& cols = *grid->Columns();
    for (int c = 0; c < cols.Count(); ++c)
        if (cols.Item(c)->CellFieldName() == AField)
            columns.push_back(c);
    const int rows = grid->DisplayCount();

    QStringList results;
    auto group = [&](auto ACells) {
        TXAccumulator<double> acc(groupFunc, 2147483647.0, -2147483647.0, 0.0);
        ACells([&](const TQyrSgCell* ACell, TQyrPageCellType AType) {
            const QString text = ACell ? ACell->Text() : QString();
            acc.Add(XCellValue(text, AType));
            if (ACountEmpty || !text.isEmpty())
                ++acc.N;
        });
        double value = acc.Value;
        if (groupFunc == TXFunction::xfAvg && acc.N > 0)
            value /= acc.N;
        else if (groupFunc == TXFunction::xfCount)
            value = acc.N;
        if (acc.N > 0 || groupFunc == TXFunction::xfSum || groupFunc == TXFunction::xfCount)
            results << FloatToStr(value);
        else if (ACountEmpty)
            results << QStringLiteral("0");
    };
    if (ADirection == u"xy") {
        for (int r = 0; r < rows; ++r) {
            const TQyrSgRow* row = grid->DisplayRow(r);
            group([&](auto AVisit) {
                for (int c : columns)
                    AVisit(row->PeekCell(c), cols.Item(c)->CellType());
            });
        }
    } else {
        for (int c : columns) {
            const TQyrPageCellType type = cols.Item(c)->CellType();
            group([&](auto AVisit) {
                for (int r = 0; r < rows; ++r)
                    AVisit(grid->DisplayRow(r)->PeekCell(c), type);
            });
        }
    }

    TXAccumulator<TQyrCurrency> total(totalFunc, TQyrCurrency::FromInt(2147483647),
                                      TQyrCurrency::FromInt(-2147483647), TQyrCurrency());
    for (const QString& text : results) {
        total.Add(StrToCurrDef(text, TQyrCurrency()));
        ++total.N;
    }
    TQyrCurrency value = total.Value;
    if (totalFunc == TXFunction::xfAvg && total.N >= 1)
        value = value / TQyrCurrency::FromInt(total.N);
    else if (totalFunc == TXFunction::xfCount)
        value = TQyrCurrency::FromInt(total.N);
    return XResultText(value, AResultType);
}
