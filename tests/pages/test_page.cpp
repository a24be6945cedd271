// The page: status, walks, task queue and links, divisions and categories,
// segment heights and buttons, handlers that rebuild the page, debug infos.

#include "PageFixture.h"

#include "base/QyrError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace QyrPageSegmentType;

// The callback would return false, so a true result together with a zero count shows that it was
// not run. An empty walk counts as successful.
TEST(Page, EmptyPage)
{
    TQyrPage page;
    int calls = 0;
    EXPECT_TRUE(page.AllSegFunction([&](TQyrPageSegment*) { return ++calls, false; }));
    EXPECT_EQ(calls, 0);
    // Preset to a status other than the expected one, so the check on gsBrowse can only pass if
    // the handler was really called.
    TQyrGridStatus reported = TQyrGridStatus::gsCheckFailed;
    page.OnStatus = [&](TQyrPage* P, TQyrGridStatus S) {
        EXPECT_EQ(P, &page);
        reported = S;
    };
    page.SetStatus();
    EXPECT_EQ(reported, TQyrGridStatus::gsBrowse);
    page.Resize(500, 400);
    EXPECT_EQ(page.PrimaryDivs()->Count(), 0);
}

// The walk does not stop at the first false. The callback rejects "two", yet "three" in the next
// category is still visited, and the overall result is false. A callback that must act on every
// segment can rely on that; one that searches has to remember its own hit.
TEST(Page, AllSegFunctionVisitsEverySegment)
{
    TPageFixture f(stMemo);
    f.Cat->Segments()->Add()->SegmentName = QStringLiteral("two");
    f.Div->Categories()->Add()->Segments()->Add()->SegmentName = QStringLiteral("three");
    QStringList seen;
    EXPECT_FALSE(f.Page.AllSegFunction([&](TQyrPageSegment* S) {
        seen << S->SegmentName;
        return S->SegmentName != QLatin1String("two");
    }));
    EXPECT_EQ(seen, QStringList({"", "two", "three"}));
}

// An open cell editor outranks pending changes: stGrid with Changed set yields gsEditing, not
// gsChanged. Grids and value lists count as editors, whereas an EditCell in an stSGrid segment
// leaves the page at gsBrowse.
TEST(Page, StatusFromEditorsAndChanges)
{
    struct Case
    {
        TQyrPageSegmentType EditorIn;
        bool Changed;
        TQyrGridStatus Expected;
    };
    for (const Case& c : {Case{stNone, false, TQyrGridStatus::gsBrowse}, Case{stNone, true, TQyrGridStatus::gsChanged},
                          Case{stGrid, true, TQyrGridStatus::gsEditing},
                          Case{stValueList, false, TQyrGridStatus::gsEditing},
                          Case{stSGrid, false, TQyrGridStatus::gsBrowse}}) {
        // Each case gets a fresh page, so neither an editor nor a changed flag carries over from
        // the case before.
        TPageFixture f(stMemo);
        f.Seg->SetHasChanged(c.Changed);
        if (c.EditorIn != stNone) {
            // The editor sits in a second segment beside the memo that carries the changed flag,
            // so SetStatus has to combine both segments. The column is added before cell (0, 0) is
            // asked for.
            TQyrPageSegment* g = f.Cat->Segments()->Add();
            g->SetSegmentType(c.EditorIn);
            g->Grid()->Columns()->Add();
            g->Grid()->EditCell = g->Grid()->GetDataCells(0, 0);
        }
        f.Page.SetStatus();
        EXPECT_EQ(f.Page.GridStatus(), c.Expected) << int(c.EditorIn);
    }
}

