// The statements of the history-table generator per dialect, on one example
// table, and the editor's buttons. The data module runs on SQLite: it gives
// the history suffix and, for the alter statements, the existing columns.

#include "tests/data/SysTablesFixture.h"

#include "data/DataHistSql.h"

using namespace qyrtest;
using namespace DataHistCmdIx;

namespace {

// The definition is input text, so most tests never create this table. It has one column with a
// key and one without, the last without a comma, which covers the differences between the
// dialects.
const QString kCustomer = QStringLiteral("create table Customer (\n"
                                         "  id varchar(38) primary key,\n"
                                         "  name text\n"
                                         ");");

// The generator joins its lines with CR LF and puts none after the last, so an expected trailing
// line break needs an empty last entry.
QString Lines(const QStringList& ALines) { return ALines.join(QStringLiteral("\r\n")); }

// The names are matched exactly, including case.
const QStringList kDialects = {QStringLiteral("sqlite"),   QStringLiteral("firebird"), QStringLiteral("mysql"),
                               QStringLiteral("postgres"), QStringLiteral("mssql"),    QStringLiteral("oracle")};

class HistSqlText : public SysTables
{
protected:
    // ADialect picks the syntax and is independent of the SQLite connection behind it. The
    // arguments not offered here stay fixed: default connection, and false for the flag before
    // AReplace.
    QString Text(const QString& ADialect, TDataHistCmdIx ACmd, const QString& ADef = kCustomer, bool AReplace = false)
    {
        return TDataHistSql::GetText(*e->dm, QString(), ADialect, ADef, ACmd, false, AReplace);
    }
};

} // namespace

QYR_SQLITE_TEST_SUITE(HistSqlText);

TEST(HistSqlParse, ColumnLinesSplitIntoNameTypeAndRest)
{
    // Column is the expected return value. The three texts are compared only where it is true.
    struct Case {
        const char* Line;
        bool Column;
        const char* Name;
        const char* Type;
        const char* Rest;
    };
    // The name keeps its indentation, and the type runs to the first blank outside parentheses, so
    // "numeric(10, 2)" stays whole. A comma right after the type moves to the rest: "id int,"
    // gives "int" and ",". Further words go to the rest with a blank after each, hence "not null
    // ".
    const Case cases[] = {
        {"  price numeric(10, 2) not null", true, "  price", "numeric(10, 2)", "not null "},
        {"  price numeric(10, 2) not null,", true, "  price", "numeric(10, 2)", "not null, "},
        {"  id int,", true, "  id", "int", ","},
        {"  name  text", true, "  name", "", "text "},               // two blanks: empty type
        {"  \"my col\" int", true, "  \"my col\"", "int", ""},       // blanks inside quotes belong to the name
        {"  name text", true, "  name", "text", ""},
        {"  id", false, "", "", ""},
        {"  ,", false, "", "", ""},
        {");", false, "", "", ""},
        {"create table x (a int", false, "", "", ""},
    };
    for (const Case& c : cases) {
        QString name, type, rest;
        EXPECT_EQ(TDataHistSql::ParseColumnLine(QLatin1String(c.Line), name, type, rest), c.Column) << c.Line;
        if (!c.Column)
            continue;
        EXPECT_EQ(name, QLatin1String(c.Name)) << c.Line;
        EXPECT_EQ(type, QLatin1String(c.Type)) << c.Line;
        EXPECT_EQ(rest, QLatin1String(c.Rest)) << c.Line;
    }
    // Gives the first word of a line: leading blanks and tabs are skipped, and the text ends at
    // the next blank.
    EXPECT_EQ(TDataHistSql::lokStart(QStringLiteral(" \t id varchar(38)")), QStringLiteral("id"));
}

