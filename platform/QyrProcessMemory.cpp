#include "platform/QyrProcessMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr uintptr_t HugePage = uintptr_t(2) * 1024 * 1024;
// Below this a range holds too few huge pages to be worth a system call.
constexpr size_t MinAdvised = size_t(4) * HugePage;

}  // namespace

void TQyrProcessMemory::AdviseHugePages(void* AData, size_t ABytes)
{
#ifdef MADV_HUGEPAGE
    if (!AData || ABytes < MinAdvised)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(AData) + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(AData) + ABytes) & ~(HugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)AData;
    (void)ABytes;
#endif
}

void TQyrProcessMemory::KeepFreedMemory()
{
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Blocks up to 32 MB (the most the C library takes) come from the heap,
    // whose freed blocks serve later requests; its free top is kept up to 1 GB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

void TQyrProcessMemory::HugePagesPastHeap(size_t ASkip, size_t ABytes)
{
#if defined(MADV_HUGEPAGE) && defined(M_TOP_PAD)
    // The next growth of the heap takes the whole reserve at once; a block
    // larger than the heap's free top makes it grow now.
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    if (before == uintptr_t(-1) || !mallopt(M_TOP_PAD, int(ASkip + ABytes)))
        return;
    void* block = malloc(1024 * 1024);
    // Kept from being optimised away with its free().
    asm volatile("" : : "r"(block) : "memory");
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    free(block);
    mallopt(M_TOP_PAD, 128 * 1024);
    // Another allocator (a sanitizer's) leaves the heap as it was.
    if (after <= before + ASkip)
        return;
    const uintptr_t begin = (before + ASkip + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t end = after & ~(HugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)ASkip;
    (void)ABytes;
#endif
}
