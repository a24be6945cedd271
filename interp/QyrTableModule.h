#pragma once
// The base of a script module that runs its lines and functions from its two
// static tables (interp/QyrKeywordTable.h): TModule declares
//   static const TQyrTable<H>& KeywordTable();   and
//   static const TQyrTable<F>& FunctionTable();
// and this base answers the root's dispatch from them, so no module writes
// the four table forwarders again. A keyword handler takes the number the
// row read (void (TModule::*)(int)) or nothing; a function handler takes the
// name and the arguments, the arguments alone, or nothing. A module whose
// handlers need more (a condition first, trimmed arguments, another object)
// declares its own CallKeyword or CallFunction with the same parameters,
// which this base then calls instead. TModule names this base its friend when
// its tables are private.
//
// Errors: whatever the handlers raise. Threads: the root's thread.

#include "interp/QyrInterpreter.h"

#include <type_traits>

template <class TModule>
class TQyrTableModule : public TQyrInterpreterCustomModule
{
public:
    const TQyrRowTable* Keywords() const override { return &TModule::KeywordTable(); }
    void RunKeyword(int ARow, int AN) override { Self().CallKeyword(TModule::KeywordTable().Handler(ARow), AN); }
    const TQyrRowTable* Functions() const override { return &TModule::FunctionTable(); }
    QString RunFunction(int ARow, const QString& AName, const QStringList& AParams) override
    {
        return Self().CallFunction(TModule::FunctionTable().Handler(ARow), AName, AParams);
    }

protected:
    template <class THandler>
    void CallKeyword(THandler AHandler, int AN)
    {
        if constexpr (std::is_invocable_v<THandler, TModule&, int>)
            (Self().*AHandler)(AN);
        else
            (Self().*AHandler)();
    }
    template <class THandler>
    QString CallFunction(THandler AHandler, const QString& AName, const QStringList& AParams)
    {
        if constexpr (std::is_invocable_v<THandler, TModule&, const QString&, const QStringList&>)
            return (Self().*AHandler)(AName, AParams);
        else if constexpr (std::is_invocable_v<THandler, TModule&, const QStringList&>)
            return (Self().*AHandler)(AParams);
        else
            return (Self().*AHandler)();
    }

private:
    TModule& Self() { return static_cast<TModule&>(*this); }
};
