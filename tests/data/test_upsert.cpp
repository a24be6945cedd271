// Writing ini-form records: typed binding, stamps, autoins, checkupdate, the
// key-filter variant, bad records, and the light record with the cache of a save.

#include "tests/data/SysTablesFixture.h"

#include "data/QyrUpsert.h"
#include "base/StringIniFile.h"

using namespace qyrtest;

namespace {

// Checks how ini-form records become rows of t_up, by writing them through the upsert functions
// and reading the table back as text. Rec parses a record's text; Write sends it through UpsertIni
// and hands back the row count, while Field and Dump show what the database then holds. Later
// tests call UpsertIni2, which finds its row by a filter query, and UpsertRecord, which takes a
// record object and a shared cache. The table and the fixed clock come from SetUp, so a test
// builds only its own rows. IniUpsertZorv repeats the setup over a differently configured
// connection.
std::unique_ptr<TStringIniFile> Rec(const QString& AText)
{
    auto ini = std::make_unique<TStringIniFile>();
    ini->SetAsString(AText);
    return ini;
}

// Fixture that gives a test the table t_up with one column for each kind of value the binding has
// to convert: text, integer, float, money, timestamp and memo. The columns usrchg, datechg and
// progchg receive the stamps that a record asks for with hst=1.
class IniUpsert : public SysTables {
protected:
    void SetUp() override
    {
        SysTables::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be asked for
        // here; otherwise the lines below would go on and use the environment of a skipped test.
        if (IsSkipped())
            return;
        // The clock is fixed so that date stamps can be compared literally. Its 250 milliseconds
        // are there on purpose: the record text shows 10:00:00 without them, and the tests cut the
        // database value to whole seconds.
        SetQyrClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0, 250), Qt::LocalTime); });
        e->Exec(QStringLiteral("create table t_up (id varchar(40) not null primary key, name varchar(100), "
                               "qty integer, price double precision, amount money, dt timestamp, memo text, "
                               "usrchg varchar(40), datechg timestamp, progchg varchar(40))"));
    }
    // Inserts (ins=1) or updates the record; the rows written.
    int Write(const QString& AText, TQyrMultiLineFields AMulti = nullptr)
    {
        auto ini = Rec(AText);
        // 77 is a count that no write here produces. If it comes back, the upsert left the counter
        // alone because it ran no statement, which differs from 0, an update that matched no row.
        int rows = 77;
        // The list of multi-line values is moved on, so a caller that passed one no longer holds
        // it after Write.
        UpsertIni(*e->dm, *ini, QString(), QStringLiteral("prog"), rows, std::move(AMulti));
        return rows;
    }
    QString Field(const QString& AId, const QString& AColumn)
    {
        // The id is placed in the SQL as a literal, so its quotes are doubled: O'Brien becomes
        // 'O''Brien'. Both texts go into one arg call, which keeps a % in the first from being
        // taken for the second placeholder.
        return e->Scalar(QStringLiteral("select %1 from t_up where id = '%2'").arg(AColumn, QString(AId).replace(u'\'', QStringLiteral("''"))));
    }
    // Every row as text, to show that nothing changed.
    QString Dump()
    {
        // Sorting by id gives two dumps of the same rows the same order, so comparing them as
        // strings is enough.
        TQyrParams* q = QueryPrepare(&e->Con(), QStringLiteral("#dump"),
                                     QStringLiteral("select * from t_up order by id"), TQyrQueryType::qtMain, false);
        TQyrDataSet* ds = q->Open();
        QString text;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // A bar closes each value and a line break each row, so neighbouring values cannot run
            // together and hide a shift from one column to the next.
            for (int i = 0; i < ds->FieldCount(); ++i)
                text += ds->Value(i).toString() + u'|';
            text += u'\n';
        }
        return text;
    }
};

// The text stops inside [Additional], so what is appended must start with the remaining control
// lines, such as kv=, and only then open [Data].
const QString kIns = QStringLiteral("[Additional]\nt=t_up\nk=id\nins=1\n");

} // namespace

