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
};
