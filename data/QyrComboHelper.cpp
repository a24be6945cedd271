/*
 * Keeps an ordered list of key and caption pairs, fills it from a query or from text lines, and
 * connects it to combo boxes. AddGuidItem builds the captions, the item records and a hash from
 * lower-case key to position together, so one position means the same entry throughout. A fill
 * first empties the list through StartFill; the query fills then prepare a statement and let
 * AddQueryRows read it. Selecting and reading back keys work by position, so a combo box must show
 * the captions in this list's order.
 */
#include "data/QyrComboHelper.h"

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "base/StringIniFile.h"

namespace {

const QString kData = QStringLiteral("Data");
const QString kGuid = QStringLiteral("GUID");
const QString kAdditional = QStringLiteral("Additional");
const QString kQueryName = QStringLiteral("TQyrComboHelper");

[[noreturn]] void IndexError(int AIndex)
{
    throw EQyrError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

// A field of the current row as text: NULL is empty, date-times and numbers
// in the process's format.
QString FieldText(const TQyrDataSet* ADs, const QString& AField)
{
    const QVariant v = ADs->Value(AField);
    if (v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return DateTimeToStr(DateTimeFromQDateTime(v.toDateTime()));
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    default:
        return v.toString();
    }
}

TQyrDbCon* DefaultConnection(const TdataMain& ADm)
{
    if (!ADm.DefaultCon())
        throw EQyrError(QStringLiteral("not connected: no default connection"));
    return ADm.DefaultCon();
}

}  // namespace

TQyrComboHelper::TQyrComboHelper(bool AFirstLeer) : FFirstLeer(AFirstLeer) {}

// Defined here, where TStringIniFile can be a complete type: the header only forward-declares it,
// and deleting the unique_ptr records needs the full type.
TQyrComboHelper::~TQyrComboHelper() = default;

const QString& TQyrComboHelper::Strings(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        IndexError(AIndex);
    return FCaptions.at(AIndex);
}

void TQyrComboHelper::Clear()
{
    FCaptions.clear();
    FItems.clear();
    FGuidList.clear();
}

int TQyrComboHelper::AddGuidItem(const QString& ACaption, const QString& AGuid)
{
    auto record = std::make_unique<TStringIniFile>();
    record->WriteString(kData, kGuid, AGuid);
    // Caption and record are appended before the duplicate check, so both lists keep the same
    // length even when the key is refused.
    FCaptions.append(ACaption);
    FItems.push_back(std::move(record));
    const int index = Count() - 1;
    // IndexOfGuid lowers its argument in the same way; both must change together or look-ups miss.
    const QString key = LowerCase(AGuid);
    // The empty key counts too: with FFirstLeer set, the blank first item already holds it, and a
    // row whose key is NULL raises here.
    if (FGuidList.contains(key))
        throw EQyrError(QStringLiteral("String list does not allow duplicates"));
    FGuidList.insert(key, index);
    return index;
}

void TQyrComboHelper::StartFill()
{
    Clear();
    if (FFirstLeer)
        AddGuidItem(QString(), QString());
}

void TQyrComboHelper::FillFromQuery(const TdataMain& ADm, const QString& ASql, const QString& AKey, const QString& AValue,
                                    const QString& AName, const QStringList* AAdd)
{
    // The list is emptied before the connection is checked, so a missing connection leaves at most
    // the blank item and not the old entries.
    StartFill();
    TQyrDbCon* con = DefaultConnection(ADm);
    TQyrParams* q = QueryPrepare(con, kQueryName, ASql, TQyrQueryType::qtMain, true);
    if (q->Count() == 3) {
        q->ParamAsString(QStringLiteral("klangid"), ADm.Language().Id);
        q->ParamAsString(QStringLiteral("klangid2"), ADm.Language().FallbackId);
        q->ParamAsString(QStringLiteral("kname"), AName);
    }
    AddQueryRows(con, AKey, AValue, AAdd);
}

void TQyrComboHelper::FillFromQueryParam(const TdataMain& ADm, const QString& ASql, const QString& AKey, const QString& AValue,
                                         const QString& AParam)
{
    StartFill();
    TQyrDbCon* con = DefaultConnection(ADm);
    TQyrParams* q = QueryPrepare(con, kQueryName, ASql, TQyrQueryType::qtMain, true);
    q->ParamAsString(0, AParam);
    AddQueryRows(con, AKey, AValue, nullptr);
}

void TQyrComboHelper::FillFromQueryDb(const TdataMain& ADm, const QString& ASql, const QString& AKey, const QString& AValue,
                                      const QString& ADb)
{
    StartFill();
    TQyrDbCon* con = ADm.GetQyrDbCon(ADb);
    if (!con)
        throw EQyrError(QStringLiteral("unknown connection: %1").arg(ADb));
    QueryPrepare(con, kQueryName, ASql, TQyrQueryType::qtMain, true);
    AddQueryRows(con, AKey, AValue, nullptr);
}

void TQyrComboHelper::AddQueryRows(TQyrDbCon* ACon, const QString& AKey, const QString& AValue,
                                   const QStringList* AAdd)
{
    // Opens by name, so QueryPrepare must have run with kQueryName on this same connection just
    // before.
    TQyrDataSet* ds = QueryOpen(ACon, kQueryName);
    if (ds->Active()) {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QString caption = FieldText(ds, AValue);
            // The handler changes the caption before it is stored; the key is read straight from
            // the row and does not pass through it.
            if (OnSetValue)
                OnSetValue(this, caption);
            const int index = AddGuidItem(caption, FieldText(ds, AKey));
            if (AAdd) {
                for (const QString& field : *AAdd)
                    FItems[index]->WriteString(kAdditional, field, FieldText(ds, field));
            }
        }
    }
    // Reached only when no row raised. After a failed fill the earlier stamp stays, and
    // TQyrDataCache judges the list's age by that.
    FLastQuery = FClock ? FClock() : QyrNow();
}