TEST(HistSqlParse, TableNameFromTheLastCreateTableLine)
{
    int line = -1;
    QString table;
    // Line numbers count from 0, so the result 1 is the second line and not the commented one
    // above it. Capitals and the double blank do not matter, and the name comes back in lower
    // case.
    EXPECT_TRUE(TDataHistSql::ExtractTableName(
        {QStringLiteral("-- create table old (x)"), QStringLiteral("CREATE TABLE  Customer ("), QStringLiteral("  a int")},
        line, table));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(table, QStringLiteral("customer"));
    // Without a "(" the line is still found, but the name is empty. Callers therefore have to
    // check the name as well as the return value.
    EXPECT_TRUE(TDataHistSql::ExtractTableName({QStringLiteral("create table customer")}, line, table));
    EXPECT_EQ(table, QString());
    EXPECT_FALSE(TDataHistSql::ExtractTableName({QStringLiteral("select 1")}, line, table));
}

TEST(HistSqlButtons, CountsAndCellsPerDialect)
{
    // The number is the highest button position, gaps included: postgres has 16 although position
    // 4 is empty. Unknown dialects give 0 and no error.
    const std::pair<const char*, int> counts[] = {{"sqlite", 14}, {"firebird", 12}, {"mysql", 11}, {"postgres", 16},
                                                  {"mssql", 9},   {"oracle", 12},   {"odbc", 0},   {"", 0}};
    for (const auto& [dialect, count] : counts)
        EXPECT_EQ(TDataHistSql::GetButtonCount(QLatin1String(dialect)), count) << dialect;

    struct Cell {
        const char* Dialect;
        int Index;
        const char* Caption; // nullptr: no button
        TDataHistCmdIx Cmd;
    };
    // Positions start at 1. The table covers both ends (0, and 10 for mssql with its 9), the gap
    // at position 4 for sqlite and postgres, and an unknown dialect.
    const Cell cells[] = {
        {"sqlite", 1, "Create Table", ciSqliteCreateTable}, {"firebird", 1, "Create Table", ciGeneralTable},
        {"sqlite", 4, nullptr, ciGeneralTable},            {"postgres", 4, nullptr, ciGeneralTable},
        {"postgres", 5, "Trigger Function", ciFunctionPg},  {"postgres", 11, "Drop Trigger", ciDropTriggerPg},
        {"postgres", 16, "Execute Script", ciGeneralScript}, {"mssql", 4, "Trigger", ciTriggerMsSql},
        {"mssql", 9, "Execute Script", ciGeneralScript},   {"mssql", 10, nullptr, ciGeneralTable},
        {"mysql", 6, "Trigger Update", ciTriggerUpdateMy},  {"oracle", 10, "Alter History", ciGeneralAlterHistory},
        {"firebird", 12, "Execute Script", ciGeneralScript}, {"sqlite", 0, nullptr, ciGeneralTable},
        {"unknown", 1, nullptr, ciGeneralTable},
    };
    for (const Cell& c : cells) {
        // Start values that no cell expects, so a GetButton that returns true without filling both
        // outputs is noticed.
        QString caption = QStringLiteral("untouched");
        TDataHistCmdIx cmd = ciGeneralTrigger;
        const bool found = TDataHistSql::GetButton(QLatin1String(c.Dialect), c.Index, caption, cmd);
        // When there is no button only the return value counts; caption and cmd are not looked at.
        EXPECT_EQ(found, c.Caption != nullptr) << c.Dialect << ' ' << c.Index;
        if (c.Caption) {
            EXPECT_EQ(caption, QLatin1String(c.Caption)) << c.Dialect << ' ' << c.Index;
            EXPECT_EQ(cmd, c.Cmd) << c.Dialect << ' ' << c.Index;
        }
    }
}