// Not on MariaDB: its table binds a money column, a type MySQL does not have.
QYR_DB_TEST_SUITE(IniUpsert);

TEST_P(IniUpsert, TypedBindingInsertAndUpdate)
{
    // Numbers and dates arrive in the local text form and must be converted before binding: 1,5 is
    // stored as 1.5, 12,25 as 12.25, and 05.03.2024 is the fifth of March. The empty memo is named
    // on purpose, for the NULL check below.
    ASSERT_EQ(Write(kIns + QStringLiteral("kv=A1\n[Data]\nid=A1\nname=Anna\nqty=5\nprice=1,5\namount=12,25\n"
                                          "dt=05.03.2024 10:11:12\nmemo=\n")),
              1);
    EXPECT_EQ(Field(QStringLiteral("A1"), QStringLiteral("qty")), QStringLiteral("5"));
    EXPECT_EQ(Field(QStringLiteral("A1"), QStringLiteral("price")).toDouble(), 1.5);
    EXPECT_EQ(Field(QStringLiteral("A1"), QStringLiteral("amount")), QStringLiteral("12.25"));
    // The first 19 characters are exactly the date and time down to the second, so a fraction that
    // a database may append does not matter. No where clause is needed while A1 is the only row.
    EXPECT_EQ(e->Scalar(QStringLiteral("select dt from t_up")).left(19), QStringLiteral("2024-03-05T10:11:12"));
    // An empty text is an empty text, not NULL.
    EXPECT_FALSE(e->IsNull(QStringLiteral("select memo from t_up")));

    // Update: an empty integer becomes NULL; columns not named stay.
    ASSERT_EQ(Write(QStringLiteral("[Additional]\nt=t_up\nk=id\nkv=A1\n[Data]\nname=Berta\nqty=\n")), 1);
    // Emptiness depends on the column type: the empty qty turns into NULL, while the empty memo
    // above stayed an empty text.
    EXPECT_TRUE(e->IsNull(QStringLiteral("select qty from t_up")));
    EXPECT_EQ(Field(QStringLiteral("A1"), QStringLiteral("name")), QStringLiteral("Berta"));
    EXPECT_EQ(Field(QStringLiteral("A1"), QStringLiteral("price")).toDouble(), 1.5);

    // A key with a single quote updates exactly its row.
    Write(kIns + QStringLiteral("kv=x\n[Data]\nid=O'Brien\nname=old\n"));
    // This row has the id that would be left if O'Brien were cut at its quote. It must still say
    // old after the update. Both inserts carry kv=x, yet the rows get their ids from [Data], so an
    // insert does not take its key from kv.
    Write(kIns + QStringLiteral("kv=x\n[Data]\nid=O\nname=old\n"));
    ASSERT_EQ(Write(QStringLiteral("[Additional]\nt=t_up\nk=id\nkv=O'Brien\n[Data]\nname=new\n")), 1);
    EXPECT_EQ(Field(QStringLiteral("O'Brien"), QStringLiteral("name")), QStringLiteral("new"));
    EXPECT_EQ(Field(QStringLiteral("O"), QStringLiteral("name")), QStringLiteral("old"));
    // A whole number beyond 32 bits is still a whole number (SQLite integers are 64 bits).
    if (!IsPg()) {
        // 3000000000 lies above 2147483647, the largest 32-bit value, so a check that parsed into
        // an int would refuse it. PostgreSQL is left out because its integer column itself has 32
        // bits.
        ASSERT_EQ(Write(QStringLiteral("[Additional]\nt=t_up\nk=id\nkv=O\n[Data]\nqty=3000000000\n")), 1);
        EXPECT_EQ(Field(QStringLiteral("O"), QStringLiteral("qty")), QStringLiteral("3000000000"));
    }
    // An update of a key that no row has writes nothing.
    EXPECT_EQ(Write(QStringLiteral("[Additional]\nt=t_up\nk=id\nkv=' or 1=1 or '\n[Data]\nname=all\n")), 0);
    // The quote and the words after it must be compared as one key value. Had they become part of
    // the condition, 1=1 would have matched all rows and given them the name 'all'.
    EXPECT_EQ(e->Count(QStringLiteral("t_up where name = 'all'")), 0);
}

