#pragma once
// The program folder, with a trailing "/": the environment variable QYR_ROOT
// when set (tests, installs whose programs live in a system folder), else the
// folder of the running program. The settings files, "ServerLog.txt" and a
// relative SQLite file live there. Any thread.

#include <QString>

QString QyrProgramFolder();
