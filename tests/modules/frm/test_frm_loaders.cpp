// The loader threads of the form module on SQLite, PostgreSQL and MariaDB
// pools and the loopback HTTP peer: #grd_thread (grid, gridlist, gridbulk,
// gridxml, gridjson), #vl_thread, #tree_fillthread and #grd_data q=thread
// and q=xmlthread through a real root interpreter,
// and the loaders on their own where a count or a stop must be seen. Every
// wait is for an event (the loader's completion) with a deadline of minutes.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrLoadDataThread.h"
#include "modules/frm/QyrLoadSegmentThread.h"
#include "modules/frm/QyrRowTexts.h"
#include "modules/frm/QyrRowsByKey.h"
#include "modules/frm/QyrSimpleDataStore.h"

#include "base/QyrError.h"
#include "interp/QyrInterpreter.h"
#include "modules/db/QyrDbModule.h"
#include "modules/json/QyrJsonModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/web/QyrWebModule.h"
#include "modules/xml/QyrXmlModule.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrMap.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "pages/QyrTreeNode.h"
#include "platform/QyrSqlDriver.h"
#include "sql/QyrDbCon.h"
#include "tests/data/SysTablesTestEnv.h"
#include "tests/interp/ScriptRoot.h"
#include "tests/modules/frm/GridTestRows.h"
#include "tests/peers/HttpPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using qyrtest::SysTablesEnv;
using namespace QyrPageCellType;

// Queued steps need an application object on the main thread.
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "test_frm_loaders";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // kept to the end of the process
}

// Runs the main thread's events until ADone holds; false after three minutes.
bool WaitUntil(const std::function<bool()>& ADone)
{
    QDeadlineTimer deadline(180000);
    while (!ADone()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class Loaders : public qyrtest::TScriptTest<::testing::TestWithParam<TTestDb>>
{
protected:
    void SetUp() override
    {
        EnsureApp();
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        e = std::make_unique<SysTablesEnv>(GetParam());
        Context().SetData(e->dm.get());
        SetProcessInterType(TQyrInterType::itClient);
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterFrmModule, QyrRegisterJsonModule,
                   QyrRegisterWebModule, QyrRegisterXmlModule},
                  TQyrInterType::itClient, QStringLiteral("QyrClient"));
        ModuleOf<TQyrVarModule>(QStringLiteral("var")).RightDefs().SetValue(QStringLiteral("frm"), QStringLiteral("w"));
        UseScriptedUi();
        e->Exec(QStringLiteral("create table item (item_id varchar(40) primary key, name varchar(40), "
                               "code varchar(20), hint varchar(40), d timestamp null)"));
        e->Exec(QStringLiteral("insert into item (item_id, name, code, hint) values ('A1', 'Anna', 'c1', 'h1'), "
                               "('B2', '', 'c2', ''), ('C3', 'Carl', null, 'h3')"));
    }
    void TearDown() override
    {
        StopRoot();
        Context().SetData(nullptr);
        e.reset();
    }

    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }
    TQyrFrmModule* Frm() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    TQyrPageCategory* Cat() const { return Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0); }
    TQyrDbCon* Con() const { return e->dm->GetQyrDbCon(QStringLiteral("default")); }

    // A page with one category and an empty segment of AType, the current one.
    TQyrPageSegment* NewSegment(TQyrPageSegmentType AType = TQyrPageSegmentType::stGrid,
                                const QString& AName = QStringLiteral("g"))
    {
        if (!Frm()->Page())
            MustRun(QStringLiteral("#frm y=page\n#page n=P\n#page_prim\n#page_cat c=Lines"));
        TQyrPageSegment* seg = Cat()->Segments()->Add();
        seg->SetSegmentType(AType);
        seg->SegmentName = AName;
        Frm()->SetLastSeg(seg);
        Grid = QyrDataGridOf(seg);
        return seg;
    }
    TQyrSgColumn* Col(const QString& AField, TQyrDataQuelle AQuelle = TQyrDataQuelle::dqSQL,
                      TQyrPageCellType AType = ctText)
    {
        return qyrtest::AddGridColumn(*Grid, AField, AQuelle, AType);
    }
    // Rows of cells given as "a|b|c".
    void SetRows(const QStringList& ARows)
    {
        for (int r = 0; r < ARows.size(); ++r) {
            const QStringList cells = ARows[r].split(u'|');
            for (int c = 0; c < cells.size(); ++c)
                Grid->GetDataCells(c, r)->SetText(cells[c]);
        }
    }
    QString Cell(int ACol, int ARow) const { return qyrtest::GridCellText(*Grid, ACol, ARow); }
    QStringList Rows() const { return qyrtest::GridRowTexts(*Grid); }
    bool WaitLoaders() const
    {
        return WaitUntil([this] { return Frm()->LoaderCount() == 0; });
    }
    // Every pooled connection of the default connection is free again.
    bool PoolFree() const
    {
        for (int i = 0; i < Con()->ThreadConCount(); ++i) {
            if (Con()->GetThreadCon(i)->Active())
                return false;
        }
        return true;
    }
    // A loader of AType on the current grid, started on its own; true when
    // it completed before the deadline.
    bool RunLoader(TQyrLoadDataThread& ALoader)
    {
        bool done = false;
        ALoader.Segment = Frm()->LastSeg();
        ALoader.Con = Con();
        if (!ALoader.Init())
            return false;
        ALoader.StartLoad([&done](TQyrLoaderThread& ALoaderDone) {
            ALoaderDone.Join();   // as the module does: the connection is free then
            done = true;
        });
        return WaitUntil([&done] { return done; });
    }

    std::unique_ptr<SysTablesEnv> e;
    TQyrSimpleGrid* Grid = nullptr;
};

// ---------------------------------------------------------------------------
// The data store

