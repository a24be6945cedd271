/*
 * Opens the scheduler's database connection from ini settings and manages the named queries that
 * run on it. The [DB] sec entry names the section with the connection data and table names, and
 * ConnectDatabase sets up the key store before that section's password is deciphered. Queries are
 * fetched by name through GetQueryParams, which records each name in lower case. RemoveQuery acts
 * on recorded names only, and InitConnection drops them all before it connects again.
 */
#include "scheduler/DmSrvMain.h"

#include "base/QyrError.h"
#include "base/QyrKeyStore.h"
#include "base/StringIniFile.h"
#include "sql/QyrSqlDialect.h"

#include <QDir>
#include <QSqlQuery>

namespace {

bool HasFolderPart(const QString& APath)
{
    return APath.contains(QLatin1Char('/')) || APath.contains(QLatin1Char('\\'));
}

}  // namespace

TdmSrvMain::TdmSrvMain(const TStringIniFile& AIni, const QString& ARoot)
    : FIni(AIni), FRoot(ARoot), FConMain(std::make_unique<TQyrDbCon>())
{
    // Ends the root with a slash so names can simply be appended. An empty root stays empty, since
    // a lone slash would mean the file system's root.
    if (!FRoot.isEmpty() && !FRoot.endsWith(QLatin1Char('/')))
        FRoot += QLatin1Char('/');
}

TdmSrvMain::~TdmSrvMain()
{
    // Destroys the connection while the other members still exist.
    FConMain.reset();
}

