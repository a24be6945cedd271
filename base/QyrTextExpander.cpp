/*
 * Keeps one process-wide expander pointer that callers read or replace by reference.
 */
#include "base/QyrTextExpander.h"

IQyrTextExpander*& QyrTextExpander()
{
    static IQyrTextExpander* expander = nullptr;
    return expander;
}
