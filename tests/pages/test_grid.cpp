// The grid's rows, columns and cells: creation on demand, insert and delete,
// the field-name index, link commands, the radio row and change marking.

#include "PageFixture.h"

#include "base/QyrError.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>

using namespace QyrGridRowType;

// Asking for data cell (2, 5) is enough to build it. Rows 0 to 5 appear so that row 5 can have its
// index, but only the requested row gets cells, filled from column 0 up to 2. Row 4 therefore
// exists with no cells at all, so code that walks a row has to expect fewer cells than there are
// columns.
TEST(SimpleGrid, CellsAndRowsAreMadeOnDemand)
{
    TPageFixture f;
    TQyrSgCell* cell = f.Grid()->GetDataCells(2, 5);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(f.Grid()->RowCount(rtData), 6);
    EXPECT_EQ(f.Grid()->GetDataRow(5)->CellCount(), 3);
    EXPECT_EQ(f.Grid()->GetDataRow(4)->CellCount(), 0);
    EXPECT_EQ(f.Grid()->GetDataRow(5)->RowIndex(), 5);
    EXPECT_EQ(cell->Parents().Column, f.Col(2));
    EXPECT_EQ(cell->Parents().Segment, f.Seg);
    EXPECT_EQ(cell->Parents().Page, &f.Page);
    // Header row 0 holds the captions; other kinds of rows answer nothing.
    EXPECT_EQ(f.Grid()->GetCell(rtHeader, 1, 0)->Text(), QStringLiteral("Col 1"));
    EXPECT_EQ(f.Grid()->GetRow(rtMap, 0), nullptr);
    // A negative cell index answers null, while a negative row index throws, as the next test
    // shows.
    EXPECT_EQ(f.Grid()->GetDataRow(0)->GetCell(-1), nullptr);
}

// Growth on demand has two limits: a negative row index and a column past the last one both raise
// EQyrError. Rows grow with the index asked for, but columns never come into being through a cell
// access.
TEST(SimpleGrid, BadIndexesRaiseTheListError)
{
    TPageFixture f;
    try {
        f.Grid()->GetDataRow(-1);
        FAIL() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (-1)"));
    }
    EXPECT_THROW(f.Grid()->GetDataCells(3, 0), EQyrError);   // only three columns
    EXPECT_THROW(f.Grid()->Columns()->Item(3), EQyrError);
    // DeleteRow does not create the row it is asked for, as GetDataRow would; an index past the
    // last row is an error.
    EXPECT_THROW(f.Grid()->DeleteRow(1), EQyrError);   // row 0 exists
    // Only the negative side is an error here: InsertRow accepts positions far past the end and
    // appends.
    EXPECT_THROW(f.Grid()->InsertRow(-1), EQyrError);
}

// GetCell(2) on an empty row also makes cells 0 and 1, and a cell made as such a filler gets its
// own column's type, not that of the column asked for. Here cell 1 becomes ctInt although the call
// named column 2.
TEST(SimpleGrid, CellsMadeAtOnceTakeTheirColumnsAndStopAtTheLastColumn)
{
    TPageFixture f;
    f.Col(1)->SetCellType(TQyrPageCellType::ctInt);
    TQyrSgRow* row = f.Grid()->GetDataRow(0);
    row->GetCell(2);
    EXPECT_EQ(row->PeekCell(1)->CellType(), TQyrPageCellType::ctInt);
    EXPECT_EQ(row->PeekCell(1)->ColIndex(), 1);
    EXPECT_EQ(row->PeekCell(2)->Row(), row);
    // The column's type reaches data cells only. The header cell over the same column stays text,
    // because it holds the caption.
    EXPECT_EQ(f.Grid()->GetCell(rtHeader, 1, 0)->CellType(), TQyrPageCellType::ctText);
    // Past the columns: the cells the columns allow are made, and the error
    // names the first column missing.
    TQyrSgRow* next = f.Grid()->GetDataRow(1);
    try {
        next->GetCell(7);
        FAIL() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (3)"));
    }
    // The three cells made before the throw stay in the row with their column types, so a caller
    // that catches the error is left with a filled row, not an empty one.
    EXPECT_EQ(next->CellCount(), 3);
    EXPECT_EQ(next->PeekCell(1)->CellType(), TQyrPageCellType::ctInt);
}

