// Cell types: storing texts, display texts, colours, toggles and lookups.

#include "PageFixture.h"

#include "base/QyrTypes.h"
#include "data/QyrComboHelper.h"

#include <gtest/gtest.h>

using namespace QyrPageCellType;

namespace {
// Stored is the text before the edit and Input the text handed to SetTextChange; Changed is the
// cell's mark expected afterwards.
struct TextCase
{
    TQyrPageCellType Type;
    const char* Stored;
    const char* Input;
    TQyrTextChange Flags;
    const char* Expected;
    bool Changed;
};
} // namespace

// Each type cleans the input in its own way before storing it. Currency drops the thousands point
// and the unit, so "1.234,50 EUR" becomes "1234,50". An integer keeps its sign and digits, so
// "-12a3" becomes "-123". Bool turns "ja" into Y, and empty text or "0" into N. Plain text keeps
// even its outer spaces.
TEST(CellTypes, SetTextChangeNormalises)
{
    const TQyrTextChange always = TQyrTextChange::AlwaysChanged;
    const TQyrTextChange none = TQyrTextChange::None;
    const TextCase cases[] = {
        {ctCurr, "", "1.234,50 EUR", none, "1234,50", true},
        {ctCurr4, "", " -3,1416 ", none, "-3,1416", true},
        {ctCurrInt, "", "12a", none, "12", true},
        {ctInt, "", "-12a3", none, "-123", true},
        {ctBool, "", "ja", none, "Y", true},
        {ctBool, "Y", "", none, "N", true},
        {ctBool2, "", "0", none, "N", true},
        {ctBool, "N", "N", none, "N", false},   // same text: nothing stored, flag follows AAlwaysChanged
        {ctBool, "N", "N", always, "N", true},
        {ctText, "a", "a", none, "a", false},
        {ctText, "", " free text ", none, " free text ", true},
        {ctDate, "", "1.2.2024", none, "1.2.2024", true},
    };
    for (const TextCase& c : cases) {
        // A new page for each case, so no type, text or mark carries over from the one before.
        TPageFixture f;
        f.Col(0)->SetCellType(c.Type);
        TQyrSgCell* cell = f.Cell(0, 0);
        cell->SetText(QString::fromUtf8(c.Stored));
        // Marking the cell and clearing it through the segment gives a known start: a mark found
        // below can only come from SetTextChange.
        cell->SetHasChanged(true);
        f.Seg->SetHasChanged(false);   // clears the cell; the row keeps its mark
        cell->SetTextChange(QString::fromUtf8(c.Input), c.Flags);
        EXPECT_EQ(cell->Text(), QString::fromUtf8(c.Expected)) << int(c.Type) << " " << c.Input;
        EXPECT_EQ(cell->HasChanged(), c.Changed) << int(c.Type) << " " << c.Input;
    }
}

TEST(CellTypes, AChangedFlagIsClearedBySameTextWithoutAlwaysChanged)
{
    TPageFixture f;
    f.Col(0)->SetCellType(ctBool);
    TQyrSgCell* cell = f.Cell(0, 0);
    cell->SetTextChange(QStringLiteral("N"));
    EXPECT_TRUE(cell->HasChanged());
    // The cell's mark speaks for the last call alone. This second N equals the stored text and
    // takes the mark away again, but the row and the grid keep theirs, so a change is still known
    // there.
    cell->SetTextChange(QStringLiteral("N"));
    EXPECT_FALSE(cell->HasChanged());
    EXPECT_TRUE(f.Grid()->GetDataRow(0)->HasChanged());
    EXPECT_TRUE(f.Grid()->HasChanged());
}

