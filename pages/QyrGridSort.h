#pragma once
// The row order of a grid's sort stack: rows compare by the newest stack
// entry first, ties broken by the older ones. Numbers compare as currency
// (units, then ten-thousandths), dates in days (in seconds when less than two
// days apart), everything else case-insensitively in the German collation;
// lookups by their captions. "D" sorts ascending, "U" descending. The sort is
// stable: rows equal on every entry keep their order.
//
// Errors: none; unreadable numbers and dates count as 0. Main thread only.

#include <QStringList>

#include <vector>

class TQyrSgColumns;
class TQyrSgRow;

// The positions of ARows in their order by AStack ("index=D" / "index=U",
// newest first): element i of the result is the position of the i-th row.
std::vector<size_t> QyrSortOrder(const std::vector<TQyrSgRow*>& ARows, const TQyrSgColumns& AColumns,
                                 const QStringList& AStack);
