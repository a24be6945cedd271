/*
 * Starts the data module against settings, key files and SQLite databases that each case writes
 * into a test environment, then checks what it connected, listed, created or refused. The usual
 * path is to create the database file, write the settings, build a TdataMain and call Init,
 * because the start reads all of these and does not create a missing database. Connections are
 * then reached by name, and queries by connection name and query name, without regard to case.
 * Further cases cover the client start with its login check, the schema script and its rules, and
 * the splitting of a script into statements. Environment variables, the process type and the root
 * folders are process-wide state, so order and clean-up matter where a case changes them.
 */
#include "sql/QyrSchema.h"
#include "data/DataMain.h"

#include "tests/data/DataMainTestEnv.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

// The first argument adds lines to [SYS], the second to [con1]. That section comes last, so
// callers can append whole sections to the result. The password is stored enciphered because the
// start deciphers it even though SQLite has no use for it. All three values go into one arg call,
// so a percent sign inside a value is not taken for a placeholder.
QString SqliteSettings(const QString& extra = QString(), const QString& conExtra = QString())
{
    return QStringLiteral("[FRM]\nServerName=SRV1\n[SYS]\nKeyFile=../keys.txt\n%1\n[DB]\nsec=con1\n"
                          "[con1]\nDriverName=SQLite\nuProviderName=SQLite\nuServer=localhost\n"
                          "Database=qyr.db\nUser=qyr\nPassword=%2\n%3\n")
        .arg(extra, StoredPw(QStringLiteral("unused by sqlite")), conExtra);
}

class DataMain : public ::testing::Test
{
protected:
    DataMainEnv env;
};

// Counts through a named query on the default connection, which an empty connection name stands
// for. The value is read before the close, since the data set belongs to the open query.
int CountRows(TdataMain& dm, const QString& sql)
{
    dm.QueryPrepare(QString(), QStringLiteral("count"), sql);
    TQyrDataSet* ds = dm.QueryOpen(QString(), QStringLiteral("count"));
    const int n = ds->Value(0).toInt();
    dm.QueryClose(QString(), QStringLiteral("count"));
    return n;
}

} // namespace

TEST_F(DataMain, InitWorkerReadsSettingsAndConnects)
{
    // The file has to exist before the start, because a missing database file is an error and is
    // not created.
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    env.WriteSettings(SqliteSettings());
    {
        // The block ends the data module before the user file is read below, as that file is
        // written when the module ends.
        TdataMain dm;
        dm.Init();
        EXPECT_EQ(dm.Root(), env.Root() + QLatin1Char('/'));
        EXPECT_EQ(dm.ProgName(), QStringLiteral("SRV1"));
        EXPECT_EQ(dm.DefaultMaxRows(), 1000);
        EXPECT_EQ(dm.DBName(), QStringLiteral("con1"));
        EXPECT_EQ(dm.Driver(), QStringLiteral("sqlite"));
        // The section names no tables, so these are the defaults. The next case sets NameSrv,
        // NameLog and NameLogLine and gets those instead.
        EXPECT_EQ(dm.TableNameSrv(), QStringLiteral("sys_srv"));
        EXPECT_EQ(dm.TableNameLog(), QStringLiteral("sys_srv_log"));
        EXPECT_EQ(dm.TableNameLogLine(), QStringLiteral("sys_srv_log_line"));
        EXPECT_EQ(dm.UserRoot(), env.UserFolder(QStringLiteral("QyrWorker")) + QLatin1Char('/'));
        EXPECT_TRUE(QFileInfo(env.UserFolder(QStringLiteral("QyrWorker"))).isDir());
        EXPECT_EQ(dm.UserIni()->FileName(), dm.UserRoot() + QStringLiteral("QyrWorkerFM.ini"));
        EXPECT_EQ(dm.UserData(), nullptr);
        EXPECT_TRUE(dm.UserGuid().isEmpty());
        EXPECT_TRUE(dm.UserId().isEmpty());
        // The relative KeyFile is resolved from the program folder, so ../keys.txt is the file
        // next to it.
        EXPECT_EQ(KeyStoreFile(), env.KeyFile());

        TQyrDbCon* con = dm.DefaultCon();
        ASSERT_NE(con, nullptr);
        EXPECT_TRUE(con->Connected());
        EXPECT_TRUE(con->HasLog());
        // An empty name and "default" in any case lead to the same connection object, while an
        // unlisted name gives nullptr instead of raising.
        EXPECT_EQ(dm.GetQyrDbCon(QString()), con);
        EXPECT_EQ(dm.GetQyrDbCon(QStringLiteral("DEFAULT")), con);
        EXPECT_EQ(dm.GetQyrDbCon(QStringLiteral("other")), nullptr);
        EXPECT_EQ(dm.GetDbConnectionList(), QStringList{QStringLiteral("default")});
        // Without a BG key the generation is bg301, and without ProgChg the prefix is QYC. The
        // separator is added to the configured text, so ABC becomes "ABC - ".
        EXPECT_EQ(con->QyrGen(), TQyrGeneration::bg301);
        EXPECT_EQ(con->ProgChg(), QStringLiteral("QYC - "));
        EXPECT_EQ(con->CommandTable(), QStringLiteral("sys_commands"));
        EXPECT_EQ(con->CommandTableHist(), QStringLiteral("sys_commands_hist"));
        EXPECT_EQ(con->CommandTableId(), QStringLiteral("sys_commands_id"));
        EXPECT_EQ(con->HistExt(), QStringLiteral("_hist"));
        EXPECT_EQ(con->IdExt(), QStringLiteral("_id"));
        EXPECT_EQ(dm.DefaultIdExt(), QStringLiteral("_id"));
        // The bare file name was taken from the program folder.
        EXPECT_EQ(con->MainDatabase().databaseName(), env.RootFile(QStringLiteral("qyr.db")));

        dm.UserIni()->WriteString(QStringLiteral("Window"), QStringLiteral("Left"), QStringLiteral("12"));
    }
    // The per-user settings were written back when the data module ended.
    TStringIniFile user(env.UserFolder(QStringLiteral("QyrWorker")) + QStringLiteral("/QyrWorkerFM.ini"));
    EXPECT_EQ(user.ReadString(QStringLiteral("Window"), QStringLiteral("Left"), QString()), QStringLiteral("12"));
}

