#pragma once
// Reads an .xlsx file into the workbook model: sheet names in order, shared
// and inline strings, the cached values of formulas, numbers and booleans,
// dates and times told by their number format, the cell styles (number
// format, alignment, font style and colour, solid fills, borders), column
// widths, custom row heights, frozen panes and column spans of merged
// cells. Rows and cells that the file leaves out become empty ones, so a
// cell keeps its position. The archive is read through libzip, opened on
// first use (the programs do not link it); the XML through
// QXmlStreamReader.
//
// Errors raise EQyrError naming the file: missing, empty, not a ZIP archive
// or a damaged one, an archive without a workbook, broken XML. One thread
// at a time.

#include <QString>

#include <memory>

class TQyrXlsWorkbook;

class TQyrXlsxReader
{
public:
    // A file may place its cells far apart, and the gaps become empty cells:
    // a workbook of more than AMaxCells cells (gaps included) is refused
    // rather than filling the memory.
    static constexpr qint64 DefaultMaxCells = 20'000'000;
    static std::unique_ptr<TQyrXlsWorkbook> Load(const QString& APath, qint64 AMaxCells = DefaultMaxCells);
};
