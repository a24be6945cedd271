// The "db" module: buffers, statements, queries, transactions, further
// connections and the SQL functions. The record-writing keywords live in
// QyrDbTransfer.cpp.

#include "modules/db/QyrDbModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "sql/QyrSqlDialect.h"
#include "data/QyrSystemTables.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"

#include <QHash>
#include <QMetaType>
#include <QThread>

#include <climits>

namespace {

// Runs SQL for scripts: keyword lines collect text in numbered buffers, run it on a named
// connection and hand the rows back as variables, slots, lists or one command for each row. A
// running line empties its buffer, resolves the connection, binds the text under a query name
// built from the interpreter's name, and then opens or executes it. That query name is the shared
// key between the parts: while a loop runs, $DATA finds its current row by it. So text must be
// buffered before the line that runs it. Errors raised through Fail are logged first and then
// thrown, which ends the keyword.
const QString sE = QStringLiteral("E");
const QString sW = QStringLiteral("W");
const QString sI = QStringLiteral("I");

}  // namespace

void QyrRegisterDbModule(TQyrInterpreterModuleList& AList)
{
    AList.SetModuleFactory(QStringLiteral("db"), [](TQyrModuleContext&) { return std::make_unique<TQyrDbModule>(); });
}

QString QyrDbFieldText(const TQyrDataSet* ADataSet, int AField)
{
    return QyrDbValueText(ADataSet->Value(AField));
}

// ===========================================================================
// Life cycle and dispatch

TQyrDbModule::TQyrDbModule() = default;
TQyrDbModule::~TQyrDbModule() = default;

// A row carries either a handler or, in its third field, the name of the keyword it stands for, so
// "#sql_exec" ends in the handler of "#execsql". Handlers such as KwSqlClearAll and
// KwInTransaction, whose second field is false, ignore the number they are passed.
const TQyrTable<TQyrDbModule::TKeywordHandler>& TQyrDbModule::KeywordTable()
{
    // Order of matching: the first row that matches handles the line.
    static const TQyrTable<TKeywordHandler> table = {
        {"#sql", true, nullptr, &TQyrDbModule::KwSql},
        {"#sql_line", true, nullptr, &TQyrDbModule::KwSqlLine},
        {"#sql_text", true, nullptr, &TQyrDbModule::KwSqlText},
        {"#clearsql", true, nullptr, &TQyrDbModule::KwSqlClear},
        {"#sql_clear", true, "#clearsql"},
        {"#sql_clearall", false, nullptr, &TQyrDbModule::KwSqlClearAll},
        {"#execsql", true, nullptr, &TQyrDbModule::KwSqlExec},
        {"#sql_exec", true, "#execsql"},
        {"#opensql", true, nullptr, &TQyrDbModule::KwSqlOpen},
        {"#sql_open", true, "#opensql"},
        {"#opensqlval", true, nullptr, &TQyrDbModule::KwSqlOpenVal},
        {"#sql_openval", true, "#opensqlval"},
        {"#opensqlvalrows", true, nullptr, &TQyrDbModule::KwSqlOpenValRows},
        {"#sql_openvalrows", true, "#opensqlvalrows"},
        {"#sql_openvallist", true, nullptr, &TQyrDbModule::KwSqlOpenValList},
        {"#sql_opentvl", true, nullptr, &TQyrDbModule::KwSqlOpenTvl},
        {"#sql_openkvl", true, nullptr, &TQyrDbModule::KwSqlOpenKvl},
        {"#defline", false, nullptr, &TQyrDbModule::KwDefLine},
        {"#sql_defline", false, "#defline"},
        {"#filltables", false, nullptr, &TQyrDbModule::KwFillTables},
        {"#sql_filltables", false, "#filltables"},
        {"#intransaction", false, nullptr, &TQyrDbModule::KwInTransaction},
        {"#sql_intransaction", false, "#intransaction"},
        {"#upsert", false, nullptr, &TQyrDbModule::KwUpsert},
        {"#sql_upsert", false, "#upsert"},
        {"#upsert2", false, nullptr, &TQyrDbModule::KwUpsert2},
        {"#sql_upsert2", false, "#upsert2"},
        {"#debugfullrow", false, nullptr, &TQyrDbModule::KwDebugFullRow},
        {"#sql_debugfullrow", false, "#debugfullrow"},
        {"#sql_exporttables", false, nullptr, &TQyrDbModule::KwExportTables},
        {"#sql_importdefs", false, nullptr, &TQyrDbModule::KwImportDefs},
        {"#sql_importtables", false, nullptr, &TQyrDbModule::KwImportTables},
        {"#sql_migrate", true, nullptr, &TQyrDbModule::KwMigrate},
        {"#db_add", false, nullptr, &TQyrDbModule::KwDbAdd},
    };
    return table;
}