TEST(SimpleDataStore, OneRecordPerKeyIgnoringCaseWithoutEmptyValues)
{
    TQyrSimpleDataStore store;
    TQyrDataSet empty;
    EXPECT_EQ(store.HasData(QStringLiteral("k")), nullptr);
    store.WriteData(QStringLiteral("Key"), QStringLiteral("P_"), empty);
    ASSERT_NE(store.HasData(QStringLiteral("kEY")), nullptr);
    EXPECT_EQ(store.HasData(QStringLiteral("KEY"))->Count(), 0);
    EXPECT_EQ(store.HasData(QStringLiteral("key"))->TimeStamp.size(), 19);
    store.WriteData(QStringLiteral("KEY"), QString(), empty);   // dropped: the first record stays
    EXPECT_EQ(store.Count(), 1);

    // A document record: the prefix goes in front of every name but the
    // bare leaf names of XML; empty values stay out.
    store.WriteValues(QStringLiteral("doc"), QStringLiteral("P_"),
                      {{QStringLiteral("more.x"), QStringLiteral("1"), false},
                       {QStringLiteral("x"), QStringLiteral("1"), true},
                       {QStringLiteral("empty"), QString(), false}});
    const TQyrStoreRecordPtr record = store.HasData(QStringLiteral("DOC"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Value(QStringLiteral("p_more.x")) + u'|' + record->Value(QStringLiteral("x")), "1|1");
    EXPECT_FALSE(record->Has(QStringLiteral("p_empty")));
    EXPECT_EQ(record->Count(), 2);
}

// ---------------------------------------------------------------------------
// The bulk load's key index

TEST(RowsByKey, FindsTheFirstRowOfAKeyIgnoringCaseInAnyOrder)
{
    // Keys in order (the search-free path) and out of order, each with a
    // key that repeats in another case; the result rows come in order, out
    // of order and with keys no row has.
    const std::vector<QString> sorted{"A1", "a1", "B2", "c3", "C3", "D4"};
    const std::vector<QString> unsorted{"D4", "c3", "A1", "B2", "a1", "C3"};
    struct TCase
    {
        const std::vector<QString>* Keys;
        std::vector<const char*> Find;
        std::vector<int> Rows;
    } cases[] = {
        {&sorted, {"a1", "b2", "c3", "d4"}, {0, 2, 3, 5}},
        {&sorted, {"d4", "a1", "c3", "c3", "x", "b2", ""}, {5, 0, 3, 3, -1, 2, -1}},
        {&unsorted, {"a1", "b2", "c3", "d4"}, {2, 3, 1, 0}},
        {&unsorted, {"c3", "zz", "a1", "a1"}, {1, -1, 2, 2}},
    };
    for (const TCase& c : cases) {
        const TQyrRowsByKey index(*c.Keys);
        TQyrRowsByKey::TCursor cursor;
        std::vector<int> rows;
        for (const char* key : c.Find)
            rows.push_back(index.Find(QString::fromLatin1(key), cursor));
        EXPECT_EQ(rows, c.Rows) << c.Find.front();
    }
    TQyrRowsByKey::TCursor cursor;
    EXPECT_EQ(TQyrRowsByKey({}).Find(QStringLiteral("a"), cursor), -1);
    EXPECT_EQ(TQyrRowsByKey({QString(), QStringLiteral("x")}).Find(QString(), cursor), 0);
}

TEST(RowsByKey, LowerCasesBeyondAsciiOneCodeUnitAtATime)
{
    // As LowerCase does: "ß" stays one unit, so "STRASSE" is another key.
    const TQyrRowsByKey index({QString::fromUtf8("\u00c4RGER"), QString::fromUtf8("Stra\u00dfe"),
                               QStringLiteral("STRASSE")});
    TQyrRowsByKey::TCursor cursor;
    EXPECT_EQ(index.Find(QString::fromUtf8("\u00e4rger"), cursor), 0);
    EXPECT_EQ(index.Find(QString::fromUtf8("stra\u00dfe"), cursor), 1);
    EXPECT_EQ(index.Find(QStringLiteral("strasse"), cursor), 2);
    EXPECT_EQ(index.Find(QString::fromUtf8("\u00c4rger"), cursor), -1);   // the search key is lower case already
}

TEST(RowTexts, EveryValueReadsAsTheDataSetWouldGiveItAndOutlivesItsBatch)
{
    // Texts and whole numbers are packed where the row is read; dates,
    // floating-point numbers and bytes wait for the main thread's settings.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 7), Qt::LocalTime);
    const QList<QVariant> row{QStringLiteral("first"),  QVariant(),
                              QString(QStringLiteral("")), QVariant(qlonglong(-9007199254740993LL)),
                              QVariant(42),             QVariant(2.5),
                              QVariant(when),           QVariant(QByteArray("b\xc3\xa4")),
                              QString::fromUtf8("M\u00fcller \U0001F600")};
    QString kept;
    {
        TQyrRowTexts batch(int(row.size()) + 1);   // one field more than the row has
        batch.AddRow(row);
        batch.AddRow({QStringLiteral("only")});
        ASSERT_EQ(batch.RowCount(), 2);
        for (int f = 0; f < int(row.size()); ++f) {
            EXPECT_EQ(batch.Text(0, f), QyrDbValueText(row.at(f))) << f;
            EXPECT_EQ(batch.Apart(0, f), f == 5 || f == 6 || f == 7) << f;
        }
        EXPECT_TRUE(batch.Text(0, int(row.size())).isEmpty());
        EXPECT_EQ(batch.Text(1, 0), QStringLiteral("only"));
        EXPECT_TRUE(batch.Text(1, 1).isEmpty());
        EXPECT_TRUE(batch.Text(2, 0).isEmpty());
        kept = batch.Text(0, 8);
    }
    // A text taken from a batch keeps its characters once the batch is gone.
    EXPECT_EQ(kept, QString::fromUtf8("M\u00fcller \U0001F600"));
    kept += u'!';
    EXPECT_EQ(kept, QString::fromUtf8("M\u00fcller \U0001F600!"));
}

// ---------------------------------------------------------------------------
// #grd_thread

TEST_P(Loaders, GridFillsEachKeyOnceAndWritesOnlyWhatItMay)
{
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread)->CellHintFieldName = QStringLiteral("hint");
    Col(QStringLiteral("code"));
    SetRows({"A1|old|keep", "a1||", "B2|stay|", "ZZ|x|", "C3||"});
    for (int r = 0; r < 5; ++r) {
        Grid->GetDataRow(r)->SetRowInserted(true);
        Grid->GetDataCells(1, r)->SetInserted(true);
    }
    // Direct: the count of statements shows the store at work.
    TQyrLoadDataThread loader;
    loader.KeyName = QStringLiteral("item_id");
    loader.SQL = QStringLiteral("select name, code, hint from item where item_id = :id");
    loader.RowNoInsert = true;
    ASSERT_TRUE(RunLoader(loader));
    EXPECT_TRUE(loader.Finished());
    // A1 and a1 share one fetch; an empty name leaves "stay"; a key without
    // a record leaves its row; code only fills empty cells.
    EXPECT_EQ(loader.QueryCount(), 4);
    EXPECT_EQ(Rows(), (QStringList{"A1|Anna|keep", "a1|Anna|c1", "B2|stay|c2", "ZZ|x|", "C3|Carl|"}));
    EXPECT_EQ(Grid->GetDataCells(1, 0)->Hint(), QStringLiteral("h1"));
    EXPECT_FALSE(Grid->GetDataRow(0)->RowInserted());
    EXPECT_FALSE(Grid->GetDataCells(1, 0)->Inserted());
    EXPECT_TRUE(Grid->GetDataCells(1, 3)->Inserted());   // no record: the row is not touched
    EXPECT_TRUE(PoolFree());

    // Through the keyword: started, listed, its ready command runs once.
    SetRows({"A1|old|keep"});
    MustRun(QStringLiteral("#sql select name from item where item_id = :id\n"
                           "#grd_thread k=item_id ready=\"#srv_ops z=7\""));
    EXPECT_EQ(Frm()->LoaderCount(), 1);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Anna"));
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("7")});
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, GridRepeatedKeysFillEveryRowAndALaterLoadSeesNewData)
{
    // Keys in several cases, repeated over more rows than a batch holds.
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    const QStringList cycle{"A1", "c3", "a1", "ZZ", "C3"};
    QStringList rows;
    for (int r = 0; r < 600; ++r)
        rows << cycle[r % cycle.size()] + u'|';
    SetRows(rows);
    const auto load = [this](int& AQueries) {
        TQyrLoadDataThread loader;
        loader.KeyName = QStringLiteral("item_id");
        loader.SQL = QStringLiteral("select name from item where item_id = :id");
        const bool done = RunLoader(loader);
        AQueries = loader.QueryCount();
        return done;
    };
    int queries = 0;
    ASSERT_TRUE(load(queries));
    // "c3" finds nothing where keys compare with case (its first row stays
    // empty, and asks again), the later "C3" fills every row of the key
    // after it; a key without a record asks at each of its rows.
    const bool caseBlind = GetParam() == TTestDb::MySQL;
    EXPECT_EQ(queries, (caseBlind ? 2 : 3) + 600 / cycle.size());
    for (int r = 0; r < 600; ++r) {
        const QString key = cycle[r % cycle.size()].toLower();
        const QString expected = key == u"a1"                      ? QStringLiteral("Anna")
                                 : key == u"zz" || (r == 1 && !caseBlind) ? QString()
                                                                    : QStringLiteral("Carl");
        ASSERT_EQ(Cell(1, r), expected) << r;
    }
    EXPECT_TRUE(PoolFree());

    // The next load on the same pooled connection reads what was written meanwhile.
    e->Exec(QStringLiteral("update item set name = 'Anne' where item_id = 'A1'"));
    ASSERT_TRUE(load(queries));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Anne"));
    EXPECT_EQ(Cell(1, 597), QStringLiteral("Anne"));
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, GridListJoinsEveryRowAndBulkFillsTheFirstRowOfAKey)
{
    e->Exec(QStringLiteral("create table line (k varchar(10), n integer, v varchar(10))"));
    e->Exec(QStringLiteral("insert into line values ('K1', 1, ''), ('K1', 2, ''), ('K1', 3, 'b'), "
                           "('K2', 1, 'a'), ('K2', 2, ''), ('K2', 3, 'b')"));
    NewSegment();
    Col(QStringLiteral("k"));
    Col(QStringLiteral("l_v"), TQyrDataQuelle::dqThread);
    SetRows({"K1|", "K2|"});
    TQyrLoadDataThread list;
    list.ThreadType = TQyrLoadDataThreadType::ttGridList;
    list.KeyName = QStringLiteral("k");
    list.FieldPrefix = QStringLiteral("L_");
    list.SQL = QStringLiteral("select v from line where k = :k order by n");
    ASSERT_TRUE(RunLoader(list));
    EXPECT_EQ(Rows(), (QStringList{"K1|b", "K2|a,,b"}));

    NewSegment(TQyrPageSegmentType::stGrid, QStringLiteral("bulk"));
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"));
    Col(QStringLiteral("code"), TQyrDataQuelle::dqThread)->CellHintFieldName = QStringLiteral("hint");
    SetRows({"A1||x", "a1||", "C3|kept|"});
    TQyrLoadDataThread bulk;
    bulk.ThreadType = TQyrLoadDataThreadType::ttGridBulk;
    bulk.KeyName = QStringLiteral("item_id");
    bulk.SQL = QStringLiteral("select item_id, name, code, hint from item");
    ASSERT_TRUE(RunLoader(bulk));
    EXPECT_TRUE(bulk.Finished());
    EXPECT_EQ(bulk.QueryCount(), 1);
    EXPECT_EQ(Rows(), (QStringList{"A1|Anna|c1", "a1||", "C3|kept|"}));
    EXPECT_EQ(Grid->GetDataCells(2, 2)->Hint(), QStringLiteral("h3"));
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, LoadersTakeTextsBeyondAsciiNullAndEmptyAsTheyAre)
{
    // Texts alone are read as the client library's bytes where it can; a
    // number among the fields reads row by row as values. Both give the
    // same cells, in the bulk and in the segment loader.
    e->Exec(QStringLiteral("create table word (k varchar(20), v varchar(20), n int)"));
    e->Exec(QString::fromUtf8("insert into word values ('a0', 'plain', 1), ('b1', 'Stra\u00dfe \u20ac', 2), "
                              "('c2', null, 3), ('d3', '', 4), ('\u00c4RGER', 'gr\u00f6\u00dfer', 5)"));
    for (const char* sql : {"select k, v from word order by k", "select k, v, n from word order by k"}) {
        NewSegment();
        Col(QStringLiteral("k"));
        Col(QStringLiteral("v"), TQyrDataQuelle::dqThread);
        SetRows({"a0|x", "b1|x", "c2|x", "d3|x", QString::fromUtf8("\u00e4rger|x"), "zz|keep"});
        TQyrLoadDataThread bulk;
        bulk.ThreadType = TQyrLoadDataThreadType::ttGridBulk;
        bulk.KeyName = QStringLiteral("k");
        bulk.SQL = QLatin1String(sql);
        ASSERT_TRUE(RunLoader(bulk)) << sql;
        EXPECT_EQ(Rows(), (QStringList{"a0|plain", QString::fromUtf8("b1|Stra\u00dfe \u20ac"), "c2|", "d3|",
                                       QString::fromUtf8("\u00e4rger|gr\u00f6\u00dfer"), "zz|keep"}))
            << sql;
        EXPECT_TRUE(PoolFree());
    }
    // The segment loader reads them the same way, also from a statement
    // with a bound value.
    NewSegment();
    Col(QStringLiteral("k"));
    Col(QStringLiteral("v"));
    MustRun(QStringLiteral("#sql select k, v from word where n >= :lo order by n\n#grd_data q=thread lo=1"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Rows(), (QStringList{"a0|plain", QString::fromUtf8("b1|Stra\u00dfe \u20ac"), "c2|", "d3|",
                                   QString::fromUtf8("\u00c4RGER|gr\u00f6\u00dfer")}));
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, LongLoadsFillEveryRowThroughManyBatches)
{
    // More rows than a batch holds: the batches reach the grid in order, and
    // each one's memory goes back to the loader's thread once applied.
    e->Exec(QStringLiteral("create table big (k varchar(10), v varchar(20), h varchar(20))"));
    const int n = 1200;
    const auto key = [](int ARow) { return QStringLiteral("K%1").arg(ARow, 4, 10, QLatin1Char('0')); };
    for (int from = 0; from < n; from += 300) {
        QStringList values;
        for (int r = from; r < from + 300; ++r)
            values << QStringLiteral("('%1', 'v%2', 'h%2')").arg(key(r)).arg(r);
        e->Exec(QStringLiteral("insert into big values ") + values.join(QStringLiteral(", ")));
    }

    // Bulk over a grid that holds the keys backwards and in lower case: no
    // row is where the one found before suggests.
    NewSegment();
    Col(QStringLiteral("k"));
    Col(QStringLiteral("v"), TQyrDataQuelle::dqThread)->CellHintFieldName = QStringLiteral("h");
    QStringList keys, expected;
    for (int r = n - 1; r >= 0; --r) {
        keys << key(r).toLower() + u'|';
        expected << key(r).toLower() + QStringLiteral("|v%1").arg(r);
    }
    SetRows(keys);
    TQyrLoadDataThread bulk;
    bulk.ThreadType = TQyrLoadDataThreadType::ttGridBulk;
    bulk.KeyName = QStringLiteral("k");
    bulk.SQL = QStringLiteral("select k, v, h from big order by k");
    ASSERT_TRUE(RunLoader(bulk));
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Grid->GetDataCells(1, 0)->Hint(), QStringLiteral("h%1").arg(n - 1));
    EXPECT_TRUE(PoolFree());

    // The segment loader: every row, in the statement's order.
    NewSegment();
    Col(QStringLiteral("k"));
    Col(QStringLiteral("v"));
    MustRun(QStringLiteral("#sql select k, v from big order by k\n#grd_data q=thread"));
    ASSERT_TRUE(WaitLoaders());
    expected.clear();
    for (int r = 0; r < n; ++r)
        expected << key(r) + QStringLiteral("|v%1").arg(r);
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, GridThreadBadInput)
{
    NewSegment();
    Col(QStringLiteral("item_id"));
    SetRows({"A1"});
    // No key column, no key name, no segment: nothing starts; the
    // statement is taken all the same.
    for (const char* line : {"#grd_thread k=nope", "#grd_thread", "#grd_thread i=nothing k=item_id"}) {
        Run(QStringLiteral("#sql select 1\n") + QLatin1String(line));
        EXPECT_EQ(Frm()->LoaderCount(), 0) << line;
        QString sql;
        Root->GetSqlAndClear(1, sql);
        EXPECT_TRUE(sql.isEmpty()) << line;
    }
    EXPECT_EQ(Of(QStringLiteral("E")), QStringList{QStringLiteral("#grd_thread: i=nothing names no segment")});
    MustRun(QStringLiteral("#grd_thread k=item_id y=other"));
    MustRun(QStringLiteral("#sql select 1\n#grd_thread k=item_id db=nosuch ready=\"#srv_ops z=1\""));
    EXPECT_EQ(Of(QStringLiteral("W")), (QStringList{"#grd_thread: unknown y=other",
                                                    "#grd_thread: connection not found: nosuch"}));
    // Without a connection nothing is loaded, but the load ends normally.
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("1")});
    // A statement that fails leaves every row as it is.
    MustRun(QStringLiteral("#sql select nosuch from item where item_id = :id\n#grd_thread k=item_id"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Rows(), QStringList{"A1"});
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, AStoppedLoadWritesAndRepaintsNothingAndGivesTheConnectionBack)
{
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    QStringList rows;
    for (int r = 0; r < 300; ++r)
        rows << QStringLiteral("A1|");
    SetRows(rows);
    int repaints = 0;
    Grid->OnRepaint = [&repaints] { ++repaints; };
    for (auto type : {TQyrLoadDataThreadType::ttGrid, TQyrLoadDataThreadType::ttGridBulk}) {
        MustRun(QStringLiteral("#sql select item_id, name from item where item_id = :id\n#grd_thread k=item_id ") +
                (type == TQyrLoadDataThreadType::ttGrid ? QStringLiteral("y=grid") : QStringLiteral("y=gridbulk")) +
                QStringLiteral(" ready=\"#srv_ops z=1\""));
        // No event has been handled since the start: whatever the thread
        // fetched meanwhile never reaches the grid.
        Frm()->StopLoaders();
        EXPECT_EQ(Frm()->LoaderCount(), 0);
        EXPECT_TRUE(PoolFree());
        QCoreApplication::processEvents();
        EXPECT_EQ(repaints, 0);
        EXPECT_EQ(Cell(1, 0), QString());
    }
    EXPECT_TRUE(Of(QStringLiteral("ops")).isEmpty());

    // #frm and the end of the module stop running loads before the page goes.
    MustRun(QStringLiteral("#sql select name from item where item_id = :id\n#grd_thread k=item_id\n#frm y=page"));
    EXPECT_EQ(Frm()->LoaderCount(), 0);
    MustRun(QStringLiteral("#page n=P\n#page_prim\n#page_cat c=Lines"));
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    SetRows(rows);
    MustRun(QStringLiteral("#sql select name from item where item_id = :id\n#grd_thread k=item_id"));
    Root.reset();
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, LoadsKeepTheirPooledConnectionOpenForTheNext)
{
    auto connections = [] {
        QStringList names = QSqlDatabase::connectionNames();
        names.sort();
        return names;
    };
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    SetRows({"A1|"});
    const QString byKey = QStringLiteral("#sql select name from item where item_id = :id\n#grd_thread k=item_id");
    MustRun(byKey);
    ASSERT_TRUE(WaitLoaders());
    const QStringList open = connections();
    // The next loads of each kind run on the same pooled connection, which
    // stays open on its thread: none connects again.
    SetRows({"C3|"});
    MustRun(byKey);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Carl"));
    MustRun(QStringLiteral("#sql select item_id, name from item\n#grd_thread k=item_id y=gridbulk"));
    ASSERT_TRUE(WaitLoaders());
    NewSegment(TQyrPageSegmentType::stGrid, QStringLiteral("all"));
    Col(QStringLiteral("item_id"));
    MustRun(QStringLiteral("#sql select item_id from item order by item_id\n#grd_data q=thread"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Rows(), (QStringList{"A1", "B2", "C3"}));
    EXPECT_EQ(connections(), open);
    EXPECT_EQ(Con()->ThreadConCount(), 1);
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, APooledConnectionThatCannotConnectIsGivenBack)
{
    if (GetParam() != TTestDb::SQLite)
        GTEST_SKIP() << "the connect is made to fail by taking the database file away";
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    SetRows({"A1|"});
    const QString file = EffectiveDatabase(Con()->ConnectSettings(), QString());
    const QString load = QStringLiteral("#sql select name from item where item_id = :id\n"
                                        "#grd_thread k=item_id ready=\"#srv_ops z=1\"");
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    MustRun(load);
    const bool ended = WaitLoaders();
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    ASSERT_TRUE(ended);
    // Without a connection nothing is loaded; the load ends all the same.
    EXPECT_EQ(Cell(1, 0), QString());
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(PoolFree());
    // The same entry connects at its next load.
    MustRun(load);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Anna"));
    EXPECT_EQ(Con()->ThreadConCount(), 1);
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, ClearingThePageOrFreeingANodeStopsOnlyTheLoadersOfIt)
{
    MustRun(QStringLiteral("#frm y=treepage\n#page n=P\n#page_prim\n#page_cat c=Lines"));
    TQyrTreeNode* node = Frm()->Tree()->Root().AddNode();
    node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("item_id"), QStringLiteral("A1"));
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    SetRows({"A1|"});
    const QString tree = QStringLiteral("#sql select name from item where item_id = :id\n#tree_fillthread k=item_id\n");
    const QString grid = QStringLiteral("#sql select name from item where item_id = :id\n#grd_thread k=item_id\n");
    // A node freed: the tree's loader stops, the grid's goes on.
    MustRun(tree + grid);
    EXPECT_EQ(Frm()->LoaderCount(), 2);
    node->Delete();
    EXPECT_EQ(Frm()->LoaderCount(), 1);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Anna"));
    // The page cleared: the grid's loader stops, the tree's goes on.
    node = Frm()->Tree()->Root().AddNode();
    node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("item_id"), QStringLiteral("A1"));
    SetRows({"A1|"});
    MustRun(tree + grid);
    Frm()->Page()->Clear();
    EXPECT_EQ(Frm()->LoaderCount(), 1);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_TRUE(PoolFree());
}

