// The page view offscreen: divisions, categories and segments built from the
// model, the category toggle, header buttons, the memo, the button dock, the
// task timer, and a handler that rebuilds the page from a button click.

#include "ClientTestApp.h"

#include "base/QyrError.h"
#include "client/QyrButtonDockView.h"
#include "client/QyrButtonView.h"
#include "client/QyrPageView.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <iostream>

namespace {

// One band with two categories side by side: notes (a memo with header
// buttons, and a memo shown only while closed) and actions (a button segment).
struct PageView : ::testing::Test
{
    QApplication& app = ClientApp();  // before any widget
    TQyrPage page;
    TQyrPagePrimaryDiv* div = nullptr;
    TQyrPageCategory* notes = nullptr;
    TQyrPageCategory* actions = nullptr;
    TQyrPageSegment* memo = nullptr;
    TQyrPageSegment* closedOnly = nullptr;
    TQyrPageSegment* buttons = nullptr;
    std::unique_ptr<TQyrPageView> view;

    void Build()
    {
        div = page.PrimaryDivs()->Add();
        div->SetSize(260);
        notes = div->Categories()->Add();
        notes->SetCaption(QStringLiteral("Notizen"));
        notes->SetSize(330);
        actions = div->Categories()->Add();
        actions->SetCaption(QStringLiteral("Aktionen"));
        actions->SetSize(250);
        memo = notes->Segments()->Add();
        memo->SetSegmentType(TQyrPageSegmentType::stMemo);
        memo->SetOpenClose(TQyrOpenCloseType::ocOpenAndClose);
        memo->SetHeader(QStringLiteral("Bemerkung"));
        memo->SetButtons(QStringLiteral("xa?"));
        memo->DataQuelle = TQyrDataQuelle::dqData;
        memo->SetLinesUnchanged(QStringLiteral("erste Zeile\nzweite Zeile"));
        closedOnly = notes->Segments()->Add();
        closedOnly->SetSegmentType(TQyrPageSegmentType::stText);
        closedOnly->SetOpenClose(TQyrOpenCloseType::ocOnlyClose);
        closedOnly->SetLinesUnchanged(QStringLiteral("nur geschlossen"));
        buttons = actions->Segments()->Add();
        buttons->SetSegmentType(TQyrPageSegmentType::stButtons);
        buttons->SetHeader(QStringLiteral("Knöpfe"));
        for (const char* caption : {"Speichern", "Drucken", "Löschen"})
            buttons->AddButton(QString::fromUtf8(caption), QStringLiteral("Hinweis"), QString(), QStringLiteral("b"), 90,
                               false, false, TQyrRight::brWrite);
        notes->SetOpened(true);
        actions->SetOpened(true);
        page.tick();   // the tasks of the build
        page.tick();
        page.tick();
    }
    void SetUp() override
    {
        Build();
        view = std::make_unique<TQyrPageView>(page);
        view->resize(620, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
};

TEST_F(PageView, ShowsTheModelAndFollowsTheToggle)
{
    EXPECT_EQ(view->DivisionPanel(div)->height(), 260);
    // Categories side by side, a bar 5 wide in front of the second.
    std::vector<QWidget*> bars;   // the bar has no meta-object of its own: look at the C++ type
    for (QWidget* w : view->DivisionPanel(div)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (dynamic_cast<TQyrSplitterBar*>(w))
            bars.push_back(w);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->width(), 5);
    // Dragging the bar 40 to the right widens the notes in the model too.
    QTest::mousePress(bars[0], Qt::LeftButton, {}, QPoint(2, 50));
    QTest::mouseMove(bars[0], QPoint(42, 50));
    QTest::mouseRelease(bars[0], Qt::LeftButton, {}, QPoint(42, 50));
    QApplication::processEvents();
    EXPECT_EQ(notes->Size(), 370);
    EXPECT_EQ(notes->PanelWidth(), 370);
    EXPECT_EQ(view->ToggleButton(notes)->text(), QString(QChar(0xF146)));
    EXPECT_EQ(view->HeaderLabel(memo)->text(), QStringLiteral("Bemerkung"));
    ASSERT_EQ(view->HeaderButtons(memo).size(), 3u);
    EXPECT_EQ(view->HeaderButtons(memo)[0]->text(), QString(QChar(0xF1C3)));
    // The header buttons stand at the right end in the letters' order.
    EXPECT_LT(view->HeaderButtons(memo)[0]->x(), view->HeaderButtons(memo)[2]->x());
    EXPECT_EQ(view->Memo(memo)->toPlainText(), QStringLiteral("erste Zeile\nzweite Zeile"));
    EXPECT_EQ(view->SegmentPanel(memo)->height(), qRound(memo->PanelHeight()));
    EXPECT_TRUE(view->SegmentPanel(memo)->isVisible());
    EXPECT_FALSE(view->SegmentPanel(closedOnly)->isVisible());

    QTest::mouseClick(view->ToggleButton(notes), Qt::LeftButton);
    EXPECT_FALSE(notes->Opened());
    EXPECT_EQ(view->ToggleButton(notes)->text(), QString(QChar(0xF0FE)));
    EXPECT_TRUE(view->SegmentPanel(memo)->isVisible());
    EXPECT_TRUE(view->SegmentPanel(closedOnly)->isVisible());
    // The category queued its tasks: the view's timer runs them and stops.
    EXPECT_TRUE(view->TaskTimer().isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.TimerActive() && !view->TaskTimer().isActive(); }, 120000));
}

TEST_F(PageView, HeaderButtonsMemoAndDock)
{
    QString clicked;
    page.OnHeaderButtonClickedEvent = [&](const TQyrPageParents& P, QChar L) {
        EXPECT_EQ(P.Segment, memo);
        clicked += L;
    };
    for (QAbstractButton* b : view->HeaderButtons(memo))
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicked, QStringLiteral("X"));

