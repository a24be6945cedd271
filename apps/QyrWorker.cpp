// The worker program: runs the command of one run-log row and ends.
//   QyrWorker                      banner only
//   QyrWorker <run-log id> [debug] the run; "debug" waits for RETURN at the end
// Exit code: 0 when the run ended with status 7 (or without arguments), 1 when
// it ended with status 5, 2 when it could not start (the run row then keeps
// its status: a refused run id, settings, connection, the claim), 3 when it
// ran but its final status could not be written (the lines not written are
// in ServerLog.txt) or lines reached neither the table nor ServerLog.txt
// (TQyrWorkerExec::ExecuteForExitCode).

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "sql/QyrParams.h"
#include "sql/QyrSqliteMemory.h"
#include "interp/QyrRuntime.h"
#include "modules/QyrEveryModule.h"
#include "modules/zorv/DataWD.h"
#include "worker/QyrWorkerExec.h"
#include "platform/QyrGuiLoader.h"
#include "platform/QyrProcessMemory.h"

#include <QString>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

// Qt asks the C library for the local zone at every local time, and without TZ
// the library then checks /etc/localtime on disk each time (twice per log
// line). Naming that file once gives the same zone without the checks.
void PinLocalZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

// The process-wide objects, made before the run and freed after it in
// reverse order: the run's options (console on standard output) and the
// runtime with every module, whose user-interface service reports what it
// would have opened on the console.
class TProcessObjects
{
public:
    TProcessObjects() : FRuntime(MakeUserInterface())
    {
        QyrRegisterEveryModule(FRuntime.Context().Modules());
        // The customer module's data object, made beside the database object of each run.
        FRuntime.SetCustomerDataObjectFactory([] { return std::make_unique<TdataWD>(); });
        FRuntime.StartTextExpander();
    }
    TProcessObjects(const TProcessObjects&) = delete;
    TProcessObjects& operator=(const TProcessObjects&) = delete;

    TQyrRuntime& Runtime() { return FRuntime; }
    const TQyrWorkerOptions& Options() const { return FOptions; }
    void ConsoleLine(const QString& ALine) const { FOptions.ConsoleLine(ALine); }

private:
    std::unique_ptr<IQyrUserInterface> MakeUserInterface() const
    {
        auto ui = std::make_unique<TQyrWorkerUserInterface>();
        ui->SetConsole([this](const QString& AText) { FOptions.ConsoleLine(AText); });
        return ui;
    }

    TQyrWorkerOptions FOptions;
    TQyrRuntime FRuntime;
};

// The whole process but its end: every object it makes is gone when this
// returns.
int Run(int argc, char* argv[])
{
    PinLocalZone();
    // One run and the process ends: what a run frees (a command text read
    // out of the database, say) serves its next allocations.
    TQyrProcessMemory::KeepFreedMemory();
    // A run that builds a large model (a workbook of a million cells) gets
    // huge pages past the first 16 MB of heap that a short run stays within.
    TQyrProcessMemory::HugePagesPastHeap(16 * 1024 * 1024, 496 * 1024 * 1024);
    // A run reads a few pages of its database: each is allocated as it comes
    // instead of a block of twenty per connection.
    TQyrSqliteMemory::NoUpFrontPageCache();
    // No application object at start: loading Qt Gui would cost more than a
    // short run. Fonts, pictures and PDF pages get a QGuiApplication when a
    // module first needs one (offscreen without a display).
    TQyrGuiScope gui(argc, argv);
    // What an application object would have done: the C library follows the
    // user's locale settings.
    std::setlocale(LC_ALL, "");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Console lines before the objects exist and after they are gone go to
    // standard output as the run's own do.
    const TQyrWorkerOptions console;
    int exitCode = 0;
    try {
        TProcessObjects objects;
        objects.ConsoleLine(QStringLiteral("QYR Server Process"));
        if (!args.isEmpty()) {
            objects.ConsoleLine(args.at(0) + QStringLiteral(" - ") +
                                FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), Now()));
            exitCode = TQyrWorkerExec::ExecuteForExitCode(objects.Runtime(), args.at(0), objects.Options());
        }
    } catch (const std::exception& e) {
        console.ConsoleLine(TQyrWorkerExec::ErrorLine(e));
        exitCode = 2;
    } catch (...) {
        console.ConsoleLine(QStringLiteral("Exception: unknown error"));
        exitCode = 2;
    }

    if (args.size() >= 2 && args.at(1).compare(QLatin1String("debug"), Qt::CaseInsensitive) == 0) {
        console.ConsoleLine(QString());
        console.ConsoleLine(QStringLiteral("To end the process hit RETURN"));
        std::fflush(stdout);
        // C streams only: the C++ ones cost every run their set-up.
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        }
    }
    return exitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    const int exitCode = Run(argc, argv);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' checks and summaries run at exit.
    return exitCode;
#else
    // The run's objects are gone: databases closed, files written and closed.
    // What is left are the process's static objects, whose freeing at exit
    // would only cost time; the output is flushed and the process ends here.
    std::fflush(nullptr);
    std::_Exit(exitCode);
#endif
}
