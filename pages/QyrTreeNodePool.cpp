#include "pages/QyrTreeNodePool.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#define QYR_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QYR_POOL_ASAN 1
#endif
#endif

#ifdef QYR_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define QYR_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QYR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QYR_POISON(p, n) ((void)(p), (void)(n))
#define QYR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
// Blocks grow from a few slots, so a small tree stays small, to a size
// where the allocation is nothing against filling the nodes.
constexpr size_t kFirstBlockSlots = 8;
constexpr size_t kLargestBlockSlots = 512;
constexpr size_t kSlotAlign = alignof(std::max_align_t);
}  // namespace

TQyrTreeNodePool::TQyrTreeNodePool(size_t ASlotSize)
    : FSlotSize((std::max(ASlotSize, sizeof(TFreeSlot)) + kSlotAlign - 1) / kSlotAlign * kSlotAlign)
{
}

TQyrTreeNodePool::~TQyrTreeNodePool()
{
    ReleaseBlocks();
}

void TQyrTreeNodePool::ReleaseBlocks()
{
    for (TBlock& block : FBlocks)
        QYR_UNPOISON(block.Data.get(), block.Slots * FSlotSize);
    FBlocks.clear();
    FBlockIndex = 0;
    FNext = FEnd = nullptr;
    FFree = nullptr;
}

void TQyrTreeNodePool::AddBlock()
{
    // A block kept from before (all its nodes freed) comes first.
    if (FNext && FBlockIndex + 1 < FBlocks.size()) {
        const TBlock& block = FBlocks[++FBlockIndex];
        FNext = block.Data.get();
        FEnd = FNext + block.Slots * FSlotSize;
        return;
    }
    const size_t count =
        FBlocks.empty() ? kFirstBlockSlots : std::min(FBlocks.back().Slots * 2, kLargestBlockSlots);
    FBlocks.push_back({std::make_unique_for_overwrite<std::byte[]>(count * FSlotSize), count});
    FBlockIndex = FBlocks.size() - 1;
    FNext = FBlocks.back().Data.get();
    FEnd = FNext + count * FSlotSize;
    QYR_POISON(FNext, count * FSlotSize);
}

void* TQyrTreeNodePool::Take()
{
    void* slot = nullptr;
    if (FFree) {
        slot = FFree;
        FFree = FFree->Next;
    } else {
        if (FNext == FEnd)
            AddBlock();
        slot = FNext;
        FNext += FSlotSize;
    }
    QYR_UNPOISON(slot, FSlotSize);
    ++FLive;
    return slot;
}

void TQyrTreeNodePool::Give(void* ASlot)
{
    --FLive;
#ifdef QYR_POOL_ASAN
    // Never used again: a stale pointer to this node is reported.
    QYR_POISON(ASlot, FSlotSize);
    if (FLive == 0)
        ReleaseBlocks();
#else
    if (FLive == 0) {
        // Every node is gone: the next fill runs through the blocks in order.
        FFree = nullptr;
        FBlockIndex = 0;
        FNext = FBlocks.front().Data.get();
        FEnd = FNext + FBlocks.front().Slots * FSlotSize;
        return;
    }
    TFreeSlot* slot = static_cast<TFreeSlot*>(ASlot);
    slot->Next = FFree;
    FFree = slot;
#endif
}
