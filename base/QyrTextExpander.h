#pragma once
// Replacement of $-functions in texts that lower layers read from the
// database (lookup values, the SQL of special lists). The interpreter sits
// above those layers, so the program installs an expander backed by one
// (interp/QyrFunctionExpander.h); without an installed expander texts stay as
// written. Main thread only.

#include <QString>

class IQyrTextExpander
{
public:
    virtual ~IQyrTextExpander() = default;
    // AText with its $-functions replaced; errors of a function raise EQyrError.
    virtual QString ReplaceFunctions(const QString& AText) = 0;
};

// The process's expander, or nullptr.
IQyrTextExpander*& QyrTextExpander();
