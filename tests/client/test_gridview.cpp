// The grid on screen offscreen: Qt keys and clicks reach the model, the
// inline editors appear where the model opens them, the lookup list fills a
// real combo box, the filter dialog answers Ok, Abort and Escape, and one
// screenshot of a filtered, sorted grid with a selection and an open editor.

#include "ClientTestApp.h"

#include "base/QyrError.h"
#include "client/QyrComboBoxAdapter.h"
#include "client/QyrGridView.h"
#include "client/QyrPageView.h"
#include "client/frmQyrFilter.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <iostream>

namespace {
using namespace QyrPageCellType;
constexpr auto rtDisplay = TQyrGridRowType::rtDisplayData;

// Shows a page with a single grid segment of eight articles and five columns in a real window. A
// test clicks or types into the widgets and then reads the grid model, or changes the model and
// looks at the widgets. Clicks are aimed at rectangles which the grid stores while painting, so
// the window must be exposed before the first click and repainted after changes.
struct GridView : ::testing::Test
{
    QApplication& app = ClientApp();
    // False means no empty entry in front: the list holds just the three colours. It is declared
    // before the page, so it outlives the grid column that points to it.
    TQyrComboHelper colours{false};
    TQyrPage page;
    TQyrPageSegment* seg = nullptr;
    TQyrSimpleGrid* grid = nullptr;
    // Declared after the page, so the window and the view in it are destroyed before the model
    // they show.
    std::unique_ptr<QWidget> host;
    TQyrPageView* view = nullptr;

    void SetUp() override
    {
        // Other tests of this program apply styles of their own.
        TQyrTheme::Load(QStringLiteral(QYR_STYLE_DIR), QString(), {}).Apply();
        colours.AddGuidItem(QStringLiteral("Rot"), QStringLiteral("r"));
        colours.AddGuidItem(QStringLiteral("Grün"), QStringLiteral("g"));
        colours.AddGuidItem(QStringLiteral("Blau"), QStringLiteral("b"));
        TQyrPagePrimaryDiv* div = page.PrimaryDivs()->Add();
        div->SetSize(420);
        TQyrPageCategory* cat = div->Categories()->Add();
        cat->SetCaption(QStringLiteral("Lager"));
        cat->SetSize(400);
        cat->SetOpened(true);
        seg = cat->Segments()->Add();
        seg->SetSegmentType(TQyrPageSegmentType::stGrid);
        seg->SetHeader(QStringLiteral("Artikel"));
        seg->SetButtons(QStringLiteral("F"));
        seg->SetSegRight(TQyrRight::brWrite);
        grid = seg->Grid();
        TQyrSgColumns* cols = grid->Columns();
        // The tests address the columns by index: 0 nr, 1 name, 2 preis, 3 farbe, 4 aktiv.
        cols->AddColumn("nr", "Nr", "", false, true, 36, 0)->SetCellType(ctInt);
        cols->AddColumn("name", "Name", "", false, true, 110, 0);
        cols->AddColumn("preis", "Preis", "", false, true, 90, 0)->SetCellType(ctCurr);
        cols->Item(2)->CellAlignment = TQyrAlignment::taDecimal2;
        cols->AddColumn("farbe", "Farbe", "", false, true, 80, 0)->SetCellType(ctLookup);
        cols->Item(3)->CellLookupHelper = &colours;
        cols->AddColumn("aktiv", "Aktiv", "", false, true, 40, 0)->SetCellType(ctBool);
        for (int c = 0; c < cols->Count(); ++c)
            grid->GetCell(TQyrGridRowType::rtHeader, c, 0)->SetShowSort(true);
        const char* names[] = {"Schraube", "Mutter", "Dübel", "Nagel", "Winkel", "Haken", "Scheibe", "Bolzen"};
        const char* keys[] = {"r", "g", "b"};
        // The values follow from the row number. Prices run from "2,5" in row 0 (3*0+2) to "23,5"
        // in row 7 (3*7+2), the colour keys repeat r, g, b, so green falls on rows 1, 4 and 7, and
        // odd rows are active.
        for (int r = 0; r < 8; ++r) {
            grid->GetDataCells(0, r)->SetText(QString::number(r + 1));
            grid->GetDataCells(1, r)->SetText(QString::fromUtf8(names[r]));
            grid->GetDataCells(2, r)->SetText(QStringLiteral("%1,5").arg(3 * r + 2));
            grid->GetDataCells(3, r)->SetText(QString::fromLatin1(keys[r % 3]));
            grid->GetDataCells(4, r)->SetText(r % 2 ? "Y" : "N");
            for (int c = 0; c < 5; ++c)
                grid->GetDataCells(c, r)->SetCellType(cols->Item(c)->CellType());
        }
        grid->GridHeaderLineBreak();
        host = std::make_unique<QWidget>();
        host->resize(640, 460);
        view = TQyrPageView::Place(page, host.get());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    // The hook is static and the test's lambda captures locals by reference, so it must not
    // survive the test.
    void TearDown() override { TFrmQyrFilter::OnShown = nullptr; }

    TQyrGridView* GridWidget() { return view->GridView(seg); }
    // Takes display coordinates: ARow counts the rows as filtered and sorted, not as stored.
    void ClickCell(int ACol, int ARow)
    {
        GridWidget()->Desk()->repaint();   // the rectangles of what shows now
        const QPoint p = grid->GetCell(rtDisplay, ACol, ARow)->DisplayRect().center().toPoint();
        QTest::mouseClick(GridWidget()->Desk(), Qt::LeftButton, Qt::NoModifier, p);
    }
};

TEST_F(GridView, KeysAndEditorsThroughQt)
{
    TQyrGridView* w = GridWidget();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(grid->GetCell(rtDisplay, 2, 1)->DisplayRect().width(), 5);
    ClickCell(2, 1);
    EXPECT_TRUE(w->hasFocus());
    EXPECT_EQ(grid->SelectedRow, 1);
    EXPECT_EQ(grid->SelectedCol, 2);
    // A digit opens the edit with the caret at its end; Enter stores and moves down.
    QTest::keyClick(w, Qt::Key_7);
    ASSERT_TRUE(w->EditWidget()->isVisible());
    // The cell held "5,5"; the typed digit replaces that text instead of being added to it.
    EXPECT_EQ(w->EditWidget()->text(), "7");
    // The price column's editor refuses the letter, so only the 5 is added to the 7 and "75" is
    // stored.
    QTest::keyClicks(w->EditWidget(), "x5");
    QTest::keyClick(w->EditWidget(), Qt::Key_Return);
    EXPECT_FALSE(w->EditWidget()->isVisible());
    EXPECT_EQ(grid->GetCell(rtDisplay, 2, 1)->Text(), "75");
    EXPECT_EQ(grid->SelectedRow, 2);
    EXPECT_TRUE(w->hasFocus());

    // Tab on the last cell stays in the grid; the click toggled the bool.
    ClickCell(4, 7);
    // Row 7 is odd and started as "Y", so one click gives "N". It is also the last row and column,
    // so Tab has nowhere to go.
    EXPECT_EQ(grid->GetCell(rtDisplay, 4, 7)->Text(), "N");
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedCol, 4);
    EXPECT_EQ(grid->SelectedRow, 7);
    EXPECT_TRUE(w->hasFocus());
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(grid->GetCell(rtDisplay, 4, 7)->Text(), "Y");

