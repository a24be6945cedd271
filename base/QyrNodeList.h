#pragma once
// A list of pointers held in one pointer: empty lists cost nothing but the
// pointer, filled ones one block with the count, the capacity and the items.
// Made for the child lists of document trees, where most nodes have no
// children and millions of them exist. The list does not own what the
// pointers point to. A parse hands a list its block in memory the document
// keeps (Adopt): such a block is exactly full, never freed by the list, and
// left for a block of the list's own on the first append.
//
// Errors: none (allocation failure ends the program as for new).
// Threads: one thread at a time, like any container.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

template <class T>
class TQyrNodeList
{
public:
    TQyrNodeList() = default;
    ~TQyrNodeList() { FreeBlock(); }
    TQyrNodeList(const TQyrNodeList&) = delete;
    TQyrNodeList& operator=(const TQyrNodeList&) = delete;
    TQyrNodeList(TQyrNodeList&& AOther) noexcept : FBlock(std::exchange(AOther.FBlock, nullptr)) {}
    TQyrNodeList& operator=(TQyrNodeList&& AOther) noexcept
    {
        std::swap(FBlock, AOther.FBlock);
        return *this;
    }

    size_t size() const { return FBlock ? FBlock->Count : 0; }
    bool empty() const { return !FBlock || FBlock->Count == 0; }
    T* operator[](size_t AIndex) const { return FBlock->Items[AIndex]; }
    T*& operator[](size_t AIndex) { return FBlock->Items[AIndex]; }
    T* back() const { return FBlock->Items[FBlock->Count - 1]; }
    T* const* begin() const { return FBlock ? FBlock->Items : nullptr; }
    T* const* end() const { return FBlock ? FBlock->Items + FBlock->Count : nullptr; }

    void push_back(T* AItem)
    {
        if (!FBlock || FBlock->Count == Capacity()) {
            if (FBlock && Capacity() >= 0x40000000u)
                throw std::bad_alloc();
            Reserve(FBlock ? std::max<uint32_t>(Capacity() * 2, 2) : 2);
        }
        FBlock->Items[FBlock->Count++] = AItem;
    }
    void pop_back() { --FBlock->Count; }
    // Removes the item at AIndex, keeping the order of the rest.
    void erase_at(size_t AIndex)
    {
        T** items = FBlock->Items;
        std::memmove(items + AIndex, items + AIndex + 1, (FBlock->Count - AIndex - 1) * sizeof(T*));
        --FBlock->Count;
    }
    // Removes every null item, keeping the order of the rest.
    void remove_nulls()
    {
        if (!FBlock)
            return;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < FBlock->Count; ++i) {
            if (FBlock->Items[i])
                FBlock->Items[kept++] = FBlock->Items[i];
        }
        FBlock->Count = kept;
    }
    // Empties the list and gives its block back.
    void clear()
    {
        FreeBlock();
        FBlock = nullptr;
    }
    // The bytes a block of ACount items takes.
    static size_t BlockSize(uint32_t ACount) { return offsetof(TBlock, Items) + ACount * sizeof(T*); }
    // Replaces the items by the ACount of AItems, in AMemory (BlockSize(ACount)
    // bytes, aligned for a pointer) that outlives the list and that the list
    // does not free.
    void Adopt(T* const* AItems, uint32_t ACount, void* AMemory)
    {
        FreeBlock();
        FBlock = static_cast<TBlock*>(AMemory);
        FBlock->Count = ACount;
        FBlock->Capacity = ACount | kBorrowed;
        std::memcpy(FBlock->Items, AItems, ACount * sizeof(T*));
    }
    // Replaces the items by the ACount of AItems, in a block of exactly that size.
    void Assign(T* const* AItems, uint32_t ACount)
    {
        clear();
        if (ACount == 0)
            return;
        Reserve(ACount);
        std::memcpy(FBlock->Items, AItems, ACount * sizeof(T*));
        FBlock->Count = ACount;
    }
    void swap(TQyrNodeList& AOther) noexcept { std::swap(FBlock, AOther.FBlock); }
    // Gives back the room beyond the items.
    void shrink_to_fit()
    {
        if (!FBlock || FBlock->Count == Capacity() || Borrowed())
            return;
        if (FBlock->Count == 0) {
            clear();
            return;
        }
        Resize(FBlock->Count);
    }

private:
    struct TBlock
    {
        uint32_t Count;
        uint32_t Capacity;
        T* Items[1];
    };
    static constexpr uint32_t kBorrowed = 0x80000000u;  // the capacity's mark of an adopted block
    bool Borrowed() const { return FBlock->Capacity & kBorrowed; }
    uint32_t Capacity() const { return FBlock->Capacity & ~kBorrowed; }
    void FreeBlock()
    {
        if (FBlock && !Borrowed())
            std::free(FBlock);
    }
    void Reserve(uint32_t ACapacity)
    {
        const bool fresh = !FBlock;
        Resize(ACapacity);
        if (fresh)
            FBlock->Count = 0;
    }
    void Resize(uint32_t ACapacity)
    {
        if (FBlock && Borrowed()) {  // an adopted block moves to one of the list's own
            auto* own = static_cast<TBlock*>(std::malloc(BlockSize(ACapacity)));
            if (!own)
                throw std::bad_alloc();
            own->Count = FBlock->Count;
            std::memcpy(own->Items, FBlock->Items, FBlock->Count * sizeof(T*));
            FBlock = own;
            FBlock->Capacity = ACapacity;
            return;
        }
        void* block = std::realloc(FBlock, BlockSize(ACapacity));
        if (!block)
            throw std::bad_alloc();
        FBlock = static_cast<TBlock*>(block);
        FBlock->Capacity = ACapacity;
    }

    TBlock* FBlock = nullptr;
};
