/*
 * Reads and writes the program's own tables (commands, developer texts, memos, list definitions)
 * through the connections of the data module. Nearly every method takes the same path: get a
 * connection, pick table and column names by its generation, prepare a statement under a query
 * name, bind the values, then open or execute it. Values travel as parameters, while table and
 * column names are spliced into the text. Stored statements pass through ReplaceSqlFunction before
 * they are handed on or run, except history templates, which FillHistTemplate completes.
 */
#include "data/QyrSystemTables.h"

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "sql/QyrSchema.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "data/QyrDataCache.h"
#include "base/QyrTextExpander.h"
#include "data/DataHistSql.h"
#include "data/QyrComboHelper.h"

#include <QFile>

namespace {

using namespace QyrGeneration;

// The reads, the count and the write of commands share this query name. WriteCommand therefore
// takes the count out of its dataset before it prepares the next statement.
const QString kCommandQuery = QStringLiteral("command");

bool IsZorv(TQyrGeneration AGen) { return AGen == bg303ZORV; }

// "velkor." before the system tables of the bg303ZORV generation.
QString Velkor(TQyrGeneration AGen, const char* ATable)
{
    return (IsZorv(AGen) ? QStringLiteral("velkor.") : QString()) + QString::fromLatin1(ATable);
}

// Null and empty text come out alike, so one isEmpty test at the callers covers both.
QString Text(const QVariant& AValue) { return AValue.isNull() ? QString() : AValue.toString(); }

// A column value as text; date-times in the process's format.
QString FieldText(const TQyrDataSet* ADs, int AField)
{
    const QVariant v = ADs->Value(AField);
    if (v.metaType().id() == QMetaType::QDateTime)
        return DateTimeToStr(DateTimeFromQDateTime(v.toDateTime()));
    return Text(v);
}

// Fills the three "%s" of a history template: table, key column, and the key
// value, which becomes the parameter (a quoted '%s' loses its quotes).
QString FillHistTemplate(const QString& ATemplate, const QString& ATable, const QString& AKey)
{
    QString result;
    int placeholder = 0;
    const qsizetype n = ATemplate.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A single pass over the template, so a "%s" inside an inserted name is not filled again.
        // Other percent signs, and each "%s" after the third, are copied as they stand.
        if (ATemplate.at(i) == QLatin1Char('%') && i + 1 < n && ATemplate.at(i + 1) == QLatin1Char('s') &&
            placeholder < 3) {
            ++placeholder;
            ++i;
            if (placeholder == 1) {
                result += ATable;
            } else if (placeholder == 2) {
                result += AKey;
            } else {
                // Looks back at the text already built and ahead in the template. For "= '%s'
                // order" the opening quote is chopped off the result and the closing one skipped,
                // which gives "= :khistkey  order". Left inside quotes, the name would be a string
                // literal and not a parameter.
                const bool quoted = result.endsWith(QLatin1Char('\'')) && i + 1 < n &&
                                    ATemplate.at(i + 1) == QLatin1Char('\'');
                if (quoted) {
                    result.chop(1);
                    ++i;
                }
                // The trailing space keeps the parameter name apart from whatever follows in the
                // template.
                result += QLatin1Char(':') + TQyrSystemTables::HistKeyParam() + QLatin1Char(' ');
            }
        } else {
            result += ATemplate.at(i);
        }
    }
    return result;
}

// The code of the built-in command xlive.
const QString& XliveLine()
{
    static const QString line = QStringLiteral("#frm  c=\"xlive - live execution of QYL commands\"  y=live");
    return line;
}

}  // namespace

TQyrSystemTables::TQyrSystemTables(TdataMain& ADataMain) : FDm(ADataMain) {}

// Raises instead of returning null, so callers use the result unchecked. Con does the same for a
// named connection.
TQyrDbCon& TQyrSystemTables::DefaultCon() const
{
    if (!FDm.DefaultCon())
        throw EQyrError(QStringLiteral("not connected: no default connection"));
    return *FDm.DefaultCon();
}

TQyrDbCon& TQyrSystemTables::Con(const QString& AQyrConName) const
{
    TQyrDbCon* con = FDm.GetQyrDbCon(AQyrConName);
    if (!con)
        throw EQyrError(QStringLiteral("unknown connection: %1").arg(AQyrConName));
    return *con;
}

// The user identity written to the change columns. It must suit the connection that is written to,
// since the generations identify a user differently.
QString TQyrSystemTables::ChangeUser(const TQyrDbCon& ACon) const
{
    return IsZorv(ACon.QyrGen()) ? FDm.UserId() : FDm.UserGuid();
}

