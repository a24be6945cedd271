// The grid row commands and loops through a real root interpreter with the
// var, db and frm modules on SQLite, PostgreSQL and MariaDB: grids filled by
// #grd_data from a table the test makes, then #grd_add, #grd_ac, #grd_pos,
// #grd_sort, #grd_paste (clipboard of the scripted user interface),
// #page_val on every kind of segment, #grd_loop with its transactions,
// #grd_calc and #grd_dub; cells, marks and results read back from the model.

#include "modules/frm/QyrFrmModule.h"

#include "pages/QyrMap.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrPic.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/modules/frm/FrmPageTest.h"

#include <gtest/gtest.h>

using namespace QyrPageCellType;

namespace {

// Each test starts from the same page: a grid g of three rows in item_id order, with the columns 0
// item_id, 1 name, 2 amount, 3 kind and 4 the fixed text. The tests address cells by these
// numbers, so a new column or another row order shifts their expectations. The helpers read the
// grid model directly, while F reads variables the way a script would.
class FrmRows : public qyrtest::TFrmPageDbTest
{
protected:
    // The base has to run first, because the database e and the interpreter are used here. A skip
    // or fatal failure in the base only returns from the base, so it is tested again before any
    // statement is sent.
    void SetUp() override
    {
        TFrmPageDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // amount is a text column, so it keeps the decimal comma and can be empty, as in row 3.
        // The sort, sum and average expectations all build on 1,50, 2,25 and an empty amount.
        e->Exec(QStringLiteral("create table item (item_id varchar(40) primary key, name varchar(40), "
                               "amount varchar(20), kind varchar(10))"));
        e->Exec(QStringLiteral("insert into item values ('1', 'b', '1,50', 'x'), ('2', 'a', '2,25', 'y'), "
                               "('3', 'c', '', 'x')"));
        // name, amount (curr), kind, a value column and a link column.
        MustRun(QStringLiteral("#grd_seg n=g t=item\n#grd_col f=item_id\n#grd_col f=name\n"
                               "#grd_col f=amount y=curr\n#grd_col f=kind\n#grd_col z=fix y=text\n"
                               "#sql select item_id, name, amount, kind from item order by item_id\n"
                               "#grd_data q=sql t=item"));
    }
    // AName must name a segment that is on the page, since the result is dereferenced at once.
    TQyrSimpleGrid* Grid(const QString& AName = QStringLiteral("g")) { return Seg(AName)->Grid(); }
    // Every data row as its first four cells joined by "|".
    QStringList Rows(const QString& AName = QStringLiteral("g"))
    {
        QStringList rows;
        TQyrSimpleGrid* grid = Grid(AName);
        // The width is fixed at four, so this suits only grids with at least that many columns.
        // Column 4 of g never shows up in the result and is checked by cell where it matters.
        for (int r = 0; r < grid->RowCount(QyrGridRowType::rtData); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << grid->GetDataCells(c, r)->Text();
            rows << cells.join(u'|');
        }
        return rows;
    }
    // The changed cells of row ARow as their column indexes.
    QString Changed(int ARow)
    {
        // The indexes are joined without a separator: "123" means columns 1, 2 and 3, and an empty
        // string means no cell is marked. This stays readable only below eleven columns.
        QString marks;
        for (int c = 0; c < Grid()->Columns()->Count(); ++c)
            if (Grid()->GetDataCells(c, ARow)->HasChanged())
                marks += QString::number(c);
        return marks;
    }
    // Expands script functions such as $VAR and $VAL through the root interpreter, so a test sees
    // the results that a following script line would see.
    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
};
QYR_DB_TEST_SUITE_WITH_MYSQL(FrmRows);

// ---------------------------------------------------------------------------
// #grd_add, #grd_ac, #grd_pos, #grd_sort

TEST_P(FrmRows, AddInsertsWhereYSaysAndMarksOnlyWithChange)
{
    // No selection: asel inserts behind the first row.
    MustRun(QStringLiteral("#grd_add i=G y=asel f_name=new f_kind=$VAL(1)"));
    // Value 1 is not set yet, so f_kind writes an empty text. The same $VAL(1) yields k further
    // down, after SetValues.
    EXPECT_EQ(Rows(), (QStringList{"1|b|1,50|x", "|new||", "2|a|2,25|y", "3|c||x"}));
    EXPECT_EQ(Grid()->GetDataCells(4, 1)->Text(), QStringLiteral("fix"));   // z of the column's line
    EXPECT_TRUE(Grid()->GetDataRow(1)->RowInserted());
    EXPECT_EQ(Changed(1), QString());   // without chg nothing counts as edited
    // The new row becomes the selected one. The next command depends on that: bsel inserts in
    // front of the selection, so its row takes index 1 and "new" moves to 2.
    EXPECT_EQ(Grid()->SelectedRow, 1);

    Root->SetValues(1, QStringLiteral("k"));
    MustRun(QStringLiteral("#grd_add i=g y=bsel chg=Y f_name=sel f_kind=$VAL(1) sc=kind"));
    EXPECT_EQ(Rows().at(1), QStringLiteral("|sel||k"));
    // chg=Y marks all five cells of the new row, also item_id and amount, for which the line gives
    // no value.
    EXPECT_EQ(Changed(1), QStringLiteral("01234"));
    EXPECT_TRUE(Seg(QStringLiteral("g"))->HasChanged());
    // sc takes a field name and selects its column, here kind at index 3.
    EXPECT_EQ(Grid()->SelectedCol, 3);
    // Without y the row goes to the end. Three loaded rows and four added ones make seven, so the
    // last selected index is 6.
    MustRun(QStringLiteral("#grd_add i=g y=top f_name=first\n#grd_add i=g f_name=last"));
    EXPECT_EQ(Rows().first(), QStringLiteral("|first||"));
    EXPECT_EQ(Rows().last(), QStringLiteral("|last||"));
    EXPECT_EQ(Grid()->SelectedRow, 6);

    // Errors; the page-check pause comes back after each.
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_add i=g y=middle")), QStringLiteral("Error: #grd_add - unknown y: middle"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_add i=nothing")), QStringLiteral("Error: #grd_add - Segment not found"));
    // A missing i is reported by the segment search with the keyword in brackets, unlike an i that
    // names no segment.
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_add f_name=x")),
              QStringLiteral("Error: FindSegment (#grd_add) - Parameter i not set"));
    EXPECT_FALSE(Frm()->PageCheckPause());
    // The command has to put back the earlier state of the pause, not just switch it off. Starting
    // with true tells the two apart.
    Frm()->SetPageCheckPause(true);
    MustRun(QStringLiteral("#grd_add i=g"));
    EXPECT_TRUE(Frm()->PageCheckPause());
}

