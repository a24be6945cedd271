// The change-history dialog's model with the real var, db and frm modules on
// SQLite, PostgreSQL and MariaDB: a table and its history table made by the
// history generator, a page whose segments are asked for their record's
// history, and stored "_history_grid" / "_history_memo" commands that the
// dialog's own interpreter runs; their answers and the history grid they
// build are read back.

#include "modules/frm/QyrFrmModule.h"

#include "data/DataHistSql.h"
#include "pages/QyrHistoryDialog.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/modules/frm/FrmPageTest.h"

#include <gtest/gtest.h>

namespace {

// The answers a history command writes into its variables.
const QString kAsk = QStringLiteral(
    "#setvar n=sql z=$HISTSQL()\n#setvar n=con z=$HISTCON()\n#setvar n=key z=$HISTKEY()\n"
    "#setvar n=tab z=$HISTTABLE()\n#setvar n=memo z=$HISTMEMOFIELD()");
// Then the history itself as a grid of the dialog's own page (the right
// definitions are the interpreter's own).
const QString kShow = QStringLiteral(
    "#rights n=frm r_g=w\n#frm y=page\n#page n=h\n#page_prim\n#page_cat c=History\n#grd_seg n=hist\n#sql $HISTSQL()\n"
    "#grd_data q=sql acy=hist db=$HISTCON() khistkey=$HISTKEY()");

class FrmHistory : public qyrtest::TFrmPageDbTest
{
protected:
    void SetUp() override
    {
        TFrmPageDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        e->LoginUser(QStringLiteral("USER-1"));
        const QString dialect = Backend() == TTestDb::PostgreSQL ? QStringLiteral("postgres")
                                : Backend() == TTestDb::MySQL    ? QStringLiteral("mysql")
                                                                 : QStringLiteral("sqlite");
        const QString protocol = TDataHistSql::ExecuteScript(
            *e->dm, QString(), dialect,
            QStringLiteral("create table item (\n  item_id varchar(40) primary key,\n  name varchar(40),\n"
                           "  f1 varchar(10),\n  f2 varchar(10),\n  usrchg varchar(40),\n  datechg timestamp,\n"
                           "  progchg varchar(40)\n);\n"
                           "insert into item (item_id, name, usrchg, datechg) values ('1', 'one', 'USER-1', "
                           "'2024-03-01 10:00:00');\n"
                           "insert into item (item_id, name, usrchg, datechg) values ('2', 'two', 'USER-1', "
                           "'2024-03-01 11:00:00');\n"
                           "update item set name = 'TWO', datechg = '2024-03-02 09:00:00' where item_id = '2';"),
            false, false);
        ASSERT_FALSE(protocol.contains(QStringLiteral(">>> Error"))) << protocol.toStdString();
        MustRun(QStringLiteral("#grd_seg n=g t=item\n#grd_col f=item_id\n#grd_col f=name\n#grd_col f=f1 w=0\n"
                               "#grd_col f=f2 w=0\n#sql select * from item order by item_id\n#grd_data q=sql t=item"));
        Seg(QStringLiteral("g"))->HistoryNoShowFields = QStringList{QStringLiteral("x")};
    }
    std::unique_ptr<TQyrHistoryDialog> Dialog(const QString& ASegment)
    {
        TQyrHistorySource src;
        src.NewRoot = [this] { return MakeRoot(QString(), QyrInterType::itClient); };
        src.GetCommand = [this](const QString& AName, QStringList& ACode) {
            if (!Commands.contains(AName))
                return false;
            ACode = Commands.value(AName).split(u'\n');
            return true;
        };
        src.DebugLine = [this](const QString& AText) { Debug << AText; };
        src.Data = e->dm.get();
        return std::make_unique<TQyrHistoryDialog>(Seg(ASegment), src);
    }
    static QString Var(TQyrHistoryDialog& ADialog, const QString& AName)
    {
        return ADialog.Inter()->ReplaceFunctions(QStringLiteral("$VAR(%1)").arg(AName));
    }
    // The history grid the command built: one "name@user" per row, newest first.
    static QStringList History(TQyrHistoryDialog& ADialog)
    {
        auto* frm = dynamic_cast<TQyrFrmModule*>(ADialog.Inter()->GetModule(QStringLiteral("frm")));
        TQyrPageSegment* seg = frm->Page() ? frm->Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("hist")) : nullptr;
        if (!seg)
            return {QStringLiteral("<no history grid>")};
        TQyrSimpleGrid* grid = seg->Grid();
        const int name = grid->Columns()->FieldName2Ix(QStringLiteral("name"));
        const int user = grid->Columns()->FieldName2Ix(QStringLiteral("qyr_shortname"));
        QStringList rows;
        for (int r = 0; r < grid->RowCount(QyrGridRowType::rtData); ++r)
            rows << grid->GetDataCells(name, r)->Text() + u'@' + grid->GetDataCells(user, r)->Text();
        return rows;
    }
    QStringList Debug;
};
QYR_DB_TEST_SUITE_WITH_MYSQL(FrmHistory);

