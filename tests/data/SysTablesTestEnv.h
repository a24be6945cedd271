#pragma once
// A started data module on a fresh database with the system tables: SQLite
// (a file in the program folder), PostgreSQL from QYR_TEST_PG in a schema of
// its own or MariaDB from QYR_TEST_MYSQL in a database of its own, either
// dropped afterwards. The back-end is the case's parameter
// (tests/sql/TestDb.h). Starting raises EQyrError; test threads only.

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "sql/QyrSchema.h"
#include "data/QyrSystemTables.h"
#include "data/DataMain.h"
#include "data/QyrDataCache.h"
#include "modules/trans/QyrTranslationModule.h"

#include "tests/data/DataMainTestEnv.h"
#include "tests/sql/MysqlTestServer.h"
#include "tests/sql/TestDb.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOs) { *AOs << '"' << AText.toStdString() << '"'; }

namespace qyrtest {

// Runs statements on the PostgreSQL test database outside the code under test.
inline void PgAdmin(const QStringList& AStatements)
{
    TQyrConnectSettings s;
    s.ProviderName = QStringLiteral("PostgreSQL");
    s.Server = PgTestValue(QStringLiteral("host"));
    s.Database = PgTestValue(QStringLiteral("db"));
    s.User = PgTestValue(QStringLiteral("user"));
    s.Password = PgTestValue(QStringLiteral("password"));
    s.Options << QStringLiteral("port=") + PgTestValue(QStringLiteral("port"));
    QSqlDatabase db = OpenSqlConnection(s);
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("set client_min_messages = warning"));
        for (const QString& stmt : AStatements)
            q.exec(stmt);
    }
    CloseSqlConnection(db);
}

// The connection-section keys of database ADatabase on the MariaDB test server.
inline QString MysqlConSection(const QString& ADatabase)
{
    return QStringLiteral("DriverName=mysql\nuProviderName=MySQL\nuServer=%1\nDatabase=%2\nUser=%3\nPassword=%4\n"
                          "so1=port=%5\n")
        .arg(MysqlTestValue("host"), ADatabase, MysqlTestValue("user"), StoredPw(MysqlTestValue("password")),
             MysqlTestValue("port"));
}

class SysTablesEnv {
public:
    // ADb: the back-end; AConExtra: further keys of the connection section (BG=..., ...).
    explicit SysTablesEnv(TTestDb ADb, const QString& AConExtra = QStringLiteral("BG=303"))
    {
        static int counter = 0;
        ++counter;
        QString con;
        if (ADb == TTestDb::PostgreSQL) {
            schema = QStringLiteral("h_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter);
            PgAdmin({QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema),
                     QStringLiteral("CREATE SCHEMA %1").arg(schema)});
            con = QStringLiteral("DriverName=Postgres\nuProviderName=PostgreSQL\nuServer=%1\nDatabase=%2\n"
                                 "User=%3\nPassword=%4\nso1=port=%5\nso2=options=-csearch_path=%6\n")
                      .arg(PgTestValue(QStringLiteral("host")), PgTestValue(QStringLiteral("db")),
                           PgTestValue(QStringLiteral("user")), StoredPw(PgTestValue(QStringLiteral("password"))),
                           PgTestValue(QStringLiteral("port")), schema);
        } else if (ADb == TTestDb::MySQL) {
            mysqlDb = QStringLiteral("h_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter);
            MysqlAdmin({QStringLiteral("DROP DATABASE IF EXISTS %1").arg(mysqlDb),
                        QStringLiteral("CREATE DATABASE %1").arg(mysqlDb)});
            con = MysqlConSection(mysqlDb);
        } else {
            env.CreateSqliteFile(QStringLiteral("qyr.db"));
            con = QStringLiteral("DriverName=SQLite\nuProviderName=SQLite\nuServer=localhost\nDatabase=qyr.db\n"
                                 "User=qyr\nPassword=%1\n")
                      .arg(StoredPw(QStringLiteral("unused")));
        }
        env.WriteSettings(QStringLiteral("[FRM]\nServerName=SRV1\n[SYS]\nKeyFile=../keys.txt\nAdminGroups=ops.chief, "
                                         "Ops.Deputy\n[DB]\nsec=con1\n[con1]\n") +
                          con + AConExtra + QLatin1Char('\n'));
        dm = std::make_unique<TdataMain>();
        dm->Init();
        ApplySchema(Con());
    }
    ~SysTablesEnv()
    {
        dm.reset();
        if (!schema.isEmpty())
            PgAdmin({QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema)});
        if (!mysqlDb.isEmpty())
            MysqlAdmin({QStringLiteral("DROP DATABASE IF EXISTS %1").arg(mysqlDb)});
    }

    TQyrDbCon& Con() { return *dm->DefaultCon(); }
    TQyrSystemTables Tables() { return TQyrSystemTables(*dm); }

    void Exec(const QString& ASql)
    {
        QueryPrepare(&Con(), QStringLiteral("#test exec"), ASql, TQyrQueryType::qtMain, false)->Execute();
    }
    // The first column of the first row as text ("<none>" without a row, "" for NULL).
    QString Scalar(const QString& ASql)
    {
        TQyrParams* q = QueryPrepare(&Con(), QStringLiteral("#test scalar"), ASql, TQyrQueryType::qtMain, false);
        TQyrDataSet* ds = q->Open();
        if (ds->Eof())
            return QStringLiteral("<none>");
        const QVariant v = ds->Value(0);
        return v.isNull() ? QString() : v.toString();
    }
    bool IsNull(const QString& ASql)
    {
        TQyrParams* q = QueryPrepare(&Con(), QStringLiteral("#test scalar"), ASql, TQyrQueryType::qtMain, false);
        TQyrDataSet* ds = q->Open();
        return !ds->Eof() && ds->Value(0).isNull();
    }
    int Count(const QString& ATableAndWhere)
    {
        return Scalar(QStringLiteral("select count(*) from ") + ATableAndWhere).toInt();
    }
    // A user that CheckLogin accepts; logs it in.
    void LoginUser(const QString& AId, const QString& AUserId = QStringLiteral("U1"))
    {
        Exec(QStringLiteral("insert into user_user (user_user_id, shortname, firstname, lastname, userid, tel, email, "
                            "login, cpassword, status) values ('%1', 'mm', 'Max', 'Muster', '%2', '0815', "
                            "'max@example.org', 'max', 'digest', 1)")
                 .arg(AId, AUserId));
        ASSERT_TRUE(dm->CheckLogin(QStringLiteral("max"), QStringLiteral("digest")));
    }

    DataMainEnv env;
    QString schema;    // PostgreSQL
    QString mysqlDb;   // MariaDB
    std::unique_ptr<TdataMain> dm;
};

// A clock the test moves by hand.
struct TestClock {
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0), Qt::LocalTime);
    TQyrClock Fn()
    {
        return [this] { return now; };
    }
};

inline QDateTime At(int AHour, int AMin, int ASec)
{
    return QDateTime(QDate(2024, 3, 5), QTime(AHour, AMin, ASec), Qt::LocalTime);
}

} // namespace qyrtest