TEST_P(FrmRows, AddOrChangeFindsByKeysAndWritesOnlyWhatDiffers)
{
    // ic=N: "B" is not "b", so a row is added.
    MustRun(QStringLiteral("#grd_ac i=g ic=N fnd_1=name f_name=B f_amount=9"));
    // The key line fnd_1=name takes its search value from f_name. When no row matches, the same f_
    // values fill the new row.
    EXPECT_EQ(Rows().size(), 4);
    EXPECT_EQ(Rows().last(), QStringLiteral("|B|9|"));
    // ic=Y: the first row matches; only amount differs, kind keeps its text.
    MustRun(QStringLiteral("#grd_ac i=g fnd_1=name fnd_2=kind f_name=B f_kind=X f_amount=3"));
    // The search ignores case but the comparison before writing does not. So b and x match B and
    // X, and are then overwritten by them and marked as changed, although they served as keys.
    EXPECT_EQ(Rows().first(), QStringLiteral("1|B|3|X"));
    EXPECT_EQ(Changed(0), QStringLiteral("123"));   // B, 3 and X differ from b, 1,50 and x
    MustRun(QStringLiteral("#grd_ac i=g fnd_1=item_id f_item_id=2 f_kind=y"));
    EXPECT_EQ(Changed(1), QString());               // same text, no chg: left unmarked
    // With chg=Y the whole row of the match is marked even though no text differs; the line before
    // it shows the opposite case.
    MustRun(QStringLiteral("#grd_ac i=g fnd_1=item_id f_item_id=2 chg=Y"));
    EXPECT_EQ(Changed(1), QStringLiteral("01234"));
    EXPECT_EQ(Rows().at(1), QStringLiteral("2|a|2,25|y"));
    // No keys: the first row. cnd=N: nothing.
    MustRun(QStringLiteral("#grd_ac i=g f_kind=first\n#grd_ac i=g cnd=N f_kind=never"));
    // The cnd=N line would have hit the same first row, so the text "first" also shows that it did
    // not run.
    EXPECT_EQ(Rows().first(), QStringLiteral("1|B|3|first"));

    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_ac i=g fnd_1=price f_price=1")),
              QStringLiteral("Error: #grd_ac - fnd_1 names no column: price"));
    // y matters only when a row has to be added. The name zz matches none, which is what brings
    // the command to the unknown value.
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_ac i=g fnd_1=name f_name=zz y=left")),
              QStringLiteral("Error: #grd_ac - unknown y: left"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_ac i=none")), QStringLiteral("Error: #grdadd - Segment not found"));
    EXPECT_FALSE(Frm()->PageCheckPause());
}

