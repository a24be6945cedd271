// The spreadsheet module's keywords and functions on the workbook model.

#include "tests/modules/xls/XlsModuleFixture.h"

#include "base/QyrFormat.h"

using namespace qyrtest;

namespace {

// Gives the tests a direct look into the workbook model, beside what the script functions report:
// they run keyword lines through the root interpreter and then compare cells, styles and log
// lines. All indexes count from 0. A column beyond the end of the row throws from at() and fails
// the test instead of reading past the vector. The reference points into the workbook, so it must
// not be used after a line that changes the row or replaces the workbook.
const TQyrXlsCell& CellOf(const TQyrXlsWorkbook* ABook, int ASheet, int ARow, int ACol)
{
    return ABook->Sheet(ASheet).Row(ARow).Cells.at(static_cast<size_t>(ACol));
}

TEST_F(XlsModule, CellKindsFollowTheCellTypeName)
{
    struct TCase
    {
        // Line holds the parameters put behind "#xls_cell n=0", SqlText what $XLS_CELL returns for
        // the cell (decimal point, ISO date), and NumFormat the format kept in its style.
        const char* Line;
        TQyrXlsCellKind Kind;
        const char* SqlText;
        const char* NumFormat;
    };
    // Input uses the decimal comma, and curr4 rounds 1,23456 to 1.2346. An unreadable number
    // becomes 0, but an unreadable date leaves the cell empty and still gives it the date format.
    // The type name guid leads to plain text, which keeps the zeros of 007.
    const TCase cases[] = {
        {"z=Hallo", TQyrXlsCellKind::Text, "Hallo", ""},
        {"z=12,5 y=curr", TQyrXlsCellKind::Number, "12.5", "0.00"},
        {"z=12,5 y=currint", TQyrXlsCellKind::Number, "12.5", "0.00"},
        {"z=1,23456 y=curr4", TQyrXlsCellKind::Number, "1.2346", "0.0000"},
        {"z=abc y=curr", TQyrXlsCellKind::Number, "0", "0.00"},
        {"z=abc y=int", TQyrXlsCellKind::Number, "0", "0"},
        {"z=-42 y=INT", TQyrXlsCellKind::Number, "-42", "0"},
        {"z=24.12.2026 y=date", TQyrXlsCellKind::Date, "2026-12-24", "dd.mm.yyyy"},
        {"z=xyz y=date", TQyrXlsCellKind::Empty, "", "dd.mm.yyyy"},
        {"z=\"24.12.2026 18:30\" y=datemin", TQyrXlsCellKind::DateMin, "2026-12-24 18:30:00", "dd.mm.yyyy hh:mm"},
        {"z=\"24.12.2026 18:30:15\" y=datesec", TQyrXlsCellKind::DateSek, "2026-12-24 18:30:15",
         "dd.mm.yyyy hh:mm:ss"},
        {"z=007 y=guid", TQyrXlsCellKind::Text, "007", ""},
    };
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // With n=0 every case overwrites the same cell, so each one must also replace the kind and
        // the format left by the case before.
        Run(QStringLiteral("#xls_cell n=0 ") + QString::fromLatin1(c.Line));
        const TQyrXlsCell& cell = CellOf(Book(), 0, 0, 0);
        EXPECT_EQ(cell.Kind, c.Kind);
        EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)")), QString::fromLatin1(c.SqlText));
        EXPECT_EQ(Book()->Style(cell.Style).NumFormat, QString::fromLatin1(c.NumFormat));
    }
}

