// Value lists by script through a real root with the var, db, frm and json
// modules on SQLite, PostgreSQL and MariaDB: #vl_seg and its column slots,
// #vl_line with label and value cells and their own settings and rights,
// #vl_data by key, by statement and from JSON with the rows' null values, the
// insert marks and the key of the selected tree node, #vl_hist, and the
// per-record fill with the loader's rules.

#include "tests/modules/frm/FrmPageTest.h"

#include "data/QyrComboHelper.h"
#include "modules/json/QyrJsonModule.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "pages/QyrTreeNode.h"
#include "base/StringIniFile.h"

namespace {

using namespace qyrtest;
using namespace QyrPageCellType;

class ValueLists : public TFrmPageDbTest
{
protected:
    void SetUp() override
    {
        QyrRegisterJsonModule(Context().Modules());
        TFrmPageDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        e->Exec(QStringLiteral("create table vitem (vitem_id varchar(40) primary key, name varchar(40), "
                               "cents integer, d timestamp null, note varchar(40))"));
        e->Exec(QStringLiteral("insert into vitem (vitem_id, name, cents, d, note) values "
                               "('K1', 'Anna', 1250, '2024-03-05 07:08:09', 'hinted')"));
    }
    // A value list of two columns with a label and a bound value in each row.
    void TwoFieldList(const QString& ASecondRow = QStringLiteral("c1=Cents f2=cents y2=currint"))
    {
        MustRun(QStringLiteral("#vl_seg n=v w1=100 w2=200\n#vl_line c1=Name f2=name h2=note\n#vl_line ") +
                ASecondRow);
    }
};

TEST_P(ValueLists, SegmentMakesColumnsOnlyForSlotsWithAWidth)
{
    MustRun(QStringLiteral("#vl_seg n=v cc=3 w1=120 w3=200 wst3=50 fcc=1 whs=Y clt=ms\n#vl_line c1=A c2=B z3=ignored"));
    TQyrSgColumns& cols = *Grid()->Columns();
    ASSERT_EQ(cols.Count(), 2);
    EXPECT_EQ(cols.Item(0)->Width(), 120);
    EXPECT_EQ(cols.Item(0)->Stretch(), 0);   // no wst: no stretch
    EXPECT_EQ(cols.Item(1)->Width(), 200);
    EXPECT_EQ(cols.Item(1)->Stretch(), 50);
    EXPECT_TRUE(cols.Item(0)->CellVisible() && cols.Item(1)->CellVisible());
    EXPECT_EQ(cols.FixedColsCount, 1);
    EXPECT_EQ(cols.LineType, TQyrGridLineType::ltMultiStretch);
    EXPECT_TRUE(Grid()->WithoutHorizontalScrollBar);
    EXPECT_EQ(Frm()->LastSeg()->SegmentType(), TQyrPageSegmentType::stValueList);
    // The line refers to the columns that exist: c2 is the second column's.
    EXPECT_EQ(Rows(), QStringList{"A|B"});

    // Without widths the default two slots make no column at all.
    MustRun(QStringLiteral("#vl_seg n=empty"));
    EXPECT_EQ(Grid()->Columns()->Count(), 0);
}

TEST_P(ValueLists, LineMakesLabelAndValueCellsWithTheirOwnSettings)
{
    MustRun(QStringLiteral("#text3 a=Alpha\n#text3 b=Beta\n#setval n=5 z=Price\n"
                           "#vl_seg n=v cc=4 w1=80 w2=80 w3=80 w4=80\n"
                           "#vl_line c1=$VAL(5) a1=r cy1=u h1=tip cs1=2 "
                           "y2=curr z2=3 l2=9 ci2=- f2=Price yf2=PriceY q2=y3 nd2=Y pw2=Y chg2=#log a2=d2 "
                           "cmd2=go ccc2=$X() arp2=1,5 "
                           "y3=lookup ld3=tvl3 r3=ro f3=grp "
                           "r4=none f4=hidden"));
    ASSERT_EQ(Grid()->RowCount(QyrGridRowType::rtData), 1);
    TQyrSgCell* label = Cell(0, 0);
    EXPECT_EQ(label->Text(), "Price");
    EXPECT_TRUE(label->OwnReadOnly());
    EXPECT_TRUE(label->Visible());
    EXPECT_EQ(label->Alignment(), TQyrAlignment::taRightJustify);
    EXPECT_EQ(label->CharCase(), QyrCharCase::ccUpperCase);
    EXPECT_EQ(label->DataHintFieldName(), "tip");
    EXPECT_EQ(label->ColSpan(), 2);

    TQyrSgCell* value = Cell(0, 1);
    EXPECT_EQ(value->CellType(), ctCurr);
    EXPECT_EQ(value->Text(), "3");
    EXPECT_FALSE(value->HasChanged());
    EXPECT_EQ(value->MaxLength(), 9);
    EXPECT_EQ(value->CharsIgnore(), "-");
    EXPECT_EQ(value->DataFieldName(), "price");
    EXPECT_EQ(value->YFieldName(), "pricey");
    EXPECT_EQ(value->DataQuelle(), TQyrDataQuelle::dqY);
    EXPECT_EQ(value->DataQIndex(), 3);
    EXPECT_TRUE(value->NoData());
    EXPECT_TRUE(value->Password());
    EXPECT_EQ(value->ChangeCommand(), "#log");
    EXPECT_EQ(value->Alignment(), TQyrAlignment::taDecimal2);
    EXPECT_EQ(value->Command(), "go");
    EXPECT_EQ(value->CellColorCommand(), "$X()");   // raw: replaced when drawn
    EXPECT_FLOAT_EQ(value->CellArp(), 1.5f);
    EXPECT_FALSE(value->OwnReadOnly());
    EXPECT_TRUE(value->Visible());

    TQyrSgCell* lookup = Cell(0, 2);
    EXPECT_EQ(lookup->CellType(), ctLookup);
    ASSERT_NE(lookup->LookupHelper(), nullptr);
    EXPECT_EQ(lookup->LookupHelper()->Count(), 2);
    EXPECT_TRUE(lookup->OwnReadOnly());
    EXPECT_TRUE(lookup->Visible());
    EXPECT_FALSE(Cell(0, 3)->Visible());
    EXPECT_EQ(Grid()->GetDataRow(0)->LineP().left(15), "c1=$VAL(5) a1=r");
    EXPECT_GT(Frm()->LastSeg()->CalcedHeight(), 0);
}

TEST_P(ValueLists, RowRightClampedByTheSegmentWhileCellsKeepTheirOwn)
{
    struct Case
    {
        const char* SegRight;
        const char* Line;
        int Rows;
        bool ValueReadOnly;
    };
    for (const Case& c : {Case{"frm", "", 1, false}, Case{"frm", "r=none", 0, false}, Case{"frm", "cnd=N", 0, false},
                          // a write row in a read-only segment still comes; its
                          // value cell follows r2 alone
                          Case{"ro", "r=frm", 1, false}, Case{"ro", "r=frm r2=ro", 1, true},
                          Case{"none", "r=frm", 0, false}}) {
        const QString line = QStringLiteral("#vl_line c1=L f2=x ") + QLatin1String(c.Line);
        MustRun(QStringLiteral("#vl_seg n=v w1=50 w2=50 r=") + QLatin1String(c.SegRight) + u'\n' + line);
        ASSERT_EQ(Grid()->RowCount(QyrGridRowType::rtData), c.Rows) << c.SegRight << " " << c.Line;
        if (c.Rows) {
            EXPECT_EQ(Cell(0, 1)->OwnReadOnly(), c.ValueReadOnly) << c.SegRight << " " << c.Line;
        }
    }
}

TEST_P(ValueLists, DataByKeyFillsTheCellsAndTheKey)
{
    TwoFieldList(QStringLiteral("c1=Cents f2=cents y2=currint\n#vl_line c1=Day f2=d y2=datemin"));
    MustRun(QStringLiteral("#vl_data t=VItem kid=K1"));
    EXPECT_EQ(Rows(), (QStringList{"Name|Anna", "Cents|12,50", "Day|05.03.2024 07:08"}));
    EXPECT_EQ(Cell(0, 1)->Hint(), "hinted");
    TQyrPageSegment* seg = Frm()->LastSeg();
    EXPECT_EQ(seg->GetDataTable(0), "vitem");
    EXPECT_EQ(seg->GetDataKey(0), "vitem_id");
    EXPECT_EQ(seg->DataKeyValue, "K1");
    EXPECT_EQ(seg->GetQyrConName(0), "default");
    EXPECT_FALSE(Grid()->VlInsert);
    EXPECT_FALSE(seg->IsDataLoading);
    EXPECT_FALSE(seg->HasChanged());
    EXPECT_FALSE(Cell(0, 1)->HasChanged());

    // chg marks the segment changed, so that #save stores it.
    MustRun(QStringLiteral("#vl_data t=vitem kid=K1 chg=Y"));
    EXPECT_TRUE(seg->HasChanged());

    // kid is bound: a quote in it finds nothing and breaks nothing.
    TwoFieldList();
    MustRun(QStringLiteral("#vl_data t=vitem k=vitem_id kid=K1' or '1'='1"));
    EXPECT_EQ(Rows(), (QStringList{"Name|", "Cents|"}));
    EXPECT_TRUE(Grid()->VlInsert);
}

TEST_P(ValueLists, AnUnknownKeySetsVlInsertAndTheRowsNullValuesApply)
{
    MustRun(QStringLiteral("#setval n=4 z=fn\n#vl_seg n=v w1=50 w2=50\n"
                           "#vl_line c1=A f2=name nvi2=new$VAL(4)\n"
                           "#vl_line c1=B f2=note nvic2=ic$VAL(4) nv2=unused\n"
                           "#vl_line c1=C f2=cents nvc2=changed\n"
                           "#vl_line c1=D f2=d nv2=plain"));
    MustRun(QStringLiteral("#vl_data t=vitem kid=missing"));
    EXPECT_EQ(Rows(), (QStringList{"A|newfn", "B|icfn", "C|changed", "D|plain"}));
    EXPECT_TRUE(Grid()->VlInsert);
    EXPECT_TRUE(Cell(0, 1)->Inserted());
    EXPECT_FALSE(Cell(0, 1)->HasChanged());
    // nvic is marked changed although the segment was loading; nvc is not.
    EXPECT_TRUE(Cell(1, 1)->Inserted());
    EXPECT_TRUE(Cell(1, 1)->HasChanged());
    EXPECT_FALSE(Cell(2, 1)->Inserted());
    EXPECT_FALSE(Cell(2, 1)->HasChanged());
    EXPECT_FALSE(Cell(3, 1)->Inserted());
    EXPECT_EQ(Frm()->LastSeg()->DataKeyValue, "");

    // A found record keeps its texts; null values fill only empty cells, and
    // a found record clears the insert mark of an earlier fill.
    MustRun(QStringLiteral("#vl_data t=vitem kid=K1"));
    EXPECT_EQ(Rows().mid(0, 2), (QStringList{"A|Anna", "B|hinted"}));
    EXPECT_FALSE(Grid()->VlInsert);
}

TEST_P(ValueLists, InsertedKeyCellGivesTheSelectedNodesRecordItsKey)
{
    MustRun(QStringLiteral("#frm y=treepage\n#page n=p\n#page_prim\n#page_cat c=cat\n"
                           "#vl_seg n=v w1=50 w2=50\n#vl_line c1=Id f2=vitem_id nvi2=NEW1\n"
                           "#vl_line c1=Name f2=name nvi2=nobody"));
    TQyrTreeNode* node = TQyrTreeNode::CreateInsertItem(*Frm()->Tree(), nullptr, QStringLiteral("n"));
    node->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("table"), QStringLiteral("vitem"));
    node->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("k"), QStringLiteral("vitem_id"));
    Frm()->Tree()->SilentTreeSelect(node);
    MustRun(QStringLiteral("#vl_data t=vitem kid=none"));
    EXPECT_EQ(node->Ini().ReadString(QStringLiteral("Data"), QStringLiteral("vitem_id"), QString()), "NEW1");
    EXPECT_EQ(node->Ini().ReadString(QStringLiteral("Data"), QStringLiteral("name"), QString()), "");

    // A value the record already has stays.
    node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("vitem_id"), QStringLiteral("OLD"));
    MustRun(QStringLiteral("#vl_data t=vitem kid=none"));
    EXPECT_EQ(node->Ini().ReadString(QStringLiteral("Data"), QStringLiteral("vitem_id"), QString()), "OLD");
}