// Names are matched without regard to case, and adding a queued task again moves it to the end
// instead of doubling it. LinkClick queues "link" the same way and overwrites the stored click, so
// two clicks before a tick lead to one event, for the later cell.
TEST(Page, TaskQueueRunsOneTaskPerTick)
{
    TPageFixture f;
    QStringList events;
    f.Page.OnRepaint = [&] { events << QStringLiteral("repaint"); };
    f.Page.OnLinkClick = [&](const TQyrPageParents& P, const QString& ACommand) {
        events << QStringLiteral("link ") + ACommand;
        EXPECT_EQ(P.Cell, f.Cell(0, 1));
    };
    // The queue grows as repaint; repaint, link; repaint, link, unknown. The second click moves
    // link behind unknown, and the last call moves repaint behind link, which gives the order
    // checked below.
    f.Page.AddTimerTask(QStringLiteral("Repaint"));
    f.Page.LinkClick(f.Cell(0, 0)->Parents(), QStringLiteral("first"), QStringLiteral("v1"));
    f.Page.AddTimerTask(QStringLiteral("unknown"));
    f.Page.LinkClick(f.Cell(0, 1)->Parents(), QStringLiteral("second"), QStringLiteral("v2"));
    f.Page.AddTimerTask(QStringLiteral("repaint"));
    EXPECT_EQ(f.Page.TimerTasks(), QStringList({"unknown", "link", "repaint"}));
    EXPECT_EQ(f.Page.LinkValue(), QStringLiteral("v2"));
    EXPECT_TRUE(events.isEmpty());   // nothing runs inside the click
    // The first tick uses up "unknown" without raising anything, since a name nobody handles is
    // dropped. That is why two ticks yield a single event.
    f.Page.tick();
    f.Page.tick();
    EXPECT_EQ(events, QStringList({"link second"}));
    f.Page.tick();
    EXPECT_EQ(events, QStringList({"link second", "repaint"}));
    // Running the last task does not stop the timer; it takes one more tick that finds the queue
    // empty.
    EXPECT_TRUE(f.Page.TimerActive());
    f.Page.tick();
    EXPECT_FALSE(f.Page.TimerActive());
}

// A handler may free the very node that raised the event, so the raising method must not touch its
// own members or its children once the handler returns. The test drives such methods one after the
// other, with a new tree for each.
TEST(Page, HandlersThatClearThePageLeaveNoDanglingReferences)
{
    // Every event that a node raises; each handler rebuilds the page.
    TPageFixture f;
    TQyrPage& page = f.Page;
    auto clear = [&page] { page.Clear(); };
    page.OnLinkClick = [&](const TQyrPageParents&, const QString&) { clear(); };
    page.OnSegButtonClick = [&](const TQyrPageParents&) { clear(); };
    page.OnOpenClose = [&](const TQyrPageParents&) { clear(); };
    page.BeforeEdit = [&](const TQyrPageParents&, QString&, bool&, const QString&, bool) { clear(); };
    page.OnCellCalc = [&](const TQyrPageParents&, QString&, bool&, const QString&, bool) { clear(); };
    page.OnHeaderButtonClickedEvent = [&](const TQyrPageParents&, QChar) { clear(); };
    // Only the first report clears the page. The counter is set back to 0 just before the call
    // whose status report is meant to do the clearing.
    int statuses = 0;
    page.OnStatus = [&](TQyrPage*, TQyrGridStatus) {
        if (++statuses == 1)
            clear();
    };

    // Returns a segment that lives only until the next Clear. The pointer is therefore assigned
    // anew before each call below and is not read after an event may have freed it.
    auto rebuild = [&](TQyrPageSegmentType AType) {
        page.Clear();
        TQyrPageCategory* cat = page.PrimaryDivs()->Add()->Categories()->Add();
        TQyrPageSegment* seg = cat->Segments()->Add();
        seg->SetSegmentType(AType);
        if (seg->Grid()) {
            seg->Grid()->Columns()->AddColumn(QStringLiteral("a"), QStringLiteral("A"), QString(), false, true, 10, 0);
            seg->Grid()->SelectionColumn = 0;
            // Asking for row 2 makes the grid hold rows 0 to 2, and the command gives the
            // calculation something to work on.
            seg->Grid()->GetDataCells(0, 2)->SetCommand(QStringLiteral("calc"));
        }
        // Without an OpenCloseIni the category raises no OnOpenClose, and the SetOpened step below
        // would not reach its handler.
        cat->OpenCloseIni = QStringLiteral("x");
        return seg;
    };
    TQyrPageSegment* seg = rebuild(stGrid);
    // The click only stores the link; the handler, and with it the Clear, runs in the tick.
    page.LinkClick(seg->Grid()->GetDataCells(0, 0)->Parents(), QStringLiteral("c"), QString());
    page.tick();
    EXPECT_EQ(page.PrimaryDivs()->Count(), 0);

    seg = rebuild(stGrid);
    page.LinkClick(seg->Grid()->GetDataCells(0, 0)->Parents(), QStringLiteral("c"), QString());
    page.Clear();   // a rebuild drains the queue: the link never runs on a freed record
    EXPECT_FALSE(page.TimerActive());
    page.tick();

    seg = rebuild(stGrid);
    seg->Grid()->GetDataCells(0, 0)->ToggleBool();
    seg = rebuild(stGrid);
    seg->Grid()->RecalcCells();
    seg = rebuild(stGrid);
    seg->Grid()->SetFilterStatement(QStringLiteral("[A]\r\nfilter=notempty\r\n"));
    seg = rebuild(stGrid);
    statuses = 0;
    seg->GridSellectAll(true);
    // One report in total: neither the selection nor the Clear inside the handler may raise a
    // second one.
    EXPECT_EQ(statuses, 1);
    seg = rebuild(stGrid);
    seg->SegHeaderButtonClick(u'X');
    seg = rebuild(stMemo);
    // The category is fetched from the page because rebuild returns the segment alone.
    TQyrPageCategory* cat = page.PrimaryDivs()->Item(0)->Categories()->Item(0);
    cat->SetOpened(true);
    seg = rebuild(stButtons);
    TQyrPageButton* button = seg->AddButton(QStringLiteral("Go"), QString(), QString(), QStringLiteral("b"), 90, false,
                                            false, TQyrRight::brWrite);
    EXPECT_EQ(page.PageButtons().size(), 1u);
    // ButtonClick normally enables the button again after its handler. Here the handler has freed
    // the button, so that step must not touch it, and the page's button list must have dropped it
    // too.
    seg->ButtonClick(button);
    EXPECT_TRUE(page.PageButtons().empty());
    EXPECT_EQ(page.PrimaryDivs()->Count(), 0);
}

