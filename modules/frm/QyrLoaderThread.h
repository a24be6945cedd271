#pragma once
// What every background loader of the form module shares: a thread that
// runs one load (Execute) and hands its results to the main thread as queued
// steps, a stop request the load tests between rows, and its completion.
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
#include <functional>
#include <memory>

class QObject;
class QThread;
class TQyrDbCon;
class TQyrParams;

// The statement of a loader on a pooled connection of its own, taken on the
// loader's thread and given back however the load ends. Query() is null when
// there is no connection or none could be opened.
class TQyrPooledQuery
{
public:
    TQyrPooledQuery(TQyrDbCon* ACon, const QString& ASql);
    ~TQyrPooledQuery();
    TQyrPooledQuery(const TQyrPooledQuery&) = delete;
    TQyrPooledQuery& operator=(const TQyrPooledQuery&) = delete;
    TQyrParams* Query() const { return FQuery; }
    TQyrDbCon* Con() const { return FCon; }
    int PoolIx() const { return FIx; }

private:
    TQyrDbCon* FCon;
    TQyrParams* FQuery = nullptr;
    int FIx = -1;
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

    // Runs Execute on a new thread; AOnDone runs on this thread after
    // Execute returned (also after an error), unless the loader was stopped.
    void Start(TDoneEvent AOnDone);
    bool Started() const { return FThread != nullptr; }

    bool Finished() const override { return FFinished.load(); }
    QString ReadyCommand() const override { return FReadyCommand; }
    bool IsSegmentLoader() const override { return false; }
    void Stop() override;
    void Join() override;
    bool IsTerminated() const { return FStop.load(); }

    void SetReadyCommand(const QString& AValue) { FReadyCommand = AValue; }

protected:
    // The load, on the loader's thread.
    virtual void Execute() = 0;
    // Queues AStep for the main thread; it runs there unless the loader has
    // been stopped or freed by then. Any thread.
    void Post(std::function<void()> AStep);
    void SetFinished() { FFinished.store(true); }

private:
    void Run();

    std::unique_ptr<QObject> FMainSide;   // receives the queued steps on the main thread
    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFinished{false};
    TDoneEvent FOnDone;
    QString FReadyCommand;
};