// The index from field name to column ignores case, keeps the first column when a name occurs
// twice, and follows later renames. The fixture starts with no columns, so the indexes below are
// those of the two columns added here.
TEST(SimpleGrid, AddColumnAndTheFieldNameIndex)
{
    TPageFixture f(TQyrPageSegmentType::stGrid, 0);
    TQyrSgColumns* cols = f.Grid()->Columns();
    // The last two arguments are 0 and 1, yet both Width and Stretch read 0 afterwards: a column
    // of width 0 is hidden and also loses its stretch.
    TQyrSgColumn* name = cols->AddColumn(QStringLiteral("Name"), QStringLiteral("Name"), QString(), false, true, 0, 1);
    EXPECT_FALSE(name->CellVisible());
    EXPECT_EQ(name->Width(), 0);
    EXPECT_EQ(name->Stretch(), 0);
    // The field name is stored in lower case, which is what lets a lookup of NAME find the column
    // added as Name.
    EXPECT_EQ(name->CellFieldName(), QStringLiteral("name"));
    EXPECT_EQ(name->XGridIndex, -1);
    EXPECT_EQ(name->CellDataQuelle, TQyrDataQuelle::dqSQL);
    EXPECT_EQ(cols->FieldName2Ix(QStringLiteral("NAME")), 0);

    TQyrSgColumn* second = cols->AddColumn(QStringLiteral("name"), QStringLiteral("Again"), QString(), false, true, 50, 0);
    EXPECT_EQ(cols->FieldName2Col(QStringLiteral("name")), name);   // the first keeps the name
    EXPECT_EQ(cols->FieldName2Ix(QStringLiteral("missing")), -1);
    // Renaming must add other for the second column without dropping name, which belongs to the
    // first. Removing the old name without checking which column owns it would break the last
    // lookup of name below.
    second->SetCellFieldName(QStringLiteral("Other"));
    EXPECT_EQ(cols->FieldName2Col(QStringLiteral("other")), second);
    EXPECT_EQ(cols->FieldName2Col(QStringLiteral("name")), name);
    // The row's lookup by field name ends at the same cell as column index 1, so it follows the
    // rename and ignores case as well.
    EXPECT_EQ(f.Grid()->GetDataRow(0)->GetCellByFieldName(QStringLiteral("OTHER")),
              f.Grid()->GetDataCells(1, 0));
}