TEST(HistSqlButtons, DateFormats)
{
    EXPECT_EQ(TDataHistSql::GetDateFormat(QStringLiteral("mysql")), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    EXPECT_EQ(TDataHistSql::GetDateFormat(QStringLiteral("oracle")), QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    // An unknown dialect gives an empty format here, whereas GetText raises an error for it.
    EXPECT_EQ(TDataHistSql::GetDateFormat(QStringLiteral("odbc")), QString());
}

TEST_P(HistSqlText, TableDefinitionPerDialect)
{
    // The type of name per dialect; sqlite keeps types and has no primary key.
    const std::pair<const char*, const char*> nameTypes[] = {{"firebird", "blob sub_type text"},
                                                             {"mysql", "text"},
                                                             {"postgres", "text"},
                                                             {"mssql", "varchar(8000)"},
                                                             {"oracle", "clob"}};
    for (const auto& [dialect, type] : nameTypes) {
        // Each column line is two blanks, the name with its own indentation, the type and the
        // rest, joined by blanks. "  id" thus ends up four blanks in, and "name text" ends in a
        // blank because its rest is empty.
        EXPECT_EQ(Text(QLatin1String(dialect), ciGeneralTable),
                  Lines({QStringLiteral("create table customer ("), QStringLiteral("    id varchar(38) primary key, "),
                         QStringLiteral("    name %1 ").arg(QLatin1String(type)), QStringLiteral(")")}))
            << dialect;
        // Sqlite has a command of its own for the table. The other dialects answer that one with
        // empty text, just as sqlite does for the general command further down.
        EXPECT_EQ(Text(QLatin1String(dialect), ciSqliteCreateTable), QString()) << dialect;
    }
    // "primary key" turns into "unique" and the type is left alone.
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciSqliteCreateTable),
              Lines({QStringLiteral("create table customer ("), QStringLiteral("    id varchar(38) unique, "),
                     QStringLiteral("    name text "), QStringLiteral(")")}));
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciGeneralTable), QString());
    // Types are mapped by their lower-cased text; others stay lower-cased.
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciGeneralTable,
                   QStringLiteral("create table t (\n  a DATETIME,\n  b Int,\n  c VarChar(5)\n)")),
              Lines({QStringLiteral("create table t ("), QStringLiteral("    a timestamp ,"),
                     QStringLiteral("    b int4 ,"), QStringLiteral("    c varchar(5) "), QStringLiteral(")")}));
}

TEST_P(HistSqlText, HistoryTableAndIndexAreAlikeInEveryDialect)
{
    for (const QString& dialect : kDialects) {
        // Only the start is compared, as the type of name differs by dialect. The key is cut out
        // of the rest "primary key, ", which leaves ", " and so the odd-looking "varchar(38) , ".
        const QString hist = Text(dialect, ciGeneralHistTable);
        EXPECT_TRUE(hist.startsWith(QStringLiteral("create table customer_hist (\r\n    id varchar(38) , \r\n")))
            << dialect.toStdString() << ": " << hist.toStdString();
        EXPECT_FALSE(hist.contains(QStringLiteral("primary"), Qt::CaseInsensitive)) << dialect.toStdString();
        EXPECT_FALSE(hist.contains(QStringLiteral("unique"), Qt::CaseInsensitive)) << dialect.toStdString();
        // The index is on the first column of the definition, which is id here, and its name adds
        // _ix to that of the history table.
        EXPECT_EQ(Text(dialect, ciGeneralHistIndex), QStringLiteral("create index customer_hist_ix on customer_hist (id)"))
            << dialect.toStdString();
        EXPECT_EQ(Text(dialect, ciGeneralDropTable), QStringLiteral("drop table customer"));
        EXPECT_EQ(Text(dialect, ciGeneralDropHistory), QStringLiteral("drop table customer_hist"));
    }
    // No line after the table line: no index.
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciGeneralHistIndex, QStringLiteral("create table t (")), QString());
}