TEST(Divisions, HeightsAndSharing)
{
    // A plain page: auto-sized divisions take the tallest category, at least 38.
    {
        TQyrPage page;
        TQyrPagePrimaryDiv* div = page.PrimaryDivs()->Add();
        div->Categories()->Add();
        TQyrPagePrimaryDiv* fixed = page.PrimaryDivs()->Add();
        EXPECT_EQ(fixed->Size(), 300);
        // Only this division follows its content; the other keeps its default of 300 through the
        // same Resize.
        div->AutoSize = true;
        page.Resize(800, 600);
        EXPECT_EQ(div->Size(), 38);
        EXPECT_EQ(fixed->Size(), 300);
        TQyrPageSegment* memo = div->Categories()->Item(0)->Segments()->Add();
        memo->SetSegmentType(stMemo);
        // With ocOpenAndClose the memo is shown in either state of the category, so its height
        // counts without opening the category first.
        memo->SetOpenClose(TQyrOpenCloseType::ocOpenAndClose);
        memo->AddLineUnchanged(QStringLiteral("x"));
        // The size follows the new line at once, without another Resize: 38 + 54 = 92.
        EXPECT_EQ(div->Size(), 38 + 16 + 34 + 4);   // header 30 + 8, memo 16 + 34 + its header row 4
    }
    // On a pkDashHor page the divisions share the page height. Fixed ones keep their size, and
    // auto-sized ones split the rest in proportion to the size set before.
    struct Case
    {
        float Size1;
        bool Auto1;
        float Size2;
        bool Auto2;
        float Height;
        float Expected1;
        float Expected2;
    };
    // 500 less the fixed 200 leaves 300. Sizes 100 and 300 split 800 as 1 to 3, giving 200 and
    // 600. If the sizes add up to 0, the split is equal, 400 each, so there is no division by
    // zero; a page height of 0 gives 0.
    for (const Case& c : {Case{100, true, 200, false, 500, 300, 200}, Case{100, true, 300, true, 800, 200, 600},
                          Case{0, true, 0, true, 800, 400, 400}, Case{0, true, 0, true, 0, 0, 0}}) {
        TQyrPage page;
        page.PageKind = TQyrPageKind::pkDashHor;
        TQyrPagePrimaryDiv* d1 = page.PrimaryDivs()->Add();
        TQyrPagePrimaryDiv* d2 = page.PrimaryDivs()->Add();
        d1->SetSize(c.Size1);
        d1->AutoSize = c.Auto1;
        d2->SetSize(c.Size2);
        d2->AutoSize = c.Auto2;
        page.Resize(400, c.Height);
        EXPECT_EQ(d1->Size(), c.Expected1) << c.Size1 << " " << c.Size2;
        EXPECT_EQ(d2->Size(), c.Expected2) << c.Size1 << " " << c.Size2;
    }
}

