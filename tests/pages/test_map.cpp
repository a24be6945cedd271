// Maps and pictures: view geometry and zoom, clicks with the page's edit
// events, item painting on the recording raster (fixed metrics: a line is
// 1.25 × the size high, a character half the size wide), the saved view,
// and the picture cache.
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "data/QyrDataCache.h"
#include "pages/QyrMap.h"
#include "pages/QyrPic.h"
#include "pages/QyrRecordingCanvas.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/platform/GuiTestEnvironment.h"
#include "PageFixture.h"
#include "PngFile.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
// Pictures are measured by the graphical layer.
[[maybe_unused]] ::testing::Environment* const GuiEnvironment = qyrtest::AddGuiTestEnvironment("test_pages");

// The pattern is not anchored by this helper, so it may match anywhere in a line unless it carries
// ^ or $ itself. The matches keep their painting order, which the index checks further down rely
// on.
QStringList Matching(const QStringList& ALines, const QString& APattern)
{
    return ALines.filter(QRegularExpression(APattern));
}

// The cast holds as long as the map paints on a recording raster. A refresh gives the map another
// raster, so callers copy the lines and fetch them again after each click or MapRefresh.
const QStringList& RasterLines(const TQyrMap& AMap)
{
    return static_cast<const TQyrRecordingRaster*>(AMap.PaintRaster())->Lines();
}

// A check map on a 800 × 600 picture shown on a 400 × 300 desk (stretch 2,
// the picture filling the desk), with columns for the item properties.
struct TMapFixture
{
    // The order of these members matters, since they are destroyed in reverse: the page holds a
    // pointer to Cache and must go before it, and Map is a reference into the page's segment, so
    // Page has to be built first.
    QTemporaryDir Dir;
    TQyrDataCache Cache;
    TPageFixture Page{TQyrPageSegmentType::stMap, 0};
    TQyrMap& Map = *Page.Seg->Map();
    int Repaints = 0;
    QStringList Events;

    TMapFixture()
    {
        Page.Page.SetDataCache(&Cache);
        // These become columns 0, 1 and 2. The names must equal the ItemFields set below, and
        // Item(1) further down means "chk" because of this order.
        for (const char* field : {"cap", "chk", "can"})
            Map.Columns()->AddColumn(QString::fromLatin1(field), QString::fromLatin1(field), QString(), false, true, 50, 0);
        // The field names tie an item's properties to its cells: a click that checks an item shows
        // up as the text "Y" in its "chk" cell.
        Map.ItemFields().Caption = QStringLiteral("cap");
        Map.ItemFields().IsChecked = QStringLiteral("chk");
        Map.ItemFields().CanCheck = QStringLiteral("can");
        // This command reaches the before-event as ACmd, which gives the "toggle" in "before Y
        // toggle 1".
        Map.Columns()->Item(1)->CellChangeCommand = QStringLiteral("toggle");
        Map.SetPictureFileName(Png(QStringLiteral("plan.png"), 800, 600));
        // The larger of 800 / 400 and 600 / 300 is the stretch, here 2 both ways. It counts bitmap
        // pixels per desk pixel, so a smaller stretch means a larger picture.
        Map.Resize(400, 300);
        // Hooked up after the picture and the size are set, so the setup adds nothing to Repaints.
        Map.OnRepaint = [this] { ++Repaints; };
        // The unnamed bool is the abort flag. It is left alone here, so the edit goes on.
        Page.Page.BeforeEdit = [this](const TQyrPageParents& AP, QString& AText, bool&, const QString& ACmd, bool) {
            Events << QStringLiteral("before %1 %2 %3").arg(AText, ACmd).arg(AP.Map == &Map);
        };
        // ClickRow is read inside the event on purpose: it names the clicked row during the events
        // and is back at -1 once the click is done.
        Page.Page.AfterEdit = [this](const TQyrPageParents&, QString& AText, bool& AAbort, const QString&, bool) {
            Events << QStringLiteral("after %1 %2 row %3").arg(AText).arg(AAbort).arg(Map.ClickRow());
        };
        Page.Page.OnStatus = [this](TQyrPage*, TQyrGridStatus AStatus) { Events << QStringLiteral("status %1").arg(int(AStatus)); };
    }
    QString Png(const QString& AName, int AWidth, int AHeight)
    {
        const QString path = Dir.filePath(AName);
        QyrTestWritePng(path, AWidth, AHeight);
        return path;
    }
    // A check item at a bitmap point, size 10.
    TQyrSgRow* Item(double AX, double AY, bool ACanCheck = true, const QString& ACaption = QStringLiteral("A"))
    {
        // Asking for the row one past the end yields a new row, so the items get the rows 0, 1, 2
        // in the order of the calls.
        TQyrSgRow* row = Map.GetDataRow(Map.DataRowCount());
        row->SetPos(QPointF(AX, AY));
        row->SetFontSize(10);
        row->SetCanCheck(ACanCheck);
        row->SetCaption(ACaption);
        // Red 10 and blue 30 differ so that a swap of the two channels can be seen; CaptionPlaces
        // expects 302010 for month captions.
        row->SetFontColor(TQyrColorValue(0xFF102030));
        row->SetCaptionPos(TQyrDiaLegendPos::lpRight);
        return row;
    }
    // A left click without drag at a bitmap point.
    void ClickAt(double ABX, double ABY)
    {
        // The mouse methods take desk coordinates. At stretch 2 the bitmap point (400, 300) is the
        // desk point (200, 150); going through the view keeps this right at other zooms too.
        const QPointF desk = Map.View().ToDesk(QPointF(ABX, ABY));
        Map.MouseDown(desk.x(), desk.y(), {});
        Map.MouseUp(desk.x(), desk.y(), {});
    }
};
} // namespace

