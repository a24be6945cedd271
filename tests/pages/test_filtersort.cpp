// The filter statement and the sort stack of a grid.

#include "PageFixture.h"

#include "data/QyrComboHelper.h"

#include <gtest/gtest.h>

using namespace QyrPageCellType;

namespace {
// Builds one section of a filter statement. ("Ort", "Equal", "Köln") gives the lines [Ort],
// filter=Equal and wert_1=Köln, each ended by CR LF, so that sections can be joined with a plain
// +.
QString Section(const QString& ACaption, const char* AOp, const char* AW1, const char* AW2 = nullptr)
{
    // The three-argument arg() fills the places in a single pass, so a "%1" inside a caption or
    // operand would stay as it is.
    QString s = QStringLiteral("[%1]\r\nfilter=%2\r\nwert_1=%3\r\n").arg(ACaption, QString::fromUtf8(AOp),
                                                                        QString::fromUtf8(AW1));
    // Null leaves the wert_2 line out, while "" writes it with an empty value. The "Between" case
    // with "10" and "" needs that difference.
    if (AW2)
        s += QStringLiteral("wert_2=%1\r\n").arg(QString::fromUtf8(AW2));
    return s;
}
} // namespace

TEST(GridFilter, OperatorsByFamily)
{
    struct Case
    {
        TQyrPageCellType Type;
        const char* Op;
        const char* W1;
        const char* W2;
        QStringList Values;
        QStringList Passing;
    };
    // An empty Passing list means that no row may be shown. An unknown operator hides every row of
    // a text or number column but none of a ctMemo column. An empty "Start" operand matches
    // nothing, "Between" includes both bounds, and a blank ctBool cell counts as N.
    const Case cases[] = {
        {ctText, "List", "A,B,C", nullptr, {"B", "", "D"}, {"B"}},
        {ctText, "ListCi", "A,B,C", nullptr, {"b", "d"}, {"b"}},
        {ctText, "Start", "", nullptr, {"a", ""}, {}},
        {ctText, "Start", "Ab", nullptr, {"Abc", "abc"}, {"Abc"}},
        {ctText, "StartCi", "ab", nullptr, {"ABC", "xab"}, {"ABC"}},
        {ctText, "empty", "", nullptr, {"x", "", "y"}, {""}},
        {ctText, "notempty", "", nullptr, {"x", ""}, {"x"}},
        {ctText, "Equal", "x", nullptr, {"x", "X"}, {"x"}},
        {ctText, "EqualCi", "x", nullptr, {"x", "X", "y"}, {"x", "X"}},
        {ctText, "Part", "b", nullptr, {"abc", "ABC"}, {"abc"}},
        {ctText, "PartCi", "b", nullptr, {"abc", "ABC", "x"}, {"abc", "ABC"}},
        {ctText, "v1orv2", "a", "b", {"a", "b", "c"}, {"a", "b"}},
        {ctText, "equal", "a", nullptr, {"a"}, {}},   // names are exact
        {ctText, ">", "a", nullptr, {"b"}, {}},       // unknown to the text family
        {ctCurr, "Between", "10", "20", {"10", "15", "20", "9,99", ""}, {"10", "15", "20"}},
        {ctCurr, "Between", "10", "", {"10", "15"}, {}},
        {ctCurr, "Equal", "abc", nullptr, {"abc", "1"}, {}},
        {ctCurr, ">=", "2,5", nullptr, {"2,5", "2,49", "100"}, {"2,5", "100"}},
        {ctInt, "<", "0", nullptr, {"-1", "0", "x"}, {"-1"}},
        {ctCurr, "empty", "", nullptr, {"", "1"}, {""}},
        {ctCurr, "Part", "5", nullptr, {"15", "7"}, {"15"}},   // text operators need numbers
        {ctCurr, "Bogus", "5", nullptr, {"5"}, {}},
        {ctBool, "Equal", "J", nullptr, {"Y", "1", "N", ""}, {"Y", "1"}},
        {ctBool, "Equal", "N", nullptr, {"Y", "N", ""}, {"N", ""}},
        {ctDate, ">", "01.02.2024", nullptr, {"02.02.2024", "31.01.2024", "kein"}, {"02.02.2024"}},
        {ctDate, "Part", "2024", nullptr, {"01.02.2024"}, {}},
        {ctDate, "Between", "01.01.2024", "31.12.2024", {"15.06.2024", "01.01.2025"}, {"15.06.2024"}},
        {ctLookupLive, "Equal", "x", nullptr, {"a", "b"}, {"a", "b"}},   // no family: filters nothing
        {ctMemo, "Bogus", "x", nullptr, {"a"}, {"a"}},
    };
    for (const Case& c : cases) {
        TPageFixture f;
        f.Col(0)->SetCellType(c.Type);
        f.Fill(0, c.Values);
        f.Grid()->SetFilterStatement(Section(QStringLiteral("Col 0"), c.Op, c.W1, c.W2));
        EXPECT_EQ(f.DisplayTexts(0), c.Passing) << int(c.Type) << " " << c.Op << " " << c.W1;
        // Filtering only narrows the display: "Between" 10 and 20 shows three rows while all five
        // stay in the data.
        EXPECT_EQ(f.Grid()->RowCount(QyrGridRowType::rtData), c.Values.size());
    }
}

