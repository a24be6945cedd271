#include "base/QyrJobThread.h"

TQyrJobThread::TQyrJobThread()
{
    FThread = std::thread([this] { Loop(); });
    FId = FThread.get_id();
}

TQyrJobThread::~TQyrJobThread()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FEnding = true;
    }
    FWake.notify_one();
    FThread.join();
}

void TQyrJobThread::Post(std::function<void()> AJob)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FJobs.push_back(std::move(AJob));
    }
    FWake.notify_one();
}

void TQyrJobThread::Loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FEnding || !FJobs.empty(); });
            // Jobs queued before the end still run: someone may wait for them.
            if (FJobs.empty())
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            // The job's own; the next one still runs.
        }
    }
}