TEST_P(FrmRows, PositionSortAndTheirErrors)
{
    // All f_ values must match, and case is ignored. Items 1 and 3 are both of kind x, but only
    // index 2 has item_id 3. A number as target, row=1, stores into value 1, whereas a name such
    // as res=found stores into a variable.
    MustRun(QStringLiteral("#grd_pos i=g f_kind=X f_item_id=3 res=found row=1"));
    EXPECT_EQ(F(QStringLiteral("$VAR(found)/$VAL(1)")), QStringLiteral("Y/2"));
    // When nothing matches, the row result is 3, the row count and thus one past the last index. A
    // script has to look at res before using it as a row.
    MustRun(QStringLiteral("#grd_pos i=g f_name=zz res=found row=where"));
    EXPECT_EQ(F(QStringLiteral("$VAR(found)/$VAR(where)")), QStringLiteral("N/3"));
    MustRun(QStringLiteral("#grd_pos i=g res=found row=where"));   // no keys: the first row
    EXPECT_EQ(F(QStringLiteral("$VAR(found)/$VAR(where)")), QStringLiteral("Y/0"));
    // Ten existing columns with one key each exceed the limit of nine by one, so the error can
    // come only from the number of keys.
    QString tooMany = QStringLiteral("#grd_seg n=wide");
    QString keys;
    for (int c = 1; c <= 10; ++c) {
        tooMany += QStringLiteral("\n#grd_col f=c%1").arg(c);
        keys += QStringLiteral(" f_c%1=x").arg(c);
    }
    MustRun(tooMany);
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_pos i=wide") + keys), QStringLiteral("Error: #grd_pos - more then 9 fields"));

    MustRun(QStringLiteral("#grd_sort i=g f=name"));
    EXPECT_EQ(Rows(), (QStringList{"2|a|2,25|y", "1|b|1,50|x", "3|c||x"}));
    EXPECT_EQ(Grid()->Columns()->SortStack().first(), QStringLiteral("1=D"));   // as a first header click
    // Downwards the amounts run 2,25, 1,50, empty, which is the same row order as a, b, c by name.
    // The empty amount ranks lowest.
    MustRun(QStringLiteral("#grd_sort i=g f=AMOUNT y=down"));
    EXPECT_EQ(Rows(), (QStringList{"2|a|2,25|y", "1|b|1,50|x", "3|c||x"}));
    MustRun(QStringLiteral("#grd_sort i=g f=name y=d"));
    EXPECT_EQ(Rows(), (QStringList{"3|c||x", "1|b|1,50|x", "2|a|2,25|y"}));
    MustRun(QStringLiteral("#grd_sort i=g f=nothing"));   // unknown field: the order stays
    EXPECT_EQ(Rows().first(), QStringLiteral("3|c||x"));
    // The unknown field leaves the rows where they are, yet the name column no longer reports a
    // sort direction.
    EXPECT_EQ(Grid()->Columns()->Item(1)->SortDirection, QyrSortDirection::sdNone);
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_sort i=none f=name")), QStringLiteral("Error: #grd_sort - Segment not found"));
}

// ---------------------------------------------------------------------------
// #grd_paste