// ---------------------------------------------------------------------------
// Commands

bool TQyrSystemTables::GetCommand(const QString& AName, QStringList& ACode)
{
    // xlive never reaches the table; its line joins what the list holds.
    if (AName == QLatin1String("xlive")) {
        ACode.append(XliveLine());
        return true;
    }
    QString code;
    const bool found = GetCommandText(AName, code);
    // Unlike the xlive branch, this replaces what the list held, also when the command was not
    // found.
    ACode = SplitLines(code);
    return found;
}

bool TQyrSystemTables::GetCommandText(const QString& AName, QString& ACode)
{
    return ReadCommandCode(AName, nullptr, ACode);
}

bool TQyrSystemTables::GetCommandAscii(const QString& AName, QByteArray& AAscii, QString& ACode)
{
    return ReadCommandCode(AName, &AAscii, ACode);
}

// Shared reader behind GetCommandText and GetCommandAscii; a non-null AAscii asks the dialect for
// the byte form. The xlive branch and the ordinary query below fill ACode alone, so a caller of
// GetCommandAscii must be ready to find the code there.
bool TQyrSystemTables::ReadCommandCode(const QString& AName, QByteArray* AAscii, QString& ACode)
{
    if (AAscii)
        AAscii->clear();
    if (AName == QLatin1String("xlive")) {
        ACode = XliveLine();
        return true;
    }
    TQyrDbCon& con = DefaultCon();
    // The table name cannot be bound as a parameter and goes into the text, hence the check. The
    // command name is bound.
    CheckSqlIdentifier(con.CommandTable());
    const QString sql = QStringLiteral("select code from %1 where name = :name").arg(con.CommandTable());
    // A command may be megabytes of text: the dialect reads it without the
    // driver's copies where it can.
    bool found = false;
    const QSqlDatabase db = con.StatementDatabase(TQyrQueryType::qtMain);
    const QString param = QStringLiteral("name");
    // Two answers come back: the return value says whether the dialect did the read at all, found
    // whether the row exists. True with found still false is a final "no such command" and must
    // not fall through to the query below.
    if (AAscii ? con.Dialect().ReadLongAscii(db, sql, param, AName, *AAscii, ACode, found)
               : con.Dialect().ReadLongText(db, sql, param, AName, ACode, found))
        return found;
    TQyrParams* q = QueryPrepare(&con, kCommandQuery, sql, TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("name"), AName);
    TQyrDataSet* ds = QueryOpen(&con, kCommandQuery, true);
    // A row whose code is null still counts as found, with empty text. Only a missing row gives
    // false.
    if (ds->Active() && !ds->Eof()) {
        ACode = Text(ds->Value(0));
        found = true;
    } else {
        ACode.clear();
    }
    ds->Close();
    return found;
}