TEST_P(IniUpsert, StampsBeforeWriting)
{
    // The login has to come before the write, since the usrchg stamp is taken from the user who is
    // logged in at that moment.
    e->LoginUser(QStringLiteral("USER-1"));
    // Twenty-five characters are more than the twenty that IniUpsertZorv keeps, so this also
    // proves that an ordinary connection does not shorten the program name.
    const QString prog = QStringLiteral("p").repeated(25);
    auto ini = Rec(kIns + QStringLiteral("kv=S1\nhst=1\n[Data]\nid=S1\n"));
    int rows = 0;
    // This goes through the data module's own method and names the connection, where the other
    // tests call the free function with an empty name. The record asks for stamps with hst=1 and
    // lists none of the stamp columns itself.
    e->dm->UpsertIni(ini.get(), QStringLiteral("default"), prog, rows);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(Field(QStringLiteral("S1"), QStringLiteral("progchg")), prog);
    EXPECT_EQ(Field(QStringLiteral("S1"), QStringLiteral("usrchg")), QStringLiteral("USER-1"));
    EXPECT_EQ(Field(QStringLiteral("S1"), QStringLiteral("datechg")).left(19), QStringLiteral("2024-03-05T10:00:00"));
    // The stamps went into the record as well.
    EXPECT_EQ(ini->ReadString(QStringLiteral("Data"), QStringLiteral("datechg"), QString()),
              QStringLiteral("05.03.2024 10:00:00"));
}

// With autoins=1 the upsert looks for the key first and then picks insert or update. The choice is
// visible to the caller, because an insert writes ins=1 back into the record.
TEST_P(IniUpsert, AutoinsDecidesByTheKey)
{
    auto ini = Rec(QStringLiteral("[Additional]\nt=t_up\nk=id\nkv=N1\nautoins=1\n[Data]\nid=N1\nname=first\n"));
    int rows = 0;
    UpsertIni(*e->dm, *ini, QString(), QString(), rows);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(ini->ReadString(QStringLiteral("Additional"), QStringLiteral("ins"), QString()), QStringLiteral("1"));

    // The record is built afresh because the first one now contains ins=1. N1 exists by this time,
    // so the same control lines lead to an update, and ins must stay absent.
    auto again = Rec(QStringLiteral("[Additional]\nt=t_up\nk=id\nkv=N1\nautoins=1\n[Data]\nid=N1\nname=second\n"));
    UpsertIni(*e->dm, *again, QString(), QString(), rows);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(again->ValueExists(QStringLiteral("Additional"), QStringLiteral("ins")));
    EXPECT_EQ(e->Count(QStringLiteral("t_up")), 1);
    EXPECT_EQ(Field(QStringLiteral("N1"), QStringLiteral("name")), QStringLiteral("second"));
}

TEST_P(IniUpsert, CheckupdateSkipsOnlyAnIdenticalRowOfTheSameKey)
{
    Write(kIns + QStringLiteral("kv=C1\n[Data]\nid=C1\nname=Same\nqty=3\n"));
    Write(kIns + QStringLiteral("kv=C2\n[Data]\nid=C2\nname=Other\nqty=4\n"));
    // The text ends in kv=, so each use continues directly with the key. Stamps are switched on to
    // show that they are neither compared nor written when the values match.
    const QString check = QStringLiteral("[Additional]\nt=t_up\nk=id\ncheckupdate=1\nhst=1\nkv=");
    // Stamps do not count: the row is identical, nothing runs.
    EXPECT_EQ(Write(check + QStringLiteral("C1\n[Data]\nname=Same\nqty=3\n")), 77);
    // The rows were inserted without hst=1, so datechg began as NULL. It would be filled by now if
    // the identical record had still caused a write.
    EXPECT_TRUE(e->IsNull(QStringLiteral("select datechg from t_up where id = 'C1'")));
    // One differing value is enough: qty goes from 3 to 4, the row is written, and the stamp is
    // written with it.
    EXPECT_EQ(Write(check + QStringLiteral("C1\n[Data]\nname=Same\nqty=4\n")), 1);
    EXPECT_FALSE(e->IsNull(QStringLiteral("select datechg from t_up where id = 'C1'")));
    // C1 now holds name=Same, qty=4; C2 gets the same values all the same.
    EXPECT_EQ(Write(check + QStringLiteral("C2\n[Data]\nname=Same\nqty=4\n")), 1);
    // The comparison has to include the key. A search for name=Same and qty=4 alone would find C1
    // and wrongly skip the update of C2.
    EXPECT_EQ(Field(QStringLiteral("C2"), QStringLiteral("name")), QStringLiteral("Same"));
}

