#include "scheduler/SrvRuntime.h"

#include "base/QyrError.h"
#include "base/QyrProgramFolder.h"

#include <exception>

TSrvRuntime::TSrvRuntime(const QString& ARoot, IQyrProcessLauncher* ALauncher, TQyrClock AClock)
{
    FRoot = ARoot.isEmpty() ? QyrProgramFolder() : ARoot;
    if (!FRoot.endsWith(QLatin1Char('/')))
        FRoot += QLatin1Char('/');
    try {
        FIni = std::make_unique<TStringIniFile>(FRoot + QStringLiteral("QyrSchedulerFM.ini"));
    } catch (const EQyrError& e) {
        // An unreadable file: defaults everywhere, and the reason in the log.
        FIni = std::make_unique<TStringIniFile>();
        qWarning("%s", e.what());
    }
    if (!ALauncher) {
        FOwnLauncher = std::make_unique<TQyrDetachedLauncher>();
        ALauncher = FOwnLauncher.get();
    }
    FDm = std::make_unique<TdmSrvMain>(*FIni, FRoot);
    FCycle = std::make_unique<TSrvCycle>(*FIni, FRoot, FDm.get(), ALauncher, std::move(AClock));
    // The data module's creation: connect at once. A failure is logged; the
    // next reload tries again.
    try {
        FDm->InitConnection();
    } catch (const std::exception& e) {
        FCycle->DoLog(QStringLiteral("E"),
                      QStringLiteral("Error connecting the database: ") + QString::fromUtf8(e.what()));
    }
}

TSrvRuntime::~TSrvRuntime()
{
    // The cycle uses the data module.
    FCycle.reset();
    FDm.reset();
}