bool TQyrSystemTables::WriteCommand(const QString& AQyrConName, const QString& AId, const QString& AName,
                                    const QString& ACode, const QString& AParent, QChar AMode, QDateTime& ADateChg)
{
    // 'I' inserts, 'U' updates and 'A' lets the table decide. Any other mode is refused before a
    // connection is looked up.
    if (AMode != QLatin1Char('A') && AMode != QLatin1Char('I') && AMode != QLatin1Char('U'))
        return false;
    TQyrDbCon& con = Con(AQyrConName);
    const QString table = con.CommandTable();
    const QString keyCol = con.CommandTableId();
    CheckSqlIdentifier(table);
    CheckSqlIdentifier(keyCol);

    QChar mode = AMode;
    // Resolves 'A' by counting rows with this id: 1 row makes it 'U', 0 rows make it 'I'. A caller
    // using 'A' must still pass the stored change date, because the update compares it.
    if (mode == QLatin1Char('A')) {
        TQyrParams* count = QueryPrepare(
            &con, kCommandQuery, QStringLiteral("select count(*) from %1 where %2 = :id").arg(table, keyCol),
            TQyrQueryType::qtMain, false);
        count->ParamAsString(QStringLiteral("id"), AId);
        TQyrDataSet* ds = QueryOpen(&con, kCommandQuery, true);
        const qint64 rows = ds->Active() && !ds->Eof() ? ds->Value(0).toLongLong() : 0;
        mode = rows > 0 ? QLatin1Char('U') : QLatin1Char('I');
    }

    // Only the column name differs by generation; the parameter is :usrchg in both statements, so
    // the binding below needs no case.
    const QString userCol = con.QyrGen() == bg301 ? QStringLiteral("userchg") : QStringLiteral("usrchg");
    // The update matches on id and on the old change date. If someone else saved the command in
    // between, datechg differs, no row is hit and the method returns false instead of overwriting
    // that change.
    QString sql;
    if (mode == QLatin1Char('I'))
        sql = QStringLiteral("insert into %1 (%2, name, code, parent, %3, datechg, progchg) values "
                             "(:id, :name, :code, :parent, :usrchg, :datechg, :progchg)")
                  .arg(table, keyCol, userCol);
    else
        sql = QStringLiteral("update %1 set name = :name, code = :code, parent = :parent, datechg = :datechg, "
                             "%3 = :usrchg, progchg = :progchg where %2 = :id and datechg = :olddate")
                  .arg(table, keyCol, userCol);

    TQyrParams* q = QueryPrepare(&con, kCommandQuery, sql, TQyrQueryType::qtMain, false);
    // Must come before ADateChg is overwritten below, or the update would look for the new stamp
    // and match nothing. The insert has no :olddate.
    if (mode == QLatin1Char('U'))
        q->ParamAsDateTime(QStringLiteral("olddate"), ADateChg);
    q->ParamAsString(QStringLiteral("id"), AId);
    q->ParamAsString(QStringLiteral("name"), AName);
    q->ParamAsString(QStringLiteral("parent"), AParent);
    // The dialect decides whether the code is bound as a CLOB, as it may be very long.
    q->ParamAsString(QStringLiteral("code"), ACode, con.Dialect().LongTextIsClob());
    q->ParamAsString(QStringLiteral("usrchg"), ChangeUser(con));
    // The same stamp goes into the row and back to the caller, who can pass it as the old date of
    // the next update. It is replaced even when the statement then changes no row.
    ADateChg = QyrNow();
    q->ParamAsDateTime(QStringLiteral("datechg"), ADateChg);
    q->ParamAsString(QStringLiteral("progchg"), FDm.ProgName());
    // Exactly one changed row is success; 0 means the update found no row with that id and date.
    return QueryExecute(&con, kCommandQuery) == 1;
}

// ---------------------------------------------------------------------------
// Developer texts and history

QString TQyrSystemTables::GetSqlTextFromDevtext(const QString& AName, const QString& ADriverName)
{
    // An empty driver name stands for the data module's driver. Both names are lowered here
    // because the statement compares them with lower(name).
    const QString driver = ADriverName.isEmpty() ? FDm.Driver().toLower() : ADriverName.toLower();
    const QString name = AName.toLower();
    TQyrDbCon& con = DefaultCon();
    const QString table = Velkor(con.QyrGen(), "sys_devtext");
    const QString queryName = QStringLiteral("SqlDevtext");
    // Row t is the text itself and d its child named after the driver. The outer join keeps t when
    // there is no such child, so dext is then null.
    TQyrParams* q = QueryPrepare(
        &con, queryName,
        QStringLiteral("select d.ctext as dext, t.ctext     from %1 t  left outer join %1 d on d.parent = "
                       "t.sys_devtext_id and lower(d.name) = :kdriver    where lower(t.name) = :kname  ")
            .arg(table),
        TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("kdriver"), driver);
    q->ParamAsString(QStringLiteral("kname"), name);
    TQyrDataSet* ds = QueryOpen(&con, queryName, true);
    QString text;
    if (ds->Active() && !ds->Eof()) {
        // The driver's variant wins; a missing or empty one falls back to the general text in
        // column 1. Without any row the result is empty, which callers can take as "no such text".
        text = Text(ds->Value(QStringLiteral("dext")));
        if (text.isEmpty())
            text = Text(ds->Value(1));
    }
    return ReplaceSqlFunction(text);
}

// The one source of the parameter name: FillHistTemplate writes it into the statement and
// PrepareHistQuery binds it, so the two cannot drift apart.
const QString& TQyrSystemTables::HistKeyParam()
{
    static const QString name = QStringLiteral("khistkey");
    return name;
}