TEST(CellTypes, IgnoredCharactersAndLookupCaptions)
{
    TPageFixture f;
    f.Col(0)->CellCharsIgnore = QStringLiteral("-/");
    // The ignored characters are removed wherever they stand, not only at the ends.
    f.Cell(0, 0)->SetTextChange(QStringLiteral("12-34/5"));
    EXPECT_EQ(f.Cell(0, 0)->Text(), QStringLiteral("12345"));

    TQyrComboHelper colors;
    colors.AddGuidItem(QStringLiteral("Grün"), QStringLiteral("G1"));
    colors.AddGuidItem(QStringLiteral("Rot"), QStringLiteral("R1"));
    f.Col(1)->SetCellType(ctLookup);
    f.Col(1)->CellLookupHelper = &colors;
    // With LookupAsText the input is a caption. It is found without regard to case and its key is
    // stored: "rot" finds Rot and stores R1, which the display turns back into Rot.
    f.Cell(1, 0)->SetTextChange(QStringLiteral("rot"), TQyrTextChange::LookupAsText);
    EXPECT_EQ(f.Cell(1, 0)->Text(), QStringLiteral("R1"));
    EXPECT_EQ(f.Cell(1, 0)->GetDisplayText(false), QStringLiteral("Rot"));
    // A caption that no item has leaves the cell empty instead of storing the caption as a key.
    f.Cell(1, 1)->SetTextChange(QStringLiteral("Blau"), TQyrTextChange::LookupAsText);
    EXPECT_EQ(f.Cell(1, 1)->Text(), QString());
    // Without the flag the input is taken as a key.
    f.Cell(1, 2)->SetTextChange(QStringLiteral("Blau"));
    EXPECT_EQ(f.Cell(1, 2)->GetDisplayText(false), QString());   // no item has that key
}

// At most one row of a radio column shows Y. The column is filled from texts with two Y; once row
// 3 gets its Y, the rows above it show N.
TEST(CellTypes, RadioRuleInAGridSegment)
{
    TPageFixture f;
    f.Col(0)->SetCellType(ctRadio);
    f.Fill(0, {QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("N")});
    f.Cell(0, 3)->SetText(QStringLiteral("Y"));
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"N", "N", "N", "Y", "N"}));
    // Storing N in a row that is already N must not disturb the chosen row.
    f.Cell(0, 1)->SetText(QStringLiteral("N"));
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"N", "N", "N", "Y", "N"}));
}

// The display text depends on the type, the alignment, the number format flag and the password
// flag, while the stored text stays the source.
TEST(CellTypes, DisplayTexts)
{
    struct Case
    {
        TQyrPageCellType Type;
        TQyrAlignment Align;
        bool NumFormat;
        bool Password;
        const char* Stored;
        const char* Expected;
    };
    using namespace QyrAlignment;
    // A guid shows three signs in place of its text, and a password one star per character. An
    // IBAN gets a space after each full group of four, even the last, so eight characters end in a
    // space. With the number format a right-aligned integer is grouped in threes, and text that is
    // no number gives -1. For currency the alignment sets the decimals: taDecimal2 makes
    // "1234567,5" end in ",50", while taCenter leaves "12,5" as it is.
    const Case cases[] = {
        {ctGuid, taLeftJustify, false, false, "1F2E", "\u00B0\u00B0\u00B0"},
        {ctIBAN, taLeftJustify, false, false, "ABCDEFGHIJ", "ABCD EFGH IJ"},
        {ctIBAN, taLeftJustify, false, false, "ABCDEFGH", "ABCD EFGH "},
        {ctText, taLeftJustify, false, true, "geheim", "******"},
        {ctInt, taRightJustify, true, false, "1234567", "1 234 567"},
        {ctInt, taRightJustify, true, false, "abc", "-1"},
        {ctInt, taRightJustify, false, false, "1234567", "1234567"},
        {ctCurr, taDecimal2, true, false, "", ""},
        {ctCurr, taDecimal2, true, false, "1234567,5", "1 234 567,50"},
        {ctCurr4, taDecimal4, true, false, "-3,5", "-3,5000"},
        {ctCurr, taCenter, true, false, "12,5", "12,5"},
    };
    for (const Case& c : cases) {
        TPageFixture f;
        f.Col(0)->SetCellType(c.Type);
        f.Col(0)->CellAlignment = c.Align;
        TQyrSgCell* cell = f.Cell(0, 0);
        cell->SetPassword(c.Password);
        cell->SetText(QString::fromUtf8(c.Stored));
        EXPECT_EQ(cell->GetDisplayText(c.NumFormat), QString::fromUtf8(c.Expected)) << c.Stored;
    }
}

