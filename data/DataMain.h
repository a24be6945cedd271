#pragma once
// The database object of the worker and of the interactive client: the
// settings read at start-up, the named connections, the logged-in user and the
// query entry points (which delegate to sql/QyrParams.h). One per run of a
// program, owned by that run and lent to the module context.
//
// Folders and files:
//  - program folder (Root): the folder of the running program, or the
//    environment variable QYR_ROOT when set; holds "QyrSchedulerFM.ini"
//    (worker) or "QyrClientFM.ini" (client), never written back;
//  - per-user folder (UserRoot): <XDG config folder>/QYR/QyrWorker/ (client:
//    QyrClient/) holding "QyrWorkerFM.ini" ("QyrClientFM.ini"), created when
//    missing and written back when the data module ends;
//  - key store of stored passwords: QYR_KEYFILE, else [SYS] KeyFile of the
//    program folder's settings file (see base/QyrKeyStore.h); loaded by Init
//    right after the [SYS] keys are read.
//
// Errors are EQyrError. Everything runs on the main thread except the
// thread-query operations, which the loader threads call as documented.

#include "sql/QyrDbCon.h"
#include "sql/QyrDatabase.h"
#include "sql/QyrParams.h"
#include "data/QyrUpsert.h"
#include "base/QyrTypes.h"
#include "base/StringIniFile.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class TQyrComboHelper;
class TdataMain;

// The logged-in user's record.
class TUserData
{
public:
    QString user_user_id;
    QString shortname;
    QString firstname;
    QString lastname;
    QString userid;
    QString tel;
    QString email;
};

// The customer module's data object as the start-up sees it: when one is
// set, Init calls its Init right after the [SYS] keys are read (it reads its
// own password from the data module's settings). The worker's run sets the
// instance it creates and clears it before it frees it.
class IQyrCustomerDataObject
{
public:
    virtual ~IQyrCustomerDataObject() = default;
    virtual void Init(const TdataMain& AData) = 0;
};

// The language of texts and lookup lists (the "trans" module switches it).
struct TQyrLanguage
{
    QString Name;
    QString Id;
    QString FallbackId;   // empty: nothing in the system sets it yet
};

class TdataMain : public IQyrDatabase
{
public:
    // Registers itself as the interpreter's database when none is. The
    // named-query cache is created if missing.
    TdataMain();
    // Frees the connections (and their named queries) and writes the per-user
    // settings back when they exist or changed.
    ~TdataMain() override;
    TdataMain(const TdataMain&) = delete;
    TdataMain& operator=(const TdataMain&) = delete;

    // Start-up by ProcessInterType: itClient → InitClient(ClientDbNumber());
    // itSrvProc → InitWorker(); itThread → nothing. Runs once.
    void Init();
    // The worker's start-up: settings, per-user file, default connection.
    // A failing connect raises, and "default" is not listed.
    void InitWorker();
    // The client's start-up without its login dialog: the database number is
    // the entry chosen there (1-based; [DB] db_<n> names the section).
    void InitClient(int ADbNumber);
    // The client's login check without dialogs (query "pw"): true and the user
    // data filled when login and password digest match an active user.
    bool CheckLogin(const QString& ALogin, const QString& APasswordDigest);

    int ClientDbNumber() const { return FClientDbNumber; }
    void SetClientDbNumber(int AValue) { FClientDbNumber = AValue; }

    // Settings and state.
    TStringIniFile* Ini() const { return FIni.get(); }
    const QString& Root() const { return FRoot; } // with trailing "/"
    const QString& UserGuid() const { return FUserGuid; }
    TStringIniFile* UserIni() const { return FUserIni.get(); }
    const QString& UserRoot() const { return FUserRoot; } // with trailing "/"
    const QString& ProgName() const { return FProgName; }
    const QString& RightUserId() const { return FRightUserId; }
    void SetRightUserId(const QString& AValue) { FRightUserId = AValue; }
    TUserData* UserData() const { return FUserData.get(); } // nullptr in the worker
    TUserData* RightUserData() const { return FRightUserData.get(); }
    bool SysEng() const { return FSysEng; }
    void SetSysEng(bool AValue) { FSysEng = AValue; }
    const QString& DBName() const { return FDbName; }
    const QString& Driver() const { return FDriver; } // lower-cased
    int DefaultMaxRows() const { return FDefaultMaxRows; }
    void SetDefaultMaxRows(int AValue) { FDefaultMaxRows = AValue; }
    const QString& UserId() const { return FUserId; }
    int DCScale() const { return FDCScale; } // client: [SYS] DCScale
    TQyrDbCon* DefaultCon() const { return FDefaultCon; }
    TQyrDbCon* MigCon() const { return FMigCon; }
    const QString& TableNameSrv() const { return FTableNameSrv; }
    const QString& TableNameLogLine() const { return FTableNameLogLine; }
    const QString& TableNameLog() const { return FTableNameLog; }