TEST(MapView, ZoomStepsAboutTheCentre)
{
    TMapFixture f;
    // Held as a reference, so the checks below read the view as it stands after each step.
    const TQyrPictureView& view = f.Map.View();
    ASSERT_DOUBLE_EQ(view.Stretch, 2);
    ASSERT_EQ(view.DestRect, QRectF(0, 0, 400, 300));
    f.Map.ZoomInOut(100);
    EXPECT_DOUBLE_EQ(view.Stretch, 2);
    EXPECT_EQ(view.DestRect, QRectF(0, 0, 400, 300));
    // One step in takes the stretch to 2 × 0.6 = 1.2. The 400 wide desk then shows 400 × 1.2 = 480
    // of the 800 bitmap pixels, and half of the 320 left over gives the bar value 160.
    f.Page.Seg->SegHeaderButtonClick('+');
    EXPECT_DOUBLE_EQ(view.Stretch, 1.2);
    EXPECT_TRUE(view.HorzScrollBar.Enabled);
    EXPECT_DOUBLE_EQ(view.HorzScrollBar.ViewportSize, 480);
    EXPECT_DOUBLE_EQ(view.HorzScrollBar.Value(), 160);
    f.Page.Seg->SegHeaderButtonClick('-');
    EXPECT_DOUBLE_EQ(view.Stretch, 1.8);   // 0.6 × 1.5 of the fit
    EXPECT_EQ(view.ToBitmap(200, 150), QPointF(400, 300));   // the centre stays
    // A negative wheel step enlarges the picture, so the stretch falls.
    f.Map.MouseWheel(-120);
    EXPECT_LT(view.Stretch, 1.8);
    // A double click goes back to the fit, where there is nothing to scroll and the bar is
    // disabled.
    f.Map.DoubleClick();
    EXPECT_DOUBLE_EQ(view.Stretch, 2);
    EXPECT_FALSE(view.HorzScrollBar.Enabled);
}

