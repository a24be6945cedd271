#pragma once
// What the document modules offer the form module for its grids: the rows of
// a grid or map segment (a value list too, for JSON) filled from document 1
// of the module. The "json" and "xml" modules implement it; the form module
// asks the root for this service of the module registered under that name
// (TQyrInterpreter::Service), so no module includes another.
//
// Errors: as the module's lookups and the interpreter's function replacement
// raise them. Threads: the interpreter's.

#include "base/QyrTypes.h"

#include <QString>

#include <functional>

class TQyrCustomInterpreter;
class TQyrPageSegment;
class TQyrSimpleGrid;
class TQyrTree;

class IQyrGridDocumentFill
{
public:
    virtual ~IQyrGridDocumentFill() = default;
    // Fills ASegment from document 1; the path and the other parameters of
    // the fill come from ALineP, read through AExecInter. ATree (may be null)
    // receives inserted key values of a value list.
    virtual void GridLoopData(TQyrPageSegment* ASegment, TQyrTree* ATree, TQyrCustomInterpreter* AExecInter,
                              const QString& ALineP) = 0;
};

// The grid whose data rows a fill writes: the map's for a map segment, else
// the segment's own; null for a segment without either.
TQyrSimpleGrid* QyrDataGridOf(TQyrPageSegment* ASegment);

// One grid or map row from one document node, as both document modules fill
// it: each column of the segment's grid (or map) whose cross-grid indexes are
// -1 or match fills its data cell in row ARow: a column bound to AQuelle by
// its field name takes the value at that path (through the converter its
// command names), another column with a command takes the command, any other
// its line's z; hints, read-only fields, live lookup lists and the row's key
// as the document modules specify. AValueAt reads the text at a path below
// the node (false: not found). ARow goes up by one when AIncRow.
void QyrFetchGridFields(TQyrPageSegment* ASegment, int& ARow, int AXGridIndex, int AXXGridIndex, bool AIncRow,
                        TQyrDataQuelle AQuelle, TQyrCustomInterpreter* AExecInter,
                        const std::function<bool(const QString& APath, QString& AValue)>& AValueAt);
