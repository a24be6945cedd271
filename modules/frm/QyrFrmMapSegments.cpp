// Map segments: #map_seg sets up the map, the map keys of #grd_col name the
// fields of the item properties, and #map_data reads the items from a
// table, a query or a joined query and restores the user's saved view.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmKeywords.h"
#include "modules/frm/QyrFrmLoadScopes.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "interp/QyrDataSetRow.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrMap.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "platform/QyrSqlDriver.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

namespace {

// The text of a field; empty when the name is empty or the data set lacks it.
QString FieldText(const TQyrDataSet& ADataSet, const QString& AField)
{
    // A column that was never mapped leaves its field name empty, so this test is the normal way
    // out for optional fields.
    if (AField.isEmpty())
        return QString();
    const int index = ADataSet.FieldIndex(AField);
    // A NULL value reads as empty text, the same as a missing field, so callers cannot tell the
    // two apart.
    return index < 0 || ADataSet.IsNull(index) ? QString() : ADataSet.Value(index).toString();
}

// Reads the text through FieldText and trims it before parsing: " 12 " gives 12, while a missing
// field, NULL, blank text or "abc" gives ADefault.
int FieldInteger(const TQyrDataSet& ADataSet, const QString& AField, int ADefault)
{
    int value = 0;
    return TryStrToInt(Trim(FieldText(ADataSet, AField)), value) ? value : ADefault;
}

}  // namespace

// The result tells the caller whether the line was a map keyword; on false nothing has been done
// and the row is still open for another handler.
bool TQyrFrmModule::RunMapKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckMapseg:
        MapSegLine();
        return true;
    case ckMapdata:
        MapDataLine();
        return true;
    default:
        return false;
    }
}

TQyrDiaLegendPos TQyrFrmModule::MapCaptionPos(const QString& AText)
{
    // Only the first letter counts, in either case, so "Top", "top" and "t" all give lpTop. The
    // text is not trimmed: a leading blank ends in lpNone.
    const QString lower = LowerCase(AText);
    // Empty text has no first character to read, so it is sent to the default branch as a zero
    // character.
    switch (lower.isEmpty() ? u'\0' : lower.at(0).unicode()) {
    case u'b':
    case u'u':
        return TQyrDiaLegendPos::lpBottom;
    case u'l':
        return TQyrDiaLegendPos::lpLeft;
    case u'o':
    case u't':
        return TQyrDiaLegendPos::lpTop;
    case u'r':
        return TQyrDiaLegendPos::lpRight;
    default:
        return TQyrDiaLegendPos::lpNone;
    }
}

// Remembers in the map which data field feeds which item property; MapItemFromRow later reads the
// data set by these names. The type must match a key exactly. If two columns carry the same key,
// the later one replaces the field name of the earlier.
bool TQyrFrmModule::MapColumnKey(TQyrMap& AMap, TQyrSgColumn& AColumn, const QString& AType)
{
    using namespace QyrPageCellType;
    TQyrSgItemFields& item = AMap.ItemFields();
    // keys and targets are parallel lists joined only by their position: a new key needs its
    // target at the same place in the second list. For example "map_x" is entry 3 and writes
    // Field_PosX, also entry 3.
    static const struct
    {
        const char* Name;
        TQyrPageCellType CellType;
    } keys[] = {{"map_c", ctText}, {"map_h", ctText}, {"map_z", ctBool}, {"map_x", ctInt}, {"map_y", ctInt},
                {"map_s", ctInt},  {"map_b", ctBool}, {"map_q", ctInt},  {"map_p", ctText}, {"map_e", ctBool}};
    // Built anew on each call, unlike the static keys, because the pointers lead into the map that
    // was passed in.
    QString* targets[] = {&item.Caption,  &item.Hint,     &item.IsChecked, &AMap.Field_PosX,      &AMap.Field_PosY,
                          &item.FontSize, &item.FontBold, &item.FontColor, &AMap.Field_CaptionPos, &item.CanCheck};
    for (size_t k = 0; k < std::size(keys); ++k)
        if (AType == QLatin1String(keys[k].Name)) {
            *targets[k] = AColumn.CellFieldName();
            AColumn.SetCellType(keys[k].CellType);
            // Marks the column as an item property, so that the row fill in MapDataLine passes
            // over it.
            AColumn.IsMapSpecCol = true;
            return true;
        }
    // No key matched: neither the map nor the column has been changed.
    return false;
}

