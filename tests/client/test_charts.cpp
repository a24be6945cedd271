// Diagram, map and picture segments in the page view: the widgets turn
// mouse, wheel and scroll-bar events into model calls, paint through the
// QPainter canvas and the image rasters, and let go of their models when the
// page is rebuilt. One screenshot (charts.png in the build folder).
#include "ClientTestApp.h"

#include "base/QyrFormat.h"
#include "client/QyrDeskView.h"
#include "client/QyrPageView.h"
#include "data/QyrDataCache.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <iostream>

namespace {
const TDateTime Jan1 = EncodeDate(2024, 1, 1);

// Members are destroyed in reverse order, so the view goes before the page whose models its
// widgets point to, and the page before the cache. The application comes first because fonts and
// style have to be loaded before anything is measured or shown. Each test gets a fresh fixture.
struct ChartViews : ::testing::Test
{
    QApplication& app = ClientApp();
    QTemporaryDir dir;
    TQyrDataCache cache;
    TQyrPage page;
    TQyrPageSegment* diaSeg = nullptr;
    TQyrPageSegment* mapSeg = nullptr;
    TQyrPageSegment* monthSeg = nullptr;
    std::unique_ptr<TQyrPageView> view;

    // A floor plan: white with grey rooms.
    QString Plan()
    {
        // The tests look for the walls at these coordinates: the middle one at x 300 from y 10 to
        // 290, the left one at x 10, both 4 wide. Moving a line means changing the checked points
        // too.
        QImage image(600, 300, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(QColor(120, 120, 120), 4));
        p.drawRect(10, 10, 580, 280);
        p.drawLine(300, 10, 300, 290);
        p.drawLine(10, 150, 300, 150);
        p.end();
        const QString path = dir.filePath(QStringLiteral("plan.png"));
        image.save(path);
        return path;
    }
    // Sets both height fields before GridCalcHeight, so that the calculation sees them. The
    // returned pointer is good until the page is cleared.
    TQyrPageSegment* Segment(TQyrPageCategory* ACat, TQyrPageSegmentType AType, const QString& AHeader, float AHeight)
    {
        TQyrPageSegment* seg = ACat->Segments()->Add();
        seg->SetSegmentType(AType);
        seg->SetHeader(AHeader);
        seg->MaxHeightOpened = AHeight;
        seg->HeightOpened = AHeight;
        seg->GridCalcHeight();
        return seg;
    }
    // Fills the page completely and lets it settle before the view is made, so the widgets are
    // built from finished models. The order of the segments is diagram, rooms, calendar map.
    void SetUp() override
    {
        page.SetDataCache(&cache);
        TQyrPagePrimaryDiv* div = page.PrimaryDivs()->Add();
        div->SetSize(760);
        TQyrPageCategory* cat = div->Categories()->Add();
        cat->SetCaption(QStringLiteral("Auswertung"));
        cat->SetSize(1000);
        cat->SetOpened(true);
        diaSeg = Segment(cat, TQyrPageSegmentType::stDia, QStringLiteral("Umsatz"), 260);
        TQyrDiagram& dia = *diaSeg->Dia();
        dia.SetDiaTypeName(QStringLiteral("line"));
        dia.SetLegendPosName(QStringLiteral("bottom"));
        // The first column holds the date and the two added below hold values, which matches the
        // order of the cells in each row: date, Nord, Süd.
        dia.Columns()->AddColumn(QStringLiteral("day"), QStringLiteral("Tag"), 0xFF000000)->ColumnType =
            TQyrDiaColumnType::dtDate;
        for (auto [caption, colour] : {std::pair{"Nord", 0xFF1565C0u}, std::pair{"Süd", 0xFFC62828u}})
            dia.Columns()->AddColumn(QStringLiteral("v"), QString::fromUtf8(caption), colour)->Alpha = 1;
        for (int d = 0; d < 90; ++d) {
            TQyrDiaRow* row = dia.AddRowSl(TQyrDiagram::DayLabel(Jan1 + d));
            // Nord swings between about 20 and 80, and Süd climbs from 40 to almost 70. The band
            // from 60 down to 40 that a test drags open therefore lies well inside the value
            // range.
            row->Cells = {Jan1 + d, 50 + 30 * std::sin(d / 9.0), 40 + d / 3.0};
        }
        dia.Prepare();

        mapSeg = Segment(cat, TQyrPageSegmentType::stMap, QStringLiteral("Räume"), 240);
        TQyrMap& map = *mapSeg->Map();
        map.SetPictureFileName(Plan());
        const char* rooms[] = {"Büro", "Lager", "Küche"};
        // Points in picture pixels, one in the middle of each room of the plan.
        const QPointF spots[] = {{150, 80}, {150, 220}, {450, 150}};
        for (int i = 0; i < 3; ++i) {
            TQyrSgRow* row = map.GetDataRow(i);
            row->SetPos(spots[i]);
            row->SetFontSize(18);
            // The three items cover the three cases: checked, can be checked but is not, and
            // cannot be checked. The click test needs the second one unchecked at the start.
            row->SetCanCheck(i != 2);
            row->SetIsChecked(i == 0);
            row->SetCaption(QString::fromUtf8(rooms[i]));
            row->SetCaptionPos(i == 1 ? TQyrDiaLegendPos::lpBottom : TQyrDiaLegendPos::lpRight);
            row->SetFontColor(TQyrColorValue(0xFF2E7D32));
            row->SetHint(QStringLiteral("Raum %1").arg(i + 1));
        }
        map.MapRefresh();

        monthSeg = Segment(cat, TQyrPageSegmentType::stMap, QStringLiteral("Belegung"), 240);
        monthSeg->MapStartDate = EncodeDate(2025, 1, 1);
        TQyrMap& month = *monthSeg->Map();
        month.SetPictureFileName(Plan());
        month.SetMapTypeName(QStringLiteral("mc"));
        month.MonthCalendarSize = 140;
        for (int i = 0; i < 2; ++i) {
            TQyrSgRow* row = month.GetDataRow(i);
            row->SetPos(QPointF(160 + 280 * i, 150));
            row->SetFontSize(14);
            row->SetCaption(i == 0 ? QStringLiteral("Raum A") : QStringLiteral("Raum B"));
            row->SetCaptionPos(TQyrDiaLegendPos::lpTop);
            row->SetFontColor(TQyrColorValue(0x000000C0));   // a colour value: red after the swap
            // The first room gets all six dates. The second gets those whose text starts with 0,
            // the 1st, 2nd and 8th, so the two calendars differ.
            for (const char* date : {"01.01.2025", "02.01.2025", "08.01.2025", "15.01.2025", "22.01.2025", "31.01.2025"})
                if (i == 0 || QByteArray(date).startsWith("0"))
                    row->JoinList().Add(QString::fromLatin1(date));
        }
        month.MapRefresh();
        // Ticks by hand until the page stops its timer, so no layout step is left over to shift
        // sizes during a test.
        while (page.TimerActive())
            page.tick();

        view = std::make_unique<TQyrPageView>(page);
        view->resize(800, 860);
        view->show();
        // Desk sizes and grabs mean something once the window is exposed; the events handled after
        // it bring pending resizes and paints to an end.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
    }
    // Finds the widget of type TView that shows the model of ASeg, or returns null. The models
    // have different types, so their addresses are compared as void pointers. Tests call it anew
    // after Rebuild, since that replaces widgets.
    template <class TView>
    TView* ViewOf(TQyrPageSegment* ASeg)
    {
        const void* model = ASeg->Dia() ? static_cast<void*>(ASeg->Dia())
                            : ASeg->Map() ? static_cast<void*>(ASeg->Map())
                                          : static_cast<void*>(ASeg->Pic());
        // The views are templates without meta objects: found by their C++ type.
        for (QWidget* w : view->findChildren<QWidget*>())
            if (auto* v = dynamic_cast<TView*>(w); v && v->Model() == model)
                return v;
        return nullptr;
    }
};
} // namespace