TEST(MapView, DragsAreClicksBandsOrPans)
{
    TMapFixture f;
    TQyrSgRow* item = f.Item(400, 300);
    f.Map.MapRefresh();
    // 30 × 10 ends on the item: a click at the release point.
    f.Map.MouseDown(170, 140, {});
    // The release point (200, 150) is the item's own place, bitmap (400, 300). The press at bitmap
    // (340, 280) lies well outside its hit rectangle, so the toggle shows that the release
    // decides.
    f.Map.MouseUp(200, 150, {});
    EXPECT_TRUE(item->IsChecked());
    EXPECT_DOUBLE_EQ(f.Map.View().Stretch, 2);
    // A Ctrl-drag on the fitted picture moves nothing.
    f.Map.MouseDown(100, 100, {});
    // The modifiers come with the release; the press before it carries none. Without them a drag
    // of 100 × 100 would be large enough for a band.
    f.Map.MouseUp(200, 200, {true, true, false});
    EXPECT_EQ(f.Map.View().DestRect, QRectF(0, 0, 400, 300));
    // 40 × 40 is a band: zoomed, the item untouched; then a Ctrl-drag pans.
    f.Map.MouseDown(180, 130, {});
    f.Map.MouseUp(220, 170, {});
    EXPECT_TRUE(item->IsChecked());
    EXPECT_LT(f.Map.View().Stretch, 2);
    // Taken after the band zoom, since that moved the item on the desk. The pan is measured
    // against this point.
    const QPointF before = f.Map.View().ToDesk(QPointF(400, 300));
    f.Map.MouseDown(200, 150, {});
    // Dragging 20 to the left takes the picture 20 to the left with it.
    f.Map.MouseUp(180, 150, {true, true, false});
    EXPECT_NEAR(f.Map.View().ToDesk(QPointF(400, 300)).x(), before.x() - 20, 2);   // whole bitmap pixels
    EXPECT_GE(f.Repaints, 4);
}

TEST(MapClick, ToggleWithEditEventsAndStatus)
{
    TMapFixture f;
    TQyrSgRow* item = f.Item(400, 300);
    f.Map.MapRefresh();
    // Building the item goes through setters that may mark the page as changed. Both the mark and
    // the recorded events are reset, so the list below holds the click's events alone.
    f.Page.Seg->SetHasChanged(false);
    f.Events.clear();
    f.ClickAt(400, 300);
    EXPECT_TRUE(item->IsChecked());
    EXPECT_TRUE(item->HasChanged());
    EXPECT_EQ(item->GetCellByFieldName(QStringLiteral("chk"))->Text(), QStringLiteral("Y"));
    // Writing the checked cell already reports the changed page once.
    EXPECT_EQ(f.Events, (QStringList{"before Y toggle 1", "status 1", "after Y 0 row 0", "status 1"}));
    EXPECT_EQ(f.Map.ClickRow(), -1);
    EXPECT_EQ(f.Page.Page.GridStatus(), TQyrGridStatus::gsChanged);
    // The checked glyph is looked up on the raster as it is after the click, which shows that the
    // click itself repainted the items.
    EXPECT_EQ(Matching(RasterLines(f.Map), QStringLiteral("\"\\x{F14A}\"")).size(), 1);

    // An aborting before-event keeps the item, but the after-event, the
    // refresh and the status still run.
    f.Events.clear();
    // This replaces the recording handler, which is why no "before" entry is expected below. The
    // after-event still gets the abort flag as 1 and the text "Y", the value the item keeps.
    f.Page.Page.BeforeEdit = [](const TQyrPageParents&, QString&, bool& AAbort, const QString&, bool) { AAbort = true; };
    // Kept for its address alone, to see that the refresh made another raster; it must not be read
    // after the click.
    const IQyrRaster* old = f.Map.PaintRaster();
    f.ClickAt(400, 300);
    EXPECT_TRUE(item->IsChecked());
    EXPECT_EQ(f.Events, (QStringList{"after Y 1 row 0", "status 1"}));
    EXPECT_NE(f.Map.PaintRaster(), old);
}