    // Typing into a memo bound to data marks the segment and the page.
    QPlainTextEdit* edit = view->Memo(memo);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("!"));
    EXPECT_EQ(memo->Lines(), QStringList({"erste Zeile", "zweite Zeile!"}));
    EXPECT_TRUE(memo->HasChanged());
    EXPECT_EQ(page.GridStatus(), TQyrGridStatus::gsChanged);

    // The dock flows the buttons as the model does; a raising handler leaves
    // its button enabled and its error reaches the view's OnError.
    TQyrButtonDockView* dock = view->Dock(buttons);
    ASSERT_NE(dock, nullptr);
    const auto views = dock->findChildren<TQyrButtonView*>();
    ASSERT_EQ(views.size(), 3);
    QStringList errors;
    view->OnError = [&](const QString& AText) { errors << AText; };
    page.OnSegButtonClick = [&](const TQyrPageParents& P) {
        EXPECT_EQ(P.SegButton, buttons->ButtonList()[0].get());
        throw EQyrError("kaputt");
    };
    QTest::mouseClick(views[0], Qt::LeftButton);
    EXPECT_EQ(errors, QStringList({"kaputt"}));
    EXPECT_TRUE(views[0]->isEnabled());
    EXPECT_TRUE(buttons->ButtonList()[0]->Enabled);

    const QString png = QStringLiteral(QYR_SCREENSHOT_DIR "/page_view.png");
    ASSERT_TRUE(view->grab().save(png)) << png.toStdString();
    std::cout << "screenshot: " << png.toStdString() << std::endl;
}

TEST_F(PageView, HintsGoThroughThePageAndPlaceFillsTheParent)
{
    QStringList hints;
    page.OnHintMouseEnter = [&](const TQyrPageButton* B) { hints << QStringLiteral("enter ") + B->Caption; };
    page.OnHintMouseLeave = [&](const TQyrPageButton* B) { hints << QStringLiteral("leave ") + B->Caption; };
    TQyrButtonView* first = view->Dock(buttons)->findChildren<TQyrButtonView*>()[0];
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(first, &enter);
    QCoreApplication::sendEvent(first, &leave);
    EXPECT_EQ(hints, QStringList({"enter Speichern", "leave Speichern"}));
    EXPECT_TRUE(first->toolTip().isEmpty());

    view.reset();
    QWidget parent;
    parent.resize(400, 300);
    TQyrPageView* placed = TQyrPageView::Place(page, &parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(placed->geometry(), QRect(8, 8, 384, 284));
}

TEST_F(PageView, KeysInAMemoKeepTheCaretInTheCategorysView)
{
    // Many lines in a band too low for them: the category's box scrolls.
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    memo->SetLinesUnchanged(lines.join(u'\n'));
    div->SetSize(160);
    view->Sync();
    QApplication::processEvents();
    QPlainTextEdit* edit = view->Memo(memo);
    QScrollArea* box = nullptr;
    for (QWidget* w = edit; w && !box; w = w->parentWidget())
        box = dynamic_cast<QScrollArea*>(w);
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    edit->setFocus();
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_GT(box->verticalScrollBar()->value(), 0);
}

TEST_F(PageView, AHandlerThatRebuildsThePageGetsNewWidgets)
{
    int links = 0;
    page.OnLinkClick = [&](const TQyrPageParents&, const QString&) { ++links; };
    page.OnSegButtonClick = [&](const TQyrPageParents& P) {
        page.LinkClick(P, QStringLiteral("cmd"), QStringLiteral("v"));
        page.Clear();   // the rebuild drops the queued link with the old tree
        Build();
    };
    TQyrButtonDockView* dock = view->Dock(buttons);
    TQyrPageSegment* oldButtons = buttons;
    QTest::mouseClick(dock->findChildren<TQyrButtonView*>()[1], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Dock(buttons) != nullptr; }, 120000));
    EXPECT_NE(buttons, oldButtons);
    EXPECT_EQ(view->HeaderLabel(memo)->text(), QStringLiteral("Bemerkung"));
    EXPECT_EQ(links, 0);
}

} // namespace
