#include "platform/QyrSqlDriver.h"

#include "base/QyrError.h"
#include "platform/QyrDynLib.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlDriverPlugin>
#include <QSqlQuery>
#include <QTimeZone>

#include <iterator>
#include <mutex>

namespace {

// Qt finds a driver plugin by reading the metadata of every plugin in its
// folder, which costs a short worker run more than its first connection. The
// plugins of the drivers used here are loaded straight from their files, from
// Qt's own plugin folder: the library is opened and asked for its plugin
// object, as Qt does after it has read the file's metadata once more. When
// that fails, the plugin loader tries with its checks and, failing too, Qt
// looks for the driver the usual way.
class TPluginFileDriverCreator final : public QSqlDriverCreatorBase
{
public:
    TPluginFileDriverCreator(const QString& ADriver, const QString& AFile)
        : FDriver(ADriver), FFile(AFile), FPath(QFile::encodeName(AFile)),
          FLib(FPath.constData(), "the Qt SQL driver plugin", {{"qt_plugin_instance", FInstance}})
    {
    }

    QSqlDriver* createObject() const override
    {
        QObject* instance = FLib.Load() ? FInstance() : nullptr;
        if (!instance) {
            QPluginLoader loader(FFile);   // the library stays loaded after the loader goes
            instance = loader.instance();
        }
        auto* plugin = qobject_cast<QSqlDriverPlugin*>(instance);
        return plugin ? plugin->create(FDriver) : nullptr;
    }

private:
    QString FDriver;
    QString FFile;
    QByteArray FPath;
    QObject* (*FInstance)() = nullptr;
    mutable TQyrDynLib FLib;
};

// The drivers whose plugin files exist in Qt's own plugin folder. With
// QT_PLUGIN_PATH set the user chose other plugins; then none is registered.
const QStringList& PluginFileDrivers()
{
    static std::once_flag once;
    static QStringList registered;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsSet("QT_PLUGIN_PATH"))
            return;
        const QString folder = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers/");
        static constexpr struct
        {
            const char* Driver;
            const char* File;
        } plugins[] = {{"QSQLITE", "libqsqlite.so"}, {"QPSQL", "libqsqlpsql.so"}, {"QMYSQL", "libqsqlmysql.so"},
                       {"QIBASE", "libqsqlibase.so"}, {"QODBC", "libqsqlodbc.so"}};
        // Qt keeps the creators for the life of the process but does not free
        // them at exit; the plain array keeps them reachable until then.
        static QSqlDriverCreatorBase* creators[std::size(plugins)] = {};
        for (size_t i = 0; i < std::size(plugins); ++i) {
            const QString file = folder + QLatin1String(plugins[i].File);
            if (!QFileInfo::exists(file))
                continue;
            const QString driver = QLatin1String(plugins[i].Driver);
            creators[i] = new TPluginFileDriverCreator(driver, file);
            QSqlDatabase::registerSqlDriver(driver, creators[i]);
            registered << driver;
        }
    });
    return registered;
}

QString NormalizedProvider(const QString& AProvider)
{
    QString s;
    for (QChar c : AProvider) {
        if (!c.isSpace())
            s += c.toLower();
    }
    return s;
}

QString NextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("qyr_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Splits "name=value"; the name trimmed, the value as it stands.
bool SplitOption(const QString& ALine, QString& AName, QString& AValue)
{
    const qsizetype eq = ALine.indexOf(u'=');
    if (eq <= 0)
        return false;
    AName = ALine.left(eq).trimmed();
    AValue = ALine.mid(eq + 1).trimmed();
    return !AName.isEmpty();
}

// ODBC connection-string value: braces when it holds a separator or a brace.
QString OdbcValue(const QString& AValue)
{
    if (!AValue.contains(u';') && !AValue.contains(u'{') && !AValue.contains(u'}') && AValue.trimmed() == AValue)
        return AValue;
    QString v = AValue;
    v.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + v + u'}';
}

bool IsFileUri(const QString& ADatabase)
{
    return ADatabase.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive);
}

QString DescribeTarget(const TQyrConnectSettings& ASettings, const QString& AServer, const QString& ADatabase)
{
    QString s = ASettings.ProviderName.trimmed();
    if (!ADatabase.isEmpty())
        s += QStringLiteral(" database \"") + ADatabase + u'"';
    if (!AServer.isEmpty())
        s += QStringLiteral(" on ") + AServer;
    return s;
}

} // namespace

QString QtDriverForProvider(const QString& AProvider)
{
    switch (SqlKindForProvider(AProvider)) {
    case TQyrSqlKind::SQLite: return QStringLiteral("QSQLITE");
    case TQyrSqlKind::PostgreSQL: return QStringLiteral("QPSQL");
    case TQyrSqlKind::MySQL: return QStringLiteral("QMYSQL");
    case TQyrSqlKind::InterBase: return QStringLiteral("QIBASE");
    case TQyrSqlKind::SqlServer:
    case TQyrSqlKind::Odbc: return QStringLiteral("QODBC");
    case TQyrSqlKind::Unknown: break;
    }
    return QString();
}

