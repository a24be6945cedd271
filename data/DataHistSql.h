#pragma once
// Stored SQL texts of the history-table generator: the statement that lists
// the items of a lookup list.

#include "base/QyrTypes.h"

#include <QString>

#include <functional>

class TDataHistSql
{
public:
    // The statement of the items of a lookup list, for the dialect ADriverName
    // ("sqlite", "postgres", "firebird"; any other gives "") and generation
    // AGen: the developer text "_system_lookup_202" (bg302 and later) or
    // "_system_lookup" of dataMain, else a built-in statement after the notice
    // "SQL-Texte aus dem Code". Its parameters klangid, klangid2 and kname are
    // bound by TQyrComboHelper::FillFromQuery. AName is the list's name.
    static QString RefreshLookup(const QString& ADriverName, const QString& AName, TQyrGeneration AGen);

    // How the notice reaches the user (title, text). Unset: nobody is told
    // (the worker never waits for a person).
    static std::function<void(const QString& ATitle, const QString& AText)>& OnNotice();
};