TEST_P(HistSqlText, TriggersPerDialect)
{
    // Column names are joined with " , " and repeated with the prefix new., in the same order, so
    // each value lands in its own column. There is no ";" after the final end.
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciTriggerInsert),
              Lines({QStringLiteral("create trigger customer_trig_insert"), QStringLiteral("  before insert"),
                     QStringLiteral("  on customer"), QStringLiteral("begin"),
                     QStringLiteral("insert into customer_hist"), QStringLiteral("  (id , name )"),
                     QStringLiteral("values"), QStringLiteral("  (new.id , new.name );"), QStringLiteral("end")}));
    // Entry 1 is the second line. It names datechg although kCustomer has no such column: the text
    // is fixed and does not depend on the definition.
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciTriggerUpdate).split(QStringLiteral("\r\n")).value(1),
              QStringLiteral("  before update of datechg"));
    // MySQL gets a single statement without begin and end. The empty last entry stands for the
    // line break at the end of the text.
    EXPECT_EQ(Text(QStringLiteral("mysql"), ciTriggerUpdateMy),
              Lines({QStringLiteral("create trigger customer_trig_update"), QStringLiteral("  before update"),
                     QStringLiteral("  on customer"), QStringLiteral("for each row"),
                     QStringLiteral("insert into customer_hist"), QStringLiteral("  (id , name )"),
                     QStringLiteral("values"), QStringLiteral("  (new.id , new.name );"), QString()}));
    // One trigger serves insert and update, so there is a single command for it.
    EXPECT_EQ(Text(QStringLiteral("firebird"), ciTriggerFb),
              Lines({QStringLiteral("create trigger customer_trig for customer"),
                     QStringLiteral("  before insert or update"), QStringLiteral("as begin"),
                     QStringLiteral("insert into customer_hist"), QStringLiteral("  (id , name )"),
                     QStringLiteral("values"), QStringLiteral("  (new.id , new.name );"), QStringLiteral("end")}));
    // The $customer$ tags quote the body and have to be the same at both ends. "return new" is
    // needed because a row trigger that runs before the change and returns null makes PostgreSQL
    // skip the row.
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciFunctionPg),
              Lines({QStringLiteral("create function customer_trig_proc() returns trigger as $customer$"),
                     QStringLiteral("begin"), QStringLiteral("insert into customer_hist"),
                     QStringLiteral("  (id , name )"), QStringLiteral("values"),
                     QStringLiteral("  (new.id , new.name );"), QStringLiteral("return new;"),
                     QStringLiteral("end;"), QStringLiteral("$customer$ language plpgsql")}));
    // Calls the function by the name created above, so the function has to exist before the
    // trigger is made.
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciTriggerPg),
              Lines({QStringLiteral("create trigger customer_trig before insert or update on customer for each row"),
                     QStringLiteral("  execute procedure customer_trig_proc()")}));
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciDropFunctionPg), QStringLiteral("drop function customer_trig_proc"));
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciDropTriggerPg), QStringLiteral("drop trigger customer_trig on customer"));
    // SQL Server fires once per statement and offers the changed rows as the table inserted. The
    // copy is therefore a select over it, with the prefix i., and covers every row of a multi-row
    // update.
    EXPECT_EQ(Text(QStringLiteral("mssql"), ciTriggerMsSql),
              Lines({QStringLiteral("create trigger customer_trig on customer"), QStringLiteral("  for insert, update"),
                     QStringLiteral("as begin"), QStringLiteral("insert into customer_hist"),
                     QStringLiteral("  (id , name )"), QStringLiteral("select i.id , i.name "),
                     QStringLiteral("  from inserted i;"), QStringLiteral("end")}));
    // Checked in parts only. What matters is the colon in ":new.", which Oracle needs inside the
    // trigger body, and the closing "end;" with its semicolon.
    const QString oracle = Text(QStringLiteral("oracle"), ciTriggerOracle);
    EXPECT_TRUE(oracle.startsWith(QStringLiteral("create or replace trigger customer_trig \r\n")));
    EXPECT_TRUE(oracle.contains(QStringLiteral("  (:new.id , :new.name );")));
    EXPECT_TRUE(oracle.endsWith(QStringLiteral("\r\nend;")));
}

TEST_P(HistSqlText, EmptyLinesInTheColumnListOnlyPostgresSkips)
{
    const QString def = QStringLiteral("create table t (\n  a int,\n\n  b int\n)");
    // The plain list of a definition without empty lines, for comparison with the one below.
    EXPECT_TRUE(Text(QStringLiteral("postgres"), ciFunctionPg).contains(QStringLiteral("(id , name )")));
    EXPECT_TRUE(Text(QStringLiteral("postgres"), ciFunctionPg, def).contains(QStringLiteral("  (new.a , new.b );")));
    EXPECT_TRUE(Text(QStringLiteral("sqlite"), ciTriggerInsert, def).contains(QStringLiteral("  (a ,  , b )")));
}

