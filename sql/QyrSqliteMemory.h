#pragma once
// How SQLite takes memory for the connections of this process. By default
// each connection takes a block for twenty cache pages at its first read and
// writes a header into every one of them: some forty first-touch page faults
// for two connections, more than the few pages a short run reads. Without the
// block each page is allocated when it is first needed; a long run caches as
// many pages as before.
//
// Process-wide, and only before the process's first use of SQLite (its first
// connection): afterwards SQLite refuses the change, and nothing changes.

class TQyrSqliteMemory
{
public:
    // False when SQLite was already in use and kept its settings.
    static bool NoUpFrontPageCache();
};
