#include "modules/frm/QyrLoaderThread.h"

#include "base/QyrError.h"
#include "platform/QyrProcessMemory.h"
#include "sql/QyrDbCon.h"

#include <QTimer>

#include <exception>

namespace {

// How often the main thread looks for steps while a load runs.
constexpr int kStepIntervalMs = 1;

}  // namespace

TQyrLoaderThread::TQyrLoaderThread() : FStepTimer(std::make_unique<QTimer>())
{
    FStepTimer->setInterval(kStepIntervalMs);
    QObject::connect(FStepTimer.get(), &QTimer::timeout, [this] { RunSteps(); });
}

TQyrLoaderThread::~TQyrLoaderThread()
{
    Stop();
    Join();
    FStepTimer.reset();
}

void TQyrLoaderThread::Start(TDoneEvent AOnDone)
{
    if (FStarted)
        return;
    FStarted = true;
    // A load allocates its texts on the loader's thread and frees them on
    // the main thread, and the other way round. With the C library's
    // defaults each heap hands that memory back to the system after a load
    // and faults it in anew, page by page, for the next one: that cost more
    // than the load itself. Freed memory is kept up to a bound.
    TQyrProcessMemory::KeepBlocksOnHeap(size_t(32) * 1024 * 1024, size_t(64) * 1024 * 1024);
    FOnDone = std::move(AOnDone);
    FStepTimer->start();
    FPoolCon = PoolConnection();
    if (!FPoolCon) {
        FThread = std::thread([this] { Run(); });
        return;
    }
    // The connection's own thread keeps it open between loads: only the
    // first load on it connects.
    FReserved = FPoolCon->ReserveThreadCon();
    FRunEnd = std::make_shared<TRunEnd>();
    FReserved->Post([this, end = FRunEnd] {
        Run();
        std::lock_guard<std::mutex> lock(end->Lock);
        end->Done = true;
        end->Ended.notify_all();
    });
}

void TQyrLoaderThread::RunSteps()
{
    // A step that opens a dialog lets the timer fire inside it: the steps
    // after it wait until it has returned.
    if (FRunningSteps)
        return;
    FRunningSteps = true;
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard<std::mutex> lock(FStepLock);
        steps.swap(FSteps);
    }
    for (const auto& step : steps) {
        if (FStop.load())
            break;
        step();
    }
    FRunningSteps = false;
}

void TQyrLoaderThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // The load ends without Finished; the completion still comes.
    }
    Post([this] {
        // The last step: nothing more comes.
        FStepTimer->stop();
        if (FOnDone)
            FOnDone(*this);
    });
}

void TQyrLoaderThread::Stop()
{
    FStop.store(true);
    if (FStepTimer)
        FStepTimer->stop();
}

void TQyrLoaderThread::Join()
{
    if (FThread.joinable())
        FThread.join();
    if (FRunEnd) {
        std::unique_lock<std::mutex> lock(FRunEnd->Lock);
        FRunEnd->Ended.wait(lock, [this] { return FRunEnd->Done; });
        lock.unlock();
        FRunEnd.reset();
    }
    if (FReserved) {
        FPoolCon->ReleaseThreadCon(FReserved);
        FReserved = nullptr;
    }
    std::vector<std::pair<TQyrDbCon*, int>> pooled;
    {
        std::lock_guard<std::mutex> lock(FStepLock);
        pooled.swap(FPooled);
    }
    for (const auto& [con, ix] : pooled)
        con->ReleaseReader(con->GetThreadCon(ix));
}

void TQyrLoaderThread::FreeAfterJoin(TQyrDbCon* ACon, int AIx)
{
    std::lock_guard<std::mutex> lock(FStepLock);
    FPooled.emplace_back(ACon, AIx);
}

void TQyrLoaderThread::Post(std::function<void()> AStep)
{
    std::lock_guard<std::mutex> lock(FStepLock);
    FSteps.push_back(std::move(AStep));
}

TQyrPooledQuery::TQyrPooledQuery(TQyrLoaderThread& ALoader, TQyrDbCon* ACon, const QString& ASql)
    : FLoader(ALoader), FCon(ACon)
{
    if (!FCon)
        return;
    if (TQyrThreadCon* reserved = FCon == ALoader.FPoolCon ? ALoader.FReserved : nullptr) {
        try {
            reserved->Database();   // connects on this thread unless open here already
        } catch (const EQyrError&) {
            return;   // no connection: nothing is loaded; Join frees it
        }
        FQuery = reserved->Params();
        FQuery->SetSqlText(ASql);
        FIx = reserved->Ix();
        FReserved = true;
        return;
    }
    FQuery = FCon->ThreadQueryPrepare(ASql, FIx);
}

TQyrPooledQuery::~TQyrPooledQuery()
{
    if (!FCon || !FQuery)
        return;
    FQuery->Close();
    if (!FReserved)
        FLoader.FreeAfterJoin(FCon, FIx);
}