TEST_P(HistSqlText, ReplaceRenamesIndentedOldColumnNames)
{
    // Holds the old names key, Value and sort with indentation, keyword, which merely begins with
    // one of them, and a last value without indentation.
    const QString def = QStringLiteral("create table data_list_item (\n  key varchar(10),\n  Value text,\n"
                                       "  keyword int,\n  sort int,\nvalue int\n)");
    const QString pg = Text(QStringLiteral("postgres"), ciGeneralTable, def, true);
    // The indented names get a "c" in front, in any capitalisation, and keyword becomes ckeyword
    // with them. The line without indentation keeps its name: "value int" turns into "  value
    // int4".
    EXPECT_EQ(pg, Lines({QStringLiteral("create table data_list_item ("), QStringLiteral("    ckey varchar(10) ,"),
                         QStringLiteral("    cvalue text ,"), QStringLiteral("    ckeyword int4 ,"),
                         QStringLiteral("    csort int4 ,"), QStringLiteral("  value int4 "), QStringLiteral(")")}));
    // The triggers copy the new names.
    EXPECT_TRUE(Text(QStringLiteral("sqlite"), ciTriggerInsert, def, true)
                    .contains(QStringLiteral("  (ckey , cvalue , ckeyword , csort , value )")));
    // Without AReplace nothing is renamed.
    EXPECT_TRUE(Text(QStringLiteral("postgres"), ciGeneralTable, def).contains(QStringLiteral("    key varchar(10) ,")));
}

TEST_P(HistSqlText, AlterAddsTheColumnsTheTableLacks)
{
    // Real tables this time, because the generator compares the definition with the columns found
    // in the database. customer lacks name, and customer_hist lacks both id and name.
    e->Exec(QStringLiteral("create table customer (id varchar(38))"));
    e->Exec(QStringLiteral("create table customer_hist (other int)"));
    // firebird and postgres: every missing column in one statement.
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciGeneralAlterTable),
              Lines({QStringLiteral("alter table customer "), QStringLiteral("  add name text")}));
    // The key is kept even though this is the history table; only the command that creates the
    // history table removes it.
    EXPECT_EQ(Text(QStringLiteral("firebird"), ciGeneralAlterHistory),
              Lines({QStringLiteral("alter table customer_hist "), QStringLiteral("  add id varchar(38) primary key,  "),
                     QStringLiteral("  add name blob sub_type text")}));
    // sqlite and oracle: the first missing column only, its key made unique.
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciGeneralAlterHistory),
              Lines({QStringLiteral("alter table customer_hist "), QStringLiteral("  add id varchar(38) unique")}));
    EXPECT_EQ(Text(QStringLiteral("oracle"), ciGeneralAlterTable),
              Lines({QStringLiteral("alter table customer "), QStringLiteral("  add name clob")}));

    // The columns are read anew on each call, so the same request now finds nothing missing.
    e->Exec(QStringLiteral("alter table customer add name text"));
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciGeneralAlterTable), QString());
    // Nothing to add leaves just the opening line here, without its trailing blank, where sqlite
    // gives empty text.
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciGeneralAlterTable), QStringLiteral("alter table customer"));
    // mysql and mssql offer no alter statement.
    EXPECT_EQ(Text(QStringLiteral("mysql"), ciGeneralAlterTable), QString());
}

