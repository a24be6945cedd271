#pragma once
// Saving and loading a workbook in the format that the file name's extension
// names: ".xlsx" (TQyrXlsxWriter, TQyrXlsxReader) or ".csv" (TQyrXlsCsv),
// in any letter case. Saving goes through a temporary file in the target
// folder and a rename, so a file of that name stays as it was when the save
// fails.
//
// Errors raise EQyrError naming the file: "unsupported spreadsheet format:
// EXT" for any other extension, a folder that does not exist or cannot be
// written, and the errors of the readers and writers. One thread at a time.

#include <QString>
#include <QStringList>

#include <memory>

class TQyrXlsWorkbook;
class TStringIniFile;

class TQyrXlsFiles
{
public:
    enum class TFormat { Xlsx, Csv };

    static TFormat FormatOf(const QString& APath);
    // Things the format could not hold go into AWarnings.
    static void Save(const TQyrXlsWorkbook& AWorkbook, const QString& APath, QStringList& AWarnings);
    // An .xlsx file is read within the limits of the settings (TQyrXlsxLimits).
    static std::unique_ptr<TQyrXlsWorkbook> Load(const QString& APath, const TStringIniFile* ASettings);
};
