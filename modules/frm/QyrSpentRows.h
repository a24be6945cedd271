#pragma once
// The batches of rows a loader's thread has read go back to that thread to
// be filled again (Reuse) or freed once the main thread has applied them. The allocator keeps a
// heap per thread: freed on the loader's thread, the memory of a batch is
// what the next batches are read into, whereas freed on the main thread it
// lets the loader's heap shrink after every batch and grow again, page by
// page, for the next one.
// TRows is what a batch is kept in (a data set, or the texts of a bulk load).
// Threads: Give on the main thread; Reuse and Drop on the loader's thread
// while it loads (what is left when the loader goes is freed with it).

#include "sql/QyrParams.h"

#include <memory>
#include <mutex>
#include <vector>

template <class TRows = TQyrDataSet>
class TQyrSpentRows
{
public:
    // Takes the main thread's reference to an applied batch.
    void Give(std::shared_ptr<TRows>&& ARows)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRows.push_back(std::move(ARows));
    }
    // One batch given back, to be filled again (null when there is none).
    std::shared_ptr<TRows> Reuse()
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FRows.empty())
            return nullptr;
        std::shared_ptr<TRows> rows = std::move(FRows.back());
        FRows.pop_back();
        return rows;
    }
    // Frees the batches given back so far (on the calling thread).
    void Drop()
    {
        std::vector<std::shared_ptr<TRows>> rows;
        {
            std::lock_guard<std::mutex> lock(FLock);
            rows.swap(FRows);
        }
    }

private:
    std::mutex FLock;
    std::vector<std::shared_ptr<TRows>> FRows;   // under FLock
};
