#pragma once
// A program folder for worker runs: settings file, database with the schema
// and helpers to put schedule, command and run rows in and to read the run's
// rows back. SQLite uses a file in the program folder; PostgreSQL uses a
// schema of its own on the server named by QYR_TEST_PG, MariaDB a database of
// its own on the server named by QYR_TEST_MYSQL; their cases skip without it. The back-end is the constructor's argument (the case's parameter,
// tests/sql/TestDb.h); a binary for one back-end alone may instead pick it at
// compile time with QYR_WORKER_PG and the constructor without an argument.

#include "sql/QyrDbCon.h"
#include "sql/QyrSchema.h"
#include "base/QyrTypes.h"
#include "platform/QyrSqlDriver.h"

#include "tests/base/QyrTestKeys.h"
#include "tests/sql/MysqlTestServer.h"
#include "tests/sql/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#ifndef QYR_WORKER_PG
#define QYR_WORKER_PG 0
#endif

namespace qyrtest {

struct TLogRow
{
    QString Typ;
    QString Text;
    int LfdNr = 0;
    QString SrvName;
};

struct TRunRow
{
    bool Found = false;
    int Status = 0;
    int CntError = 0;
    int CntWarning = 0;
    int CntOps = 0;
};

inline QString PgValue(const QString& AKey, const char* AVariable = "QYR_TEST_PG")
{
    for (const QString& part : qEnvironmentVariable(AVariable).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0 && part.left(eq).trimmed() == AKey)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}

class WorkerEnv
{
public:
    // The back-end QYR_WORKER_PG chose for this binary.
    static constexpr TTestDb kBuildDb = QYR_WORKER_PG != 0 ? TTestDb::PostgreSQL : TTestDb::SQLite;

    // Empty when the backend can run, else why not.
    static QString Unavailable(TTestDb ADb = kBuildDb) { return TestDbUnavailable(ADb); }

    explicit WorkerEnv(TTestDb ADb = kBuildDb)
        : IsPg(ADb == TTestDb::PostgreSQL), IsMysql(ADb == TTestDb::MySQL)
    {
        QDir().mkpath(Root());
        QDir().mkpath(ConfigHome());
        QDir().mkpath(RuntimeDir());
        QFile::setPermissions(RuntimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        WriteKeyFile(KeyFile(), StandardKeyFileText());
        if (IsPg) {
            DropSchema();
            TQyrConnectSettings admin = Settings();
            admin.Options.removeLast();   // no search path yet: the schema does not exist
            QSqlDatabase db = OpenSqlConnection(admin);
            {
                QSqlQuery q(db);
                q.exec(QStringLiteral("CREATE SCHEMA ") + Schema());
            }
            CloseSqlConnection(db);
        } else if (IsMysql) {
            qyrtest::MysqlAdmin({QStringLiteral("DROP DATABASE IF EXISTS ") + Schema(),
                        QStringLiteral("CREATE DATABASE ") + Schema()});
        } else {
            QFile f(DbFile());
            f.open(QIODevice::WriteOnly);
        }
        WriteSettings(StandardSettings());
        Con = std::make_unique<TQyrDbCon>();
        Con->SetDbName(QStringLiteral("test"));
        Con->Connect(Settings());
        ApplySchema(*Con);
    }
    ~WorkerEnv()
    {
        Con.reset();
        if (IsPg)
            DropSchema();
        if (IsMysql)
            qyrtest::MysqlAdmin({QStringLiteral("DROP DATABASE IF EXISTS ") + Schema()});
    }
    WorkerEnv(const WorkerEnv&) = delete;
    WorkerEnv& operator=(const WorkerEnv&) = delete;

    QString Root() const { return Dir.filePath(QStringLiteral("prog")); }
    QString ConfigHome() const { return Dir.filePath(QStringLiteral("config")); }
    QString RuntimeDir() const { return Dir.filePath(QStringLiteral("runtime")); }
    QString KeyFile() const { return Dir.filePath(QStringLiteral("keys.txt")); }
    QString DbFile() const { return Root() + QStringLiteral("/qyr.db"); }
    QString SettingsFile() const { return Root() + QStringLiteral("/QyrSchedulerFM.ini"); }
    static QString Schema() { return QStringLiteral("wrk_%1").arg(QCoreApplication::applicationPid()); }

    // The environment of a worker process on this folder: offscreen, and no
    // key store from outside (the settings name the test's own).
    QProcessEnvironment ProcessEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QYR_ROOT"), Root());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("QYR_KEYFILE"));
        return env;
    }