void TQyrFrmModule::MapSegLine()
{
    // Has to come first, because the new segment is picked up through FLastSeg. MapDataLine later
    // finds its map the same way, so its line must follow while this segment is still the last
    // one.
    AddSegment(CurrentLineP(), TQyrPageSegmentType::stMap);
    TQyrPageSegment* seg = FLastSeg;
    TQyrMap* map = seg->Map();
    map->SetScrollVertVisible(ParamBooleanReplaced(QStringLiteral("sv"), true));
    map->SetScrollHorzVisible(ParamBooleanReplaced(QStringLiteral("sh"), true));
    map->SetDataCache(FInter ? Context().DataCache() : nullptr);
    map->FontSizeScale = ParamSingleReplaced(QStringLiteral("fss"), 1);
    map->MonthCalendarSize = ParamSingleReplaced(QStringLiteral("mcs"), 1);
    map->SetMapTypeName(ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("check")));
    map->Definition = ParamStringReplaced(QStringLiteral("d"), QString());
    // The callback holds a plain pointer to the module, so the map may call it only while the
    // module lives. The page parents it receives are not passed on.
    map->OnSaveRect = [this](const TQyrPageParents&, const QRectF& ARect, const QString& ADefinition, double AHorzVal,
                             double AHorzVP, double AVertVal, double AVertVP, double AStretch) {
        MapSaveRect(ARect, ADefinition, AHorzVal, AHorzVP, AVertVal, AVertVP, AStretch);
    };
    seg->HeightOpened = ParamSingleReplaced(QStringLiteral("ho"), 200);
    seg->HeightClosed = ParamSingleReplaced(QStringLiteral("hc"), 0);
    const QString picture = ParamStringReplaced(QStringLiteral("fn"), QString());
    if (!picture.isEmpty())
        map->SetPictureFileName(picture);
}

// Fills one item from the current row of the data set. Properties without a mapped field fall back
// to defaults: position 0, 0, font size 10 and no caption position.
void TQyrFrmModule::MapItemFromRow(TQyrMap& AMap, int ARow, const TQyrDataSet& ADataSet, bool AIndexColors,
                                   TQyrColorValue AColor)
{
    const TQyrSgItemFields& fields = AMap.ItemFields();
    TQyrSgRow* item = AMap.GetDataRow(ARow);
    item->SetCaption(FieldText(ADataSet, fields.Caption));
    item->SetHint(FieldText(ADataSet, fields.Hint));
    // Each coordinate falls back by itself: a row with x "120" and no usable y lands at 120, 0.
    item->SetPos(QPointF(FieldInteger(ADataSet, AMap.Field_PosX, 0), FieldInteger(ADataSet, AMap.Field_PosY, 0)));
    item->SetCanCheck(IsTrueText(FieldText(ADataSet, fields.CanCheck)));
    item->SetIsChecked(IsTrueText(FieldText(ADataSet, fields.IsChecked)));
    item->SetFontSize(FieldInteger(ADataSet, fields.FontSize, 10));
    item->SetFontBold(IsTrueText(FieldText(ADataSet, fields.FontBold)));
    // With index colours AColor is ignored: an item without a usable index gets -1 and so the
    // colour named below, not the colour of the line.
    if (AIndexColors) {
        const int index = FieldInteger(ADataSet, fields.FontColor, -1);
        // PaletteColor gives opaque black below 0.
        item->SetFontColor(TQyrColorValue(PaletteColor(index)));
    } else {
        item->SetFontColor(AColor);
    }
    item->SetCaptionPos(MapCaptionPos(FieldText(ADataSet, AMap.Field_CaptionPos)));
}