// Every kind of load running when #page_fill, #tree_clear or #frm comes:
// each line stops and joins them before it frees what they fill, so nothing
// queued meanwhile reaches the freed segments and nodes (the sanitizer tree
// sees any such write) and no ready command or ready step runs.
TEST_P(Loaders, PageFillTreeClearAndFrmEndRunningLoadsOfEveryKind)
{
    e->Exec(QStringLiteral("create table many (k varchar(10), v varchar(20))"));
    const int n = 1500;
    const auto key = [](int ARow) { return QStringLiteral("K%1").arg(ARow, 4, 10, QLatin1Char('0')); };
    for (int from = 0; from < n; from += 300) {
        QStringList values;
        for (int r = from; r < from + 300; ++r)
            values << QStringLiteral("('%1', 'v%2')").arg(key(r)).arg(r);
        e->Exec(QStringLiteral("insert into many values ") + values.join(QStringLiteral(", ")));
    }
    Commands.insert(QStringLiteral("rebuild"), QStringLiteral("#page_prim\n#page_cat c=again"));
    const QString loads = QStringLiteral(
        "#sql select v from many where k = :k\n#grd_thread i=g k=k ready=\"#srv_ops z=grid\"\n"
        "#sql select k, v from many\n#grd_thread i=g k=k y=gridbulk ready=\"#srv_ops z=bulk\"\n"
        "#sql select v from many where k = :k\n#tree_fillthread k=k\n"
        "#sql select v from many where k = :k\n#vl_thread i=vl k=k\n"
        "#sql select k, v from many order by k\n#grd_data q=thread c=Done rc=\"#srv_ops z=seg\"\n");
    for (const char* stopper : {"#page_fill cmd=rebuild", "#tree_clear", "#frm y=treepage"}) {
        MustRun(QStringLiteral("#frm y=treepage\n#page n=P\n#page_prim\n#page_cat c=Lines"));
        for (int r = 0; r < n; ++r) {
            TQyrTreeNode* node = Frm()->Tree()->Root().AddNode();
            node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("k"), key(r));
            node->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("c1"), QStringLiteral("v"));
            node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("v"), QStringLiteral("v"));
        }
        NewSegment(TQyrPageSegmentType::stValueList, QStringLiteral("vl"));
        Col(QString());
        Col(QString());
        Grid->GetDataCells(1, 0)->SetDataFieldName(QStringLiteral("k"));
        Grid->GetDataCells(1, 0)->SetText(key(1));
        Grid->GetDataCells(1, 1)->SetDataFieldName(QStringLiteral("v"));
        NewSegment(TQyrPageSegmentType::stGrid, QStringLiteral("g"));
        Col(QStringLiteral("k"));
        Col(QStringLiteral("v"), TQyrDataQuelle::dqThread);
        QStringList rows;
        for (int r = 0; r < n; ++r)
            rows << key(r) + u'|';
        SetRows(rows);
        NewSegment(TQyrPageSegmentType::stGrid, QStringLiteral("s"));
        Col(QStringLiteral("k"));
        Col(QStringLiteral("v"));
        MustRun(loads + QLatin1String(stopper));
        EXPECT_EQ(Frm()->LoaderCount(), 0) << stopper;
        EXPECT_TRUE(PoolFree()) << stopper;
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(Of(QStringLiteral("ops")).isEmpty()) << stopper;
        // The segments the loads filled are gone.
        EXPECT_EQ(Frm()->Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("s")), nullptr) << stopper;
    }
}