QString TdmSrvMain::SrvDatabase(const QString& AProvider, const QString& ADatabase, const QString& ARoot)
{
    // A name with a folder is used as it stands, for every provider. Otherwise a file database is
    // placed under the root: "jobs.db" with root "/srv/app" gives "/srv/app/jobs.db".
    if (HasFolderPart(ADatabase))
        return ADatabase;
    if (!TQyrSqlDialect::ForProvider(AProvider)->DatabaseIsFile())
        return ADatabase;
    // SQLite's special names are no files.
    if (ADatabase == u":memory:" || ADatabase.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return ADatabase;
    QString root = ARoot;
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + ADatabase;
}

TQyrConnectSettings TdmSrvMain::ConnectSettingsFromSection(const QString& ASection) const
{
    if (ASection.trimmed().isEmpty())
        throw EQyrError(QStringLiteral("no connection section: [DB] sec is empty in %1").arg(FIni.FileName()));
    // Without this test a misspelt section would just read as empty settings, and the mistake
    // would show up only later.
    if (!FIni.SectionExists(ASection))
        throw EQyrError(QStringLiteral("connection section [%1] not found in %2").arg(ASection, FIni.FileName()));
    auto read = [&](const QString& AKey) { return FIni.ReadString(ASection, AKey, QString()); };
    TQyrConnectSettings s;
    s.ProviderName = read(QStringLiteral("uProviderName"));
    s.Server = read(QStringLiteral("uServer"));
    s.Database = SrvDatabase(s.ProviderName, read(QStringLiteral("Database")), FRoot);
    s.User = read(QStringLiteral("User"));
    // Needs the key store to be set already; ConnectDatabase does that before it calls this
    // method.
    s.Password = DecipherSecret(read(QStringLiteral("Password")));
    // Empty entries are skipped, so the numbering may have gaps; the options keep their numeric
    // order.
    for (int i = 1; i <= 12; ++i) {
        const QString option = read(QStringLiteral("so%1").arg(i));
        if (!option.isEmpty())
            s.Options << option;
    }
    s.Root = FRoot;
    return s;
}

void TdmSrvMain::ConnectDatabase(TQyrDbCon& ACon)
{
    const QString sec = FIni.ReadString(QStringLiteral("DB"), QStringLiteral("sec"), QString());
    // Disconnects before anything below can throw, so a failed attempt does not leave the former
    // connection open.
    ACon.Disconnect();
    // Stored passwords need the key store that the settings name.
    const QString keyFile =
        ResolveKeyStoreFile(FIni.ReadString(QStringLiteral("SYS"), QStringLiteral("KeyFile"), QString()), FRoot);
    if (!keyFile.isEmpty() && keyFile != KeyStoreFile())
        SetKeyStoreFile(keyFile);
    const TQyrConnectSettings settings = ConnectSettingsFromSection(sec);
    const QString srv = FIni.ReadString(sec, QStringLiteral("NameSrv"), QStringLiteral("sys_srv"));
    const QString log = FIni.ReadString(sec, QStringLiteral("NameLog"), QStringLiteral("sys_srv_log"));
    const QString line = FIni.ReadString(sec, QStringLiteral("NameLogLine"), QStringLiteral("sys_srv_log_line"));
    // The names go into the statement texts.
    CheckSqlIdentifier(srv);
    CheckSqlIdentifier(log);
    CheckSqlIdentifier(line);
    ACon.SetDbName(sec);
    ACon.Connect(settings);
    // The members change only after Connect has returned, so an exception before this point leaves
    // the former table names in place.
    FDBName = sec;
    FTableNameSrv = srv;
    FTableNameLog = log;
    FTableNameLogLine = line;
}

void TdmSrvMain::InitConnection()
{
    DropQueries();
    // Set here as well, so the section name is known even if connecting throws.
    FDBName = FIni.ReadString(QStringLiteral("DB"), QStringLiteral("sec"), QString());
    ConnectDatabase(*FConMain);
}

bool TdmSrvMain::Connected() const
{
    return FConMain && FConMain->Connected();
}

bool TdmSrvMain::Ping()
{
    if (!Connected())
        return false;
    try {
        // A real round trip to the database. QSqlQuery reports a failure as false, so the catch is
        // for errors thrown by the connection layer.
        QSqlQuery q(FConMain->MainDatabase());
        return q.exec(QStringLiteral("select 1")) && q.next();
    } catch (const EQyrError&) {
        return false;
    }
}

void TdmSrvMain::Disconnect()
{
    // The recorded query names stay; DropQueries is what clears them.
    if (FConMain)
        FConMain->Disconnect();
}

TQyrParams* TdmSrvMain::GetQueryParams(const QString& AName)
{
    // The connection is the scheduler's own: nobody else uses its names.
    TQyrParams* p = FConMain->GetQuery(AName, TQyrQueryType::qtMain);
    FQueryNames.insert(AName.toLower());
    return p;
}

void TdmSrvMain::RemoveQuery(const QString& AName)
{
    const QString name = AName.toLower();
    // A name that never went through GetQueryParams is left alone, and a second removal does
    // nothing.
    if (!FQueryNames.remove(name))
        return;
    if (TQyrParams* p = FConMain->FindQuery(name))
        p->Close();
    FConMain->RemoveQuery(name);
}

void TdmSrvMain::DropQueries()
{
    // Loops over a copy, because RemoveQuery takes names out of FQueryNames during the loop.
    const QSet<QString> names = FQueryNames;
    for (const QString& name : names)
        RemoveQuery(name);
}

TQyrParams* TdmSrvMain::QueryPrepare(const QString& AName, const QString& ASql)
{
    TQyrParams* p = GetQueryParams(AName);
    // Only sets the text; QueryOpen or QueryExecute with the same name runs it.
    p->SetSqlText(ASql);
    return p;
}

TQyrDataSet* TdmSrvMain::QueryOpen(const QString& AName)
{
    return GetQueryParams(AName)->Open();
}

int TdmSrvMain::QueryExecute(const QString& AName)
{
    return GetQueryParams(AName)->Execute();
}

TQyrDataSet* TdmSrvMain::QueryData(const QString& AName)
{
    return GetQueryParams(AName)->DataSet();
}

void TdmSrvMain::QueryClose(const QString& AName)
{
    // Records the name first, because RemoveQuery would ignore an unrecorded one.
    GetQueryParams(AName);
    RemoveQuery(AName);
}

QString TdmSrvMain::QuerySql(const QString& AName) const
{
    // Looks the query up without creating it, so asking for an unknown name gives an empty text
    // and leaves no entry.
    const TQyrParams* p = FQueryNames.contains(AName.toLower()) ? FConMain->FindQuery(AName) : nullptr;
    return p ? p->SqlText() : QString();
}