// A multi-line value replaces the one of the same column in [Data]. Column names match in any
// case, as MEMO and memo show, and the lines are joined by CR LF with none after the last.
TEST_P(IniUpsert, MultiLineValuesWin)
{
    auto multi = std::make_unique<TQyrStringList>();
    multi->AddObject(QStringLiteral("MEMO"), std::make_shared<TQyrStringList>(QStringList{QStringLiteral("l1"),
                                                                                           QStringLiteral("l2")}));
    // A name that is no column of the table is passed over here, whereas an unknown column in
    // [Data] is refused with an error.
    multi->AddObject(QStringLiteral("notacolumn"), std::make_shared<TQyrStringList>());
    ASSERT_EQ(Write(kIns + QStringLiteral("kv=M\n[Data]\nid=M\nmemo=ignored\n"), std::move(multi)), 1);
    EXPECT_EQ(Field(QStringLiteral("M"), QStringLiteral("memo")), QStringLiteral("l1\r\nl2"));
}

// UpsertIni2 gets no key value from the record. It runs the filter query to find the key, updates
// that row if there is one, and otherwise inserts with a key chosen by the last argument. The key
// used comes back in either case.
TEST_P(IniUpsert, KeyFilterVariant)
{
    // The query must deliver the key column. Its parameters are filled from triples of name, type
    // and value, so kqty is checked and bound as an integer.
    const QString filter = QStringLiteral("select id from t_up where 1 = 1 and name = :kname and qty = :kqty");
    auto run = [&](const QString& AData, const QString& AName, TUpsert2KeyValue AKind, QString& AKey) {
        auto ini = Rec(QStringLiteral("[Additional]\nt=t_up\nk=id\n[Data]\n") + AData);
        int rows = 77;
        UpsertIni2(*e->dm, *ini, QString(), QStringLiteral("prog"), filter,
                   {{QStringLiteral("kname"), QStringLiteral("text"), AName},
                    {QStringLiteral("kqty"), QStringLiteral("int"), QStringLiteral("9")}},
                   rows, AKey, AKind);
        return rows;
    };
    QString key;
    // No row matches yet, so one is inserted, and ukv0 gives it the key 0.
    EXPECT_EQ(run(QStringLiteral("name=Zed\nqty=9\nprice=\n"), QStringLiteral("Zed"), QyrUpsert2KeyValue::ukv0, key), 1);
    EXPECT_EQ(key, QStringLiteral("0"));
    EXPECT_EQ(Field(QStringLiteral("0"), QStringLiteral("name")), QStringLiteral("Zed"));

    // Found and identical (the empty float tests for NULL): nothing is written,
    // the key is still reported.
    key.clear();
    // A GUID is requested, but the kind of key matters only for an insert. The row found keeps its
    // key 0, and the count stays 77 although the record has no checkupdate.
    EXPECT_EQ(run(QStringLiteral("name=Zed\nqty=9\nprice=\n"), QStringLiteral("Zed"), QyrUpsert2KeyValue::ukvGuid, key),
              77);
    EXPECT_EQ(key, QStringLiteral("0"));
    EXPECT_EQ(run(QStringLiteral("name=Zed\nqty=9\nmemo=changed\n"), QStringLiteral("Zed"), QyrUpsert2KeyValue::ukvGuid,
                  key),
              1);
    EXPECT_EQ(Field(QStringLiteral("0"), QStringLiteral("memo")), QStringLiteral("changed"));
    EXPECT_EQ(e->Count(QStringLiteral("t_up")), 1);

    EXPECT_EQ(run(QStringLiteral("name=New\nqty=9\n"), QStringLiteral("New"), QyrUpsert2KeyValue::ukvGuid, key), 1);
    // A GUID without braces has 32 hex digits and 4 hyphens, which makes 36 characters.
    EXPECT_EQ(key.size(), 36);
    // With ukvValue the new key is the id given in [Data].
    EXPECT_EQ(run(QStringLiteral("id=V1\nname=Val\nqty=9\n"), QStringLiteral("Val"), QyrUpsert2KeyValue::ukvValue, key),
              1);
    EXPECT_EQ(key, QStringLiteral("V1"));
    // The three rows are 0, the one with the GUID, and V1.
    EXPECT_EQ(e->Count(QStringLiteral("t_up")), 3);

    EXPECT_EQ(ErrorOf([&] {
                  auto ini = Rec(QStringLiteral("[Additional]\nt=t_up\nk=id\n[Data]\nname=x\n"));
                  int rows = 0;
                  UpsertIni2(*e->dm, *ini, QString(), QString(), filter,
                             {{QStringLiteral("kqty"), QStringLiteral("int"), QStringLiteral("nine")}}, rows, key,
                             QyrUpsert2KeyValue::ukvGuid);
              }),
              QStringLiteral("upsert: the key value 'nine' of kqty is not a valid integer"));
}