TEST_P(FrmHistory, GridRowHistoryWithTheNoShowListAndTheFirstCellSelected)
{
    Commands[QStringLiteral("_history_grid")] = kAsk + u'\n' + kShow;
    TQyrSimpleGrid* grid = Seg(QStringLiteral("g"))->Grid();
    grid->SetSelectedCol(1);
    grid->SetSelectedRow(1);
    auto dialog = Dialog(QStringLiteral("g"));
    EXPECT_TRUE(dialog->Inter()->Name().startsWith(u'I'));
    dialog->Run();
    EXPECT_EQ(dialog->NoShowList(), (QStringList{"x", "f1", "f2"}));
    EXPECT_TRUE(Var(*dialog, QStringLiteral("sql")).contains(QStringLiteral("from item_hist h")));
    EXPECT_TRUE(Var(*dialog, QStringLiteral("sql")).contains(QStringLiteral(":khistkey")));
    EXPECT_EQ(Var(*dialog, QStringLiteral("key")), QStringLiteral("2"));
    EXPECT_EQ(Var(*dialog, QStringLiteral("con")), QStringLiteral("default"));   // no connection anywhere
    EXPECT_EQ(Var(*dialog, QStringLiteral("tab")), QStringLiteral("item"));
    EXPECT_EQ(Var(*dialog, QStringLiteral("memo")), QString());
    EXPECT_EQ(History(*dialog), (QStringList{"TWO@mm", "two@mm"})) << qPrintable(Debug.join(u'\n'));
    // The hidden fields and those of the no-show list stay out of the view.
    auto* frm = dynamic_cast<TQyrFrmModule*>(dialog->Inter()->GetModule(QStringLiteral("frm")));
    ASSERT_NE(frm->Page(), nullptr);
    TQyrSgColumns* cols = frm->Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("hist"))->Grid()->Columns();
    EXPECT_EQ(cols->FieldName2Ix(QStringLiteral("f1")), -1);
    EXPECT_GE(cols->FieldName2Ix(QStringLiteral("item_id")), 0);
    EXPECT_EQ(dialog->Answer(QStringLiteral("NoShowList"), QString()), QStringLiteral("x\nf1\nf2"));
    EXPECT_EQ(dialog->Answer(QStringLiteral("nonsense"), QString()), QString());
    EXPECT_EQ(dialog->Answer(QStringLiteral("usrid"), QString()), QStringLiteral("USER-1"));
    EXPECT_TRUE(Debug.isEmpty()) << qPrintable(Debug.join(u'\n'));

    // Without a selection the first cell is selected before the command runs.
    grid->SelectedRow = -1;
    grid->SelectedCol = -1;
    auto second = Dialog(QStringLiteral("g"));
    EXPECT_NE(second->Inter()->Name(), dialog->Inter()->Name());
    second->Run();
    EXPECT_EQ(grid->SelectedRow, 0);
    EXPECT_EQ(grid->SelectedCol, 0);
    EXPECT_EQ(History(*second), QStringList{"one@mm"});

    // A slot 0 connection answers histcon; no key column: no statement; a key
    // field no column shows: a statement for the empty key.
    TQyrPageSegment* seg = Seg(QStringLiteral("g"));
    seg->SetQyrConName(0, QStringLiteral("default"));
    EXPECT_FALSE(second->HistSql().isEmpty());
    EXPECT_EQ(second->QyrConName(), QStringLiteral("default"));
    seg->SetDataKey(0, QStringLiteral("no_column"));
    EXPECT_FALSE(second->HistSql().isEmpty());
    EXPECT_EQ(second->Answer(QStringLiteral("histkey"), QString()), QString());
    seg->SetDataKey(0, QString());
    EXPECT_EQ(second->HistSql(), QString());
}