    // Enter on a lookup cell: the combo shows the captions and stores the key.
    ClickCell(3, 0);
    // Row 0 holds the key "r", the first entry, hence index 0 in the opened list.
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_TRUE(w->ComboWidget()->isVisible());
    TQyrComboBoxAdapter combo(*w->ComboWidget());
    EXPECT_EQ(combo.Items(), QStringList({"Rot", "Grün", "Blau"}));
    EXPECT_EQ(combo.ItemIndex(), 0);
    combo.SetItemIndex(2);
    // Closing the list ends the edit. The cell then holds the key "b", not the caption "Blau" that
    // the user saw.
    w->ComboWidget()->hidePopup();
    EXPECT_FALSE(w->ComboWidget()->isVisible());
    EXPECT_EQ(grid->GetCell(rtDisplay, 3, 0)->Text(), "b");

    // Two header clicks sort down, then up.
    w->Desk()->repaint();
    // The point is computed once and used for both clicks, as sorting moves rows but not the
    // header.
    const QPoint header = grid->GetCell(TQyrGridRowType::rtHeader, 1, 0)->DisplayRect().center().toPoint();
    QTest::mouseClick(w->Desk(), Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_EQ(grid->GetCell(rtDisplay, 1, 0)->Text(), "Bolzen");
    QTest::mouseClick(w->Desk(), Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_EQ(grid->GetCell(rtDisplay, 1, 0)->Text(), "Winkel");
}

TEST(ComboBoxAdapter, LookupListCasesOnAQtComboBox)
{
    ClientApp();
    QComboBox box;
    TQyrComboBoxAdapter adapter(box);
    TQyrComboHelper withEmpty(true);
    // Each entry is key=caption. Three entries and the empty one in front make four.
    withEmpty.FillFromValueList({"a=Alpha", "b=Beta", "c=Gamma"});
    EXPECT_EQ(withEmpty.Count(), 4);
    withEmpty.FillComboBox(&adapter);
    EXPECT_EQ(box.count(), 4);
    EXPECT_TRUE(withEmpty.SetGuid(&adapter, ""));
    EXPECT_EQ(box.currentIndex(), 0);
    // An unknown key is reported as false; with an empty entry in the list the selection stands on
    // that entry.
    EXPECT_FALSE(withEmpty.SetGuid(&adapter, "zz"));
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(withEmpty.SetGuid(&adapter, "B"));   // keys ignore case
    EXPECT_EQ(box.currentText(), "Beta");
    EXPECT_EQ(withEmpty.GetGuid(&adapter), "b");
    EXPECT_EQ(withEmpty.GetName(&adapter), "Beta");

    TQyrComboHelper plain(false);
    plain.FillFromValueList({"a=Alpha", "b=Beta"});
    // Refilling replaces the old list: Alpha is now at 0 and Beta at 1, without the empty entry.
    EXPECT_TRUE(plain.FillAndSet(&adapter, "a"));
    EXPECT_EQ(box.currentText(), "Alpha");
    EXPECT_FALSE(plain.SetGuid(&adapter, "zz"));
    // Without an empty entry there is nothing to fall back to, so an unknown key clears the
    // selection.
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(plain.GetGuid(&adapter), "");
    // With nothing selected the two getters differ: the key comes back empty, but asking for the
    // name throws.
    EXPECT_THROW(plain.GetName(&adapter), EQyrError);
    EXPECT_TRUE(plain.FillAndSetName(&adapter, "beta"));
    EXPECT_EQ(box.currentIndex(), 1);
}

TEST_F(GridView, FilterDialogOkAbortEscapeAndTheScreenshot)
{
    grid->SetFilterStatement("[Name]\nfilter=PartCi\nwert_1=e\n");
    // Read back from the grid rather than taken from the literal above, so the comparisons don't
    // depend on how the grid words its statement.
    const QString before = grid->FilterStatement();
    const int shown = grid->DisplayCount();
    // Fetches the button again for each click instead of keeping a pointer across dialogs.
    auto headerButton = [&] { return view->HeaderButtons(seg).at(0); };

    // Abort, then Escape, then Clear all + Abort: the target keeps its filter.
    int rows = -1;
    // The hook runs while the dialog is open and has to close it, because the click on the header
    // button returns only afterwards. The -1 would remain if the hook never ran.
    TFrmQyrFilter::OnShown = [&](TFrmQyrFilter& D) {
        rows = D.Model().FilterGrid()->RowCount(TQyrGridRowType::rtData);
        QTest::mouseClick(D.BtnAbort(), Qt::LeftButton);
    };
    QTest::mouseClick(headerButton(), Qt::LeftButton);
    // The dialog lists one row for each of the grid's five columns.
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(grid->FilterStatement(), before);
    TFrmQyrFilter::OnShown = [&](TFrmQyrFilter& D) { QTest::keyClick(&D, Qt::Key_Escape); };
    QTest::mouseClick(headerButton(), Qt::LeftButton);
    EXPECT_EQ(grid->FilterStatement(), before);
    TFrmQyrFilter::OnShown = [&](TFrmQyrFilter& D) {
        QTest::mouseClick(D.BtnClearAll(), Qt::LeftButton);
        QTest::mouseClick(D.BtnAbort(), Qt::LeftButton);
    };
    QTest::mouseClick(headerButton(), Qt::LeftButton);
    EXPECT_EQ(grid->DisplayCount(), shown);

    // Ok with the colour set to "=" g: the rows of both tests remain.
    TFrmQyrFilter::OnShown = [&](TFrmQyrFilter& D) {
        // Row 3 of the dialog stands for column 3, Farbe. The value is entered as the caption
        // "Grün", though the cells hold the key "g"; green are rows 1, 4 and 7, hence the three
        // names below.
        TQyrSimpleGrid* fg = D.Model().FilterGrid();
        fg->GetDataCells(TQyrGridFilterDialog::colOperator, 3)->SetText("Equal");
        fg->GetDataCells(TQyrGridFilterDialog::colWert1, 3)->SetText("Grün");
        QTest::mouseClick(D.BtnOk(), Qt::LeftButton);
    };
    QTest::mouseClick(headerButton(), Qt::LeftButton);
    EXPECT_TRUE(grid->FilterStatement().contains("[Farbe]"));
    QStringList names;
    for (int r = 0; r < grid->DisplayCount(); ++r)
        names << grid->GetCell(rtDisplay, 1, r)->Text();
    EXPECT_EQ(names, QStringList({"Mutter", "Winkel", "Bolzen"}));

    // Sorted by price descending, a selection and an open editor.
    TQyrGridView* w = GridWidget();
    // The first toggle sorts upwards, the second downwards, so Bolzen with "23,5" comes first,
    // before Winkel with "14,5" and Mutter with "5,5".
    grid->Columns()->Item(2)->ToggleSort();
    grid->Columns()->Item(2)->ToggleSort();
    grid->Repaint();
    ClickCell(1, 0);
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_TRUE(w->EditWidget()->isVisible());
    // Gives the event loop time to paint the opened editor before the window is grabbed.
    QTest::qWait(50);
    const QString png = QStringLiteral(QYR_SCREENSHOT_DIR "/grid_view.png");
    ASSERT_TRUE(host->grab().save(png)) << png.toStdString();
    std::cout << "screenshot: " << png.toStdString() << std::endl;
}
} // namespace