    // What the worker and the test connect with.
    TQyrConnectSettings Settings() const
    {
        TQyrConnectSettings s;
        if (IsPg) {
            s.ProviderName = QStringLiteral("PostgreSQL");
            s.Server = PgValue(QStringLiteral("host"));
            s.Database = PgValue(QStringLiteral("db"));
            s.User = PgValue(QStringLiteral("user"));
            s.Password = PgValue(QStringLiteral("password"));
            s.Options << QStringLiteral("port=") + PgValue(QStringLiteral("port"));
            s.Options << QStringLiteral("options=-csearch_path=") + Schema();
        } else if (IsMysql) {
            s.ProviderName = QStringLiteral("MySQL");
            s.Server = qyrtest::MysqlTestValue("host");
            s.Database = Schema();
            s.User = qyrtest::MysqlTestValue("user");
            s.Password = qyrtest::MysqlTestValue("password");
            s.Options << QStringLiteral("port=") + qyrtest::MysqlTestValue("port");
        } else {
            s.ProviderName = QStringLiteral("SQLite");
            s.Database = DbFile();
        }
        return s;
    }

    // The connection section [qyrdb] for this backend.
    QString ConnectionSection() const
    {
        if (IsPg) {
            return QStringLiteral("[qyrdb]\nuProviderName=PostgreSQL\nDriverName=postgres\nuServer=%1\nDatabase=%2\n"
                                  "User=%3\nPassword=%4\nso1=port=%5\nso2=options=-csearch_path=%6\n")
                .arg(PgValue(QStringLiteral("host")), PgValue(QStringLiteral("db")), PgValue(QStringLiteral("user")),
                     Encipher(PgValue(QStringLiteral("password")), 111, Key111()), PgValue(QStringLiteral("port")),
                     Schema());
        }
        if (IsMysql) {
            return QStringLiteral("[qyrdb]\nuProviderName=MySQL\nDriverName=mysql\nuServer=%1\nDatabase=%2\n"
                                  "User=%3\nPassword=%4\nso1=port=%5\n")
                .arg(qyrtest::MysqlTestValue("host"), Schema(), qyrtest::MysqlTestValue("user"),
                     Encipher(qyrtest::MysqlTestValue("password"), 111, Key111()), qyrtest::MysqlTestValue("port"));
        }
        return QStringLiteral("[qyrdb]\nuProviderName=SQLite\nDriverName=sqlite\nDatabase=qyr.db\n");
    }
    QString StandardSettings() const
    {
        return QStringLiteral("[FRM]\nServerName=srv-test\n[SYS]\nKeyFile=%1\n[DB]\nsec=qyrdb\n").arg(KeyFile()) +
               ConnectionSection();
    }
    void WriteSettings(const QString& AText) const
    {
        QFile f(SettingsFile());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(AText.toUtf8());
    }