const TQyrTable<TQyrDbModule::TFunctionHandler>& TQyrDbModule::FunctionTable()
{
    static const TQyrTable<TFunctionHandler> table = {
        {"$SQL", false, nullptr, &TQyrDbModule::FnSql},
        {"$SQLTEXT", false, nullptr, &TQyrDbModule::FnSqlText},
        {"$SQL_CONCAT", false, nullptr, &TQyrDbModule::FnSqlConcat},
        {"$SQL_NVL", false, nullptr, &TQyrDbModule::FnSqlNvl},
        {"$DATA", false, nullptr, &TQyrDbModule::FnData},
        {"$ISNULL", false, nullptr, &TQyrDbModule::FnIsNull},
        {"$DATAXML", false, nullptr, &TQyrDbModule::FnDataXml},
        {"$DDEF", false, nullptr, &TQyrDbModule::FnDDef},
    };
    return table;
}

// ===========================================================================
// Buffers

TQyrStringList* TQyrDbModule::SqlBuffer(int N)
{
    // Buffers count from 1 and come into being at first use, so reading a number that was not yet
    // written gives an empty buffer, while 0 or a negative number raises.
    if (N < 1)
        Fail(QStringLiteral("List index out of bounds (%1)").arg(N));
    // Must stay a reference: the new buffer is stored through it in the container, which owns it.
    // Callers get a borrowed pointer.
    auto& slot = FSqlList[N];
    if (!slot)
        slot = std::make_unique<TQyrStringList>();
    return slot.get();
}

// Leaves the buffer filled, unlike TakeSql, so $SQLTEXT can show a statement that a later line
// still runs.
QString TQyrDbModule::SqlBufferText(int N)
{
    return SqlBuffer(N)->Text();
}

bool TQyrDbModule::GetSqlAndClear(int AIndex, QString& ASql)
{
    // The text is copied out before the clear. The result is true for an empty buffer as well, so
    // it says nothing about whether there was any SQL.
    TQyrStringList* buffer = SqlBuffer(AIndex);
    ASql = buffer->Text();
    buffer->Clear();
    return true;
}

QString TQyrDbModule::TakeSql(int N)
{
    QString sql;
    GetSqlAndClear(N, sql);
    return sql;
}

// ===========================================================================
// Helpers

TdataMain& TQyrDbModule::Dm() const
{
    // Turns a missing database object into a logged error, so callers can use the reference
    // without a test of their own.
    TdataMain* data = Data();
    if (!data)
        Fail(QStringLiteral("no database object for the db module"));
    return *data;
}

TQyrDbCon* TQyrDbModule::CheckedCon(const QString& AQyrConName) const
{
    TQyrDbCon* con = Dm().GetQyrDbCon(AQyrConName);
    if (!con)
        Fail(QStringLiteral("connection not found: ") + AQyrConName);
    return con;
}

// Checks the connection as soon as its name is known, so a misspelt one fails before any statement
// is bound to it. The name comes back in lower case.
QString TQyrDbModule::DbParam(const QString& AName, const QString& ADefault)
{
    const QString db = ParamStringReplacedLower(AName, ADefault);
    CheckedCon(db);
    return db;
}

// Interpreter "imp" with connection "default" gives "imp~default". KwSqlOpen and $DATA append
// another tilde to the suffix, so a loop called "default" becomes "imp~default~" and does not
// share a query with the connection's plain statements.
QString TQyrDbModule::QueryName(const QString& ASuffix) const
{
    return (FInter ? FInter->Name() : QString()) + QLatin1Char('~') + ASuffix;
}

// A line without the parameter counts as true, so "cnd" can only switch a line off.
bool TQyrDbModule::Cnd()
{
    return ParamBooleanReplaced(QStringLiteral("cnd"), true);
}