TEST_F(XlsModule, StyleFromParametersAndDefaults)
{
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row\n"
                       "#xls_cell z=plain\n"
                       "#xls_cell z=x a=r va=c cl=red fc=$FF0000 fs=BiUs bt=none bl=medium br=mediumdotted bb=bogus\n"
                       "#xls_cell z=y a=d2 va=Bottom cl=white\n"
                       "#xls_cell z=z a=el bt=none bl=none br=none bb=none"));
    // Returns a copy of the style, so plain and x below do not depend on the style table staying
    // where it is.
    const auto style = [&](int ACol) { return Book()->Style(CellOf(Book(), 0, 0, ACol).Style); };
    // A cell without parameters shows the defaults: aligned to the top, no fill, black font and a
    // thin border on all four sides.
    const TQyrXlsStyle plain = style(0);
    EXPECT_EQ(plain.HAlign, TQyrXlsHAlign::Auto);
    EXPECT_EQ(plain.VAlign, TQyrXlsVAlign::Top);
    EXPECT_FALSE(plain.Filled);
    EXPECT_EQ(plain.FontColor, 0u);
    EXPECT_EQ(plain.FontStyle, 0);
    for (TQyrXlsBorder b : {plain.Top, plain.Left, plain.Right, plain.Bottom})
        EXPECT_EQ(b, TQyrXlsBorder::Thin);

    // The letters of fs count in either case. The unknown border name bogus falls back to the thin
    // default instead of ending the line. The model keeps colours as red, green, blue, so the
    // value of fc has its outer bytes swapped.
    const TQyrXlsStyle x = style(1);
    EXPECT_EQ(x.HAlign, TQyrXlsHAlign::Right);
    EXPECT_EQ(x.VAlign, TQyrXlsVAlign::Center);
    EXPECT_TRUE(x.Filled);
    EXPECT_EQ(x.FillColor, 0xFF0000u);   // the web colour red
    EXPECT_EQ(x.FontColor, 0x0000FFu);   // $FF0000 is blue in a Windows colour value
    EXPECT_EQ(x.FontStyle, QyrXlsFont::Bold | QyrXlsFont::Italic | QyrXlsFont::Underline | QyrXlsFont::Strike);
    EXPECT_EQ(x.Top, TQyrXlsBorder::None);
    EXPECT_EQ(x.Left, TQyrXlsBorder::Medium);
    EXPECT_EQ(x.Right, TQyrXlsBorder::DashDotted);
    EXPECT_EQ(x.Bottom, TQyrXlsBorder::Thin);

    // The alignment codes differ from plain letters: d2 stands for justified and el for left.
    EXPECT_EQ(style(2).HAlign, TQyrXlsHAlign::Justify);
    EXPECT_EQ(style(2).VAlign, TQyrXlsVAlign::Bottom);
    // White as cell colour counts as no fill.
    EXPECT_FALSE(style(2).Filled);
    EXPECT_EQ(style(3).HAlign, TQyrXlsHAlign::Left);
    EXPECT_EQ(style(3).Top, TQyrXlsBorder::None);
    // Equal styles are kept once.
    EXPECT_EQ(Book()->StyleCount(), 5);
}

// Of the fourteen parameters on the line, y, a, cl and fc leave no warning, so functions in them
// are not replaced. The other ten are replaced in one fixed order that starts with z. Scripts
// whose functions have side effects depend on that order.
TEST_F(XlsModule, CellParametersReplaceTheirFunctionsInReadingOrder)
{
    // Unknown functions leave a warning each, which shows which parameters
    // are replaced and in what order, whatever their order on the line.
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row\n"
                       "#xls_cell cs=$F_CS() bb=$F_BB() br=$F_BR() bl=$F_BL() bt=$F_BT() fs=$F_FS() va=$F_VA() "
                       "w=$F_W() n=$F_N() z=$F_Z() y=$F_Y() a=$F_A() cl=$F_CL() fc=$F_FC()"));
    QStringList expected;
    for (const char* name : {"Z", "N", "W", "VA", "FS", "BT", "BL", "BR", "BB", "CS"})
        expected << QStringLiteral("unknown function: $F_") + QLatin1String(name);
    EXPECT_EQ(Of(QStringLiteral("W")), expected);
    // An unknown function only warns; the line still runs and writes its one cell.
    EXPECT_EQ(Fn(QStringLiteral("$XLS_COUNT(cells)")), QStringLiteral("1"));
}

