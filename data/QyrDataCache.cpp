/*
 * Serves repeatedly needed data from memory: lookup and special lists, a user's groups, command
 * texts and pictures. Lists and commands carry a time stamp and are read again through TdataMain
 * once they are too old, while pictures have no age check. GetLookup and GetSpecial share GetList,
 * which creates, fills or refills a list as needed; TQyrCommandCache works alike under its own
 * fixed age. FData must be set before a list or the groups are loaded, otherwise an error is
 * raised.
 */
#include "data/QyrDataCache.h"

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "data/QyrSystemTables.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "base/QyrTextExpander.h"
#include "base/StringIniFile.h"
#include "data/QyrComboHelper.h"

#include <QFile>

namespace {

constexpr int kSpecialInterval = 600;
constexpr qint64 kCommandMaxAgeSec = 60;

TdataMain& DataModule(TdataMain* AData)
{
    if (!AData)
        throw EQyrError(QStringLiteral("no data module"));
    return *AData;
}

// Elapsed time strictly above the interval; a list never filled counts as old.
bool OlderThan(const QDateTime& AStamp, const QDateTime& ANow, qint64 ASeconds)
{
    // With 60 seconds, an age of 60000 ms is still fresh and 60001 ms is old. A stamp ahead of the
    // clock gives a negative age and counts as fresh.
    return !AStamp.isValid() || AStamp.msecsTo(ANow) > ASeconds * 1000;
}

}  // namespace

// ---------------------------------------------------------------------------
// TQyrDataCache

TQyrDataCache::TQyrDataCache()
    : FGridSettingsIni(std::make_unique<TStringIniFile>())
{
}

TQyrDataCache::~TQyrDataCache() = default;

QDateTime TQyrDataCache::CurrentTime() const { return FClock ? FClock() : QyrNow(); }

std::shared_ptr<TQyrComboHelper> TQyrDataCache::NewList(int ARefreshInterval)
{
    auto helper = std::make_shared<TQyrComboHelper>(false);
    // Both lambdas capture this, so a list must not be filled after its cache has been destroyed.
    helper->OnSetValue = [this](TQyrComboHelper* ASender, QString& AValue) { ReplaceLookupValue(ASender, AValue); };
    helper->SetRefreshInterval(ARefreshInterval);
    // The list stamps itself with the clock that IsStale reads; with two different clocks the
    // computed age would mean nothing.
    helper->SetClock([this] { return CurrentTime(); });
    return helper;
}

bool TQyrDataCache::IsStale(const TQyrComboHelper* AHelper, int AIntervalSec) const
{
    return OlderThan(AHelper->LastQuery(), CurrentTime(), AIntervalSec);
}

void TQyrDataCache::Fill(TQyrComboHelper* AHelper, const QString& AName, bool ASpecial)
{
    if (ASpecial)
        DataModule(FData).RefreshSpecial(AName, AHelper);
    else
        DataModule(FData).RefreshLookup(AName, AHelper);
}

// The returned pointer is owned by ALists. A stale list is refilled in place, so the pointer stays
// the same while its entries change. Lookup lists are judged by the current FLookupInterval, so a
// new value affects existing lists at once; special lists use the interval stored in the list.
TQyrComboHelper* TQyrDataCache::GetList(TNamedLists& ALists, const QString& AName, bool ASpecial)
{
    const QString name = LowerCase(AName);
    std::shared_ptr<TQyrComboHelper> helper = ALists.Lists.value(name);
    if (!helper) {
        helper = NewList(ASpecial ? kSpecialInterval : FLookupInterval);
        ALists.Names.append(name);
        // Registered before filling: if the fill raises, the list is left unstamped, counts as
        // old, and the next request tries again.
        ALists.Lists.insert(name, helper);
        Fill(helper.get(), name, ASpecial);
    } else if (IsStale(helper.get(), ASpecial ? helper->RefreshInterval() : FLookupInterval)) {
        Fill(helper.get(), name, ASpecial);
    }
    return helper.get();
}