TEST_P(FrmHistory, CrossGridsBuiltByScriptShowTheHistoryOfTheSelectedGroupsKey)
{
    Commands[QStringLiteral("_history_grid")] = kAsk + u'\n' + kShow;
    // One group per item, its key and name side by side; one grid row.
    MustRun(QStringLiteral("#xgrd_seg n=x\n#xgrd_xcol f=item_id f1=item_id\n#xgrd_xcol f=name\n"
                           "#sql select item_id from item order by item_id\n#xgrd_xdata\n"
                           "#sql select 'r' as rk, item_id, name from item order by item_id\n"
                           "#xgrd_data t=item fcol=item_id frow=rk"));
    // Two levels: each item a group with one sub-group "a" of key and name.
    MustRun(QStringLiteral("#xxgrd_seg n=xx\n#xxgrd_xcol f1=item_id\n#xxgrd_xxcol f=item_id f1=kind\n"
                           "#xxgrd_xxcol f=name\n"
                           "#sql select item_id, 'a' as kind from item order by item_id\n#xxgrd_xdata k=item_id\n"
                           "#sql select 'r' as rk, item_id, 'a' as kind, name from item order by item_id\n"
                           "#xxgrd_data t=item fcol=item_id fxxcol=kind frow=rk"));
    const struct
    {
        const char* Segment;
        int Col;
    } picks[] = {{"x", 3}, {"xx", 5}};   // the name of item 2
    for (const auto& p : picks) {
        TQyrSimpleGrid* grid = Seg(QLatin1String(p.Segment))->Grid();
        ASSERT_EQ(grid->GetDataCells(p.Col, 0)->Text(), QStringLiteral("TWO")) << p.Segment;
        grid->SetSelectedRow(0);
        grid->SetSelectedCol(p.Col);
        auto dialog = Dialog(QLatin1String(p.Segment));
        dialog->Run();
        EXPECT_EQ(Var(*dialog, QStringLiteral("key")), QStringLiteral("2")) << p.Segment;
        EXPECT_TRUE(Var(*dialog, QStringLiteral("sql")).contains(QStringLiteral("from item_hist h"))) << p.Segment;
        EXPECT_EQ(History(*dialog), (QStringList{"TWO@mm", "two@mm"})) << p.Segment << qPrintable(Debug.join(u'\n'));
    }
}

