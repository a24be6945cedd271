// The schema scripts, commands, developer texts, history statements, memos and
// the small helpers of the system tables, on SQLite, PostgreSQL and MariaDB.

#include "tests/data/SysTablesFixture.h"

#include "data/DataHistSql.h"
#include "data/QyrComboHelper.h"

using namespace qyrtest;

namespace {

// The exact line GetCommand and GetCommandAscii give for the name xlive. The tests compare it
// character by character, so the double space after #frm counts too.
const QString kXlive = QStringLiteral("#frm  c=\"xlive - live execution of QYL commands\"  y=live");

// Builds a local time on the fixed day 2024-03-05, so written and compared times depend neither on
// the day of the run nor on the machine's clock.
QDateTime Stamp(int h, int m, int s, int ms) { return QDateTime(QDate(2024, 3, 5), QTime(h, m, s, ms), Qt::LocalTime); }

} // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(SysTables);

// The rules every schema script must give, whatever the database.
TEST_P(SysTables, SchemaAppliesAgainAndHoldsItsRules)
{
    // The second run meets tables that already exist. It must neither fail nor give another number
    // than the first, so each script has to cope with a schema that is already in place.
    const int n = ApplySchema(e->Con());
    EXPECT_EQ(ApplySchema(e->Con()), n);
    QStringList tables;
    e->dm->GetTables(QString(), tables);
    for (const char* t :
         {"sys_srv", "sys_srv_log", "sys_srv_log_line", "sys_commands", "sys_commands_hist", "sys_devtext", "data_memo",
          "data_memo_hist", "data_special", "data_list", "data_list_item", "user_user", "user_group", "user_user2group",
          "translate_language", "translate_word", "translate_translation", "translate_list_item", "sys_map_rect"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(e->dm->GetFieldDef(QString(), QStringLiteral("sys_srv_log"), QStringLiteral("status")), u'I');
    EXPECT_EQ(e->dm->GetFieldDef(QString(), QStringLiteral("sys_srv_log"), QStringLiteral("cstart")), u'D');

    // Names in lower case only; a command's rows go to its history; code longer than 64 KB stays whole.
    const QString code = QStringLiteral("#log x\r\n").repeated(10000);
    // Eight characters times 10000 make 80000, above the 65535 bytes that a plain MySQL TEXT
    // column can hold. The code is bound as a parameter and so never becomes part of the SQL text.
    TQyrParams* q = QueryPrepare(&e->Con(), QStringLiteral("cmd"),
                                 QStringLiteral("insert into sys_commands (sys_commands_id, name, code, datechg) "
                                                "values (:id, :name, :code, :d)"),
                                 TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("id"), QStringLiteral("C1"));
    q->ParamAsString(QStringLiteral("name"), QStringLiteral("daily"));
    q->ParamAsString(QStringLiteral("code"), code);
    q->ParamAsDateTime(QStringLiteral("d"), Stamp(10, 11, 12, 345));
    q->Execute();
    q->ParamAsString(QStringLiteral("id"), QStringLiteral("C2"));
    q->ParamAsString(QStringLiteral("name"), QStringLiteral("Daily_Import"));
    EXPECT_NE(ErrorOf([&] { q->Execute(); }), QStringLiteral("<no error>"));
    // There is no where clause: the refused insert left no row, so the first one is the only row.
    // Comparing the sizes shows whether the code was cut.
    EXPECT_EQ(e->Scalar(QStringLiteral("select code from sys_commands")).size(), code.size());
    // The first 23 characters are the date, the T and the time down to the milliseconds. Whatever
    // a database appends after that is cut off, so the same expected text fits all of them.
    EXPECT_EQ(e->Scalar(QStringLiteral("select datechg from sys_commands")).left(23),
              QStringLiteral("2024-03-05T10:11:12.345"));
    e->Exec(QStringLiteral("update sys_commands set code = 'x', datechg = datechg"));
    // The accepted insert and the update give one history row each, the refused insert none. Only
    // one of the two holds x, so the state before the update can still be found.
    EXPECT_EQ(e->Count(QStringLiteral("sys_commands_hist")), 2);
    EXPECT_EQ(e->Count(QStringLiteral("sys_commands_hist where code = 'x'")), 1);

    // A word is stored once whatever its case; accents still tell words apart.
    e->Exec(QStringLiteral("insert into translate_word (translate_word_id, word) values ('W1', 'Straße')"));
    // The id W2 is new, so only the word can clash. The ß is kept in the upper-case spelling,
    // which leaves plain ASCII letters as the whole difference between the two words.
    EXPECT_NE(ErrorOf([&] {
                  e->Exec(QStringLiteral("insert into translate_word (translate_word_id, word) values ('W2', 'STRAßE')"));
              }),
              QStringLiteral("<no error>"));
    // Some collations treat ß and ss as equal. This insert fails if the word column uses such a
    // collation, so it guards the choice made in the schema.
    e->Exec(QStringLiteral("insert into translate_word (translate_word_id, word) values ('W3', 'Strasse')"));
    EXPECT_EQ(e->Count(QStringLiteral("translate_word")), 2);
}

TEST_P(SysTables, GetCommandReadsLinesAndXliveAppends)
{
    e->Exec(QStringLiteral("insert into sys_commands (sys_commands_id, name, code) values ('C1', 'job', "
                           "'#a\r\n#b\r\n')"));
    // The list starts with an entry to show that a command found in the table replaces the
    // content. The line break at the end of the stored code must not give an empty third line.
    QStringList code{QStringLiteral("old")};
    EXPECT_TRUE(T().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, (QStringList{QStringLiteral("#a"), QStringLiteral("#b")}));

    // xlive never reaches the table and keeps what the list held.
    EXPECT_TRUE(T().GetCommand(QStringLiteral("xlive"), code));
    EXPECT_EQ(code, (QStringList{QStringLiteral("#a"), QStringLiteral("#b"), kXlive}));

    // A miss returns false and also clears the list, which still held three lines here. A caller
    // that overlooks the result therefore does not run the code of an earlier command.
    EXPECT_FALSE(T().GetCommand(QStringLiteral("nothing"), code));
    EXPECT_TRUE(code.isEmpty());
    // The name is bound as given: names are stored lower-case.
    EXPECT_FALSE(T().GetCommand(QStringLiteral("Job"), code));

    // The code text as stored, beyond ASCII too; a command without code is found and empty.
    const QString wide = QStringLiteral("#log Gr\u00f6\u00dfe \u20ac \U0001F600\r\n#log x'y\r\n");
    TQyrParams* q = QueryPrepare(&e->Con(), QStringLiteral("cmd"),
                                 QStringLiteral("insert into sys_commands (sys_commands_id, name, code) "
                                                "values (:id, :name, :code)"),
                                 TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("id"), QStringLiteral("C2"));
    q->ParamAsString(QStringLiteral("name"), QStringLiteral("o'wide"));
    // The text has letters from Latin-1, the euro sign and a character beyond 16 bits, which takes
    // two QChars and four bytes in UTF-8. A column or connection with a narrower character set
    // would damage it.
    q->ParamAsString(QStringLiteral("code"), wide);
    q->Execute();
    e->Exec(QStringLiteral("insert into sys_commands (sys_commands_id, name) values ('C3', 'nocode')"));
    QString text = QStringLiteral("old");
    // The apostrophe in the name only works because the name is bound. The later search for wide
    // alone finds nothing, so the whole name has to match.
    EXPECT_TRUE(T().GetCommandText(QStringLiteral("o'wide"), text));
    EXPECT_EQ(text, wide);
    // The code column of this row is null. True means that the row exists, not that there is code
    // in it, and the text of the call before is cleared.
    EXPECT_TRUE(T().GetCommandText(QStringLiteral("nocode"), text));
    EXPECT_TRUE(text.isEmpty());
    text = QStringLiteral("old");
    EXPECT_FALSE(T().GetCommandText(QStringLiteral("wide"), text));
    EXPECT_TRUE(text.isEmpty());
}

// The code as bytes where the database hands plain ASCII over as stored
// (SQLite), as text everywhere else; the same code either way.
TEST_P(SysTables, GetCommandAsciiGivesTheStoredCode)
{
    // One round is 22 plus 8 characters, so 50000 rounds make 1.5 million characters of pure
    // ASCII, a size at which the way the text is handed over matters.
    const QString plain = QStringLiteral("#xls_cell z=\"Text 1\"\r\n#log x\r\n").repeated(50000);
    const QString wide = QStringLiteral("#log Gr\u00f6\u00dfe \u20ac\r\n#log x\r\n");
    TQyrParams* q = QueryPrepare(&e->Con(), QStringLiteral("cmd"),
                                 QStringLiteral("insert into sys_commands (sys_commands_id, name, code) "
                                                "values (:id, :name, :code)"),
                                 TQyrQueryType::qtMain, false);
    const std::pair<const char*, QString> rows[] = {{"plain", plain}, {"wide", wide}};
    for (const auto& [name, code] : rows) {
        q->ParamAsString(QStringLiteral("id"), QString::fromLatin1(name));
        q->ParamAsString(QStringLiteral("name"), QString::fromLatin1(name));
        q->ParamAsString(QStringLiteral("code"), code);
        q->Execute();
    }
    e->Exec(QStringLiteral("insert into sys_commands (sys_commands_id, name) values ('C3', 'nocode')"));
    // Both outputs start filled, so a call that sets one of them and forgets to clear the other is
    // noticed.
    QByteArray ascii = "old";
    QString text = QStringLiteral("old");
    EXPECT_TRUE(T().GetCommandAscii(QStringLiteral("plain"), ascii, text));
    // The code arrives in one of the two outputs. Empty bytes mean that the text has to be read,
    // and callers need the same check.
    EXPECT_EQ(ascii.isEmpty() ? text : QString::fromLatin1(ascii), plain);
    // In ASCII one character is one byte, so the number of bytes must equal the number of
    // characters. The text stays empty, as the code must not arrive twice.
    if (GetParam() == TTestDb::SQLite) {
        EXPECT_EQ(ascii.size(), plain.size());
        EXPECT_TRUE(text.isEmpty());
    }
    // The characters beyond ASCII force the text output on SQLite too. There the bytes still hold
    // the plain code from the call before and must be cleared, or a caller would take them for
    // this command.
    EXPECT_TRUE(T().GetCommandAscii(QStringLiteral("wide"), ascii, text));
    EXPECT_TRUE(ascii.isEmpty());
    EXPECT_EQ(text, wide);
    EXPECT_TRUE(T().GetCommandAscii(QStringLiteral("nocode"), ascii, text));
    EXPECT_TRUE(ascii.isEmpty() && text.isEmpty());
    EXPECT_TRUE(T().GetCommandAscii(QStringLiteral("xlive"), ascii, text));
    EXPECT_EQ(text, kXlive);
    ascii = "old";
    text = QStringLiteral("old");
    // The name differs from the stored one only in its capital P and is still not found. A miss
    // clears both outputs.
    EXPECT_FALSE(T().GetCommandAscii(QStringLiteral("Plain"), ascii, text));
    EXPECT_TRUE(ascii.isEmpty() && text.isEmpty());
}

TEST_P(SysTables, WriteCommandChecksDatechgOptimistically)
{
    e->LoginUser(QStringLiteral("USER-1"));
    QDateTime now = Stamp(10, 0, 0, 123);
    // The clock reads the variable by reference, so each later assignment to now moves the time
    // that WriteCommand works with.
    SetQyrClock([&] { return now; });
    QStringList code;

    // The time goes in invalid, as an insert has nothing to compare with, and comes back as the
    // moment of writing. It is the proof of what was last read that the next update has to bring.
    QDateTime written;
    ASSERT_TRUE(T().WriteCommand(QString(), QStringLiteral("C1"), QStringLiteral("job"), QStringLiteral("#a\r\n#b"),
                                 QStringLiteral("P"), QLatin1Char('I'), written));
    EXPECT_EQ(written, now);
    // The call passes neither of these two values: the user comes from the login, and SRV1 is
    // filled in without being an argument.
    EXPECT_EQ(e->Scalar(QStringLiteral("select usrchg from sys_commands")), QStringLiteral("USER-1"));
    EXPECT_EQ(e->Scalar(QStringLiteral("select progchg from sys_commands")), QStringLiteral("SRV1"));

    // Someone read the row at 09:00; it changed since: no row is written, the
    // time still moves on.
    now = Stamp(10, 5, 0, 0);
    // The row carries 10:00:00.123, the caller brings 09:00, so the update matches no row.
    // Afterwards the variable holds 10:05, which is not the time of the row either: after false
    // the row must be read again before another try.
    QDateTime stale = Stamp(9, 0, 0, 0);
    EXPECT_FALSE(T().WriteCommand(QStringLiteral("default"), QStringLiteral("C1"), QStringLiteral("job"),
                                  QStringLiteral("#lost"), QStringLiteral("P"), QLatin1Char('U'), stale));
    EXPECT_EQ(stale, now);
    ASSERT_TRUE(T().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, (QStringList{QStringLiteral("#a"), QStringLiteral("#b")}));

    // With the time read along with the code the update goes through.
    EXPECT_TRUE(T().WriteCommand(QString(), QStringLiteral("C1"), QStringLiteral("job"), QStringLiteral("#new"),
                                 QStringLiteral("P"), QLatin1Char('U'), written));
    // The update also moved the time in written from 10:00:00.123 to 10:05. The next write of C1
    // passes the same variable and would be refused if it still held the old time.
    ASSERT_TRUE(T().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, QStringList{QStringLiteral("#new")});

    // "A" decides by the key: update of C1 (optimistic check again), insert of C2.
    now = Stamp(10, 6, 0, 0);
    EXPECT_TRUE(T().WriteCommand(QString(), QStringLiteral("C1"), QStringLiteral("job"), QStringLiteral("#auto"),
                                 QStringLiteral("P"), QLatin1Char('A'), written));
    // No row has the key C2 yet, so mode A inserts, and the invalid time does no harm.
    QDateTime fresh;
    EXPECT_TRUE(T().WriteCommand(QString(), QStringLiteral("C2"), QStringLiteral("job2"), QStringLiteral("#two"),
                                 QString(), QLatin1Char('A'), fresh));
    EXPECT_EQ(e->Count(QStringLiteral("sys_commands")), 2);
    ASSERT_TRUE(T().GetCommand(QStringLiteral("job"), code));
    EXPECT_EQ(code, QStringList{QStringLiteral("#auto")});

    // Any other mode writes nothing and leaves the time alone.
    QDateTime keep = Stamp(8, 0, 0, 0);
    // The mode letters are case-sensitive: the small u is not the update mode U.
    EXPECT_FALSE(T().WriteCommand(QString(), QStringLiteral("C3"), QStringLiteral("job3"), QString(), QString(),
                                  QLatin1Char('u'), keep));
    EXPECT_EQ(keep, Stamp(8, 0, 0, 0));
    EXPECT_EQ(e->Count(QStringLiteral("sys_commands")), 2);
    // An unknown connection raises an error instead of returning false, so it cannot be mistaken
    // for a row that somebody else has changed.
    EXPECT_EQ(ErrorOf([&] {
                  T().WriteCommand(QStringLiteral("nowhere"), QStringLiteral("C3"), QString(), QString(), QString(),
                                   QLatin1Char('I'), keep);
              }),
              QStringLiteral("unknown connection: nowhere"));
}

TEST_P(SysTables, DevtextPrefersTheDialectChildAndReplacesFunctions)
{
    const QString dialect = IsPg() ? QStringLiteral("postgres") : IsMysql() ? QStringLiteral("mysql") : QStringLiteral("sqlite");
    // The children point to P1 by their parent column and carry the name of a dialect. The first
    // one is named after the database under test, so the same expectations hold on each of them.
    e->Exec(QStringLiteral("insert into sys_devtext (sys_devtext_id, parent, name, ctext) values "
                           "('P1', null, 'MyText', 'parent $LANGUAGE(name)!'), "
                           "('C1', 'P1', '%1', 'child text'), ('C2', 'P1', 'oracle', '')")
                .arg(dialect));
    // Without a second argument the dialect is that of the connection. Neither the text's name nor
    // the dialect depends on case, as the next call shows with both in capitals.
    EXPECT_EQ(T().GetSqlTextFromDevtext(QStringLiteral("mytext")), QStringLiteral("child text"));
    EXPECT_EQ(T().GetSqlTextFromDevtext(QStringLiteral("MYTEXT"), dialect.toUpper()), QStringLiteral("child text"));
    // No child, or an empty child: the parent, with its functions replaced.
    EXPECT_EQ(T().GetSqlTextFromDevtext(QStringLiteral("mytext"), QStringLiteral("firebird")),
              QStringLiteral("parent !"));
    EXPECT_EQ(T().GetSqlTextFromDevtext(QStringLiteral("mytext"), QStringLiteral("Oracle")),
              QStringLiteral("parent !"));
    EXPECT_EQ(T().GetSqlTextFromDevtext(QStringLiteral("none")), QString());
}

TEST_P(SysTables, HistoryStatementBindsTheKeyValue)
{
    e->LoginUser(QStringLiteral("USER-1"));
    e->Exec(QStringLiteral("create table kunde_hist (kunde_id varchar(40), name varchar(40), usrchg varchar(40), "
                           "datechg timestamp)"));
    // The third key is itself a piece of SQL, stored as plain text. It is searched for further
    // down to show that a key value is only compared and never run.
    e->Exec(QStringLiteral("insert into kunde_hist values ('O''Brien', 'a', 'USER-1', '2024-01-01 10:00:00'), "
                           "('O''Brien', 'b', 'USER-1', '2024-01-02 10:00:00'), "
                           "('x'' or ''1''=''1', 'c', 'USER-1', '2024-01-03 10:00:00')"));

    // No template is stored yet, so this is the built-in statement. The key value is passed but
    // does not show up in the text, which has the parameter :khistkey in its place.
    const QString sql = T().GetHistSqlStatement(QString(), QStringLiteral("kunde"), QStringLiteral("kunde_id"),
                                                QStringLiteral("O'Brien"));
    EXPECT_TRUE(sql.contains(QStringLiteral("from kunde_hist h")));
    EXPECT_TRUE(sql.contains(QStringLiteral("h.kunde_id =  :khistkey")));
    EXPECT_FALSE(sql.contains(QStringLiteral("Brien")));

    // Builds the same statement and binds the key value as well, so the query can be opened at
    // once.
    TQyrParams* q = T().PrepareHistQuery(QString(), QStringLiteral("hist"), QStringLiteral("kunde"),
                                         QStringLiteral("kunde_id"), QStringLiteral("O'Brien"));
    TQyrDataSet* ds = q->Open();
    // Two of the three rows have this key. The short name is looked up through usrchg, and the
    // time of the change comes back as local time.
    ASSERT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->Value(QStringLiteral("name")).toString(), QStringLiteral("b"));   // newest first
    EXPECT_EQ(ds->Value(QStringLiteral("qyr_shortname")).toString(), QStringLiteral("mm"));
    EXPECT_EQ(ds->Value(QStringLiteral("qyr_datechg")).toDateTime(),
              QDateTime(QDate(2024, 1, 2), QTime(10, 0), Qt::LocalTime));

    // A stored template, its child for the connection first; quoted or not,
    // the third placeholder becomes the parameter.
    e->Exec(QStringLiteral("insert into sys_devtext (sys_devtext_id, parent, name, ctext) values "
                           "('H1', null, '_history', 'select * from %s_hist where %s = ''%s'''), "
                           "('H2', 'H1', 'default', 'select name from %s_hist where %s = %s order by name')"));
    // The placeholder, with its quotes if it has any, becomes :khistkey and a space. The
    // template's own space follows, hence the two spaces before order by.
    EXPECT_EQ(T().GetHistSqlStatement(QStringLiteral("default"), QStringLiteral("kunde"),
                                      QStringLiteral("kunde_id"), QStringLiteral("x")),
              QStringLiteral("select name from kunde_hist where kunde_id = :khistkey  order by name"));
    // The connection name must match the child's name in case too, so DEFAULT falls back to the
    // parent H1. Dialect names of developer texts are compared without regard to case.
    EXPECT_EQ(T().GetHistSqlStatement(QStringLiteral("DEFAULT"), QStringLiteral("kunde"),
                                      QStringLiteral("kunde_id"), QStringLiteral("x")),
              QStringLiteral("select * from kunde_hist where kunde_id = :khistkey "));
    ds = T().PrepareHistQuery(QStringLiteral("default"), QStringLiteral("hist"), QStringLiteral("kunde"),
                              QStringLiteral("kunde_id"), QStringLiteral("x' or '1'='1"))
             ->Open();
    // Put into the statement between quotes, this value would turn the condition into one that is
    // true for every row. As a bound value it finds just the row c.
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Value(0).toString(), QStringLiteral("c"));

    // Table and column names cannot be bound as parameters and end up in the statement itself.
    // Both are therefore checked as identifiers first, and the error quotes the refused name
    // unchanged.
    EXPECT_EQ(ErrorOf([&] {
                  T().GetHistSqlStatement(QString(), QStringLiteral("kunde h; drop table x"),
                                          QStringLiteral("kunde_id"), QString());
              }),
              QStringLiteral("invalid identifier: kunde h; drop table x"));
    EXPECT_EQ(ErrorOf([&] {
                  T().GetHistSqlStatement(QString(), QStringLiteral("kunde"), QStringLiteral("1=1 or id"), QString());
              }),
              QStringLiteral("invalid identifier: 1=1 or id"));
}