TEST_P(FrmRows, PasteDirectByColumnMappingAndByRowKey)
{
    // Direct: link and button columns are skipped, read-only ones keep their text.
    MustRun(QStringLiteral("#grd_seg n=p\n#grd_col f=name\n#grd_col f=go y=button\n#grd_col f=web y=link\n"
                           "#grd_col f=amount y=curr\n#grd_col f=locked ro=Y\n#grd_col f=kind"));
    // This text is placed in row 0 before pasting. It survives only if the paste reuses that row
    // and does not write the read-only column.
    Grid(QStringLiteral("p"))->GetDataCells(4, 0)->SetText(QStringLiteral("keep"));
    // The text covers a title line, blanks around a field, an empty line and a last line with too
    // few fields. Fields are separated by tabs, the default.
    Ui.SetClipboardText(QStringLiteral("Name\r\n a \t1,5\tgone\tk1\r\n\r\nb\t2\r\n"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_paste i=p fr=Title")),
              QStringLiteral("Error: The value of the first data row has to be: Title"));
    // The title check comes before any writing, so the refused paste leaves the grid at its one
    // row.
    EXPECT_EQ(Grid(QStringLiteral("p"))->RowCount(QyrGridRowType::rtData), 1);
    // fr=Name checks the title line and drops it, and ige=Y passes over the empty line, leaving
    // two rows.
    MustRun(QStringLiteral("#grd_paste i=p fr=Name ige=Y f_kind=def"));
    TQyrSimpleGrid* p = Grid(QStringLiteral("p"));
    ASSERT_EQ(p->RowCount(QyrGridRowType::rtData), 2);
    auto row = [p](int ARow) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << p->GetDataCells(c, ARow)->Text();
        return cells.join(u'|');
    };
    // The link and button columns take no field, but the read-only column does: a goes to name,
    // 1,5 to amount, "gone" is used up by the locked column and k1 reaches kind.
    EXPECT_EQ(row(0), QStringLiteral("a|||1,5|keep|k1"));
    EXPECT_EQ(row(1), QStringLiteral("b|||2||def"));   // the empty kind gets f_kind
    EXPECT_TRUE(p->GetDataRow(1)->RowInserted());
    EXPECT_TRUE(p->GetDataCells(0, 0)->HasChanged());
    EXPECT_FALSE(p->GetDataCells(4, 0)->HasChanged());

    // By column mapping: f_amount=row2 takes the third field, f_kind=X is fixed;
    // add=Y appends behind the rows there are.
    Ui.SetClipboardText(QStringLiteral("x;y;7\nu;v;8;extra"));
    // Field numbers count from 0 and the word row is read without regard to case. row9 lies beyond
    // the fields and gives an empty item_id, and the surplus fourth field of the second line is
    // ignored.
    MustRun(QStringLiteral("#grd_paste i=g y=c sep=; add=Y f_name=ROW0 f_amount=row2 f_kind=X f_item_id=row9"));
    EXPECT_EQ(Rows().mid(3), (QStringList{"|x|7|X", "|u|8|X"}));
    EXPECT_TRUE(Grid()->GetDataRow(4)->RowInserted());

    // By row key: the key column's cell equals frowpre + field + frowpost.
    Ui.SetClipboardText(QStringLiteral("2;A2\n9;new\n3;C3"));
    // frow=0 names the field that holds the key. "2;A2" finds the row with item_id 2 and writes
    // only the mapped name there, so amount and kind stay.
    MustRun(QStringLiteral("#grd_paste i=g y=r sep=; fxrow=item_id frow=0 f_name=row1"));
    EXPECT_EQ(Rows().mid(0, 3), (QStringList{"1|b|1,50|x", "2|A2|2,25|y", "3|C3||x"}));
    EXPECT_EQ(Rows().size(), 5);   // 9 matches no row and add is off
    // The clipboard still holds the same three lines. Without frow the first field is the key, and
    // add=Y now appends the unmatched 9. Its item_id is filled only because f_item_id maps it.
    MustRun(QStringLiteral("#grd_paste i=g y=r sep=; fxrow=item_id add=Y f_name=row1 f_item_id=row0"));
    EXPECT_EQ(Rows().last(), QStringLiteral("9|new||"));

    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_paste i=g y=r")), QStringLiteral("Error: #grd_paste - fxrow has to be set"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_paste i=g y=r fxrow=name2")),
              QStringLiteral("Error: #grd_paste - fxrow was not found in the grid"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_paste i=none")), QStringLiteral("Error: #grd_paste - Segment not found"));
    // A segment that is no grid is left alone.
    MustRun(QStringLiteral("#memo_seg n=m\n#grd_paste i=m"));
}

// ---------------------------------------------------------------------------
// #page_val

TEST_P(FrmRows, PageValWritesOrSelectsCellsOfEveryKindOfSegment)
{
    // ie=Y writes only into an empty cell. Without y the command does not touch the selection,
    // which therefore stays at -1.
    MustRun(QStringLiteral("#page_val i=g f=kind row=1 z=K ie=Y"));   // filled: nothing
    EXPECT_EQ(Rows().at(1), QStringLiteral("2|a|2,25|y"));
    EXPECT_EQ(Grid()->SelectedRow, -1);
    // The amount of row 2 is empty, so ie=Y lets the 4 through. valsel both writes and selects,
    // and inr=Y sets IgnoreNextRow on the grid.
    MustRun(QStringLiteral("#page_val i=g f=amount row=2 z=4 ie=Y y=valsel inr=Y"));
    EXPECT_EQ(Rows().at(2), QStringLiteral("3|c|4|x"));
    EXPECT_TRUE(Grid()->GetDataCells(2, 2)->HasChanged());
    EXPECT_EQ(Grid()->SelectedRow, 2);
    EXPECT_EQ(Grid()->SelectedCol, 2);
    EXPECT_TRUE(Grid()->IgnoreNextRow);
    // y=sel only moves the selection; z is not written. The column is given by index here instead
    // of by field.
    MustRun(QStringLiteral("#page_val i=g col=1 row=0 y=sel z=unused"));
    EXPECT_EQ(Rows().first(), QStringLiteral("1|b|1,50|x"));
    EXPECT_EQ(Grid()->SelectedRow, 0);
    EXPECT_EQ(Grid()->SelectedCol, 1);
    // row=sel relies on the selection of row 0 made by the line before. chg=N writes the text
    // without marking the cell.
    MustRun(QStringLiteral("#page_val i=g f=kind row=sel z=S chg=N"));
    EXPECT_EQ(Rows().first(), QStringLiteral("1|b|1,50|S"));
    EXPECT_FALSE(Grid()->GetDataCells(3, 0)->HasChanged());
    MustRun(QStringLiteral("#page_val i=g f=KIND row=all z=A c=Header sr=Y"));
    EXPECT_EQ(Rows(), (QStringList{"1|b|1,50|A", "2|a|2,25|A", "3|c|4|A"}));
    EXPECT_EQ(Seg(QStringLiteral("g"))->Header(), QStringLiteral("Header"));
    // None of these lines is an error: a row word that is not known, a segment that does not exist
    // and a false cnd are passed over silently.
    MustRun(QStringLiteral("#page_val i=g f=kind row=allsel z=never\n#page_val i=g f=kind row=nonsense z=never\n"
                           "#page_val i=nothing z=never\n#page_val i=g f=kind row=all z=never cnd=N"));
    EXPECT_EQ(Rows().at(0), QStringLiteral("1|b|1,50|A"));   // no selection column: allsel writes nothing

    // Memo, picture, value list and map.
    MustRun(QStringLiteral("#memo_seg n=m\n#page_val i=m z=one\n#page_val i=m z=two ie=Y"));
    EXPECT_EQ(Seg(QStringLiteral("m"))->Lines(), QStringList{QStringLiteral("one")});
    MustRun(QStringLiteral("#pic_seg n=pic\n#page_val i=pic z=/nowhere/p.png"));
    EXPECT_EQ(Seg(QStringLiteral("pic"))->Pic()->PictureFileName(), QStringLiteral("/nowhere/p.png"));

    // The value list is built by hand, without its script keywords. Its field names belong to
    // single cells and not to columns, so f=Price alone finds row 1, column 1 and needs no row.
    Frm()->AddSegment(QStringLiteral("n=vl"), TQyrPageSegmentType::stValueList);
    TQyrSimpleGrid* vl = Grid(QStringLiteral("vl"));
    vl->Columns()->Add();
    vl->Columns()->Add();
    vl->GetDataCells(1, 0)->SetDataFieldName(QStringLiteral("first"));
    vl->GetDataCells(1, 1)->SetDataFieldName(QStringLiteral("price"));
    vl->GetDataCells(1, 1)->SetCellType(ctCurr);
    MustRun(QStringLiteral("#page_val i=vl f=Price z=5 y=valsel"));
    EXPECT_EQ(vl->GetDataCells(1, 1)->Text(), QStringLiteral("5"));
    EXPECT_TRUE(vl->GetDataCells(1, 1)->HasChanged());
    EXPECT_EQ(vl->SelectedRow, 1);
    // The second line meets the F just written, so ie=Y keeps it from writing G.
    MustRun(QStringLiteral("#page_val i=vl col=1 row=0 z=F\n#page_val i=vl col=1 row=0 z=G ie=Y"));
    EXPECT_EQ(vl->GetDataCells(1, 0)->Text(), QStringLiteral("F"));

    // The same on a value list built by #vl_seg and #vl_line.
    MustRun(QStringLiteral("#vl_seg n=vs w1=80 w2=80\n#vl_line c1=Price f2=price y2=curr\n"
                           "#page_val i=vs f=PRICE z=7 y=valsel"));
    EXPECT_EQ(Grid(QStringLiteral("vs"))->GetDataCells(1, 0)->Text(), QStringLiteral("7"));
    EXPECT_EQ(Grid(QStringLiteral("vs"))->SelectedCol, 1);

    Frm()->AddSegment(QStringLiteral("n=map"), TQyrPageSegmentType::stMap);
    TQyrMap* map = Seg(QStringLiteral("map"))->Map();
    // In a map the field name belongs to the column, so the command needs a row as well, unlike in
    // a value list.
    map->Columns()->Add()->SetCellFieldName(QStringLiteral("cap"));
    map->GetDataRow(1);
    MustRun(QStringLiteral("#page_val i=map f=cap row=1 z=M chg=N\n#page_val i=map col=0 row=1 z=N ie=Y\n"
                           "#page_val i=map col=0 row=5 z=O"));
    EXPECT_EQ(map->GetCell(QyrGridRowType::rtData, 0, 1)->Text(), QStringLiteral("M"));
    EXPECT_FALSE(map->GetCell(QyrGridRowType::rtData, 0, 1)->HasChanged());
}

// ---------------------------------------------------------------------------
// #grd_loop

TEST_P(FrmRows, LoopRunsPerRowWithCommasSelectionAndItsOwnGuard)
{
    // looprow stands for the row the loop is at. Each call appends its name and then sep, which
    // nkomma fills with a comma for each row but the last: "b,", "a,", "c". The nested #grd_loop
    // on the same grid tests the guard.
    Commands[QStringLiteral("row")] =
        QStringLiteral("#setvar n=names z=$VAR(names)$GVAL(g,name,looprow)$VAR(sep)\n#grd_loop i=g er=inner");
    Commands[QStringLiteral("inner")] = QStringLiteral("#setvar n=inner z=ran");
    MustRun(QStringLiteral("#grd_loop i=g er=row nkomma=sep"));
    EXPECT_EQ(F(QStringLiteral("$VAR(names)")), QStringLiteral("b,a,c"));
    EXPECT_EQ(F(QStringLiteral("$VAR(inner)")), QString());   // a loop inside its own loop does nothing
    // LoopRow is -1 while no loop runs. It has to return to that after each kind of ending, or the
    // guard would block later loops.
    EXPECT_EQ(Grid()->LoopRow, -1);

    // ov=Y walks the shown rows; sc the rows whose selection cell is true.
    MustRun(QStringLiteral("#setvar n=names z=\n#grd_sort i=g f=name"));
    for (int r = 0; r < 3; ++r)
        Grid()->GetDataCells(4, r)->SetText(r == 0 ? QStringLiteral("N") : QStringLiteral("Y"));
    // No nkomma is given, so sep still holds the empty text left by the last row of the first
    // loop. That is why the names come out as "bc" without a comma.
    MustRun(QStringLiteral("#grd_loop i=g er=row ov=Y sc=4"));
    EXPECT_EQ(F(QStringLiteral("$VAR(names)")), QStringLiteral("bc"));   // sorted a b c; a unselected

    // The user's abort stops after the row that ran.
    MustRun(QStringLiteral("#setvar n=names z="));
    // The flag is already set when the loop starts, yet one row runs, because it is tested only
    // after a row. It must be cleared afterwards so that it does not cut short later loops.
    Root->SetProgressAborted(true);
    MustRun(QStringLiteral("#grd_loop i=g er=row"));
    Root->SetProgressAborted(false);
    EXPECT_EQ(F(QStringLiteral("$VAR(names)")), QStringLiteral("a"));
    EXPECT_TRUE(Log.contains(QStringLiteral("I:#grd_loop, loop by user aborted")));
    EXPECT_EQ(Grid()->LoopRow, -1);
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_loop er=row")), QStringLiteral("Error: FindSegment (#grd_loop) - Parameter i not set"));
    // An unknown segment and one that is no grid are passed over without an error; only a missing
    // i raises one.
    MustRun(QStringLiteral("#grd_loop i=nothing er=row\n#memo_seg n=m\n#grd_loop i=m er=row"));
}

TEST_P(FrmRows, LoopTransactionsRollBackAFailingRowAndNexGoesOn)
{
    // seen records which rows were kept. Each row inserts there first and then into the table ok_
    // plus its name, so a failure in the second statement shows whether the first was undone.
    e->Exec(QStringLiteral("create table seen (name varchar(10))"));
    e->Exec(QStringLiteral("create table ok_b (n integer)"));
    e->Exec(QStringLiteral("create table ok_c (n integer)"));
    // Row "a" (the second) inserts, then fails: ok_a does not exist.
    Commands[QStringLiteral("row")] = QStringLiteral(
        "#sql insert into seen (name) values (:nm)\n#sql_exec nm=$GVAL(g,name,looprow)\n"
        "#sql insert into ok_$GVAL(g,name,looprow) (n) values (1)\n#sql_exec");
    MustRun(QStringLiteral("#grd_loop i=g er=row ert=Y nex=Y"));
    // The rows b and c are kept. With ert=Y each row has its own transaction, so the failure of a
    // takes back only its own insert, and nex=Y lets the loop go on to c.
    EXPECT_EQ(e->Scalar(QStringLiteral("select count(*) from seen")), QStringLiteral("2"));
    EXPECT_EQ(e->Scalar(QStringLiteral("select count(*) from seen where name = 'a'")), QStringLiteral("0"));
    ASSERT_EQ(Of(QStringLiteral("W")).size(), 1);
    EXPECT_TRUE(Of(QStringLiteral("W")).first().startsWith(QStringLiteral("#grd_loop - exception raised: ")));
    EXPECT_EQ(Grid()->LoopRow, -1);
    // Without nex the error ends the loop, and LoopRow is free again.
    EXPECT_TRUE(ErrorOf(QStringLiteral("#grd_loop i=g er=row ert=Y")).contains(QStringLiteral("#grd_loop - exception raised")));
    // The second loop adds b once more to the two rows there, rolls back a and stops, so c is not
    // reached: 2 + 1 = 3.
    EXPECT_EQ(e->Scalar(QStringLiteral("select count(*) from seen")), QStringLiteral("3"));
    EXPECT_EQ(Grid()->LoopRow, -1);
}

// ---------------------------------------------------------------------------
// #grd_calc, #grd_dub

TEST_P(FrmRows, CalcCountsAndAggregatesTheRowsThatPass)
{
    // calcrow is the row under test in ccnd. The average divides by the rows that pass: 3,75 / 3 =
    // 1,25 for all of them, but 3,75 / 2 = 1,875 for items 1 and 2. Without y the rows are
    // counted. If no row passes, min and max return their starting values and the average is 0.
    // The count does not depend on f, so an unknown field still gives 3.
    const struct
    {
        // Holds only the part that varies; the loop puts the keyword, the grid and the result
        // variable in front.
        const char* Line;
        const char* Result;
    } cases[] = {
        {"y=sum ry=curr f=amount", "3,75"},
        {"y=avg ry=curr4 f=AMOUNT", "1,2500"},   // the empty amount counts 0
        {"y=avg ry=curr4 f=amount ccnd=$IN($GVAL(g,item_id,calcrow),1,2)", "1,8750"},
        {"y=cnt f=amount ccnd=$IN($GVAL(g,item_id,calcrow),1,2)", "2"},
        {"y=avg ry=curr4 col=2 ccnd=$NEMPTYVAL(9)", "0,0000"},
        {"y=cnt f=amount", "3"},
        {"f=amount ccnd=$IN($GVAL(g,kind,calcrow),x)", "2"},
        {"y=max ry=curr2 f=amount", "2,25"},
        {"y=min f=amount ccnd=N", "2147483647"},
        {"y=max f=amount ccnd=N", "-2147483647"},
        {"y=avg f=amount ccnd=N", "0"},
        {"y=cnt ocr=Y", "0"},
        {"y=cnt f=nothing", "3"},
    };
    // Value 9 is emptied so that $NEMPTYVAL(9) is false for each row, which gives the average over
    // no rows.
    Root->SetValues(9, QString());
    for (const auto& c : cases) {
        MustRun(QStringLiteral("#grd_calc i=g n=res ") + QLatin1String(c.Line));
        EXPECT_EQ(F(QStringLiteral("$VAR(res)")), QLatin1String(c.Result)) << c.Line;
    }
    // Filters: changed rows, the selection column.
    Grid()->GetDataCells(3, 1)->SetTextChange(QStringLiteral("z"));
    // SetText does not mark the cell, unlike SetTextChange above. So ocr=Y sees only row 1 and
    // sums 2,25, while sc=4 counts only row 0, the one whose selection cell is true.
    Grid()->GetDataCells(4, 0)->SetText(QStringLiteral("Y"));
    MustRun(QStringLiteral("#grd_calc i=g n=res y=sum ry=curr f=amount ocr=Y\n#grd_calc i=g n=2 sc=4"));
    EXPECT_EQ(F(QStringLiteral("$VAR(res)/$VAL(2)")), QStringLiteral("2,25/1"));
    EXPECT_EQ(Seg(QStringLiteral("g"))->CountRow, -1);
    // A segment that is no grid and one that does not exist both yield -1, which keeps them apart
    // from a count of 0.
    MustRun(QStringLiteral("#memo_seg n=m\n#grd_calc i=m n=res\n#grd_calc i=nothing n=2"));
    EXPECT_EQ(F(QStringLiteral("$VAR(res)/$VAL(2)")), QStringLiteral("-1/-1"));
}

TEST_P(FrmRows, DubFindsTheFirstRepeatedKeyWithoutRegardToCase)
{
    MustRun(QStringLiteral("#grd_seg n=d\n#grd_col f=k\n#grd_col f=v\n#grd_col f=s"));
    TQyrSimpleGrid* d = Grid(QStringLiteral("d"));
    // One string per row with the fields k, v and s. Row 2 repeats the key of row 0 in lower case,
    // and s serves as the selection column.
    const QStringList rows = {"A|1|Y", "B|1|N", "a|1|Y"};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            d->GetDataCells(c, r)->SetText(rows.at(r).section(u'|', c, c));
    // cnt gives the number of key columns, and each may be named by field (f1) or by index (col2).
    // d1 and d2 receive the key values of the repeating row, hence a and not A.
    MustRun(QStringLiteral("#grd_dub i=d cnt=2 f1=k col2=1 n=res d1=k1 d2=k2"));
    EXPECT_EQ(F(QStringLiteral("$VAR(res)/$VAR(k1)/$VAR(k2)")), QStringLiteral("Y/a/1"));
    MustRun(QStringLiteral("#grd_dub i=d cnt=2 f1=k f2=v n=res sc=2 ccnd=$IN($GVAL(d,k,calcrow),A)"));
    // sc=2 drops row B, and $IN compares with regard to case, so it drops the lower-case a. A
    // single row has nothing to repeat.
    EXPECT_EQ(F(QStringLiteral("$VAR(res)")), QStringLiteral("N"));   // only the first row passes
    EXPECT_EQ(Seg(QStringLiteral("d"))->CountRow, -1);
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_dub i=d cnt=10 n=res")),
              QStringLiteral("Error: #grd_dub - more than 9 key columns: cnt=10"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#grd_dub i=d cnt=1 f1=price n=res")),
              QStringLiteral("Error: #grd_dub - f1 names no column: price"));
    // When the command does not run, it leaves the result variable as it was instead of writing N.
    // A script that reuses a variable has to reset it first.
    MustRun(QStringLiteral("#setvar n=res z=untouched\n#grd_dub i=nothing cnt=1 f1=k n=res\n#grd_dub i=d cnd=N n=res"));
    EXPECT_EQ(F(QStringLiteral("$VAR(res)")), QStringLiteral("untouched"));
}

}  // namespace