TEST_P(ValueLists, DataByStatementWithSlotsAndFromJson)
{
    TwoFieldList();
    MustRun(QStringLiteral("#sql select vitem_id, name, cents, note from vitem where vitem_id = :id\n"
                           "#vl_data q=sql t=vitem t2=other k2=oid db2=second id=K1"));
    EXPECT_EQ(Rows(), (QStringList{"Name|Anna", "Cents|12,50"}));
    TQyrPageSegment* seg = Frm()->LastSeg();
    EXPECT_EQ(seg->DataKeyValue, "K1");
    EXPECT_EQ(seg->GetDataTable(2) + u'/' + seg->GetDataKey(2), "other/oid");
    EXPECT_NE(seg->GetQyrConName(2), "second");   // no connections per slot
    QString sql;
    Root->GetSqlAndClear(1, sql);
    EXPECT_TRUE(sql.trimmed().isEmpty());

    TwoFieldList(QStringLiteral("c1=Cents f2=c/v nvi2=none"));
    MustRun(QStringLiteral("#json_parse json={\"d\":{\"name\":\"Js\",\"note\":\"n\"}}\n"
                           "#vl_data q=json path=d chg=Y"));
    EXPECT_EQ(Rows(), (QStringList{"Name|Js", "Cents|none"}));
    EXPECT_EQ(Cell(0, 1)->Hint(), "n");
    EXPECT_TRUE(Grid()->VlInsert);
    EXPECT_TRUE(Frm()->LastSeg()->HasChanged());
}