// RowIndex is a number stored in the row, not its position in the list. Appending keeps the two
// equal, but an insert at the front shifts the others without renumbering them, so two rows report
// index 0 at the end of this test.
TEST(SimpleGrid, InsertRowPositions)
{
    TPageFixture f;
    f.Fill(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    struct Case
    {
        int Pos;
        int ExpectedAt;
        int ExpectedIndex;
    };
    // The cases share one grid and build on each other, so their order matters. With three rows
    // filled, INT_MAX appends at 3, 1000 then appends at 4, and 0 goes in front of all five.
    for (const Case& c : {Case{INT_MAX, 3, 3}, Case{1000, 4, 4}, Case{0, 0, 0}}) {
        TQyrSgRow* row = f.Grid()->InsertRow(c.Pos);
        EXPECT_TRUE(row->RowInserted());
        EXPECT_EQ(row->RowIndex(), c.ExpectedIndex) << c.Pos;
        EXPECT_EQ(f.Grid()->GetDataRow(c.ExpectedAt), row) << c.Pos;
    }
    // The former first row keeps its number until the next renumbering.
    EXPECT_EQ(f.Grid()->GetDataRow(1)->RowIndex(), 0);
    EXPECT_EQ(f.Grid()->RowCount(rtData), 6);
}

// Deleting has to update the data rows, the displayed rows, the selection and the cell pointers
// together. It runs once without and once with a filter. The filter keeps all four rows, since
// none is empty, so both passes expect the same result.
TEST(SimpleGrid, DeleteRowRemovesExactlyOneRow)
{
    for (bool filtered : {false, true}) {
        TPageFixture f;
        f.Fill(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        if (filtered)
            f.Grid()->SetFilterStatement(QStringLiteral("[Col 0]\r\nfilter=notempty\r\n"));
        // Both pointers aim into row 1, the one about to be deleted. DeleteRow has to null them,
        // or later mouse and editor code would use a cell that has left the grid.
        f.Grid()->HoverCell = f.Cell(0, 1);
        f.Grid()->EditCell = f.Cell(0, 1);
        f.Grid()->SelectedRow = 3;
        f.Grid()->DeleteRow(1);
        EXPECT_EQ(f.Grid()->RowCount(rtData), 3) << filtered;
        EXPECT_EQ(f.Grid()->RowCount(rtDisplayData), 3) << filtered;
        EXPECT_EQ(f.DisplayTexts(0), QStringList({"a", "c", "d"})) << filtered;
        EXPECT_EQ(f.Grid()->HoverCell, nullptr);
        EXPECT_EQ(f.Grid()->EditCell, nullptr);
        // The selection is an index, so deleting a row above it has to lower it by one, from 3 to
        // 2, to stay on the same record.
        EXPECT_EQ(f.Grid()->SelectedRow, 2);   // still row "d"
        // DeleteRow renumbers the rows behind the gap, unlike InsertRow: d had index 3 and now
        // reports 2.
        EXPECT_EQ(f.Grid()->GetDataRow(2)->RowIndex(), 2);
    }
}

// PackTexts may change how a row's texts are stored, but each cell must go on behaving like a
// separate QString: readable, replaceable and copyable without touching its neighbours.
TEST(SimpleGrid, PackedTextsStayIndependentOfEachOther)
{
    TPageFixture f;
    TQyrSgRow* row = f.Grid()->GetDataRow(0);
    row->GetCell(0)->SetText(QStringLiteral("alpha"));
    row->GetCell(2)->SetText(QStringLiteral("gamma"));
    // The fourth column is added after cells 0 to 2 were made, so cell 3 comes into being
    // separately and packing has to cope with cells that were not made together.
    f.Grid()->Columns()->AddColumn(QStringLiteral("f3"), QStringLiteral("Col 3"), QString(), false, true, 100, 0);
    row->GetCell(3)->SetText(QStringLiteral("delta"));   // a cell of a later block
    // Cell 1 was never given a text, so the packed list includes an empty one between filled ones.
    row->PackTexts({0, 1, 2, 3});
    EXPECT_EQ(row->GetCell(0)->Text(), QStringLiteral("alpha"));
    EXPECT_TRUE(row->GetCell(1)->Text().isEmpty());
    EXPECT_EQ(row->GetCell(3)->Text(), QStringLiteral("delta"));
    // Each text ends where a QString's text ends.
    EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t*>(row->GetCell(2)->Text().utf16())), u"gamma");
    // Appending to the copy must detach it from the cell's text, and replacing gamma by the longer
    // changed must not spill into delta.
    QString copy = row->GetCell(0)->Text();
    copy += QStringLiteral("!");
    row->GetCell(2)->SetTextChange(QStringLiteral("changed"));
    EXPECT_EQ(row->GetCell(0)->Text(), QStringLiteral("alpha"));
    EXPECT_EQ(row->GetCell(3)->Text(), QStringLiteral("delta"));
    // A copy outlives its row.
    const QString kept = row->GetCell(3)->Text();
    f.Grid()->DeleteRow(0);
    EXPECT_EQ(kept, QStringLiteral("delta"));
    EXPECT_EQ(copy, QStringLiteral("alpha!"));
}