// Does not return. Callers rely on this and carry on after their check without a return of their
// own.
void TQyrDbModule::Fail(const QString& AText) const
{
    Log(sE, AText);
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

void TQyrDbModule::AssignTarget(const QString& ATarget, const QString& AValue)
{
    // A target of "3" writes slot 3 of the reading interpreter, "total" sets a variable. "-3"
    // parses as a number but fails the range test, so it is treated as a variable name. An empty
    // target is ignored.
    int slot = -1;
    if (TryStrToInt(ATarget, slot) && slot >= 0) {
        ReaderInter()->SetValues(slot, AValue);
        return;
    }
    if (!ATarget.isEmpty() && FInter)
        FInter->SetVariable(ATarget, AValue);
}

QString TQyrDbModule::ProgName(const QString& AQyrConName) const
{
    // An unknown connection only leaves its part of the name empty; unlike CheckedCon this does
    // not raise.
    TQyrDbCon* con = Dm().GetQyrDbCon(AQyrConName);
    return (con ? con->ProgChg() : QString()) + (FInter ? FInter->CommandName() : QString());
}

TQyrDataSet* TQyrDbModule::OpenQuery(const QString& AQyrConName, const QString& AName, bool AForward)
{
    // Both ways of opening report an unknown connection as null, which becomes an error here, so
    // callers may use the result unchecked.
    TQyrDataSet* ds = AForward ? QueryOpen(Dm().GetQyrDbCon(AQyrConName), AName, false, true)
                               : Dm().QueryOpen(AQyrConName, AName);
    if (!ds)
        Fail(QStringLiteral("connection not found: ") + AQyrConName);
    return ds;
}

// Does nothing when no reader was borrowed. Otherwise the query lets go of the reader before the
// connection gets it back; in the other order the query would still point at a reader that is no
// longer its own.
TQyrDbModule::TOnceReader::~TOnceReader()
{
    if (!Reader)
        return;
    Query->SetReader(nullptr);
    Con->ReleaseReader(Reader);
}

// Opens a query whose rows are walked once. With AWritesHere the rows come through a reader
// borrowed from the connection, and AReader must then outlive the use of the data set, because its
// destructor takes the reader away from the query.
TQyrDataSet* TQyrDbModule::OpenOnce(const QString& AQyrConName, const QString& AName, bool AWritesHere,
                                    TOnceReader& AReader)
{
    TQyrDbCon* con = CheckedCon(AQyrConName);
    if (AWritesHere) {
        TQyrThreadCon* reader = con->AcquireReader();
        // Without a reader the query is opened the ordinary way. AReader stays empty, so its
        // destructor has nothing to give back.
        if (!reader)
            return OpenQuery(AQyrConName, AName);
        AReader.Con = con;
        AReader.Query = con->GetQuery(AName, TQyrQueryType::qtMain);
        AReader.Reader = reader;
        AReader.Query->SetReader(reader);
    }
    return OpenQuery(AQyrConName, AName, true);
}

TQyrDataSet* TQyrDbModule::OpenBufferQuery(int N, TOpenEmpty AEmpty, const std::function<void()>& AOwnBefore,
                                           const std::function<void()>& AOwnAfter)
{
    // The buffer is taken before the condition is tested, so a line switched off by "cnd" still
    // empties it and its text cannot run into the next statement.
    const QString sql = TakeSql(N);
    if (!Cnd())
        return nullptr;
    const QString db = DbParam();
    // The two callbacks let a keyword read its own parameters at a fixed point: this one before
    // the SQL is bound, the other after binding but before the query opens. Either way a bad
    // parameter raises before the query is opened. Their place also decides which error is seen
    // first when several things are wrong.
    if (AOwnBefore)
        AOwnBefore();
    const QString name = QueryName(db);
    SqlAndParams(db, name, sql);
    if (AOwnAfter)
        AOwnAfter();
    TQyrDataSet* ds = OpenQuery(db, name);
    // Null tells the keyword to stop quietly. For an active result with no rows, oeStopInactive
    // still returns the data set and oeStopNoRows returns null. oeKeep hands back even an inactive
    // one, so its caller must test Active itself.
    switch (AEmpty) {
    case oeKeep: break;
    case oeStopInactive: return ds->Active() ? ds : nullptr;
    case oeStopEof: return ds->Active() && !ds->Eof() ? ds : nullptr;
    case oeStopNoRows: return ds->Active() && ds->RecordCount() > 0 ? ds : nullptr;
    }
    return ds;
}

// Finds the list that a keyword fills. For the kinds that clear, "n" defaults to 0, which the
// check rejects, so the script has to name the list that is about to lose its content. Plain
// lpText falls back to list 1 and is only appended to.
TQyrStringList* TQyrDbModule::ListParam(const QString& AKeyword, TListParam AKind)
{
    const bool cleared = AKind != lpText;
    const int n = ParamIntegerReplaced(QStringLiteral("n"), cleared ? 0 : 1);
    if (cleared && n < 1)
        Fail(AKeyword + QStringLiteral(": n nicht nummerisch oder kleiner 1"));
    TQyrStringList* list = nullptr;
    if (FInter)
        list = AKind == lpKatCleared ? FInter->GetKatStringList(n) : FInter->GetTextStringList(n);
    // Also reached without an interpreter, since the list is then still null.
    if (!list) {
        const QString missing = AKind == lpKatCleared ? QStringLiteral(": no category list %1")
                                                      : QStringLiteral(": no text buffer %1");
        Fail(AKeyword + missing.arg(n));
    }
    // "clr" set to false keeps the old entries, and the new rows are added behind them.
    if (cleared && ParamBooleanReplaced(QStringLiteral("clr"), true))
        list->Clear();
    return list;
}

// Only looks up a query and does not open it. Callers must test for null, which is also the answer
// when there is no database object.
TQyrDataSet* TQyrDbModule::CachedData(const QString& AName) const
{
    return Data() ? Data()->QueryData(AName) : nullptr;
}

namespace {

// Index of a column that the data set must have; a missing one raises
// naming the keyword, the column and the query.
int RequiredColumn(const TQyrDataSet* ADs, const QString& AColumn, const QString& AWhere)
{
    const int index = ADs->FieldIndex(AColumn);
    if (index < 0)
        throw EQyrError(QStringLiteral("%1: column not found: %2").arg(AWhere, AColumn));
    return index;
}

}  // namespace

// ===========================================================================
// Buffer keywords

void TQyrDbModule::KwSql(int N)
{
    // Functions are replaced when the line is buffered, not when the statement runs, so a $DATA in
    // it gives the value of this moment.
    const QString text = ReaderInter()->ReplaceFunctions(CurrentLineP());
    SqlBuffer(N)->Add(text);
}

void TQyrDbModule::KwSqlLine(int N)
{
    if (!Cnd())
        return;
    // A missing "z" still adds an entry, an empty line.
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    SqlBuffer(N)->Add(z);
}

void TQyrDbModule::KwSqlText(int N)
{
    if (!Cnd())
        return;
    const QString name = ParamStringReplaced(QStringLiteral("n"), QString());
    const QString driver = ParamStringReplaced(QStringLiteral("d"), QString());
    const QString text = TQyrSystemTables(Dm()).GetSqlTextFromDevtext(name, driver);
    // Replaces the whole buffer, whereas KwSql and KwSqlLine append to it.
    SqlBuffer(N)->SetText(text);
}

void TQyrDbModule::KwSqlClear(int N)
{
    if (Cnd())
        SqlBuffer(N)->Clear();
}

void TQyrDbModule::KwSqlClearAll(int)
{
    // Does not look at "cnd"; the buffers are emptied in any case.
    ClearAllSqlBuffers();
}

// ===========================================================================
// Statements and queries

void TQyrDbModule::KwSqlExec(int N)
{
    // The buffer is emptied whatever follows, so no stale text joins the next statement.
    const QString sql = TakeSql(N);
    const QString db = DbParam();
    const QString name = QueryName(db);
    SqlAndParams(db, name, sql);
    int count = 0;
    // With "cnd" false the statement is still bound, so errors in its parameters show up, but it
    // is not executed. The count stays 0 and is still written to "z", so the slot does not keep
    // the number of an earlier statement.
    if (Cnd())
        count = Dm().QueryExecute(db, name);
    QString z;
    if (ParamFound(QStringLiteral("z"), z)) {
        // The default of -1 sends text that is no number into the same error as a negative slot.
        const int slot = StrToIntDef(Trim(z), -1);
        if (slot < 0)
            Fail(QStringLiteral("#sql_exec: z nicht nummerisch oder kleiner 0"));
        ReaderInter()->SetValues(slot, IntToStr(count));
    }
    if (ParamBooleanReplaced(QStringLiteral("srv_ops"), false))
        Log(QStringLiteral("ops"), IntToStr(count));
}

void TQyrDbModule::KwSqlOpen(int N)
{
    const QString n = Trim(ParamString(QStringLiteral("n"), QString()));
    if (n.isEmpty())
        Fail(QStringLiteral("#sql_open, n empty"));
    const int m = ParamIntegerReplaced(QStringLiteral("m"), INT_MAX);
    QString er;
    // "ern" wins when both are given and is passed on as written. "er" has its replacements done
    // here, once, before the first row is read, so it cannot pick up values of the single rows.
    if (!ParamFound(QStringLiteral("ern"), er))
        er = ParamStringReplaced(QStringLiteral("er"), QString());
    const bool ert = ParamBooleanReplaced(QStringLiteral("ert"), false);
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    const int sleepMs = ParamIntegerReplaced(QStringLiteral("sleep"), 0);
    QString acnd;
    // Only the presence of "acnd" is noted here; its value is worked out anew after each row.
    const bool abortActive = ParamFound(QStringLiteral("acnd"), acnd);

    const QString name = QueryName(n + QLatin1Char('~'));
    const QString sql = TakeSql(N);
    if (!Cnd())
        return;
    // Lower case makes "Items" and "items" the same loop for the check below.
    const QString key = name.toLower();
    // A loop of the same name inside the each-row command would replace the
    // rows this loop is walking.
    if (FOpenLoops.contains(key))
        Fail(QStringLiteral("#sql_open, loop %1 is already open").arg(n));

    const QString db = DbParam();
    // Cleans up on each way out, including the early return and an exception from the row command:
    // the name becomes free again and the query is closed. It is armed only after the key was
    // inserted, so it cannot remove a key that belongs to an outer loop.
    struct TCloser
    {
        TQyrDbModule* M;
        QString Db, Name, Key;
        bool Armed = false;
        ~TCloser()
        {
            if (!Armed)
                return;
            M->FOpenLoops.remove(Key);
            if (TdataMain* data = M->Data())
                data->QueryClose(Db, Name);
        }
    } closer{this, db, name, key};
    FOpenLoops.insert(key);
    closer.Armed = true;

    SqlAndParams(db, name, sql);
    // Declared after closer and so destroyed before it: the query gives up its reader first and is
    // closed afterwards. Swapping the two declarations would reverse that.
    TOnceReader reader;
    TQyrDataSet* ds = er.isEmpty() ? OpenQuery(db, name) : OpenOnce(db, name, true, reader);
    if (er.isEmpty() || !ds->Active() || ds->Eof())
        return;
    TQyrCustomInterpreter* inter = ReaderInter();
    int done = 0;
    for (;;) {
        // The command runs before any of the stop tests, so the first row is always handled, even
        // with "m" at 0. With five rows and "m" at 2, rows 1 and 2 run and the loop stops. With
        // exactly two rows the "Max" line is logged too, because the test comes before the step to
        // the next row.
        inter->EachRow(db, er, QStringLiteral("#sql_open"), ert, nex);
        ++done;
        if (done >= m) {
            Log(sI, QStringLiteral("#sql_open, Max (%1) reached, loop aborted").arg(m));
            break;
        }
        if (FInter && FInter->ProgressAborted()) {
            Log(sI, QStringLiteral("#sql_open, loop by user aborted"));
            break;
        }
        // Evaluated after the command, so it can react to what the command has just changed.
        if (abortActive && ParamBooleanReplaced(QStringLiteral("acnd"), false)) {
            Log(sI, QStringLiteral("#sql_open, loop aborted by condition"));
            break;
        }
        if (sleepMs > 0)
            Context().Sleep(sleepMs);
        ds->Next();
        if (ds->Eof())
            break;
    }
}

namespace {

// The target of a column: the f_ parameter's raw value, "!" meaning the
// variable named like the column; empty when the line has none.
QString ColumnTarget(const TQyrInterpreterCustomModule& AModule, const QString& AColumn)
{
    QString target;
    if (!AModule.ParamFound(QStringLiteral("f_") + AColumn, target))
        return QString();
    return target == u"!" ? AColumn : target;
}

}  // namespace

void TQyrDbModule::KwSqlOpenVal(int N)
{
    int row = 0;
    bool de = false;
    bool af = false;
    // oeKeep is needed because an empty result still has work to do here: "de" blanks the targets
    // and "cnt" reports 0.
    TQyrDataSet* ds = OpenBufferQuery(N, oeKeep, [&] {
        row = ParamIntegerReplaced(QStringLiteral("row"), 0);
        de = ParamBooleanReplaced(QStringLiteral("de"), false);
        af = ParamBooleanReplaced(QStringLiteral("af"), false);
    });
    if (!ds)
        return;

    auto assign = [&](int AField, const QString& AValue) {
        const QString column = ds->FieldName(AField);
        // With "af" each column goes to the variable of its own name, and the f_ parameters are
        // not looked at.
        if (af) {
            if (FInter)
                FInter->SetVariable(column, AValue);
            return;
        }
        const QString target = ColumnTarget(*this, column);
        if (!target.isEmpty())
            AssignTarget(target, AValue);
    };
    if (ds->Active() && ds->RecordCount() > 0) {
        // "row" counts from 0: 2 steps forward twice and reads the third row. Eof ends the
        // stepping when there are fewer rows.
        for (int i = 0; i < row && !ds->Eof(); ++i)
            ds->Next();
        for (int f = 0; f < ds->FieldCount(); ++f)
            assign(f, QyrDbFieldText(ds, f));
    } else if (de) {
        // Without "de" an empty result leaves the targets as they were, so values from an earlier
        // query stay visible to the script.
        for (int f = 0; f < ds->FieldCount(); ++f)
            assign(f, QString());
    }
    const QString cnt = ParamStringReplaced(QStringLiteral("cnt"), QString());
    if (!cnt.isEmpty())
        AssignTarget(cnt, IntToStr(ds->RecordCount()));
}

void TQyrDbModule::KwSqlOpenValRows(int N)
{
    QString sep;
    TQyrDataSet* ds = OpenBufferQuery(N, oeStopEof, {}, [&] {
        sep = ParamStringReplaced(QStringLiteral("sep"), QStringLiteral(","));
    });
    if (!ds)
        return;

    // Columns with a target; the joined texts are kept here and written once
    // at the end (the result is the same as writing after every row).
    QList<int> fields;
    QStringList targets;
    // The column targets are looked up once here rather than again for each row.
    for (int f = 0; f < ds->FieldCount(); ++f) {
        const QString target = ColumnTarget(*this, ds->FieldName(f));
        if (!target.isEmpty()) {
            fields << f;
            targets << target;
        }
    }
    if (fields.isEmpty())
        return;
    // Target key: slot number or lower-case variable name.
    auto keyOf = [](const QString& ATarget) {
        // "3" and "03" both become "#3", and "Total" and "total" become one key, so columns aimed
        // at the same place share one joined text.
        int slot = -1;
        return TryStrToInt(ATarget, slot) && slot >= 0 ? QStringLiteral("#%1").arg(slot) : LowerCase(ATarget);
    };
    QHash<QString, QString> texts;
    QStringList order;   // keys in order of first write
    QHash<QString, QString> targetOfKey;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        ds->MoveTo(r);
        const bool first = r == 0;
        for (int i = 0; i < fields.size(); ++i) {
            const QString key = keyOf(targets[i]);
            const QString value = QyrDbFieldText(ds, fields[i]);
            if (!texts.contains(key)) {
                order << key;
                targetOfKey.insert(key, targets[i]);
            }
            // One column with the values 1, 2 and 3 gives "1,2,3". An empty field keeps its
            // separator, as in "1,,3", so positions still match the rows.
            QString& text = texts[key];
            if (first)
                text = value;
            else
                text += sep + value;
        }
    }
    // Goes through order because a QHash has no dependable order of its own.
    for (const QString& key : order)
        AssignTarget(targetOfKey.value(key), texts.value(key));
}