// Anything remembered for a line by its text must leave out what can change between runs: the
// results of functions, the style numbers of one workbook and the outcome of a condition.
TEST_F(XlsModule, RepeatedCellLinesAreReadAnewWhereTheyMayDiffer)
{
    // A line with a function gives its own value each time it runs.
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row"));
    for (int i = 0; i < 3; ++i)
        Run(QStringLiteral("#xls_cell z=$XLS_COUNT(cells) y=int"));
    // The count is taken before the cell is added, so the three runs store 0, 1 and 2.
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)$XLS_CELL(1)$XLS_CELL(2)")), QStringLiteral("012"));
    // The same lines in a new workbook, whose style table fills in another order.
    const QString bold = QStringLiteral("\n#xls_cell z=b fs=b w=$XLS_COUNT(cells)");
    const QString italic = QStringLiteral("\n#xls_cell z=i fs=i");
    const QString head = QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row");
    Run(head + bold + italic);
    // Here italic comes first, so the two styles enter the new table in the opposite order. A
    // style number carried over from the first workbook would swap the fonts. The line with cnd=N
    // adds no cell, which makes the last bold cell the third.
    Run(head + italic + bold + QStringLiteral("\n#xls_cell z=x cnd=N") + bold);
    const TQyrXlsRow& row = Book()->Sheet(0).Row(0);
    ASSERT_EQ(row.Cells.size(), 3u);
    EXPECT_EQ(Book()->Style(row.Cells[0].Style).FontStyle, QyrXlsFont::Italic);
    EXPECT_EQ(Book()->Style(row.Cells[1].Style).FontStyle, QyrXlsFont::Bold);
    // The width comes from the cell count at that moment: 1 for the bold cell in column 1 and 2
    // for the one in column 2. The italic cell gives no width, so column 0 has no entry.
    EXPECT_EQ(Book()->Sheet(0).ColWidths(), (std::map<int, double>{{1, 1.0}, {2, 2.0}}));
}

TEST_F(XlsModule, ColumnsGapsSpansAndWidths)
{
    // Without n a cell goes behind the last one. With n=3 it skips two columns, which are filled
    // up, so the row counts 4 cells.
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row\n#xls_cell z=a\n#xls_cell n=3 z=b w=80"));
    EXPECT_EQ(Fn(QStringLiteral("$XLS_COUNT(cells)")), QStringLiteral("4"));
    EXPECT_EQ(CellOf(Book(), 0, 0, 3).Kind, TQyrXlsCellKind::Text);
    Run(QStringLiteral("#xls_cell n=3 z=17 y=int"));
    EXPECT_EQ(CellOf(Book(), 0, 0, 3).Kind, TQyrXlsCellKind::Number);
    // The second write to column 3 gave no w, and the width set before stays.
    EXPECT_EQ(Book()->Sheet(0).ColWidths().at(3), 80.0);

    // A span of 3 fills the covered columns; the next cell follows the span.
    Run(QStringLiteral("#xls_row\n#xls_cell z=head cs=3 bt=medium\n#xls_cell z=next\n#xls_cell z=low cs=0"));
    // The span covers columns 0 to 2, "next" lands in 3 and "low" in 4.
    const TQyrXlsRow& row = Book()->Sheet(0).Row(1);
    ASSERT_EQ(row.Cells.size(), 5u);
    EXPECT_EQ(row.Cells[0].Span, 3);
    EXPECT_EQ(row.Cells[1].Kind, TQyrXlsCellKind::Empty);
    // Covered cells carry the style of the head cell, so that its border can run along the whole
    // span.
    EXPECT_EQ(row.Cells[2].Style, row.Cells[0].Style);
    EXPECT_EQ(row.Cells[3].Text, QStringLiteral("next"));
    // A span of 0 is raised to 1.
    EXPECT_EQ(row.Cells[4].Span, 1);
}

