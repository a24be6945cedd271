#pragma once
// Parameter readers of a script line whose values are page types: the cell
// type of ct= and the like, the alignment of a= and the like. They read the
// line as the interpreter's own readers do (quoted values, first match wins)
// and never throw. Any thread.

#include "pages/QyrPageTypes.h"

#include <QString>

// The lower-cased value of AName read as a cell-type name; ctText when
// missing or unknown.
TQyrPageCellType FindParamCelltype(const QString& ALineP, const QString& AName);
// The value of AName read as an alignment text; ADefault when missing or unknown.
TQyrAlignment FindParamAlignment(const QString& ALineP, const QString& AName, TQyrAlignment ADefault);
