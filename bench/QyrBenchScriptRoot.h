#pragma once
// What the form module's database benchmarks share: the process's CPU time,
// the median of a run's rounds, and a client root with the "var", "db" and
// "frm" modules on a test database whose form right "frm" is write; the raw
// read the grid fills are measured against.
// Benchmark threads only.

#include "modules/db/QyrDbModule.h"
#include "modules/frm/QyrFrmModule.h"
#include "modules/var/QyrVarModule.h"
#include "sql/QyrDbCon.h"
#include "tests/interp/ScriptRoot.h"
#include "tests/sql/TestDb.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

// Whether the benchmark can run on ADb; when not, says why it skips it.
inline bool QyrBenchDbReady(TTestDb ADb)
{
    const QString why = qyrtest::TestDbUnavailable(ADb);
    if (why.isEmpty())
        return true;
    std::printf("%s: skipped (%s)\n", TestDbName(ADb), qPrintable(why));
    return false;
}

// Fills a benchmark table: ACount rows through one prepared statement in one
// transaction, ABind binding the values of row r.
inline void QyrBenchInsertRows(TQyrDbCon& ACon, const QString& AInsert, int ACount,
                               const std::function<void(QSqlQuery&, int)>& ABind)
{
    QSqlDatabase db = ACon.MainDatabase();
    db.transaction();
    QSqlQuery ins(db);
    ins.prepare(AInsert);
    for (int r = 0; r < ACount; ++r) {
        ABind(ins, r);
        if (!ins.exec())
            qFatal("insert: %s", qPrintable(ins.lastError().text()));
    }
    db.commit();
}

// The main of a database benchmark: rows and rounds from the command line
// (or the defaults), then ABench on SQLite and on the servers the tests name.
inline int QyrBenchDatabasesMain(int argc, char** argv, int ADefaultRows, int ADefaultRounds,
                                 const std::function<void(TTestDb, int, int)>& ABench)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : ADefaultRows;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : ADefaultRounds;
    for (TTestDb db : {TTestDb::SQLite, TTestDb::PostgreSQL, TTestDb::MySQL})
        ABench(db, rows, rounds);
    return 0;
}

inline double QyrBenchCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The floor of a grid fill: every field of every row of ASql read as text
// through a raw forward-only QSqlQuery on the connection.
inline qint64 QyrBenchRawRead(TQyrDbCon& ACon, const QString& ASql)
{
    QSqlQuery q(ACon.MainDatabase());
    q.setForwardOnly(true);
    if (!q.exec(ASql))
        qFatal("raw: %s", qPrintable(q.lastError().text()));
    qint64 chars = 0;
    const int fields = q.record().count();
    while (q.next()) {
        for (int i = 0; i < fields; ++i)
            chars += q.value(i).toString().size();
    }
    return chars;
}

inline double QyrBenchMedian(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

class TQyrBenchScriptRoot : public qyrtest::TScriptRoot
{
public:
    // AMoreModules: modules besides "var", "db" and "frm".
    explicit TQyrBenchScriptRoot(TdataMain* ADm, std::initializer_list<TRegister> AMoreModules = {})
    {
        Context().SetData(ADm);
        for (const TRegister& r : AMoreModules)
            r(Context().Modules());
        SetProcessInterType(TQyrInterType::itClient);
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterFrmModule}, TQyrInterType::itClient,
                  QStringLiteral("QyrClient"));
        ModuleOf<TQyrVarModule>(QStringLiteral("var")).RightDefs().SetValue(QStringLiteral("frm"), QStringLiteral("w"));
    }
    ~TQyrBenchScriptRoot() override
    {
        StopRoot();
        Context().SetData(nullptr);
    }
    TQyrFrmModule& Frm() { return ModuleOf<TQyrFrmModule>(QStringLiteral("frm")); }
    // Runs ACode; an error ends the benchmark.
    void Must(const QString& ACode)
    {
        if (!Run(ACode))
            qFatal("%s", qPrintable(Error));
    }
};