// A record with a fault must be refused with a message that names it, leaving the row counter, the
// table and the surrounding transaction as they were.
TEST_P(IniUpsert, BadRecordsNameTheFaultAndWriteNothing)
{
    // Most records below aim at this row K, so a write that slipped through would show up in the
    // final Dump.
    Write(kIns + QStringLiteral("kv=K\n[Data]\nid=K\nname=keep\nqty=1\n"));
    const QString before = Dump();
    // The error is compared as a prefix, because the message goes on with details of the call.
    // Only the first case spells those out.
    struct Case {
        QString record;
        QString error;
    };
    const QString add = QStringLiteral("[Additional]\n");
    const Case cases[] = {
        {add + QStringLiteral("k=id\nkv=K\n[Data]\nname=x\n"),
         QStringLiteral("upsert: the record has no table (t) - Upsert   Database:    LTableName:    LKeyField: id   "
                        "LKeyValue: K")},
        {add + QStringLiteral("t=t_up\nkv=K\n[Data]\nname=x\n"), QStringLiteral("upsert: the record has no key column (k)")},
        {add + QStringLiteral("t=t_up\nk=id\n[Data]\nname=x\n"), QStringLiteral("upsert: the record has no key value (kv)")},
        {add + QStringLiteral("t=t_up\nk=id\nkv=K\n[Data]\nname=x\ncolour=red\n"),
         QStringLiteral("upsert: unknown column colour in table t_up")},
        {add + QStringLiteral("t=t_up;drop table t_up\nk=id\nkv=K\n[Data]\nname=x\n"),
         QStringLiteral("invalid identifier: t_up;drop table t_up")},
        {add + QStringLiteral("t=t_up\nk=id\nkv=K\n[Data]\nname=x\nna-me=x\n"),
         QStringLiteral("invalid identifier: na-me")},
        {add + QStringLiteral("t=t_up\nk=id\nkv=K\n"),
         QStringLiteral("upsert: the record has no column to write ([Data] is empty)")},
        {add + QStringLiteral("t=t_up\nk=nokey\nkv=K\n[Data]\nname=x\n"),
         QStringLiteral("upsert: unknown column nokey in table t_up")},
        {add + QStringLiteral("t=t_up\nk=id\nkv=K\nhst=1\n[Data]\nname=x\nqty=abc\n"),
         QStringLiteral("upsert: the value 'abc' of the column qty (table t_up) is not a valid integer")},
        {add + QStringLiteral("t=t_up\nk=id\nkv=K\n[Data]\nname=x\ndt=32.13.2024\n"),
         QStringLiteral("upsert: the value '32.13.2024' of the column dt (table t_up) is not a valid date-time")},
        {add + QStringLiteral("t=t_up\nk=id\nkv=K\nins=1\n[Data]\nid=K2\nprice=1.5.5\n"),
         QStringLiteral("upsert: the value '1.5.5' of the column price (table t_up) is not a valid number")},
        {add + QStringLiteral("t=t_up\nk=id\nkv=K\n[Data]\namount=zwölf\n"),
         QStringLiteral("upsert: the value 'zwölf' of the column amount (table t_up) is not a valid currency amount")},
    };
    // Inside a transaction, which must stay usable after every refusal.
    e->Con().StartTransaction();
    // On PostgreSQL a failed statement blocks its transaction until a rollback. A refusal that
    // left such a failure behind would therefore spoil the cases after it and the closing insert.
    for (const Case& c : cases) {
        auto ini = Rec(c.record);
        int rows = 77;
        const QString error = ErrorOf([&] { UpsertIni(*e->dm, *ini, QString(), QStringLiteral("prog"), rows); });
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(rows, 77);
    }
    // What follows the colon is not compared, since the reason for a failed read differs between
    // databases.
    auto missing = Rec(QStringLiteral("[Additional]\nt=no_such_table\nk=id\nkv=K\n[Data]\nname=x\n"));
    int rows = 77;
    EXPECT_TRUE(ErrorOf([&] { UpsertIni(*e->dm, *missing, QString(), QString(), rows); })
                    .startsWith(QStringLiteral("upsert: table no_such_table cannot be read: ")));
    QString key;
    auto noKey = Rec(QStringLiteral("[Additional]\nt=t_up\n[Data]\nname=x\n"));
    // The whole message is compared here. Upsert2 reports the connection name it was given and has
    // no LKeyValue part, as its key is not yet known.
    EXPECT_EQ(ErrorOf([&] {
                  UpsertIni2(*e->dm, *noKey, QStringLiteral("default"), QString(), QStringLiteral("select 1"), {},
                             rows, key, QyrUpsert2KeyValue::ukvGuid);
              }),
              QStringLiteral("upsert: the record has no key column (k) - Upsert2   Database: default   "
                             "LTableName: t_up   LKeyField:   "));
    // The same record now fails on the connection name, so that is resolved before the table is
    // looked up.
    EXPECT_EQ(ErrorOf([&] { UpsertIni(*e->dm, *missing, QStringLiteral("elsewhere"), QString(), rows); }),
              QStringLiteral("unknown connection: elsewhere"));
    EXPECT_EQ(Dump(), before);

    // This insert proves that the transaction survived the refusals. After the commit the table
    // holds K and T.
    EXPECT_EQ(Write(kIns + QStringLiteral("kv=T\n[Data]\nid=T\nname=after\n")), 1);
    e->Con().Commit();
    EXPECT_EQ(e->Count(QStringLiteral("t_up")), 2);
}