QString TQyrSystemTables::GetHistSqlStatement(const QString& AQyrConName, const QString& ATableName,
                                              const QString& AKeyName, const QString& AKeyValue)
{
    // The value is not put into the statement; it becomes a parameter that PrepareHistQuery binds.
    Q_UNUSED(AKeyValue);
    CheckSqlIdentifier(ATableName);
    CheckSqlIdentifier(AKeyName);
    // Two connections play a part: the template is looked up on the default one, but the statement
    // is meant for the target, whose generation selects the built-in text. An unknown target
    // raises here, before any query.
    TQyrDbCon& target = Con(AQyrConName);

    QString templ;
    TQyrDbCon& def = DefaultCon();
    // Looks for a stored template, which is optional: whenever templ is still empty afterwards,
    // the built-in statement takes over.
    def.RunTolerant([&] {
        const QString queryName = QStringLiteral("history");
        TQyrParams* q = QueryPrepare(
            &def, queryName,
            QStringLiteral("select d1.ctext, d2.ctext as text2 from sys_devtext d1 left outer join sys_devtext d2 "
                           "on d2.parent = d1.sys_devtext_id and d2.name = :kcon where d1.name = '_history'"),
            TQyrQueryType::qtMain, false);
        q->ParamAsString(QStringLiteral("kcon"), AQyrConName);
        TQyrDataSet* ds = QueryOpen(&def, queryName, true);
        if (ds->Active() && !ds->Eof()) {
            // A child text named after the connection takes precedence over the general _history
            // text.
            templ = Text(ds->Value(QStringLiteral("text2")));
            if (templ.isEmpty())
                templ = Text(ds->Value(0));
        }
    });
    if (templ.isEmpty()) {
        templ = IsZorv(target.QyrGen())
                    ? QStringLiteral("select u.bezeichnung as qyr_shortname, h.datechg as qyr_datechg, h.* from "
                                     "%s_hist h left outer join velkor.user_user u on to_char(u.user_user_id) = "
                                     "to_char(h.usrchg)     or to_char(u.userid) = to_char(h.usrchg) where h.%s =  "
                                     "'%s' order by h.datechg desc")
                    : QStringLiteral("select u.shortname as qyr_shortname, h.datechg as qyr_datechg, h.* from "
                                     "%s_hist h left outer join user_user u on u.user_user_id = h.usrchg where "
                                     "h.%s =  '%s' order by h.datechg desc");
    }
    // With table orders and key orders_id, the second built-in text becomes "from orders_hist h
    // ... where h.orders_id =  :khistkey  order by h.datechg desc".
    return FillHistTemplate(templ, ATableName, AKeyName);
}

TQyrParams* TQyrSystemTables::PrepareHistQuery(const QString& AQyrConName, const QString& AQueryName,
                                               const QString& ATableName, const QString& AKeyName,
                                               const QString& AKeyValue)
{
    const QString sql = GetHistSqlStatement(AQyrConName, ATableName, AKeyName, AKeyValue);
    TQyrParams* q = QueryPrepare(&Con(AQyrConName), AQueryName, sql, TQyrQueryType::qtMain, false);
    // A stored template may hold fewer than three placeholders. The key parameter then does not
    // exist and binding it is skipped.
    if (q->ParamIndex(HistKeyParam()) >= 0)
        q->ParamAsString(HistKeyParam(), AKeyValue);
    return q;
}

// ---------------------------------------------------------------------------
// Memos

bool TQyrSystemTables::GetDataMemoHistTable(QString& ATableName, QString& AKeyName)
{
    // Table and key column in the form that the history methods take as ATableName and AKeyName.
    ATableName = Velkor(DefaultCon().QyrGen(), "data_memo");
    AKeyName = QStringLiteral("data_memo_id");
    return true;
}

bool TQyrSystemTables::LoadDataMemo(const QString& AItem, const QString& ARef, QString& AId, QString& AText)
{
    TQyrDbCon& con = DefaultCon();
    const QString queryName = QStringLiteral("data_memo");
    TQyrParams* q = QueryPrepare(
        &con, queryName,
        QStringLiteral("select * from %1 where item = :kitem and ref = :kref").arg(Velkor(con.QyrGen(), "data_memo")),
        TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("kitem"), AItem);
    q->ParamAsString(QStringLiteral("kref"), ARef);
    TQyrDataSet* ds = QueryOpen(&con, queryName, true);
    // Without a memo AId and AText keep what the caller had in them, so the return value must be
    // tested first.
    if (!ds->Active() || ds->Eof())
        return false;
    // The two oldest generations name the column text, the others ctext. SaveDataMemo makes the
    // same choice, and the two must stay in step.
    const bool oldText = con.QyrGen() == bg301 || con.QyrGen() == bg302;
    AId = Text(ds->Value(QStringLiteral("data_memo_id")));
    AText = Text(ds->Value(oldText ? QStringLiteral("text") : QStringLiteral("ctext")));
    return true;
}