// ClearDataRows empties the grid but keeps the row objects as spares, so a cell pointer taken
// earlier stays valid. The price is that each old value has to be reset, or it would show up again
// when the row is reused.
TEST(SimpleGrid, ClearedDataRowsComeBackAsNewRows)
{
    TPageFixture f;
    f.Fill(0, {QStringLiteral("a"), QStringLiteral("b")});
    TQyrSgCell* held = f.Cell(1, 1);
    held->SetTextChange(QStringLiteral("x"));
    f.Grid()->GetDataRow(1)->SetDataKeyValue(QStringLiteral("k"));
    f.Grid()->SelectedRow = 1;
    // The segment's link to a cell is dropped by the clear even though the cell object lives on,
    // since the cell no longer belongs to a counted row.
    f.Seg->LinkedCell = held;
    f.Grid()->ClearDataRows();
    EXPECT_EQ(f.Grid()->RowCount(rtData), 0);
    EXPECT_EQ(f.Grid()->SelectedRow, -1);
    EXPECT_EQ(f.Seg->LinkedCell, nullptr);
    // The held cell is still a cell of its row, empty now.
    EXPECT_TRUE(held->Text().isEmpty());
    EXPECT_EQ(held->Row()->Grid(), f.Grid());
    // New rows reuse the spares without their old values.
    TQyrSgRow* row = f.Grid()->GetDataRow(2);
    EXPECT_EQ(f.Grid()->RowCount(rtData), 3);
    EXPECT_EQ(row->RowIndex(), 2);
    // The grid had only two filled rows, so row 2 starts without cells, as in a grid that was
    // never filled.
    EXPECT_EQ(row->CellCount(), 0);
    // Row 1 held the key k and a change mark before the clear; either one surviving would give a
    // new record the identity or state of the old one.
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(f.Grid()->GetDataRow(r)->DataKeyValue().isEmpty());
        EXPECT_FALSE(f.Grid()->GetDataRow(r)->HasChanged());
    }
    EXPECT_TRUE(f.Cell(1, 1)->Text().isEmpty());
}

// Footer rows are counted apart from data rows, so shrinking the data from 5 to 2 leaves the two
// footers alone.
TEST(SimpleGrid, SetRowCountGrowsAndShrinks)
{
    TPageFixture f;
    f.Grid()->SetRowCount(rtFooter, 2);
    f.Grid()->SetRowCount(rtData, 5);
    // The hovered cell sits in row 4, which the shrink cuts off, so the pointer has to be nulled
    // just as with DeleteRow.
    f.Grid()->HoverCell = f.Cell(0, 4);
    f.Grid()->SetRowCount(rtData, 2);
    EXPECT_EQ(f.Grid()->RowCount(rtData), 2);
    EXPECT_EQ(f.Grid()->RowCount(rtFooter), 2);
    EXPECT_EQ(f.Grid()->HoverCell, nullptr);
    // Setting a count for this row type changes nothing: reading it back gives the two data rows
    // and not 9.
    f.Grid()->SetRowCount(rtMap, 9);
    EXPECT_EQ(f.Grid()->RowCount(rtMap), 2);   // any other type counts data rows
}

// A link command has the form name(column). It is split into the name as written, the function it
// stands for and the column number.
TEST(SimpleGrid, LinkCommand)
{
    TPageFixture f;
    struct Case
    {
        const char* Text;
        const char* Name;
        TQyrLinkFuncs Func;
        int Column;
    };
    // A name without a matching function is no error: avg(2) keeps its name and column 2 and gets
    // lfNone, so callers have to test LinkFunc before they compute anything.
    for (const Case& c : {Case{"sum(3)", "sum", TQyrLinkFuncs::lfSum, 3}, Case{"avg(2)", "avg", TQyrLinkFuncs::lfNone, 2},
                          Case{"count(0)", "count", TQyrLinkFuncs::lfCount, 0},
                          Case{"Max(1)", "Max", TQyrLinkFuncs::lfNone, 1}}) {
        f.Col(0)->SetLinkCommand(QString::fromLatin1(c.Text));
        EXPECT_EQ(f.Col(0)->LinkCommand(), QString::fromLatin1(c.Name)) << c.Text;
        EXPECT_EQ(f.Col(0)->LinkFunc(), c.Func) << c.Text;
        EXPECT_EQ(f.Col(0)->LinkColumn(), c.Column) << c.Text;
    }
    try {
        // Unlike an unknown name, a column that is no number raises, and the message quotes the
        // offending text.
        f.Col(0)->SetLinkCommand(QStringLiteral("sum(x1)"));
        FAIL() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("x1"))) << e.message().toStdString();
    }
}

