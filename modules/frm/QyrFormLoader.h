#pragma once
// What the form module needs of a loader thread it started (tree, grid and
// value-list fills): whether it finished its work, the command to run once
// it has, and a way to stop it and wait for it. The module lists every
// loader it started; a loader's completion (on the main thread) takes it off
// the list, and the module stops and joins the loaders still listed before
// it is freed, so none calls back into a freed module.
//
// Errors: none. Threads: Finished and ReadyCommand are read on the main
// thread after the loader's work ended; Stop and Join from the main thread.

#include <QString>

class IQyrFormLoader
{
public:
    virtual ~IQyrFormLoader() = default;
    // A loader of rows (tree, grid cells, value lists): it ran to its end,
    // and the command to run then. A segment loader has no command.
    virtual bool Finished() const = 0;
    virtual QString ReadyCommand() const = 0;
    virtual bool IsSegmentLoader() const = 0;
    // Asks the thread to end, then waits until it has.
    virtual void Stop() = 0;
    virtual void Join() = 0;
};
