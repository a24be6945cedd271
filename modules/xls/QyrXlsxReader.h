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
// or a damaged one, an archive without a workbook, broken XML, an archive
// that would inflate beyond the limits (refused from its directory, before
// anything is inflated). One thread at a time.

#include <QString>

#include <memory>

class TQyrXlsWorkbook;
class TStringIniFile;

// What a workbook file may ask of the memory.
struct TQyrXlsxLimits
{
    // A file may place its cells far apart, and the gaps become empty cells:
    // a workbook of more than MaxCells cells (gaps included) is refused
    // rather than filling the memory.
    qint64 MaxCells = 20'000'000;
    // The parts of the archive together inflate to at most this many MB
    // (setting [XLS] MaxInflateMB).
    qint64 MaxInflateMB = 1024;
    // A part of more than RatioFromMB MB inflates to at most this many times
    // its stored size (setting [XLS] MaxInflateRatio): real sheets pack about
    // ten to one, a zip bomb a thousand to one.
    qint64 MaxInflateRatio = 200;
    qint64 RatioFromMB = 10;

    // The defaults, with the settings of AIni where it has them (values
    // below 1 keep the default).
    static TQyrXlsxLimits FromSettings(const TStringIniFile* AIni);
};

class TQyrXlsxReader
{
public:
    static constexpr qint64 DefaultMaxCells = 20'000'000;
    static std::unique_ptr<TQyrXlsWorkbook> Load(const QString& APath, const TQyrXlsxLimits& ALimits = {});
    static std::unique_ptr<TQyrXlsWorkbook> Load(const QString& APath, qint64 AMaxCells)
    {
        TQyrXlsxLimits limits;
        limits.MaxCells = AMaxCells;
        return Load(APath, limits);
    }
};
