#pragma once
// The lookup list behind every lookup cell, combo box and cached lookup or
// special list: pairs of a key (called GUID, whatever its form) and a caption,
// in insertion order, each with an item record (Data/GUID = the key,
// Additional/<field> = extra values of the row). Filled from a query, from
// name=value lines or by hand. A plain model: combo boxes are reached through
// IQyrComboBox, which a widget adapter (or TQyrComboBoxModel) implements.
//
// Main thread only. Errors are EQyrError.

#include "base/QyrFormat.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TStringIniFile;
class TQyrComboHelper;
class TQyrDbCon;
class TdataMain;

// What the list needs of a combo box: its item texts and its selected position.
class IQyrComboBox
{
public:
    virtual ~IQyrComboBox() = default;
    virtual void SetItems(const QStringList& AItems) = 0;   // replaces the items; no selection afterwards
    virtual QStringList Items() const = 0;
    virtual int ItemIndex() const = 0;                      // -1 without selection
    virtual void SetItemIndex(int AIndex) = 0;
};

// A combo box without a window (worker, tests, models).
class TQyrComboBoxModel : public IQyrComboBox
{
public:
    void SetItems(const QStringList& AItems) override
    {
        FItems = AItems;
        FIndex = -1;
    }
    QStringList Items() const override { return FItems; }
    int ItemIndex() const override { return FIndex; }
    void SetItemIndex(int AIndex) override { FIndex = AIndex >= 0 && AIndex < FItems.size() ? AIndex : -1; }

private:
    QStringList FItems;
    int FIndex = -1;
};

// Rewrites a caption read from a query before it is stored.
using TQyrComboHelperSetValueEvent = std::function<void(TQyrComboHelper* Sender, QString& AValue)>;

class TQyrComboHelper
{
public:
    // AFirstLeer: every fill starts with an empty item (empty caption and key).
    explicit TQyrComboHelper(bool AFirstLeer = false);
    virtual ~TQyrComboHelper();
    TQyrComboHelper(const TQyrComboHelper&) = delete;
    TQyrComboHelper& operator=(const TQyrComboHelper&) = delete;

    // --- the entries ----------------------------------------------------------
    int Count() const { return int(FCaptions.size()); }
    // Caption of entry AIndex; raises "List index out of bounds (n)" outside.
    const QString& Strings(int AIndex) const;
    const QStringList& Captions() const { return FCaptions; }
    bool FirstLeer() const { return FFirstLeer; }

    // Removes every entry with its record and empties the key index.
    virtual void Clear();
    // Appends ACaption with a new record holding AGuid; returns its position.
    // A key already present (compared without regard to case) raises
    // "String list does not allow duplicates" after the caption was appended.
    int AddGuidItem(const QString& ACaption, const QString& AGuid);

    // --- fills -----------------------------------------------------------------
    // Clear (plus the empty item), then one entry per row of ASql on the default
    // connection of ADm, run as the named query "TQyrComboHelper": key from
    // column AKey, caption from column AValue (through OnSetValue). With exactly
    // three parameters, klangid / klangid2 get the current and the fallback
    // language id and kname gets AName; otherwise none is set. Each name of AAdd
    // is copied from the row into the item record's [Additional]. LastQuery := now.
    void FillFromQuery(const TdataMain& ADm, const QString& ASql, const QString& AKey, const QString& AValue,
                       const QString& AName, const QStringList* AAdd = nullptr);
    // As FillFromQuery; the statement's first parameter gets AParam.
    void FillFromQueryParam(const TdataMain& ADm, const QString& ASql, const QString& AKey, const QString& AValue,
                            const QString& AParam);
    // As FillFromQuery on the connection named ADb, no parameters set.
    void FillFromQueryDb(const TdataMain& ADm, const QString& ASql, const QString& AKey, const QString& AValue,
                         const QString& ADb);
    // Clear (plus the empty item), then name=value lines: the name is the key,
    // the value the caption. OnSetValue is not applied; LastQuery is not stamped.
    void FillFromValueList(const QStringList& AValueList);

    // --- combo boxes ------------------------------------------------------------
    void FillComboBox(IQyrComboBox* ACombo) const;
    bool FillAndSet(IQyrComboBox* ACombo, const QString& AGuid) const;
    bool FillAndSetName(IQyrComboBox* ACombo, const QString& AName) const;
    // Selects the entry of key AGuid. Empty or unknown: position 0 with
    // FirstLeer, else no selection; true for empty, false for unknown.
    bool SetGuid(IQyrComboBox* ACombo, const QString& AGuid) const;
    // Selects the first entry with caption AName (ignoring case); -1 and false when none.
    bool SetName(IQyrComboBox* ACombo, const QString& AName) const;
    // Key of the selected entry; empty without selection.
    QString GetGuid(const IQyrComboBox* ACombo) const;
    // Item text at the selected position; raises the index error without selection.
    QString GetName(const IQyrComboBox* ACombo) const;

    // --- look-ups ---------------------------------------------------------------
    QString GetCaptionGuid(const QString& AGuid) const;        // "" for empty or unknown keys
    QString GetGuidFromCaption(const QString& ACaption) const; // first match, ignoring case
    QString GetGuidFromIndex(int AIndex) const;               // "" outside the list
    bool GetIniIndex(int AIndex, TStringIniFile*& AIni) const;
    bool GetIniGUID(const QString& AGUID, TStringIniFile*& AIni) const;
    bool GetIniCaption(const QString& ACaption, TStringIniFile*& AIni) const;

    // --- properties -------------------------------------------------------------
    const QDateTime& LastQuery() const { return FLastQuery; }   // invalid until the first query fill
    void SetLastQuery(const QDateTime& AValue) { FLastQuery = AValue; }
    int RefreshInterval() const { return FRefreshInterval; }
    void SetRefreshInterval(int AValue) { FRefreshInterval = AValue; }
    const QString& Command() const { return FCommand; }
    void SetCommand(const QString& AValue) { FCommand = AValue; }
    bool Filled() const { return FFilled; }
    void SetFilled(bool AValue) { FFilled = AValue; }
    TQyrComboHelperSetValueEvent OnSetValue;
    // The clock that stamps LastQuery (QyrNow unless set).
    void SetClock(TQyrClock AClock) { FClock = std::move(AClock); }

private:
    void StartFill();
    // Opens the prepared lookup query on ACon and adds an entry per row (AValue
    // through OnSetValue the caption, AKey the key, the fields of AAdd into
    // Additional); then stamps LastQuery.
    void AddQueryRows(TQyrDbCon* ACon, const QString& AKey, const QString& AValue, const QStringList* AAdd);
    int IndexOfGuid(const QString& AGuid) const;
    int IndexOfCaption(const QString& ACaption) const;

    bool FFirstLeer;
    QStringList FCaptions;
    std::vector<std::unique_ptr<TStringIniFile>> FItems;
    QHash<QString, int> FGuidList;   // lower-case key -> position
    QDateTime FLastQuery;
    int FRefreshInterval = 0;
    QString FCommand;
    bool FFilled = false;
    TQyrClock FClock;
};