TEST_F(XlsModule, SheetsAndRowsAreAddedOrSelected)
{
    Run(QStringLiteral("#xls_start\n#xls_sheet n=0 c=Erste fr=1 fc=2"));
    ASSERT_EQ(Book()->SheetCount(), 1);
    EXPECT_EQ(Book()->Sheet(0).Name(), QStringLiteral("Erste"));
    EXPECT_EQ(Book()->Sheet(0).FrozenRows(), 1);
    EXPECT_EQ(Book()->Sheet(0).FrozenCols(), 2);
    // The sheet with index 0 exists, so the line selects it and its c does not rename it.
    Run(QStringLiteral("#xls_sheet n=0 c=Ignored"));
    EXPECT_EQ(Book()->SheetCount(), 1);
    EXPECT_EQ(Book()->Sheet(0).FrozenRows(), 0);  // selecting without fr removes the freeze

    // An index beyond the end adds a single row: with two rows present, n=5 gives row 2 and not
    // row 5.
    Run(QStringLiteral("#xls_row h=30\n#xls_row h=-1\n#xls_row n=5"));
    EXPECT_EQ(Fn(QStringLiteral("$XLS_COUNT(rows)")), QStringLiteral("3"));
    EXPECT_EQ(Book()->Sheet(0).Row(0).HeightPx, 30.0);
    EXPECT_EQ(Book()->Sheet(0).Row(1).HeightPx, -1.0);
    EXPECT_EQ(Module()->CurrentRow(), 2);
    Run(QStringLiteral("#xls_row n=0\n#xls_cell z=first"));
    EXPECT_EQ(CellOf(Book(), 0, 0, 0).Text, QStringLiteral("first"));
    Run(QStringLiteral("#xls_row\n#xls_sheet c=Zweite"));
    // Zweite has no rows yet, and the 1 equals the second argument, just as the unknown name other
    // gives back its 7.
    EXPECT_EQ(Fn(QStringLiteral("$XLS_COUNT(rows, 1)|$XLS_COUNT(sheets)|$XLS_COUNT(other, 7)")),
              QStringLiteral("1|2|7"));
    // The row stays current on its own sheet.
    Run(QStringLiteral("#xls_cell z=still"));
    // Index 3 is the row added just before Zweite. The cell goes there although another sheet is
    // current by now.
    EXPECT_EQ(CellOf(Book(), 0, 3, 0).Text, QStringLiteral("still"));
}

TEST_F(XlsModule, ForbiddenSheetNamesAreMendedWithAWarning)
{
    Run(QStringLiteral("#xls_start\n#xls_sheet c=Daten\n#xls_sheet c=daten\n#xls_sheet c=\"a/b:c?\"\n"
                       "#xls_sheet c=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n#xls_sheet"));
    // The five names cover a duplicate that differs only in case, forbidden characters turned into
    // underscores, a cut to 31 characters and a missing name, which is made from the sheet's
    // position.
    ASSERT_EQ(Book()->SheetCount(), 5);
    EXPECT_EQ(Book()->Sheet(1).Name(), QStringLiteral("daten (2)"));
    EXPECT_EQ(Book()->Sheet(2).Name(), QStringLiteral("a_b_c_"));
    EXPECT_EQ(Book()->Sheet(3).Name(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
    EXPECT_EQ(Book()->Sheet(4).Name(), QStringLiteral("Sheet5"));
    const QStringList w = Of(QStringLiteral("W"));
    // Only the three changed names warn; the invented name Sheet5 does not.
    ASSERT_EQ(w.size(), 3);
    EXPECT_EQ(w[0], QStringLiteral("#xls_sheet - the sheet name \"daten\" is not allowed in a workbook; the "
                                   "sheet is named \"daten (2)\""));
}

TEST_F(XlsModule, LoopRowsRunsEachRowUpToTheMaximum)
{
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row\n#xls_row\n#xls_row\n#xls_row\n#xls_row\n"
                       "#xls_looprows m=2 n=ix er=\"#xls_cell z=seen\""));
    // With m=2 the loop serves rows 0 and 1 and then stops with an information line, not an error.
    // The last row served stays the current one.
    EXPECT_EQ(Book()->Sheet(0).Row(0).Cells.size(), 1u);
    EXPECT_EQ(Book()->Sheet(0).Row(1).Cells.size(), 1u);
    EXPECT_TRUE(Book()->Sheet(0).Row(2).Cells.empty());
    EXPECT_EQ(Of(QStringLiteral("I")), QStringList{QStringLiteral("#xls_looprows, Max (2) reached, loop aborted")});
    EXPECT_EQ(Module()->CurrentRow(), 1);

    // Drops the messages of the first loop, which would otherwise be counted below.
    Lines.clear();
    Run(QStringLiteral("#xls_looprows nex=Y ern=\"#xls_cell z=$XLS_CELL(5)\""));
    // No row has a cell 5, so the command fails on each of the five rows. With nex=Y every failure
    // becomes a warning and the loop goes on.
    EXPECT_EQ(Of(QStringLiteral("W")).size(), 5);
    EXPECT_TRUE(Of(QStringLiteral("W")).value(0).startsWith(
        QStringLiteral("#xls_looprows - exception raised: ")));
    EXPECT_TRUE(Of(QStringLiteral("I")).isEmpty());
}