TEST_F(DataMain, ConnectionSectionKeys)
{
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    struct Case
    {
        QString conExtra;
        TQyrGeneration gen;
        QString progChg;
    };
    // The generation is read without regard to case, and an unknown one such as 999 does not fail
    // but falls back to bg301. The second case also replaces the change prefix.
    const Case cases[] = {
        {QStringLiteral("BG=303ZorV"), TQyrGeneration::bg303ZORV, QStringLiteral("QYC - ")},
        {QStringLiteral("BG=302\nProgChg=ABC"), TQyrGeneration::bg302, QStringLiteral("ABC - ")},
        {QStringLiteral("BG=999"), TQyrGeneration::bg301, QStringLiteral("QYC - ")},
    };
    for (const Case& c : cases) {
        // The first text goes into [SYS] and replaces the default of 1000 rows. The rest goes into
        // the connection section, where each key overrides one default on its own.
        env.WriteSettings(SqliteSettings(QStringLiteral("DefaultMaxRows=50"),
                                         c.conExtra + QStringLiteral("\nCommandTable=cmds\nCommandHistTable=cmds_h\n"
                                                                     "CommandTableId=cmd_key\nHistExt=_h\nIdExt=_key\n"
                                                                     "NameSrv=srv\nNameLog=lg\nNameLogLine=lgl")));
        TdataMain dm;
        dm.InitWorker();
        TQyrDbCon* con = dm.DefaultCon();
        ASSERT_NE(con, nullptr);
        EXPECT_EQ(con->QyrGen(), c.gen);
        EXPECT_EQ(con->ProgChg(), c.progChg);
        EXPECT_EQ(con->CommandTable(), QStringLiteral("cmds"));
        EXPECT_EQ(con->CommandTableHist(), QStringLiteral("cmds_h"));
        EXPECT_EQ(con->CommandTableId(), QStringLiteral("cmd_key"));
        EXPECT_EQ(con->HistExt(), QStringLiteral("_h"));
        EXPECT_EQ(con->IdExt(), QStringLiteral("_key"));
        EXPECT_EQ(dm.DefaultIdExt(), QStringLiteral("_key"));
        EXPECT_EQ(dm.DefaultMaxRows(), 50);
        EXPECT_EQ(dm.TableNameSrv(), QStringLiteral("srv"));
        EXPECT_EQ(dm.TableNameLog(), QStringLiteral("lg"));
        EXPECT_EQ(dm.TableNameLogLine(), QStringLiteral("lgl"));
    }
}

TEST_F(DataMain, ConnectSettingsFromSection)
{
    // The options so1 to so12 have gaps and an empty entry on purpose. The value of so4 contains
    // an equals sign itself, so only the first one on the line may separate key and value.
    env.WriteSettings(QStringLiteral("[SYS]\nKeyFile=%1\n[DB]\nsec=pg\n[pg]\nuProviderName=PostgreSQL\n"
                                     "uServer=db1\nuServer2=db2\nDatabase=qyr\nUser=u1\nPassword=%2\n"
                                     "so1=sslmode=require\nso3=\nso4=port=5433\nso12=application_name=x\n"
                                     "[nopw]\nuProviderName=PostgreSQL\nPassword=\n")
                          .arg(env.KeyFile(), Encipher(QStringLiteral("Gehéim;pw"), 512, Key512())));
    TdataMain dm;
    EXPECT_NE(ErrorOf([&] { dm.InitWorker(); }), QString()); // nothing listens on db1
    // The failed connect does not stop this: the settings were read and the key store loaded
    // before it, so the stored password can still be deciphered here.
    const TQyrConnectSettings s = dm.ConnectSettingsFromSection(QStringLiteral("pg"));
    EXPECT_EQ(s.ProviderName, QStringLiteral("PostgreSQL"));
    EXPECT_EQ(s.Server, QStringLiteral("db1"));
    EXPECT_EQ(s.Server2, QStringLiteral("db2"));
    EXPECT_EQ(s.Database, QStringLiteral("qyr"));
    EXPECT_EQ(s.User, QStringLiteral("u1"));
    EXPECT_EQ(s.Password, QStringLiteral("Gehéim;pw"));
    // Missing numbers do not end the list: after so1 the empty so3 is dropped, and so4 and so12
    // are still picked up, in the order of their numbers.
    EXPECT_EQ(s.Options, (QStringList{QStringLiteral("sslmode=require"), QStringLiteral("port=5433"),
                                      QStringLiteral("application_name=x")}));
    EXPECT_EQ(s.Root, env.Root() + QLatin1Char('/'));
    // An empty Password connects with an empty password.
    EXPECT_EQ(dm.ConnectSettingsFromSection(QStringLiteral("nopw")).Password, QString());
}