// A statement that fails ends every kind of load as it should: the grid
// kinds by key leave the row and end finished (the ready command runs), a
// bulk or tree load ends unfinished and unpainted, a value list quietly but
// painted; each gives its connection back.
TEST_P(Loaders, AFailingStatementEndsEachKindOfLoad)
{
    MustRun(QStringLiteral("#frm y=treepage\n#page n=P\n#page_prim\n#page_cat c=Lines"));
    TQyrTreeNode* node = Frm()->Tree()->Root().AddNode();
    node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("item_id"), QStringLiteral("A1"));
    node->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("c1"), QStringLiteral("name"));
    node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("name"), QStringLiteral("name"));
    TQyrPageSegment* vl = NewSegment(TQyrPageSegmentType::stValueList, QStringLiteral("vl"));
    Col(QString());
    Col(QString());
    Grid->GetDataCells(1, 0)->SetDataFieldName(QStringLiteral("item_id"));
    Grid->GetDataCells(1, 0)->SetText(QStringLiteral("A1"));
    Grid->GetDataCells(1, 1)->SetDataFieldName(QStringLiteral("name"));
    TQyrSimpleGrid* vlGrid = Grid;
    NewSegment(TQyrPageSegmentType::stGrid, QStringLiteral("g"));
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    SetRows({"A1|", "B2|"});
    int gridPaints = 0, vlPaints = 0, treePaints = 0;
    Grid->OnRepaint = [&gridPaints] { ++gridPaints; };
    vlGrid->OnRepaint = [&vlPaints] { ++vlPaints; };
    Frm()->Tree()->OnRepaint = [&treePaints] { ++treePaints; };
    struct TCase
    {
        const char* Line;
        bool Ready;        // the load ended finished
        int* Paints;
        int Painted;
    } cases[] = {
        {"#grd_thread i=g k=item_id ready=\"#srv_ops z=r\"", true, &gridPaints, 1},
        {"#grd_thread i=g k=item_id y=gridlist ready=\"#srv_ops z=r\"", true, &gridPaints, 1},
        {"#grd_thread i=g k=item_id y=gridbulk ready=\"#srv_ops z=r\"", false, &gridPaints, 0},
        {"#tree_fillthread k=item_id", false, &treePaints, 0},
        {"#vl_thread i=vl k=item_id", false, &vlPaints, 1},
    };
    for (const TCase& c : cases) {
        Lines.clear();
        gridPaints = vlPaints = treePaints = 0;
        MustRun(QStringLiteral("#sql select nosuch from item where item_id = :id\n") + QLatin1String(c.Line));
        ASSERT_TRUE(WaitLoaders()) << c.Line;
        EXPECT_EQ(Of(QStringLiteral("ops")).size(), c.Ready ? 1 : 0) << c.Line;
        EXPECT_EQ(*c.Paints, c.Painted) << c.Line;
        EXPECT_TRUE(PoolFree()) << c.Line;
    }
    EXPECT_EQ(Rows(), (QStringList{"A1|", "B2|"}));
    EXPECT_EQ(node->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString()), QStringLiteral("name"));
    EXPECT_EQ(vl->Grid()->GetDataCells(1, 1)->Text(), QString());
    EXPECT_TRUE(Of(QStringLiteral("E")).isEmpty());
}

