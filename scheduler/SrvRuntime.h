#pragma once
// The scheduler's process-wide objects, owned by its main and made before
// its window: the program folder, the shared settings file, the process
// launcher, the data module (connected at once) and the cycle. The window
// (FrmSrvMain) is only a view on them and must not outlive them; freed in
// reverse order.
//
// Errors: none leave the constructor: an unreadable settings file gives
// defaults (the reason goes to qWarning), a failed connect is logged as an
// "E" line of the cycle and retried at its next reload.
// Threads: the main thread.

#include "base/StringIniFile.h"
#include "scheduler/DmSrvMain.h"
#include "scheduler/SrvCycle.h"

#include <memory>

class TSrvRuntime
{
public:
    // ARoot: the program folder (QyrProgramFolder when empty); ALauncher and
    // AClock replace the real ones (tests).
    explicit TSrvRuntime(const QString& ARoot = QString(), IQyrProcessLauncher* ALauncher = nullptr,
                         TQyrClock AClock = {});
    ~TSrvRuntime();
    TSrvRuntime(const TSrvRuntime&) = delete;
    TSrvRuntime& operator=(const TSrvRuntime&) = delete;

    // The program folder, with a trailing "/".
    const QString& Root() const { return FRoot; }
    TStringIniFile& Ini() const { return *FIni; }
    TdmSrvMain& DataModule() const { return *FDm; }
    TSrvCycle& Cycle() const { return *FCycle; }

private:
    QString FRoot;
    std::unique_ptr<TStringIniFile> FIni;
    std::unique_ptr<IQyrProcessLauncher> FOwnLauncher;
    std::unique_ptr<TdmSrvMain> FDm;
    std::unique_ptr<TSrvCycle> FCycle;
};