TEST_F(DataMain, BadStartUpsRaiseTheirErrorAndChangeNothing)
{
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    const QString ini = env.SettingsFile();
    // Most cases below copy this valid text and spoil one value, so the expected message can only
    // come from that value. The copy is needed because replace changes the string it is called on.
    const QString good = SqliteSettings();
    struct Case
    {
        QString settings;
        QString error;
    };
    // The last two cases spoil the stored password. Its first three characters are read as a
    // number: 1x1 is no number at all, while 110 is one but is refused as out of range. The two
    // therefore give different messages.
    QList<Case> cases = {
        {QStringLiteral("[DB]\nsec=\n[con1]\nuProviderName=SQLite\n"),
         QStringLiteral("no connection section: [DB] sec is empty in %1").arg(ini)},
        {QString(), QStringLiteral("no connection section: [DB] sec is empty in %1").arg(ini)},
        {QStringLiteral("[DB]\nsec=nosuch\n"), QStringLiteral("connection section [nosuch] not found in %1").arg(ini)},
        {QString(good).replace(QStringLiteral("uProviderName=SQLite"), QStringLiteral("uProviderName=Oracle")),
         QStringLiteral("provider Oracle not supported")},
        {QString(good).replace(QStringLiteral("uProviderName=SQLite"), QStringLiteral("uProviderName=")),
         QStringLiteral("provider  not supported")},
        {QString(good).replace(QStringLiteral("Database=qyr.db"), QStringLiteral("Database=missing.db")),
         QStringLiteral("database file not found: %1").arg(env.RootFile(QStringLiteral("missing.db")))},
        {QString(good).replace(QStringLiteral("KeyFile=../keys.txt"), QStringLiteral("KeyFile=nokeys.txt")),
         QStringLiteral("key store file not found: %1").arg(env.RootFile(QStringLiteral("nokeys.txt")))},
        {QString(good).replace(StoredPw(QStringLiteral("unused by sqlite")), QStringLiteral("110QUJD")),
         QStringLiteral("Num out of range")},
        {QString(good).replace(StoredPw(QStringLiteral("unused by sqlite")), QStringLiteral("1x1QUJD")),
         QStringLiteral("'1x1' is not a valid integer value")},
    };
    // A driver that is mapped but not installed here gives the same error.
    for (const QString& provider : {QStringLiteral("MySQL"), QStringLiteral("InterBase"), QStringLiteral("ODBC")}) {
        // Added only where the driver is absent. With an installed driver the start would get past
        // this check and fail later with another message.
        if (!QSqlDatabase::drivers().contains(QtDriverForProvider(provider)))
            cases.append({QString(good).replace(QStringLiteral("uProviderName=SQLite"),
                                                QStringLiteral("uProviderName=") + provider),
                          QStringLiteral("provider %1 not supported").arg(provider)});
    }
    for (const Case& c : cases) {
        env.WriteSettings(c.settings);
        // Taken after the settings are written, so the comparison below sees only what the start
        // itself changed.
        const QByteArray before = env.Snapshot();
        {
            // The block makes the module end before the folder is compared, because ending is when
            // the user settings would be written.
            TdataMain dm;
            EXPECT_EQ(ErrorOf([&] { dm.Init(); }), c.error) << c.settings.toStdString();
            EXPECT_EQ(dm.DefaultCon(), nullptr);
            EXPECT_TRUE(dm.GetDbConnectionList().isEmpty());
        }
        EXPECT_EQ(env.Snapshot(), before) << c.error.toStdString();
        EXPECT_FALSE(QFile::exists(env.UserFolder(QStringLiteral("QyrWorker")) + QStringLiteral("/QyrWorkerFM.ini")));
        // SQLite by itself creates a file that it is asked to open. That there is none shows the
        // path was checked before the open.
        EXPECT_FALSE(QFile::exists(env.RootFile(QStringLiteral("missing.db"))));
    }
}