TQyrSqlKind SqlKindForProvider(const QString& AProvider)
{
    const QString p = NormalizedProvider(AProvider);
    if (p == u"sqlite")
        return TQyrSqlKind::SQLite;
    if (p == u"postgresql")
        return TQyrSqlKind::PostgreSQL;
    if (p == u"mysql")
        return TQyrSqlKind::MySQL;
    if (p == u"interbase" || p == u"firebird")
        return TQyrSqlKind::InterBase;
    if (p == u"sqlserver")
        return TQyrSqlKind::SqlServer;
    if (p == u"odbc")
        return TQyrSqlKind::Odbc;
    return TQyrSqlKind::Unknown;
}

TQyrSqlKind SqlKindOf(const QSqlDatabase& ADb)
{
    const QString d = ADb.driverName();
    if (d == u"QSQLITE")
        return TQyrSqlKind::SQLite;
    if (d == u"QPSQL")
        return TQyrSqlKind::PostgreSQL;
    if (d == u"QMYSQL" || d == u"QMARIADB")
        return TQyrSqlKind::MySQL;
    if (d == u"QIBASE")
        return TQyrSqlKind::InterBase;
    if (d == u"QODBC")
        return ADb.databaseName().contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive) ? TQyrSqlKind::SqlServer
                                                                               : TQyrSqlKind::Odbc;
    return TQyrSqlKind::Unknown;
}

QString ResolveProviderDriver(const QString& AProvider, const QStringList& AInstalled)
{
    const QString driver = QtDriverForProvider(AProvider);
    if (driver.isEmpty() || !AInstalled.contains(driver))
        throw EQyrError(QStringLiteral("provider %1 not supported").arg(AProvider));
    return driver;
}

QString ChooseServer(const TQyrConnectSettings& ASettings, const std::function<int()>& ADraw)
{
    if (ASettings.Server2.isEmpty())
        return ASettings.Server;
    const int draw = ADraw ? ADraw() : int(QRandomGenerator::global()->bounded(2));
    return draw == 1 ? ASettings.Server2 : ASettings.Server;
}

QString EffectiveDatabase(const TQyrConnectSettings& ASettings, const QString& AServer)
{
    const QString db = ASettings.Database;
    const TQyrSqlKind kind = SqlKindForProvider(ASettings.ProviderName);
    if (db.isEmpty() || ASettings.Root.isEmpty())
        return db;
    const bool hasFolder = db.contains(u'/') || db.contains(u'\\');
    if (kind == TQyrSqlKind::SQLite) {
        if (db == u":memory:" || IsFileUri(db) || QDir::isAbsolutePath(db))
            return db;
        return QDir(ASettings.Root).filePath(db);
    }
    if (!hasFolder && AServer == u"localhost" && kind != TQyrSqlKind::PostgreSQL && kind != TQyrSqlKind::MySQL)
        return QDir(ASettings.Root).filePath(db);
    return db;
}

