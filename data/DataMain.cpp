/*
 * Starts the worker or the client from its settings files and owns the named database connections
 * that the rest of the program uses. Init picks a start-up path, which reads the settings file,
 * then the key store, then the per-user file, and then opens the "default" connection. The list of
 * connections owns the objects, while FDefaultCon and FMigCon merely point into it, and FListLock
 * guards lookups and changes. Calls that take a connection name resolve it through GetQyrDbCon and
 * hand over to the connection or to the free functions of the same name.
 */
#include "data/DataMain.h"

#include "base/QyrError.h"
#include "base/QyrKeyStore.h"
#include "base/QyrProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Both names are in lower case because the list is keyed that way and DbAdditionalConnect compares
// against kDefault directly.
const QString kDefault = QStringLiteral("default");
const QString kMigration = QStringLiteral("migration");

// File names are appended to the folders without a separator, so a folder must end in exactly this
// slash: "/opt/qyr" becomes "/opt/qyr/", and "/opt/qyr/" stays as it is.
QString WithSlash(QString APath)
{
    if (!APath.endsWith(QLatin1Char('/')))
        APath += QLatin1Char('/');
    return APath;
}

} // namespace

// ---------------------------------------------------------------------------

TdataMain::TdataMain()
{
    // The first object wins; a second one leaves the registration alone.
    if (!QyrDefaultDatabase())
        QyrDefaultDatabase() = this;
}

