#pragma once
// The texts of result rows a loader's thread has read, on their way to the
// cells of the main thread: each row's texts lie in one block of their own,
// made where the row was read, each an ordinary QString sharing it, so a
// cell that takes one neither copies nor allocates (the block lives as long
// as one of its texts; this relies on Qt 6's string storage, as
// TQyrSgRow::PackTexts does). Texts and whole numbers become text where
// they are read; other values (dates, floating-point numbers, bytes) stay as
// they are until the main thread reads them, since the process's settings
// there say how they read (QyrDbValueText).
// Threads: AddRow on the loader's thread; the readers on the main thread
// once the batch has been handed over.

#include "sql/QyrSqlDialect.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <utility>
#include <vector>

class TQyrRowTexts
{
public:
    explicit TQyrRowTexts(int AFieldCount) : FFields(AFieldCount > 0 ? AFieldCount : 0) {}

    int FieldCount() const { return FFields; }
    int RowCount() const { return FFields ? int(FTexts.size() / size_t(FFields)) : 0; }
    void Reserve(int ARows) { FTexts.reserve(size_t(ARows) * size_t(FFields)); }
    // Adds a row of AValues, one per field (missing ones are empty).
    void AddRow(const QList<QVariant>& AValues);
    // Adds a row of texts given as UTF-8 bytes, one per field (NULL and
    // missing ones are empty).
    void AddRow(const TQyrSqlDialect::TRowBytes& ABytes);
    // The texts of ABytes in AOut[0..AFields-1] (which hold empty texts),
    // two or more sharing one block as AddRow makes it; NULL and empty
    // fields stay empty.
    static void PackBytes(const TQyrSqlDialect::TRowBytes& ABytes, int AFields, QString* AOut);
    // The text of field AField of row ARow, as QyrDbValueText gives it.
    QString Text(int ARow, int AField) const;
    // True when that text was made apart from its row's block.
    bool Apart(int ARow, int AField) const { return !FLater.empty() && FindLater(Index(ARow, AField)); }

private:
    size_t Index(int ARow, int AField) const { return size_t(ARow) * size_t(FFields) + size_t(AField); }
    const QVariant* FindLater(size_t AIndex) const;

    int FFields;
    std::vector<QString> FTexts;                     // FFields per row
    std::vector<std::pair<size_t, QVariant>> FLater;   // by index: values read on the main thread
};
