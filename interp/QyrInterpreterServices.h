#pragma once
// What the interpreter core needs of the database layer and of the
// interactive host. The core links Qt Core only; the data module, the tab
// host and the program's start-up plug their implementations in here, and
// tests plug fakes.

#include "base/QyrTypes.h"

#include <QString>

#include <functional>

class TQyrCustomInterpreter;

// The database object as the interpreter sees it (implemented by TdataMain).
// Connection names compare in lower case; an empty name means the default
// connection. An unknown name does nothing.
class IQyrDatabase
{
public:
    virtual ~IQyrDatabase() = default;

    // Main transaction of the named connection (EachRow with a transaction).
    virtual void StartTransaction(const QString& AQyrConName) = 0;
    virtual void Commit(const QString& AQyrConName) = 0;
    virtual void Rollback(const QString& AQyrConName) = 0;

    // Prepares ASql as the named query AName (query type main) of the named
    // connection and binds every parameter of the statement, in order, to
    // AValueOf(parameter name). Errors of the database raise EQyrError.
    virtual void PrepareWithParams(const QString& AQyrConName, const QString& AName, const QString& ASql,
                                   const std::function<QString(const QString& AParamName)>& AValueOf) = 0;

    // Suffix of key columns of the default connection (setting IdExt).
    virtual QString DefaultIdExt() const = 0;
};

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

// Process-wide plug-in points. All optional: without a database, EachRow
// runs without transactions, SqlAndParams raises and key columns end in
// "_id"; without a tab host "#newtabcmd" logs a warning and does nothing (the
// worker's behaviour); without ProcessInterType the process counts as itClient.
struct TQyrInterpreterServices
{
    IQyrDatabase* Database = nullptr;
    IQyrTabHost* TabHost = nullptr;
    std::function<TQyrInterType()> ProcessInterType;
};

TQyrInterpreterServices& QyrInterpreterServices();

// The process-wide interpreter type as the services report it.
TQyrInterType QyrProcessInterType();