TEST_F(ChartViews, DiagramAndMapsOnAPage)
{
    auto* diaView = ViewOf<TQyrDiagramView>(diaSeg);
    auto* mapView = ViewOf<TQyrMapView>(mapSeg);
    ASSERT_TRUE(diaView && mapView && ViewOf<TQyrMapView>(monthSeg));
    EXPECT_GT(diaView->Desk()->width(), 600);
    // The model is laid out to the width of the widget that paints it.
    EXPECT_EQ(diaSeg->Dia()->Width(), diaView->Desk()->width());
    EXPECT_GT(mapSeg->Map()->View().Stretch, 0);
    // The picture reached the desk: a pixel of the plan's wall is grey.
    QImage shot = mapView->Desk()->grab().toImage();
    const QPointF wall = mapSeg->Map()->View().ToDesk(QPointF(300, 100));
    // The wall is drawn with grey 120 on white 255. The limit of 200 leaves room for the blending
    // that scaling causes at the edges.
    EXPECT_LT(QColor(shot.pixel(int(wall.x()), int(wall.y()))).lightness(), 200);
    const QString png = QStringLiteral(QYR_SCREENSHOT_DIR "/charts.png");
    ASSERT_TRUE(view->grab().save(png)) << png.toStdString();
    std::cout << "screenshot: " << png.toStdString() << std::endl;
}

