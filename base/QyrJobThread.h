#pragma once
// TQyrJobThread: one long-lived thread that runs the jobs queued to it, one
// after the other, in the order they came. What a job leaves behind on that
// thread (an open database connection) serves the jobs after it, which is
// why a pooled connection keeps one of these instead of a thread per use.
//
// Errors: a job's exceptions are its own to catch; one that escapes is
// dropped, and the thread goes on with the next job.
// Threads: Post from any thread; the destructor (on any thread but its own)
// runs the jobs still queued, then ends and joins the thread. Queueing and
// taking a job go through a standard mutex, so thread checkers see every
// hand-over.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TQyrJobThread
{
public:
    TQyrJobThread();
    ~TQyrJobThread();
    TQyrJobThread(const TQyrJobThread&) = delete;
    TQyrJobThread& operator=(const TQyrJobThread&) = delete;

    void Post(std::function<void()> AJob);
    // True on the thread itself.
    bool IsCurrent() const { return std::this_thread::get_id() == FId; }

private:
    void Loop();

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;   // under FLock
    bool FEnding = false;                      // under FLock
    std::thread FThread;
    std::thread::id FId;
};