void TQyrSystemTables::SaveDataMemo(const QString& AItem, const QString& ARef, const QString& AId,
                                    const QString& AText, const QString& AFunctionName)
{
    TQyrDbCon& con = DefaultCon();
    const QString table = Velkor(con.QyrGen(), "data_memo");
    const QString textCol =
        con.QyrGen() == bg301 || con.QyrGen() == bg302 ? QStringLiteral("text") : QStringLiteral("ctext");
    // An empty AId means a new memo, otherwise the row with that id is updated. The parameter is
    // called :ctext whichever column receives it.
    const QString sql =
        AId.isEmpty()
            ? QStringLiteral("insert into %1 (data_memo_id, item, ref, %2, datechg, usrchg, progchg) values "
                             "(:data_memo_id, :item, :ref, :ctext, :datechg, :usrchg, :progchg)")
                  .arg(table, textCol)
            : QStringLiteral("update %1 set %2 = :ctext, datechg = :datechg, usrchg = :usrchg, progchg = :progchg "
                             "where data_memo_id = :data_memo_id")
                  .arg(table, textCol);
    const QString queryName = QStringLiteral("data_memo");
    TQyrParams* q = QueryPrepare(&con, queryName, sql, TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("ctext"), AText);
    q->ParamAsDateTime(QStringLiteral("datechg"), QyrNow());
    q->ParamAsString(QStringLiteral("usrchg"), ChangeUser(con));
    // Cut to 20 characters in all. The prefix takes 6, so 14 remain for the function:
    // "SaveDataMemoText" is stored as "QYC - SaveDataMemoTe".
    q->ParamAsString(QStringLiteral("progchg"), (QStringLiteral("QYC - ") + AFunctionName).left(20));
    if (AId.isEmpty()) {
        // The new id is not passed back; LoadDataMemo with the same item and reference reads it.
        q->ParamAsString(QStringLiteral("data_memo_id"), NewGuidId());
        // Item and reference are bound for the insert only. The update neither changes them nor
        // has such parameters.
        q->ParamAsString(QStringLiteral("item"), AItem);
        q->ParamAsString(QStringLiteral("ref"), ARef);
    } else {
        q->ParamAsString(QStringLiteral("data_memo_id"), AId);
    }
    QueryExecute(&con, queryName);
}

// ---------------------------------------------------------------------------
// Lookup and special lists

namespace {
// Names of the two result columns from which a list is filled: key and value for bg301, ckey and
// cvalue otherwise. A list's statement has to return columns with these names.
void LookupColumns(TQyrGeneration AGen, QString& AKey, QString& AValue)
{
    const bool old = AGen == bg301;
    AKey = old ? QStringLiteral("key") : QStringLiteral("ckey");
    AValue = old ? QStringLiteral("value") : QStringLiteral("cvalue");
}
}  // namespace

void TQyrSystemTables::RefreshLookup(const QString& AName, TQyrComboHelper* AHelper)
{
    if (!AHelper)
        return;
    const TQyrGeneration gen = DefaultCon().QyrGen();
    // The statement depends on driver, list name and generation. Its $-functions are replaced
    // before the test below, so a text that expands to nothing is reported as missing too.
    const QString sql = ReplaceSqlFunction(TDataHistSql::RefreshLookup(FDm, FDm.Driver(), AName, gen));
    if (sql.trimmed().isEmpty())
        throw EQyrError(QStringLiteral("no statement for the lookup list %1 (driver %2)").arg(AName, FDm.Driver()));
    QString key, value;
    LookupColumns(gen, key, value);
    AHelper->FillFromQuery(FDm, sql, key, value, AName);
}

// Works in two steps: the first query fetches the list's own statement from data_special, the
// second runs it to fill the helper.
void TQyrSystemTables::RefreshSpecial(const QString& AName, TQyrComboHelper* AHelper)
{
    if (!AHelper)
        return;
    TQyrDbCon& con = DefaultCon();
    const QString queryName = QStringLiteral("system_special");
    TQyrParams* q = QueryPrepare(
        &con, queryName,
        QStringLiteral("select code from %1 where name = :name").arg(Velkor(con.QyrGen(), "data_special")),
        TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("name"), AName);
    TQyrDataSet* ds = QueryOpen(&con, queryName, true);
    QString sql;
    if (ds->Active() && !ds->Eof())
        sql = Text(ds->Value(0));
    sql = ReplaceSqlFunction(sql);
    // A special list without a stored statement is no error, unlike in RefreshLookup; the helper
    // stays as it was.
    if (sql.isEmpty())
        return;
    QString key, value;
    LookupColumns(con.QyrGen(), key, value);
    AHelper->FillFromQuery(FDm, sql, key, value, QString());
}