TEST_P(SysTables, MemosInsertUpdateAndLoad)
{
    e->LoginUser(QStringLiteral("USER-1"));
    QString table, key;
    // Gives the name of the base table, without _hist. That is the form the history statement
    // expects, as it adds the ending itself.
    EXPECT_TRUE(T().GetDataMemoHistTable(table, key));
    EXPECT_EQ(table, QStringLiteral("data_memo"));
    EXPECT_EQ(key, QStringLiteral("data_memo_id"));

    QString id = QStringLiteral("unchanged"), text = QStringLiteral("unchanged");
    // A missing memo leaves both outputs as they were, unlike GetCommand, which clears its list.
    // Callers must look at the result before they use the values.
    EXPECT_FALSE(T().LoadDataMemo(QStringLiteral("item"), QStringLiteral("ref"), id, text));
    EXPECT_EQ(id + text, QStringLiteral("unchangedunchanged"));

    const QString longName = QStringLiteral("f").repeated(30);
    // An empty id means a new memo, for which SaveDataMemo makes an id of 36 characters, the
    // length of a GUID without braces.
    T().SaveDataMemo(QStringLiteral("item"), QStringLiteral("ref"), QString(), QStringLiteral("first\r\nline"),
                     longName);
    ASSERT_TRUE(T().LoadDataMemo(QStringLiteral("item"), QStringLiteral("ref"), id, text));
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(text, QStringLiteral("first\r\nline"));
    // The prefix has 6 characters and the name 30, together 36. The value is cut to 20, so 14 of
    // the letters remain.
    EXPECT_EQ(e->Scalar(QStringLiteral("select progchg from data_memo")),
              (QStringLiteral("QYC - ") + longName).left(20));
    EXPECT_EQ(e->Scalar(QStringLiteral("select usrchg from data_memo")), QStringLiteral("USER-1"));

    // With an id given, only the id selects the row. The item and reference passed here are not
    // stored, as the memo is still found under the old ones.
    T().SaveDataMemo(QStringLiteral("ignored"), QStringLiteral("ignored"), id, QStringLiteral("second"),
                     QStringLiteral("edit"));
    QString id2, text2;
    ASSERT_TRUE(T().LoadDataMemo(QStringLiteral("item"), QStringLiteral("ref"), id2, text2));
    EXPECT_EQ(id2, id);
    EXPECT_EQ(text2, QStringLiteral("second"));
    EXPECT_EQ(e->Count(QStringLiteral("data_memo")), 1);
    EXPECT_EQ(e->Count(QStringLiteral("data_memo_hist")), 2);
}

