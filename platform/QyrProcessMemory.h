#pragma once
// How the process asks the kernel for memory. Every page a process touches
// for the first time costs a fault, and on a virtual machine that fault can
// cost as much as copying several megabytes: a large buffer that is written
// once (a command of megabytes) and a short-lived program that frees and
// allocates again (the worker) both do better with fewer, larger faults.
//
// Advice only: where the kernel or the C library does not take it, nothing
// changes. No errors. Any thread.

#include <cstddef>

class TQyrProcessMemory
{
public:
    // Asks for huge pages (2 MB) for the whole huge pages inside the range,
    // before it is first written. Ranges below a few megabytes are left alone.
    static void AdviseHugePages(void* AData, size_t ABytes);
    // Memory the process frees stays with it for its next allocations, and
    // large blocks come from the same pool, instead of going back to the
    // kernel and being faulted in anew. For a program that runs one job and
    // ends, not for one that should shrink after a peak.
    static void KeepFreedMemory();
    // The heap, from ASkip bytes past what it holds now on, grows into ABytes
    // of huge pages: a run that builds a large model (a workbook of a million
    // cells) faults its memory in 2 MB at a time, a short one never gets
    // there. Address space only until touched. Call once, early, after
    // KeepFreedMemory (the reserve must not be handed back).
    static void HugePagesPastHeap(size_t ASkip, size_t ABytes);
};