TEST(Categories, OpenCloseTableAndAutoSize)
{
    TQyrPage page;
    page.Resize(800, 600);
    TQyrPagePrimaryDiv* div = page.PrimaryDivs()->Add();
    TQyrPageCategory* cat = div->Categories()->Add();
    EXPECT_FALSE(cat->HasSplitter());
    // The first category has no splitter, so finding one here shows that the new category did not
    // become the first, despite the index 0.
    EXPECT_TRUE(div->Categories()->Insert(0)->HasSplitter());   // appended
    EXPECT_EQ(div->Categories()->Count(), 2);
    TQyrPageSegment* open = cat->Segments()->Add();
    TQyrPageSegment* closed = cat->Segments()->Add();
    TQyrPageSegment* both = cat->Segments()->Add();
    open->SetOpenClose(TQyrOpenCloseType::ocOnlyOpen);
    closed->SetOpenClose(TQyrOpenCloseType::ocOnlyClose);
    both->SetOpenClose(TQyrOpenCloseType::ocOpenAndClose);
    int raised = 0;
    page.OnOpenClose = [&](const TQyrPageParents& P) {
        ++raised;
        EXPECT_EQ(P.Category, cat);
    };
    // Panel visibility changes with the state even when no event is raised, so the two are checked
    // separately.
    cat->SetOpened(true);
    EXPECT_EQ(cat->ToggleGlyph(), QString(QChar(0xF146)));
    EXPECT_TRUE(open->PanelVisible());
    EXPECT_FALSE(closed->PanelVisible());
    EXPECT_EQ(raised, 0);   // only with an OpenCloseIni
    cat->OpenCloseIni = QStringLiteral("[x]");
    cat->SetOpened(false);
    EXPECT_EQ(cat->ToggleGlyph(), QString(QChar(0xF0FE)));
    EXPECT_FALSE(open->PanelVisible());
    EXPECT_TRUE(closed->PanelVisible());
    EXPECT_TRUE(both->PanelVisible());
    EXPECT_EQ(raised, 1);
    // The category was switched twice, yet each task is queued once, because the queue holds no
    // duplicates.
    EXPECT_EQ(page.TimerTasks(), QStringList({"repaint", "dia_zoom0"}));

    // Side by side, the auto-sized categories share what the fixed ones leave.
    TQyrPageCategories* cats = div->Categories();
    // The inner width is 800 - 2 = 798. With both auto sizes at 0, the 598 left by the fixed 200
    // is halved to 299 each.
    cats->Item(0)->AutoSize = true;
    cats->Item(0)->SetSize(0);
    cats->Item(1)->SetSize(200);
    TQyrPageCategory* third = cats->Add();
    third->AutoSize = true;
    third->SetSize(0);
    page.SetAutoSize();
    EXPECT_EQ(cats->Item(0)->PanelWidth(), (798 - 200) / 2.0f);
    EXPECT_EQ(third->PanelWidth(), (798 - 200) / 2.0f);
    // Sizes 100 and 300 now act as weights, so the third category gets three quarters of 598,
    // which is 448.5.
    cats->Item(0)->SetSize(100);
    third->SetSize(300);
    cats->SetAutoSize();
    EXPECT_EQ(third->PanelWidth(), (798 - 200) * 3 / 4.0f);
}

