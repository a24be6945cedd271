#pragma once
// Writes a workbook of the model as an .xlsx file through libxlsxwriter,
// which is opened on the first save (the programs do not link it). Rows go
// out in order with the library's constant-memory mode, so a large sheet
// costs the model's memory and little more.
//
// Errors raise EQyrError naming the file: the library cannot be loaded, a
// sheet is larger than a worksheet can be (1,048,576 rows, 16,384 columns),
// the library fails. Things the format cannot hold but that still give a
// usable file (a text over 32,767 characters, overlapping spans) go into
// AWarnings. Numbers are written with a point whatever the process's locale.
// One thread at a time.

#include <QString>
#include <QStringList>

class TQyrXlsWorkbook;

class TQyrXlsxWriter
{
public:
    // Writes the workbook to APath (replaced when it exists). A workbook
    // without sheets is written with one empty sheet, as the format needs one.
    // Messages name AName, or APath when AName is empty.
    static void Save(const TQyrXlsWorkbook& AWorkbook, const QString& APath, QStringList& AWarnings,
                     const QString& AName = QString());
};
