#include "sql/QyrSqliteMemory.h"

#include <sqlite3.h>

bool TQyrSqliteMemory::NoUpFrontPageCache()
{
    // No buffer of our own and no lines up front: SQLite's own cache
    // allocates each page as it comes.
    return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
}
