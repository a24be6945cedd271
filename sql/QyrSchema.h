#pragma once
// The schema scripts of db/ (built into the library) and the routine that runs
// them: every table the worker and the scheduler use, for SQLite,
// PostgreSQL and MySQL/MariaDB. The scripts are idempotent, so applying them to an existing
// database adds only what is missing.

#include "sql/QyrSqlDialect.h"

#include <QString>
#include <QStringList>

class TQyrDbCon;

// Splits an SQL script into statements at ";" outside quotes ('..', ".."),
// comments (-- and /* */), dollar-quoted bodies ($$..$$, $tag$..$tag$) and the
// BEGIN .. END body of a CREATE TRIGGER. Statements are trimmed, without the
// final ";"; statements holding only comments are dropped.
QStringList SplitSqlScript(const QString& AScript);

// The bundled script of a dialect (SQLite, PostgreSQL, MySQL); raises EQyrError
// "no schema script for this database" for any other.
QString SchemaScript(const TQyrSqlDialect& ADialect);

// Runs every statement of AScript on the main connection of ACon inside one
// transaction: either all of it takes effect or, on the first error, nothing
// (the error names the statement). Raises when a transaction is open already.
// Returns the number of statements run.
int ApplySchemaScript(TQyrDbCon& ACon, const QString& AScript);
// The bundled script for the connection's driver.
int ApplySchema(TQyrDbCon& ACon);
// A script file (UTF-8); raises "schema file not found: PATH" when missing.
int ApplySchemaFile(TQyrDbCon& ACon, const QString& APath);