// Sections for different columns must all hold: row 0 fails on Bonn, row 1 on "b", and only row 2
// passes both. The third section names a header text that the caption "Ort" has replaced, so it
// must be ignored; if applied, "nirgends" would hide row 2 as well.
TEST(GridFilter, SectionsByCaptionOrHeaderTextAndRenumbering)
{
    TPageFixture f;
    f.Col(1)->Caption = QStringLiteral("Ort");
    f.Fill(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    f.Fill(1, {QStringLiteral("Bonn"), QStringLiteral("Bonn"), QStringLiteral("Köln")});
    // Column 0 under its header text, column 1 under its caption (not "Col 1").
    f.Grid()->SetFilterStatement(Section(QStringLiteral("Col 0"), "Equal", "a") +
                                 Section(QStringLiteral("Ort"), "Equal", "Köln") +
                                 Section(QStringLiteral("Col 1"), "Equal", "nirgends"));
    ASSERT_EQ(f.Grid()->RowCount(QyrGridRowType::rtDisplayData), 1);
    // The display hands out the data row itself, not a copy. Its RowIndex is therefore rewritten
    // to the display position, here from 2 to 0, until the filter is lifted.
    EXPECT_EQ(f.Grid()->DisplayRow(0), f.Grid()->GetDataRow(2));
    EXPECT_EQ(f.Grid()->DisplayRow(0)->RowIndex(), 0);
    EXPECT_TRUE(f.Grid()->IsFiltered());

    // A filter of blanks shows all rows again, numbered as data rows.
    f.Grid()->SetFilterStatement(QStringLiteral("   "));
    EXPECT_FALSE(f.Grid()->IsFiltered());
    EXPECT_EQ(f.Grid()->RowCount(QyrGridRowType::rtDisplayData), 3);
    EXPECT_EQ(f.Grid()->GetDataRow(2)->RowIndex(), 2);
    // The statement is kept as it was given, so a non-empty text does not prove that a filter is
    // active; IsFiltered tells that.
    EXPECT_EQ(f.Grid()->FilterStatement(), QStringLiteral("   "));
}

// The cells hold the keys, but the operand is compared with the caption: "grü" is found in "Grün",
// never in "G1". The cell text remains the key.
TEST(GridFilter, LookupColumnsFilterOnTheCaption)
{
    TPageFixture f;
    TQyrComboHelper colors;
    colors.AddGuidItem(QStringLiteral("Grün"), QStringLiteral("G1"));
    colors.AddGuidItem(QStringLiteral("Rot"), QStringLiteral("R1"));
    f.Col(0)->SetCellType(ctLookup);
    f.Col(0)->CellLookupHelper = &colors;
    f.Fill(0, {QStringLiteral("R1"), QStringLiteral("G1")});
    f.Grid()->SetFilterStatement(Section(QStringLiteral("Col 0"), "PartCi", "grü"));
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"G1"}));
}

TEST(GridFilter, SelectAllMarksOnlyFilteredRowsAndNoneClearsAll)
{
    TPageFixture f;
    f.Grid()->SelectionColumn = 2;
    for (int r = 0; r < 10; ++r)
        f.Cell(0, r)->SetText(r == 3 || r == 7 ? QStringLiteral("x") : QStringLiteral("y"));
    f.Grid()->SetFilterStatement(Section(QStringLiteral("Col 0"), "Equal", "x"));
    // The header button 'A' writes "Y" into the selection column of the displayed rows, here 3 and
    // 7, and marks those cells as changed.
    f.Seg->SegHeaderButtonClick(u'A');
    int selected = 0;
    for (int r = 0; r < 10; ++r)
        selected += f.Cell(2, r)->Text() == QLatin1String("Y");
    EXPECT_EQ(selected, 2);
    EXPECT_TRUE(f.Cell(2, 3)->HasChanged());
    // The filter is still set here, yet clearing must also reach the eight hidden rows.
    f.Seg->GridSellectAll(false);
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(f.Cell(2, r)->Text(), QStringLiteral("N")) << r;
}

// The stack lists "column=direction" with the newest entry first. A first click sorts down, and a
// second click on the top column flips its entry in place instead of adding another.
TEST(GridSort, StackAfterHeaderClicks)
{
    TPageFixture f(TQyrPageSegmentType::stGrid, 6);
    f.Col(2)->ToggleSort();
    f.Col(5)->ToggleSort();
    EXPECT_EQ(f.Grid()->Columns()->SortStack(), QStringList({"5=D", "2=D"}));
    // Only the top column reports a direction; column 2 reads sdNone although "2=D" is still in
    // the stack and breaks ties.
    EXPECT_EQ(f.Col(2)->SortDirection, TQyrSortDirection::sdNone);
    EXPECT_EQ(f.Col(5)->SortDirection, TQyrSortDirection::sdDown);
    f.Col(5)->ToggleSort();
    EXPECT_EQ(f.Grid()->Columns()->SortStack(), QStringList({"5=U", "2=D"}));
    EXPECT_EQ(f.Col(5)->SortDirection, TQyrSortDirection::sdUp);
    // Adding a column with sdNone removes its entry.
    f.Grid()->Columns()->AddSortStack(2, TQyrSortDirection::sdNone);
    EXPECT_EQ(f.Grid()->Columns()->SortStack(), QStringList({"5=U"}));
}

