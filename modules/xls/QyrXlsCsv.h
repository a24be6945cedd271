#pragma once
// A workbook as a CSV text and back: fields separated by ";", numbers with a
// decimal comma, dates "dd.mm.yyyy" (with " hh:nn" or " hh:nn:ss" when the
// cell holds a time too), UTF-8 with a byte-order mark, lines ended by CR LF.
// A text that contains ";", a quote or a line break, or that would read back
// as a number or date, is quoted, so a file written here reads back to the
// same cells; on reading, a quoted field is always text.
//
// Only the first sheet fits into a CSV file; Write says so in AWarnings when
// there are more. Read raises EQyrError naming the file when it cannot be
// read; Write raises when it cannot be written (the old file stays as it
// was). One thread at a time.

#include <QString>
#include <QStringList>

#include <memory>

class TQyrXlsWorkbook;

class TQyrXlsCsv
{
public:
    static QString Text(const TQyrXlsWorkbook& AWorkbook, QStringList& AWarnings);
    static void Write(const TQyrXlsWorkbook& AWorkbook, const QString& APath, QStringList& AWarnings);
    // One sheet named after the file's base name.
    static std::unique_ptr<TQyrXlsWorkbook> Parse(const QString& AText, const QString& ASheetName);
    static std::unique_ptr<TQyrXlsWorkbook> Read(const QString& APath);
};
