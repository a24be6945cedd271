/*
 * Turns a neutral table definition into the SQL for a table, its history table and the triggers
 * that fill it, and runs whole scripts of such definitions. A driver name is first resolved to a
 * THistDialect, then Normalize rewrites the definition into a TTableDef, and Generate builds a
 * statement from its lines, from the target table's existing columns or from kTemplates. GetText
 * returns one such statement. ExecuteScript splits a script, checks the names of its "create
 * table" statements and only then passes the statements to a TScriptRun, which collects the
 * protocol. Dialect and definition are built anew for each call.
 */
#include "data/DataHistSql.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "data/QyrSystemTables.h"
#include "sql/QyrSqlDialect.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

#include <vector>

using namespace DataHistCmdIx;

namespace {

// ---------------------------------------------------------------------------
// The dialects: what differs between them comes from their SQL dialect.

struct THistButton
{
    const char* Caption; // nullptr: a separator
    TDataHistCmdIx Cmd;
};
// The command is only a filler: GetButton rejects an entry with a null caption before it reads
// Cmd.
constexpr THistButton kGap{nullptr, ciGeneralTrigger};

using TAlterKind = TQyrSqlDialect::THistAlter;
using TTriggers = TQyrSqlDialect::THistTriggers;

// What the history statements need of a dialect: its style (sql/QyrSqlDialect.h)
// and, by its family of triggers, the buttons of the SQL editor, the trigger
// statements it offers and what a "create table" of a script expands into.
struct THistDialect
{
    QString DateFormat;
    std::vector<THistButton> Buttons;
    QList<std::pair<QString, QString>> Types;
    // When set, ColumnList leaves out lines without a first word, so a blank line between columns
    // adds no entry.
    bool SkipEmptyColumns;
    TAlterKind Alter;
    // Also holds the dialect's own "create table" command, because Offers treats only the shared
    // commands as common. ciGeneralTable is therefore refused for SQLite, which has
    // ciSqliteCreateTable instead.
    std::vector<TDataHistCmdIx> Triggers;  // trigger statements offered besides the common ones
    std::vector<TDataHistCmdIx> Expansion; // what a "create table" of a script runs, in order
};

// The buttons of the SQL editor: create, history table and index, the
// dialect's triggers (after a gap when there are several), the drops (with
// the dialect's own), alter where the dialect can add columns, the script.
std::vector<THistButton> Buttons(TDataHistCmdIx ACreate, const std::vector<THistButton>& ATriggers,
                                 const std::vector<THistButton>& AExtraDrops, bool AAlter)
{
    // With two triggers and no alter this gives 11 entries: three create buttons, a gap at 4,
    // triggers at 5 and 6, a gap at 7, drops at 8 and 9, a gap at 10 and the script at 11. These
    // positions are the 1-based indexes that GetButton takes.
    std::vector<THistButton> b{{"Create Table", ACreate},
                               {"History Table", ciGeneralHistTable},
                               {"History Index", ciGeneralHistIndex}};
    if (ATriggers.size() > 1)
        b.push_back(kGap);
    b.insert(b.end(), ATriggers.begin(), ATriggers.end());
    b.insert(b.end(), {kGap, {"Drop Table", ciGeneralDropTable}, {"Drop History", ciGeneralDropHistory}});
    b.insert(b.end(), AExtraDrops.begin(), AExtraDrops.end());
    if (AAlter)
        b.insert(b.end(), {kGap, {"Alter Table", ciGeneralAlterTable}, {"Alter History", ciGeneralAlterHistory}});
    b.insert(b.end(), {kGap, {"Execute Script", ciGeneralScript}});
    return b;
}

// Nothing for a name that is no dialect with history tables. Names are the
// dialects' own, in lower case.
std::optional<THistDialect> FindDialect(const QString& ADriverName)
{
    const TQyrSqlDialect* sql = TQyrSqlDialect::Find(ADriverName);
    // The name must equal the dialect's own name exactly, even if Find returns a dialect for
    // another spelling.
    if (!sql || sql->Name() != ADriverName)
        return std::nullopt;
    const TQyrSqlDialect::THistStyle style = sql->HistStyle();
    // The initialisers are positional and must follow the field order of THistDialect. Buttons,
    // Triggers and Expansion start empty and are filled by the switch below.
    THistDialect d{style.DateFormat, {}, style.Types, style.SkipEmptyColumns, style.Alter, {}, {}};
    const bool alter = style.Alter != TAlterKind::None;
    switch (style.Triggers) {
    case TTriggers::None:
        return std::nullopt;
    case TTriggers::Sqlite:
        d.Buttons = Buttons(ciSqliteCreateTable, {{"Trigger Insert", ciTriggerInsert}, {"Trigger Update", ciTriggerUpdate}},
                            {}, alter);
        d.Triggers = {ciSqliteCreateTable, ciTriggerInsert, ciTriggerUpdate};
        d.Expansion = {ciSqliteCreateTable, ciGeneralHistTable, ciGeneralHistIndex, ciTriggerInsert, ciTriggerUpdate};
        break;
    case TTriggers::Firebird:
        d.Buttons = Buttons(ciGeneralTable, {{"Trigger", ciTriggerFb}}, {}, alter);
        d.Triggers = {ciGeneralTable, ciTriggerFb};
        d.Expansion = {ciGeneralTable, ciGeneralHistTable, ciGeneralHistIndex, ciTriggerFb};
        break;
    case TTriggers::Mysql:
        d.Buttons = Buttons(ciGeneralTable,
                            {{"Trigger Insert", ciTriggerInsertMy}, {"Trigger Update", ciTriggerUpdateMy}}, {}, alter);
        d.Triggers = {ciGeneralTable, ciTriggerInsertMy, ciTriggerUpdateMy};
        d.Expansion = {ciGeneralTable, ciGeneralHistTable, ciGeneralHistIndex, ciTriggerInsertMy, ciTriggerUpdateMy};
        break;
    case TTriggers::Postgres:
        d.Buttons = Buttons(ciGeneralTable, {{"Trigger Function", ciFunctionPg}, {"Trigger", ciTriggerPg}},
                            {{"Drop Function", ciDropFunctionPg}, {"Drop Trigger", ciDropTriggerPg}}, alter);
        d.Triggers = {ciGeneralTable, ciFunctionPg, ciTriggerPg, ciDropFunctionPg, ciDropTriggerPg};
        // The order matters: the triggers write into the history table, and the PostgreSQL trigger
        // names the function, so each object is created before the one that refers to it. The drop
        // commands are offered as buttons but are no part of an expansion.
        d.Expansion = {ciGeneralTable, ciGeneralHistTable, ciGeneralHistIndex, ciFunctionPg, ciTriggerPg};
        break;
    case TTriggers::Mssql:
        d.Buttons = Buttons(ciGeneralTable, {{"Trigger", ciTriggerMsSql}}, {}, alter);
        d.Triggers = {ciGeneralTable, ciTriggerMsSql};
        d.Expansion = {ciGeneralTable, ciGeneralHistTable, ciGeneralHistIndex, ciTriggerMsSql};
        break;
    case TTriggers::Oracle:
        d.Buttons = Buttons(ciGeneralTable, {{"Trigger", ciTriggerOracle}}, {}, alter);
        d.Triggers = {ciGeneralTable, ciTriggerOracle};
        d.Expansion = {ciGeneralTable, ciGeneralHistTable, ciGeneralHistIndex, ciTriggerOracle};
        break;
    }
    return d;
}

// The raising counterpart of FindDialect, for calls that cannot go on without a dialect. The
// button and date format queries use FindDialect and answer with 0, false or "".
THistDialect NeedDialect(const QString& ADriverName)
{
    if (std::optional<THistDialect> d = FindDialect(ADriverName))
        return *std::move(d);
    throw EQyrError(QStringLiteral("unknown SQL dialect: %1").arg(ADriverName));
}

// Statement templates, lines separated by "\n". {T} table, {TH} history table,
// {COLS} column list, {PCOLS} column list with the template's prefix, {IXCOL}
// first word of the line after the table line.
struct TStatementTemplate
{
    TDataHistCmdIx Cmd;
    // Written before each column in {PCOLS}, so that the values come from the changed row: "new.",
    // ":new." for Oracle, or "i.", the alias of "inserted" in the SQL Server trigger.
    const char* Prefix;
    const char* Text;
};

// FinishText and TScriptRun::Exec each cut one final ";". Texts whose body must keep a ";"
// therefore end in two: Oracle's "end;;" becomes "end;", and the MySQL triggers carry an extra ";"
// on a line of their own. In the PostgreSQL function "${T}$" becomes a dollar quote such as
// $customer$, so both places must yield the same tag.
const TStatementTemplate kTemplates[] = {
    {ciGeneralHistIndex, "", "create index {TH}_ix on {TH} ({IXCOL})"},
    {ciTriggerInsert, "new.",
     "create trigger {T}_trig_insert\n  before insert\n  on {T}\nbegin\ninsert into {TH}\n  ({COLS})\nvalues\n"
     "  ({PCOLS});\nend;"},
    {ciTriggerUpdate, "new.",
     "create trigger {T}_trig_update\n  before update of datechg\n  on {T}\nbegin\ninsert into {TH}\n  ({COLS})\n"
     "values\n  ({PCOLS});\nend;"},
    {ciTriggerInsertMy, "new.",
     "create trigger {T}_trig_insert\n  before insert\n  on {T}\nfor each row\ninsert into {TH}\n  ({COLS})\n"
     "values\n  ({PCOLS});\n;"},
    {ciTriggerUpdateMy, "new.",
     "create trigger {T}_trig_update\n  before update\n  on {T}\nfor each row\ninsert into {TH}\n  ({COLS})\n"
     "values\n  ({PCOLS});\n;"},
    {ciTriggerFb, "new.",
     "create trigger {T}_trig for {T}\n  before insert or update\nas begin\ninsert into {TH}\n  ({COLS})\nvalues\n"
     "  ({PCOLS});\nend;"},
    {ciFunctionPg, "new.",
     "create function {T}_trig_proc() returns trigger as ${T}$\nbegin\ninsert into {TH}\n  ({COLS})\nvalues\n"
     "  ({PCOLS});\nreturn new;\nend;\n${T}$ language plpgsql;"},
    {ciTriggerPg, "",
     "create trigger {T}_trig before insert or update on {T} for each row\n  execute procedure {T}_trig_proc();"},
    {ciDropFunctionPg, "", "drop function {T}_trig_proc"},
    {ciDropTriggerPg, "", "drop trigger {T}_trig on {T}"},
    {ciTriggerMsSql, "i.",
     "create trigger {T}_trig on {T}\n  for insert, update\nas begin\ninsert into {TH}\n  ({COLS})\n"
     "select {PCOLS}\n  from inserted i;\nend;"},
    {ciTriggerOracle, ":new.",
     "create or replace trigger {T}_trig \n  before insert or update on {T}\nfor each row\nbegin\ninsert into {TH}\n"
     "  ({COLS})\nvalues\n  ({PCOLS});\nend;;"},
    {ciGeneralDropTable, "", "drop table {T}"},
    {ciGeneralDropHistory, "", "drop table {TH}"},
};

// Null for a command that has no template. Generate turns that into an empty text.
const TStatementTemplate* FindTemplate(TDataHistCmdIx ACmd)
{
    for (const TStatementTemplate& t : kTemplates)
        if (t.Cmd == ACmd)
            return &t;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The definition after normalising.

const QString kCreateTable = QStringLiteral("create table");

// A definition cut into lines. Lines before TableLine are kept and come out again in the create
// statements; the code that reads columns starts at TableLine + 1.
struct TTableDef
{
    QStringList Lines;
    // -1 marks a text without "create table". Valid must be checked before Lines is indexed with
    // it.
    int TableLine = -1;
    QString Table;
    bool Valid() const { return TableLine >= 0; }
};

TTableDef ParseDef(const QString& AText)
{
    TTableDef def;
    def.Lines = SplitLines(AText);
    if (!TDataHistSql::ExtractTableName(def.Lines, def.TableLine, def.Table))
        def.TableLine = -1;
    return def;
}

// The old column names of the first generation → those of the later ones.
QString RenameColumn(QString AName)
{
    // The leading blank ties a match to the start of a word: "  key" becomes "  ckey", while "
    // monkey" stays. It works because ParseColumnLine leaves the indent in the name, so a column
    // that starts at the very beginning of its line is not renamed. A renamed name no longer
    // matches, so a second pass changes nothing.
    static const char* const kRenames[][2] = {{" key", " ckey"},   {" value", " cvalue"}, {" start", " cstart"},
                                              {" sort", " csort"}, {" text", " ctext"},   {" password", " cpassword"}};
    for (const auto& r : kRenames)
        AName = StringReplace(AName, QLatin1String(r[0]), QLatin1String(r[1]), false, true);
    return AName;
}

QString PrimaryKeyToUnique(const QString& AText)
{
    return StringReplace(AText, QStringLiteral("primary key"), QStringLiteral("unique"), true, true);
}

// A type is compared as a whole, in lower case and including its brackets, so "varchar(50)"
// matches only an entry of exactly that text. A type without an entry is returned in lower case;
// with no entries at all the type keeps its case.
QString MapType(const THistDialect& ADialect, const QString& AType)
{
    if (ADialect.Types.empty())
        return AType;
    const QString type = LowerCase(AType);
    for (const auto& [from, to] : ADialect.Types)
        if (type == from)
            return to;
    return type;
}

TTableDef Normalize(const THistDialect& ADialect, const QString& AText, bool AReplace)
{
    TTableDef def = ParseDef(AText);
    if (!def.Valid())
        return def;
    // The table line is rebuilt from the name alone, so whatever follows the "(" on that line is
    // dropped. Columns have to start on the next line.
    def.Lines[def.TableLine] = kCreateTable + u' ' + def.Table + QStringLiteral(" (");
    for (int i = def.TableLine + 1; i < def.Lines.size(); ++i) {
        QString name, type, rest;
        // Lines that are no columns, such as the closing ")", stay as they were.
        if (!TDataHistSql::ParseColumnLine(def.Lines[i], name, type, rest))
            continue;
        if (AReplace)
            name = RenameColumn(name);
        // A dialect without type entries keeps the types and gets "unique" for "primary key"; the
        // others get mapped types and keep the key.
        if (ADialect.Types.empty())
            rest = PrimaryKeyToUnique(rest);
        else
            type = MapType(ADialect, type);
        // The name still carries its own indent, so each normalising adds two blanks: "  id
        // integer" becomes "    id integer ". Readers go through lokStart or ParseColumnLine,
        // which cope with the deeper indent.
        def.Lines[i] = QStringLiteral("  ") + name + u' ' + type + u' ' + rest;
    }
    return def;
}

// The first words of the column lines, each followed by a blank and preceded
// by APrefix, joined by ", ".
QString ColumnList(const THistDialect& ADialect, const TTableDef& ADef, const QString& APrefix)
{
    // Called once without and once with a prefix for the same definition, so the column list and
    // the value list of a trigger match in number and order.
    QStringList entries;
    for (int i = ADef.TableLine + 1; i < ADef.Lines.size(); ++i) {
        // The first word is taken without testing that the line is a column. Each line before the
        // closing ")" has to describe one, since a constraint line such as "primary key (a, b)"
        // would add "primary" to the list.
        const QString word = TDataHistSql::lokStart(ADef.Lines[i]);
        if (word.startsWith(u')'))
            break;
        if (word.isEmpty() && ADialect.SkipEmptyColumns)
            continue;
        // For the columns id and name and the prefix "new." the result is "new.id , new.name ".
        entries << APrefix + word + u' ';
    }
    return entries.join(QStringLiteral(", "));
}

QString IndexColumn(const TTableDef& ADef)
{
    // The index covers the first column only, so the definition should begin with the column by
    // which history is looked up.
    return ADef.TableLine + 1 < ADef.Lines.size() ? TDataHistSql::lokStart(ADef.Lines[ADef.TableLine + 1]) : QString();
}

// Replaces the {tokens} of ATemplate in one pass, so that a value holding a
// token's text stays as it is.
QString FillTemplate(const QString& ATemplate, const QList<std::pair<QString, QString>>& AValues)
{
    QString out;
    qsizetype i = 0;
    while (i < ATemplate.size()) {
        bool replaced = false;
        if (ATemplate.at(i) == u'{') {
            // The tokens include the closing brace, so "{T}" cannot match the start of "{TH}" and
            // their order in the list does not matter. With {T} = customer, "drop table {T}"
            // becomes "drop table customer". A "{" that begins no token is copied like any other
            // character.
            for (const auto& [token, value] : AValues) {
                if (QStringView(ATemplate).mid(i).startsWith(token)) {
                    out += value;
                    i += token.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += ATemplate.at(i++);
    }
    return out;
}

QString TemplateText(const THistDialect& ADialect, const TTableDef& ADef, const TStatementTemplate& ATemplate,
                     const QString& AHistExt)
{
    // Without a line after the table line there is no column to index, so no statement is made.
    if (ATemplate.Cmd == ciGeneralHistIndex && ADef.TableLine + 1 >= ADef.Lines.size())
        return QString();
    const QString text = FillTemplate(
        QLatin1String(ATemplate.Text),
        {{QStringLiteral("{TH}"), ADef.Table + AHistExt},
         {QStringLiteral("{T}"), ADef.Table},
         {QStringLiteral("{COLS}"), ColumnList(ADialect, ADef, QString())},
         {QStringLiteral("{PCOLS}"), ColumnList(ADialect, ADef, QLatin1String(ATemplate.Prefix))},
         {QStringLiteral("{IXCOL}"), IndexColumn(ADef)}});
    // The templates hold plain "\n"; splitting and joining gives them the same line ends as the
    // texts made from the definition.
    return JoinLinesCrLf(text.split(u'\n'));
}

QString HistTableText(const TTableDef& ADef, const QString& AHistExt)
{
    QStringList lines = ADef.Lines;
    lines[ADef.TableLine] = kCreateTable + u' ' + ADef.Table + AHistExt + QStringLiteral(" (");
    // The history table holds one row per change, so the same key occurs many times, and a key or
    // unique constraint would refuse the second copy. "unique" is removed as well because
    // Normalize may have put it in place of "primary key".
    for (int i = ADef.TableLine; i < lines.size(); ++i)
        lines[i] = StringReplace(StringReplace(lines[i], QStringLiteral("primary key"), QString(), true, true),
                                 QStringLiteral("unique"), QString(), true, true);
    return JoinLinesCrLf(lines);
}

// The columns of the definition the target table lacks, as "  add name type rest".
QStringList MissingColumns(TdataMain& ADm, const THistDialect& ADialect, const TTableDef& ADef, const QString& AConName,
                           const QString& ATarget)
{
    QStringList existing;
    ADm.ColumnNames(AConName, ATarget, existing);
    // Both sides are compared in lower case, as a database may report its column names in upper
    // case.
    for (QString& c : existing)
        c = LowerCase(c);
    QStringList adds;
    for (int i = ADef.TableLine + 1; i < ADef.Lines.size(); ++i) {
        QString name, type, rest;
        if (!TDataHistSql::ParseColumnLine(ADef.Lines[i], name, type, rest))
            continue;
        name = Trim(LowerCase(name));
        if (existing.contains(name))
            continue;
        // Normalize has replaced "primary key" only for dialects without type entries; here it is
        // also replaced for a dialect that maps types but adds one column at a time.
        if (ADialect.Alter == TAlterKind::OneColumn)
            rest = PrimaryKeyToUnique(rest);
        // The type was already mapped by Normalize and is mapped once more here, so the result of
        // one entry must not be the source of another with a different result. The three-argument
        // form of arg fills all places at once, so a "%1" within a value stays text.
        adds << QStringLiteral("  add %1 %2 %3").arg(name, MapType(ADialect, type), rest);
    }
    return adds;
}

QString WithoutFinalComma(QString AText)
{
    if (AText.endsWith(u','))
        AText.chop(1);
    return AText;
}

QString AlterText(TdataMain& ADm, const THistDialect& ADialect, const TTableDef& ADef, const QString& AConName,
                  const QString& ATarget)
{
    const QStringList adds = MissingColumns(ADm, ADialect, ADef, AConName, ATarget);
    const QString head = QStringLiteral("alter table ") + ATarget + u' ';
    // A Columns dialect takes all missing columns in one statement. Each line still has the comma
    // of its place in the definition, so the last one has to lose it. Trim must come first,
    // because line ends and the blank from ParseColumnLine may follow that comma.
    if (ADialect.Alter == TAlterKind::Columns)
        return WithoutFinalComma(Trim(JoinLinesCrLf(QStringList{head} + adds))) + CrLf();
    if (adds.isEmpty())
        return QString();
    // Only the first missing column is added per statement. Once it has run, the next request
    // reads the columns again and yields the following one.
    return WithoutFinalComma(Trim(JoinLinesCrLf({head, adds.first()})));
}

// Keeps a command of another dialect from producing text: kTemplates is shared by all dialects, so
// FindTemplate alone would return a MySQL trigger for Oracle.
bool Offers(const THistDialect& ADialect, TDataHistCmdIx ACmd)
{
    switch (ACmd) {
    case ciGeneralHistTable:
    case ciGeneralHistIndex:
    case ciGeneralDropTable:
    case ciGeneralDropHistory:
    case ciGeneralScript:
        return true;
    case ciGeneralAlterTable:
    case ciGeneralAlterHistory:
        return ADialect.Alter != TAlterKind::None;
    default:
        return std::find(ADialect.Triggers.begin(), ADialect.Triggers.end(), ACmd) != ADialect.Triggers.end();
    }
}

// The raw text of one statement of a normalised definition.
QString Generate(TdataMain& ADm, const THistDialect& ADialect, const TTableDef& ADef, TDataHistCmdIx ACmd, const QString& AConName,
                 const QString& AHistExt)
{
    // The functions below index Lines with TableLine without a check of their own and rely on this
    // one.
    if (!ADef.Valid() || !Offers(ADialect, ACmd))
        return QString();
    switch (ACmd) {
    case ciGeneralTable:
    case ciSqliteCreateTable:
        return JoinLinesCrLf(ADef.Lines);
    case ciGeneralHistTable:
        return HistTableText(ADef, AHistExt);
    case ciGeneralAlterTable:
        return AlterText(ADm, ADialect, ADef, AConName, ADef.Table);
    case ciGeneralAlterHistory:
        return AlterText(ADm, ADialect, ADef, AConName, ADef.Table + AHistExt);
    default:
        break;
    }
    const TStatementTemplate* templ = FindTemplate(ACmd);
    // ciGeneralScript passes Offers but has no template, so it ends here as an empty text; GetText
    // handles that command before it gets this far.
    return templ ? TemplateText(ADialect, ADef, *templ, AHistExt) : QString();
}

// Trimming comes first so that a ";" before trailing line ends is found. Only one ";" is removed,
// which the templates with a doubled ending count on.
QString FinishText(const QString& AText)
{
    QString text = Trim(AText);
    if (text.endsWith(u';'))
        text.chop(1);
    return text;
}

TQyrDbCon& NamedCon(const TdataMain& ADm, const QString& AConName)
{
    TQyrDbCon* con = ADm.GetQyrDbCon(AConName);
    if (!con)
        throw EQyrError(QStringLiteral("unknown connection: %1").arg(AConName));
    return *con;
}

// ---------------------------------------------------------------------------
// Scripts.

// A line ends a statement when it holds ";" and no "--" stands before it.
bool EndsStatement(const QString& ALine)
{
    const qsizetype semi = ALine.indexOf(u';');
    if (semi < 0)
        return false;
    // "select 1; -- note" ends a statement, since the ";" stands at 8 and the "--" at 10; "-- a;
    // b" does not. Quotes are not taken into account, and a ";" in mid-line ends the statement
    // only at the end of that line, so "a; b" stays one statement.
    const qsizetype dash = ALine.indexOf(QStringLiteral("--"));
    return dash < 0 || dash > semi;
}

// Whether a statement holds anything but blanks and "--" comments.
bool HasStatementText(const QStringList& ALines)
{
    for (const QString& line : ALines) {
        // Without a comment indexOf gives -1, and left(-1) returns the whole line.
        const QString code = Trim(line.left(line.indexOf(QStringLiteral("--"))));
        if (!code.isEmpty() && code != u";")
            return true;
    }
    return false;
}

QStringList SplitStatements(const QString& AScript)
{
    QStringList statements;
    QStringList current;
    // The added ";" closes a last statement written without one. After a script that ends with a
    // line break it forms a statement of its own, ";", which TScriptRun::Exec skips.
    for (const QString& line : SplitLines(AScript + u';')) {
        current << line;
        if (EndsStatement(line)) {
            statements << JoinLinesCrLf(current);
            current.clear();
        }
    }
    // The appended ";" ends the last statement unless a comment hides it; what
    // the last line then holds before its comment still runs.
    if (HasStatementText(current))
        statements << JoinLinesCrLf(current);
    return statements;
}

// The phrase counts anywhere in the statement, even in a comment, and with exactly one blank
// between the words. It cannot span two lines, as the lines are joined with CR LF, so
// ExtractTableName finds a table line in each statement accepted here.
bool NeedsExpansion(const QString& AStatement)
{
    return UpperCase(AStatement).contains(QStringLiteral("CREATE TABLE"));
}

bool IsPlainIdentifier(const QString& AName)
{
    // An empty name does not match either, so a "create table" without "(", whose name is read as
    // "", is refused. Quoted names and names with a schema, such as "a.b", are refused too.
    static const QRegularExpression rx(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return rx.match(AName).hasMatch();
}

void CheckPlainIdentifier(const QString& AName)
{
    if (!IsPlainIdentifier(AName))
        throw EQyrError(QStringLiteral("invalid identifier: %1").arg(AName));
}

// The names an expansion writes into its statements: table, history table,
// the first words of the column lines and the index column.
void CheckExpansionNames(const TTableDef& ADef, const QString& AHistExt)
{
    CheckPlainIdentifier(ADef.Table);
    CheckPlainIdentifier(ADef.Table + AHistExt);
    // Checked apart from the loop, which stops at ")" without testing it. With ")" directly after
    // the table line, IndexColumn would give ")" and the index statement would contain it.
    if (const QString ix = IndexColumn(ADef); !ix.isEmpty())
        CheckPlainIdentifier(ix);
    for (int i = ADef.TableLine + 1; i < ADef.Lines.size(); ++i) {
        const QString word = TDataHistSql::lokStart(ADef.Lines[i]);
        if (word.startsWith(u')'))
            break;
        if (!word.isEmpty())
            CheckPlainIdentifier(word);
    }
}

// A comment after the ";" that ends a statement is no part of it (drivers
// would take it for a second statement).
QString WithoutEndComment(const QString& AText)
{
    const qsizetype semi = AText.lastIndexOf(u';');
    if (semi < 0)
        return AText;
    const QString tail = AText.mid(semi + 1);
    // A line break after the last ";" means that more than an end comment may follow, so the text
    // is left whole.
    if (tail.contains(u'\n') || tail.contains(u'\r') || !Trim(tail).startsWith(QStringLiteral("--")))
        return AText;
    return AText.left(semi + 1);
}

// Runs the statements of one script on one connection and collects the protocol. It holds
// references only, so data module and connection must outlive it.
class TScriptRun
{
public:
    TScriptRun(TdataMain& ADm, TQyrDbCon& ACon) : FDm(ADm), FCon(ACon) {}

    // One statement; false when it failed.
    bool Exec(const QString& AText)
    {
        QString text = Trim(AText);
        if (text == u";")
            return true;
        // Logged before the comment and the final ";" are cut, so the protocol shows the statement
        // as it was written.
        FProtocol << text << QString();
        // The comment has to go first, as the final ";" is at the end of the text only after that:
        // "delete from a; -- all" becomes "delete from a;" and then "delete from a".
        text = WithoutEndComment(text);
        if (text.endsWith(u';'))
            text.chop(1);
        // The statements of an expansion run on after one failed: inside an
        // open PostgreSQL transaction each runs within a savepoint.
        const QString name = QStringLiteral("command");
        int rows = 0;
        QString error;
        const bool ok = FCon.RunTolerant(
            [&] {
                FDm.QueryPrepare(&FCon, name, text);
                rows = FDm.QueryExecute(&FCon, name);
            },
            &error);
        // Closed after success and failure alike, because the next statement uses the same query
        // name.
        FDm.QueryClose(&FCon, name);
        if (ok)
            FProtocol << QStringLiteral(">>> Rows affected: %1").arg(rows) << QString()
                      << QStringLiteral("------------------------");
        else
            FProtocol << QStringLiteral(">>> Error: ") + error << QStringLiteral(">>> Execution aborted");
        return ok;
    }

    QString Protocol() const { return JoinLinesCrLf(FProtocol); }

private:
    TdataMain& FDm;
    TQyrDbCon& FCon;
    QStringList FProtocol;
};

} // namespace

// ---------------------------------------------------------------------------

int TDataHistSql::GetButtonCount(const QString& ADriverName)
{
    const std::optional<THistDialect> d = FindDialect(ADriverName);
    return d ? int(d->Buttons.size()) : 0;
}

bool TDataHistSql::GetButton(const QString& ADriverName, int AIndex, QString& ACaption, TDataHistCmdIx& ACommandIndex)
{
    const std::optional<THistDialect> d = FindDialect(ADriverName);
    if (!d || AIndex < 1 || AIndex > int(d->Buttons.size()))
        return false;
    // The index is 1-based for callers and within range here, so 1 reads element 0.
    const THistButton& b = d->Buttons[size_t(AIndex - 1)];
    if (!b.Caption)
        return false;
    ACaption = QLatin1String(b.Caption);
    ACommandIndex = b.Cmd;
    return true;
}

QString TDataHistSql::GetText(TdataMain& ADm, const QString& AConName, const QString& ADriverName, const QString& ATableDef,
                              TDataHistCmdIx ACommandIndex, bool AMigration, bool AReplace)
{
    Q_UNUSED(AMigration);
    const THistDialect dialect = NeedDialect(ADriverName);
    // The script command returns the text as typed, without normalising it. It comes before
    // NamedCon, so an unknown connection name raises no error for it.
    if (ACommandIndex == ciGeneralScript)
        return FinishText(ATableDef);
    const QString histExt = NamedCon(ADm, AConName).HistExt();
    const TTableDef def = Normalize(dialect, ATableDef, AReplace);
    return FinishText(Generate(ADm, dialect, def, ACommandIndex, AConName, histExt));
}

QString TDataHistSql::ExecuteScript(TdataMain& ADm, const QString& AConName, const QString& ADriverName, const QString& ATableDef,
                                    bool AMigration, bool AReplace)
{
    const THistDialect dialect = NeedDialect(ADriverName);
    // AConName supplies only the history suffix; the statements run on the connection chosen below
    // by AMigration.
    const QString histExt = NamedCon(ADm, AConName).HistExt();
    TQyrDbCon* con = AMigration ? ADm.MigCon() : ADm.DefaultCon();
    if (!con)
        throw EQyrError(AMigration ? QStringLiteral("not connected: no migration database")
                                   : QStringLiteral("not connected: no default connection"));

    const QStringList statements = SplitStatements(ATableDef);
    // All expansions are checked in a pass of their own, before the first statement runs. Checking
    // inside the loop below would leave a script half done when a later name is refused.
    for (const QString& statement : statements)
        if (NeedsExpansion(statement))
            CheckExpansionNames(Normalize(dialect, statement, AReplace), histExt);

    TScriptRun run(ADm, *con);
    for (const QString& statement : statements) {
        bool ok = true;
        if (NeedsExpansion(statement)) {
            const TTableDef def = Normalize(dialect, statement, AReplace);
            // Exec must stay on the left of &&. With "ok && run.Exec(...)" the first failure would
            // skip the remaining statements of the expansion, while here they all run and ok still
            // remembers the failure.
            for (TDataHistCmdIx cmd : dialect.Expansion)
                ok = run.Exec(Generate(ADm, dialect, def, cmd, AConName, histExt)) && ok;
        } else {
            ok = run.Exec(statement);
        }
        if (!ok)
            break;
    }
    return run.Protocol();
}

bool TDataHistSql::ExtractTableName(const QStringList& ALines, int& ALine, QString& ATableName)
{
    // Searching from the end makes the last matching line win, so a comment further up that
    // mentions "create table" does not hide the real one.
    for (int i = int(ALines.size()) - 1; i >= 0; --i) {
        const QString line = LowerCase(ALines[i]);
        const qsizetype at = line.indexOf(kCreateTable);
        if (at < 0)
            continue;
        ALine = i;
        const qsizetype from = at + kCreateTable.size();
        const qsizetype paren = line.indexOf(u'(');
        // For "Create Table Customer (" the phrase ends at 12 and the "(" stands at 22, so the ten
        // characters between them are trimmed to "customer". Without "(" paren is -1, and the name
        // becomes "".
        ATableName = paren > from ? Trim(line.mid(from, paren - from)) : QString();
        return true;
    }
    return false;
}

QString TDataHistSql::lokStart(const QString& AText)
{
    // Trimming first makes the indent irrelevant: "    id integer" gives "id", and a text without
    // a blank is returned whole.
    const QString text = TrimLeft(AText);
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : text.left(blank);
}

bool TDataHistSql::ParseColumnLine(const QString& ALine, QString& AName, QString& AType, QString& ARest)
{
    // The added blank ends a type that is the last word of the line, so "  id integer" still gives
    // the type "integer", with an empty rest.
    const QString s = ALine + u' ';
    bool seen = false, quoted = false, bracketed = false;
    qsizetype nameEnd = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'(')
            bracketed = true;
        else if (c == u')')
            bracketed = false;
        // Leading blanks, quotes, brackets and commas do not start a name, so an empty line or a
        // lone ")" never gets past the next test.
        if (c != u' ' && c != u'"' && c != u'(' && c != u')' && c != u',')
            seen = true;
        // Within quotes or brackets blanks and commas separate nothing, so "  price
        // decimal(10,2)," gives the name "  price", the type "decimal(10,2)" and the rest ",".
        if (!seen || quoted || bracketed)
            continue;
        if (c == u' ' && nameEnd < 0) {
            nameEnd = i;
            AName = s.left(i);
        } else if (nameEnd >= 0 && (c == u' ' || c == u',')) {
            // The type begins right after the single blank that ended the name. A second blank
            // there gives an empty type and moves the type's text into the rest.
            AType = s.mid(nameEnd + 1, i - nameEnd - 1);
            ARest = c == u',' ? QStringLiteral(",") : s.mid(i + 1);
            // The outputs are already set when the line turns out to be the table line, so callers
            // may use them only after true.
            return !ContainsText(ALine, kCreateTable);
        }
    }
    return false;
}

QString TDataHistSql::NormalizeTableDef(const QString& ADriverName, const QString& ATableDef, bool AReplace)
{
    const TTableDef def = Normalize(NeedDialect(ADriverName), ATableDef, AReplace);
    // Without a table line the caller gets its own text back, line ends included.
    return def.Valid() ? JoinLinesCrLf(def.Lines) : ATableDef;
}

QString TDataHistSql::GetDateFormat(const QString& ADriverName)
{
    const std::optional<THistDialect> d = FindDialect(ADriverName);
    return d ? d->DateFormat : QString();
}

QString TDataHistSql::GetSqlCommandHistStatement(const TdataMain& ADm, const QString& AConName, const QString& ADriverName,
                                                 TQyrGeneration AGen)
{
    Q_UNUSED(ADriverName);
    const TQyrDbCon& con = NamedCon(ADm, AConName);
    // The generations differ in the user table's columns and in the name of the change column, but
    // each query returns qyr_shortname and qyr_datechg, so a reader needs no case of its own. The
    // outer join keeps history rows whose user is not found, and the newest change comes first.
    QString format;
    switch (AGen) {
    case TQyrGeneration::bg302:
    case TQyrGeneration::bg303:
        format = QStringLiteral("select u.shortname as qyr_shortname, h.datechg as qyr_datechg, h.* from %1 h left "
                                "outer join user_user u on u.user_user_id = h.usrchg where h.%2 =  :k_id order by "
                                "h.datechg desc");
        break;
    case TQyrGeneration::bg303ZORV:
        format = QStringLiteral("select u.bezeichnung as qyr_shortname, h.datechg as qyr_datechg, h.* from %1 h left "
                                "outer join velkor.user_user u on u.user_user_id = h.usrchg   or u.userid = h.usrchg "
                                "where h.%2 =  :k_id order by h.datechg desc");
        break;
    default:
        format = QStringLiteral("select u.shortname as qyr_shortname, h.datechg as qyr_datechg, h.* from %1 h left "
                                "outer join user_user u on u.user_user_id = h.userchg where h.%2 =  :k_id order by "
                                "h.datechg desc");
        break;
    }
    // Both names are written into the text because table and column names cannot be bound as
    // parameters; only k_id is left for binding.
    return format.arg(con.CommandTableHist(), con.CommandTableId());
}

QString TDataHistSql::RefreshLookup(TdataMain& ADm, const QString& ADriverName, const QString& AName, TQyrGeneration AGen)
{
    Q_UNUSED(AName);   // the list's name is the parameter kname
    using namespace QyrGeneration;
    const bool newNames = AGen == bg302 || AGen == bg303 || AGen == bg303ZORV;
    QString sql;
    if (ADm.DefaultCon()) {
        TQyrSystemTables tables(ADm);
        // A failed read is tolerated and leaves sql empty, which leads to the built-in statement
        // below just like a missing text or a missing default connection.
        ADm.DefaultCon()->RunTolerant([&] {
            sql = tables.GetSqlTextFromDevtext(newNames ? QStringLiteral("_system_lookup_202")
                                                        : QStringLiteral("_system_lookup"));
        });
    }
    if (!sql.isEmpty())
        return sql;

    ADm.Notice(QStringLiteral("Hinweis"), QStringLiteral("SQL-Texte aus dem Code"));
    // Find's result is taken without the exact name comparison of FindDialect, and no history
    // triggers are required, so the lookup does not depend on history support.
    const TQyrSqlDialect* dialect = TQyrSqlDialect::Find(ADriverName);
    return dialect ? dialect->LookupItemsSql(newNames) : QString();
}
