// The rules of the page controls, without widgets: the dock's flow, the
// button's enabling, the check box value, the edit's key filter and date
// letters, the combo box's Tab, and the header button glyphs.

#include "pages/QyrButton.h"
#include "pages/QyrButtonDock.h"
#include "pages/QyrCheckBox.h"
#include "pages/QyrComboBox.h"
#include "pages/QyrEdit.h"
#include "pages/QyrPageUtils.h"
#include "pages/QyrRecordingCanvas.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

using namespace QyrPageCellType;

namespace {

// The leading true marks an item that takes part in the flow. The tag is 0 and the position empty
// until the dock sets it.
std::vector<TQyrDockItem> Buttons(std::initializer_list<double> AWidths)
{
    std::vector<TQyrDockItem> items;
    for (double w : AWidths)
        items.push_back({true, w, 0, {}});
    return items;
}

TEST(ButtonDock, HeightsFollowTheRows)
{
    struct TCase
    {
        double Width;
        std::vector<TQyrDockItem> Items;
        double Height;
    };
    // The height is 8 plus 35 for each row: 8 when empty, then 43, 78 and 113. Each button starts
    // 94 after the one before it, its width of 90 and a gap of 4.
    const TCase cases[] = {
        {400, {}, 8},
        {400, Buttons({90}), 43},
        {400, Buttons({90, 90, 90}), 43},         // 8, 102, 196: the last ends at 290 + 4 < 392
        {400, Buttons({90, 90, 90, 90, 90}), 78},  // the fifth would end at 474 + 4
        // The flow rule holds over the example of 78: in a dock 200 wide the
        // second button (102 + 90 + 4 > 192) already starts row 2.
        {200, Buttons({90, 90, 90}), 113},
    };
    for (const TCase& c : cases) {
        TQyrButtonDock dock;
        // A copy, because PlaceControls writes the positions into the items and the table is
        // constant.
        auto items = c.Items;
        dock.PlaceControls(items, c.Width);
        EXPECT_EQ(dock.Height(), c.Height) << "width " << c.Width << ", " << items.size() << " items";
    }
}

TEST(ButtonDock, PlacesInRowsAndKeepsOtherChildren)
{
    TQyrButtonDock dock;
    std::vector<TQyrDockItem> items = Buttons({90, 90, 90});
    // The foreign child is wider than the dock on purpose. It must neither be moved nor take room
    // in the flow, so the next button stands at 102 as if it were not there.
    items.insert(items.begin() + 1, TQyrDockItem{false, 500, 0, QPointF(3, 3)});
    // After the insertion index 3 is the last button. It would still fit into the first row, so
    // only the tag can move it down.
    items[3].Tag = TQyrButtonDock::NewRowTag;
    dock.PlaceControls(items, 400);
    EXPECT_EQ(items[0].Pos, QPointF(8, 8));
    EXPECT_EQ(items[1].Pos, QPointF(3, 3));  // not a button, edit or check box
    EXPECT_EQ(items[2].Pos, QPointF(102, 8));
    EXPECT_EQ(items[3].Pos, QPointF(8, 43));  // tag 1337 starts a row
    EXPECT_EQ(dock.Height(), 78);
}

TEST(ButtonDock, Tag1337FirstStartsNoEmptyRowAndHeightChangesAreAnnounced)
{
    TQyrButtonDock dock;
    int changes = 0;
    // The handler is set before the first placing, so the step to 43 is the one change counted
    // below.
    dock.OnHeightChange = [&] { ++changes; };
    auto items = Buttons({90});
    items[0].Tag = TQyrButtonDock::NewRowTag;
    dock.PlaceControls(items, 400);
    EXPECT_EQ(items[0].Pos, QPointF(8, 8));
    EXPECT_EQ(dock.Height(), 43);
    dock.PlaceControls(items, 400);
    EXPECT_EQ(changes, 1);  // the same height again is no change
    // The answer tells whether the width is new: 300 is at first, and repeating it is not.
    EXPECT_TRUE(dock.Resize(300));
    EXPECT_FALSE(dock.Resize(300));
}

TEST(Button, OpEnabledOverRightsStatusesAndLetters)
{
    using namespace QyrGridStatus;
    using namespace QyrRight;
    struct TCase
    {
        TQyrRight Right;
        const char* Letters;
        TQyrGridStatus Status;
        bool Enabled;
    };
    // Two conditions must both hold: the right is brWrite, and the letters contain one for the
    // status. Browse needs b, changed c and editing e, while a failed check accepts p or f.
    // Without the write right even the full set of letters does not help.
    const TCase cases[] = {
        {brWrite, "bc", gsBrowse, true},       {brWrite, "bc", gsChanged, true},
        {brWrite, "bc", gsEditing, false},     {brWrite, "bc", gsCheckFailed, false},
        {brRead, "bcepf", gsBrowse, false},    {brNone, "bcepf", gsChanged, false},
        {brWrite, "e", gsEditing, true},       {brWrite, "p", gsCheckFailed, true},
        {brWrite, "f", gsCheckFailed, true},   {brWrite, "B", gsBrowse, false},  // exact, lower case
        {brWrite, "", gsBrowse, false},
    };
    for (const TCase& c : cases) {
        TQyrButton button;
        button.Right = c.Right;
        button.StatusEnabled = QString::fromLatin1(c.Letters);
        EXPECT_EQ(button.OpEnabled(c.Status), c.Enabled) << c.Letters << " status " << int(c.Status);
        // Asking also stores the answer in the button, so OpEnabled is not a mere query.
        EXPECT_EQ(button.Enabled, c.Enabled);
    }
}

TEST(CheckBox, ValueReadsAndWritesTruth)
{
    const std::pair<const char*, bool> cases[] = {
        {"j", true}, {"Ja", true}, {"Y", true}, {"1", true}, {"N", false}, {"", false}, {"x", false}, {"0", false},
    };
    for (const auto& [text, checked] : cases) {
        TQyrCheckBox box;
        // Starts from the opposite state, so a SetValue that did nothing would be noticed.
        box.Checked = !checked;
        box.SetValue(QString::fromUtf8(text));
        EXPECT_EQ(box.Checked, checked) << text;
        // The value read back is in one form only: "Ja", "j" and "1" all come back as Y, and
        // unknown texts as N.
        EXPECT_EQ(box.Value(), checked ? "Y" : "N");
    }
}

// Types a string into an edit key by key, the way the widget hands keys on.
QString Type(TQyrEdit& AEdit, const QString& AKeys)
{
    for (QChar ch : AKeys) {
        QChar key = ch;
        // KeyDown takes the key by reference and swallows it by setting it to null. The copy is
        // needed because the loop variable has to stay the typed key.
        AEdit.KeyDown(0, key);
        // The edit lets the backspace through without acting on it, so the removal is done here in
        // place of the widget.
        if (key == u'\b')
            AEdit.Text.chop(1);
        else if (!key.isNull())
            AEdit.Text += key;
    }
    return AEdit.Text;
}

TEST(Edit, KeyFilterPerDataType)
{
    struct TCase
    {
        TQyrPageCellType Type;
        const char* Keys;
        const char* Text;
    };
    // Integer edits accept digits and the minus sign, and currency edits also the comma. A point
    // is dropped there, so "1.5" becomes "15". A date takes digits and points, and ctDateMin also
    // the space and the colon of a time.
    const TCase cases[] = {
        {ctInt, "-12a,5x", "-125"},
        {ctCurr, "-1,5e", "-1,5"},
        {ctCurr4, "1.5", "15"},
        {ctCurrInt, "7,0", "7,0"},
        {ctDate, "1.2.3a-", "1.2.3"},
        {ctDateMin, "1.2.3 10:00", "1.2.3 10:00"},
        {ctText, "abc,-", "abc,-"},
        // Backspace arrives as "\b": an editing key, never swallowed.
        {ctInt, "12\b3", "13"},
        {ctDate, "12\b", "1"},
    };
    for (const TCase& c : cases) {
        TQyrEdit edit;
        edit.DataType = c.Type;
        EXPECT_EQ(Type(edit, QString::fromUtf8(c.Keys)), QString::fromUtf8(c.Text)) << c.Keys;
    }
}

TEST(Edit, DateLettersCountFromTheClock)
{
    // 1 March 2024: yesterday is the leap day.
    const QDateTime now(QDate(2024, 3, 1), QTime(10, 0));
    struct TCase
    {
        QChar Letter;
        const char* Date;
    };
    // Counted in days from the clock: G and Y give -1, H and T 0, M +1, V -2 and the umlaut Ü +2.
    // Both cases of a letter work. The month's end is crossed correctly, as 1 March less two days
    // is 28 February in a leap year.
    const TCase cases[] = {
        {u'G', "29.02.2024"}, {u'g', "29.02.2024"}, {u'Y', "29.02.2024"}, {u'y', "29.02.2024"},
        {u'H', "01.03.2024"}, {u'h', "01.03.2024"}, {u'T', "01.03.2024"}, {u't', "01.03.2024"},
        {u'M', "02.03.2024"}, {u'm', "02.03.2024"}, {u'V', "28.02.2024"}, {u'v', "28.02.2024"},
        {QChar(0xDC), "03.03.2024"}, {QChar(0xFC), "03.03.2024"},
    };
    for (TQyrPageCellType type : {ctDate, ctDateMin, ctDateSek}) {
        for (const TCase& c : cases) {
            TQyrEdit edit;
            edit.DataType = type;
            // A fixed clock makes the results independent of the day on which the test runs.
            edit.SetClock([&] { return now; });
            // The date replaces the text that was there instead of being added to it.
            edit.Text = QStringLiteral("17");
            QChar key = c.Letter;
            edit.KeyDown(0, key);
            EXPECT_TRUE(key.isNull()) << "the letter is swallowed";
            EXPECT_EQ(edit.Text, QString::fromLatin1(c.Date)) << QString(c.Letter).toStdString();
        }
    }
    // No letters in number edits and plain texts.
    TQyrEdit number;
    number.DataType = ctInt;
    number.SetClock([&] { return now; });
    // Here the key filter drops the letter, as it is no digit, and no date appears.
    EXPECT_EQ(Type(number, QStringLiteral("t")), "");
    TQyrEdit text;
    EXPECT_EQ(Type(text, QStringLiteral("t")), "t");
}

TEST(Edit, EnterAndF12PutDotsIntoDatesAndFilter)
{
    struct TCase
    {
        TQyrPageCellType Type;
        const char* Text;
        int Key;
        const char* Result;
    };
    // Only texts of six or eight characters without dots are split, after the second and the
    // fourth: "010324" becomes "01.03.24". Texts of another length and those with dots stay as
    // they are.
    const TCase cases[] = {
        {ctDate, "010324", Qt::Key_Return, "01.03.24"},
        {ctDate, "01032024", Qt::Key_Enter, "01.03.2024"},
        {ctDateSek, "01032024", Qt::Key_F12, "01.03.2024"},
        {ctDate, "01.03.24", Qt::Key_Return, "01.03.24"},  // already dotted
        {ctDate, "1.3.2024", Qt::Key_Return, "1.3.2024"},
        {ctDate, "0103202", Qt::Key_Return, "0103202"},    // 7 characters
        {ctDate, "010324", Qt::Key_Tab, "010324"},          // not a confirming key
        {ctInt, "010324", Qt::Key_Return, "010324"},        // not a date
    };
    for (const TCase& c : cases) {
        TQyrEdit edit;
        edit.DataType = c.Type;
        edit.Text = QString::fromLatin1(c.Text);
        int filtered = 0;
        edit.OnFilter = [&](TQyrEdit& ASender) {
            EXPECT_EQ(&ASender, &edit);
            ++filtered;
        };
        edit.KeyUp(c.Key);
        EXPECT_EQ(edit.Text, QString::fromLatin1(c.Result)) << c.Text;
        // The filter runs once for each confirming key, even when the text was not changed or the
        // edit holds a number.
        EXPECT_EQ(filtered, c.Key == Qt::Key_Tab ? 0 : 1) << c.Text;
    }
}

TEST(ComboBox, TabClosesADroppedListAsEnter)
{
    TQyrComboBox combo;
    // Tab becomes Return only when TabCloses is set, both flags are true and the key is Tab. The
    // calls up to the Down key each break one of these conditions and get their key back
    // unchanged.
    EXPECT_EQ(combo.DialogKey(Qt::Key_Tab, true, true), Qt::Key_Tab);  // TabCloses not set
    combo.TabCloses = true;
    EXPECT_EQ(combo.DialogKey(Qt::Key_Tab, false, true), Qt::Key_Tab);
    EXPECT_EQ(combo.DialogKey(Qt::Key_Tab, true, false), Qt::Key_Tab);
    EXPECT_EQ(combo.DialogKey(Qt::Key_Down, true, true), Qt::Key_Down);
    // The mark stays false through the refused calls and is set only together with the change to
    // Return.
    EXPECT_FALSE(combo.WithTabClosed);
    EXPECT_EQ(combo.DialogKey(Qt::Key_Tab, true, true), Qt::Key_Return);
    EXPECT_TRUE(combo.WithTabClosed);
}

TEST(PageUtils, GlyphTable)
{
    using namespace QyrPageSegmentType;
    // Each letter of a group is looked up on its own and must give the same glyph, so "EeOo"
    // stands for four checks.
    const std::pair<const char*, char16_t> cases[] = {
        {"-", 0xF146}, {"?", 0xF059}, {"Aa", 0xF14A}, {"Cc", 0xF0C5}, {"Dd", 0xF07C}, {"EeOo", 0xF06E},
        {"Ff", 0xF022}, {"Hh", 0xF017}, {"Ii", 0xF0C8}, {"Ll", 0xF14D}, {"Mm", 0xF279}, {"Pp", 0xF328},
        {"Xx", 0xF1C3}, {"Yy", 0xF1C1},
    };
    for (const auto& [letters, glyph] : cases)
        for (const char* l = letters; *l; ++l)
            EXPECT_EQ(TQyrPageUtils::GetButtonText(QChar(*l), stGrid), QString(QChar(glyph))) << *l;
    EXPECT_EQ(TQyrPageUtils::GetButtonText(u'+', stGrid), QString(QChar(0xF055)));
    EXPECT_EQ(TQyrPageUtils::GetButtonText(u'+', stText), QString(QChar(0xF055)));
    // Only the plus has a glyph of its own in a map; the minus is the same in both segments.
    EXPECT_EQ(TQyrPageUtils::GetButtonText(u'+', stMap), QString(QChar(0xF0FE)));
    EXPECT_EQ(TQyrPageUtils::GetButtonText(u'-', stMap), QString(QChar(0xF146)));
    // A character without a glyph gives an empty text, also beyond ASCII, so the table must not be
    // read past its end.
    for (char16_t none : {u'B', u'b', u'Z', u'1', u' ', u'\u00FF', u'\u00C4'})
        EXPECT_EQ(TQyrPageUtils::GetButtonText(QChar(none), stGrid), QString()) << int(none);
}

TEST(PageUtils, SetFontChangesTheFamilyOnlyWhenItDiffers)
{
    TQyrRecordingCanvas canvas;
    TQyrPageUtils::SetFont(canvas, QyrFont::fnNormal);  // Arial already
    EXPECT_TRUE(canvas.Lines().isEmpty());
    // The current font is taken as the start, so only size and weight differ and the family stays
    // Arial.
    TQyrCanvasFont big = canvas.Font();
    big.Size = 15;
    big.Bold = true;
    canvas.SetFont(big);
    TQyrPageUtils::SetFont(canvas, QyrFont::fnIcons);
    TQyrPageUtils::SetFont(canvas, QyrFont::fnIcons);
    TQyrPageUtils::SetFont(canvas, QyrFont::fnFixed);
    // Four calls leave three lines, because the second one for the icon font finds its family
    // already set. Size 15 and bold pass from one family to the next.
    EXPECT_EQ(canvas.Lines(), QStringList({"font Arial 15 bold", "font Font Awesome 5 Free Regular 15 bold",
                                           "font Courier New 15 bold"}));
}

}  // namespace