TdataMain::~TdataMain()
{
    // Unregisters this object only if it is the registered one, so ending a second instance does
    // not take the database away from the first.
    if (QyrDefaultDatabase() == this)
        QyrDefaultDatabase() = nullptr;
    // The loop runs over a copy of the names, so DropConnection can erase entries and take the
    // lock itself while the loop goes on.
    for (const QString& name : GetDbConnectionList())
        DropConnection(name);
    FDefaultCon = nullptr;
    FMigCon = nullptr;
    // FUserIni is null when start-up did not get as far as OpenUserIni. A file that was there
    // before is always rewritten; a new one is written only if it gained a section, so a run
    // without settings leaves no empty file behind.
    if (FUserIni && (FUserIniExisted || FUserIni->SectionCount() > 0)) {
        try {
            FUserIni->UpdateFile();
        } catch (const EQyrError& e) {
            // A destructor cannot raise; the settings stay as they were on disk.
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
}

QString TdataMain::ProgramFolder() { return QyrProgramFolder(); }

QString TdataMain::UserFolder(const QString& AProgram)
{
    // Qt may return an empty location, in which case ".config" below the home folder takes its
    // place.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    // cleanPath removes double and trailing slashes, so the final slash has to be put back on
    // return. For "QyrWorker" the result is the base folder followed by "/QYR/QyrWorker/".
    const QString folder = QDir::cleanPath(base + QStringLiteral("/QYR/") + AProgram);
    // mkpath also succeeds when the folder already exists, so the error means that it really could
    // not be made.
    if (!QDir().mkpath(folder))
        throw EQyrError(QStringLiteral("cannot create the folder %1").arg(folder));
    return WithSlash(folder);
}

// ---------------------------------------------------------------------------
// Start-up

void TdataMain::Init()
{
    if (FInitDone)
        return;
    // Set before the work starts: if a start-up raises, a later Init returns at once and does not
    // try again.
    FInitDone = true;
    switch (QyrProcessInterType()) {
    case TQyrInterType::itClient:
        InitClient(FClientDbNumber);
        break;
    case TQyrInterType::itSrvProc:
        InitWorker();
        break;
    // Nothing is loaded here, so Ini() and DefaultCon() stay null for such a process.
    case TQyrInterType::itThread:
        break;
    }
}

// Needs FIni and FRoot to be set already. Both start-up paths call it before CreateDefaultCon,
// because connecting deciphers the stored password.
void TdataMain::ReadSysKeys()
{
    FDefaultMaxRows = FIni->ReadInteger(QStringLiteral("SYS"), QStringLiteral("DefaultMaxRows"), 1000);
    // Comes before the customer object's Init, which reads a password of its own from these
    // settings.
    LoadKeyStore();
    if (FCustomerData)
        FCustomerData->Init(*this);
}

void TdataMain::LoadKeyStore()
{
    // FRoot goes along with the configured name, so the program folder must be known by now.
    const QString path =
        ResolveKeyStoreFile(FIni->ReadString(QStringLiteral("SYS"), QStringLiteral("KeyFile"), QString()), FRoot);
    // Without a configured file a store installed earlier (tests, tools) stays.
    if (!path.isEmpty())
        SetKeyStoreFile(path);
}

void TdataMain::OpenUserIni(const QString& AProgram, const QString& AFileName)
{
    FUserRoot = UserFolder(AProgram);
    const QString file = FUserRoot + AFileName;
    // Must be asked before the run can write the file: the destructor relies on this answer to
    // tell an old file from a new one.
    FUserIniExisted = QFileInfo::exists(file);
    FUserIni = std::make_unique<TStringIniFile>(file);
}

// Reads the command table names and extensions of one section into ACon. It uses FIni unchecked,
// so callers make sure that the settings are loaded.
void TdataMain::ApplyCommandTableSettings(TQyrDbCon* ACon, const QString& ASection, bool AWithProgChg) const
{
    auto read = [&](const char* key, const char* def) {
        return FIni->ReadString(ASection, QString::fromLatin1(key), QString::fromLatin1(def));
    };
    // The generation decides, among other things, which login statement CheckLogin sends.
    ACon->SetQyrGen(GenerationFromText(read("BG", "")));
    ACon->SetCommandTable(read("CommandTable", "sys_commands"));
    ACon->SetCommandTableHist(read("CommandHistTable", "sys_commands_hist"));
    ACon->SetCommandTableId(read("CommandTableId", "sys_commands_id"));
    ACon->SetHistExt(read("HistExt", "_hist"));
    ACon->SetIdExt(read("IdExt", "_id"));
    // The separator is added here and not in the settings: without a ProgChg key the value becomes
    // "QYC - ". The migration connection passes false and keeps its own value.
    if (AWithProgChg)
        ACon->SetProgChg(read("ProgChg", "QYC") + QStringLiteral(" - "));
}

void TdataMain::CreateDefaultCon(bool AWithTableNames)
{
    // Held by a local owner until it is listed, so a connect that raises frees the object and
    // leaves FDefaultCon null.
    auto con = std::make_unique<TQyrDbCon>();
    con->SetDbName(FDbName);
    con->SetDriverName(FDriver);
    ApplyCommandTableSettings(con.get(), FDbName, true);
    // The worker asks for these names; in the client the three fields stay empty.
    if (AWithTableNames) {
        FTableNameSrv = FIni->ReadString(FDbName, QStringLiteral("NameSrv"), QStringLiteral("sys_srv"));
        FTableNameLogLine =
            FIni->ReadString(FDbName, QStringLiteral("NameLogLine"), QStringLiteral("sys_srv_log_line"));
        FTableNameLog = FIni->ReadString(FDbName, QStringLiteral("NameLog"), QStringLiteral("sys_srv_log"));
    }
    con->InitLog();
    // A failed connect raises here, and "default" is not listed.
    ConnectDatabase(con.get(), FDbName, FDriver);
    // The plain pointer is taken before the move, since con is null afterwards. It stays valid
    // until DropConnection removes the entry.
    FDefaultCon = con.get();
    ListConnection(kDefault, std::move(con));
}

// The order matters: the root folder locates the settings file, the file gives the key store and
// the section name, and the connect needs all of them.
void TdataMain::InitWorker()
{
    FRoot = ProgramFolder();
    FIni = std::make_unique<TStringIniFile>(FRoot + QStringLiteral("QyrSchedulerFM.ini"));
    FProgName = FIni->ReadString(QStringLiteral("FRM"), QStringLiteral("ServerName"), QString());
    ReadSysKeys();
    OpenUserIni(QStringLiteral("QyrWorker"), QStringLiteral("QyrWorkerFM.ini"));
    // [DB] sec holds the name of another section, not the settings themselves: with sec=main, the
    // driver and connect values come from [main]. An empty name is refused later by
    // ConnectSettingsFromSection.
    FDbName = FIni->ReadString(QStringLiteral("DB"), QStringLiteral("sec"), QString());
    FDriver = FIni->ReadString(FDbName, QStringLiteral("DriverName"), QString()).toLower();
    CreateDefaultCon(true);
}

void TdataMain::InitClient(int ADbNumber)
{
    FRoot = ProgramFolder();
    RootFolder = FRoot;
    QDir().mkpath(FRoot + QStringLiteral("key"));
    FIni = std::make_unique<TStringIniFile>(FRoot + QStringLiteral("QyrClientFM.ini"));
    FProgName = FIni->ReadString(QStringLiteral("SYS"), QStringLiteral("ProgName"), QStringLiteral("QYR Client"));
    FDCScale = FIni->ReadInteger(QStringLiteral("SYS"), QStringLiteral("DCScale"), 100);
    ReadSysKeys();
    OpenUserIni(QStringLiteral("QyrClient"), QStringLiteral("QyrClientFM.ini"));
    UserRootFolder = FUserRoot;
    // Number 2 reads the key db_2 of [DB], and its value names the section to connect with.
    FDbName = FIni->ReadString(QStringLiteral("DB"), QStringLiteral("db_%1").arg(ADbNumber), QString());
    FDriver = FIni->ReadString(FDbName, QStringLiteral("DriverName"), QString()).toLower();
    CreateDefaultCon(false);

    // Further connections are numbered from 1 within the default section. For i = 2, adb_2a
    // switches the entry on, adb_2n is the connection name and adb_2 the section it connects with.
    const int count = FIni->ReadInteger(FDbName, QStringLiteral("adb_count"), 0);
    for (int i = 1; i <= count; ++i) {
        if (FIni->ReadBoolJN(FDbName, QStringLiteral("adb_%1a").arg(i), false))
            DbAdditionalConnect(FIni->ReadString(FDbName, QStringLiteral("adb_%1n").arg(i), QString()).toLower(),
                                FIni->ReadString(FDbName, QStringLiteral("adb_%1").arg(i), QString()));
    }
}

bool TdataMain::CheckLogin(const QString& ALogin, const QString& APasswordDigest)
{
    // Without a default connection there is nothing to ask, so the login counts as refused.
    if (!FDefaultCon)
        return false;
    QString sql;
    // The user table differs by generation. The aliases give each variant the same column names,
    // so the code below reads the result in one way; the default variant compares status as text
    // instead of as a number.
    switch (FDefaultCon->QyrGen()) {
    case TQyrGeneration::bg303:
        sql = QStringLiteral("select user_user_id, shortname, firstname, lastname, userid,  tel, email from user_user "
                             "where login = :lo  and cpassword = :pw and status = 1 ");
        break;
    case TQyrGeneration::bg303ZORV:
        sql = QStringLiteral("select user_user_id, null as shortname, vorname as firstname, nachname as lastname, "
                             "userid,  telefon as tel, email from velkor.user_user where login = :lo  and "
                             "cpassword = :pw and status = 1 ");
        break;
    default:
        sql = QStringLiteral("select user_user_id, shortname, firstname, lastname, userid, tel,  email from user_user "
                             "where login = :lo  and cpassword = :pw and status = '1' ");
        break;
    }
    TQyrParams* q = ::QueryPrepare(FDefaultCon, QStringLiteral("pw"), sql, TQyrQueryType::qtMain, false);
    // Login and digest are bound as parameters and do not become part of the statement text.
    q->ParamAsString(QStringLiteral("lo"), ALogin);
    q->ParamAsString(QStringLiteral("pw"), APasswordDigest);
    TQyrDataSet* ds = ::QueryOpen(FDefaultCon, QStringLiteral("pw"), true);
    // Turns a database null into an empty string. It uses ds unchecked, so it may be called only
    // after the test of ds below.
    auto text = [ds](const char* field) {
        const QVariant v = ds->Value(QString::fromLatin1(field));
        return v.isNull() ? QString() : v.toString();
    };
    // Cleared before the result is looked at, so a failed attempt also removes the user of an
    // earlier login.
    FUserGuid.clear();
    FUserId.clear();
    FUserData.reset();
    if (ds && ds->Active() && ds->RecordCount() > 0) {
        ds->First();
        auto user = std::make_unique<TUserData>();
        user->user_user_id = text("user_user_id");
        user->shortname = text("shortname");
        user->firstname = text("firstname");
        user->lastname = text("lastname");
        user->userid = text("userid");
        user->tel = text("tel");
        user->email = text("email");
        FUserGuid = user->user_user_id;
        FUserId = user->userid;
        // A row without a user_user_id does not count as a login: UserData() stays null and the
        // result is false.
        if (!FUserGuid.isEmpty())
            FUserData = std::move(user);
    }
    ::QueryClose(FDefaultCon, QStringLiteral("pw"));
    // The values were copied out of the data set, so they outlast the closing of the query above.
    return !FUserGuid.isEmpty();
}

// ---------------------------------------------------------------------------
// Connections

TQyrConnectSettings TdataMain::ConnectSettingsFromSection(const QString& ADbName) const
{
    // The checks run from the general to the particular, so the message names the actual cause: no
    // settings, no section name, or a name without a section.
    if (!FIni)
        throw EQyrError(QStringLiteral("settings not loaded: the data module has not been started"));
    if (ADbName.trimmed().isEmpty())
        throw EQyrError(QStringLiteral("no connection section: [DB] sec is empty in %1").arg(FIni->FileName()));
    if (!FIni->SectionExists(ADbName))
        throw EQyrError(QStringLiteral("connection section [%1] not found in %2").arg(ADbName, FIni->FileName()));
    auto read = [&](const QString& key) { return FIni->ReadString(ADbName, key, QString()); };
    TQyrConnectSettings s;
    s.ProviderName = read(QStringLiteral("uProviderName"));
    s.Server = read(QStringLiteral("uServer"));
    s.Server2 = read(QStringLiteral("uServer2"));
    s.Database = read(QStringLiteral("Database"));
    s.User = read(QStringLiteral("User"));
    s.Password = DecipherSecret(read(QStringLiteral("Password")));
    // Gaps are allowed: with so1 and so3 set and so2 missing, Options holds two entries in that
    // order.
    for (int i = 1; i <= 12; ++i) {
        const QString opt = read(QStringLiteral("so%1").arg(i));
        if (!opt.isEmpty())
            s.Options << opt;
    }
    s.Root = FRoot;
    return s;
}

void TdataMain::ConnectDatabase(TQyrDbCon* ACon, const QString& ADbName, const QString& ADriverName)
{
    Q_UNUSED(ADriverName); // the date-time mapping of SQLite is part of every connect
    if (!ACon)
        return;
    // Disconnecting comes before the settings are read, so a missing section or an undecipherable
    // password leaves ACon closed, not on its old database.
    ACon->Disconnect();
    ACon->Connect(ConnectSettingsFromSection(ADbName));
}

QStringList TdataMain::GetDbConnectionList() const
{
    // Returns a copy made under the lock, in the sorted order of the map; callers can walk it
    // while connections come and go.
    QMutexLocker lock(&FListLock);
    QStringList names;
    for (const auto& entry : FDbConnectionList)
        names << entry.first;
    return names;
}

TQyrDbCon* TdataMain::GetQyrDbCon(const QString& AQyrConName) const
{
    const QString name = AQyrConName.isEmpty() ? kDefault : AQyrConName.toLower();
    // The lock covers the lookup, not the use of the result. Adding other connections does not
    // move the object, but DropConnection frees it, so no thread may still be using it then.
    QMutexLocker lock(&FListLock);
    const auto it = FDbConnectionList.find(name);
    return it == FDbConnectionList.end() ? nullptr : it->second.get();
}

void TdataMain::ListConnection(const QString& AName, std::unique_ptr<TQyrDbCon> ACon)
{
    const QString name = AName.toLower();
    // Test and insertion share one lock, so two callers cannot both list the same name. If the
    // name is taken, ACon is freed as the exception leaves.
    QMutexLocker lock(&FListLock);
    if (FDbConnectionList.count(name))
        throw EQyrError(QStringLiteral("duplicate connection name: %1").arg(AName));
    // Gives a later connection the handler that SetStatementConfirm stored earlier.
    ACon->SetStatementConfirm(FStatementConfirm);
    FDbConnectionList.emplace(name, std::move(ACon));
}

void TdataMain::SetStatementConfirm(IQyrStatementConfirm* AConfirm)
{
    // Storing the handler and passing it round happen under the lock ListConnection also takes, so
    // a connection being added gets the new handler one way or the other.
    QMutexLocker lock(&FListLock);
    FStatementConfirm = AConfirm;
    for (auto& [name, con] : FDbConnectionList)
        con->SetStatementConfirm(AConfirm);
}

void TdataMain::DropConnection(const QString& AName)
{
    // Declared outside the locked block so that the connection is closed and freed at the end of
    // the method, after the lock is released and after the two pointers below have been compared
    // with it.
    std::unique_ptr<TQyrDbCon> con;
    {
        QMutexLocker lock(&FListLock);
        const auto it = FDbConnectionList.find(AName.toLower());
        if (it == FDbConnectionList.end())
            return;
        con = std::move(it->second);
        FDbConnectionList.erase(it);
    }
    if (FDefaultCon == con.get())
        FDefaultCon = nullptr;
    if (FMigCon == con.get())
        FMigCon = nullptr;
}

// Hands the message back so that a caller can report and return it in one step. The handler runs
// on the calling thread.
QString TdataMain::ReportConnectError(const QString& AMessage)
{
    if (OnConnectError)
        OnConnectError(AMessage);
    return AMessage;
}

QString TdataMain::DbAdditionalConnect(const QString& AName, const QString& ADbName)
{
    if (AName.isEmpty() || ADbName.isEmpty() || AName == kDefault)
        return QString();
    // Checked before connecting, so a duplicate name costs no connect; ListConnection checks again
    // under its lock.
    if (GetQyrDbCon(AName))
        throw EQyrError(QStringLiteral("duplicate connection name: %1").arg(AName));
    // Without loaded settings the driver stays empty. ConnectDatabase then raises, and that error
    // is reported like any other failed connect.
    const QString driver =
        FIni ? FIni->ReadString(ADbName, QStringLiteral("DriverName"), QString()).toLower() : QString();
    auto con = std::make_unique<TQyrDbCon>();
    con->SetDriverName(driver);
    con->SetDbName(ADbName);
    con->SetQyrGen(GenerationFromText(FIni ? FIni->ReadString(ADbName, QStringLiteral("BG"), QString()) : QString()));
    QString error;
    // Catches EQyrError alone; any other exception passes to the caller, and the connection is
    // freed unlisted.
    try {
        ConnectDatabase(con.get(), ADbName, driver);
    } catch (const EQyrError& e) {
        error = ReportConnectError(QStringLiteral("Error connecting ") + AName + QStringLiteral("\r\n") + e.message());
    }
    ListConnection(AName, std::move(con));
    return error;
}

QString TdataMain::SetMigrationDB(int AIndex, QString& ADriverName)
{
    // Must come first: it frees the previous migration database and clears FMigCon, and
    // ListConnection would otherwise raise on the name already in use.
    DropConnection(kMigration);
    // With AIndex 3 this is the value of db_3. If the key is missing the section is empty, which
    // the connect below reports as an error.
    const QString section =
        FIni ? FIni->ReadString(QStringLiteral("DB"), QStringLiteral("db_%1").arg(AIndex), QString()) : QString();
    ADriverName = FIni ? FIni->ReadString(section, QStringLiteral("DriverName"), QString()).toLower() : QString();
    auto con = std::make_unique<TQyrDbCon>();
    con->SetDriverName(ADriverName);
    con->SetDbName(section);
    if (FIni)
        ApplyCommandTableSettings(con.get(), section, false);
    try {
        ConnectDatabase(con.get(), section, ADriverName);
    } catch (const EQyrError& e) {
        ReportConnectError(QStringLiteral("Error connecting Migration-DB \r\n") + e.message());
    }
    // Set even after a failed connect, so a MigCon() that is not null does not prove an open
    // database.
    FMigCon = con.get();
    ListConnection(kMigration, std::move(con));
    return section;
}

// ---------------------------------------------------------------------------
// Transactions and pooled queries

void TdataMain::StartTransaction(const QString& AQyrConName)
{
    // Does nothing, and gives no sign of it, when the name is unlisted or the connection has no
    // transactions. Commit and Rollback follow the same rule, so the three stay in step.
    if (TQyrDbCon* con = GetQyrDbCon(AQyrConName); con && con->CanTransactions())
        con->StartTransaction();
}

void TdataMain::Commit(const QString& AQyrConName)
{
    if (TQyrDbCon* con = GetQyrDbCon(AQyrConName); con && con->CanTransactions())
        con->Commit();
}

void TdataMain::Rollback(const QString& AQyrConName)
{
    if (TQyrDbCon* con = GetQyrDbCon(AQyrConName); con && con->CanTransactions())
        con->Rollback();
}

bool TdataMain::CanTransactions(const QString& AQyrConName) const
{
    Q_UNUSED(AQyrConName);
    return true;
}

bool TdataMain::CanTransaction(const QString& AQyrConName) const
{
    TQyrDbCon* con = GetQyrDbCon(AQyrConName);
    // An unlisted name gives true, as the connection is asked only if there is one.
    return CanTransactions(AQyrConName) && (!con || con->CanTransaction());
}

// AConPoolIx identifies the pooled connection; the caller passes it on to ThreadQueryOpen and
// ThreadQueryClose with the same connection name.
TQyrParams* TdataMain::ThreadQueryPrepare(const QString& AQyrConName, const QString& ASql, int& AConPoolIx)
{
    TQyrDbCon* con = GetQyrDbCon(AQyrConName);
    if (!con)
        return nullptr;
    QString error;
    TQyrParams* params = con->ThreadQueryPrepare(ASql, AConPoolIx, &error);
    // Reports from the calling thread, so a handler set in OnConnectError can be run by a loader
    // thread.
    if (!params && !error.isEmpty())
        ReportConnectError(error);
    return params;
}

TQyrDataSet* TdataMain::ThreadQueryOpen(const QString& AQyrConName, int AConPoolIx)
{
    TQyrDbCon* con = GetQyrDbCon(AQyrConName);
    return con ? con->ThreadQueryOpen(AConPoolIx) : nullptr;
}

void TdataMain::ThreadQueryClose(const QString& AQyrConName, int AConPoolIx)
{
    if (TQyrDbCon* con = GetQyrDbCon(AQyrConName))
        con->ThreadQueryClose(AConPoolIx);
}

// ---------------------------------------------------------------------------
// Named queries

TQyrParams* TdataMain::QueryPrepare(TQyrDbCon* AAddDb, const QString& AName, const QString& ASql, TQyrQueryType AType)
{
    // The leading "::" selects the free function; without it the call would look among the
    // members. This overload passes true as the last argument and the one by name passes false, so
    // neither can simply forward to the other.
    return ::QueryPrepare(AAddDb, AName, ASql, AType, true);
}

TQyrParams* TdataMain::QueryPrepare(const QString& AQyrConName, const QString& AName, const QString& ASql,
                                    TQyrQueryType AType)
{
    TQyrDbCon* con = GetQyrDbCon(AQyrConName);
    return con ? ::QueryPrepare(con, AName, ASql, AType, false) : nullptr;
}

TQyrDataSet* TdataMain::QueryOpen(TQyrDbCon* AAddDb, const QString& AName, bool ACmd)
{
    return ::QueryOpen(AAddDb, AName, ACmd);
}

TQyrDataSet* TdataMain::QueryOpen(const QString& AQyrConName, const QString& AName, bool ACmd)
{
    // An unlisted name arrives as a null connection and is left to the free function, unlike in
    // QueryPrepare, which tests it here.
    return ::QueryOpen(GetQyrDbCon(AQyrConName), AName, ACmd);
}

int TdataMain::QueryExecute(TQyrDbCon* AAddDb, const QString& AName)
{
    return ::QueryExecute(AAddDb, AName);
}

int TdataMain::QueryExecute(const QString& AQyrConName, const QString& AName)
{
    return ::QueryExecute(GetQyrDbCon(AQyrConName), AName);
}

TQyrDataSet* TdataMain::QueryData(const QString& AName)
{
    // Each connection has its own names: a name held by several is the one
    // used last, as a script that moved it there expects.
    TQyrParams* found = nullptr;
    // Held for the whole scan, so no connection can be added or dropped while its queries are
    // examined.
    QMutexLocker lock(&FListLock);
    for (const auto& entry : FDbConnectionList) {
        TQyrParams* p = entry.second->FindQuery(AName);
        // A higher mark means taken later: with 5 on "default" and 9 on "migration", the query of
        // "migration" is returned. On equal marks the connection first in name order keeps its
        // place.
        if (TQyrDbCon::TakenMark(p) > TQyrDbCon::TakenMark(found))
            found = p;
    }
    return found ? found->DataSet() : nullptr;
}

TQyrDataSet* TdataMain::QueryData(TQyrDbCon* AAddDb, const QString& AName)
{
    return ::QueryData(AAddDb, AName);
}

TQyrDataSet* TdataMain::QueryData(const QString& AQyrConName, const QString& AName)
{
    return ::QueryData(GetQyrDbCon(AQyrConName), AName);
}

void TdataMain::QueryClose(TQyrDbCon* AAddDb, const QString& AName)
{
    ::QueryClose(AAddDb, AName);
}

void TdataMain::QueryClose(const QString& AQyrConName, const QString& AName)
{
    ::QueryClose(GetQyrDbCon(AQyrConName), AName);
}

const QStringList* TdataMain::GetTableFieldTypes(const QString& AQyrConName, const QString& ATableName)
{
    return ::GetTableFieldTypes(GetQyrDbCon(AQyrConName), ATableName);
}

QChar TdataMain::GetFieldDef(const QString& AQyrConName, const QString& ATableName, const QString& AFieldName)
{
    return ::GetFieldDef(GetQyrDbCon(AQyrConName), ATableName, AFieldName);
}

void TdataMain::ColumnNames(const QString& AQyrConName, const QString& ATableName, QStringList& AColumns)
{
    ::ColumnNames(GetQyrDbCon(AQyrConName), ATableName, AColumns);
}

void TdataMain::GetTables(const QString& AQyrConName, QStringList& AList)
{
    ::GetTables(GetQyrDbCon(AQyrConName), AList);
}

void TdataMain::PrepareWithParams(const QString& AQyrConName, const QString& AName, const QString& ASql,
                                  const std::function<QString(const QString& AParamName)>& AValueOf)
{
    // Null for an unlisted connection, in which case AValueOf is not called at all.
    TQyrParams* q = QueryPrepare(AQyrConName, AName, ASql);
    if (!q)
        return;
    // Fills the parameters by position and asks AValueOf for each by name. Without a callback each
    // one is set to an empty string.
    for (int i = 0; i < q->Count(); ++i)
        q->ParamAsString(i, AValueOf ? AValueOf(q->GetParamName(i)) : QString());
}

QString TdataMain::DefaultIdExt() const
{
    // The fallback equals the default that ApplyCommandTableSettings uses for IdExt, so the answer
    // is the same before the connection exists as with a section that does not set it.
    return FDefaultCon ? FDefaultCon->IdExt() : QStringLiteral("_id");
}
