#pragma once
// History tables: every data table may have a history table (the table's name
// followed by the connection's history suffix, setting HistExt) that receives
// a copy of each inserted or updated row through triggers. TDataHistSql holds
// class operations only. From a table definition written once in a neutral
// form it generates, per SQL dialect ("sqlite", "firebird", "mysql",
// "postgres", "mssql", "oracle"), the statements that create the table, its
// history table and index, the copying triggers, and the drop and alter
// statements; it lists the buttons an SQL editor offers per dialect; it runs a
// script of statements in which every "create table" is expanded into the
// table and all its history objects; and it gives the stored statements of a
// command's history and of the items of a lookup list.
//
// The neutral definition: the last line containing "create table" names the
// table (text up to the first "("); every later line "name type rest" is a
// column; the columns end at the first line whose first word begins with ")".
// Generated texts separate their lines with CR LF.
//
// Errors (EQyrError): a dialect that is not one of the six ("unknown SQL
// dialect: NAME") for GetText and ExecuteScript; a connection name that is not
// listed ("unknown connection: NAME"); ExecuteScript without the connection it
// is to run on; ExecuteScript with a "create table" whose table or column
// names are no plain identifiers ("invalid identifier: NAME", raised before
// any statement of the script runs). A failing statement of a script never
// raises: it is reported in the protocol and ends the script.
//
// Main thread only (uses the given data module and its named queries).

#include "base/QyrTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace DataHistCmdIx {
// The statements an SQL editor can ask for (ciGeneralTrigger is never generated).
enum TDataHistCmdIx : uint8_t {
    ciGeneralTable,
    ciGeneralHistTable,
    ciGeneralHistIndex,
    ciGeneralTrigger,
    ciTriggerInsert,
    ciTriggerUpdate,
    ciGeneralDropTable,
    ciGeneralDropHistory,
    ciGeneralAlterTable,
    ciGeneralAlterHistory,
    ciGeneralScript,
    ciSqliteCreateTable,
    ciTriggerFb,
    ciFunctionPg,
    ciTriggerPg,
    ciDropFunctionPg,
    ciDropTriggerPg,
    ciTriggerInsertMy,
    ciTriggerUpdateMy,
    ciTriggerMsSql,
    ciTriggerOracle
};
} // namespace DataHistCmdIx
using DataHistCmdIx::TDataHistCmdIx;

class TdataMain;

class TDataHistSql
{
public:
    // Buttons of the SQL editor for a dialect (lower-case driver name): their
    // number (0 for any other name), and button AIndex (1-based): false for a
    // separator or an index out of range, else its caption and command.
    static int GetButtonCount(const QString& ADriverName);
    static bool GetButton(const QString& ADriverName, int AIndex, QString& ACaption, TDataHistCmdIx& ACommandIndex);

    // The statement of one button for the table definition ATableDef. Every
    // command but ciGeneralScript works on the definition normalised for the
    // dialect (AReplace renames the old column names key, value, ... to ckey,
    // cvalue, ...). The history suffix is that of connection AConName ("" =
    // default); the alter statements read the existing columns of the target
    // table there. A command the dialect does not offer, or a definition
    // without "create table", gives "". The result is trimmed and a final ";"
    // is removed. AMigration is not used by the texts.
    static QString GetText(TdataMain& ADm, const QString& AConName, const QString& ADriverName, const QString& ATableDef,
                           TDataHistCmdIx ACommandIndex, bool AMigration, bool AReplace);

    // Runs the script ATableDef statement by statement on the migration
    // connection (AMigration) or the default connection, and returns the
    // protocol. A line holding ";" with no "--" before it ends a statement; a
    // comment after that ";" is not sent to the database, and what a last line
    // holds before its comment runs even without a ";". A
    // statement containing "create table" is expanded into the table, its
    // history table and index and the triggers of the dialect, all of which
    // run even when one fails. The script stops after the first statement (or
    // expansion) that failed; the protocol then shows the statement, the
    // driver's message and ">>> Execution aborted".
    static QString ExecuteScript(TdataMain& ADm, const QString& AConName, const QString& ADriverName, const QString& ATableDef,
                                 bool AMigration, bool AReplace);

    // The table line (the last one containing "create table", 0-based index
    // ALine) and the table name (text between "create table" and the first
    // "(", lower-cased and trimmed; "" without "("). False when no line
    // contains "create table".
    static bool ExtractTableName(const QStringList& ALines, int& ALine, QString& ATableName);
    // The first word: the text without leading blanks and control characters,
    // up to its first blank.
    static QString lokStart(const QString& AText);
    // Splits a column line into name (with its leading blanks), type and rest.
    // False when the line is no column (no name and type, or "create table").
    static bool ParseColumnLine(const QString& ALine, QString& AName, QString& AType, QString& ARest);
    // The definition with table line and column lines rewritten for the
    // dialect: types mapped ("sqlite" keeps them and makes every "primary key"
    // "unique"), names renamed with AReplace. Unchanged without "create table".
    static QString NormalizeTableDef(const QString& ADriverName, const QString& ATableDef, bool AReplace);

    // Date format of the dialect ("" for any other name).
    static QString GetDateFormat(const QString& ADriverName);

    // The query of a command's history (parameter k_id: the command's id) on
    // the command history table of connection AConName. ADriverName is not used.
    static QString GetSqlCommandHistStatement(const TdataMain& ADm, const QString& AConName, const QString& ADriverName,
                                              TQyrGeneration AGen);

    // The statement of the items of a lookup list, for the dialect ADriverName
    // ("sqlite", "postgres", "firebird"; any other gives "") and generation
    // AGen: the developer text "_system_lookup_202" (bg302 and later) or
    // "_system_lookup" of ADm, else a built-in statement after the notice
    // "SQL-Texte aus dem Code" (TdataMain::Notice). Its parameters klangid, klangid2 and kname are
    // bound by TQyrComboHelper::FillFromQuery. AName is the list's name.
    static QString RefreshLookup(TdataMain& ADm, const QString& ADriverName, const QString& AName, TQyrGeneration AGen);
};