void TQyrComboHelper::FillFromValueList(const QStringList& AValueList)
{
    StartFill();
    for (const QString& line : AValueList) {
        // Splits at the first equals sign: for "7=a=b" eq is 1, giving key "7" and caption "a=b".
        // Two lines without one would both carry the empty key, and the second raises in
        // AddGuidItem.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" has neither name nor value.
        AddGuidItem(eq < 0 ? QString() : line.mid(eq + 1), eq < 0 ? QString() : line.left(eq));
    }
}

void TQyrComboHelper::FillComboBox(IQyrComboBox* ACombo) const
{
    if (ACombo)
        ACombo->SetItems(FCaptions);
}

bool TQyrComboHelper::FillAndSet(IQyrComboBox* ACombo, const QString& AGuid) const
{
    // Filling comes first because SetItems drops the selection that SetGuid then makes.
    FillComboBox(ACombo);
    return SetGuid(ACombo, AGuid);
}

bool TQyrComboHelper::FillAndSetName(IQyrComboBox* ACombo, const QString& AName) const
{
    FillComboBox(ACombo);
    return SetName(ACombo, AName);
}

bool TQyrComboHelper::SetGuid(IQyrComboBox* ACombo, const QString& AGuid) const
{
    if (!ACombo)
        return false;
    // An empty key is not looked up, so it takes the fallback below even if a row with an empty
    // key exists.
    const int index = AGuid.isEmpty() ? -1 : IndexOfGuid(AGuid);
    if (index >= 0) {
        ACombo->SetItemIndex(index);
        return true;
    }
    ACombo->SetItemIndex(FFirstLeer ? 0 : -1);
    return AGuid.isEmpty();
}

bool TQyrComboHelper::SetName(IQyrComboBox* ACombo, const QString& AName) const
{
    if (!ACombo)
        return false;
    const int index = IndexOfCaption(AName);
    ACombo->SetItemIndex(index);
    return index >= 0;
}

QString TQyrComboHelper::GetGuid(const IQyrComboBox* ACombo) const
{
    return ACombo ? GetGuidFromIndex(ACombo->ItemIndex()) : QString();
}

QString TQyrComboHelper::GetName(const IQyrComboBox* ACombo) const
{
    // The text comes from the combo box's own items, not from FCaptions. A null box gives index -1
    // and so raises too.
    const int index = ACombo ? ACombo->ItemIndex() : -1;
    const QStringList items = ACombo ? ACombo->Items() : QStringList();
    if (index < 0 || index >= items.size())
        IndexError(index);
    return items.at(index);
}

int TQyrComboHelper::IndexOfGuid(const QString& AGuid) const
{
    return FGuidList.value(LowerCase(AGuid), -1);
}

int TQyrComboHelper::IndexOfCaption(const QString& ACaption) const
{
    // Captions may repeat, so the list is walked from the start and the lowest position wins.
    for (int i = 0; i < Count(); ++i) {
        if (SameText(FCaptions.at(i), ACaption))
            return i;
    }
    return -1;
}

QString TQyrComboHelper::GetCaptionGuid(const QString& AGuid) const
{
    if (AGuid.isEmpty())
        return QString();
    const int index = IndexOfGuid(AGuid);
    return index >= 0 ? FCaptions.at(index) : QString();
}

QString TQyrComboHelper::GetGuidFromCaption(const QString& ACaption) const
{
    return GetGuidFromIndex(IndexOfCaption(ACaption));
}

QString TQyrComboHelper::GetGuidFromIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return QString();
    return FItems[AIndex]->ReadString(kData, kGuid, QString());
}

// The record stays owned by this list: the pointer dies with the next Clear or fill. On false,
// AIni is left as it was.
bool TQyrComboHelper::GetIniIndex(int AIndex, TStringIniFile*& AIni) const
{
    if (AIndex < 0 || AIndex >= Count())
        return false;
    AIni = FItems[AIndex].get();
    return true;
}

bool TQyrComboHelper::GetIniGUID(const QString& AGUID, TStringIniFile*& AIni) const
{
    return GetIniIndex(IndexOfGuid(AGUID), AIni);
}

bool TQyrComboHelper::GetIniCaption(const QString& ACaption, TStringIniFile*& AIni) const
{
    return GetIniIndex(IndexOfCaption(ACaption), AIni);
}