TEST_P(HistSqlText, WhatADialectDoesNotOfferOrNoDefinitionGivesEmptyText)
{
    // Has a line that looks like a column but no create table line, so there is no table name to
    // work with.
    const QString noTable = QStringLiteral("select 1;\n  a int");
    for (const QString& dialect : kDialects) {
        // Walks the enum by number and so relies on ciGeneralTable being its first value and
        // ciTriggerOracle its last. A command added outside that range would not be tested here.
        for (int cmd = ciGeneralTable; cmd <= ciTriggerOracle; ++cmd) {
            // The script command returns the text it is given, so it is not empty here.
            if (cmd != ciGeneralScript) {
                EXPECT_EQ(Text(dialect, TDataHistCmdIx(cmd), noTable), QString()) << dialect.toStdString() << cmd;
            }
        }
    }
    // Known commands asked of a dialect that has no use for them give empty text, not an error.
    EXPECT_EQ(Text(QStringLiteral("sqlite"), ciTriggerFb), QString());
    EXPECT_EQ(Text(QStringLiteral("postgres"), ciTriggerInsert), QString());
    EXPECT_EQ(Text(QStringLiteral("oracle"), ciGeneralTrigger), QString());
    // The script is the text itself, trimmed and without its final ";".
    EXPECT_EQ(Text(QStringLiteral("mssql"), ciGeneralScript, QStringLiteral("  select 1;\r\nselect 2; \r\n")),
              QStringLiteral("select 1;\r\nselect 2"));
}

TEST_P(HistSqlText, UnknownDialectOrConnectionIsAnError)
{
    EXPECT_EQ(ErrorOf([&] { Text(QStringLiteral("odbc"), ciGeneralTable); }), QStringLiteral("unknown SQL dialect: odbc"));
    // The dialect is checked first and with its exact spelling, even for the script command, whose
    // text is the same in every dialect.
    EXPECT_EQ(ErrorOf([&] { Text(QStringLiteral("Postgres"), ciGeneralScript); }),
              QStringLiteral("unknown SQL dialect: Postgres"));
    // The history suffix comes from the connection, so an unknown name has to raise instead of
    // falling back to a default.
    EXPECT_EQ(ErrorOf([&] {
                  TDataHistSql::GetText(*e->dm, QStringLiteral("nowhere"), QStringLiteral("sqlite"), kCustomer,
                                        ciGeneralHistTable, false, false);
              }),
              QStringLiteral("unknown connection: nowhere"));
}

TEST_P(HistSqlText, CommandHistoryStatementPerGeneration)
{
    const QString newer = TDataHistSql::GetSqlCommandHistStatement(*e->dm, QString(), QString(), TQyrGeneration::bg303);
    EXPECT_EQ(newer, QStringLiteral("select u.shortname as qyr_shortname, h.datechg as qyr_datechg, h.* from "
                                    "sys_commands_hist h left outer join user_user u on u.user_user_id = h.usrchg "
                                    "where h.sys_commands_id =  :k_id order by h.datechg desc"));
    // The older generation differs only in the name of the column for the changing user. replace()
    // works in place, hence the copy of newer.
    EXPECT_EQ(TDataHistSql::GetSqlCommandHistStatement(*e->dm, QString(), QString(), TQyrGeneration::bg301),
              QString(newer).replace(QStringLiteral("h.usrchg"), QStringLiteral("h.userchg")));
    // This generation takes users from a table in another schema and matches either of two
    // columns. The three blanks before "or" belong to the generated text.
    EXPECT_TRUE(TDataHistSql::GetSqlCommandHistStatement(*e->dm, QString(), QString(), TQyrGeneration::bg303ZORV)
                    .contains(QStringLiteral("velkor.user_user u on u.user_user_id = h.usrchg   or u.userid = h.usrchg")));
    // It runs: the history of a command, newest first.
    const QString sql = TDataHistSql::GetSqlCommandHistStatement(*e->dm, QString(), QString(), TQyrGeneration::bg303);
    // Prepared through the connection itself here, not through its name as in the other calls.
    TQyrParams* q = e->dm->QueryPrepare(e->dm->DefaultCon(), QStringLiteral("hist"), sql);
    q->ParamAsString(QStringLiteral("k_id"), QStringLiteral("C1"));
    // No command C1 has any history, so 0 rows are right. The check is that the database accepts
    // the statement with its tables, columns and the parameter k_id.
    EXPECT_EQ(q->Open()->RecordCount(), 0);
}