void TQyrDbModule::KwSqlOpenValList(int N)
{
    TQyrStringList* list = nullptr;
    QString f;
    // The list and "f" are checked before the query opens. oeStopInactive lets an empty result
    // through, so a wrong column name is reported even when there are no rows.
    TQyrDataSet* ds = OpenBufferQuery(N, oeStopInactive, {}, [&] {
        list = ListParam(QStringLiteral("#sql_openvallist"), lpText);
        f = ParamStringReplaced(QStringLiteral("f"), QString());
        if (f.isEmpty())
            Fail(QStringLiteral("#sql_openvallist, param f is empty"));
    });
    if (!ds)
        return;
    const int field = RequiredColumn(ds, f, QStringLiteral("#sql_openvallist"));
    for (int r = 0; r < ds->RecordCount(); ++r) {
        ds->MoveTo(r);
        list->Add(QyrDbFieldText(ds, field));
    }
}

void TQyrDbModule::KwSqlOpenTvl(int N)
{
    TQyrStringList* list = nullptr;
    // The list is fetched and cleared before the query runs, so a result without rows leaves it
    // empty instead of holding old pairs. A row with ckey "a" and cvalue "1" adds "a=1".
    TQyrDataSet* ds = OpenBufferQuery(N, oeStopNoRows, [&] {
        list = ListParam(QStringLiteral("#sql_opentvl"), lpTextCleared);
    });
    if (!ds)
        return;
    const int key = RequiredColumn(ds, QStringLiteral("ckey"), QStringLiteral("#sql_opentvl"));
    const int value = RequiredColumn(ds, QStringLiteral("cvalue"), QStringLiteral("#sql_opentvl"));
    for (int r = 0; r < ds->RecordCount(); ++r) {
        ds->MoveTo(r);
        list->Add(QyrDbFieldText(ds, key) + QLatin1Char('=') + QyrDbFieldText(ds, value));
    }
}

