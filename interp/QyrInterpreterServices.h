#pragma once
// What the interpreter core needs of the interactive host and of records. The
// core links Qt Core only; the program hands its tab host to the module
// context (interp/QyrModuleContext.h), and tests plug fakes.

#include "base/QyrTypes.h"

#include <QString>

#include <functional>

class TQyrCustomInterpreter;

// The interactive main window's tab control ("#newtabcmd", "#tab_new").
class IQyrTabHost
{
public:
    virtual ~IQyrTabHost() = default;
    // Opens a new interpreter tab with caption ACaption that runs ACommand;
    // AInter is the interpreter that ran the line.
    virtual void NewTab(TQyrCustomInterpreter* AInter, const QString& ACaption, const QString& ACommand) = 0;
};

// A record that a row writer copies fields from (Fields2IniData, DebugDbRow):
// a data set row (field by name) or a parsed JSON node (value at a path whose
// parts are separated by ASep). False when the field or path is missing.
class IQyrDataObject
{
public:
    virtual ~IQyrDataObject() = default;
    virtual bool FieldText(const QString& AName, const QString& ASep, QString& AValue) const = 0;
};

// Drives a root's command queue (the 50 ms timer). The root sets OnTick and
// switches the driver on and off; a driver calls OnTick while it is on. The
// default driver has no event loop: nothing runs until someone calls tick()
// (tests do; the worker never does, so queued commands do not run there).
class IQyrCommandTimer
{
public:
    virtual ~IQyrCommandTimer() = default;
    virtual void SetEnabled(bool AEnabled) = 0;
    virtual bool Enabled() const = 0;
    std::function<void()> OnTick;
};

// The manual driver: tick() fires OnTick once when the driver is on.
class TQyrManualCommandTimer : public IQyrCommandTimer
{
public:
    void SetEnabled(bool AEnabled) override { FEnabled = AEnabled; }
    bool Enabled() const override { return FEnabled; }
    // Returns true when a tick was delivered.
    bool tick()
    {
        if (!FEnabled || !OnTick)
            return false;
        OnTick();
        return true;
    }

private:
    bool FEnabled = false;
};