TEST_F(XlsModule, LoopRowsStopsWhenTheRowCommandReplacesTheWorkbook)
{
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row\n#xls_row"));
    // The row command replaces the very workbook the loop is walking through. The loop has to
    // notice this before it turns to the next row.
    EXPECT_TRUE(RunError(QStringLiteral("#xls_looprows er=#xls_start"))
                    .endsWith(QStringLiteral("#xls_looprows - the workbook was closed or replaced during the loop")));
}

TEST_F(XlsModule, MissingWorkbookSheetOrRowEndsTheLine)
{
    struct TCase
    {
        const char* Code;
        const char* Error;
    };
    // The cases share one interpreter, and the order matters: those that expect no open workbook
    // must come before the first #xls_start. The case with two starts shows that a new workbook
    // also clears the current sheet and row.
    const TCase cases[] = {
        {"#xls_sheet c=A", "#xls_sheet - no workbook open (#xls_start or #xls_load first)"},
        {"#xls_stop fn=/tmp/x.xlsx", "#xls_stop - no workbook open (#xls_start or #xls_load first)"},
        {"#setval n=1 z=$XLS_COUNT(rows)", "$XLS_COUNT - no workbook open (#xls_start or #xls_load first)"},
        {"#xls_start\n#xls_row", "#xls_row - no current sheet (#xls_sheet first)"},
        {"#xls_start\n#xls_looprows er=#x", "#xls_looprows - no current sheet (#xls_sheet first)"},
        {"#xls_start\n#xls_sheet\n#xls_cell z=1", "#xls_cell - no current row (#xls_row first)"},
        {"#xls_start\n#xls_sheet\n#xls_row\n#xls_start\n#xls_cell z=1", "#xls_cell - no current row (#xls_row first)"},
        {"#setval n=1 z=$XLS_COUNT()", "$XLS_COUNT - Number of Params less 1"},
        {"#setval n=1 z=$XLS_CELL()", "$XLS_CELL - Number of Params less 1"},
        {"#xls_start\n#xls_sheet\n#xls_row\n#xls_cell z=1\n#setval n=1 z=$XLS_CELL(1)",
         "$XLS_CELL - List index out of bounds (1)"},
        {"#xls_start\n#xls_stop", "#xls_stop - no file name (fn): no save dialog can be shown here"},
        {"#xls_load", "#xls_load - no file name (fn): no open dialog can be shown here"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        Lines.clear();
        const QString error = RunError(QString::fromLatin1(c.Code));
        // The raised message may carry a prefix, so only its end is compared, while the log line
        // must match exactly.
        EXPECT_TRUE(error.endsWith(QString::fromLatin1(c.Error))) << error.toStdString();
        EXPECT_EQ(Of(QStringLiteral("E")).value(0), QString::fromLatin1(c.Error));
    }
}

TEST_F(XlsModule, ConditionFalseConsumesTheLine)
{
    // Both N and 0 count as false. The condition is tested before the other checks: the cell line
    // has no current row and still raises nothing.
    Run(QStringLiteral("#xls_start\n#xls_sheet c=T cnd=N\n#xls_cell z=1 cnd=0"));
    EXPECT_EQ(Book()->SheetCount(), 0);
    EXPECT_TRUE(Of(QStringLiteral("E")).isEmpty());
}

}  // namespace