QSqlDatabase OpenSqlConnection(const TQyrConnectSettings& ASettings, const QString* AServer, QString* AChosenServer)
{
    // Listing the installed drivers reads every plugin; a driver with its plugin file at hand is there.
    QString driver = QtDriverForProvider(ASettings.ProviderName);
    if (driver.isEmpty() || !PluginFileDrivers().contains(driver))
        driver = ResolveProviderDriver(ASettings.ProviderName, QSqlDatabase::drivers());
    const TQyrSqlKind kind = SqlKindForProvider(ASettings.ProviderName);
    const QString server = AServer ? *AServer : ChooseServer(ASettings);
    if (AChosenServer)
        *AChosenServer = server;
    const QString database = EffectiveDatabase(ASettings, server);

    if (kind == TQyrSqlKind::SQLite && database != u":memory:" && !IsFileUri(database)) {
        // The driver would silently create an empty database.
        if (database.isEmpty() || !QFileInfo(database).isFile())
            throw EQyrError(QStringLiteral("database file not found: %1").arg(database));
    }

    int port = -1;
    QStringList connectOptions;
    QStringList optionNames;
    for (const QString& line : ASettings.Options) {
        if (line.trimmed().isEmpty())
            continue;
        QString name, value;
        if (!SplitOption(line, name, value))
            throw EQyrError(QStringLiteral("invalid connection option \"%1\" (expected name=value)")
                                .arg(line.section(u'=', 0, 0).trimmed()));
        if (name.compare(QStringLiteral("port"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            port = value.toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                throw EQyrError(QStringLiteral("invalid port \"%1\"").arg(value));
            continue;
        }
        connectOptions << name + u'=' + value;
        optionNames << name.toLower();
    }
    auto addDefault = [&](const QString& AName, int AValue) {
        if (!optionNames.contains(AName.toLower()))
            connectOptions << AName + u'=' + QString::number(AValue);
    };
    const int timeout = qMax(1, ASettings.ConnectTimeoutSec);
    switch (kind) {
    case TQyrSqlKind::SQLite: addDefault(QStringLiteral("QSQLITE_BUSY_TIMEOUT"), qMax(0, ASettings.BusyTimeoutMs)); break;
    case TQyrSqlKind::PostgreSQL: addDefault(QStringLiteral("connect_timeout"), timeout); break;
    case TQyrSqlKind::MySQL: addDefault(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT"), timeout); break;
    case TQyrSqlKind::SqlServer:
    case TQyrSqlKind::Odbc: addDefault(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"), timeout); break;
    default: break;
    }

    const QString name = NextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        if (kind == TQyrSqlKind::SqlServer) {
            QString cs = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;").arg(OdbcValue(server));
            if (port > 0)
                cs += QStringLiteral("PORT=%1;").arg(port);
            if (!database.isEmpty())
                cs += QStringLiteral("DATABASE=%1;").arg(OdbcValue(database));
            if (!ASettings.User.isEmpty())
                cs += QStringLiteral("UID=%1;").arg(OdbcValue(ASettings.User));
            if (!ASettings.Password.isEmpty())
                cs += QStringLiteral("PWD=%1;").arg(OdbcValue(ASettings.Password));
            db.setDatabaseName(cs);
        } else {
            db.setDatabaseName(database);
            if (kind != TQyrSqlKind::SQLite && kind != TQyrSqlKind::Odbc)
                db.setHostName(server);
            if (port > 0)
                db.setPort(port);
            db.setUserName(ASettings.User);
            db.setPassword(ASettings.Password);
        }
        db.setConnectOptions(connectOptions.join(u';'));
        if (db.open()) {
            QSqlQuery q(db);
            if (kind == TQyrSqlKind::SQLite) {
                // A writer must not block readers; a failure (read-only file) keeps the old journal.
                q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            } else if (kind == TQyrSqlKind::PostgreSQL) {
                // The driver sets UTC; zone-less texts are meant as local wall time.
                const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
                static const QRegularExpression zoneRx(QStringLiteral("^[A-Za-z0-9_+/-]+$"));
                if (zoneRx.match(zone).hasMatch())
                    q.exec(QStringLiteral("SET TIME ZONE '%1'").arg(zone));
            }
            q.finish();
            return db;
        }
        const QString err = SqlErrorText(db.lastError());
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw EQyrError(QStringLiteral("cannot connect to %1: %2").arg(DescribeTarget(ASettings, server, database), err));
    }
}

void CloseSqlConnection(QSqlDatabase& ADb)
{
    if (!ADb.isValid()) {
        ADb = QSqlDatabase();
        return;
    }
    const QString name = ADb.connectionName();
    ADb.close();
    ADb = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QString SqlErrorText(const QSqlError& AError)
{
    QString dbText = AError.databaseText().trimmed();
    QString drvText = AError.driverText().trimmed();
    // SQLite's words for "no error of its own": the driver's text is the reason.
    if (dbText == u"not an error")
        dbText.clear();
    // Qt's SQLite driver refuses a text of several statements.
    if (drvText == u"Unable to execute multiple statements at a time")
        drvText = QStringLiteral("only one statement per line");
    QString s = dbText;
    if (!drvText.isEmpty() && !dbText.contains(drvText))
        s = s.isEmpty() ? drvText : s + QStringLiteral(" (") + drvText + u')';
    if (s.isEmpty())
        s = QStringLiteral("unknown database error");
    return s;
}

QString SqlStatementErrorText(const QSqlError& AError, const QString& ASql)
{
    return SqlErrorText(AError) + QStringLiteral("\r\nSQL: ") + ASql;
}

bool IsValidSqlIdentifier(const QString& AName)
{
    // Scanned by hand: bulk paths check every column of every row, and a
    // pattern's "$" would also let a final line break through.
    const auto start = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    const qsizetype n = AName.size();
    qsizetype i = 0;
    for (int part = 1;; ++part) {
        if (i >= n || !start(AName.at(i)))
            return false;
        for (++i; i < n && (start(AName.at(i)) || (AName.at(i) >= u'0' && AName.at(i) <= u'9'));)
            ++i;
        if (i == n)
            return true;
        if (AName.at(i) != u'.' || part == 2)
            return false;
        ++i;
    }
}

void CheckSqlIdentifier(const QString& AName)
{
    if (!IsValidSqlIdentifier(AName))
        throw EQyrError(QStringLiteral("invalid identifier: %1").arg(AName));
}