// ---------------------------------------------------------------------------
// #tree_fillthread and #vl_thread

TEST_P(Loaders, TreeFillsCaptionFieldsThatStillHoldTheirName)
{
    MustRun(QStringLiteral("#frm y=treepage"));
    TQyrTree* tree = Frm()->Tree();
    auto node = [](TQyrTreeNode* AParent, const QString& AKey, const QString& AName) {
        TQyrTreeNode* n = AParent->AddNode();
        n->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("item_id"), AKey);
        n->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("c1"), QStringLiteral("name"));
        n->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("c2"), QStringLiteral("code"));
        n->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("name"), AName);
        n->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("code"), QStringLiteral("code"));
        return n;
    };
    TQyrTreeNode* a = node(&tree->Root(), QStringLiteral("A1"), QStringLiteral("name"));
    TQyrTreeNode* own = node(a, QStringLiteral("C3"), QStringLiteral("Mine"));
    TQyrTreeNode* none = node(a, QStringLiteral("XX"), QStringLiteral("name"));
    int repaints = 0;
    tree->OnRepaint = [&repaints] { ++repaints; };
    MustRun(QStringLiteral("#sql select name, code from item where item_id = :id\n#tree_fillthread k=item_id cnd=N"));
    EXPECT_EQ(Frm()->LoaderCount(), 0);
    // cnd=N took the statement: this line has none and loads nothing.
    MustRun(QStringLiteral("#tree_fillthread k=item_id"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(a->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString()), QStringLiteral("name"));
    MustRun(QStringLiteral("#sql select name, code from item where item_id = :id\n#tree_fillthread k=item_id"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(a->Text(), QStringLiteral("Anna - c1"));
    EXPECT_EQ(a->GetNodeValue(QStringLiteral("DB"), QStringLiteral("name"), QString()), QStringLiteral("Anna"));
    EXPECT_EQ(own->Text(), QStringLiteral("Mine"));   // its name is its own; code is null in the row
    EXPECT_EQ(none->Text(), QString());               // no row: both fields empty
    EXPECT_GT(repaints, 0);
    EXPECT_TRUE(PoolFree());
}

TEST_P(Loaders, ValueListWritesPlainOrAsChanges)
{
    e->Exec(QStringLiteral("update item set d = '2024-01-02 03:04:05' where item_id = 'A1'"));
    TQyrPageSegment* seg = NewSegment(TQyrPageSegmentType::stValueList, QStringLiteral("vl"));
    Col(QString());
    Col(QString());
    auto cell = [this](int ARow, const QString& AField, TQyrPageCellType AType = ctText) {
        TQyrSgCell* c = Grid->GetDataCells(1, ARow);
        c->SetDataFieldName(AField);
        c->SetCellType(AType);
        return c;
    };
    TQyrSgCell* key = cell(0, QStringLiteral("item_id"));
    TQyrSgCell* name = cell(1, QStringLiteral("name"));
    TQyrSgCell* code = cell(2, QStringLiteral("code"));
    TQyrSgCell* date = cell(3, QStringLiteral("d"), ctDateMin);
    name->SetDataHintFieldName(QStringLiteral("hint"));
    key->SetText(QStringLiteral("A1"));
    const QString sql = QStringLiteral("#sql select name, code, hint, d, '' as empty from item where item_id = :k\n");
    MustRun(sql + QStringLiteral("#vl_thread i=vl k=item_id"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(name->Text() + u'|' + code->Text() + u'|' + date->Text(), "Anna|c1|02.01.2024 03:04");
    EXPECT_EQ(name->Hint(), QStringLiteral("h1"));
    EXPECT_FALSE(name->HasChanged());

    cell(3, QStringLiteral("empty"));
    MustRun(sql + QStringLiteral("#vl_thread k=item_id chgine=Y"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_TRUE(name->HasChanged());
    EXPECT_FALSE(date->HasChanged());   // empty: plain text
    MustRun(sql + QStringLiteral("#vl_thread k=item_id chg=Y"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_TRUE(date->HasChanged());
    EXPECT_TRUE(seg->Grid()->HasChanged());
    EXPECT_TRUE(PoolFree());
}

// ---------------------------------------------------------------------------
// #grd_data q=thread

TEST_P(Loaders, SegmentLoaderFillsRowsThenRunsTheReadyStep)
{
    e->Exec(QStringLiteral("update item set d = '2024-01-02 03:04:05' where item_id = 'B2'"));
    TQyrPageSegment* seg = NewSegment();
    seg->SetHeader(QStringLiteral("Head"));
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"))->SetNullValue(TQyrNullValueAction::nvInsert, QStringLiteral("new"));
    Col(QStringLiteral("code"))->SetNullValue(TQyrNullValueAction::nvChange, QStringLiteral("none"));
    Col(QStringLiteral("d"), TQyrDataQuelle::dqSQL, ctDateMin);
    MustRun(QStringLiteral("#sql select item_id, name, code, d from item where item_id <> :skip order by item_id\n"
                           "#grd_data q=thread skip=A1 rc=\"#srv_ops z=3\""));
    EXPECT_EQ(Frm()->LoaderCount(), 1);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Rows(), (QStringList{"B2|new|c2|02.01.2024 03:04", "C3|Carl|none|"}));
    EXPECT_TRUE(Grid->GetDataRow(0)->RowInserted());
    EXPECT_TRUE(Grid->GetDataCells(1, 0)->Inserted());
    EXPECT_FALSE(Grid->GetDataRow(1)->RowInserted());
    EXPECT_TRUE(Grid->GetDataCells(2, 1)->Inserted());
    EXPECT_TRUE(Grid->GetDataCells(2, 1)->HasChanged());
    EXPECT_EQ(seg->Header(), QStringLiteral("Head"));   // no c: the header stays
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("3")});
    EXPECT_TRUE(PoolFree());

    // m=1 and m=0 both load one row; the zero date shows nothing; c sets the header.
    for (const char* max : {"1", "0"}) {
        seg = NewSegment();
        Col(QStringLiteral("d"), TQyrDataQuelle::dqSQL, ctDateMin);
        MustRun(QStringLiteral("#sql select coalesce(d, '1899-12-30 00:00:00') as d from item order by item_id\n"
                                "#grd_data q=thread c=Done m=") +
                QLatin1String(max));
        ASSERT_TRUE(WaitLoaders());
        EXPECT_EQ(Rows(), QStringList{QString()}) << max;
        EXPECT_EQ(seg->Header(), QStringLiteral("Done"));
    }
}

// Null values and z texts with functions are evaluated on the main thread
// for every cell: a GUID gives each new row a key of its own.
TEST_P(Loaders, SegmentLoaderEvaluatesNullValuesAndZTextsPerCell)
{
    NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("code"))->SetNullValue(TQyrNullValueAction::nvInsert, QStringLiteral("$GUID()"));
    Col(QString())->LineP = QStringLiteral("z=$GUID()");
    MustRun(QStringLiteral("#sql select item_id, '' as code from item order by item_id\n#grd_data q=thread"));
    ASSERT_TRUE(WaitLoaders());
    ASSERT_EQ(Grid->RowCount(QyrGridRowType::rtData), 3);
    for (int c : {1, 2}) {
        QSet<QString> texts;
        for (int r = 0; r < 3; ++r) {
            EXPECT_FALSE(Cell(c, r).isEmpty()) << c << "/" << r;
            texts.insert(Cell(c, r));
        }
        EXPECT_EQ(texts.size(), 3) << c;
    }
    EXPECT_TRUE(Grid->GetDataRow(2)->RowInserted());
}

TEST_P(Loaders, SegmentLoaderErrorsAndMaps)
{
    // A column whose field is missing: the dialog, the ready step all the same.
    TQyrPageSegment* seg = NewSegment();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("nosuch"));
    Run(QStringLiteral("#sql select item_id from item\n#grd_data q=thread c=Done"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("message")),
              QStringList{"Fehler bei der Thread-Ausführung|Error: #grd_data / #xgrd_data, f \"nosuch\" not found"});
    EXPECT_EQ(Cell(0, 0), QStringLiteral("A1"));   // filled before the error
    EXPECT_EQ(Grid->RowCount(QyrGridRowType::rtData), 1);
    EXPECT_EQ(seg->Header(), QStringLiteral("Done"));
    EXPECT_TRUE(PoolFree());

    // A statement that cannot be opened: no dialog, no ready step.
    seg = NewSegment();
    Col(QStringLiteral("item_id"));
    MustRun(QStringLiteral("#sql select nosuch from item\n#grd_data q=thread c=Done"));
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("message")).size(), 1);
    EXPECT_TRUE(seg->Header().isEmpty());
    EXPECT_TRUE(PoolFree());
    EXPECT_NE(RunError(QStringLiteral("#grd_data q=thread")).indexOf(QStringLiteral("empty SQL statement")), -1);

    // A map segment fills through its map's columns.
    MustRun(QStringLiteral("#map_seg n=m\n#grd_col f=name\n#grd_col f=code"));
    MustRun(QStringLiteral("#sql select name, code from item order by item_id\n#grd_data q=thread"));
    ASSERT_TRUE(WaitLoaders());
    TQyrSimpleGrid* grid = QyrDataGridOf(Frm()->LastSeg());
    ASSERT_EQ(grid->RowCount(QyrGridRowType::rtData), 3);
    EXPECT_EQ(grid->GetDataCells(0, 2)->Text() + u'|' + grid->GetDataCells(1, 0)->Text(), "Carl|c1");

    // Loads running when the module goes end cleanly.
    NewSegment();
    Col(QStringLiteral("item_id"));
    MustRun(QStringLiteral("#sql select item_id from item\n#grd_data q=thread"));
    Root.reset();
    EXPECT_TRUE(PoolFree());
}

// ---------------------------------------------------------------------------
// The HTTP kinds (one database is enough: they use none)

TEST_P(Loaders, HttpKindsAskOncePerKeyAndTakeTheFirstRecord)
{
    qyrtest::HttpPeer peer;
    if (GetParam() != TTestDb::SQLite || !peer.Running())
        GTEST_SKIP() << "the HTTP peer runs with ctest (fixture peer_http); SQLite only";
    auto asked = [&peer](const QString& AKey) {
        TQyrHttpRequest request;
        request.Url = peer.Http(QStringLiteral("/reccount/") + AKey);
        return QString::fromUtf8(TQyrHttpClient::Exchange(request).Body);
    };
    for (const char* kind : {"xml", "json"}) {
        const QString k = QLatin1String(kind);
        NewSegment(TQyrPageSegmentType::stGrid, k);
        Col(QStringLiteral("id"));
        Col(QStringLiteral("name"), TQyrDataQuelle::dqThread)->CellHintFieldName = QStringLiteral("more.x");
        Col(QStringLiteral("more.x"), TQyrDataQuelle::dqThread);
        Col(QStringLiteral("x"));   // no dqThread column: left alone
        SetRows({k + QStringLiteral("A|||"), k + QStringLiteral("a|||"), k + QStringLiteral("B|||")});
        MustRun(QStringLiteral("#grd_thread i=%1 k=id y=grid%1 url=%2 path=%3 pfx=item ready=\"#srv_ops z=5\"")
                    .arg(k, peer.Http(QStringLiteral("/rec/:ID.") + k),
                         k == u"xml" ? QStringLiteral("r.d") : QStringLiteral("data")));
        ASSERT_TRUE(WaitLoaders());
        EXPECT_EQ(Rows(), (QStringList{k + "A|N-" + k + "A|" + k + "A-x|", k + "a|N-" + k + "A|" + k + "A-x|",
                                       k + "B|N-" + k + "B|" + k + "B-x|"}))
            << kind;
        EXPECT_EQ(Grid->GetDataCells(1, 1)->Hint(), k + QStringLiteral("A-x"));
        EXPECT_EQ(asked(k + QStringLiteral("A")) + u'|' + asked(k + QStringLiteral("a")), "1|0") << kind;
    }
    EXPECT_EQ(Of(QStringLiteral("ops")), (QStringList{"5", "5"}));

    // The segment loader of XML answers: the records under path, and none for
    // a pfx that names no child; the ready step runs in both cases.
    for (const char* pfx : {"item", "none"}) {
        TQyrPageSegment* seg = NewSegment(TQyrPageSegmentType::stGrid, QLatin1String(pfx));
        TQyrSgColumn* col = Col(QStringLiteral("name"), TQyrDataQuelle::dqXML);
        col->LineP = QStringLiteral("f=name q=xml");
        MustRun(QStringLiteral("#grd_data q=xmlthread url=%1 path=r.d pfx=%2 c=Done")
                    .arg(peer.Http(QStringLiteral("/rec/seg.xml")), QLatin1String(pfx)));
        ASSERT_TRUE(WaitLoaders());
        EXPECT_EQ(Rows(), pfx == std::string("item") ? QStringList({"N-seg", "second"}) : QStringList()) << pfx;
        EXPECT_EQ(seg->Header(), QStringLiteral("Done"));
    }
}

// The line's header fields, their functions replaced once on the main
// thread, go with every request of the HTTP kinds.
TEST_P(Loaders, HttpKindsSendTheHeaderFieldsOfTheLine)
{
    qyrtest::HttpPeer peer;
    if (GetParam() != TTestDb::SQLite || !peer.Running())
        GTEST_SKIP() << "the HTTP peer runs with ctest (fixture peer_http); SQLite only";
    auto authorization = [&peer](const QString& AKey) {
        TQyrHttpRequest request;
        request.Url = peer.Http(QStringLiteral("/wdlast/") + AKey);
        QStringList values;
        const QJsonArray kept = QJsonDocument::fromJson(TQyrHttpClient::Exchange(request).Body).array();
        for (const QJsonValue& one : kept)
            values << one.toObject().value(QStringLiteral("authorization")).toString();
        return values;
    };
    const QString header = QStringLiteral(" f_Authorization=\"Bearer $VAL(1)\"");
    NewSegment(TQyrPageSegmentType::stGrid, QStringLiteral("h"));
    Col(QStringLiteral("id"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqThread);
    SetRows({"ldrHdrA|", "ldrHdrB|"});
    MustRun(QStringLiteral("#setval n=1 z=s3cret\n#grd_thread i=h k=id y=gridjson url=") +
            peer.Http(QStringLiteral("/wd/:ID/ok/x")) + header);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(authorization(QStringLiteral("ldrHdrA")), QStringList{"Bearer s3cret"});
    EXPECT_EQ(authorization(QStringLiteral("ldrHdrB")), QStringList{"Bearer s3cret"});

    NewSegment(TQyrPageSegmentType::stGrid, QStringLiteral("x"));
    Col(QStringLiteral("name"), TQyrDataQuelle::dqXML)->LineP = QStringLiteral("f=name q=xml");
    MustRun(QStringLiteral("#grd_data q=xmlthread url=") + peer.Http(QStringLiteral("/wd/ldrHdrSeg/ok/x")) + header);
    ASSERT_TRUE(WaitLoaders());
    EXPECT_EQ(authorization(QStringLiteral("ldrHdrSeg")), QStringList{"Bearer s3cret"});
}

QYR_DB_TEST_SUITE_WITH_MYSQL(Loaders);

}  // namespace