void TQyrDbModule::KwSqlOpenKvl(int N)
{
    TQyrStringList* kat = nullptr;
    // Fills two levels: kat holds the category names, and the object of each name is a list of
    // "key=value" texts. The rows (A, x, 1), (a, y, 2), (B, z, 3) give "a" with x=1 and y=2, and
    // "b" with z=3.
    TQyrDataSet* ds = OpenBufferQuery(N, oeStopNoRows, [&] {
        kat = ListParam(QStringLiteral("#sql_openkvl"), lpKatCleared);
    });
    if (!ds)
        return;
    const int katField = RequiredColumn(ds, QStringLiteral("ckat"), QStringLiteral("#sql_openkvl"));
    const int key = RequiredColumn(ds, QStringLiteral("ckey"), QStringLiteral("#sql_openkvl"));
    const int value = RequiredColumn(ds, QStringLiteral("cvalue"), QStringLiteral("#sql_openkvl"));
    // Stands for "no category yet".
    QString current = QStringLiteral("{D3144876-13EC-40CE-A557-23CD24EFB3A5}");
    TQyrStringList* sub = nullptr;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        ds->MoveTo(r);
        const QString category = LowerCase(QyrDbFieldText(ds, katField));
        // Neighbouring rows of one category reuse sub without a search. Rows need not be sorted,
        // as a category that comes back later is found again by name. The test of sub makes sure
        // the first row gets a list whatever its category is.
        if (category != current || !sub) {
            current = category;
            const int index = kat->IndexOf(category);
            if (index >= 0 && kat->Objects(index)) {
                sub = kat->ObjectAs<TQyrStringList>(index);
            } else if (index >= 0) {
                // The name may already be there without a list, for instance when "clr" was false;
                // it then gets one instead of a second entry.
                auto list = std::make_shared<TQyrStringList>();
                sub = list.get();
                kat->SetObject(index, std::static_pointer_cast<void>(list));
            } else {
                auto list = std::make_shared<TQyrStringList>();
                // A borrowed pointer: the local shared pointer ends with this block, and the share
                // handed to kat keeps the list alive.
                sub = list.get();
                kat->AddObject(category, list);
            }
        }
        sub->Add(QyrDbFieldText(ds, key) + QLatin1Char('=') + QyrDbFieldText(ds, value));
    }
}