TEST(MapClick, ItemsThatDoNotToggle)
{
    // Each case changes one condition of an item that would otherwise toggle, so a failure points
    // at the rule that broke.
    struct TCase
    {
        const char* Name;
        bool CanCheck, ReadOnly, Month;
    };
    for (const TCase& c : {TCase{"cannot check", false, false, false}, TCase{"read-only", true, true, false},
                           TCase{"month calendar", true, false, true}}) {
        TMapFixture f;
        TQyrSgRow* item = f.Item(400, 300, c.CanCheck);
        f.Page.Seg->SetReadOnly(c.ReadOnly);
        if (c.Month) {
            f.Map.SetMapTypeName(QStringLiteral("mc"));
            f.Map.MonthCalendarSize = 70;
        }
        f.Map.MapRefresh();
        f.Events.clear();
        // Counted after the refresh above, so the difference is the click's own: a click that
        // toggles nothing still repaints once.
        const int repaints = f.Repaints;
        f.ClickAt(400, 300);
        EXPECT_FALSE(item->IsChecked()) << c.Name;
        EXPECT_TRUE(f.Events.isEmpty()) << c.Name;
        EXPECT_EQ(f.Repaints, repaints + 1) << c.Name;
    }
}

TEST(MapClick, OverlappingItemsHitTheFirst)
{
    TMapFixture f;
    TQyrSgRow* first = f.Item(400, 300);
    TQyrSgRow* second = f.Item(402, 302);
    f.Map.MapRefresh();
    // At size 10 a hit rectangle reaches 2 × 12.5 / 3, about 8.3, to each side of its item. The
    // point (401, 301) is therefore inside both, and the lower row wins.
    f.ClickAt(401, 301);
    EXPECT_TRUE(first->IsChecked());
    EXPECT_FALSE(second->IsChecked());
    EXPECT_EQ(f.Map.HitTest(0, 0), -1);
}

TEST(MapItems, NamesGlyphsAndSizes)
{
    TQyrMap map(nullptr);
    // The name "mc" is matched by exact case; "MC" and the empty name both end up as "check".
    for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{{"mc", "mc"}, {"MC", "check"}, {"", "check"}}) {
        map.SetMapTypeName(in);
        EXPECT_EQ(map.MapTypeName(), out) << in.toStdString();
    }
    TMapFixture f;
    // The row's size 10 becomes 15, whose line height is 15 × 1.25 = 18.75.
    f.Map.FontSizeScale = 1.5;
    TQyrSgRow* cannot = f.Item(100, 100, false);
    // Set directly and not by a click, so the item is checked although it cannot be toggled. Such
    // an item gets a glyph of its own, F192.
    cannot->SetIsChecked(true);
    f.Item(200, 100)->SetIsChecked(true);
    f.Item(300, 100);
    f.Map.MapRefresh();
    const QStringList lines = RasterLines(f.Map);
    // The character range tells the check glyphs from the captions "A". They come in row order, so
    // index 0 is the item that cannot be toggled.
    const QStringList glyphs = Matching(lines, QStringLiteral("^text .* \"[\\x{F000}-\\x{F2FF}]\""));
    ASSERT_EQ(glyphs.size(), 3);
    EXPECT_TRUE(glyphs[0].contains(QChar(0xF192)));
    EXPECT_TRUE(glyphs[1].contains(QChar(0xF14A)));
    EXPECT_TRUE(glyphs[2].contains(QChar(0xF0C8)));
    EXPECT_EQ(Matching(lines, QStringLiteral("^font Font Awesome 5 Free Regular 15$")).size(), 3);
    // p = 18.75 / 3: the hit rectangle is 4p wide about the anchor.
    EXPECT_EQ(cannot->CheckboxRect(), QRectF(QPointF(87.5, 87.5), QPointF(112.5, 112.5)));
    // The glyph is centred in the same rectangle that takes the hits: 100 - 2 × 6.25 = 87.5, and 4
    // × 6.25 = 25 wide.
    EXPECT_TRUE(glyphs[0].startsWith(QStringLiteral("text 87.5 87.5 25 25 #FF102030 C C")));
}