TEST(CellTypes, ColourStrings)
{
    struct Case
    {
        const char* Text;
        TQyrCellColor Color;
    };
    using namespace QyrCellColor;
    TPageFixture f;
    TQyrSgCell* cell = f.Cell(0, 0);
    // A colour comes as a number, a name or a palette index after "ix". Outer spaces and the case
    // of "ix" do not matter, and an unknown name such as "blue" gives ccNone.
    for (const Case& c : {Case{" ix3 ", ccIndex}, Case{"2", ccYellow}, Case{"green", ccGreen}, Case{"3", ccRed},
                          Case{"Header", ccHeader}, Case{"blue", ccNone}, Case{"IXz", ccIndex}}) {
        cell->SetCellColorString(QString::fromLatin1(c.Text));
        EXPECT_EQ(cell->CellColor(), c.Color) << c.Text;
    }
    // The number after "ix" picks the palette entry, so " ix3 " gives entry 3. When no number
    // follows, as in "IXz", entry 0 is used.
    cell->SetCellColorString(QStringLiteral(" ix3 "));
    EXPECT_EQ(cell->CellAlphaColor(), PaletteColor(3));
    cell->SetCellColorString(QStringLiteral("IXz"));
    EXPECT_EQ(cell->CellAlphaColor(), PaletteColor(0));
}

// Each toggle steps through a fixed ring. ToggleTodo goes from A to C, R, empty and back to A,
// reads "a" like A and starts at A for an unknown text. ToggleTriEx goes 0, ?, !, and
// ToggleTriPlus goes +, 0, -. ToggleBool turns a true text such as J into N and an empty one into
// Y.
TEST(CellTypes, Toggles)
{
    struct Case
    {
        // A pointer to the member function lets one loop run all the toggles.
        void (TQyrSgCell::*Toggle)();
        const char* Before;
        const char* After;
    };
    const Case cases[] = {
        {&TQyrSgCell::ToggleTodo, "a", "C"},      {&TQyrSgCell::ToggleTodo, "C", "R"},
        {&TQyrSgCell::ToggleTodo, "R", ""},       {&TQyrSgCell::ToggleTodo, "x", "A"},
        {&TQyrSgCell::ToggleTodo, "", "A"},       {&TQyrSgCell::ToggleTriEx, "?", "!"},
        {&TQyrSgCell::ToggleTriEx, "0", "?"},     {&TQyrSgCell::ToggleTriEx, "!", "0"},
        {&TQyrSgCell::ToggleTriPlus, "+", "0"},   {&TQyrSgCell::ToggleTriPlus, "0", "-"},
        {&TQyrSgCell::ToggleTriPlus, "-", "+"},   {&TQyrSgCell::ToggleBool, "J", "N"},
        {&TQyrSgCell::ToggleBool, "", "Y"},
    };
    for (const Case& c : cases) {
        TPageFixture f;
        TQyrSgCell* cell = f.Cell(0, 0);
        cell->SetText(QString::fromUtf8(c.Before));
        (cell->*c.Toggle)();
        EXPECT_EQ(cell->Text(), QString::fromUtf8(c.After)) << c.Before;
        EXPECT_TRUE(cell->HasChanged()) << c.Before;
    }
}