TEST_F(ChartViews, EventsReachTheModels)
{
    TQyrMap& map = *mapSeg->Map();
    auto* mapView = ViewOf<TQyrMapView>(mapSeg);
    ASSERT_TRUE(mapView);
    const QPoint item = map.View().ToDesk(QPointF(150, 220)).toPoint();
    // Clicks on the second room, which starts unchecked. The check has to reach the row and also
    // mark the page as changed.
    QTest::mouseClick(mapView->Desk(), Qt::LeftButton, {}, item);
    EXPECT_TRUE(map.GetDataRow(1)->IsChecked());
    EXPECT_EQ(page.GridStatus(), TQyrGridStatus::gsChanged);
    // The wheel zooms in about the centre; the bar follows the model.
    const double stretch = map.View().Stretch;
    // Each event is one notch of 120. Stretch shrinks as the view zooms in, and to fall below 0.3
    // after six notches it has to drop by about 18 percent per notch.
    for (int i = 0; i < 6; ++i) {
        QWheelEvent wheel(QPointF(50, 50), mapView->Desk()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent returns after the widget has handled the event, so the model can be checked
        // straight away.
        QApplication::sendEvent(mapView->Desk(), &wheel);
    }
    EXPECT_LT(map.View().Stretch, stretch * 0.3);
    // Zoomed in, the picture is wider than the desk, so there is something to scroll.
    EXPECT_TRUE(mapView->HorzBar()->isEnabled());
    // Moving the Qt bar moves the view.
    const double left = map.View().DestRect.left();
    mapView->HorzBar()->setValue(mapView->HorzBar()->value() + 1000);
    EXPECT_LT(map.View().DestRect.left(), left);

    // An Alt band on the diagram zooms the values only; a double-click fits.
    TQyrDiagram& dia = *diaSeg->Dia();
    auto* diaView = ViewOf<TQyrDiagramView>(diaSeg);
    ASSERT_TRUE(diaView);
    // Starts at day 30 and value 60. The end is 5 pixels to the right at value 40, so the drag has
    // some width that the Alt band must ignore.
    const QPoint from(int(dia.DayToX(Jan1 + 30)), int(dia.ValueToY(60)));
    const QPoint to(from.x() + 5, int(dia.ValueToY(40)));
    QTest::mousePress(diaView->Desk(), Qt::LeftButton, Qt::AltModifier, from);
    QTest::mouseRelease(diaView->Desk(), Qt::LeftButton, Qt::AltModifier, to);
    // The tolerance is needed because the mouse positions were cut to whole pixels. The unchanged
    // first date shows that the time axis was left alone.
    EXPECT_NEAR(dia.MaxValueZoom(), 60, 1);
    EXPECT_NEAR(dia.MinValueZoom(), 40, 1);
    EXPECT_EQ(dia.MinDateZoom(), Jan1);
    EXPECT_TRUE(diaView->VertBar()->isEnabled());
    QTest::mouseDClick(diaView->Desk(), Qt::LeftButton, {}, from);
    EXPECT_FALSE(diaView->VertBar()->isEnabled());
}

TEST_F(ChartViews, ARebuiltPageLeavesNoWidgetOnAFreedModel)
{
    auto* diaView = ViewOf<TQyrDiagramView>(diaSeg);
    ASSERT_TRUE(diaView);
    // A QPointer turns null when its widget is destroyed, which is how the end of the test can
    // tell.
    QPointer<QWidget> old = diaView;
    page.Clear();   // the models are gone; the widgets must not touch them
    // Forces a repaint between Clear and Rebuild, while the old widgets still exist but their
    // models do not.
    diaView->Desk()->update();
    QApplication::processEvents();
    view->Rebuild();
    QApplication::processEvents();
    // processEvents does not carry out deleteLater when no event loop is running, so the pending
    // deletions are sent by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(ChartViews, PictureViewFitsZoomsAndRefits)
{
    // The segment is added after the view was built, so it has no widget until Rebuild.
    TQyrPageSegment* picSeg = page.PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments()->Add();
    picSeg->SetSegmentType(TQyrPageSegmentType::stPic);
    picSeg->MaxHeightOpened = 200;
    picSeg->HeightOpened = 200;
    picSeg->GridCalcHeight();
    view->Rebuild();
    QApplication::processEvents();
    auto* picView = ViewOf<TQyrPicView>(picSeg);
    ASSERT_TRUE(picView);
    // The picture is set after the widget exists, so the view must take up a change of its model
    // and fit the new picture.
    picSeg->SetPictureFile(Plan());
    QApplication::processEvents();
    ASSERT_GT(picView->Desk()->width(), 0);
    ASSERT_GT(picView->Desk()->height(), 0);
    TQyrPic& pic = *picSeg->Pic();
    ASSERT_EQ(pic.Bitmap().Size(), QSize(600, 300));
    const double fit = pic.View().Stretch;
    EXPECT_GT(fit, 0);
    // Dragging a band of 100 by 70 pixels zooms into it, which lowers Stretch below the fitted
    // value.
    QTest::mousePress(picView->Desk(), Qt::LeftButton, {}, QPoint(300, 50));
    QTest::mouseRelease(picView->Desk(), Qt::LeftButton, {}, QPoint(400, 120));
    EXPECT_LT(pic.View().Stretch, fit);
    QTest::mouseDClick(picView->Desk(), Qt::LeftButton, {}, QPoint(300, 50));
    // Fitting again with the same desk and picture must lead to the same value, not merely a close
    // one.
    EXPECT_DOUBLE_EQ(pic.View().Stretch, fit);
    // The picture reached the desk: the plan's left wall is grey.
    const QPointF wall = pic.View().ToDesk(QPointF(12, 150));
    const QImage shot = picView->Desk()->grab().toImage();
    EXPECT_LT(QColor(shot.pixel(int(wall.x()), int(wall.y()))).lightness(), 200);
}