TEST(MapItems, CaptionPlaces)
{
    // p = 18.75 / 3 = 6.25 at size 15; "Abc" is 3 × 7.5 = 22.5 wide.
    struct TCase
    {
        TQyrDiaLegendPos Pos;
        QRectF Check;   // for a check item
        double MonthBottom;   // a month item's left and right captions reach lower
    };
    // Written out for lpRight: left 106.25, top 85, right 100 + 15.625 + 22.5 = 138.125, bottom
    // 112.5 for a check item and 115 for a month item.
    const double x = 100, y = 100, p = 6.25, w = 22.5;
    const std::vector<TCase> cases{
        {TQyrDiaLegendPos::lpLeft, QRectF(QPointF(x - 2.5 * p - w, y - 2.4 * p), QPointF(x - p, y + 2 * p)), y + 2.4 * p},
        {TQyrDiaLegendPos::lpRight, QRectF(QPointF(x + p, y - 2.4 * p), QPointF(x + 2.5 * p + w, y + 2 * p)), y + 2.4 * p},
        {TQyrDiaLegendPos::lpTop, QRectF(QPointF(x - w, y - 5 * p), QPointF(x + w, y - 1.5 * p)), y - 1.5 * p},
        {TQyrDiaLegendPos::lpBottom, QRectF(QPointF(x - w, y + p), QPointF(x + w, y + 4.5 * p)), y + 4.5 * p},
    };
    // Uses the canvas's own Num, so the expected text is rounded and formatted just as the
    // recorded lines are.
    const auto rectText = [](const QRectF& ARect) {
        return QStringList{TQyrRecordingCanvas::Num(ARect.x()), TQyrRecordingCanvas::Num(ARect.y()),
                           TQyrRecordingCanvas::Num(ARect.width()), TQyrRecordingCanvas::Num(ARect.height())}
            .join(' ');
    };
    for (const TCase& c : cases) {
        for (const bool month : {false, true}) {
            TMapFixture f;
            f.Map.FontSizeScale = 1.5;
            if (month)
                f.Map.SetMapTypeName(QStringLiteral("mc"));
            TQyrSgRow* row = f.Item(x, y, true, QStringLiteral("Abc"));
            row->SetCaptionPos(c.Pos);
            f.Map.MapRefresh();
            QRectF expected = c.Check;
            // The bottom edge is all that depends on the kind of item. For the top and bottom
            // places MonthBottom repeats the bottom of Check, so nothing changes there.
            expected.setBottom(month ? c.MonthBottom : c.Check.bottom());
            const QStringList captions = Matching(RasterLines(f.Map), QStringLiteral("\"Abc\""));
            ASSERT_EQ(captions.size(), 1);
            // Check items keep their colour; month captions swap red and blue.
            const QString colour = month ? QStringLiteral("#FF302010") : QStringLiteral("#FF102030");
            EXPECT_EQ(captions[0], QStringLiteral("text %1 %2 C C \"Abc\" @1").arg(rectText(expected), colour))
                << int(c.Pos) << month;
        }
    }
    TMapFixture none;
    none.Item(x, y)->SetCaptionPos(TQyrDiaLegendPos::lpNone);
    none.Map.MapRefresh();
    EXPECT_TRUE(Matching(RasterLines(none.Map), QStringLiteral("\"A\"")).isEmpty());
}