// sdDown puts the smallest value first, sdUp the largest.
TEST(GridSort, RowOrderByTypeDirectionAndStack)
{
    struct Case
    {
        TQyrPageCellType Type;
        TQyrSortDirection Dir;
        QStringList Values;
        QStringList Sorted;
    };
    using namespace QyrSortDirection;
    // The same three values sort as 1,5 / 9 / 10 by number but as 1,5 / 10 / 9 by text. "Äpfel"
    // belongs between "a" and "b", which a comparison of character codes would not give. A ctCurr4
    // text that is no number comes first.
    const Case cases[] = {
        {ctCurr, sdDown, {"10", "1,5", "9"}, {"1,5", "9", "10"}},
        {ctCurr, sdUp, {"10", "1,5", "9"}, {"10", "9", "1,5"}},
        {ctCurr4, sdDown, {"0,0002", "0,0001", "x"}, {"x", "0,0001", "0,0002"}},
        {ctText, sdDown, {"10", "1,5", "9"}, {"1,5", "10", "9"}},
        {ctText, sdDown, {"b", "Äpfel", "a", "Zebra"}, {"a", "Äpfel", "b", "Zebra"}},
        {ctDate, sdDown, {"03.01.2024", "01.01.2024 12:00:00", "01.01.2024 08:00:00"},
         {"01.01.2024 08:00:00", "01.01.2024 12:00:00", "03.01.2024"}},
    };
    for (const Case& c : cases) {
        TPageFixture f;
        f.Col(0)->SetCellType(c.Type);
        f.Fill(0, c.Values);
        f.Grid()->Columns()->AddSortStack(0, c.Dir);
        EXPECT_EQ(f.DisplayTexts(0), c.Sorted) << int(c.Type);
        // Sorting moves the data rows themselves and numbers them anew, so index and position
        // agree afterwards.
        EXPECT_EQ(f.Grid()->GetDataRow(2)->RowIndex(), 2);
    }
}

TEST(GridSort, EqualKeysKeepTheirOrderAndOlderEntriesBreakTies)
{
    TPageFixture f;
    f.Fill(0, {"b", "a", "b", "a", "B"});
    f.Fill(1, {"1", "2", "3", "4", "5"});
    f.Col(0)->ToggleSort();
    // Column 0 orders a, a, b, b, B, and within equal keys the rows keep their earlier order: 2
    // before 4, 1 before 3.
    EXPECT_EQ(f.DisplayTexts(1), QStringList({"2", "4", "1", "3", "5"}));
    f.Col(1)->SetCellType(ctInt);
    f.Grid()->Columns()->AddSortStack(1, TQyrSortDirection::sdUp);
    // Column 0 returns to the top and column 1 becomes the tie-breaker, largest first. The a rows
    // give 4, 2. "B" equals "b", so the rest gives 5, 3, 1; a case-sensitive key would keep 5
    // apart from 3 and 1.
    f.Grid()->Columns()->AddSortStack(0, TQyrSortDirection::sdDown);
    EXPECT_EQ(f.DisplayTexts(1), QStringList({"4", "2", "5", "3", "1"}));
}

// The hidden row "1" is sorted too and becomes data row 0, while the display indexes count only
// the four rows shown, 0 to 3.
TEST(GridSort, FilteredRowsSortWithTheData)
{
    TPageFixture f;
    f.Col(0)->SetCellType(ctInt);
    f.Fill(0, {"5", "1", "4", "2", "3"});
    f.Grid()->SetFilterStatement(Section(QStringLiteral("Col 0"), ">", "1"));
    f.Grid()->Columns()->AddSortStack(0, TQyrSortDirection::sdDown);
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"2", "3", "4", "5"}));
    EXPECT_EQ(f.Grid()->DisplayRow(3)->RowIndex(), 3);
    EXPECT_EQ(f.Grid()->GetDataRow(0)->GetCell(0)->Text(), QStringLiteral("1"));
}

// Keys and captions are in opposite order: by key "A" would lead, by caption "Auto" (key "Z")
// comes before "Zug".
TEST(GridSort, LookupsSortByCaption)
{
    TPageFixture f;
    TQyrComboHelper list;
    list.AddGuidItem(QStringLiteral("Zug"), QStringLiteral("A"));
    list.AddGuidItem(QStringLiteral("Auto"), QStringLiteral("Z"));
    f.Col(0)->SetCellType(ctLookup);
    f.Col(0)->CellLookupHelper = &list;
    f.Fill(0, {"A", "Z"});
    f.Grid()->Columns()->AddSortStack(0, TQyrSortDirection::sdDown);
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"Z", "A"}));
}
