#pragma once
// The process's caches: TQyrDataCache (lookup and special lists, refilled
// after an interval, and the logged-in user's group paths) and
// TQyrCommandCache (stored command code, read again after 60 seconds).
//
// The program's runtime (interp/QyrRuntime.h) owns both and lends them the
// data module of the run (SetDataModule); without one a list cannot be filled
// ("no data module") and no command is found. Their clocks are injectable
// (QyrNow unless set). Main thread only; loader threads never use them.

#include "base/QyrFormat.h"
#include "data/QyrGridCache.h"
#include "platform/QyrBitmap.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TQyrComboHelper;
class TStringIniFile;
class TdataMain;

class TQyrDataCache
{
public:
    // Makes the empty lists.
    TQyrDataCache();
    ~TQyrDataCache();
    TQyrDataCache(const TQyrDataCache&) = delete;
    TQyrDataCache& operator=(const TQyrDataCache&) = delete;

    // The filled lookup list AName (ignoring case), owned by the cache. A new
    // list, or one whose LastQuery lies more than LookupInterval seconds back,
    // is filled by RefreshLookup of the system tables. Database errors raise;
    // a list whose fill failed stays and is filled again on the next request.
    TQyrComboHelper* GetLookup(const QString& AName);
    // The same for special lists (RefreshSpecial), each list with its own
    // RefreshInterval (600 s for a new one).
    TQyrComboHelper* GetSpecial(const QString& AName);
    // Refills every lookup list and every special list, then empties the
    // grid cache.
    void RefreshAll();
    // The data cells of a grid under its cache key (GridCache); a grid with
    // an empty key is not stored.
    void SaveGridCache(IQyrCachedGrid& AGrid) { FGridCache.Save(AGrid); }
    // Writes the cells stored under the grid's key back into it; false for an
    // empty key or one without entry, which leaves the grid untouched.
    bool LoadGridCache(IQyrCachedGrid& AGrid) const { return FGridCache.Load(AGrid); }
    void ClearGridChache() { FGridCache.Clear(); }
    int GridCacheCount() const { return FGridCache.Count(); }
    // The picture of the file AFileName into ABitmap: loaded once, then the
    // kept copy (names compared without regard to case). A file that cannot
    // be read or is no picture raises "Picture NAME: REASON" and nothing is
    // kept; ABitmap is then unchanged.
    void LoadBitmap(TQyrBitmap& ABitmap, const QString& AFileName);
    int BitmapCount() const { return int(FBitmaps.size()); }
    // The same load without keeping it (for callers without a cache).
    static void LoadBitmapFile(TQyrBitmap& ABitmap, const QString& AFileName);
    // Reloads the group paths of the user (query "usergroup") and RightIsAdmin.
    // The statement is the developer text "_system_usergroups_202", else the
    // built-in one of the default connection's generation. Administrator
    // groups: "user.admin" and the comma-separated paths of [SYS] AdminGroups
    // of the shared settings file.
    void RefreshUserGroups(const QString& AUserUserId);
    // AText with its $-functions replaced by the process's text expander
    // (unchanged without one); every list the cache makes has it as OnSetValue.
    void ReplaceLookupValue(TQyrComboHelper* AHelper, QString& AText);

    int LookupInterval() const { return FLookupInterval; }
    void SetLookupInterval(int AValue) { FLookupInterval = AValue; }
    const QStringList& UserGroups() const { return FUserGroups; }
    bool RightIsAdmin() const { return FRightIsAdmin; }
    bool IsAdmin() const { return FIsAdmin; }
    void SetIsAdmin(bool AValue) { FIsAdmin = AValue; }
    // Sets what RefreshUserGroups reads (a host that knows the groups otherwise, tests).
    void SetUserGroups(const QStringList& AGroups, bool ARightIsAdmin)
    {
        FUserGroups = AGroups;
        FRightIsAdmin = ARightIsAdmin;
    }
    TStringIniFile* GridSettingsIni() const { return FGridSettingsIni.get(); }

    int LookupCount() const { return int(FLookupNames.Names.size()); }
    int SpecialCount() const { return int(FSpecialNames.Names.size()); }

    void SetClock(TQyrClock AClock) { FClock = std::move(AClock); }
    QDateTime CurrentTime() const;
    // The data module the lists are filled from (borrowed; null: none).
    void SetDataModule(TdataMain* AData) { FData = AData; }

private:
    struct TNamedLists
    {
        QStringList Names;                                    // lower-case, in order of creation
        QHash<QString, std::shared_ptr<TQyrComboHelper>> Lists;
    };
    TQyrComboHelper* GetList(TNamedLists& ALists, const QString& AName, bool ASpecial);
    std::shared_ptr<TQyrComboHelper> NewList(int ARefreshInterval);
    void Fill(TQyrComboHelper* AHelper, const QString& AName, bool ASpecial);
    bool IsStale(const TQyrComboHelper* AHelper, int AIntervalSec) const;

    TNamedLists FLookupNames;
    TNamedLists FSpecialNames;
    int FLookupInterval = 3600;
    QStringList FUserGroups;
    bool FRightIsAdmin = false;
    bool FIsAdmin = false;
    std::unique_ptr<TStringIniFile> FGridSettingsIni;
    TQyrGridCacheList FGridCache;
    QHash<QString, TQyrBitmap> FBitmaps;   // lower-case file name
    TQyrClock FClock;
    TdataMain* FData = nullptr;
};

class TQyrCommandCacheItem
{
public:
    QStringList FCode;
    QDateTime FTimestamp;
};

class TQyrCommandCache
{
public:
    // The code of the stored command AName (ignoring case) into ACode: read
    // through the system tables when not cached or cached more than 60
    // seconds ago, otherwise from memory. False when the command does not
    // exist; a cached entry whose re-read fails is dropped and ACode is then
    // left as it was.
    bool GetCommand(const QString& AName, QStringList& ACode);
    // Replaces the cached code of AName (when cached) and stamps it now.
    void RefreshCommand(const QString& AName, const QString& ACode);

    int Count() const { return int(FCommands.size()); }
    bool IsCached(const QString& AName) const;

    void SetClock(TQyrClock AClock) { FClock = std::move(AClock); }
    // The data module commands are read from (borrowed; null: none).
    void SetDataModule(TdataMain* AData) { FData = AData; }

private:
    QDateTime CurrentTime() const;
    bool ReadCommand(const QString& AName, QStringList& ACode) const;

    QHash<QString, std::shared_ptr<TQyrCommandCacheItem>> FCommands;   // lower-case name
    TQyrClock FClock;
    TdataMain* FData = nullptr;
};
