// #save, #cancel and the saving of pages on SQLite, PostgreSQL and MariaDB:
// grids built and filled by script, value lists and node grids built on the
// model, maps, memos and the user's map views; tables and their history
// tables made by the history DDL generator, every save read back from the
// database.

#include "modules/frm/QyrFrmModule.h"

#include "data/DataHistSql.h"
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
#include "tests/modules/frm/FrmPageTest.h"

#include <QDir>
#include <QFile>

#include <climits>

#include <gtest/gtest.h>

using namespace QyrPageCellType;

namespace {

class FrmSave : public qyrtest::TFrmPageDbTest
{
protected:
    void SetUp() override
    {
        TFrmPageDbTest::SetUp();
        if (!e)
            return;
        Root->SetCommandName(QStringLiteral("job"));
        e->LoginUser(QStringLiteral("G1"));
        Table(QStringLiteral("create table item (\n item_id varchar(40) primary key,\n name varchar(40),\n"
                             " cents integer,\n qty integer,\n usrchg varchar(40),\n datechg timestamp,\n"
                             " progchg varchar(40)\n)"));
        Table(QStringLiteral("create table item_x (\n item_x_id varchar(40) primary key,\n extra varchar(40),\n"
                             " usrchg varchar(40),\n datechg timestamp,\n progchg varchar(40)\n)"));
        for (const char* id : {"A", "B"}) {
            e->Exec(QStringLiteral("insert into item (item_id, name, cents, qty) values ('%1', 'n%1', 100, 1)")
                        .arg(QLatin1String(id)));
            e->Exec(QStringLiteral("insert into item_x (item_x_id, extra) values ('%1', 'x%1')").arg(QLatin1String(id)));
        }
    }
    // A table and its history table through the history DDL generator.
    void Table(const QString& ADefinition)
    {
        const QString dialect = GetParam() == TTestDb::PostgreSQL ? QStringLiteral("postgres")
                                : GetParam() == TTestDb::MySQL    ? QStringLiteral("mysql")
                                                                  : QStringLiteral("sqlite");
        const QString protocol = TDataHistSql::ExecuteScript(*e->dm, QString(), dialect, ADefinition, false, false);
        ASSERT_FALSE(protocol.contains(QStringLiteral(">>> Error"))) << qPrintable(protocol);
    }
    QString Value(const QString& ASql) { return e->Scalar(ASql); }
    // The two-slot grid g over item and item_x, rows A and B.
    void ItemGrid(const QString& AName = QStringLiteral("g"), const QString& AData = QStringLiteral("t=item k=item_id"))
    {
        MustRun(QStringLiteral("#grd_seg n=%1\n#grd_col f=item_id\n#grd_col f=name\n#grd_col f=cents y=currint\n"
                               "#grd_col f=item_x_id q=y1\n#grd_col f=extra q=y1\n"
                               "#sql select i.item_id, i.name, i.cents, x.item_x_id, x.extra from item i join item_x x "
                               "on x.item_x_id = i.item_id order by i.item_id\n"
                               "#grd_data q=sql %2 t1=item_x k1=item_x_id")
                    .arg(AName, AData));
    }
    TQyrSgCell* Cell(const QString& ASeg, int ACol, int ARow) { return Seg(ASeg)->Grid()->GetDataCells(ACol, ARow); }
    void Edit(const QString& ASeg, int ACol, int ARow, const QString& AText)
    {
        Cell(ASeg, ACol, ARow)->SetTextChange(AText);
    }
    // History rows the saves wrote (the rows the test inserts carry no stamp).
    int History(const QString& ATable) { return e->Count(ATable + QStringLiteral("_hist where datechg is not null")); }
    static QString Err(const QString& AText) { return QStringLiteral("Error: ") + AText; }
    TQyrPageSegment* NewSegment(const QString& AName, TQyrPageSegmentType AType)
    {
        TQyrPageSegment* seg =
            Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments()->Add();
        seg->SetSegmentType(AType);
        seg->SegmentName = AName;
        return seg;
    }
};

// An edit writes its row and its slot's columns only; the stamps carry the
// user, the time and the connection's program prefix with the command; a
// second save writes nothing; an edit after a save writes that row alone.
TEST_P(FrmSave, AnEditWritesOnlyItsRowAndSlot)
{
    ItemGrid();
    Seg(QStringLiteral("g"))->Grid()->SelectedRow = 1;
    Edit(QStringLiteral("g"), 1, 1, QStringLiteral("neu"));
    ASSERT_TRUE(Seg(QStringLiteral("g"))->HasChanged());
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'B'")), QStringLiteral("neu"));
    // cents was not touched (still 100, not converted).
    EXPECT_EQ(Value(QStringLiteral("select cents from item where item_id = 'B'")), QStringLiteral("100"));
    EXPECT_EQ(Value(QStringLiteral("select usrchg from item where item_id = 'B'")), QStringLiteral("G1"));
    EXPECT_EQ(Value(QStringLiteral("select progchg from item where item_id = 'B'")), e->Con().ProgChg() + "job");
    EXPECT_FALSE(e->IsNull(QStringLiteral("select datechg from item where item_id = 'B'")));
    EXPECT_TRUE(e->IsNull(QStringLiteral("select datechg from item where item_id = 'A'")));
    EXPECT_EQ(e->Count(QStringLiteral("item_x where datechg is not null")), 0);
    EXPECT_EQ(History(QStringLiteral("item")), 1);
    EXPECT_FALSE(Seg(QStringLiteral("g"))->HasChanged());
    EXPECT_FALSE(Cell(QStringLiteral("g"), 1, 1)->HasChanged());
    EXPECT_EQ(Seg(QStringLiteral("g"))->Grid()->SelectedRow, 1);
    EXPECT_EQ(Frm()->GridSaveRow(), 1);
    EXPECT_EQ(Frm()->Page()->GridStatus(), TQyrGridStatus::gsBrowse);

    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(History(QStringLiteral("item")), 1);

    // Slot 1 only: item_x of row A, item untouched.
    Edit(QStringLiteral("g"), 4, 0, QStringLiteral("ext"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select extra from item_x where item_x_id = 'A'")), QStringLiteral("ext"));
    EXPECT_EQ(e->Count(QStringLiteral("item_x where datechg is not null")), 1);
    EXPECT_EQ(History(QStringLiteral("item")), 1);
    EXPECT_EQ(History(QStringLiteral("item_x")), 1);
}

// Whole cents for ctCurrInt ("12,50" → 1250, empty → NULL), hst=N without
// stamps, and a key column with a target name writing the key under it.
TEST_P(FrmSave, CentsStampsAndARenamedKey)
{
    ItemGrid(QStringLiteral("g"), QStringLiteral("t=item k=item_id hst=N"));
    Edit(QStringLiteral("g"), 2, 0, QStringLiteral("12,50"));
    Edit(QStringLiteral("g"), 2, 1, QString());
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select cents from item where item_id = 'A'")), QStringLiteral("1250"));
    EXPECT_TRUE(e->IsNull(QStringLiteral("select cents from item where item_id = 'B'")));
    EXPECT_EQ(e->Count(QStringLiteral("item where datechg is not null")), 0);

    MustRun(QStringLiteral("#grd_seg n=r\n#grd_col f=ident yf=item_id\n#grd_col f=name\n"
                           "#sql select item_id as ident, name from item order by item_id\n"
                           "#grd_data q=sql t=item k=ident"));
    Edit(QStringLiteral("r"), 1, 0, QStringLiteral("renamed"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'A'")), QStringLiteral("renamed"));
    EXPECT_EQ(Seg(QStringLiteral("r"))->Grid()->PeekRow(QyrGridRowType::rtData, 0)->DataKeyValue(),
              QStringLiteral("A"));
}

// A new row (an empty fill with ior and an nvi GUID key) is written only
// once a cell of it changed, then with every column of its slot and the
// stamps; afterwards it is an ordinary row.
TEST_P(FrmSave, ANewRowIsInsertedWithEveryColumnOfItsSlot)
{
    MustRun(QStringLiteral("#grd_seg n=g\n#grd_col f=item_id nvi=$GUID()\n#grd_col f=name nv=fresh\n"
                           "#grd_col f=qty nv=7\n#grd_col f=cents y=currint\n"
                           "#sql select item_id, name, qty, cents from item where item_id = 'none'\n"
                           "#grd_data q=sql ior=Y t=item k=item_id"));
    const QString id = Cell(QStringLiteral("g"), 0, 0)->Text();
    ASSERT_EQ(id.size(), 36);
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(e->Count(QStringLiteral("item")), 2) << "an unchanged new row stays unsaved";

    Seg(QStringLiteral("g"))->SetHasChanged(true);
    Edit(QStringLiteral("g"), 3, 0, QStringLiteral("0,05"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = '%1'").arg(id)), QStringLiteral("fresh"));
    EXPECT_EQ(Value(QStringLiteral("select qty from item where item_id = '%1'").arg(id)), QStringLiteral("7"));
    EXPECT_EQ(Value(QStringLiteral("select cents from item where item_id = '%1'").arg(id)), QStringLiteral("5"));
    EXPECT_EQ(Value(QStringLiteral("select progchg from item where item_id = '%1'").arg(id)),
              e->Con().ProgChg() + "job");
    EXPECT_FALSE(Cell(QStringLiteral("g"), 0, 0)->Inserted());

    Edit(QStringLiteral("g"), 1, 0, QStringLiteral("later"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = '%1'").arg(id)), QStringLiteral("later"));
    EXPECT_EQ(e->Count(QStringLiteral("item")), 3);
}

// One save writes row after row: rows that changed different columns of a
// slot each write their own, rows of the same columns their own values.
TEST_P(FrmSave, RowsOfOneSaveWriteTheirOwnColumns)
{
    e->Exec(QStringLiteral("insert into item (item_id, name, cents, qty) values ('C', 'nC', 100, 1)"));
    e->Exec(QStringLiteral("insert into item_x (item_x_id, extra) values ('C', 'xC')"));
    ItemGrid();
    Edit(QStringLiteral("g"), 1, 0, QStringLiteral("a-name"));
    Edit(QStringLiteral("g"), 2, 1, QStringLiteral("2,00"));
    Edit(QStringLiteral("g"), 1, 2, QStringLiteral("c-name"));
    Edit(QStringLiteral("g"), 2, 2, QStringLiteral("3,00"));
    Edit(QStringLiteral("g"), 4, 2, QStringLiteral("c-extra"));
    MustRun(QStringLiteral("#save"));
    const QString sql = QStringLiteral("select item_id || ':' || coalesce(name, '-') || ':' || coalesce(cast(cents as "
                                       "varchar(20)), '-') from item where item_id = '%1'");
    const QString concat = QStringLiteral("select concat(item_id, ':', coalesce(name, '-'), ':', "
                                          "coalesce(cast(cents as char(20)), '-')) from item where item_id = '%1'");
    const QString& row = GetParam() == TTestDb::MySQL ? concat : sql;
    EXPECT_EQ(Value(row.arg(QStringLiteral("A"))), QStringLiteral("A:a-name:100"));
    EXPECT_EQ(Value(row.arg(QStringLiteral("B"))), QStringLiteral("B:nB:200"));
    EXPECT_EQ(Value(row.arg(QStringLiteral("C"))), QStringLiteral("C:c-name:300"));
    EXPECT_EQ(Value(QStringLiteral("select extra from item_x where item_x_id = 'C'")), QStringLiteral("c-extra"));
    EXPECT_EQ(e->Count(QStringLiteral("item_x where datechg is not null")), 1);
    EXPECT_EQ(History(QStringLiteral("item")), 3);
}

// A segment without t or k ends the save after the earlier ones were
// written and cleared; it and the later ones stay marked. A database error
// ends the save with its message; an update of a row someone deleted is
// reported.
TEST_P(FrmSave, FailuresEndTheSaveAndLeaveLaterSegmentsMarked)
{
    ItemGrid(QStringLiteral("g1"));
    MustRun(QStringLiteral("#grd_seg n=g2\n#grd_col f=name\n#sql select name from item\n#grd_data q=sql"));
    ItemGrid(QStringLiteral("g3"));
    Edit(QStringLiteral("g1"), 1, 0, QStringLiteral("first"));
    Edit(QStringLiteral("g2"), 0, 0, QStringLiteral("second"));
    Edit(QStringLiteral("g3"), 1, 1, QStringLiteral("third"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#save")), Err(QStringLiteral("#grddata, Parameter t or k not set")));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'A'")), QStringLiteral("first"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'B'")), QStringLiteral("nB"));
    EXPECT_FALSE(Seg(QStringLiteral("g1"))->HasChanged());
    EXPECT_TRUE(Seg(QStringLiteral("g2"))->HasChanged());
    EXPECT_TRUE(Seg(QStringLiteral("g3"))->HasChanged());
    EXPECT_EQ(Frm()->Page()->GridStatus(), TQyrGridStatus::gsChanged);

    // A value the column cannot take: the save ends naming it, nothing of the row is written.
    Seg(QStringLiteral("g2"))->SetHasChanged(false);
    MustRun(QStringLiteral("#grd_seg n=q\n#grd_col f=item_id\n#grd_col f=qty\n#grd_col f=name\n"
                           "#sql select item_id, qty, name from item order by item_id\n#grd_data q=sql t=item"));
    Edit(QStringLiteral("q"), 1, 0, QStringLiteral("many"));
    Edit(QStringLiteral("q"), 2, 0, QStringLiteral("never"));
    const QString error = ErrorOf(QStringLiteral("#save"));
    EXPECT_TRUE(error.contains(QStringLiteral("'many'")) && error.contains(QStringLiteral("qty"))) << qPrintable(error);
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'A'")), QStringLiteral("first"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'B'")), QStringLiteral("third"));

    // A key the server refuses (a second row A): the server's error ends the save.
    Seg(QStringLiteral("q"))->SetHasChanged(false);
    MustRun(QStringLiteral("#grd_seg n=d\n#grd_col f=item_id nvic=A\n#grd_col f=name\n"
                           "#sql select item_id, name from item where item_id = 'none'\n"
                           "#grd_data q=sql ior=Y t=item k=item_id"));
    EXPECT_NE(ErrorOf(QStringLiteral("#save")), QStringLiteral("<no error>"));
    EXPECT_EQ(e->Count(QStringLiteral("item")), 2);
    EXPECT_TRUE(Seg(QStringLiteral("d"))->HasChanged());

    // The row of an edit is gone meanwhile: a warning names table and key.
    Seg(QStringLiteral("d"))->SetHasChanged(false);
    Edit(QStringLiteral("g1"), 1, 1, QStringLiteral("lost"));
    e->Exec(QStringLiteral("delete from item where item_id = 'B'"));
    MustRun(QStringLiteral("#save"));
    EXPECT_TRUE(Log.contains(QStringLiteral("W:#save, item: no row with item_id = B, the changes of this row are "
                                            "not stored")))
        << qPrintable(Log.join(u'\n'));
}

// A segment is written whole or not at all: a new row stored before a row
// the server refuses goes back with it, the segment stays marked, and the
// next save, the bad key mended, inserts both rows once.
TEST_P(FrmSave, AFailedSegmentIsRolledBackAndSavedWholeLater)
{
    ItemGrid();
    TQyrSimpleGrid* grid = Seg(QStringLiteral("g"))->Grid();
    for (const char* key : {"C", "A"}) {
        TQyrSgRow* row = grid->InsertRow(INT_MAX);
        row->GetCell(0)->SetInserted(true);
        row->GetCell(0)->SetTextChange(QString::fromLatin1(key));
        row->GetCell(1)->SetTextChange(QStringLiteral("new ") + QLatin1String(key));
    }
    EXPECT_NE(ErrorOf(QStringLiteral("#save")), QStringLiteral("<no error>"));
    EXPECT_EQ(e->Count(QStringLiteral("item")), 2);
    EXPECT_EQ(History(QStringLiteral("item")), 0);
    EXPECT_TRUE(Seg(QStringLiteral("g"))->HasChanged());

    Edit(QStringLiteral("g"), 0, 3, QStringLiteral("D"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'C'")), QStringLiteral("new C"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'D'")), QStringLiteral("new A"));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'A'")), QStringLiteral("nA"));
    EXPECT_EQ(e->Count(QStringLiteral("item")), 4);
}

// A value list is one record per data slot: a multi-line memo field, a
// linked memo's text, cents; VlInsert inserts once, the next save updates.
TEST_P(FrmSave, AValueListWritesOneRecordPerSlot)
{
    Table(QStringLiteral("create table vlrec (\n vlrec_id varchar(40) primary key,\n title varchar(40),\n"
                         " body text,\n remark text,\n cents integer,\n usrchg varchar(40),\n datechg timestamp,\n"
                         " progchg varchar(40)\n)"));
    Table(QStringLiteral("create table vlext (\n vlext_id varchar(40) primary key,\n info varchar(40),\n"
                         " usrchg varchar(40),\n datechg timestamp,\n progchg varchar(40)\n)"));
    e->Exec(QStringLiteral("insert into vlrec (vlrec_id, title, body, remark, cents) values ('V1', 'T', 'b', 'r', 1)"));
    e->Exec(QStringLiteral("insert into vlext (vlext_id, info) values ('V1', 'i')"));

    TQyrPageSegment* vl = NewSegment(QStringLiteral("vl"), TQyrPageSegmentType::stValueList);
    TQyrSimpleGrid* grid = vl->Grid();
    grid->Columns()->Add()->SetWidth(100);
    grid->Columns()->Add()->SetWidth(100);
    struct
    {
        const char* Field;
        TQyrPageCellType Type;
        int Slot;
        const char* Text;
    } fields[] = {{"vlrec_id", ctText, 0, "V1"}, {"title", ctText, 0, "T"},    {"body", ctMemo, 0, "b"},
                  {"remark", ctText, 0, "r"},    {"cents", ctCurrInt, 0, "0,01"}, {"vlext_id", ctText, 1, "V1"},
                  {"info", ctText, 1, "i"}};
    for (int r = 0; r < int(std::size(fields)); ++r) {
        grid->GetDataCells(0, r)->SetText(QString::fromLatin1(fields[r].Field));
        TQyrSgCell* cell = grid->GetDataCells(1, r);
        cell->SetDataFieldName(QString::fromLatin1(fields[r].Field));
        cell->SetCellType(fields[r].Type);
        cell->SetDataQIndex(fields[r].Slot);
        cell->SetText(QString::fromLatin1(fields[r].Text));
    }
    vl->SetDataTable(0, QStringLiteral("vlrec"));
    vl->SetDataKey(0, QStringLiteral("vlrec_id"));
    vl->SetDataTable(1, QStringLiteral("vlext"));
    vl->SetDataKey(1, QStringLiteral("vlext_id"));
    vl->SetQyrConName(0, QStringLiteral("default"));
    MustRun(QStringLiteral("#memo_seg n=m q=l i=vl f=remark"));

    grid->GetDataCells(1, 2)->SetTextChange(QStringLiteral("line 1\r\nline 2"));
    Seg(QStringLiteral("m"))->SetLines({QStringLiteral("memo 1"), QStringLiteral("memo 2")});
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select body from vlrec")), QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(Value(QStringLiteral("select remark from vlrec")), QStringLiteral("memo 1\r\nmemo 2"));
    EXPECT_EQ(Value(QStringLiteral("select title from vlrec")), QStringLiteral("T"));
    EXPECT_EQ(e->Count(QStringLiteral("vlext where datechg is not null")), 0);
    EXPECT_EQ(History(QStringLiteral("vlrec")), 1);
    EXPECT_EQ(vl->DataKeyValue, QStringLiteral("V1"));
    EXPECT_FALSE(Seg(QStringLiteral("m"))->HasChanged());

    // A record the fill did not find: inserted with every field of each slot.
    grid->VlInsert = true;
    grid->GetDataCells(1, 0)->SetTextChange(QStringLiteral("V2"));
    grid->GetDataCells(1, 4)->SetTextChange(QStringLiteral("3,00"));
    grid->GetDataCells(1, 5)->SetTextChange(QStringLiteral("V2"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select title from vlrec where vlrec_id = 'V2'")), QStringLiteral("T"));
    EXPECT_EQ(Value(QStringLiteral("select cents from vlrec where vlrec_id = 'V2'")), QStringLiteral("300"));
    EXPECT_EQ(Value(QStringLiteral("select info from vlext where vlext_id = 'V2'")), QStringLiteral("i"));
    EXPECT_FALSE(grid->VlInsert);
    grid->GetDataCells(1, 1)->SetTextChange(QStringLiteral("T2"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select title from vlrec where vlrec_id = 'V2'")), QStringLiteral("T2"));
    EXPECT_EQ(e->Count(QStringLiteral("vlrec")), 2);

    vl->SetDataKey(0, QString());
    grid->GetDataCells(1, 1)->SetTextChange(QStringLiteral("T3"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#save")), Err(QStringLiteral("#vldata, Parameter t or k not set")));
}

// The same by script: a value list filled by #vl_data with a linked memo is
// written back; a key the fill did not find is inserted with its nvi key.
TEST_P(FrmSave, AValueListFilledByScriptIsWrittenBack)
{
    Table(QStringLiteral("create table vlrec (\n vlrec_id varchar(40) primary key,\n title varchar(40),\n"
                         " body text,\n remark text,\n cents integer,\n usrchg varchar(40),\n datechg timestamp,\n"
                         " progchg varchar(40)\n)"));
    e->Exec(QStringLiteral("insert into vlrec (vlrec_id, title, body, remark, cents) values ('V1', 'T', 'b', 'r', 1)"));
    const QString list = QStringLiteral("#vl_seg n=v w1=80 w2=200\n#vl_line c1=Id f2=vlrec_id nvi2=%1\n"
                                        "#vl_line c1=Title f2=title\n#vl_line c1=Body f2=body y2=memo\n"
                                        "#vl_line c1=Remark f2=remark\n#vl_line c1=Cents f2=cents y2=currint\n"
                                        "#vl_data t=vlrec kid=%1\n#memo_seg n=m q=l i=v f=remark");
    MustRun(list.arg(QStringLiteral("V1")));
    TQyrSimpleGrid* grid = Seg(QStringLiteral("v"))->Grid();
    ASSERT_EQ(grid->GetDataCells(1, 4)->Text(), QStringLiteral("0,01"));
    grid->GetDataCells(1, 1)->SetTextChange(QStringLiteral("Titel"));
    grid->GetDataCells(1, 4)->SetTextChange(QStringLiteral("2,50"));
    Seg(QStringLiteral("m"))->SetLines({QStringLiteral("one"), QStringLiteral("two")});
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select title from vlrec where vlrec_id = 'V1'")), QStringLiteral("Titel"));
    EXPECT_EQ(Value(QStringLiteral("select cents from vlrec where vlrec_id = 'V1'")), QStringLiteral("250"));
    EXPECT_EQ(Value(QStringLiteral("select remark from vlrec where vlrec_id = 'V1'")), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(Value(QStringLiteral("select body from vlrec where vlrec_id = 'V1'")), QStringLiteral("b"));

    MustRun(QStringLiteral("#page n=p\n#page_prim\n#page_cat c=cat\n") + list.arg(QStringLiteral("V9")));
    grid = Seg(QStringLiteral("v"))->Grid();
    EXPECT_TRUE(grid->VlInsert);
    grid->GetDataCells(1, 1)->SetTextChange(QStringLiteral("new"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select title from vlrec where vlrec_id = 'V9'")), QStringLiteral("new"));
    EXPECT_EQ(e->Count(QStringLiteral("vlrec")), 2);
}

// A node-grid row with its additional rows is one record; the next row that
// is no additional row starts the next record.
TEST_P(FrmSave, ANodeGridRowTakesItsAdditionalRows)
{
    Table(QStringLiteral("create table ng (\n ng_id varchar(40) primary key,\n a varchar(40),\n b varchar(40),\n"
                         " c varchar(40),\n usrchg varchar(40),\n datechg timestamp,\n progchg varchar(40)\n)"));
    e->Exec(QStringLiteral("insert into ng (ng_id, a, b, c) values ('N1', 'a1', 'b1', 'c1'), ('N2', 'a2', 'b2', 'c2')"));
    TQyrPageSegment* seg = NewSegment(QStringLiteral("sg"), TQyrPageSegmentType::stSGrid);
    TQyrSimpleGrid* grid = seg->Grid();
    grid->Columns()->Add()->SetWidth(100);
    grid->Columns()->Add()->SetWidth(100);
    // N1 with two additional rows (b, c), then N2.
    const char* rows[][4] = {{"ng_id", "N1", "a", "a1"}, {"b", "b1", "", ""}, {"c", "c1", "", ""},
                             {"ng_id", "N2", "a", "a2"}};
    for (int r = 0; r < 4; ++r) {
        TQyrSgRow* row = grid->GetDataRow(r);
        row->SetSGridZeile(QStringLiteral("t=ng k=ng_id"));
        row->SetIsAdditionalRow(r == 1 || r == 2);
        for (int c = 0; c < 2 && rows[r][2 * c][0]; ++c) {
            TQyrSgCell* cell = row->GetCell(c);
            cell->SetDataFieldName(QString::fromLatin1(rows[r][2 * c]));
            cell->SetText(QString::fromLatin1(rows[r][2 * c + 1]));
        }
    }
    grid->GetDataCells(0, 2)->SetTextChange(QStringLiteral("c-new"));
    EXPECT_TRUE(grid->GetDataRow(0)->HasChanged()) << "an additional row marks its record's row";
    grid->SelectedRow = 2;
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select c from ng where ng_id = 'N1'")), QStringLiteral("c-new"));
    EXPECT_EQ(Value(QStringLiteral("select b from ng where ng_id = 'N1'")), QStringLiteral("b1"));
    EXPECT_EQ(History(QStringLiteral("ng")), 1);
    EXPECT_EQ(grid->SelectedRow, 2);

    grid->GetDataCells(1, 3)->SetTextChange(QStringLiteral("a-new"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select a from ng where ng_id = 'N2'")), QStringLiteral("a-new"));
    EXPECT_EQ(Value(QStringLiteral("select c from ng where ng_id = 'N1'")), QStringLiteral("c-new"));
    EXPECT_EQ(History(QStringLiteral("ng")), 2);
}

// The same with the grid filled by #sgrd_data: each key writes a row and an
// additional row (u=add), and an edit in the additional row saves its
// record alone.
TEST_P(FrmSave, ANodeGridFilledByScriptSavesARecordWithItsAdditionalRow)
{
    Table(QStringLiteral("create table ng (\n ng_id varchar(40) primary key,\n a varchar(40),\n b varchar(40),\n"
                         " usrchg varchar(40),\n datechg timestamp,\n progchg varchar(40)\n)"));
    e->Exec(QStringLiteral("insert into ng (ng_id, a, b) values ('N1', 'a1', 'b1'), ('N2', 'a2', 'b2')"));
    MustRun(QStringLiteral("#sgrd_seg n=sg w1=100 w2=100\n"
                           "#sgrd_node t=ng f1=ng_id f2=a\n#sgrd_node k=ng_id u=add c1=B f2=b\n"
                           "#sql select ng_id, a, b from ng order by ng_id\n#sgrd_data"));
    TQyrSimpleGrid* grid = Seg(QStringLiteral("sg"))->Grid();
    ASSERT_EQ(grid->RowCount(QyrGridRowType::rtData), 4);
    EXPECT_EQ(grid->GetDataCells(1, 1)->Text(), "b1");
    grid->GetDataCells(1, 1)->SetTextChange(QStringLiteral("b-new"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select b from ng where ng_id = 'N1'")), QStringLiteral("b-new"));
    EXPECT_EQ(Value(QStringLiteral("select a from ng where ng_id = 'N1'")), QStringLiteral("a1"));
    EXPECT_EQ(Value(QStringLiteral("select b from ng where ng_id = 'N2'")), QStringLiteral("b2"));
    EXPECT_EQ(History(QStringLiteral("ng")), 1);
}

// A flagged map row is written with its check column even when no cell of
// it changed; the map's view is stored for the user when the page goes and
// restored when the map is built again.
TEST_P(FrmSave, MapRowsWithTheirCheckColumnAndTheStoredView)
{
    Table(QStringLiteral("create table map_m (\n map_m_id varchar(40) primary key,\n cap varchar(40),\n"
                         " chk varchar(1),\n usrchg varchar(40),\n datechg timestamp,\n progchg varchar(40)\n)"));
    e->Exec(QStringLiteral("insert into map_m (map_m_id, cap, chk) values ('M1', 'one', 'N'), ('M2', 'two', 'N')"));
    Root->OnNeedInfo = [](TQyrInterpreter*, const QString& AName, const QString&, QString& AInfo) {
        if (AName == u"usrid")
            AInfo = QStringLiteral("U7");
    };
    const QString map = QStringLiteral("#map_seg n=m d=plan\n#grd_col f=map_m_id\n#grd_col f=cap y=map_c\n"
                                       "#grd_col f=chk y=map_z\n#map_data q=t t=map_m k=map_m_id");
    MustRun(map);
    TQyrMap* m = Seg(QStringLiteral("m"))->Map();
    TQyrSgRow* row = m->GetDataRow(1);
    row->SetIsChecked(true);
    row->SetHasChanged(true);
    m->SetHasChanged(true);
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select chk from map_m where map_m_id = 'M2'")), QStringLiteral("Y"));
    EXPECT_EQ(Value(QStringLiteral("select chk from map_m where map_m_id = 'M1'")), QStringLiteral("N"));
    EXPECT_FALSE(row->HasChanged());

    m->SetDestRect(10, 20, 110, 220, 5, 50, 6, 60, 1.5);
    MustRun(QStringLiteral("#page n=p2\n#page_prim\n#page_cat c=cat"));
    EXPECT_EQ(e->Count(QStringLiteral("sys_map_rect where user_user_id = 'U7' and cdefinition = 'plan'")), 1);
    MustRun(map);
    EXPECT_TRUE(Seg(QStringLiteral("m"))->Map()->RectLoaded());
    EXPECT_EQ(Seg(QStringLiteral("m"))->Map()->View().DestRect, QRectF(QPointF(10, 20), QPointF(110, 220)));
    EXPECT_EQ(Seg(QStringLiteral("m"))->Map()->View().Stretch, 1.5);
    // Stored again, not twice.
    MustRun(QStringLiteral("#page n=p3\n#page_prim\n#page_cat c=cat"));
    EXPECT_EQ(e->Count(QStringLiteral("sys_map_rect")), 1);
}

// Memos go to the memo table (a new one once, then updated) or to their
// file; text, button, diagram and picture segments lose their mark unwritten;
// a cross grid without its data line and JSON-filled segments end in an error.
TEST_P(FrmSave, MemosAndOtherSegments)
{
    MustRun(QStringLiteral("#memo_seg n=md q=d i=cust k=c1"));
    Seg(QStringLiteral("md"))->SetLines({QStringLiteral("hello"), QStringLiteral("world")});
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select ctext from data_memo where item = 'cust' and ref = 'c1'")),
              QStringLiteral("hello\r\nworld"));
    Seg(QStringLiteral("md"))->SetLines({QStringLiteral("again")});
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(e->Count(QStringLiteral("data_memo")), 1);
    EXPECT_EQ(Value(QStringLiteral("select ctext from data_memo")), QStringLiteral("again"));

    const QString file = QDir::currentPath() + QStringLiteral("/memo-save.txt");
    QFile::remove(file);
    MustRun(QStringLiteral("#memo_seg n=mf q=f fn=\"%1\"").arg(file));
    Seg(QStringLiteral("mf"))->SetLines({QStringLiteral("äa"), QStringLiteral("b")});
    MustRun(QStringLiteral("#text_seg n=t\n#btns_seg n=b\n#dia_seg n=dg\n#pic_seg n=pc"));
    for (const char* name : {"t", "b", "dg", "pc"})
        Seg(QString::fromLatin1(name))->SetHasChanged(true);
    MustRun(QStringLiteral("#save"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("äa\r\nb"));
    for (const char* name : {"t", "b", "dg", "pc", "mf"})
        EXPECT_FALSE(Seg(QString::fromLatin1(name))->HasChanged()) << name;
    QFile::remove(file);

    NewSegment(QStringLiteral("cross"), TQyrPageSegmentType::stXGrid)->SetHasChanged(true);
    EXPECT_EQ(ErrorOf(QStringLiteral("#save")),
              Err(QStringLiteral("#xgriddata, Parameter t or k or lcol not set")));
    Seg(QStringLiteral("cross"))->SetHasChanged(false);
    TQyrPageSegment* json = NewSegment(QStringLiteral("js"), TQyrPageSegmentType::stGrid);
    json->DataQuelle = TQyrDataQuelle::dqJSON;
    json->SetHasChanged(true);
    // No changed row: nothing to send, so no peer and no "web" module needed.
    MustRun(QStringLiteral("#save"));
    EXPECT_FALSE(json->HasChanged());
}

// #save: before-save command, the save, after-save command, the selected
// node's selection command (ras), the status. #cancel with a tree: the node's
// loaded values back, an unsaved node gone and the one before selected
// again; without a node the page is cleared; without a tree the filter runs.
TEST_P(FrmSave, SaveAndCancelRunTheirStepsInOrder)
{
    MustRun(QStringLiteral("#frm y=treepage\n#page n=p ras=Y bsc=\"#logi before\" asc=\"#logi after\"\n#page_prim\n"
                           "#page_cat c=cat"));
    ItemGrid();
    TQyrTree& tree = *Frm()->Tree();
    TQyrTreeNode* a = TQyrTreeNode::CreateInsertItem(tree, nullptr, QStringLiteral("A"));
    a->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("sel"), QStringLiteral("#logi refresh"));
    a->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("bez"), QStringLiteral("edited"));
    a->Ini().WriteString(QStringLiteral("DB"), QStringLiteral("bez"), QStringLiteral("loaded"));
    tree.SilentTreeSelect(a);
    Edit(QStringLiteral("g"), 1, 0, QStringLiteral("saved"));
    Log.clear();
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Log.filter(QStringLiteral("I:")), (QStringList{"I:before", "I:after", "I:refresh"}));
    EXPECT_EQ(Value(QStringLiteral("select name from item where item_id = 'A'")), QStringLiteral("saved"));
    EXPECT_TRUE(tree.Enabled);

    QStringList selected;
    tree.OnSelect = [&selected](TQyrTree&, TQyrTreeNode* ANode) { selected << ANode->Text(); };
    TQyrTreeNode* b = TQyrTreeNode::CreateInsertItem(tree, nullptr, QStringLiteral("B"));
    b->ObjectToRemove = true;
    Frm()->SetBeforeSelected(a);
    tree.SilentTreeSelect(b);
    tree.Enabled = false;
    MustRun(QStringLiteral("#cancel"));
    EXPECT_EQ(tree.Root().ChildCount(), 1);
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_EQ(selected, QStringList{QStringLiteral("A")});
    EXPECT_TRUE(tree.Enabled);

    MustRun(QStringLiteral("#cancel"));
    EXPECT_EQ(a->GetNodeValue(QStringLiteral("Data"), QStringLiteral("bez"), QString()), QStringLiteral("loaded"));

    TQyrTreeNode* c = TQyrTreeNode::CreateInsertItem(tree, nullptr, QStringLiteral("C"));
    c->ObjectToRemove = true;
    tree.SilentTreeSelect(c);
    MustRun(QStringLiteral("#cancel"));
    EXPECT_EQ(tree.Selected(), nullptr);
    EXPECT_EQ(Frm()->Page()->PrimaryDivs()->Count(), 0);

    MustRun(QStringLiteral("#frm y=page flt=\"#logi filtered\"\n#page n=p\n#page_prim\n#page_cat c=cat"));
    Log.clear();
    MustRun(QStringLiteral("#cancel"));
    EXPECT_EQ(Log.filter(QStringLiteral("I:")), QStringList{QStringLiteral("I:filtered")});
}

QYR_DB_TEST_SUITE_WITH_MYSQL(FrmSave);

}  // namespace