TEST_P(SysTables, SpecialListsKeepTheirItemsWithoutCode)
{
    e->Exec(QStringLiteral("insert into data_special (data_special_id, name, code) values ('S1', 'empty', ''), "
                           "('S2', 'colors', 'select ''r'' as ckey, ''Rot'' as cvalue')"));
    TQyrComboHelper helper;
    // The entry Alpha shows whether a refresh touches the list. A special without code and a name
    // without a row both leave it alone, so the user keeps the last usable list.
    helper.FillFromValueList({QStringLiteral("a=Alpha")});
    T().RefreshSpecial(QStringLiteral("empty"), &helper);
    T().RefreshSpecial(QStringLiteral("absent"), &helper);
    ASSERT_EQ(helper.Count(), 1);
    EXPECT_EQ(helper.Strings(0), QStringLiteral("Alpha"));

    // This one has code, so the query's rows replace Alpha rather than join it. The key is stored
    // as r and found as R.
    T().RefreshSpecial(QStringLiteral("colors"), &helper);
    ASSERT_EQ(helper.Count(), 1);
    EXPECT_EQ(helper.GetCaptionGuid(QStringLiteral("R")), QStringLiteral("Rot"));
    EXPECT_TRUE(helper.LastQuery().isValid());
}

TEST_P(SysTables, ComboQueryFillBindsLanguageParametersOnlyForThree)
{
    e->Exec(QStringLiteral("insert into data_list_item (data_list_item_id, data_list_id, ckey, cvalue, csort) "
                           "values ('I1', 'L', 'k1', 'Eins', 1), ('I2', 'L', 'k2', 'Zwei', 2)"));
    // With true the helper puts one entry of its own in front of the rows, so each count below is
    // one higher than the number of rows read.
    TQyrComboHelper helper(true);
    // Two parameters: none is set, so nothing matches.
    helper.FillFromQuery(*e->dm, QStringLiteral("select ckey, cvalue from data_list_item where ckey = :a or ckey = :b"),
                         QStringLiteral("ckey"), QStringLiteral("cvalue"), QStringLiteral("L"));
    // A comparison with an unset parameter is not true for any row, so only the helper's own entry
    // remains.
    EXPECT_EQ(helper.Count(), 1);

    const QStringList add{QStringLiteral("csort")};
    // With exactly three parameters the helper sets them: the name L goes to the first, and the
    // other two must arrive as empty text. Left null, they would not equal '' and no row would
    // come back.
    helper.FillFromQuery(*e->dm, QStringLiteral("select ckey, cvalue, csort from data_list_item where data_list_id = :kname "
                                        "and :klangid = '' and :klangid2 = '' order by csort"),
                         QStringLiteral("ckey"), QStringLiteral("cvalue"), QStringLiteral("L"), &add);
    ASSERT_EQ(helper.Count(), 3);
    EXPECT_EQ(helper.Strings(2), QStringLiteral("Zwei"));
    // Columns named in the extra list are kept as text in the record of their item, under the
    // section Additional. The record is found by the key, again without regard to case.
    TStringIniFile* record = nullptr;
    ASSERT_TRUE(helper.GetIniGUID(QStringLiteral("K2"), record));
    EXPECT_EQ(record->ReadString(QStringLiteral("Additional"), QStringLiteral("csort"), QString()), QStringLiteral("2"));

    // A missing column is the data set's error; the items read so far stay.
    EXPECT_EQ(ErrorOf([&] {
                  helper.FillFromQuery(*e->dm, QStringLiteral("select ckey from data_list_item"), QStringLiteral("ckey"),
                                       QStringLiteral("nope"), QString());
              }),
              QStringLiteral("field not found: nope"));
    // The count drops from 3 to 1: the earlier list is already gone, and the helper's own entry
    // was in place before the missing column stopped the fill. After an error the old items are
    // not restored.
    EXPECT_EQ(helper.Count(), 1);
}