TQyrComboHelper* TQyrDataCache::GetLookup(const QString& AName) { return GetList(FLookupNames, AName, false); }

TQyrComboHelper* TQyrDataCache::GetSpecial(const QString& AName) { return GetList(FSpecialNames, AName, true); }

void TQyrDataCache::RefreshAll()
{
    for (const QString& name : FLookupNames.Names)
        Fill(FLookupNames.Lists.value(name).get(), name, false);
    for (const QString& name : FSpecialNames.Names)
        Fill(FSpecialNames.Lists.value(name).get(), name, true);
    ClearGridChache();
}

void TQyrDataCache::ReplaceLookupValue(TQyrComboHelper* AHelper, QString& AText)
{
    Q_UNUSED(AHelper);
    if (IQyrTextExpander* expander = QyrTextExpander())
        AText = expander->ReplaceFunctions(AText);
}

void TQyrDataCache::RefreshUserGroups(const QString& AUserUserId)
{
    // Reset first, so that an error further down leaves no groups and no admin right rather than
    // those of an earlier call.
    FUserGroups.clear();
    FRightIsAdmin = false;
    TdataMain& dm = DataModule(FData);
    TQyrSystemTables tables(dm);
    TQyrDbCon& con = tables.DefaultCon();
    const bool zorv = con.QyrGen() == TQyrGeneration::bg303ZORV;

    QString sql;
    con.RunTolerant([&] { sql = tables.GetSqlTextFromDevtext(QStringLiteral("_system_usergroups_202")); });
    if (sql.isEmpty()) {
        // A group lies below another when its path begins with the other's:
        // the prefix pattern in the connection's own concatenation (in MySQL
        // "||" is a logical or, and the pattern would match equal paths only).
        const QString column = zorv ? QStringLiteral("g2.pfad") : QStringLiteral("g2.path");
        QString prefix = con.Dialect().Concat({column, QStringLiteral("'%'")});
        if (prefix.isEmpty())
            prefix = column + QStringLiteral(" || '%'");
        // The code below binds kid and reads pfad or path, so both variants, and a statement from
        // GetSqlTextFromDevtext, have to offer these names. g2 collects the user's own groups and
        // those above them: a member of "a.b" matches the pattern "a%" and so also gets group "a".
        sql = zorv ? QStringLiteral(
                         "select distinct g2.pfad  from velkor.user_user2group z  inner join velkor.user_group g      "
                         "on g.user_group_id = z.user_group_id   and g.status = 1  inner join velkor.user_group g2     "
                         "on g.pfad like %1   and g2.status = 1  inner join velkor.user_user u   "
                         "on z.user_user_id = u.user_user_id  where u.user_user_id = :kid   and z.status = 1   "
                         "order by g2.pfad ").arg(prefix)
                   : QStringLiteral(
                         "select distinct g2.path     from user_user2group z    inner join user_group g "
                         "on g.user_group_id = z.user_group_id and g.status = '1'    inner join user_group g2 "
                         "on g.path like %1 and g2.status = '1'    inner join user_user u "
                         "on z.user_user_id = u.user_user_id  where u.user_user_id = :kid and z.status = '1' "
                         "order by g2.path").arg(prefix);
    }

    QStringList adminGroups{QStringLiteral("user.admin")};
    if (TStringIniFile* ini = dm.Ini()) {
        const QStringList extra = ini->ReadString(QStringLiteral("SYS"), QStringLiteral("AdminGroups"), QString())
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& group : extra) {
            // For "Ops.Lead, ,HQ" this adds "ops.lead" and "hq". The middle part is a blank, which
            // the split keeps and Trim empties; stored as an empty entry it would match a row with
            // a NULL path and grant the admin right.
            const QString path = LowerCase(Trim(group));
            if (!path.isEmpty())
                adminGroups << path;
        }
    }

    const QString name = QStringLiteral("usergroup");
    TQyrParams* q = QueryPrepare(&con, name, sql, TQyrQueryType::qtMain, true);
    q->ParamAsString(QStringLiteral("kid"), AUserUserId);
    TQyrDataSet* ds = QueryOpen(&con, name, true);
    if (!ds->Active())
        return;
    const QString column = zorv ? QStringLiteral("pfad") : QStringLiteral("path");
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QVariant v = ds->Value(column);
        const QString path = LowerCase(v.isNull() ? QString() : v.toString());
        FUserGroups << path;
        // Compares whole paths, not prefixes. With the built-in statement a member of
        // "user.admin.x" still qualifies, because the row for "user.admin" is returned as well if
        // that group is active.
        if (adminGroups.contains(path))
            FRightIsAdmin = true;
    }
}

