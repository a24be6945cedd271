#include "modules/frm/QyrLoaderThread.h"

#include "sql/QyrDbCon.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>

TQyrLoaderThread::TQyrLoaderThread() : FMainSide(std::make_unique<QObject>()) {}

TQyrLoaderThread::~TQyrLoaderThread()
{
    Stop();
    Join();
    // Steps still queued for the main side go with it.
    FMainSide.reset();
}

void TQyrLoaderThread::Start(TDoneEvent AOnDone)
{
    if (FThread)
        return;
    FOnDone = std::move(AOnDone);
    FThread.reset(QThread::create([this] { Run(); }));
    FThread->start();
}

void TQyrLoaderThread::Run()
{
    try {
        Execute();
    } catch (const std::exception&) {
        // The load ends without Finished; the completion still comes.
    }
    Post([this] {
        if (FOnDone)
            FOnDone(*this);
    });
}

void TQyrLoaderThread::Stop()
{
    FStop.store(true);
}

void TQyrLoaderThread::Join()
{
    if (FThread)
        FThread->wait();
}

void TQyrLoaderThread::Post(std::function<void()> AStep)
{
    QMetaObject::invokeMethod(
        FMainSide.get(),
        [this, step = std::move(AStep)] {
            if (!FStop.load())
                step();
        },
        Qt::QueuedConnection);
}

TQyrPooledQuery::TQyrPooledQuery(TQyrDbCon* ACon, const QString& ASql) : FCon(ACon)
{
    if (FCon)
        FQuery = FCon->ThreadQueryPrepare(ASql, FIx);
}

TQyrPooledQuery::~TQyrPooledQuery()
{
    if (FCon && FQuery)
        FCon->ThreadQueryClose(FIx);
}
