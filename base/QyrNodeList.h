#pragma once
// A list of pointers held in one pointer: empty lists cost nothing but the
// pointer, filled ones one block with the count, the capacity and the items.
// Made for the child lists of document trees, where most nodes have no
// children and millions of them exist. The list does not own what the
// pointers point to.
//
// Errors: none (allocation failure ends the program as for new).
// Threads: one thread at a time, like any container.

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
    ~TQyrNodeList() { std::free(FBlock); }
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
        if (!FBlock || FBlock->Count == FBlock->Capacity) {
            if (FBlock && FBlock->Capacity >= 0x40000000u)
                throw std::bad_alloc();
            Reserve(FBlock ? FBlock->Capacity * 2 : 2);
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
        std::free(FBlock);
        FBlock = nullptr;
    }
    void swap(TQyrNodeList& AOther) noexcept { std::swap(FBlock, AOther.FBlock); }
    // Gives back the room beyond the items.
    void shrink_to_fit()
    {
        if (!FBlock || FBlock->Count == FBlock->Capacity)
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
    static size_t BlockSize(uint32_t ACapacity) { return offsetof(TBlock, Items) + ACapacity * sizeof(T*); }
    void Reserve(uint32_t ACapacity)
    {
        const bool fresh = !FBlock;
        Resize(ACapacity);
        if (fresh)
            FBlock->Count = 0;
    }
    void Resize(uint32_t ACapacity)
    {
        void* block = std::realloc(FBlock, BlockSize(ACapacity));
        if (!block)
            throw std::bad_alloc();
        FBlock = static_cast<TBlock*>(block);
        FBlock->Capacity = ACapacity;
    }

    TBlock* FBlock = nullptr;
};