TEST_P(SysTables, UserInfoAndDialectHelpers)
{
    // Nobody is logged in yet, which gives empty text and no error.
    EXPECT_EQ(T().GetUserInfo(QStringLiteral("usrid"), QStringLiteral("firstname")), QString());
    e->LoginUser(QStringLiteral("USER-1"));
    struct Case {
        const char* name;
        const char* param;
        const char* want;
    };
    // The first name must be exactly usrid, in lower case; anything else gives empty text. For
    // usrid an empty or unknown field falls back to the user's id, so a misspelt field returns
    // USER-1 instead of failing.
    const Case cases[] = {{"usrid", "firstname", "Max"}, {"usrid", "lastname", "Muster"}, {"usrid", "tel", "0815"},
                          {"usrid", "email", "max@example.org"}, {"usrid", "shortname", "mm"},
                          {"usrid", "", "USER-1"}, {"usrid", "other", "USER-1"}, {"Usrid", "firstname", ""},
                          {"user", "firstname", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(T().GetUserInfo(QString::fromLatin1(c.name), QString::fromLatin1(c.param)),
                  QString::fromLatin1(c.want))
            << c.name << "/" << c.param;
    EXPECT_EQ(T().GetDefaultUserIdent(), QStringLiteral("USER-1"));

    // Only PostgreSQL gets a limit clause. On the other databases the select comes back without
    // one, so callers must be ready for more rows than they asked for.
    EXPECT_EQ(T().AddLimit(QString(), 5), IsPg() ? QStringLiteral(" limit 5") : QString());
    EXPECT_EQ(T().GetLimitedSelect(QString(), QStringLiteral("sys_srv"), 5),
              IsPg() ? QStringLiteral("select * from sys_srv limit 5") : QStringLiteral("select * from sys_srv"));
    // Here an unknown connection just gives no clause, while WriteCommand raises an error for it.
    EXPECT_EQ(T().AddLimit(QStringLiteral("nowhere"), 5), QString());
    EXPECT_EQ(ErrorOf([&] { T().GetLimitedSelect(QString(), QStringLiteral("sys_srv;"), 5); }),
              QStringLiteral("invalid identifier: sys_srv;"));
}

TEST_P(SysTables, ColumnConvertRewritesReadableDates)
{
    e->Exec(QStringLiteral("create table conv (id varchar(10), d varchar(40))"));
    e->Exec(QStringLiteral("insert into conv values ('1', '31.12.2020 13:45:00'), ('2', 'kein Datum'), "
                           "('3', '01.02.2021'), ('4', null)"));
    // With 1 as the last argument nothing is converted: the result is 0 and the column keeps its
    // text.
    EXPECT_EQ(T().ColumnConvert(QStringLiteral("conv"), QStringLiteral("id"), QStringLiteral("d"), 1), 0);
    EXPECT_EQ(e->Scalar(QStringLiteral("select d from conv where id = '1'")), QStringLiteral("31.12.2020 13:45:00"));

    // With 0 the dates are rewritten and the rows changed are counted: 1 and 3, while the text
    // that is no date and the null are not. The day comes first, so 01.02.2021 is the first of
    // February, and a missing time becomes midnight.
    EXPECT_EQ(T().ColumnConvert(QStringLiteral("conv"), QStringLiteral("id"), QStringLiteral("d"), 0), 2);
    EXPECT_EQ(e->Scalar(QStringLiteral("select d from conv where id = '1'")), QStringLiteral("2020-12-31 13:45:00"));
    EXPECT_EQ(e->Scalar(QStringLiteral("select d from conv where id = '2'")), QStringLiteral("kein Datum"));
    EXPECT_EQ(e->Scalar(QStringLiteral("select d from conv where id = '3'")), QStringLiteral("2021-02-01 00:00:00"));
    EXPECT_EQ(ErrorOf([&] { T().ColumnConvert(QStringLiteral("conv"), QStringLiteral("id"), QStringLiteral("d x"), 0); }),
              QStringLiteral("invalid identifier: d x"));
}

TEST_P(SysTables, BuiltInLookupStatementByDialect)
{
    // The MySQL schema brings the text of its own (the lookup lists run on it in DataCache).
    e->Exec(QStringLiteral("delete from sys_devtext where name = '_system_lookup_202'"));
    std::vector<QString> notices;
    // Each use of a built-in text should raise one notice, so the number collected tells where a
    // statement came from.
    e->dm->OnNotice = [&](const QString& ATitle, const QString& AText) { notices.push_back(ATitle + u'|' + AText); };
    const QString pg = TDataHistSql::RefreshLookup(*e->dm, QStringLiteral("postgres"), QStringLiteral("x"), TQyrGeneration::bg303);
    EXPECT_TRUE(pg.contains(QStringLiteral("ifnull(t.cvalue, ifnull(t2.cvalue, i.cvalue))")));
    EXPECT_TRUE(pg.contains(QStringLiteral("i.status < 7")));
    // The older generation gets a different statement, with another sort order, for the same
    // lookup.
    const QString old = TDataHistSql::RefreshLookup(*e->dm, QStringLiteral("sqlite"), QStringLiteral("x"), TQyrGeneration::bg301);
    EXPECT_TRUE(old.contains(QStringLiteral("order by i.sort, i.key")));
    EXPECT_TRUE(TDataHistSql::RefreshLookup(*e->dm, QStringLiteral("firebird"), QString(), TQyrGeneration::bg303)
                    .contains(QStringLiteral("coalesce")));
    // There is no built-in text for this dialect, so the result is empty. The notice is sent all
    // the same, which makes four notices for four calls.
    EXPECT_EQ(TDataHistSql::RefreshLookup(*e->dm, QStringLiteral("mssql"), QString(), TQyrGeneration::bg303), QString());
    EXPECT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices.front(), QStringLiteral("Hinweis|SQL-Texte aus dem Code"));

    // A stored text wins and brings no notice.
    e->Exec(QStringLiteral("insert into sys_devtext (sys_devtext_id, name, ctext) values ('L1', "
                           "'_system_lookup_202', 'select 1')"));
    // The same dialect that gave nothing before now gets the stored text, so a row in sys_devtext
    // also serves databases without a built-in statement.
    EXPECT_EQ(TDataHistSql::RefreshLookup(*e->dm, QStringLiteral("mssql"), QString(), TQyrGeneration::bg303),
              QStringLiteral("select 1"));
    EXPECT_EQ(notices.size(), 4u);
    // The handler refers to the local vector. It must be detached before the test ends, or a later
    // notice would write to a vector that no longer exists.
    e->dm->OnNotice = nullptr;
}