// The search ignores case and goes through divisions and categories in order, so the earlier
// "orders" wins over "Orders" in the second division. An unknown name gives a null pointer, which
// callers have to check.
TEST(Divisions, FindSegmentByName)
{
    TQyrPage page;
    TQyrPageCategories* cats = page.PrimaryDivs()->Add()->Categories();
    cats->Add()->Segments()->Add()->SegmentName = QStringLiteral("kunden");
    TQyrPageSegment* first = cats->Add()->Segments()->Add();
    first->SegmentName = QStringLiteral("orders");
    page.PrimaryDivs()->Add()->Categories()->Add()->Segments()->Add()->SegmentName = QStringLiteral("Orders");
    EXPECT_EQ(page.PrimaryDivs()->FindSegmentByName(QStringLiteral("ORDERS")), first);
    EXPECT_EQ(page.PrimaryDivs()->FindSegmentByName(QStringLiteral("none")), nullptr);
}

// A memo takes 16 for each line plus 34, plus its header row: 4 without a header, 32 with one as
// first segment. No lines count as one line. MaxHeightOpened caps the total, so four lines, 64 +
// 34 + 4 = 102, end at 60.
TEST(Segments, HeightTable)
{
    struct Case
    {
        const char* Name;
        std::function<void(TPageFixture&)> Setup;
        float Expected;
    };
    const Case cases[] = {
        {"memo 0 lines", [](TPageFixture& f) { f.Seg->LinesRefresh(); }, 16 + 34 + 4},
        {"memo 1 line", [](TPageFixture& f) { f.Seg->AddLineUnchanged(QStringLiteral("a")); }, 16 + 34 + 4},
        {"memo 10 lines with header",
         [](TPageFixture& f) {
             f.Seg->SetHeader(QStringLiteral("Notes"));
             for (int i = 0; i < 10; ++i)
                 f.Seg->AddLineUnchanged(QStringLiteral("l"));
         },
         160 + 34 + 32},
        {"memo with max height",
         [](TPageFixture& f) {
             f.Seg->MaxHeightOpened = 60;
             f.Seg->SetLinesUnchanged(QStringLiteral("a\nb\nc\nd"));
         },
         60},
    };
    for (const Case& c : cases) {
        TPageFixture f(stMemo);
        // Opened first, because MaxHeightOpened has no effect while the category is closed.
        f.Cat->SetOpened(true);
        c.Setup(f);
        EXPECT_EQ(f.Seg->PanelHeight(), c.Expected) << c.Name;
        // Filling a memo through the Unchanged methods must not mark it as edited, or merely
        // loading a page would turn its status to gsChanged.
        EXPECT_FALSE(f.Seg->HasChanged()) << c.Name;
    }
}

TEST(Segments, GridHeightAndLimits)
{
    TPageFixture f;
    f.Cat->SetOpened(true);
    // Called for its side effect: rows 0 to 2 come into being, and with the title row the grid has
    // the 4 rows of 22 counted below.
    f.Cell(0, 2);
    f.Seg->GridCalcHeight();
    EXPECT_EQ(f.Seg->PanelHeight(), 4 + 4 * 22 + 34);
    // Without the scroll bar the fixed part shrinks from 34 to 14, so the panel goes from 126 to
    // 106.
    f.Grid()->WithoutHorizontalScrollBar = true;
    f.Seg->GridCalcHeight();
    EXPECT_EQ(f.Seg->PanelHeight(), 4 + 4 * 22 + 14);

    f.Seg->MaxHeightOpened = 200;
    // The limit cuts only the panel. The calculated height stays at 500, which lets the panel
    // return to its full height once the category closes.
    f.Seg->SetCalcedHeight(500);
    EXPECT_EQ(f.Seg->PanelHeight(), 200);
    EXPECT_EQ(f.Seg->CalcedHeight(), 500);
    f.Cat->SetOpened(false);
    f.Seg->RefreshHeight();
    EXPECT_EQ(f.Seg->PanelHeight(), 500);   // no limit while closed

    // Filling: the category's scroll box less the other segments, at least 42.
    f.Cat->SetOpened(true);
    f.Seg->AutoSizeOpened = true;
    TQyrPageSegment* other = f.Cat->Segments()->Add();
    other->SetPanelHeight(100);
    f.Div->SetSize(400);
    f.Seg->RefreshHeight();
    // The result is 262 although MaxHeightOpened is still 200: a filling segment ignores that
    // limit.
    EXPECT_EQ(f.Seg->PanelHeight(), 400 - 38 - 100);
    // The rest would be 400 - 38 - 1000, far below zero, so the minimum of 42 applies.
    other->SetPanelHeight(1000);
    f.Seg->RefreshHeight();
    EXPECT_EQ(f.Seg->PanelHeight(), 42);
}