QString TQyrSystemTables::ReplaceSqlFunction(const QString& AText)
{
    IQyrTextExpander* expander = QyrTextExpander();
    // Text without a dollar sign holds no function, so the expander is not called for it.
    if (!expander || !AText.contains(QLatin1Char('$')))
        return AText;
    return expander->ReplaceFunctions(AText);
}

// ---------------------------------------------------------------------------
// User and dialect helpers

QString TQyrSystemTables::GetUserInfo(const QString& AName, const QString& AParam)
{
    const TUserData* user = FDm.UserData();
    // Only the name usrid is answered. Other names, or no user data, give an empty string.
    if (AName != QLatin1String("usrid") || !user)
        return QString();
    if (AParam == QLatin1String("firstname"))
        return user->firstname;
    if (AParam == QLatin1String("lastname"))
        return user->lastname;
    if (AParam == QLatin1String("tel"))
        return user->tel;
    if (AParam == QLatin1String("email"))
        return user->email;
    if (AParam == QLatin1String("shortname"))
        return user->shortname;
    // Every other AParam, an empty one included, yields the user's id.
    return user->user_user_id;
}

QString TQyrSystemTables::GetDefaultUserIdent() { return ChangeUser(DefaultCon()); }

QString TQyrSystemTables::AddLimit(const QString& AQyrConName, int AValue)
{
    // Asks the data module directly instead of through Con, so an unknown connection gives an
    // empty clause and no exception.
    const TQyrDbCon* con = FDm.GetQyrDbCon(AQyrConName);
    return con ? con->Dialect().LimitClause(AValue) : QString();
}

QString TQyrSystemTables::GetLimitedSelect(const QString& AQyrConName, const QString& ATableName, int AValue)
{
    CheckSqlIdentifier(ATableName);
    const TQyrDbCon* con = FDm.GetQyrDbCon(AQyrConName);
    // Without a connection there is no dialect to word the limit, so the plain select is returned
    // and AValue has no effect.
    return con ? con->Dialect().LimitedSelect(ATableName, AValue) : QStringLiteral("select * from %1").arg(ATableName);
}

// Rewrites a column of date texts into one fixed format, row by row, and returns the number of
// rows it issued an update for. The three names go into the statements as text, hence the checks
// first.
int TQyrSystemTables::ColumnConvert(const QString& ATableName, const QString& AKeyName, const QString& AColumnName,
                                    int AConvert)
{
    CheckSqlIdentifier(ATableName);
    CheckSqlIdentifier(AKeyName);
    CheckSqlIdentifier(AColumnName);
    TQyrDbCon& con = DefaultCon();
    const QString queryName = QStringLiteral("ColumnConvert");
    QueryPrepare(&con, queryName, QStringLiteral("select %1, %2 from %3").arg(AKeyName, AColumnName, ATableName),
                 TQyrQueryType::qtMain, false);
    TQyrDataSet* ds = QueryOpen(&con, queryName);
    // Conversion 0 is the one that does work; any other number returns 0 and changes nothing.
    if (!ds->Active() || AConvert != 0)
        return 0;
    // The updates need a query name of their own, as the select's dataset is still being walked
    // while they run.
    const QString updateName = QStringLiteral("ColumnConvertUpdate");
    int count = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TDateTime value = 0;
        // Values that cannot be read as a date, empty ones for instance, stay unchanged and are
        // not counted.
        if (!TryStrToDateTime(FieldText(ds, 1), value))
            continue;
        TQyrParams* u = QueryPrepare(&con, updateName,
                                     QStringLiteral("update %1 set %2 = :val where %3 = :key")
                                         .arg(ATableName, AColumnName, AKeyName),
                                     TQyrQueryType::qtMain, false);
        // In this pattern mm is the month and nn the minute: 5 March 2024, 14:07 is written as
        // "2024-03-05 14:07:00".
        u->ParamAsString(QStringLiteral("val"), FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value));
        u->ParamAsString(QStringLiteral("key"), FieldText(ds, 0));
        QueryExecute(&con, updateName);
        ++count;
    }
    return count;
}

void TQyrSystemTables::Sync2Desc(const QString& ATableName, const QString& AKeyName, const QString& AWhere)
{
    Q_UNUSED(ATableName);
    Q_UNUSED(AKeyName);
    Q_UNUSED(AWhere);
}