namespace {
// Differs from its base only in the extra connection text, so the test below isolates what that
// setting changes in the stamps.
class IniUpsertZorv : public IniUpsert {
protected:
    QString ConExtra() const override { return QStringLiteral("BG=303ZORV"); }
};
} // namespace

QYR_DB_TEST_SUITE(IniUpsertZorv);   // the table of IniUpsert

TEST_P(IniUpsertZorv, StampCutsTheProgramToTwenty)
{
    // The same 25 letters that StampsBeforeWriting stores whole must arrive here as 20.
    auto ini = Rec(kIns + QStringLiteral("kv=Z\nhst=1\n[Data]\nid=Z\n"));
    int rows = 0;
    UpsertIni(*e->dm, *ini, QString(), QStringLiteral("p").repeated(25), rows);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(Field(QStringLiteral("Z"), QStringLiteral("progchg")), QStringLiteral("p").repeated(20));
}

// The records of one save share a cache: each writes its own columns and an
// insert and an update of the same columns keep their own statements.
TEST_P(IniUpsert, RecordsOfOneCacheWriteTheirOwnColumns)
{
    // The cache is handed over by pointer and has to outlive the writes that share it.
    TQyrUpsertCache cache;
    // The id is set both as key value and as a column, so an insert has it to store and an update
    // merely writes it back unchanged.
    auto write = [&](const QString& AId, bool AIns, const QString& AColumn, const QString& AValue) {
        TQyrUpsertRecord record;
        record.Table = QStringLiteral("t_up");
        record.Key = QStringLiteral("id");
        record.KeyValue = AId;
        record.Ins = AIns;
        record.Set(QStringLiteral("id"), AId);
        record.Set(AColumn, AValue);
        int rows = 0;
        UpsertRecord(*e->dm, record, QString(), QStringLiteral("prog"), rows, nullptr, &cache);
        return rows;
    };
    EXPECT_EQ(write(QStringLiteral("R1"), true, QStringLiteral("name"), QStringLiteral("one")), 1);
    EXPECT_EQ(write(QStringLiteral("R2"), true, QStringLiteral("name"), QStringLiteral("two")), 1);
    // Same table and columns as the two inserts. A cache that looked only at those would run the
    // insert again, so the kind of write has to count as well.
    EXPECT_EQ(write(QStringLiteral("R1"), false, QStringLiteral("name"), QStringLiteral("uno")), 1);
    // Another column for the same kind of write. If the statement for id and name were reused, the
    // name 'two' would be lost and qty would stay empty.
    EXPECT_EQ(write(QStringLiteral("R2"), false, QStringLiteral("qty"), QStringLiteral("5")), 1);
    EXPECT_EQ(Field(QStringLiteral("R1"), QStringLiteral("name")), QStringLiteral("uno"));
    EXPECT_EQ(Field(QStringLiteral("R2"), QStringLiteral("name")), QStringLiteral("two"));
    EXPECT_EQ(Field(QStringLiteral("R2"), QStringLiteral("qty")), QStringLiteral("5"));
    // The cached column types still check every value.
    const QString before = Dump();
    // The type of qty is already cached from the write before, yet x must still be refused as no
    // integer, and the unknown column nope must not pass either.
    EXPECT_THROW(write(QStringLiteral("R1"), false, QStringLiteral("qty"), QStringLiteral("x")), EQyrError);
    EXPECT_THROW(write(QStringLiteral("R1"), false, QStringLiteral("nope"), QStringLiteral("1")), EQyrError);
    EXPECT_EQ(Dump(), before);
}

