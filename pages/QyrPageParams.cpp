/*
 * Looks up a named parameter in a script line through the interpreter and turns its text into a
 * cell type, lower-cased first, or into an alignment.
 */
#include "pages/QyrPageParams.h"

#include "base/QyrText.h"
#include "interp/QyrInterpreter.h"

TQyrPageCellType FindParamCelltype(const QString& ALineP, const QString& AName)
{
    QString value;
    TQyrCustomInterpreter::FindParam(ALineP, AName, value);
    return CellTypeFromName(LowerCase(value));
}

TQyrAlignment FindParamAlignment(const QString& ALineP, const QString& AName, TQyrAlignment ADefault)
{
    QString value;
    return TQyrCustomInterpreter::FindParam(ALineP, AName, value) ? AlignmentFromName(value, ADefault) : ADefault;
}