// RadioRow finds the row whose cell in the selection column holds J, and gives -1 when no column
// is set or no row has it. The answer follows the cell texts: a plain SetText on row 2 is enough
// to turn it from 2 to -1.
TEST(SimpleGrid, RadioRow)
{
    TPageFixture f;
    f.Fill(1, {QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("J")});
    EXPECT_EQ(f.Grid()->RadioRow(), -1);   // no selection column
    f.Grid()->SelectionColumn = 1;
    EXPECT_EQ(f.Grid()->RadioRow(), 2);
    f.Cell(1, 2)->SetText(QStringLiteral("N"));
    EXPECT_EQ(f.Grid()->RadioRow(), -1);
}

// SetTextChange stores the text and then marks the cell, its row, the grid, the segment and the
// page status. Two things hold the marks back while the text is still stored: a column flagged
// CellNoData and a segment that is loading.
TEST(SimpleGrid, ChangeMarksClimbToTheSegment)
{
    TPageFixture f;
    f.Fill(0, {QStringLiteral("a"), QStringLiteral("b")});
    f.Col(1)->CellNoData = true;
    f.Cell(1, 0)->SetTextChange(QStringLiteral("x"));
    EXPECT_EQ(f.Cell(1, 0)->Text(), QStringLiteral("x"));
    EXPECT_FALSE(f.Cell(1, 0)->HasChanged());
    EXPECT_FALSE(f.Grid()->GetDataRow(0)->HasChanged());
    EXPECT_FALSE(f.Grid()->HasChanged());
    EXPECT_FALSE(f.Seg->HasChanged());

    f.Seg->IsDataLoading = true;
    f.Cell(0, 0)->SetTextChange(QStringLiteral("loaded"));
    EXPECT_FALSE(f.Cell(0, 0)->HasChanged());
    EXPECT_FALSE(f.Seg->HasChanged());
    // ChangeWhileLoading overrides the loading state, so a user's edit during a load still counts.
    // Only row 1 is marked; row 0 took its text as loaded data.
    f.Cell(0, 1)->SetTextChange(QStringLiteral("typed"), TQyrTextChange::ChangeWhileLoading);
    EXPECT_TRUE(f.Cell(0, 1)->HasChanged());
    EXPECT_TRUE(f.Grid()->GetDataRow(1)->HasChanged());
    EXPECT_FALSE(f.Grid()->GetDataRow(0)->HasChanged());
    EXPECT_TRUE(f.Grid()->HasChanged());
    EXPECT_TRUE(f.Seg->HasChanged());
    EXPECT_EQ(f.Page.GridStatus(), TQyrGridStatus::gsChanged);

    // Saving clears the segment, the grid and the cells; rows keep theirs.
    f.Seg->SetHasChanged(false);
    EXPECT_FALSE(f.Cell(0, 1)->HasChanged());
    EXPECT_FALSE(f.Grid()->HasChanged());
    // The row's mark outlives the save, so a row reporting HasChanged does not prove that there is
    // anything unsaved.
    EXPECT_TRUE(f.Grid()->GetDataRow(1)->HasChanged());
}

// In this segment type an additional row belongs to the row above it, so a change in row 1 has to
// mark row 0 as well, or the record would not look changed.
TEST(SimpleGrid, AdditionalRowsOfANodeGridMarkTheRowBefore)
{
    TPageFixture f(TQyrPageSegmentType::stSGrid);
    f.Grid()->GetDataRow(1)->SetIsAdditionalRow(true);
    f.Cell(0, 1)->SetTextChange(QStringLiteral("x"));
    EXPECT_TRUE(f.Grid()->GetDataRow(0)->HasChanged());
}

