#pragma once
// Bulk loading into PostgreSQL with COPY ... FROM STDIN over the client
// library of an open Qt connection. Used where many rows go into one table
// and the statement-per-batch path would be several times slower.
//
// Rows are given in COPY's text format: fields separated by a tab, each row
// ended by a line feed, NULL written as \N (QyrPgCopyAppendField escapes).

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// True when ADb is an open PostgreSQL connection that COPY can use (the
// program was built with the client library).
bool QyrPgCopyAvailable(const QSqlDatabase& ADb);

// Appends one field to a row: a separating tab unless the row is empty
// (AFirst), then \N for ANull, else the UTF-8 text with backslash, tab, line
// feed and carriage return escaped.
void QyrPgCopyAppendField(QByteArray& ARow, bool AFirst, bool ANull, const QString& AText);

// COPY ATable (AColumns) FROM STDIN with the rows of AData. The names must be
// checked identifiers. Raises EQyrError with the server's message and the
// statement when the server refuses the data; nothing of AData is written then.
void QyrPgCopyIn(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns, const QByteArray& AData);

// The same in two halves, so the caller can prepare the next rows while the
// server works: QyrPgCopySend starts the COPY and returns at once, a thread of
// its own hands the rows over and waits for the outcome; QyrPgCopyResult
// waits for that thread and raises as QyrPgCopyIn does. Nothing else may use
// the connection in between, and every send must be followed by its result.
void QyrPgCopySend(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns, const QByteArray& AData);
void QyrPgCopyResult(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns);