TEST_P(ValueLists, BadLinesNameWhatWasWrong)
{
    TwoFieldList();
    MustFail(QStringLiteral("#vl_data kid=K1"), QStringLiteral("#vl_data, t or k has no value"));
    MustFail(QStringLiteral("#vl_data t=vitem;drop kid=K1"), QStringLiteral("#vl_data, invalid identifier: vitem;drop"));
    MustFail(QStringLiteral("#vl_data t=vitem k=id) kid=K1"), QStringLiteral("invalid identifier: id)"));
    EXPECT_FALSE(Frm()->LastSeg()->IsDataLoading);

    // A bound field the record lacks, except in a cell a thread fills.
    MustRun(QStringLiteral("#vl_line c1=T f2=late q2=thread"));
    MustRun(QStringLiteral("#vl_data t=vitem kid=K1"));
    MustRun(QStringLiteral("#vl_line c1=X f2=x"));
    MustFail(QStringLiteral("#vl_data t=vitem kid=K1"), QStringLiteral("#vldata, f \"x\" not found"));
    EXPECT_FALSE(Frm()->LastSeg()->IsDataLoading);
    // No record: no field is asked for.
    MustRun(QStringLiteral("#vl_data t=vitem kid=none"));
    // An empty statement goes to the database, whose error ends the line.
    MustFail(QStringLiteral("#vl_data q=sql"), QStringLiteral("SQL text is empty"));
    EXPECT_FALSE(Frm()->LastSeg()->IsDataLoading);

    // Saving names the tables and keys of every slot in its statements.
    TwoFieldList();
    MustFail(QStringLiteral("#sql select 1\n#vl_data q=sql t=vitem t3=x--y"), QStringLiteral("invalid identifier: x--y"));
    MustFail(QStringLiteral("#vl_data q=sql t=vitem k=a.b.c"), QStringLiteral("invalid identifier: a.b.c"));

    MustRun(QStringLiteral("#grd_seg n=g"));
    MustFail(QStringLiteral("#vl_line c1=A"), QStringLiteral("#vl_line: the current segment is no value list"));
    MustFail(QStringLiteral("#vldata t=vitem kid=K1"), QStringLiteral("#vldata: the current segment is no value list"));
}