TEST(CellTypes, TogglesGoThroughTheEditEventsAndRespectReadOnly)
{
    TPageFixture f;
    f.Col(0)->SetCellType(ctBool);
    QStringList seen;
    // The handler gets the new text, but the changed mark as it was before the edit. That is why
    // the first toggle reports "before Y 0" and the second "before N 1".
    f.Page.BeforeEdit = [&](const TQyrPageParents& P, QString& AText, bool& AAbort, const QString&, bool AChanged) {
        seen << QStringLiteral("before %1 %2").arg(AText).arg(int(AChanged));
        EXPECT_EQ(P.Cell, f.Cell(0, 0));
        // The entry is added before this check, so the first Y sees a size of 1 and passes. The Y
        // of the third toggle sees 5 and is refused.
        if (AText == QLatin1String("Y") && seen.size() > 1)
            AAbort = true;
    };
    f.Page.AfterEdit = [&](const TQyrPageParents&, QString& AText, bool&, const QString&, bool AChanged) {
        seen << QStringLiteral("after %1 %2").arg(AText).arg(int(AChanged));
    };
    f.Cell(0, 0)->ToggleBool();   // "" -> Y
    f.Cell(0, 0)->ToggleBool();   // Y -> N
    f.Cell(0, 0)->ToggleBool();   // N -> Y, aborted
    // AfterEdit runs even for the aborted toggle and is handed the refused Y, so a handler cannot
    // take its text for the stored one. The cell itself keeps N.
    EXPECT_EQ(seen, QStringList({"before Y 0", "after Y 1", "before N 1", "after N 1", "before Y 1", "after Y 1"}));
    EXPECT_EQ(f.Cell(0, 0)->Text(), QStringLiteral("N"));
    // On a read-only column neither ToggleBool nor SetBool changes the text, and no event is
    // raised: the list stays at six entries.
    f.Col(0)->CellReadOnly = true;
    f.Cell(0, 0)->ToggleBool();
    f.Cell(0, 0)->SetBool(true);
    EXPECT_EQ(f.Cell(0, 0)->Text(), QStringLiteral("N"));
    EXPECT_EQ(seen.size(), 6);
}

TEST(CellTypes, LiveLookupFillsOnFirstUseAndWhenAskedLive)
{
    TPageFixture f;
    f.Col(0)->SetCellType(ctLookupLive);
    TQyrComboHelper own;
    f.Cell(0, 0)->SetLookupHelper(&own);
    int fills = 0;
    f.Page.OnFillLookupLiveEvent = [&](TQyrPage*, TQyrComboHelper* AList, TQyrSgCell* ACell) {
        ++fills;
        EXPECT_EQ(AList, &own);
        EXPECT_EQ(ACell, f.Cell(0, 0));
        // The handler marks the list as filled itself. The plain reads below, with false, then
        // raise no further event.
        AList->SetFilled(true);
    };
    EXPECT_EQ(f.Cell(0, 0)->GetLookupHelper(false), &own);
    EXPECT_EQ(fills, 1);
    f.Cell(0, 0)->GetLookupHelper(false);
    f.Cell(0, 0)->GetDisplayText(false);
    EXPECT_EQ(fills, 1);
    // Asking with true runs the handler again although the list is already filled.
    f.Cell(0, 0)->GetLookupHelper(true);
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(f.Cell(0, 1)->GetLookupHelper(true), nullptr);   // no list of its own
}

TEST(CellTypes, HintDisplayText)
{
    TPageFixture f;
    f.Col(1)->SetWidth(0);
    TQyrSgCell* calc = f.Cell(1, 0);
    calc->SetCommand(QStringLiteral("$SUM()"));
    calc->SetText(QStringLiteral("7"));
    // The first request empties the stored text too, not only the hint. A text set after it is
    // shown as it stands, so the order of these steps matters.
    EXPECT_EQ(calc->GetHintDisplayText(), QString());   // not calculated yet: emptied
    EXPECT_EQ(calc->Text(), QString());
    calc->SetText(QStringLiteral("8"));
    EXPECT_EQ(calc->GetHintDisplayText(), QStringLiteral("8"));
    f.Cell(0, 0)->SetHint(QStringLiteral("tip"));
    EXPECT_EQ(f.Cell(0, 0)->GetHintDisplayText(), QStringLiteral("tip"));
    f.Col(2)->SetCellType(ctBool);
    // In a bool column the hint is read as a truth value: J is shown as x, not as the letter.
    f.Cell(2, 0)->SetHint(QStringLiteral("J"));
    EXPECT_EQ(f.Cell(2, 0)->GetHintDisplayText(), QStringLiteral("x"));
}