// ---------------------------------------------------------------------------
// TQyrCommandCache

QDateTime TQyrCommandCache::CurrentTime() const { return FClock ? FClock() : QyrNow(); }

// Ignores the age, so true does not promise that GetCommand will answer without a new read.
bool TQyrCommandCache::IsCached(const QString& AName) const { return FCommands.contains(LowerCase(AName)); }

bool TQyrCommandCache::ReadCommand(const QString& AName, QStringList& ACode) const
{
    // "xlive" appends its line; a re-read must not add it a second time.
    ACode.clear();
    if (!FData)
        return false;
    return FData->GetCommand(AName, ACode);
}

bool TQyrCommandCache::GetCommand(const QString& AName, QStringList& ACode)
{
    const QString key = LowerCase(AName);
    std::shared_ptr<TQyrCommandCacheItem> item = FCommands.value(key);
    if (!item) {
        auto fresh = std::make_shared<TQyrCommandCacheItem>();
        // A name that cannot be read is not stored, so the next request for it tries the read
        // again.
        if (!ReadCommand(AName, fresh->FCode)) {
            ACode.clear();
            return false;
        }
        fresh->FTimestamp = CurrentTime();
        FCommands.insert(key, fresh);
        ACode = fresh->FCode;
        return true;
    }
    const QDateTime now = CurrentTime();
    if (OlderThan(item->FTimestamp, now, kCommandMaxAgeSec)) {
        // ReadCommand has already cleared the cached lines when it fails, so the entry is dropped
        // rather than served empty.
        if (!ReadCommand(AName, item->FCode)) {
            FCommands.remove(key);
            return false;
        }
        item->FTimestamp = now;
    }
    ACode = item->FCode;
    return true;
}

void TQyrCommandCache::RefreshCommand(const QString& AName, const QString& ACode)
{
    std::shared_ptr<TQyrCommandCacheItem> item = FCommands.value(LowerCase(AName));
    // Updates only an entry already present and restarts its 60 seconds; for other names the next
    // GetCommand reads the text itself.
    if (!item)
        return;
    item->FTimestamp = CurrentTime();
    item->FCode = SplitLines(ACode);
}

// --- pictures -----------------------------------------------------------------------------

void TQyrDataCache::LoadBitmapFile(TQyrBitmap& ABitmap, const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("Picture %1: %2").arg(AFileName, file.errorString()));
    const QByteArray data = file.readAll();
    QString error;
    // Decoded into a local first, so ABitmap keeps its old picture when the data cannot be
    // decoded.
    TQyrBitmap loaded;
    if (!loaded.LoadFromData(data, error))
        throw EQyrError(QStringLiteral("Picture %1: %2").arg(AFileName, error));
    ABitmap = loaded;
}

void TQyrDataCache::LoadBitmap(TQyrBitmap& ABitmap, const QString& AFileName)
{
    // Names that differ only in case share one entry, while the file is opened under the spelling
    // given. A file changed on disk is not noticed while its entry is cached; a failed load raises
    // before the insert and is not cached.
    const QString key = AFileName.toLower();
    auto it = FBitmaps.constFind(key);
    if (it == FBitmaps.constEnd()) {
        TQyrBitmap loaded;
        LoadBitmapFile(loaded, AFileName);
        it = FBitmaps.insert(key, loaded);
    }
    ABitmap = it.value();
}
