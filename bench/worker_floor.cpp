// A program that does nothing, linked with the libraries the worker loads at
// start (Qt Core and Qt Sql, with ICU behind Qt Core, and SQLite): the least a
// worker run can cost before it does any work (bench/worker_bench.sh).

#include <QSqlDatabase>
#include <QString>

#include <sqlite3.h>

int main(int argc, char** argv)
{
    // One call into each library keeps the linker from dropping it.
    const QString name = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    const bool driver = argc > 99 && QSqlDatabase::isDriverAvailable(name);
    return (name.isEmpty() || driver || sqlite3_libversion_number() < 0) ? 1 : 0;
}