// ===========================================================================
// Transactions and connections

void TQyrDbModule::KwInTransaction(int)
{
    if (!Cnd())
        return;
    const QString db = DbParam();
    // Tested before anything is started, so a nested call raises without touching the transaction
    // already open.
    if (!Dm().CanTransaction(db))
        Fail(QStringLiteral("already in a transaction"));
    Dm().StartTransaction(db);
    // Declared outside the try because the failure path uses them. If reading a parameter fails,
    // those not yet read keep their defaults, so the last line is then logged as an error.
    QString c, cmd, ex;
    bool nex = false;
    TQyrCustomInterpreter* inter = ReaderInter();
    QString message;
    bool logged = false;
    try {
        // Read after the start but inside the try, so a failure here is rolled back like one in
        // the command.
        c = ParamStringReplaced(QStringLiteral("c"), QString());
        cmd = ParamStringReplaced(QStringLiteral("cmd"), QString());
        ex = ParamStringReplaced(QStringLiteral("ex"), QString());
        nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
        TQyrInterpreterLevel::ExecInNewLevel(cmd, inter, FInter);
        // A commit that raises one of the caught exceptions also ends in the rollback below.
        // Everything after the catch blocks belongs to the failure path, since success returns
        // here.
        Dm().Commit(db);
        return;
    } catch (const EQyrError& e) {
        message = e.message();
        logged = e.Logged();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    Dm().Rollback(db);
    // The rollback line alone would lose why a failure that no "E" line
    // logged (a driver error) happened: its text goes first.
    if (!logged)
        Log(sW, c + QStringLiteral(" - exception raised: ") + message);
    // Runs after the rollback, so what this command writes is not undone together with the failed
    // work.
    if (!ex.isEmpty())
        TQyrInterpreterLevel::ExecInNewLevel(ex, inter, FInter);
    // The caught exception is not thrown on; this line is what reports the failure, and "nex"
    // lowers it to a warning.
    Log(nex ? sW : sE, c + QStringLiteral(" - rollback transaction"));
}

void TQyrDbModule::KwDbAdd(int)
{
    if (!Cnd())
        return;
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QString());
    // A connection that already exists is left alone, so a script may repeat the line.
    if (Dm().GetQyrDbCon(db))
        return;
    const QString section = ParamStringReplacedLower(QStringLiteral("n"), QString());
    if (section.isEmpty())
        Fail(QStringLiteral("#db_add, param n (settings section) is empty for the connection ") + db);
    // A failed connect comes back as text and is only a warning here, while a missing section name
    // raises.
    const QString error = Dm().DbAdditionalConnect(db, section);
    if (!error.isEmpty())
        Log(sW, error);
}