TEST_F(DataMain, KeyStoreRefusedAtStartUp)
{
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    env.WriteSettings(SqliteSettings());
    struct Case
    {
        QByteArray text;
        mode_t mode;
        QString error;
    };
    // The first file has the right mode but a key that is too short; the second has good keys but
    // a mode that lets group and others read it. The %1 is filled with the path when the messages
    // are compared.
    const Case cases[] = {
        {"111=short\n", 0600, QStringLiteral("key store %1: key 111 is shorter than 30 characters")},
        {StandardKeyFileText(), 0644,
         QStringLiteral("key store file %1 is readable by group or others; allow the owner alone (chmod 600)")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteKeyFile(env.KeyFile(), c.text, c.mode));
        TdataMain dm;
        EXPECT_EQ(ErrorOf([&] { dm.InitWorker(); }), c.error.arg(env.KeyFile()));
        EXPECT_EQ(dm.DefaultCon(), nullptr);
    }
    // QYR_KEYFILE names the store instead of [SYS] KeyFile.
    ASSERT_TRUE(WriteKeyFile(env.RootFile(QStringLiteral("other.keys")), StandardKeyFileText()));
    // The last case left the ordinary key file with mode 0644, which the start refuses. That
    // InitWorker succeeds below therefore proves the variable is used in its place.
    qputenv("QYR_KEYFILE", env.RootFile(QStringLiteral("other.keys")).toUtf8());
    {
        TdataMain dm;
        dm.InitWorker();
        EXPECT_EQ(KeyStoreFile(), env.RootFile(QStringLiteral("other.keys")));
    }
    // The variable belongs to the process, so it would otherwise name a key file for the tests
    // that run after this one.
    qunsetenv("QYR_KEYFILE");
}

namespace {
// Records what the data module offers at the moment it calls Init, so the test can check the order
// of the start afterwards.
class FakeCustomerData : public IQyrCustomerDataObject
{
public:
    void Init(const TdataMain& AData) override
    {
        // Reads its password as the customer module does: by then the [SYS] keys
        // and the key store are in place, and nothing is connected yet.
        password = DecipherSecret(
            AData.Ini()->ReadString(QStringLiteral("zorv_wd"), QStringLiteral("Password"), QString()));
        maxRows = AData.DefaultMaxRows();
        connected = AData.DefaultCon() != nullptr;
        ++calls;
    }
    QString password;
    int maxRows = 0;
    // Starts as true so that the false expected later must have been set by the call.
    bool connected = true;
    int calls = 0;
};
} // namespace

TEST_F(DataMain, CustomerDataObjectInitRunsAfterTheSysKeys)
{
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    env.WriteSettings(SqliteSettings(QStringLiteral("DefaultMaxRows=77")) + QStringLiteral("[zorv_wd]\nPassword=") +
                      StoredPw(QStringLiteral("doc-service")) + QLatin1Char('\n'));
    // Declared before the data module, which is handed only its address, so the object outlives
    // it.
    FakeCustomerData wd;
    TdataMain dm;
    dm.SetCustomerDataObject(&wd);
    dm.Init();
    dm.Init(); // runs once
    EXPECT_EQ(wd.calls, 1);
    EXPECT_EQ(wd.password, QStringLiteral("doc-service"));
    EXPECT_EQ(wd.maxRows, 77);
    // The object is called before the default connection exists, so an Init of this kind can read
    // settings and secrets but cannot run queries.
    EXPECT_FALSE(wd.connected);
    dm.SetCustomerDataObject(nullptr);
}

