// The scheduler program: one window whose one-second timer reloads the
// schedule and starts a QyrWorker process for every command that falls due.
// On a server without a display run it with QT_QPA_PLATFORM=offscreen and
// [FRM] Active=1. SIGTERM, SIGINT and SIGHUP end it cleanly (the window's
// bounds are saved, as when it is closed).

#include "scheduler/FrmSrvMain.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

void InstallQuitOnSignals(QApplication& AApp)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &AApp);
    QObject::connect(notifier, &QSocketNotifier::activated, &AApp, [notifier]() {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &c, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char* argv[])
{
    try {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("QyrScheduler"));
        InstallQuitOnSignals(app);
        // The process-wide objects, then the window on them (freed first).
        TSrvRuntime runtime;
        TfrmSrvMain window(runtime);
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        fprintf(stderr, "QyrScheduler: %s\n", e.what());
        return 1;
    }
}