// A column set again keeps its first place and takes the new value, whatever
// its case, in a narrow record and in one wide enough to be hashed; Clear
// forgets every column.
TEST(UpsertRecord, AColumnSetAgainKeepsItsPlace)
{
    for (int width : {3, 40}) {
        SCOPED_TRACE(width);
        TQyrUpsertRecord record;
        for (int i = 0; i < width; ++i)
            record.Set(QStringLiteral("col%1").arg(i), QString::number(i));
        record.Set(QStringLiteral("COL1"), QStringLiteral("again"));
        record.Set(QStringLiteral("extra"), QStringLiteral("x"));
        record.Set(QStringLiteral("Extra"), QStringLiteral("y"));
        // Of the three later calls only the first extra adds a column: 3 becomes 4 and 40 becomes
        // 41.
        ASSERT_EQ(record.Columns().size(), width + 1);
        EXPECT_EQ(record.Columns().at(1), QStringLiteral("col1"));
        EXPECT_EQ(record.Value(QStringLiteral("Col1")), QStringLiteral("again"));
        EXPECT_EQ(record.Columns().last(), QStringLiteral("extra"));
        EXPECT_EQ(record.Value(QStringLiteral("EXTRA")), QStringLiteral("y"));
        EXPECT_EQ(record.IndexOf(QStringLiteral("none")), -1);
        record.Clear();
        EXPECT_EQ(record.IndexOf(QStringLiteral("col1")), -1);
        // The column stood at place 2 before Clear and now starts again at 0. An empty value still
        // counts as a column that was set.
        record.Set(QStringLiteral("col2"), QString());
        EXPECT_EQ(record.IndexOf(QStringLiteral("COL2")), 0);
    }
}