TEST(Segments, HeaderRowAndHeaderButtons)
{
    TPageFixture f(stMemo);
    TQyrPageSegment* second = f.Cat->Segments()->Add();
    f.Seg->SetHeader(QString());
    EXPECT_EQ(f.Seg->HeaderHeight(), 4);
    f.Seg->SetHeader(QStringLiteral("Kunden"));
    EXPECT_EQ(f.Seg->HeaderHeight(), 32);
    // Only the first segment of a category gets the taller row of 32; a later one with a header
    // gets 28.
    second->SetHeader(QStringLiteral("x"));
    EXPECT_EQ(second->HeaderHeight(), 28);

    // Letters are stored in upper case and keep their order, including those for which no button
    // is drawn.
    f.Seg->SetButtons(QStringLiteral("xa?bk+"));
    EXPECT_EQ(f.Seg->Buttons(), QStringLiteral("XA?BK+"));
    QString letters, glyphs;
    for (const auto& b : f.Seg->HeaderButtons()) {
        letters += b.Letter;
        glyphs += b.Glyph;
    }
    EXPECT_EQ(letters, QStringLiteral("XA?+"));   // B and K have no glyph
    const QChar expectedGlyphs[] = {QChar(0xF1C3), QChar(0xF14A), QChar(0xF059), QChar(0xF055)};
    EXPECT_EQ(glyphs, QString(expectedGlyphs, 4));

    QString clicked;
    f.Page.OnHeaderButtonClickedEvent = [&](const TQyrPageParents& P, QChar L) {
        EXPECT_EQ(P.Segment, f.Seg);
        clicked += L;
    };
    // X, + and Y reach the handler; ?, C and Q do not. Y is reported although it is not among the
    // letters set above, so the click does not check them.
    for (QChar l : QStringLiteral("X?+YCQ"))
        f.Seg->SegHeaderButtonClick(l);
    EXPECT_EQ(clicked, QStringLiteral("X+Y"));
}

TEST(Segments, ButtonsOfAButtonSegment)
{
    TQyrPage page;
    page.Resize(218, 400);   // division 216 wide: the dock gets 200
    TQyrPageSegment* seg = page.PrimaryDivs()->Add()->Categories()->Add()->Segments()->Add();
    seg->SetSegmentType(stButtons);
    // The dock is 8 high without buttons, and each row of buttons adds 35: 43, 78, 113.
    EXPECT_EQ(seg->DockHeight(), 8);
    TQyrPageButton* b1 = seg->AddButton(QStringLiteral("A"), QString(), QString(), QStringLiteral("bc"), 90, false,
                                        false, TQyrRight::brWrite);
    EXPECT_EQ(seg->DockHeight(), 43);
    seg->AddButton(QStringLiteral("B"), QString(), QString(), QString(), 90, true, false, TQyrRight::brRead);
    // 102 + 90 + 4 passes 200 - 8: each button of 90 takes a row of its own.
    EXPECT_EQ(seg->DockHeight(), 78);
    seg->AddButton(QStringLiteral("C"), QString(), QString(), QString(), 90, false, true, TQyrRight::brWrite);
    EXPECT_EQ(seg->DockHeight(), 113);
    // The second button starts a new row at the left margin of 8, one row of 35 below the first: 8
    // + 35 = 43.
    EXPECT_EQ(seg->ButtonList()[1]->Item.Pos, QPointF(8, 43));
    EXPECT_EQ(seg->PanelHeight(), seg->HeaderHeight() + 113);
    EXPECT_FALSE(seg->ButtonList()[1]->Enabled);
    EXPECT_EQ(page.PageButtons().size(), 3u);

    // A button is disabled while its handler runs and enabled again, also
    // when the handler raises.
    bool enabledInside = true;
    page.OnSegButtonClick = [&](const TQyrPageParents& P) {
        EXPECT_EQ(P.SegButton, b1);
        enabledInside = b1->Enabled;
        throw EQyrError("handler failed");
    };
    EXPECT_THROW(seg->ButtonClick(b1), EQyrError);
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(b1->Enabled);
}

