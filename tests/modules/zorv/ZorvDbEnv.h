#pragma once
// A started data module whose default connection sees a schema "velkor" next
// to its own tables: on SQLite a second database file attached as velkor, on
// PostgreSQL a database of its own, made for the test and dropped afterwards,
// with a schema velkor in it. The back-end is the case's parameter
// (tests/sql/TestDb.h).

#include "tests/data/SysTablesTestEnv.h"

namespace qyrtest {

class ZorvDbEnv
{
public:
    explicit ZorvDbEnv(TTestDb ADb)
    {
        static int counter = 0;
        ++counter;
        QString con;
        if (ADb == TTestDb::PostgreSQL) {
            database = QStringLiteral("zorv_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter);
            PgAdmin({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database),
                     QStringLiteral("CREATE DATABASE %1").arg(database)});
            con = QStringLiteral("DriverName=Postgres\nuProviderName=PostgreSQL\nuServer=%1\nDatabase=%2\n"
                                 "User=%3\nPassword=%4\nso1=port=%5\n")
                      .arg(PgTestValue(QStringLiteral("host")), database, PgTestValue(QStringLiteral("user")),
                           StoredPw(PgTestValue(QStringLiteral("password"))), PgTestValue(QStringLiteral("port")));
        } else {
            env.CreateSqliteFile(QStringLiteral("qyr.db"));
            env.CreateSqliteFile(QStringLiteral("velkor.db"));
            con = QStringLiteral("DriverName=SQLite\nuProviderName=SQLite\nuServer=localhost\nDatabase=qyr.db\n"
                                 "User=qyr\nPassword=%1\n")
                      .arg(StoredPw(QStringLiteral("unused")));
        }
        env.WriteSettings(QStringLiteral("[FRM]\nServerName=SRV1\n[SYS]\nKeyFile=../keys.txt\n[DB]\nsec=con1\n"
                                         "[con1]\n") +
                          con + QStringLiteral("BG=303zorv\n"));
        dm = std::make_unique<TdataMain>();
        dm->Init();
        if (ADb == TTestDb::PostgreSQL)
            Exec(QStringLiteral("create schema velkor"));
        else
            Exec(QStringLiteral("attach database '%1' as velkor").arg(env.RootFile(QStringLiteral("velkor.db"))));
    }
    ~ZorvDbEnv()
    {
        dm.reset();
        if (!database.isEmpty())
            PgAdmin({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database)});
    }

    TQyrDbCon& Con() { return *dm->DefaultCon(); }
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
    int Count(const QString& ATableAndWhere)
    {
        return Scalar(QStringLiteral("select count(*) from ") + ATableAndWhere).toInt();
    }

    DataMainEnv env;
    QString database;
    std::unique_ptr<TdataMain> dm;
};

}  // namespace qyrtest
