#pragma once
// What every background loader of the form module shares: a thread that
// runs one load (Execute) and hands its results to the main thread as queued
// steps, a stop request the load tests between rows, and its completion.
// A load on a pooled connection (PoolConnection) runs on that connection's
// own long-lived thread, where the connection stays open from one load to
// the next; Start reserves the connection and Join gives it back. Other
// loads run on a thread of their own.
// The steps wait in a queue of the loader's own under a standard mutex; a
// timer of the main thread takes them from there while the load runs, so
// nothing crosses between the threads outside that lock (and the sanitizers
// see every hand-over).
// The thread only fetches; cells, nodes, functions, dialogs and ready steps
// are handled by the steps on the main thread. A step or the completion
// that is still queued when the loader is stopped or freed never runs, so a
// stopped load writes nothing more and runs no ready command.
//
// Errors: an exception that escapes Execute ends the load without Finished;
// exceptions of a step are the step's own to catch.
// Threads: construction, Start, Stop, Join and destruction on the main
// thread (the one that owns the models); Execute on the loader's thread.

#include "modules/frm/QyrFormLoader.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;
class TQyrDbCon;
class TQyrParams;
class TQyrThreadCon;

class TQyrLoaderThread;

// The statement of a loader on a pooled connection of its own, opened on the
// loader's thread and closed there however the load ends: the connection
// Start reserved when ACon is the loader's PoolConnection, else one taken
// here. Either is marked free once the load has been joined, so no other
// thread takes it while this one still uses it. Query() is null when there
// is no connection or none could be opened.
class TQyrPooledQuery
{
public:
    TQyrPooledQuery(TQyrLoaderThread& ALoader, TQyrDbCon* ACon, const QString& ASql);
    ~TQyrPooledQuery();
    TQyrPooledQuery(const TQyrPooledQuery&) = delete;
    TQyrPooledQuery& operator=(const TQyrPooledQuery&) = delete;
    TQyrParams* Query() const { return FQuery; }
    TQyrDbCon* Con() const { return FCon; }
    int PoolIx() const { return FIx; }

private:
    TQyrLoaderThread& FLoader;
    TQyrDbCon* FCon;
    TQyrParams* FQuery = nullptr;
    int FIx = -1;
    bool FReserved = false;   // the loader's reserved connection
};

class TQyrLoaderThread : public IQyrFormLoader
{
public:
    using TDoneEvent = std::function<void(TQyrLoaderThread&)>;

    TQyrLoaderThread();
    // Stops the load and waits for its thread.
    ~TQyrLoaderThread() override;
    TQyrLoaderThread(const TQyrLoaderThread&) = delete;
    TQyrLoaderThread& operator=(const TQyrLoaderThread&) = delete;

    // Runs Execute on the own thread of a pooled connection of
    // PoolConnection(), or on a new thread without one; AOnDone runs on this
    // thread after Execute returned (also after an error), unless the loader
    // was stopped.
    void Start(TDoneEvent AOnDone);
    bool Started() const { return FStarted; }

    bool Finished() const override { return FFinished.load(); }
    QString ReadyCommand() const override { return FReadyCommand; }
    bool IsSegmentLoader() const override { return false; }
    // True for a loader that fills tree nodes (the others fill segments).
    virtual bool ServesTree() const { return false; }
    void Stop() override;
    // Waits until Execute has returned, then frees the pooled connections it used.
    void Join() override;
    bool IsTerminated() const { return FStop.load(); }
    // True while the main thread runs the loader's steps: it must not be
    // freed then (a step may run a command that stops loaders).
    bool InSteps() const { return FRunningSteps; }

    void SetReadyCommand(const QString& AValue) { FReadyCommand = AValue; }

protected:
    // The load, on the loader's thread.
    virtual void Execute() = 0;
    // The connection whose pool serves the load (null: none; the load then
    // runs on a thread of its own). Read by Start.
    virtual TQyrDbCon* PoolConnection() const { return nullptr; }
    // Queues AStep for the main thread; it runs there unless the loader has
    // been stopped or freed by then. Any thread.
    void Post(std::function<void()> AStep);
    void SetFinished() { FFinished.store(true); }

private:
    friend class TQyrPooledQuery;
    // Loader thread: the pooled connection AIx of ACon is to be freed after the join.
    void FreeAfterJoin(TQyrDbCon* ACon, int AIx);

    void Run();
    // Main thread: runs the steps queued so far.
    void RunSteps();

    std::unique_ptr<QTimer> FStepTimer;   // main thread: takes the queued steps
    std::mutex FStepLock;
    std::vector<std::function<void()>> FSteps;   // under FStepLock
    std::vector<std::pair<TQyrDbCon*, int>> FPooled;   // under FStepLock
    bool FRunningSteps = false;
    // A plain thread: it needs no event loop, and joining it is a
    // synchronisation every thread checker sees.
    std::thread FThread;
    // A load on a pooled connection's thread: the connection reserved by
    // Start (freed by Join) and the end of the load, which Join waits for
    // (shared with the job, which may still signal it after Join returned).
    struct TRunEnd
    {
        std::mutex Lock;
        std::condition_variable Ended;
        bool Done = false;   // under Lock
    };
    TQyrDbCon* FPoolCon = nullptr;
    TQyrThreadCon* FReserved = nullptr;
    std::shared_ptr<TRunEnd> FRunEnd;
    bool FStarted = false;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFinished{false};
    TDoneEvent FOnDone;
    QString FReadyCommand;
};