TEST_F(DataMain, AdditionalAndMigrationConnections)
{
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    env.CreateSqliteFile(QStringLiteral("extra.db"));
    // The replacement adds the numbered entries db_2 and db_3 to [DB], and the appended text
    // supplies their sections. The section named broken points to a file that is never created.
    env.WriteSettings(QString(SqliteSettings())
                          .replace(QStringLiteral("sec=con1"), QStringLiteral("sec=con1\ndb_2=mig\ndb_3=broken")) +
                      QStringLiteral("[extra]\nDriverName=SQLite\nBG=303\nuProviderName=SQLite\nDatabase=extra.db\n"
                                     "[mig]\nDriverName=SQLITE\nBG=302\nuProviderName=SQLite\nDatabase=extra.db\n"
                                     "CommandTable=mig_cmds\n"
                                     "[broken]\nDriverName=SQLite\nuProviderName=SQLite\nDatabase=gone.db\n"));
    TdataMain dm;
    dm.Init();
    QStringList reported;
    dm.OnConnectError = [&](const QString& m) { reported << m; };

    // The first argument is the name to list the connection under, the second the settings
    // section. An empty result means success; the name is found again in any case.
    EXPECT_EQ(dm.DbAdditionalConnect(QStringLiteral("Extra"), QStringLiteral("extra")), QString());
    TQyrDbCon* extra = dm.GetQyrDbCon(QStringLiteral("EXTRA"));
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->Connected());
    EXPECT_EQ(extra->QyrGen(), TQyrGeneration::bg303);
    EXPECT_EQ(extra->DriverName(), QStringLiteral("sqlite"));
    EXPECT_EQ(extra->DbName(), QStringLiteral("extra"));

    // Nothing happens for "default" or empty names; a listed name raises.
    EXPECT_EQ(dm.DbAdditionalConnect(QStringLiteral("default"), QStringLiteral("extra")), QString());
    EXPECT_EQ(dm.DbAdditionalConnect(QString(), QStringLiteral("extra")), QString());
    EXPECT_EQ(dm.DbAdditionalConnect(QStringLiteral("x"), QString()), QString());
    EXPECT_EQ(ErrorOf([&] { dm.DbAdditionalConnect(QStringLiteral("extra"), QStringLiteral("extra")); }),
              QStringLiteral("duplicate connection name: extra"));
    // The quiet return is for "default" in lower case alone. Other spellings go on to the
    // duplicate check, which ignores case and raises with the name as it was given.
    EXPECT_EQ(ErrorOf([&] { dm.DbAdditionalConnect(QStringLiteral("DEFAULT"), QStringLiteral("extra")); }),
              QStringLiteral("duplicate connection name: DEFAULT"));

    // A name by itself reaches the query of that name taken last, on whichever
    // connection; each connection keeps its own.
    dm.QueryPrepare(extra, QStringLiteral("same"), QStringLiteral("select 'extra' as src"));
    dm.QueryPrepare(dm.DefaultCon(), QStringLiteral("same"), QStringLiteral("select 'default' as src"));
    // The extra query was prepared first but is used last here, so the lookup without a connection
    // finds it and not the default one.
    dm.QueryOpen(extra, QStringLiteral("same"));
    TQyrDataSet* same = dm.QueryData(QStringLiteral("SAME"));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Value(0).toString(), QStringLiteral("extra"));
    // Opening the default query makes it the latest in turn. Closing it brings the lookup back to
    // the extra query, which is still open, and closing that one too leaves nothing to find.
    dm.QueryOpen(QString(), QStringLiteral("same"));
    EXPECT_EQ(dm.QueryData(QStringLiteral("same"))->Value(0).toString(), QStringLiteral("default"));
    dm.QueryClose(QString(), QStringLiteral("same"));
    EXPECT_EQ(dm.QueryData(QStringLiteral("same")), same);
    dm.QueryClose(extra, QStringLiteral("same"));
    EXPECT_EQ(dm.QueryData(QStringLiteral("same")), nullptr);

    // A failed connect is reported and the connection listed all the same.
    const QString err = dm.DbAdditionalConnect(QStringLiteral("bad"), QStringLiteral("broken"));
    // The message is both returned and passed to OnConnectError. A caller cannot take a listed
    // connection for a working one and has to ask Connected.
    EXPECT_EQ(err, QStringLiteral("Error connecting bad\r\ndatabase file not found: %1")
                       .arg(env.RootFile(QStringLiteral("gone.db"))));
    EXPECT_EQ(reported, QStringList{err});
    ASSERT_NE(dm.GetQyrDbCon(QStringLiteral("bad")), nullptr);
    EXPECT_FALSE(dm.GetQyrDbCon(QStringLiteral("bad"))->Connected());
    EXPECT_FALSE(QFile::exists(env.RootFile(QStringLiteral("gone.db"))));

    QString driver;
    // The number picks the entry db_2 from [DB]. The call returns the section name and gives the
    // driver back through the second argument.
    EXPECT_EQ(dm.SetMigrationDB(2, driver), QStringLiteral("mig"));
    EXPECT_EQ(driver, QStringLiteral("sqlite"));
    TQyrDbCon* mig = dm.GetQyrDbCon(QStringLiteral("migration"));
    ASSERT_NE(mig, nullptr);
    EXPECT_EQ(dm.MigCon(), mig);
    EXPECT_TRUE(mig->Connected());
    EXPECT_EQ(mig->QyrGen(), TQyrGeneration::bg302);
    EXPECT_EQ(mig->CommandTable(), QStringLiteral("mig_cmds"));
    // The settings changed CommandTable only. The name of its key column is not derived from that
    // and keeps its default.
    EXPECT_EQ(mig->CommandTableId(), QStringLiteral("sys_commands_id"));

    // Replacing the migration connection drops its named queries with it.
    dm.QueryPrepare(mig, QStringLiteral("migq"), QStringLiteral("select 1"));
    // The list still holds the message for the connection named bad, which would spoil the count
    // of one below.
    reported.clear();
    // The old migration connection is replaced even though the new one fails to connect. The
    // pointer mig must not be used after this, so the checks below ask MigCon again.
    EXPECT_EQ(dm.SetMigrationDB(3, driver), QStringLiteral("broken"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(
        reported.first().startsWith(QStringLiteral("Error connecting Migration-DB \r\ndatabase file not found")));
    EXPECT_EQ(dm.QueryData(QStringLiteral("migq")), nullptr);
    ASSERT_NE(dm.MigCon(), nullptr);
    EXPECT_FALSE(dm.MigCon()->Connected());
    // The names come back in lower case and sorted, and the connections that failed are among
    // them.
    EXPECT_EQ(dm.GetDbConnectionList(), (QStringList{QStringLiteral("bad"), QStringLiteral("default"),
                                                     QStringLiteral("extra"), QStringLiteral("migration")}));
}

TEST_F(DataMain, TransactionsAndQueriesByConnectionName)
{
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    env.WriteSettings(SqliteSettings());
    TdataMain dm;
    dm.Init();
    // The tables are needed by the inserts below. Applying the schema a second time must run
    // through as well and report the same number of statements.
    ASSERT_EQ(ApplySchema(*dm.DefaultCon()), ApplySchema(*dm.DefaultCon()));

    // Prepares under the empty connection name and executes under other spellings, so each insert
    // also checks that both lead to the same query. The result is the number of rows written.
    auto insert = [&](const QString& id) {
        TQyrParams* q = dm.QueryPrepare(QString(), QStringLiteral("ins"),
                                        QStringLiteral("insert into sys_srv (sys_srv_id, cmd) values (:id, :cmd)"));
        q->ParamAsString(QStringLiteral("id"), id);
        q->ParamAsString(QStringLiteral("cmd"), QStringLiteral("#log t=1"));
        return dm.QueryExecute(QStringLiteral("Default"), QStringLiteral("INS"));
    };
    EXPECT_TRUE(dm.CanTransaction(QString()));
    dm.StartTransaction(QString());
    // While a transaction is open no second one can be started on the same connection, and the
    // answer is the same under either of its names.
    EXPECT_FALSE(dm.CanTransaction(QStringLiteral("default")));
    EXPECT_EQ(insert(QStringLiteral("a")), 1);
    dm.Rollback(QStringLiteral("DEFAULT"));
    // The insert reported one row but was rolled back. Row b below is committed and is the only
    // one counted.
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_srv")), 0);
    dm.StartTransaction(QString());
    EXPECT_EQ(insert(QStringLiteral("b")), 1);
    dm.Commit(QString());
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_srv")), 1);

    // Unlisted names do nothing and give nullptr / -1.
    dm.StartTransaction(QStringLiteral("nosuch"));
    dm.Commit(QStringLiteral("nosuch"));
    EXPECT_EQ(dm.QueryPrepare(QStringLiteral("nosuch"), QStringLiteral("q"), QStringLiteral("select 1")), nullptr);
    EXPECT_EQ(dm.QueryOpen(QStringLiteral("nosuch"), QStringLiteral("q")), nullptr);
    EXPECT_EQ(dm.QueryExecute(QStringLiteral("nosuch"), QStringLiteral("q")), -1);
    int ix = 42;
    EXPECT_EQ(dm.ThreadQueryPrepare(QStringLiteral("nosuch"), QStringLiteral("select 1"), ix), nullptr);
    // The index is set only on success. A value of 42 that stays put shows that the failed call
    // did not write to it.
    EXPECT_EQ(ix, 42);

    // The interpreter's view binds every parameter by name.
    dm.PrepareWithParams(
        QString(), QStringLiteral("pwp"),
        QStringLiteral("select cmd from sys_srv where sys_srv_id = :id and cmd <> :id || 'x'"),
        [](const QString& name) { return name == QStringLiteral("id") ? QStringLiteral("b") : QString(); });
    // The statement uses :id twice and both places get b. The row matches because its cmd differs
    // from the text bx, so a second place left unbound would lose it.
    TQyrDataSet* ds = dm.QueryOpen(QString(), QStringLiteral("pwp"));
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Value(0).toString(), QStringLiteral("#log t=1"));
    // The data module makes itself the default database, which is how code without a pointer to it
    // gets there.
    EXPECT_EQ(QyrDefaultDatabase(), &dm);

    // Pooled queries by connection name.
    TQyrParams* tp = dm.ThreadQueryPrepare(QString(), QStringLiteral("select count(*) from sys_srv"), ix);
    ASSERT_NE(tp, nullptr);
    // The index is the handle for the pooled query: opening and closing take it in place of a
    // name.
    EXPECT_EQ(ix, 0);
    TQyrDataSet* tds = dm.ThreadQueryOpen(QString(), ix);
    ASSERT_NE(tds, nullptr);
    EXPECT_EQ(tds->Value(0).toInt(), 1);
    dm.ThreadQueryClose(QString(), ix);
}