    // The listed connection names, lower-cased and sorted.
    QStringList GetDbConnectionList() const;

    // The connect settings of a settings section: provider, servers, database,
    // user, the deciphered password, so1..so12 and the program folder. Raises
    // "connection section [X] not found in FILE" when the section is missing
    // and the errors of the stored-password routine.
    TQyrConnectSettings ConnectSettingsFromSection(const QString& ADbName) const;
    // Opens ACon from the settings section ADbName (disconnecting it first).
    // Raises the connect error to the caller.
    void ConnectDatabase(TQyrDbCon* ACon, const QString& ADbName, const QString& ADriverName);

    // Named connections; names compare in lower case, "" means "default".
    TQyrDbCon* GetQyrDbCon(const QString& AQyrConName) const;
    // Opens a further connection from section ADbName and lists it under AName
    // (nothing for an empty name or section or AName "default"). A failed
    // connect is reported ("Error connecting NAME" CR LF message) through
    // OnConnectError and returned; the connection is listed all the same. A
    // name already listed raises "duplicate connection name: NAME".
    QString DbAdditionalConnect(const QString& AName, const QString& ADbName);
    // The client's migration database: drops a listed "migration", connects
    // section [DB] db_<AIndex> and lists it as "migration" (also when the
    // connect failed, which is reported as "Error connecting Migration-DB"
    // CR LF message). Result: the section name; ADriverName := its driver.
    QString SetMigrationDB(int AIndex, QString& ADriverName);
    // How connect failures of additional connections are reported (a message
    // box in the client). Without a handler they are only returned.
    std::function<void(const QString& AMessage)> OnConnectError;
    // How a notice reaches the user (title, text): the program hands in its
    // user-interface service (the client shows a message, the worker logs a
    // line). It must not wait for input. Unset: nobody is told.
    std::function<void(const QString& ATitle, const QString& AText)> OnNotice;
    void Notice(const QString& ATitle, const QString& AText) const
    {
        if (OnNotice)
            OnNotice(ATitle, AText);
    }

    // Who is asked before a statement runs, lent to every connection listed
    // now and later (borrowed from the program's runtime; null: nobody).
    void SetStatementConfirm(IQyrStatementConfirm* AConfirm);

    // The customer module's data object (borrowed; null without one).
    IQyrCustomerDataObject* CustomerDataObject() const { return FCustomerData; }
    void SetCustomerDataObject(IQyrCustomerDataObject* AObject) { FCustomerData = AObject; }
    // The language of texts and lookup lists.
    TQyrLanguage& Language() { return FLanguage; }
    const TQyrLanguage& Language() const { return FLanguage; }

    // Main transaction of the named connection; an unlisted name does nothing.
    void StartTransaction(const QString& AQyrConName) override;
    void Commit(const QString& AQyrConName) override;
    void Rollback(const QString& AQyrConName) override;
    bool CanTransactions(const QString& AQyrConName) const;
    bool CanTransaction(const QString& AQyrConName) const;

    // Background loader threads (pooled connections of a named connection).
    TQyrParams* ThreadQueryPrepare(const QString& AQyrConName, const QString& ASql, int& AConPoolIx);
    TQyrDataSet* ThreadQueryOpen(const QString& AQyrConName, int AConPoolIx);
    void ThreadQueryClose(const QString& AQyrConName, int AConPoolIx);

    // Named queries: by connection object (see sql/QyrDbCon.h) and by
    // connection name (an unlisted name gives nullptr / -1 / nothing).
    // QueryData(AName) looks on every listed connection (the query of that
    // name taken last); it creates nothing.
    TQyrParams* QueryPrepare(TQyrDbCon* AAddDb, const QString& AName, const QString& ASql,
                             TQyrQueryType AType = TQyrQueryType::qtMain);
    TQyrParams* QueryPrepare(const QString& AQyrConName, const QString& AName, const QString& ASql,
                             TQyrQueryType AType = TQyrQueryType::qtMain);
    TQyrDataSet* QueryOpen(TQyrDbCon* AAddDb, const QString& AName, bool ACmd = false);
    TQyrDataSet* QueryOpen(const QString& AQyrConName, const QString& AName, bool ACmd = false);
    int QueryExecute(TQyrDbCon* AAddDb, const QString& AName);
    int QueryExecute(const QString& AQyrConName, const QString& AName);
    TQyrDataSet* QueryData(const QString& AName);
    TQyrDataSet* QueryData(TQyrDbCon* AAddDb, const QString& AName);
    TQyrDataSet* QueryData(const QString& AQyrConName, const QString& AName);
    void QueryClose(TQyrDbCon* AAddDb, const QString& AName);
    void QueryClose(const QString& AQyrConName, const QString& AName);
    const QStringList* GetTableFieldTypes(const QString& AQyrConName, const QString& ATableName);
    QChar GetFieldDef(const QString& AQyrConName, const QString& ATableName, const QString& AFieldName);
    void ColumnNames(const QString& AQyrConName, const QString& ATableName, QStringList& AColumns);
    void GetTables(const QString& AQyrConName, QStringList& AList);