TEST(SimpleGrid, ColumnTypeTypesTheDataCells)
{
    TPageFixture f;
    // This makes rows 0 and 1 before the column gets its type. Row 0 thus exists when its cell is
    // read below, while row 3 is still to be made.
    f.Cell(0, 1);
    f.Col(0)->SetCellType(TQyrPageCellType::ctCurr);
    EXPECT_EQ(f.Cell(0, 0)->CellType(), TQyrPageCellType::ctCurr);
    EXPECT_EQ(f.Cell(0, 3)->CellType(), TQyrPageCellType::ctCurr);   // new cells take it too
    EXPECT_EQ(f.Grid()->GetCell(rtHeader, 0, 0)->CellType(), TQyrPageCellType::ctText);
}

// The setters on a row go through ItemFields, which names the field for each property. SetCaption
// writes to the column of f1 and SetFontBold to that of f2, where true is stored as Y. The grid
// keeps a pointer to the fields.
TEST(SimpleGrid, MapItemSettersWriteTheirCells)
{
    TPageFixture f;
    TQyrSgItemFields fields;
    fields.Caption = QStringLiteral("f1");
    fields.FontBold = QStringLiteral("f2");
    f.Grid()->ItemFields = &fields;
    TQyrSgRow* row = f.Grid()->GetDataRow(0);
    row->SetCaption(QStringLiteral("Lager"));
    row->SetFontBold(true);
    row->SetFontSize(12);   // no field named: the row keeps it
    EXPECT_EQ(f.Cell(1, 0)->Text(), QStringLiteral("Lager"));
    EXPECT_EQ(f.Cell(2, 0)->Text(), QStringLiteral("Y"));
    EXPECT_EQ(row->FontSize(), 12);
    // No property is mapped to column 0, so the setters leave it empty.
    EXPECT_EQ(f.Cell(0, 0)->Text(), QString());
}

// In a value list each cell carries its own field name, so lookups search the cells instead of the
// column index. The cell-text lookup is case-sensitive, unlike FieldName2Ix on a grid's columns.
TEST(SimpleGrid, ValueListFieldLookupsAndSelection)
{
    TPageFixture f(TQyrPageSegmentType::stValueList, 2);
    f.Cell(0, 0)->SetDataFieldName(QStringLiteral("name"));
    f.Cell(1, 0)->SetDataFieldName(QStringLiteral("kid"));
    f.Cell(1, 0)->SetDataQIndex(2);
    f.Cell(1, 0)->SetYFieldName(QStringLiteral("kunde_id"));
    f.Cell(0, 1)->SetDataFieldName(QStringLiteral("kid"));
    f.Cell(0, 1)->SetDataQIndex(3);
    f.Cell(0, 0)->SetText(QStringLiteral("Meier"));
    EXPECT_EQ(f.Grid()->GetVlCellText(QStringLiteral("name")), QStringLiteral("Meier"));
    EXPECT_EQ(f.Grid()->GetVlCellText(QStringLiteral("Name")), QString());   // exact
    // The key of slot 2 is matched to the cell with DataQIndex 2 and field name kid, ignoring
    // case, and that cell's YFieldName kunde_id is the answer.
    f.Seg->SetDataKey(2, QStringLiteral("KID"));
    EXPECT_EQ(f.Grid()->GetVlCellIndexFieldName(2), QStringLiteral("kunde_id"));
    EXPECT_EQ(f.Grid()->GetVlCellIndexFieldName(3), QString());   // slot 3 has no key
    // No YFieldName was set on this cell, so it answers with its data field name.
    EXPECT_EQ(f.Cell(0, 1)->YFieldName(), QStringLiteral("kid"));

    // A cell counts as selected only once both a row and a column have been set.
    EXPECT_EQ(f.Grid()->GetSelectedCell(), nullptr);
    f.Grid()->SelectedRow = 1;
    f.Grid()->SelectedCol = 1;
    EXPECT_EQ(f.Grid()->GetSelectedCell(), f.Cell(1, 1));
}
