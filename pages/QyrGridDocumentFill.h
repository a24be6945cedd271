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
class TQyrSgCell;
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

// The null value of an empty value-list cell, as both the value-list data
// keyword and the JSON fill apply it: the first of nvic<n>, nvc<n>, nvi<n>
// and nv<n> (n: the cell's column number from 1) in the line of the cell's
// row, its functions replaced by AExecInter. nvic and nvc store it as a
// change (always changed, a lookup caption stored as its key; nvic marks the
// change also while the segment loads when AChangeWhileLoading), nvi and nv
// as plain text; nvic and nvi mark the cell inserted (QyrVlMarkInserted).
// False when the cell has text or its row's line names no null value.
bool QyrVlApplyNullValue(TQyrSgCell& ACell, TQyrTree* ATree, TQyrCustomInterpreter& AExecInter,
                         bool AChangeWhileLoading);
// Marks a value-list cell inserted: the cell's Inserted and the grid's
// VlInsert. A cell of data slot 0 whose field is the key ("k" of section
// Additional) of the tree's selected node, when that node shows the
// segment's table of slot 0 and its record has no value for the key yet,
// gives the record the cell's text, so that a record inserted from the value
// list carries the node's key.
void QyrVlMarkInserted(TQyrSgCell& ACell, TQyrTree* ATree, TQyrCustomInterpreter& AExecInter);