void TQyrDbModule::KwDebugFullRow(int) {}

// ===========================================================================
// Functions

QString TQyrDbModule::FnSql(const QStringList& AParams)
{
    const QString x = FunctionArg(AParams, 0, QStringLiteral("$SQL"));
    // The connection of the db keyword whose line runs; outside one, the
    // default connection.
    const QString db = FExecInter ? DbParam() : QStringLiteral("default");
    int n = 0;
    // "2" takes buffer 2 and empties it. "0" and "-1" are no buffer numbers and are passed on as
    // SQL text, like a written-out statement.
    const QString sql = TryStrToInt(Trim(x), n) && n > 0 ? TakeSql(n) : x;
    const QString name = QueryName(db);
    Dm().QueryPrepare(db, name, sql);
    TQyrDataSet* ds = OpenQuery(db, name);
    // No row gives an empty text, which the script cannot tell from an empty first column.
    if (!ds->Active() || ds->Eof() || ds->FieldCount() == 0)
        return QString();
    return QyrDbFieldText(ds, 0);
}

QString TQyrDbModule::FnSqlText(const QStringList& AParams)
{
    // A missing or non-numeric argument means buffer 1, but an explicit 0 raises in SqlBuffer.
    const int n = StrToIntDef(Trim(AParams.value(0)), 1);
    return SqlBufferText(n);
}

namespace {

QString DialectOf(const TdataMain* AData, const QString& AName)
{
    const QString dialect = LowerCase(AName);
    // "default" stands for the driver of the main database, so a script can build SQL that follows
    // the database it runs on.
    if (dialect == u"default")
        return AData ? AData->Driver() : QString();
    return dialect;
}

}  // namespace