TEST(Segments, DataSlotsMemoChangesAndRights)
{
    TPageFixture f(stMemo);
    EXPECT_EQ(f.Seg->GetDataKey(3), QString());
    EXPECT_EQ(f.Seg->GetDataTableCount(), 0);
    // Writing slot 1 of an empty list extends it to two entries, and table names are stored in
    // lower case. Reading a slot that was not set gives an empty string, while a negative index
    // raises.
    f.Seg->SetDataTable(1, QStringLiteral("Kunden"));
    EXPECT_EQ(f.Seg->GetDataTable(1), QStringLiteral("kunden"));
    EXPECT_EQ(f.Seg->GetDataTableCount(), 2);
    EXPECT_EQ(f.Seg->GetQyrConName(0), QString());
    EXPECT_THROW(f.Seg->GetDataTable(-1), EQyrError);

    f.Seg->AddLine(QStringLiteral("typed"));   // not bound to data
    EXPECT_FALSE(f.Seg->HasChanged());
    TPageFixture grid;
    // A line counts as an edit only once the segment is bound to data. The change is then passed
    // on to the linked cell as well, here one on another page, and the memo's own page reports
    // gsChanged.
    f.Seg->DataQuelle = TQyrDataQuelle::dqData;
    f.Seg->LinkedCell = grid.Cell(0, 0);
    f.Seg->AddLine(QStringLiteral("typed"));
    EXPECT_TRUE(f.Seg->HasChanged());
    EXPECT_TRUE(grid.Cell(0, 0)->HasChanged());
    EXPECT_EQ(f.Page.GridStatus(), TQyrGridStatus::gsChanged);

    // The right decides both visibility and editing: brNone hides the memo, brRead shows it
    // read-only, brWrite lets the user type.
    f.Seg->SetSegRight(TQyrRight::brNone);
    EXPECT_FALSE(f.Seg->MemoVisible());
    f.Seg->SetSegRight(TQyrRight::brRead);
    EXPECT_TRUE(f.Seg->MemoReadOnly());
    f.Seg->SetSegRight(TQyrRight::brWrite);
    EXPECT_FALSE(f.Seg->MemoReadOnly());
}

// The caret after the step is compared with the visible part of the box, counted from the memo's
// top: lower bound 200 - 100 - 16 = 84, upper bound 120 - 100 = 20. Passing the bottom gives a
// negative delta, passing the top a positive one, and both go beyond the bare overlap: 12 becomes
// -26, 26 becomes 56.
TEST(Segments, MemoKeepsTheCaretInView)
{
    struct Case
    {
        float Top, Caret, Step, Pos, Height, Delta;
    };
    // A memo 100 down the box, the box 200 high.
    for (const Case& c : {Case{100, 50, 0, 0, 200, 0},         // in view
                          Case{100, 80, 16, 0, 200, -26},      // Down past the bottom: 96 > 84
                          Case{100, 10, -16, 120, 200, 56},    // Up above the top: -6 < 20
                          Case{100, 84, 0, 0, 200, 0}})        // at the bottom edge: stays
        EXPECT_EQ(TQyrPageSegment::MemoScrollDelta(c.Top, c.Caret, c.Step, c.Pos, c.Height), c.Delta)
            << c.Caret << " " << c.Pos;
}