void TQyrFrmModule::MapDataLine()
{
    TQyrPageSegment* seg = FLastSeg;
    TQyrMap* map = seg ? seg->Map() : nullptr;
    // The lines below use the map without testing it again, so they count on an "E" entry ending
    // the method.
    if (!map)
        Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": the current segment is no map"));
    QyrFrm::TLoadingScope loading(seg, FGridDataRow);
    const QString lineP = CurrentLineP();
    seg->DataLineP = lineP;
    const bool indexColors = ParamBooleanReplaced(QStringLiteral("i2c"), false);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    int sourceIndex = 0;
    // The line's parameters decide the source, with SQL as the fallback; without an interpreter it
    // is SQL as well.
    const TQyrDataQuelle source =
        FInter ? FInter->FindParamQuelle(lineP, TQyrDataQuelle::dqSQL, sourceIndex) : TQyrDataQuelle::dqSQL;
    // Read with the process's regional settings; no date raises.
    seg->MapStartDate = StrToDate(ParamStringReplaced(QStringLiteral("sdt"), QStringLiteral("01.01.2000")));
    seg->DataQuelle = source;
    seg->SetQyrConName(0, db);
    ReadDataSlots(*seg, lineP);
    // Items take alpha colours: a colour name as an opaque colour, as the
    // palette gives them (a bare name value would be fully transparent).
    const TQyrColorValue color = TQyrColorValue(SwapRedBlue(ParamColor(QStringLiteral("cl"), 0)));
    // Rows are counted from the first item again, so a second data line writes over the items from
    // the start instead of appending.
    FGridDataRow = 0;

    QString sql;
    if (source == TQyrDataQuelle::dqTable) {
        const QString table = seg->GetDataTable(0);
        if (table.isEmpty())
            Log(QStringLiteral("E"), QStringLiteral("#grddata, Parameter t empty"));
        // A table name cannot be bound as a parameter and is joined into the statement as text,
        // hence the identifier check before it.
        if (!IsValidSqlIdentifier(table))
            Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(", invalid identifier: ") + table);
        sql = QStringLiteral("select * from ") + table;
    } else if (source == TQyrDataQuelle::dqSQL || source == TQyrDataQuelle::dqJoin) {
        if (FInter)
            FInter->GetSqlAndClear(1, sql);
        sql = Trim(sql);
        if (sql.isEmpty())
            Log(QStringLiteral("E"), QStringLiteral("empty SQL statement"));
    }

    // Other sources leave sql empty: no items are read then, but the saved view is still restored
    // below.
    if (!sql.isEmpty()) {
        QString name;
        TQyrDataSet* ds = OpenGridQuery(db, sql, name);
        // Stands after the open because it needs the query name that the open fills in; the scope
        // ends before the view is restored.
        QyrFrm::TQueryCloser closer(Context().DataModule().GetQyrDbCon(db), name);
        if (source == TQyrDataQuelle::dqJoin) {
            const QString joinKey = ParamStringReplaced(QStringLiteral("jk"), QString());
            // Neighbouring rows with the same key form one item, so the query must deliver them
            // sorted by key. Keys A, A, B give items 0 and 1, but A, B, A gives three items. Since
            // previous starts empty, leading rows with an empty or NULL key open no item; after a
            // real key such a row does open one.
            QString previous;
            int item = -1;
            for (; ds && ds->Active() && !ds->Eof(); ds->Next()) {
                DebugDbRow(TQyrDataSetRow(*ds));
                const int keyField = ds->FieldIndex(joinKey);
                if (keyField < 0)
                    Log(QStringLiteral("E"), CurrentKeyword() + QStringLiteral(": field not found: ") + joinKey);
                const QString key = ds->IsNull(keyField) ? QString() : ds->Value(keyField).toString();
                if (key != previous) {
                    ++item;
                    MapItemFromRow(*map, item, *ds, indexColors, color);
                    previous = key;
                }
                // Rows before the first key have no item to go to.
                if (item < 0)
                    continue;
                // The first row of an item adds its date too, not just the repeats. Three dated
                // rows with one key lengthen the item's hint by three lines; rows without a date
                // change nothing.
                const int dateField = ds->FieldIndex(QStringLiteral("cdate"));
                if (dateField >= 0 && !ds->IsNull(dateField)) {
                    const QString day = FormatDateTime(QStringLiteral("dd.mm.yyyy"),
                                                       FieldDateTime(ds->Value(dateField)));
                    TQyrSgRow* row = map->GetDataRow(item);
                    row->JoinList().Add(day);
                    row->SetHint(row->Hint() + QStringLiteral("\r\n") + day);
                }
            }
        } else {
            // The item's properties, then its ordinary cells (the fill leaves
            // the special columns alone) and the next item.
            for (; ds && ds->Active() && !ds->Eof(); ds->Next()) {
                DebugDbRow(TQyrDataSetRow(*ds));
                // Runs before the fill, while FGridDataRow still points at this item.
                MapItemFromRow(*map, FGridDataRow, *ds, indexColors, color);
                FillRowFromDataSet(*ds, FGridDataRow, true, -1, -1);
            }
        }
    }

    // The definition is the key of the saved view, so a map without one has nothing to look up.
    if (!map->Definition.isEmpty())
        ApplySavedMapView(*map);
    // Filling the items is not an edit by the user, so the change mark is cleared once all of it
    // is done.
    seg->SetHasChanged(false);
    map->MapRefresh();
}

void TQyrFrmModule::ApplySavedMapView(TQyrMap& AMap)
{
    TdataMain& data = Context().DataModule();
    // Saved views are read from the default connection, whatever connection the data line named
    // for its items.
    const QString db = QStringLiteral("default");
    const QString name = QStringLiteral("SaveRect");
    TQyrParams* params = data.QueryPrepare(
        db, name,
        QStringLiteral("select cleft, cright, ctop, cbottom, ahorzval, ahorzvp, avertval, avertvp, stretch "
                       "from sys_map_rect where user_user_id = :user_user_id and cdefinition = :cdefinition"));
    params->ParamAsString(QStringLiteral("user_user_id"),
                          FInter ? FInter->NeedInfo(QStringLiteral("usrid"), QString()) : QString());
    params->ParamAsString(QStringLiteral("cdefinition"), AMap.Definition);
    QyrFrm::TQueryCloser closer(data.GetQyrDbCon(db), name);
    TQyrDataSet* ds = data.QueryOpen(db, name);
    ds->First();
    // Nothing saved for this user and definition: the map keeps the view it has.
    if (!ds->Active() || ds->Eof())
        return;
    auto number = [ds](const char* AField) { return ds->Value(QLatin1String(AField)).toDouble(); };
    // The values are fetched by name, so the order here (left, top, right, bottom) may differ from
    // that of the select list (left, right, top, bottom).
    AMap.SetDestRect(number("cleft"), number("ctop"), number("cright"), number("cbottom"), number("ahorzval"),
                     number("ahorzvp"), number("avertval"), number("avertvp"), number("stretch"));
}
