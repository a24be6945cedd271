#pragma once
// Plain-text pictures of what a tab shows, for the client's automation dump
// (--dump) and for scripts that check grids and trees without a screen.
//
// A grid as tab-separated lines: first a header line with the caption of
// every visible column, then one line per display row (filtered and sorted
// as the person sees them; header and footer rows are left out), each cell's
// display text in the visible columns, separated by one tab. Inside a
// caption or cell text a backslash is written "\\", a tab "\t", a line feed
// "\n" and a carriage return "\r"; nothing else is changed, so every line is
// one row and a reader undoes the four escapes to get the texts back.
//
// A tree as its visible rows (children of opened nodes), one a line, the
// node's caption indented two blanks per level (top rows flush), escaped the
// same way.
//
// Errors: none of their own. Threads: the user-interface thread.

#include <QString>
#include <QStringList>

#include <vector>

class TQyrPage;
class TQyrSimpleGrid;
class TQyrTree;

// AText with backslash, tab, line feed and carriage return escaped.
QString QyrDumpEscape(const QString& AText);
QStringList QyrGridDumpLines(TQyrSimpleGrid& AGrid);
QStringList QyrTreeDumpLines(TQyrTree& ATree);

// A grid segment of a page and the name its dump file carries.
struct TQyrNamedGrid
{
    QString Name;
    TQyrSimpleGrid* Grid = nullptr;
};
// Every grid segment of APage in tree order. The name is the segment's name
// with every character other than a letter, a digit, "_" and "-" turned into
// "_"; a segment without a name is "segN" (N its position among all the
// page's segments, 1 = first); a name already given (compared without
// regard to case) gets "_2", "_3", … appended.
std::vector<TQyrNamedGrid> QyrPageGrids(TQyrPage& APage);