// A column follows the open state of its category through its own OpenClose value, but a width of
// 0 hides it even where that value would show it.
TEST(Segments, ColumnsOpenClose)
{
    TPageFixture f;
    f.Col(0)->OpenClose = TQyrOpenCloseType::ocOnlyOpen;
    f.Col(1)->OpenClose = TQyrOpenCloseType::ocOnlyClose;
    f.Col(2)->OpenClose = TQyrOpenCloseType::ocOpenAndClose;
    f.Col(2)->SetWidth(0);
    f.Cat->SetOpened(true);
    EXPECT_TRUE(f.Col(0)->CellVisible());
    EXPECT_FALSE(f.Col(1)->CellVisible());
    EXPECT_FALSE(f.Col(2)->CellVisible());   // no width
    f.Cat->SetOpened(false);
    EXPECT_FALSE(f.Col(0)->CellVisible());
    EXPECT_TRUE(f.Col(1)->CellVisible());
}

// The whole dump is compared as one string, so separators, order and padding are part of the
// contract. Numbers use a decimal comma and two places, padded to eight characters, field names
// are in lower case, and the last line has no line break.
TEST(Page, DebugInfos)
{
    TQyrPage page;
    page.Resize(800, 600);
    TQyrPagePrimaryDiv* d1 = page.PrimaryDivs()->Add();
    TQyrPagePrimaryDiv* d2 = page.PrimaryDivs()->Add();
    d2->SetSize(120.5f);
    TQyrPageCategory* c1 = d1->Categories()->Add();
    d1->Categories()->Add()->SetSize(150);
    TQyrPageCategory* c3 = d2->Categories()->Add();
    c1->SetOpened(true);
    TQyrPageSegment* memo = c1->Segments()->Add();
    memo->SetSegmentType(stMemo);
    memo->AddLineUnchanged(QStringLiteral("x"));
    TQyrPageSegment* grid = c3->Segments()->Add();
    grid->SetSegmentType(stGrid);
    grid->SetHeader(QStringLiteral("Liste"));
    for (const char* name : {"Nr", "Name", "Betrag"})
        grid->Grid()->Columns()->AddColumn(QString::fromLatin1(name), QString(), QString(), false, true, 80, 0);
    // Set by hand so that one column shows fractional values, while the other two show the zeros
    // of a rectangle not yet calculated.
    grid->Grid()->Columns()->Item(1)->CalcedRect = QRectF(80, 0, 120.25, 22);
    // Rows 0 and 1 plus the title row make 3 * 22 + 34 = 100; the header row of 32 brings the
    // calculated height to 132.
    grid->Grid()->GetDataCells(0, 1);
    grid->GridCalcHeight();
    const QString expected = QStringLiteral(
        "Prim Count: 2\nPrim: 0\nSize:   300,00\nCat Count: 2\n"
        "Cat: 0\nSize:   300,00\nSeg Count: 1\nSeg: 0\nCalcedHeight:    54,00\n"
        "Cat: 1\nSize:   150,00\nSeg Count: 0\n"
        "Prim: 1\nSize:   120,50\nCat Count: 1\n"
        "Cat: 0\nSize:   300,00\nSeg Count: 1\nSeg: 0\nCalcedHeight:   132,00\nFPanelDesk.Height:    92,00\n"
        "Col: 0\nFieldname: nr\nCalcedRect.Left:     0,00\nCalcedRect.Width:     0,00\nCalcedRect.Top:     0,00\n"
        "CalcedRect.Height:     0,00\n"
        "Col: 1\nFieldname: name\nCalcedRect.Left:    80,00\nCalcedRect.Width:   120,25\nCalcedRect.Top:     0,00\n"
        "CalcedRect.Height:    22,00\n"
        "Col: 2\nFieldname: betrag\nCalcedRect.Left:     0,00\nCalcedRect.Width:     0,00\nCalcedRect.Top:     0,00\n"
        "CalcedRect.Height:     0,00");
    EXPECT_EQ(page.GetDebugInfos(), expected);
}