TEST_P(ValueLists, HistHidesFieldsWithoutRight)
{
    MustRun(QStringLiteral("#vl_seg n=v w1=50\n#vl_hist f=Price r=none\n#vl_hist f=qty r=ro\n#vl_hist f=name"));
    EXPECT_EQ(Frm()->LastSeg()->HistoryNoShowFields, QStringList{"price"});
    MustRun(QStringLiteral("#vl_seg n=w w1=50 r=none\n#vlhist f=qty r=frm"));
    EXPECT_EQ(Frm()->LastSeg()->HistoryNoShowFields, QStringList{"qty"});
}

// The loader's rules: fields the record lacks and hints it lacks are left
// alone, no null values; DoChange writes as a change, DoChangeIfNotEmpty
// only values that are not empty.
TEST_P(ValueLists, PerRecordFillWithTheLoadersRules)
{
    MustRun(QStringLiteral("#vl_seg n=v w1=50 w2=50\n#vl_line c1=A f2=name z2=old h2=nohint nv2=x\n"
                           "#vl_line c1=B f2=note z2=keep\n#vl_line c1=C f2=cents"));
    Cell(0, 1)->SetHint(QStringLiteral("h"));
    TQyrVlRecord record;
    record.Fields = QStringList{"NAME", "cents"};
    record.Values = QList<QVariant>{QVariant(), QVariant(5)};
    TQyrVlFill fill;
    fill.Rules = TQyrVlFill::TRules::Thread;
    fill.Write = TQyrVlFill::TWrite::ChangeIfNotEmpty;
    Frm()->VlFillCells(*Frm()->LastSeg(), &record, fill);
    EXPECT_EQ(Rows(), (QStringList{"A|", "B|keep", "C|5"}));
    EXPECT_EQ(Cell(0, 1)->Hint(), "h");
    EXPECT_FALSE(Cell(0, 1)->HasChanged());
    EXPECT_TRUE(Cell(2, 1)->HasChanged());

    Frm()->LastSeg()->SetHasChanged(false);
    fill.Write = TQyrVlFill::TWrite::Change;
    record.Values = QList<QVariant>{QVariant(QStringLiteral("Z")), QVariant(5)};
    Frm()->VlFillCells(*Frm()->LastSeg(), &record, fill);
    EXPECT_TRUE(Cell(0, 1)->HasChanged());
    EXPECT_TRUE(Cell(2, 1)->HasChanged());   // always marked, the same value too
    EXPECT_FALSE(Cell(1, 1)->HasChanged());
}

QYR_DB_TEST_SUITE_WITH_MYSQL(ValueLists);

}  // namespace
