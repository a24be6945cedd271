#pragma once
// Storage for the nodes of one tree: slots handed out from blocks, so a fill
// of many thousand nodes costs a few allocations instead of one per node.
// A slot of a freed node is used again; the blocks go with the pool, which
// the tree frees after its nodes.
//
// Under AddressSanitizer a freed slot is never used again and stays
// poisoned, and the blocks go as soon as no node is left, so a pointer kept
// to a freed node is reported as it would be without the pool.
//
// Errors: Take raises std::bad_alloc like operator new. Threads: the tree's.

#include <cstddef>
#include <memory>
#include <vector>

class TQyrTreeNodePool
{
public:
    explicit TQyrTreeNodePool(size_t ASlotSize);
    ~TQyrTreeNodePool();
    TQyrTreeNodePool(const TQyrTreeNodePool&) = delete;
    TQyrTreeNodePool& operator=(const TQyrTreeNodePool&) = delete;

    // Uninitialised storage for one node.
    void* Take();
    // The storage of a node already destroyed.
    void Give(void* ASlot);
    // Slots taken and not given back.
    size_t LiveCount() const { return FLive; }

private:
    struct TFreeSlot
    {
        TFreeSlot* Next;
    };

    void AddBlock();
    void ReleaseBlocks();

    size_t FSlotSize;
    struct TBlock
    {
        std::unique_ptr<std::byte[]> Data;
        size_t Slots;
    };
    std::vector<TBlock> FBlocks;
    size_t FBlockIndex = 0;  // the block FNext points into
    std::byte* FNext = nullptr;
    std::byte* FEnd = nullptr;
    TFreeSlot* FFree = nullptr;
    size_t FLive = 0;
};