    // The interpreter's view (sql/QyrDatabase.h).
    void PrepareWithParams(const QString& AQyrConName, const QString& AName, const QString& ASql,
                           const std::function<QString(const QString& AParamName)>& AValueOf) override;
    QString DefaultIdExt() const override;

    // System tables and record upsert: thin delegations to TQyrSystemTables
    // (data/QyrSystemTables.h) and to data/QyrUpsert.h, which document them.
    // Defined in data/DataMainSystemTables.cpp of the target qyr_data, so
    // callers link that target.
    bool GetCommand(const QString& AName, QStringList& ACode);
    bool WriteCommand(const QString& AQyrConName, const QString& AId, const QString& AName, const QString& ACode,
                      const QString& AParent, QChar AMode, QDateTime& ADateChg);
    QString GetSqlTextFromDevtext(const QString& AName, const QString& ADriverName = QString());
    QString GetHistSqlStatement(const QString& AQyrConName, const QString& ATableName, const QString& AKeyName,
                                const QString& AKeyValue);
    bool GetDataMemoHistTable(QString& ATableName, QString& AKeyName);
    bool LoadDataMemo(const QString& AItem, const QString& ARef, QString& AId, QString& AText);
    void SaveDataMemo(const QString& AItem, const QString& ARef, const QString& AId, const QString& AText,
                      const QString& AFunctionName);
    void RefreshLookup(const QString& AName, TQyrComboHelper* AHelper);
    void RefreshSpecial(const QString& AName, TQyrComboHelper* AHelper);
    QString ReplaceSqlFunction(const QString& AText);
    QString GetUserInfo(const QString& AName, const QString& AParam);
    QString GetDefaultUserIdent();
    QString AddLimit(const QString& AQyrConName, int AValue);
    QString GetLimitedSelect(const QString& AQyrConName, const QString& ATableName, int AValue);
    int ColumnConvert(const QString& ATableName, const QString& AKeyName, const QString& AColumnName, int AConvert);
    void Sync2Desc(const QString& ATableName, const QString& AKeyName, const QString& AWhere);
    void UpsertIni(TStringIniFile* AIni, const QString& AQyrConName, const QString& AProg, int& ARowAffected,
                   TQyrMultiLineFields AMultiLineFields = nullptr);
    void UpsertIni2(TStringIniFile* AIni, const QString& AQyrConName, const QString& AProg, const QString& ASql,
                    const std::vector<TQyrUpsertKeyParam>& AKeyParams, int& ARowAffected, QString& AKeyValue,
                    TUpsert2KeyValue AUpsert2KeyValue, TQyrMultiLineFields AMultiLineFields = nullptr);

    // The program folder: QYR_ROOT, else the folder of the running program;
    // with a trailing "/".
    static QString ProgramFolder();
    // The per-user folder <XDG config>/QYR/<AProgram>/ (created when missing).
    static QString UserFolder(const QString& AProgram);

private:
    void ReadSysKeys();
    void LoadKeyStore();
    void OpenUserIni(const QString& AProgram, const QString& AFileName);
    void CreateDefaultCon(bool AWithTableNames);
    void ApplyCommandTableSettings(TQyrDbCon* ACon, const QString& ASection, bool AWithProgChg) const;
    void ListConnection(const QString& AName, std::unique_ptr<TQyrDbCon> ACon);
    void DropConnection(const QString& AName);
    QString ReportConnectError(const QString& AMessage);

    std::unique_ptr<TStringIniFile> FIni;
    QString FRoot;
    QString FUserGuid;
    std::unique_ptr<TStringIniFile> FUserIni;
    QString FUserRoot;
    QString FProgName;
    QString FRightUserId;
    std::unique_ptr<TUserData> FUserData;
    std::unique_ptr<TUserData> FRightUserData;
    bool FSysEng = false;
    QString FDbName;
    QString FDriver;
    int FDefaultMaxRows = 1000;
    QString FUserId;
    TQyrDbCon* FDefaultCon = nullptr;
    TQyrDbCon* FMigCon = nullptr;
    QString FTableNameSrv;
    QString FTableNameLogLine;
    QString FTableNameLog;
    std::map<QString, std::unique_ptr<TQyrDbCon>> FDbConnectionList; // lower-case name → connection
    // Loader threads look connections up by name while the main thread may add one.
    mutable QMutex FListLock;
    int FClientDbNumber = 1;
    int FDCScale = 100;
    bool FInitDone = false;
    bool FUserIniExisted = false;
    IQyrCustomerDataObject* FCustomerData = nullptr;
    IQyrStatementConfirm* FStatementConfirm = nullptr;
    TQyrLanguage FLanguage;
};