TEST_P(FrmHistory, MemosValueListsAndAMissingCommand)
{
    // A memo without a linked cell: the memo table and "ctext", on its console.
    Commands[QStringLiteral("_history_memo")] =
        QStringLiteral("#rights n=frm r_g=w\n#frm y=console ncd=Y\n#coutl z=$HISTTABLE()/$HISTMEMOFIELD()/$HISTKEY()");
    MustRun(QStringLiteral("#memo_seg n=m"));
    Seg(QStringLiteral("m"))->DataKeyValue = QStringLiteral("M1");
    auto memo = Dialog(QStringLiteral("m"));
    memo->Run();
    auto* frm = dynamic_cast<TQyrFrmModule*>(memo->Inter()->GetModule(QStringLiteral("frm")));
    ASSERT_NE(frm->ConsoleMemo(), nullptr);
    EXPECT_TRUE(frm->ConsoleMemo()->Lines().join(u'\n').contains(QStringLiteral("data_memo/ctext/")))
        << qPrintable(frm->ConsoleMemo()->Lines().join(u'\n'));
    EXPECT_TRUE(memo->HistSql().contains(QStringLiteral("data_memo_hist")));
    EXPECT_EQ(memo->Answer(QStringLiteral("histkey"), QString()), QStringLiteral("M1"));

    // A memo linked to a grid cell: that grid's table, key and field.
    TQyrSimpleGrid* grid = Seg(QStringLiteral("g"))->Grid();
    Seg(QStringLiteral("m"))->LinkedCell = grid->GetDataCells(1, 1);
    EXPECT_TRUE(memo->HistSql().contains(QStringLiteral("from item_hist h")));
    EXPECT_EQ(memo->Answer(QStringLiteral("histkey"), QString()), QStringLiteral("2"));
    EXPECT_EQ(memo->HistTable(), QStringLiteral("item"));
    EXPECT_EQ(memo->HistMemoField(), QStringLiteral("name"));

    // A value list: the key field's cell gives the key of slot q.
    Frm()->AddSegment(QStringLiteral("n=vl"), TQyrPageSegmentType::stValueList);
    TQyrPageSegment* vl = Seg(QStringLiteral("vl"));
    vl->SetDataTable(0, QStringLiteral("item"));
    vl->SetDataKey(0, QStringLiteral("item_id"));
    vl->Grid()->Columns()->Add();
    vl->Grid()->Columns()->Add();
    vl->Grid()->GetDataCells(1, 0)->SetDataFieldName(QStringLiteral("item_id"));
    vl->Grid()->GetDataCells(1, 0)->SetText(QStringLiteral("1"));
    vl->Grid()->GetDataCells(1, 1)->SetDataFieldName(QStringLiteral("name"));
    vl->Grid()->SelectedCol = 1;
    vl->Grid()->SelectedRow = 1;
    vl->HistoryNoShowFields = QStringList{QStringLiteral("price")};
    Commands[QStringLiteral("_history_grid")] = kShow;
    auto list = Dialog(QStringLiteral("vl"));
    list->Run();
    EXPECT_EQ(History(*list), QStringList{"one@mm"});
    EXPECT_EQ(list->NoShowList(), QStringList{QStringLiteral("price")});
    EXPECT_EQ(list->HistTable(), QStringLiteral("item"));

    // A value list built and filled by script, its hidden field by #vl_hist.
    MustRun(QStringLiteral("#vl_seg n=vs w1=80 w2=120\n#vl_line c1=Id f2=item_id\n#vl_line c1=Name f2=name\n"
                           "#vl_hist f=price r=none\n#vl_data t=item kid=2"));
    TQyrSimpleGrid* scripted = Seg(QStringLiteral("vs"))->Grid();
    scripted->SelectedCol = 1;
    scripted->SelectedRow = 1;
    auto byScript = Dialog(QStringLiteral("vs"));
    byScript->Run();
    EXPECT_EQ(History(*byScript), (QStringList{"TWO@mm", "two@mm"}));
    EXPECT_EQ(byScript->NoShowList(), QStringList{QStringLiteral("price")});

    // A cross grid with slot 0: the key field's column within the selected
    // column's group, searched leftwards; a lower group ends the search.
    Frm()->AddSegment(QStringLiteral("n=x"), TQyrPageSegmentType::stXGrid);
    TQyrPageSegment* x = Seg(QStringLiteral("x"));
    x->SetDataTable(0, QStringLiteral("item"));
    x->SetDataKey(0, QStringLiteral("item_id"));
    const struct
    {
        const char* Field;
        int Group;
        const char* Text;
    } cols[] = {{"name", 0, "two"}, {"ITEM_ID", 1, "2"}, {"v", 1, "a"}, {"w", 2, "b"}};
    for (const auto& c : cols) {
        TQyrSgColumn* col = x->Grid()->Columns()->Add();
        col->SetCellFieldName(QLatin1String(c.Field));
        col->XGridIndex = c.Group;
        x->Grid()->GetDataCells(col->Index(), 0)->SetText(QLatin1String(c.Text));
    }
    auto cross = Dialog(QStringLiteral("x"));
    const struct
    {
        int Col;
        const char* Key;
    } picks[] = {{2, "2"}, {1, "2"}, {0, ""}, {3, ""}};
    for (const auto& p : picks) {
        x->Grid()->SelectedRow = 0;
        x->Grid()->SelectedCol = p.Col;
        EXPECT_TRUE(cross->HistSql().contains(QStringLiteral("from item_hist h"))) << p.Col;
        EXPECT_EQ(cross->Answer(QStringLiteral("histkey"), QString()), QLatin1String(p.Key)) << p.Col;
    }
    EXPECT_EQ(cross->HistTable(), QStringLiteral("item"));

    // A missing command leaves the dialog empty and says so on the debug sink.
    Commands.remove(QStringLiteral("_history_grid"));
    auto empty = Dialog(QStringLiteral("g"));
    empty->Run();
    EXPECT_EQ(Debug, QStringList{QStringLiteral("Kommando nicht gefunden: _history_grid")});
    EXPECT_EQ(dynamic_cast<TQyrFrmModule*>(empty->Inter()->GetModule(QStringLiteral("frm")))->Page(), nullptr);
    // Segments without a history run nothing.
    MustRun(QStringLiteral("#pic_seg n=pic"));
    EXPECT_EQ(TQyrHistoryDialog::CommandFor(*Seg(QStringLiteral("pic"))), QString());
}

}  // namespace