TEST(MapItems, MonthCalendarCellsAndJoinedDates)
{
    TMapFixture f;
    f.Map.SetMapTypeName(QStringLiteral("mc"));
    f.Map.MonthCalendarSize = 70;   // day cells of 10
    f.Page.Seg->MapStartDate = EncodeDate(2025, 1, 1);   // a Wednesday
    // The first index is the weekday column, counted from Monday as 0, the second the week row.
    // Column 2 in rows 0 and 1 is Wednesday the 1st and Wednesday the 8th.
    f.Map.SetMonthColors(2, 0, 0xFF111111);
    f.Map.SetMonthColors(2, 1, 0xFF222222);
    TQyrSgRow* row = f.Item(100, 100, true, QString());
    // The dates are written day first. The one in December and the text that is no date get no
    // filled cell, and neither raises an error.
    for (const char* date : {"01.01.2025", "08.01.2025", "29.12.2024", "no date", "06.01.2025"})
        row->JoinList().Add(QString::fromLatin1(date));
    f.Map.MapRefresh();
    const QStringList lines = RasterLines(f.Map);
    // This grey outline is drawn once for each day, so January gives 31 of them.
    const QStringList outlines = Matching(lines, QStringLiteral("^rect .* #FFE2E2E2 1 @1$"));
    ASSERT_EQ(outlines.size(), 31);
    EXPECT_EQ(outlines.first(), QStringLiteral("rect 80 80 10 10 #FFE2E2E2 1 @1"));   // column X - 2s, row Y - 2s
    EXPECT_EQ(outlines.last(), QStringLiteral("rect 100 120 10 10 #FFE2E2E2 1 @1"));   // Friday the 31st, fifth row, to Y + 3s
    // Seven columns of 10 start at X - 4s = 60 and end at X + 3s = 130.
    EXPECT_EQ(row->CheckboxRect(), QRectF(QPointF(60, 80), QPointF(130, 120)));
    // The cells are filled in the order of the days, not of the list: the 6th was added last but
    // comes second. It has no colour set for column 0, row 1 and gets 00DD00.
    EXPECT_EQ(Matching(lines, QStringLiteral("^fillrect")),
              (QStringList{"fillrect 80 80 10 10 #FF111111 @1", "fillrect 60 90 10 10 #FF00DD00 @1",
                           "fillrect 80 90 10 10 #FF222222 @1"}));
}

TEST(MapView, SavedViewAndNewPicture)
{
    TMapFixture f;
    // After left, top, right and bottom come value and viewport of the horizontal bar, the same
    // for the vertical one, and the stretch. They agree with each other: at stretch 1 a left edge
    // of -100 goes with the bar value 100.
    f.Map.SetDestRect(-100, -50, 700, 550, 100, 400, 50, 300, 1);
    // A refit to 500 × 400 would give 800 / 500 = 1.6, so stretch 1 below proves that the restored
    // view outlives the resize.
    f.Map.Resize(500, 400);
    EXPECT_EQ(f.Map.View().DestRect, QRectF(QPointF(-100, -50), QPointF(700, 550)));
    EXPECT_DOUBLE_EQ(f.Map.View().Stretch, 1);
    EXPECT_TRUE(f.Map.View().HorzScrollBar.Enabled);
    // A new picture drops the saved view and is fitted: 1000 / 500 = 2 beats 400 / 400 = 1. It is
    // then 200 high, which leaves (400 - 200) / 2 = 100 above it.
    f.Map.SetPictureFileName(f.Png(QStringLiteral("other.png"), 1000, 400));
    EXPECT_DOUBLE_EQ(f.Map.View().Stretch, 2);
    EXPECT_EQ(f.Map.View().DestRect, QRectF(0, 100, 500, 200));
    EXPECT_EQ(f.Map.BackRaster()->Size(), QSize(1000, 400));
}