QString TQyrDbModule::FnSqlConcat(const QStringList& AParams)
{
    // Needs the dialect and at least two parts. Fewer arguments or an unknown dialect give an
    // empty text, not an error.
    if (AParams.size() < 3)
        return QString();
    const TQyrSqlDialect* dialect = TQyrSqlDialect::Find(DialectOf(Data(), AParams.at(0)));
    return dialect ? dialect->Concat(AParams.mid(1)) : QString();
}

QString TQyrDbModule::FnSqlNvl(const QStringList& AParams)
{
    if (AParams.size() < 3)
        return QString();
    const TQyrSqlDialect* dialect = TQyrSqlDialect::Find(DialectOf(Data(), AParams.at(0)));
    return dialect ? dialect->Nvl(AParams.at(1), AParams.at(2)) : QString();
}

QString TQyrDbModule::FnData(const QStringList& AParams)
{
    const QString n = FunctionArg(AParams, 0, QStringLiteral("$DATA"));
    const QString column = Trim(FunctionArg(AParams, 1, QStringLiteral("$DATA")));
    // Appends the tilde as KwSqlOpen does, so n is the name of a loop. An empty n means the query
    // named exactly like the interpreter.
    const QString name = n.isEmpty() ? (FInter ? FInter->Name() : QString()) : QueryName(n + QLatin1Char('~'));
    TQyrDataSet* ds = CachedData(name);
    if (!ds)
        Fail(QStringLiteral("$DATA: query not found: ") + n);
    // "accnd" as the fourth argument accepts a missing column, and the default from the third is
    // used. A missing query still raises.
    const bool accnd = AParams.size() >= 4 && LowerCase(AParams.at(3)) == u"accnd";
    QString result;
    const int field = ds->FieldIndex(column);
    if (field < 0) {
        if (!accnd)
            Fail(QStringLiteral("$DATA: column not found: %1 (query %2)").arg(column, n));
    } else {
        if (!ds->Active() || ds->RecordCount() == 0)
            Fail(QStringLiteral("$DATA: query %1 has no current row").arg(n));
        result = QyrDbFieldText(ds, field);
    }
    // The default replaces any empty result, so an existing column with an empty value gets it
    // too.
    if (result.isEmpty() && AParams.size() >= 3)
        result = AParams.at(2);
    return result;
}

QString TQyrDbModule::FnIsNull(const QStringList& AParams)
{
    const QString db = AParams.value(0);
    const QString column = Trim(AParams.value(1));
    const QString name = db.isEmpty() ? (FInter ? FInter->Name() : QString()) : QueryName(db);
    const TQyrDataSet* ds = CachedData(name);
    // Answers "Y" where $DATA would raise: an unknown query, no rows and, below, an unknown column
    // all count as null.
    if (!ds || !ds->Active() || ds->RecordCount() == 0)
        return QStringLiteral("Y");
    const int field = ds->FieldIndex(column);
    return field >= 0 && !ds->IsNull(field) ? QStringLiteral("N") : QStringLiteral("Y");
}

QString TQyrDbModule::FnDataXml(const QStringList& AParams)
{
    if (AParams.size() < 3)
        return QString();
    // The full query name is expected here; unlike in $DATA no interpreter name is put in front.
    const QString& queryName = AParams.at(0);
    const QString column = Trim(AParams.at(1));
    TQyrDataSet* ds = CachedData(queryName);
    if (!ds)
        Fail(QStringLiteral("$DATAXML: query not found: ") + queryName);
    const int field = ds->FieldIndex(column);
    if (field < 0)
        Fail(QStringLiteral("$DATAXML: column not found: %1 (query %2)").arg(column, queryName));
    if (!ds->Active() || ds->RecordCount() == 0)
        Fail(QStringLiteral("$DATAXML: query %1 has no current row").arg(queryName));
    QString text = QyrDbFieldText(ds, field);
    // Each tag cuts the text to what follows its opening tag, and the last one returns what stands
    // before its closing tag. With "<a><b>7</b></a>" and the tags a and b, the text becomes
    // "<b>7</b></a>", then "7</b></a>", and the result is "7".
    for (int i = 2; i < AParams.size(); ++i) {
        const QString tag = Trim(AParams.at(i));
        const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
        // Matches the bare tag only, so an element written with attributes is not found and the
        // result is empty.
        const qsizetype at = text.indexOf(open);
        if (at < 0)
            return QString();
        text = text.mid(at + open.size());
        if (i == AParams.size() - 1) {
            const qsizetype end = text.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'));
            return end >= 0 ? text.left(end) : QString();
        }
    }
    return QString();
}

QString TQyrDbModule::FnDDef(const QStringList&)
{
    return QString();
}