TEST(CellTypes, RecalcCellsThroughOnCellCalc)
{
    TPageFixture f;
    f.Cell(0, 0)->SetCommand(QStringLiteral("calc"));
    f.Cell(1, 0)->SetCellColorCommand(QStringLiteral("color"));
    f.Cell(2, 0)->SetCommand(QStringLiteral("link"));
    f.Cell(2, 0)->SetCellType(ctLink);
    f.Grid()->GetCell(QyrGridRowType::rtFooter, 0, 0)->SetCommand(QStringLiteral("foot"));
    f.Grid()->RecalcCells();   // no handler: nothing
    QStringList calls;
    f.Page.OnCellCalc = [&](const TQyrPageParents& P, QString& AText, bool& AAbort, const QString& ACommand, bool) {
        calls << ACommand;
        AText = ACommand + QStringLiteral("!");
        // Only the footer call aborts, so its new text "foot!" must not reach the cell.
        AAbort = P.Row->RowType() == QyrGridRowType::rtFooter;
    };
    f.Grid()->RecalcCells();
    // The cell with only a colour command is asked too, and as it has no text command the handler
    // gets an empty one. The link cell is left out although it has a command.
    EXPECT_EQ(calls, QStringList({"calc", "", "foot"}));
    EXPECT_EQ(f.Cell(0, 0)->Text(), QStringLiteral("calc!"));
    // A calculated text is no edit, so it leaves the cell unmarked.
    EXPECT_FALSE(f.Cell(0, 0)->HasChanged());
    EXPECT_EQ(f.Grid()->GetCell(QyrGridRowType::rtFooter, 0, 0)->Text(), QString());
}

// In these two kinds of segment the cells hold their own type and ignored characters. From the
// column they take over ctButton, but not ctCurr.
TEST(CellTypes, ValueListCellsCarryTheirOwnSettings)
{
    for (TQyrPageSegmentType kind : {TQyrPageSegmentType::stValueList, TQyrPageSegmentType::stSGrid}) {
        TPageFixture f(kind);
        f.Col(0)->SetCellType(ctCurr);
        f.Col(0)->CellCharsIgnore = QStringLiteral("x");
        f.Col(1)->SetCellType(ctButton);
        TQyrSgCell* cell = f.Cell(0, 0);
        EXPECT_EQ(cell->CellType(), ctText);   // not taken from the column
        EXPECT_EQ(f.Cell(1, 0)->CellType(), ctButton);
        cell->SetCharsIgnore(QStringLiteral("-"));
        // Only the cell's own "-" is removed. The "x" set on the column is not applied here, so
        // "x-1" becomes "x1" and not "1".
        cell->SetTextChange(QStringLiteral("x-1"));
        EXPECT_EQ(cell->Text(), QStringLiteral("x1"));
        cell->SetCellType(ctInt);
        EXPECT_EQ(cell->GetCellType(false), ctInt);
    }
    struct Case
    {
        TQyrPageSegmentType Kind;
        bool HeaderFooter;
        TQyrPageCellType Expected;
    };
    // The header cell has its own type ctLink over a ctDate column. In a grid the argument
    // decides: false answers with the column's type, true with the cell's own. In a value list the
    // own type comes back even for false.
    for (const Case& c : {Case{TQyrPageSegmentType::stGrid, false, ctDate}, Case{TQyrPageSegmentType::stGrid, true, ctLink},
                          Case{TQyrPageSegmentType::stValueList, false, ctLink}}) {
        TPageFixture f(c.Kind);
        f.Col(0)->SetCellType(ctDate);
        TQyrSgCell* header = f.Grid()->GetCell(QyrGridRowType::rtHeader, 0, 0);
        header->SetCellType(ctLink);
        EXPECT_EQ(header->GetCellType(c.HeaderFooter), c.Expected) << int(c.Kind) << c.HeaderFooter;
    }
}