TEST_F(DataMain, InitClientWithoutLoginDialog)
{
    env.CreateSqliteFile(QStringLiteral("client.db"));
    env.CreateSqliteFile(QStringLiteral("extra.db"));
    // Entry db_2 selects the section cl, which lists three additional connections. Those marked J
    // and Y are opened and the one marked N is passed over. Both opened ones use the same section
    // ex, so several names may share one set of settings.
    env.WriteSettings(QStringLiteral("[SYS]\nKeyFile=../keys.txt\nDCScale=125\n[DB]\ncount=2\ndb_1=none\ndb_2=cl\n"
                                     "[cl]\nDriverName=SQLite\nBG=303\nuProviderName=SQLite\nDatabase=client.db\n"
                                     "adb_count=3\nadb_1a=J\nadb_1n=EXTRA\nadb_1=ex\nadb_2a=N\nadb_2n=skip\nadb_2=ex\n"
                                     "adb_3a=Y\nadb_3n=Second\nadb_3=ex\n"
                                     "[ex]\nDriverName=SQLite\nuProviderName=SQLite\nDatabase=extra.db\n"),
                      QStringLiteral("QyrClientFM.ini"));
    // Has to come before Init, which chooses between the worker and the client start by the
    // process type.
    SetProcessInterType(TQyrInterType::itClient);
    TdataMain dm;
    // Picks db_2 without a dialog; the entry db_1 names a section that does not exist and would
    // fail.
    dm.SetClientDbNumber(2);
    dm.Init();
    EXPECT_EQ(dm.ProgName(), QStringLiteral("QYR Client"));
    EXPECT_EQ(dm.DCScale(), 125);
    EXPECT_EQ(dm.DBName(), QStringLiteral("cl"));
    EXPECT_EQ(RootFolder, env.Root() + QLatin1Char('/'));
    EXPECT_EQ(UserRootFolder, env.UserFolder(QStringLiteral("QyrClient")) + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(env.RootFile(QStringLiteral("key"))).isDir());
    // The server tables are not set by the client start, unlike the worker start, which falls back
    // to their default names.
    EXPECT_TRUE(dm.TableNameSrv().isEmpty());
    EXPECT_EQ(dm.GetDbConnectionList(),
              (QStringList{QStringLiteral("default"), QStringLiteral("extra"), QStringLiteral("second")}));
    // The client start fills these two globals, so they are emptied again for the tests that
    // follow.
    RootFolder.clear();
    UserRootFolder.clear();

    // The login check of generation 303.
    ApplySchema(*dm.DefaultCon());
    TQyrParams* q = dm.QueryPrepare(
        QString(), QStringLiteral("adduser"),
        QStringLiteral("insert into user_user (user_user_id, shortname, firstname, lastname, userid, tel, email, "
                       "login, cpassword, status) values (:id, 'AB', 'Anna', 'Berg', 'aberg', '123', 'a@b.de', "
                       ":lo, :pw, :st)"));
    q->ParamAsString(QStringLiteral("id"), QStringLiteral("U1"));
    q->ParamAsString(QStringLiteral("lo"), QStringLiteral("anna"));
    q->ParamAsString(QStringLiteral("pw"), QStringLiteral("digest1"));
    q->ParamAsInteger(QStringLiteral("st"), 1);
    dm.QueryExecute(QString(), QStringLiteral("adduser"));
    // The parameters of a prepared query keep their values between executions. The password is not
    // set again, so the second user has digest1 as well and differs in key, login and status.
    q->ParamAsString(QStringLiteral("id"), QStringLiteral("U2"));
    q->ParamAsString(QStringLiteral("lo"), QStringLiteral("old"));
    q->ParamAsInteger(QStringLiteral("st"), 0);
    dm.QueryExecute(QString(), QStringLiteral("adduser"));

    EXPECT_FALSE(dm.CheckLogin(QStringLiteral("anna"), QStringLiteral("wrong")));
    EXPECT_EQ(dm.UserData(), nullptr);
    // Login and password are right for this user, so status 0 is the only reason for the refusal.
    EXPECT_FALSE(dm.CheckLogin(QStringLiteral("old"), QStringLiteral("digest1")));
    // The quotes are compared as part of the text and do not change the condition, so no row
    // matches.
    EXPECT_FALSE(dm.CheckLogin(QStringLiteral("anna' or '1'='1"), QStringLiteral("x' or '1'='1")));
    ASSERT_TRUE(dm.CheckLogin(QStringLiteral("anna"), QStringLiteral("digest1")));
    EXPECT_EQ(dm.UserGuid(), QStringLiteral("U1"));
    EXPECT_EQ(dm.UserId(), QStringLiteral("aberg"));
    ASSERT_NE(dm.UserData(), nullptr);
    EXPECT_EQ(dm.UserData()->lastname, QStringLiteral("Berg"));
    EXPECT_EQ(dm.UserData()->email, QStringLiteral("a@b.de"));
    // The login check leaves no open query under the name pw behind.
    EXPECT_EQ(dm.QueryData(QStringLiteral("pw")), nullptr);
}