TEST(MapView, TheViewIsSavedByTheCloseStepOnly)
{
    // Declared before the maps, since the handler keeps a reference to it and must find it alive
    // as long as they exist.
    QStringList saved;
    const auto handler = [&saved](const TQyrPageParents& AP, const QRectF& ARect, const QString& ADef, double AHV,
                                  double AHVP, double AVV, double AVVP, double AStretch) {
        saved << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(ADef)
                     .arg(ARect.width())
                     .arg(AHV)
                     .arg(AHVP)
                     .arg(AVV)
                     .arg(AVVP)
                     .arg(AStretch)
                     .arg(AP.Map != nullptr)
                     .arg(AP.Segment != nullptr);
    };
    {
        // This map is destroyed with its handler set and without a page being cleared, which must
        // save nothing.
        TQyrMap alone(nullptr);
        alone.Definition = QStringLiteral("plan");
        alone.OnSaveRect = handler;
    }
    EXPECT_TRUE(saved.isEmpty());
    TMapFixture f;
    f.Map.Definition = QStringLiteral("plan");
    f.Map.OnSaveRect = handler;
    f.Map.ZoomInOut(125);
    // Clearing the page is the close step that saves the view. At stretch 1.2 the picture is 800 /
    // 1.2 = 666.667 wide, and the vertical bar shows 300 × 1.2 = 360 of 600 from (600 - 360) / 2 =
    // 120.
    f.Page.Page.Clear();
    EXPECT_EQ(saved, QStringList{"plan 666.667 160 480 120 360 1.2 1 1"});
}

TEST(PictureCache, LoadsOnceAndRefusesWhatIsNoPicture)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    QyrTestWritePng(png, 30, 20);
    const QString text = dir.filePath(QStringLiteral("b.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    TQyrDataCache cache;
    TQyrBitmap bitmap;
    cache.LoadBitmap(bitmap, png);
    EXPECT_EQ(bitmap.Size(), QSize(30, 20));
    QFile::remove(png);
    TQyrBitmap again;
    cache.LoadBitmap(again, png.toUpper());
    EXPECT_EQ(again.Size(), QSize(30, 20));   // kept, found without regard to case: the file is gone
    // The first path exists and ends in .png but holds plain text, so the content decides and not
    // the extension.
    for (const QString& bad : {text, dir.filePath(QStringLiteral("missing.png"))}) {
        // Caught by hand instead of with EXPECT_THROW, because the message has to name the file.
        try {
            cache.LoadBitmap(bitmap, bad);
            FAIL() << bad.toStdString();
        } catch (const EQyrError& e) {
            EXPECT_TRUE(e.message().contains(bad)) << e.message().toStdString();
        }
        EXPECT_EQ(bitmap.Size(), QSize(30, 20));
    }
    // The failed loads leave no entry behind, and the upper-case path shares the one made for the
    // first load.
    EXPECT_EQ(cache.BitmapCount(), 1);

    // A map keeps its picture when the new one fails.
    TMapFixture f;
    EXPECT_THROW(f.Map.SetPictureFileName(text), EQyrError);
    // The raster and the file name stay together: neither changes unless the load succeeds.
    EXPECT_EQ(f.Map.BackRaster()->Size(), QSize(800, 600));
    EXPECT_NE(f.Map.PictureFileName(), text);
}

TEST(MapView, HintBoxStaysOnTheDesk)
{
    TMapFixture f;
    // Only 10 bitmap pixels from the right edge, which is 5 on the desk, so a box placed at the
    // item's corner would not fit.
    TQyrSgRow* edge = f.Item(790, 300);
    edge->SetHint(QStringLiteral("a hint"));
    f.Map.MapRefresh();
    const QPointF desk = f.Map.View().ToDesk(QPointF(790, 300));
    f.Map.MouseMove(desk.x(), desk.y());
    ASSERT_EQ(f.Map.HintRow(), 0);
    TQyrRecordingCanvas canvas;
    f.Map.Paint(canvas);
    const QStringList lines = canvas.Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("raster 0 0 400 300 from 0 0 800 600 of 800x600")));
    // Font 12: th 15, pad 6; "a hint" 36 + 6 wide; the item's corner
    // (798.33, 308.33) rounds to (798, 308), on the desk (399, 154): past the
    // right edge, so the box moves left by 42 + 18.
    EXPECT_EQ(lines[1], QStringLiteral("fillrect 339 154 42 21 #FFFFFF00 @1"));
    // Moving to a place without an item takes the hint away.
    f.Map.MouseMove(0, 0);
    EXPECT_EQ(f.Map.HintRow(), -1);
}

