// The data module's start-up and the schema on a real PostgreSQL server
// (QYR_TEST_PG='host=..;port=..;db=..;user=..;password=..'). Each test works in
// a database of its own, dropped afterwards.

#include "sql/QyrSchema.h"
#include "data/DataMain.h"

#include "tests/data/DataMainTestEnv.h"
#include "tests/sql/TestDb.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

// Cuts the variable at each ";" and each part at its first "=", so a value may itself contain "="
// but not ";". "host=db1;port=5432" gives host → db1 and port → 5432. An unset variable gives an
// empty hash, and a key given twice keeps its last value.
QHash<QString, QString> PgParams()
{
    QHash<QString, QString> p;
    for (const QString& part : qEnvironmentVariable("QYR_TEST_PG").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Drops parts without "=" (index -1) and parts with nothing before it (index 0).
        if (eq > 0)
            p.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    return p;
}

// Runs statements on the server's test database outside the code under test.
bool AdminExec(const QStringList& statements, QString* error = nullptr)
{
    // Works over a connection of its own to the database named in the variable, because the
    // per-test database does not exist yet on create and cannot be dropped from a session inside
    // it. Nothing is wrapped in a transaction, as PostgreSQL refuses create database within one.
    const auto p = PgParams();
    // Qt keeps connections in a process-wide registry by name, and adding a name again replaces
    // the earlier connection, hence the random part.
    const QString name = QStringLiteral("pg_admin_%1").arg(QRandomGenerator::global()->generate());
    bool ok = true;
    {
        // The inner block ends the life of db and of each query before removeDatabase below. Qt
        // warns that a connection is still in use if handles to it exist at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(p.value(QStringLiteral("host")));
        db.setPort(p.value(QStringLiteral("port")).toInt());
        db.setDatabaseName(p.value(QStringLiteral("db")));
        db.setUserName(p.value(QStringLiteral("user")));
        db.setPassword(p.value(QStringLiteral("password")));
        ok = db.open();
        // Stops at the first failure. Statements that ran before it stay in effect.
        for (const QString& s : statements) {
            if (!ok)
                break;
            QSqlQuery q(db);
            ok = q.exec(s);
            if (!ok && error)
                *error = q.lastError().text();
        }
        // Still empty here means that no statement reported anything, as when open() failed, so
        // the text comes from the connection. A caller's string must be empty at the start for
        // this to work.
        if (!ok && error && error->isEmpty())
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Each test gets a fresh database: SetUp creates it, the test writes a settings file pointing to
// it and starts a TdataMain on that file, and TearDown drops it. The data module is a local of the
// test body, so it is gone before TearDown runs.
class DataMainPg : public ::testing::TestWithParam<TTestDb>
{
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        // Only lower-case letters, digits and underscores, such as qyr_dm_4711_52. The name can
        // therefore stand unquoted in SQL and still match the spelling in the settings, since
        // PostgreSQL folds unquoted names to lower case.
        dbName = QStringLiteral("qyr_dm_%1_%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->bounded(1000000));
        QString error;
        ASSERT_TRUE(AdminExec({QStringLiteral("create database %1").arg(dbName)}, &error)) << error.toStdString();
        // Set only after the create succeeded. GoogleTest runs TearDown even when SetUp skips or
        // fails, and the flag then keeps it from contacting the server.
        created = true;
    }
    void TearDown() override
    {
        // With force the server ends sessions still open on the database; a plain drop is refused
        // while there are any.
        if (created)
            AdminExec({QStringLiteral("drop database if exists %1 with (force)").arg(dbName)});
    }

    // Builds one connection section. The password goes in as StoredPw gives it, and the port
    // travels inside so1 as "port=5432" rather than under a key of its own. All seven values are
    // filled in by one arg() call, so a "%1" inside a value is not taken for a placeholder.
    QString Section(const QString& name, const QString& password, const QString& port,
                    const QString& extra = QString()) const
    {
        const auto p = PgParams();
        return QStringLiteral("[%1]\nDriverName=Postgres\nBG=303\nuProviderName=PostgreSQL\nuServer=%2\nDatabase=%3\n"
                              "User=%4\nPassword=%5\nso1=port=%6\n%7\n")
            .arg(name, p.value(QStringLiteral("host")), dbName, p.value(QStringLiteral("user")), StoredPw(password),
                 port, extra);
    }
    QString GoodSection(const QString& name = QStringLiteral("pg")) const
    {
        const auto p = PgParams();
        return Section(name, p.value(QStringLiteral("password")), p.value(QStringLiteral("port")));
    }
    // The sec entry names the section pg, so the sections passed in must include one of that name.
    // GoodSection uses it by default.
    QString Settings(const QString& sections) const
    {
        return QStringLiteral("[FRM]\nServerName=PGSRV\n[SYS]\nKeyFile=../keys.txt\n[DB]\nsec=pg\n") + sections;
    }

    DataMainEnv env;
    QString dbName;
    bool created = false;
};

// Runs on the default connection under the fixed query name "count". The value is read before
// QueryClose, while the data set is still open. The SQL has to return a row, which select count(*)
// does even on an empty table.
int CountRows(TdataMain& dm, const QString& sql)
{
    dm.QueryPrepare(QString(), QStringLiteral("count"), sql);
    TQyrDataSet* ds = dm.QueryOpen(QString(), QStringLiteral("count"));
    const int n = ds->Value(0).toInt();
    dm.QueryClose(QString(), QStringLiteral("count"));
    return n;
}

} // namespace

QYR_PG_TEST_SUITE(DataMainPg);

TEST_P(DataMainPg, InitWorkerConnectsAndSchemaAppliesTwice)
{
    // The settings have to be on disk before Init, which picks the connection from them.
    env.WriteSettings(Settings(GoodSection()));
    TdataMain dm;
    dm.Init();
    TQyrDbCon* con = dm.DefaultCon();
    ASSERT_NE(con, nullptr);
    EXPECT_TRUE(con->Connected());
    EXPECT_EQ(con->Dialect().Name(), QStringLiteral("postgres"));
    EXPECT_EQ(dm.Driver(), QStringLiteral("postgres"));
    EXPECT_EQ(con->QyrGen(), TQyrGeneration::bg303);
    EXPECT_EQ(dm.ProgName(), QStringLiteral("PGSRV"));

    // The second run over the finished schema must succeed and return the same number as the
    // first.
    const int n = ApplySchema(*con);
    EXPECT_EQ(ApplySchema(*con), n);
    QStringList tables;
    dm.GetTables(QString(), tables);
    for (const char* t :
         {"sys_srv", "sys_srv_log", "sys_srv_log_line", "sys_commands", "sys_commands_hist", "sys_devtext", "data_memo",
          "data_memo_hist", "data_special", "data_list", "data_list_item", "user_user", "user_group", "user_user2group",
          "translate_language", "translate_word", "translate_translation", "translate_list_item"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(dm.GetFieldDef(QString(), QStringLiteral("sys_srv_log"), QStringLiteral("status")), QLatin1Char('I'));
    EXPECT_EQ(dm.GetFieldDef(QString(), QStringLiteral("sys_srv_log"), QStringLiteral("datechg")), QLatin1Char('D'));

    // ifnull as the stored SQL texts use it, on text and on mixed numbers.
    dm.QueryPrepare(QString(), QStringLiteral("ifn"),
                    QStringLiteral("select ifnull(null::varchar, 'x'), ifnull(c.name, 'y'), ifnull(null::integer, 2.5) "
                                   "from (select null::text as name) c"));
    // PostgreSQL has no ifnull of its own, so these calls resolve only if the database was given
    // one. The third pairs an integer null with 2.5 and must keep the fraction instead of rounding
    // to the integer type.
    TQyrDataSet* ds = dm.QueryOpen(QString(), QStringLiteral("ifn"));
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Value(0).toString(), QStringLiteral("x"));
    EXPECT_EQ(ds->Value(1).toString(), QStringLiteral("y"));
    EXPECT_DOUBLE_EQ(ds->Value(2).toDouble(), 2.5);

    // Lower-case command names, history rows from the trigger, integer status.
    auto writeCommand = [&](const QString& name) {
        // Uses the name as the key too, so two calls with different names cannot collide on
        // sys_commands_id, and a refusal comes from the name itself.
        TQyrParams* q =
            dm.QueryPrepare(QString(), QStringLiteral("cmd"),
                            QStringLiteral("insert into sys_commands (sys_commands_id, name, code, datechg) "
                                           "values (:id, :name, '#log', :d)"));
        q->ParamAsString(QStringLiteral("id"), name);
        q->ParamAsString(QStringLiteral("name"), name);
        q->ParamAsDateTime(QStringLiteral("d"), QDateTime::currentDateTime());
        dm.QueryExecute(QString(), QStringLiteral("cmd"));
    };
    writeCommand(QStringLiteral("daily_export"));
    // The capitals violate the constraint on the name; PostgreSQL's message speaks of a check
    // constraint.
    EXPECT_TRUE(ErrorOf([&] { writeCommand(QStringLiteral("Daily_Import")); }).contains(QStringLiteral("check")));
    // The refused insert left no row here and no history row either: one accepted command, one
    // copy.
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_commands")), 1);
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_commands_hist")), 1);
    // The table is empty, so 0 is expected. The point is that an integer column can be compared
    // with a quoted '1' without a type error.
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_srv where status = '1'")), 0);

    // A failing script changes nothing.
    EXPECT_NE(ErrorOf([&] { ApplySchemaScript(*con, QStringLiteral("create table t_new1 (a int); select nosuch;")); }),
              QStringLiteral("<no error>"));
    tables.clear();
    dm.GetTables(QString(), tables);
    // PostgreSQL can roll back create table, so the table made before the failing select must be
    // gone as well.
    EXPECT_FALSE(tables.contains(QStringLiteral("t_new1")));
}

TEST_P(DataMainPg, RefusedConnectsRaiseAndListNothing)
{
    const auto p = PgParams();
    // A port where nothing listens: one the system just handed out and took back.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 from the zeroed struct, which asks the kernel to choose a free port.
    // getsockname then writes the chosen one into addr.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);
    const QString deadPort = QString::number(ntohs(addr.sin_port));

    struct Case
    {
        QString section;
        QString expect; // part of the message
    };
    const Case cases[] = {
        {Section(QStringLiteral("pg"), QStringLiteral("wrong-password"), p.value(QStringLiteral("port"))),
         QStringLiteral("password authentication failed")},
        {Section(QStringLiteral("pg"), p.value(QStringLiteral("password")), deadPort), deadPort},
    };
    for (const Case& c : cases) {
        env.WriteSettings(Settings(c.section));
        // Taken before Init and compared afterwards: a refused connect must leave the snapshot the
        // same.
        const QByteArray before = env.Snapshot();
        TdataMain dm;
        // ErrorOf gives "<no error>" when nothing is raised, so an Init that wrongly succeeds
        // fails the next check.
        const QString err = ErrorOf([&] { dm.Init(); });
        EXPECT_TRUE(err.contains(c.expect)) << err.toStdString();
        // The message may show the password neither as stored in the settings nor in plain text.
        EXPECT_FALSE(err.contains(StoredPw(QStringLiteral("wrong-password")))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("wrong-password"))) << err.toStdString();
        EXPECT_EQ(dm.DefaultCon(), nullptr);
        EXPECT_TRUE(dm.GetDbConnectionList().isEmpty());
        EXPECT_EQ(env.Snapshot(), before);
    }
}

TEST_P(DataMainPg, AdditionalConnectionAndTransactionsByName)
{
    // The two sections differ only in their name, so both connections reach the same database.
    // That is why one ApplySchema serves both and why each can be tested for seeing the other's
    // rows.
    env.WriteSettings(Settings(GoodSection() + GoodSection(QStringLiteral("pg2"))));
    TdataMain dm;
    dm.Init();
    ApplySchema(*dm.DefaultCon());
    // An empty result means success; the first argument is the name for later calls, the second
    // the settings section.
    EXPECT_EQ(dm.DbAdditionalConnect(QStringLiteral("second"), QStringLiteral("pg2")), QString());
    // Looked up with another capitalisation on purpose: connection names ignore case.
    ASSERT_NE(dm.GetQyrDbCon(QStringLiteral("Second")), nullptr);

    // Prepared once on the second connection and executed twice below with the same id.
    TQyrParams* q =
        dm.QueryPrepare(QStringLiteral("second"), QStringLiteral("ins2"),
                        QStringLiteral("insert into sys_srv (sys_srv_id, cmd, status) values (:id, 'x', 1)"));
    q->ParamAsString(QStringLiteral("id"), QStringLiteral("r1"));
    dm.StartTransaction(QStringLiteral("second"));
    EXPECT_EQ(dm.QueryExecute(QStringLiteral("second"), QStringLiteral("ins2")), 1);
    // Not yet visible on the default connection, gone after the rollback.
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_srv")), 0);
    dm.Rollback(QStringLiteral("second"));
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_srv")), 0);
    dm.StartTransaction(QStringLiteral("second"));
    // Inserting r1 again can only work because the rollback removed the first one.
    EXPECT_EQ(dm.QueryExecute(QStringLiteral("second"), QStringLiteral("ins2")), 1);
    dm.Commit(QStringLiteral("second"));
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_srv where status = 1")), 1);
}