TEST_F(DataMain, SchemaAppliesTwiceAndHoldsItsRules)
{
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    env.WriteSettings(SqliteSettings());
    TdataMain dm;
    dm.Init();
    TQyrDbCon& con = *dm.DefaultCon();
    const int n = ApplySchema(con);
    EXPECT_GT(n, 20);
    // Applying the script over existing tables must neither fail nor skip statements, so the count
    // equals that of the first run.
    EXPECT_EQ(ApplySchema(con), n);

    QStringList tables;
    dm.GetTables(QString(), tables);
    for (const char* t :
         {"sys_srv", "sys_srv_log", "sys_srv_log_line", "sys_commands", "sys_commands_hist", "sys_devtext", "data_memo",
          "data_memo_hist", "data_special", "data_list", "data_list_item", "user_user", "user_group", "user_user2group",
          "translate_language", "translate_word", "translate_translation", "translate_list_item"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(dm.GetFieldDef(QString(), QStringLiteral("sys_srv_log"), QStringLiteral("status")), QLatin1Char('I'));
    EXPECT_EQ(dm.GetFieldDef(QString(), QStringLiteral("sys_srv_log"), QStringLiteral("cstart")), QLatin1Char('D'));

    // Command names are stored in lower case; the history trigger copies rows.
    auto writeCommand = [&](const QString& name) {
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
    // The capital letters break a rule of the table itself. The refused row shows up neither in
    // the table nor in its history, so both counts stay at 1.
    EXPECT_TRUE(ErrorOf([&] { writeCommand(QStringLiteral("Daily_Import")); }).contains(QStringLiteral("CHECK")));
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_commands")), 1);
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_commands_hist")), 1);
    dm.QueryPrepare(QString(), QStringLiteral("upd"),
                    QStringLiteral("update sys_commands set code = 'x', datechg = :d"))
        ->ParamAsDateTime(QStringLiteral("d"), QDateTime::currentDateTime());
    // The update has no condition and reaches the single row there is. The trigger adds a copy to
    // the history, which makes two with the one from the insert.
    dm.QueryExecute(QString(), QStringLiteral("upd"));
    EXPECT_EQ(CountRows(dm, QStringLiteral("select count(*) from sys_commands_hist")), 2);

    // A script that fails half-way leaves nothing behind.
    const QString bad = QStringLiteral("create table t_new1 (a integer);\ncreate tabel t_new2 (b integer);");
    // The first statement is valid and the second has a misspelled keyword, so the error comes
    // after a table was already made. The message must name the failing statement.
    EXPECT_TRUE(ErrorOf([&] { ApplySchemaScript(con, bad); }).contains(QStringLiteral("create tabel")));
    tables.clear();
    dm.GetTables(QString(), tables);
    // Creating a table is part of the transaction in SQLite, so the rollback removes it again.
    EXPECT_FALSE(tables.contains(QStringLiteral("t_new1")));
    // The failed script must also have ended its transaction, or the connection could not start
    // the next one.
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(ErrorOf([&] { ApplySchemaFile(con, env.RootFile(QStringLiteral("none.sql"))); }),
              QStringLiteral("schema file not found: %1").arg(env.RootFile(QStringLiteral("none.sql"))));
}

TEST(SplitSqlScript, StatementBoundaries)
{
    struct Case
    {
        QString script;
        QStringList statements;
    };
    // A semicolon ends a statement only outside quotes, comments, dollar-quoted bodies and the
    // begin block of a trigger. Pieces made up of comments alone are dropped, but a comment inside
    // a statement stays. In the trigger case the end of the case expression must not close the
    // block, while a trigger without begin ends at its first semicolon. $1 and a$b do not open a
    // dollar quote, and an unclosed quote takes the rest of the script.
    const Case cases[] = {
        {QStringLiteral("select 1; select 2"), {QStringLiteral("select 1"), QStringLiteral("select 2")}},
        {QStringLiteral("insert into t values ('a;b', \"c;d\", 'it''s;');"),
         {QStringLiteral("insert into t values ('a;b', \"c;d\", 'it''s;')")}},
        {QStringLiteral("-- only a comment; still\n;\n/* block; */ ;select 3; -- tail"), {QStringLiteral("select 3")}},
        {QStringLiteral("select 1 -- note; here\n, 2;"), {QStringLiteral("select 1 -- note; here\n, 2")}},
        {QStringLiteral("create function f() returns int as $$ begin return 1; end; $$ language plpgsql; select 4;"),
         {QStringLiteral("create function f() returns int as $$ begin return 1; end; $$ language plpgsql"),
          QStringLiteral("select 4")}},
        {QStringLiteral("do $body$ begin perform 1; end $body$; select $1, a$b;"),
         {QStringLiteral("do $body$ begin perform 1; end $body$"), QStringLiteral("select $1, a$b")}},
        {QStringLiteral("CREATE TRIGGER IF NOT EXISTS tr before insert on t\nbegin\ninsert into h values "
                        "(case when new.a then 1 else 2 end);\nupdate x set y = 1;\nend;\nselect 5;"),
         {QStringLiteral("CREATE TRIGGER IF NOT EXISTS tr before insert on t\nbegin\ninsert into h values "
                         "(case when new.a then 1 else 2 end);\nupdate x set y = 1;\nend"),
          QStringLiteral("select 5")}},
        {QStringLiteral("create or replace trigger tr before insert on t for each row execute procedure p(); select 6"),
         {QStringLiteral("create or replace trigger tr before insert on t for each row execute procedure p()"),
          QStringLiteral("select 6")}},
        {QStringLiteral("select 'unterminated; select 7"), {QStringLiteral("select 'unterminated; select 7")}},
        {QString(), {}},
    };
    // The splitter works on the text alone, so this needs neither settings nor a connection. The
    // script is printed on failure because the cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(SplitSqlScript(c.script), c.statements) << c.script.toStdString();
}