// --- picture ----------------------------------------------------------------------------------------

TEST(Picture, FilesResizeAndRefit)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("p.png"));
    QyrTestWritePng(png, 200, 100);
    TPageFixture page(TQyrPageSegmentType::stPic, 0);
    TQyrPic& pic = *page.Seg->Pic();
    // Sized before the file is set, so loading can fit at once: 200 / 100 = 2, drawn 50 high with
    // 25 above it.
    pic.Resize(100, 100);
    page.Seg->SetPictureFile(png);
    EXPECT_EQ(pic.Bitmap().Size(), QSize(200, 100));
    EXPECT_DOUBLE_EQ(pic.View().Stretch, 2);
    EXPECT_EQ(pic.View().DestRect, QRectF(0, 25, 100, 50));
    // A missing file keeps the picture and refits it.
    pic.MouseDown(10, 30, {});
    pic.MouseUp(60, 70, {});
    EXPECT_LT(pic.View().Stretch, 2);
    // A file that does not exist raises no error here, unlike the unreadable bytes further down
    // and unlike the cache, which throws for both.
    pic.SetPictureFileName(dir.filePath(QStringLiteral("gone.png")));
    EXPECT_EQ(pic.Bitmap().Size(), QSize(200, 100));
    EXPECT_DOUBLE_EQ(pic.View().Stretch, 2);
    // A resize after a band zoom refits; a Ctrl-drag on the fit moves nothing.
    pic.MouseDown(10, 30, {});
    pic.MouseUp(60, 70, {});
    // The resize discards the band zoom and fits again, 200 / 200 = 1, whereas the map keeps a
    // restored view when resized.
    pic.Resize(200, 200);
    EXPECT_DOUBLE_EQ(pic.View().Stretch, 1);
    pic.MouseDown(10, 10, {});
    pic.MouseUp(90, 90, {true, true, false});
    EXPECT_EQ(pic.View().DestRect, QRectF(0, 50, 200, 100));
    // Bytes that are no picture: the loading error, nothing changes.
    const QString text = dir.filePath(QStringLiteral("t.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    EXPECT_THROW(pic.SetPictureFileName(text), EQyrError);
    EXPECT_EQ(pic.Bitmap().Size(), QSize(200, 100));
    TQyrRecordingCanvas canvas;
    pic.Paint(canvas);
    // The picture painted is still the first one, centred at (200 - 100) / 2 = 50.
    EXPECT_EQ(canvas.Lines(), QStringList{"raster 0 50 200 100 from 0 0 200 100 of 200x100 @1"});
    // Without a web module nothing is downloaded and nothing changes.
    EXPECT_FALSE(pic.LoadFromHttp(QStringLiteral("http://127.0.0.1:1/p.png"), false, nullptr));
}

TEST(MapClick, SavingClearsTheMarksOfTheItems)
{
    TMapFixture f;
    TQyrSgRow* item = f.Item(400, 300);
    f.Map.MapRefresh();
    f.ClickAt(400, 300);
    f.Map.SetHasChanged(true);
    // Both marks are asserted first; otherwise the checks after the reset would pass without
    // proving anything.
    ASSERT_TRUE(f.Page.Seg->HasChanged());
    ASSERT_TRUE(item->HasChanged());
    // The reset goes down from the segment to the map and its rows. It clears the change marks and
    // leaves the check state alone.
    f.Page.Seg->SetHasChanged(false);   // what a save does
    EXPECT_FALSE(f.Map.HasChanged());
    EXPECT_FALSE(item->HasChanged());
    EXPECT_TRUE(item->IsChecked());
}