    // --- rows ----------------------------------------------------------------
    void Exec(const QString& ASql, const QVariantList& AValues = {}) const
    {
        QSqlQuery q(Con->MainDatabase());
        bool ok = false;
        if (AValues.isEmpty()) {
            ok = q.exec(ASql);   // statements without parameters (DDL among them) are not prepared
        } else {
            q.prepare(ASql);
            for (const QVariant& v : AValues)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok)
            ADD_FAILURE() << q.lastError().text().toStdString() << " in " << ASql.toStdString();
    }
    // A schedule row with the command and a run row with status 1; the run's id.
    QString AddRun(const QString& ACmd) const
    {
        const QString srvId = NewGuidId();
        const QString logId = NewGuidId();
        Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, srv_name) values (?, ?, ?)"),
             {srvId, ACmd, QStringLiteral("srv-test")});
        Exec(QStringLiteral("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status, srv_name) values (?, ?, 1, ?)"),
             {logId, srvId, QStringLiteral("srv-test")});
        return logId;
    }
    void AddCommand(const QString& AName, const QString& ACode) const
    {
        Exec(QStringLiteral("insert into sys_commands (sys_commands_id, name, code) values (?, ?, ?)"),
             {NewGuidId(), AName, ACode});
    }
    TRunRow Run(const QString& ALogId) const
    {
        TRunRow r;
        QSqlQuery q(Con->MainDatabase());
        q.prepare(QStringLiteral("select status, cnt_error, cnt_warning, cnt_ops from sys_srv_log where sys_srv_log_id = ?"));
        q.addBindValue(ALogId);
        if (q.exec() && q.next()) {
            r.Found = true;
            r.Status = q.value(0).toInt();
            r.CntError = q.value(1).toInt();
            r.CntWarning = q.value(2).toInt();
            r.CntOps = q.value(3).toInt();
        }
        return r;
    }
    std::vector<TLogRow> Lines(const QString& ALogId) const
    {
        std::vector<TLogRow> rows;
        QSqlQuery q(Con->MainDatabase());
        q.prepare(QStringLiteral("select typ, logtext, lfdnr, srv_name from sys_srv_log_line where sys_srv_log_id = ? "
                                 "order by lfdnr"));
        q.addBindValue(ALogId);
        if (q.exec()) {
            while (q.next())
                rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString()});
        }
        return rows;
    }
    int Count(const QString& ATable) const
    {
        QSqlQuery q(Con->MainDatabase());
        if (q.exec(QStringLiteral("select count(*) from ") + ATable) && q.next())
            return q.value(0).toInt();
        return -1;
    }

    const bool IsPg;
    const bool IsMysql;
    QTemporaryDir Dir;
    std::unique_ptr<TQyrDbCon> Con;

private:
    void DropSchema() const
    {
        TQyrConnectSettings admin = Settings();
        admin.Options.removeLast();
        QSqlDatabase db = OpenSqlConnection(admin);
        {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SET client_min_messages = warning"));
            q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Schema()));
        }
        CloseSqlConnection(db);
    }
};

#ifdef QYR_WORKER_EXE
// A test that runs scripts through the real worker program, one run each.
class WorkerRunTest : public ::testing::Test
{
protected:
    // Runs the worker on the stored run AId; its console output goes to Output.
    void RunWorker(const QString& AId, const QProcessEnvironment& AEnv, int ATimeoutMs = 60000)
    {
        QProcess p;
        p.setProcessEnvironment(AEnv);
        p.start(QStringLiteral(QYR_WORKER_EXE), {AId});
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(ATimeoutMs)) << "the worker did not end";
        Output = QString::fromUtf8(p.readAll());
    }
    // Runs ACode as the command of a new run; the run's id.
    QString Run(const QString& ACode)
    {
        const QString id = Env->AddRun(ACode);
        RunWorker(id, Env->ProcessEnvironment());
        return id;
    }
    // Stores ACode as the command AName and runs it in a worker with AEnv; the run's id.
    QString RunStored(const QString& AName, const QString& ACode, const QProcessEnvironment& AEnv,
                      int ATimeoutMs = 60000)
    {
        Env->AddCommand(AName, ACode);
        const QString id = Env->AddRun(AName);
        RunWorker(id, AEnv, ATimeoutMs);
        return id;
    }
    // The texts of the run's log lines of type ATyp, in their order.
    QStringList Texts(const QString& AId, const QString& ATyp) const
    {
        QStringList texts;
        for (const TLogRow& row : Env->Lines(AId))
            if (row.Typ == ATyp)
                texts << row.Text;
        return texts;
    }

    std::unique_ptr<WorkerEnv> Env;
    QString Output;
};
#endif

} // namespace qyrtest
