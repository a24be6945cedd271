// The diagram: rows and filler days, value ranges, names, the fit, mouse
// zoom and pan, joined diagrams, the page task, and the painting on the
// recording canvas (fixed metrics: a character 6 wide, FH = 15 at size 12).
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "pages/QyrDiagram.h"
#include "pages/QyrRecordingCanvas.h"
#include "PageFixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {
const TDateTime Jan1 = EncodeDate(2024, 1, 1);

// A diagram with a date series and AValues.size() value series; row d holds
// day Jan1 + ADays[d] and the values AValues[k][d].
void Fill(TQyrDiagram& ADia, const std::vector<int>& ADays, const std::vector<std::vector<double>>& AValues,
          TQyrGridDiaType AType = TQyrGridDiaType::dtLine)
{
    ADia.SetDiaType(AType);
    ADia.Columns()->AddColumn(QStringLiteral("day"), QStringLiteral("Day"), 0xFF000000)->ColumnType =
        TQyrDiaColumnType::dtDate;
    for (size_t k = 0; k < AValues.size(); ++k) {
        TQyrDiaColumn* c = ADia.Columns()->AddColumn(QStringLiteral("v%1").arg(k), QStringLiteral("S%1").arg(k + 1),
                                                     0xFF0000FF + TQyrColor(k) * 0x100);
        c->Alpha = 1;
    }
    for (size_t d = 0; d < ADays.size(); ++d) {
        TQyrDiaRow* row = ADia.AddRowSl(TQyrDiagram::DayLabel(Jan1 + ADays[d]));
        row->Cells[0] = Jan1 + ADays[d];
        for (size_t k = 0; k < AValues.size(); ++k)
            row->Cells[k + 1] = AValues[k][d];
    }
    ADia.Prepare();
}

QStringList Painted(TQyrDiagram& ADia, double AWidth = 400, double AHeight = 300)
{
    ADia.Resize(AWidth, AHeight);
    TQyrRecordingCanvas canvas;
    ADia.Paint(canvas);
    return canvas.Lines();
}

QStringList Matching(const QStringList& ALines, const QString& APattern)
{
    return ALines.filter(QRegularExpression(APattern));
}

// The quoted texts of the text lines.
QStringList Texts(const QStringList& ALines)
{
    QStringList r;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (const QString& line : ALines)
        if (line.startsWith(QLatin1String("text ")))
            r << quoted.match(line).captured(1);
    return r;
}

// The fill rectangles "x y w h" of one colour.
QStringList Fills(const QStringList& ALines, TQyrColor AColor)
{
    QStringList r;
    for (const QString& line : Matching(ALines, QStringLiteral("^fillrect .* %1 ").arg(TQyrRecordingCanvas::Color(AColor))))
        r << line.section(' ', 1, 4);
    return r;
}
} // namespace

TEST(DiagramRows, DuplicateDaysFailAndMissingDaysAreFilled)
{
    TQyrDiagram dia(nullptr);
    Fill(dia, {0, 3}, {{5, 6}});
    ASSERT_EQ(dia.RowCount(), 4);
    EXPECT_EQ(dia.RowLabel(1), QStringLiteral("2024-01-02"));
    EXPECT_EQ(dia.RowLabel(2), QStringLiteral("2024-01-03"));
    EXPECT_EQ(dia.Cells(1, 1), 0);
    EXPECT_EQ(dia.Cells(1, 2), 0);
    EXPECT_EQ(dia.Cells(1, 3), 6);
    try {
        dia.AddRowSl(QStringLiteral("2024-01-04"));
        FAIL() << "a second row for a day";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("2024-01-04"))) << e.message().toStdString();
    }
    EXPECT_EQ(dia.RowCount(), 4);
    // Prepare reads series 0: a diagram with rows but no series names the index.
    TQyrDiagram bare(nullptr);
    bare.AddRow(QStringLiteral("x"));
    EXPECT_THROW(bare.Prepare(), EQyrError);
}

TEST(DiagramRows, ValueRangesByType)
{
    using namespace QyrGridDiaType;
    struct TCase
    {
        TQyrGridDiaType Type;
        std::vector<std::vector<double>> Values;
        double Min, Max;
    };
    const std::vector<TCase> cases{
        {dtStack, {{1, 3, 2}, {2, 4, 3}}, 0, 7},
        {dtLine, {{-2, 4, 1}}, -2, 4},
        {dtBar, {{-2, 4, 1}}, -2, 4},
        {dtSbsBar, {{1, 2, 3}, {-1, 0, 9}}, -1, 9},
        {dtNone, {{1, 2, 3}}, 2147483647.0, -2147483647.0},
        {dtCake, {{1, 2, 3}}, 2147483647.0, -2147483647.0},
    };
    for (const TCase& c : cases) {
        TQyrDiagram dia(nullptr);
        Fill(dia, {0, 1, 2}, c.Values, c.Type);
        EXPECT_EQ(dia.MinValue(), c.Min) << dia.DiaTypeName().toStdString();
        EXPECT_EQ(dia.MaxValue(), c.Max) << dia.DiaTypeName().toStdString();
        EXPECT_EQ(dia.MinDate(), Jan1);
        EXPECT_EQ(dia.MaxDate(), Jan1 + 2);
    }
}

TEST(DiagramRows, NamesAreExact)
{
    TQyrDiagram dia(nullptr);
    const std::vector<std::pair<QString, QString>> types{
        {"line", "line"}, {"Line", "none"}, {"sbs", "sbs"}, {"stack", "stack"}, {"cake", "cake"}, {"", "none"}};
    for (const auto& [in, out] : types) {
        dia.SetDiaTypeName(in);
        EXPECT_EQ(dia.DiaTypeName(), out) << in.toStdString();
    }
    const std::vector<std::pair<QString, QString>> positions{
        {"left", "left"}, {"bottom", "bottom"}, {"middle", "none"}, {"TOP", "none"}, {"top", "top"}};
    for (const auto& [in, out] : positions) {
        dia.SetLegendPosName(in);
        EXPECT_EQ(dia.LegendPosName(), out) << in.toStdString();
    }
}

TEST(DiagramZoom, FitDisablesTheBarsAndCtrlDragKeepsIt)
{
    TQyrDiagram dia(nullptr);
    Fill(dia, {0, 10, 20}, {{1, 5, 3}});
    Painted(dia);
    for (TQyrScrollBar* bar : {&dia.HorzScrollBar(), &dia.VertScrollBar()}) {
        EXPECT_FALSE(bar->Enabled);
        EXPECT_EQ(bar->ViewportSize, bar->Max - bar->Min);
    }
    dia.MouseDown(100, 100, {});
    dia.MouseUp(200, 150, {true, true, false});
    EXPECT_EQ(dia.MinDateZoom(), Jan1);
    EXPECT_EQ(dia.MaxDateZoom(), Jan1 + 20);
    EXPECT_EQ(dia.MinValueZoom(), 1);
    EXPECT_EQ(dia.MaxValueZoom(), 5);
}

TEST(DiagramZoom, DragsZoomByDistanceAndKeys)
{
    TQyrDiagram dia(nullptr);
    Fill(dia, {0, 20}, {{0, 10}});
    Painted(dia);
    const double y = dia.ValueToY(5);
    // 15 right and 100 down: no zoom without Alt.
    dia.MouseDown(100, y, {});
    dia.MouseUp(115, y + 100, {});
    EXPECT_EQ(dia.MinValueZoom(), 0);
    EXPECT_EQ(dia.MaxValueZoom(), 10);
    EXPECT_EQ(dia.MinDateZoom(), Jan1);
    // With Alt only the values.
    dia.MouseDown(100, dia.ValueToY(8), {});
    dia.MouseUp(115, dia.ValueToY(2), {true, false, true});
    EXPECT_DOUBLE_EQ(dia.MinValueZoom(), 2);
    EXPECT_DOUBLE_EQ(dia.MaxValueZoom(), 8);
    EXPECT_EQ(dia.MinDateZoom(), Jan1);
    EXPECT_EQ(dia.MaxDateZoom(), Jan1 + 20);
    EXPECT_TRUE(dia.VertScrollBar().Enabled);
    EXPECT_FALSE(dia.HorzScrollBar().Enabled);
    // A wide band with Alt: only the days, whole days from 10.7 back to 3.2.
    dia.MouseDown(dia.DayToX(Jan1 + 10.7), 50, {});
    dia.MouseUp(dia.DayToX(Jan1 + 3.2), 60, {true, false, true});
    EXPECT_EQ(dia.MinDateZoom(), Jan1 + 3);
    EXPECT_EQ(dia.MaxDateZoom(), Jan1 + 10);
    EXPECT_TRUE(dia.HorzScrollBar().Enabled);
    EXPECT_DOUBLE_EQ(dia.MinValueZoom(), 2);
    // A band beyond the data is clamped to it; a double-click fits again.
    dia.MouseDown(dia.DayToX(Jan1 - 30), dia.ValueToY(100), {});
    dia.MouseUp(dia.DayToX(Jan1 + 90), dia.ValueToY(-100), {});
    EXPECT_EQ(dia.MinDateZoom(), Jan1);
    EXPECT_EQ(dia.MaxDateZoom(), Jan1 + 20);
    EXPECT_DOUBLE_EQ(dia.MinValueZoom(), 0);
    EXPECT_DOUBLE_EQ(dia.MaxValueZoom(), 10);
    dia.DoubleClick();
    EXPECT_FALSE(dia.HorzScrollBar().Enabled);
}

TEST(DiagramZoom, ScrollBarsMoveTheWindows)
{
    TQyrDiagram dia(nullptr);
    Fill(dia, {0, 30}, {{0, 10}});
    Painted(dia);
    int repaints = 0;
    dia.OnRepaint = [&] { ++repaints; };
    dia.MouseDown(dia.DayToX(Jan1 + 5), 40, {});
    dia.MouseUp(dia.DayToX(Jan1 + 15), 40, {true, false, true});
    ASSERT_EQ(dia.MinDateZoom(), Jan1 + 5);
    // A Ctrl-drag of three days to the left shows three days later.
    dia.MouseDown(dia.DayToX(Jan1 + 9), 40, {});
    dia.MouseUp(dia.DayToX(Jan1 + 6), 40, {true, true, false});
    EXPECT_DOUBLE_EQ(dia.MinDateZoom(), Jan1 + 8);
    EXPECT_DOUBLE_EQ(dia.MaxDateZoom(), Jan1 + 18);
    EXPECT_GE(repaints, 3);
}

TEST(DiagramJoin, TheJoinedDiagramFollowsTheDateWindow)
{
    TPageFixture page(TQyrPageSegmentType::stDia);
    TQyrDiagram& source = *page.Seg->Dia();
    TQyrPageSegment* second = page.Cat->Segments()->Add();
    second->SetSegmentType(TQyrPageSegmentType::stDia);
    TQyrDiagram& target = *second->Dia();
    for (TQyrDiagram* dia : {&source, &target}) {
        dia->SetLegendPosName(QStringLiteral("bottom"));
        Fill(*dia, {0, 40}, {{0, 10}});
        Painted(*dia);
    }
    while (page.Page.TimerActive())
        page.Page.tick();
    source.SetJoinDiagram(&target);
    source.MouseDown(source.DayToX(Jan1 + 10), 40, {});
    source.MouseUp(source.DayToX(Jan1 + 20), 40, {true, false, true});
    int repaints = 0;
    target.OnRepaint = [&] { ++repaints; };
    TQyrRecordingCanvas canvas;
    source.Paint(canvas);
    EXPECT_EQ(target.MinDateZoom(), Jan1 + 10);
    EXPECT_EQ(target.MaxDateZoom(), Jan1 + 20);
    EXPECT_DOUBLE_EQ(target.ScaleHorz(), (target.RectDia().width() - 4 - target.DiaLeft()) / 11);
    EXPECT_TRUE(target.HorzScrollBar().Enabled);
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(page.Page.TimerTasks().contains(QStringLiteral("repaint")));
}

TEST(DiagramJoin, LegendsOnTheSameSideShareWidthAndLeftEdge)
{
    TQyrDiagram source(nullptr), target(nullptr);
    for (TQyrDiagram* dia : {&source, &target}) {
        dia->SetLegendPosName(QStringLiteral("right"));
        Fill(*dia, {0, 5}, {{0, 10}});
    }
    source.Columns()->Items(1)->Caption = QStringLiteral("a long caption");
    source.Prepare();
    source.SetJoinDiagram(&target);
    Painted(target);
    Painted(source);
    // The target takes the wider legend and the larger left edge at its next fit.
    target.DoubleClick();
    Painted(target);
    EXPECT_EQ(target.ColumnWidth(), source.ColumnWidth());
    EXPECT_EQ(target.ColumnWidth(), 14 * 6 + 30);
}

TEST(DiagramPage, ResizeQueuesTheFitOfTheCategorysDiagrams)
{
    TPageFixture page(TQyrPageSegmentType::stDia);
    TQyrDiagram& dia = *page.Seg->Dia();
    Fill(dia, {0, 20}, {{0, 10}});
    Painted(dia);
    dia.MouseDown(dia.DayToX(Jan1 + 2), 40, {});
    dia.MouseUp(dia.DayToX(Jan1 + 8), 40, {true, false, true});
    ASSERT_EQ(dia.MaxDateZoom(), Jan1 + 8);
    dia.Resize(500, 300);
    EXPECT_TRUE(page.Page.TimerTasks().contains(QStringLiteral("dia_zoom0")));
    int repaints = 0;
    dia.OnRepaint = [&] { ++repaints; };
    while (page.Page.TimerActive())
        page.Page.tick();
    EXPECT_EQ(dia.MaxDateZoom(), Jan1 + 20);
    EXPECT_EQ(repaints, 1);
    // The new width is in the scale at once.
    EXPECT_DOUBLE_EQ(dia.ScaleHorz(), (500 - 4 - dia.DiaLeft()) / 21.0);
}

// --- painting ------------------------------------------------------------------------------

TEST(DiagramPaint, ValueGridOfTheStepTable)
{
    // Height 300 without legend: n = Round(300 / 75) = 4; window 0 to 7.3: step 1.
    TQyrDiagram dia(nullptr);
    Fill(dia, {0, 1}, {{0, 7.3}});
    const QStringList lines = Painted(dia);
    const QStringList horizontal = Matching(lines, QStringLiteral("^line [\\d.]+ ([\\d.]+) [\\d.]+ \\1 "));
    EXPECT_EQ(Matching(horizontal, QStringLiteral("@1$")).size(), 2);      // max and min frame lines
    EXPECT_EQ(Matching(horizontal, QStringLiteral("@0.66$")).size(), 7);   // 1 to 7; 0 is the frame line
    const QStringList labels = Texts(Matching(lines, QStringLiteral("^text 4 ")));
    EXPECT_EQ(labels, (QStringList{"7", "0", "1", "2", "3", "4", "5", "6"}));   // 7 is too near 7.3 for a label

    // Beyond 10^8 the 1-2-5 steps go on: 0 to 10^12 with n = 4 takes 2·10^11.
    TQyrDiagram huge(nullptr);
    Fill(huge, {0, 1}, {{0, 1e12}});
    const QStringList hugeLabels = Texts(Matching(Painted(huge), QStringLiteral("^text 4 ")));
    EXPECT_TRUE(hugeLabels.contains(QStringLiteral("200000000000"))) << hugeLabels.join(' ').toStdString();
    EXPECT_TRUE(hugeLabels.contains(QStringLiteral("800000000000")));
}

TEST(DiagramPaint, DayTicksByDensity)
{
    // 60 days over a room of 900: DS = 60 × 30 / 900 = 2, so Mondays are
    // labelled and weekends faint. The left edge is 16 ("9" + 10).
    TQyrDiagram dia(nullptr);
    std::vector<int> days;
    std::vector<double> values;
    for (int d = 0; d <= 60; ++d) {
        days.push_back(d);
        values.push_back(d % 10);
    }
    Fill(dia, days, {values});
    const QStringList lines = Painted(dia, 920, 300);
    ASSERT_DOUBLE_EQ(dia.DiaLeft(), 16);
    const QStringList dayLabels = Texts(Matching(lines, QStringLiteral("^text .* C C \"\\d\\d\\.\\d\\d\" @0.66")));
    ASSERT_FALSE(dayLabels.isEmpty());
    for (const QString& label : dayLabels) {
        const QDate date(2024, label.mid(3, 2).toInt(), label.left(2).toInt());
        EXPECT_EQ(date.dayOfWeek(), 1) << label.toStdString();
    }
    EXPECT_EQ(Matching(lines, QStringLiteral("^line .* @0.2$")).size(), 16);   // Jan 6 to Feb 25
    EXPECT_TRUE(Texts(lines).contains(QStringLiteral("01.01.2024")));
}

TEST(DiagramPaint, BarsStacksAndTheirLimits)
{
    // Stack 5, -2, 3: 0 to 5 and 3 to 6; the -2 part is not drawn.
    TQyrDiagram stack(nullptr);
    Fill(stack, {0, 1}, {{5, 1}, {-2, 1}, {3, 1}}, TQyrGridDiaType::dtStack);
    const QStringList lines = Painted(stack);
    const auto y = [&](double v) { return TQyrRecordingCanvas::Num(stack.ValueToY(v)); };
    const auto height = [&](double a, double b) { return TQyrRecordingCanvas::Num(stack.ValueToY(a) - stack.ValueToY(b)); };
    const QStringList first = Fills(lines, 0xFF0000FF);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].section(' ', 1, 1), y(5));
    EXPECT_EQ(first[0].section(' ', 3, 3), height(0, 5));
    EXPECT_TRUE(Fills(lines, 0xFF0001FF).size() == 1);   // only the second day's +1
    const QStringList third = Fills(lines, 0xFF0002FF);
    ASSERT_EQ(third.size(), 2);
    EXPECT_EQ(third[0].section(' ', 1, 1), y(6));
    EXPECT_EQ(third[0].section(' ', 3, 3), height(3, 6));

    // Bars of 0 and bars under 0.3 points are not drawn.
    TQyrDiagram bars(nullptr);
    Fill(bars, {0, 1, 2}, {{0, 0.001, 10}}, TQyrGridDiaType::dtBar);
    EXPECT_EQ(Fills(Painted(bars), 0xFF0000FF).size(), 1);

    // Side by side: two series share the day slot in halves.
    TQyrDiagram sbs(nullptr);
    Fill(sbs, {0, 1}, {{4, 0}, {2, 2}}, TQyrGridDiaType::dtSbsBar);
    const QStringList sbsLines = Painted(sbs);
    const QStringList a = Fills(sbsLines, 0xFF0000FF), b = Fills(sbsLines, 0xFF0001FF);
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(a[0].section(' ', 0, 0), TQyrRecordingCanvas::Num(sbs.DayToX(Jan1)));
    EXPECT_EQ(b[0].section(' ', 0, 0), TQyrRecordingCanvas::Num(sbs.DayToX(Jan1 + 0.5)));
}

TEST(DiagramPaint, LegendRowsAndReadOut)
{
    // Four value series with room for four entries a row reserve two rows.
    TQyrDiagram bottom(nullptr);
    bottom.SetLegendPosName(QStringLiteral("bottom"));
    Fill(bottom, {0, 1}, {{1, 2}, {1, 2}, {1, 2}, {1, 2}});
    Painted(bottom, 4 * 36 + 10, 300);   // captions "S1".."S4": 12 + 30 wide... 42 a column
    EXPECT_DOUBLE_EQ(bottom.ColumnWidth(), 42);
    Painted(bottom, 4 * 42 + 1, 300);
    EXPECT_DOUBLE_EQ(bottom.LegendHeight(), 2 * 1.2 * 15);
    EXPECT_DOUBLE_EQ(bottom.RectDia().bottom(), 300 - 36 - 9);
    // Narrower than one entry: one a row.
    Painted(bottom, 20, 300);
    EXPECT_DOUBLE_EQ(bottom.LegendHeight(), 5 * 1.2 * 15);

    // A right legend shows the value and day under the mouse while it is there.
    TQyrDiagram right(nullptr);
    right.SetLegendPosName(QStringLiteral("right"));
    Fill(right, {0, 10}, {{0, 10}});
    Painted(right);
    right.MouseEnter();
    right.MouseMove(right.DayToX(Jan1 + 4.5), right.ValueToY(2.5));
    QStringList texts = Texts(Painted(right));
    EXPECT_TRUE(texts.contains(QStringLiteral("2,50"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("05.01.2024")));
    right.MouseLeave();
    texts = Texts(Painted(right));
    EXPECT_FALSE(texts.contains(QStringLiteral("2,50")));
}

TEST(DiagramPaint, ALeftLegendPushesThePlotRight)
{
    TQyrDiagram dia(nullptr);
    dia.SetLegendPosName(QStringLiteral("left"));
    Fill(dia, {0, 10}, {{0, 10}});
    const QStringList lines = Painted(dia, 400, 300);
    // Legend 42 wide ("S1" + 30), labels from 46, plot from 42 + 12 + 10.
    EXPECT_DOUBLE_EQ(dia.DiaLeft(), 64);
    EXPECT_DOUBLE_EQ(dia.DayToX(dia.MinDateZoom()), 64);
    EXPECT_DOUBLE_EQ(dia.ScaleHorz(), (400 - 4 - 64) / 11.0);
    EXPECT_EQ(Matching(lines, QStringLiteral("^text 46 .* \"10\"")).size(), 1);
}

TEST(DiagramPaint, DegenerateDiagramsPaintOnlyFiniteNumbers)
{
    std::vector<std::unique_ptr<TQyrDiagram>> cases;
    cases.push_back(std::make_unique<TQyrDiagram>(nullptr));   // no series, no rows
    auto one = std::make_unique<TQyrDiagram>(nullptr);
    Fill(*one, {0}, {{3}});   // one day, one value: both spans zero
    cases.push_back(std::move(one));
    auto text = std::make_unique<TQyrDiagram>(nullptr);   // an axis that is no date
    text->SetDiaType(TQyrGridDiaType::dtBar);
    text->Columns()->AddColumn(QStringLiteral("k"), QStringLiteral("K"), 0xFF000000);
    text->Columns()->AddColumn(QStringLiteral("v"), QStringLiteral("V"), 0xFF00FF00);
    text->AddRowSl(QStringLiteral("a"))->Cells = {1, 4};
    text->AddRowSl(QStringLiteral("b"))->Cells = {2, 6};
    text->Prepare();
    cases.push_back(std::move(text));
    for (const auto& dia : cases) {
        dia->SetLegendPosName(QStringLiteral("left"));
        const QStringList lines = Painted(*dia);
        dia->MouseEnter();
        dia->MouseDown(10, 10, {});
        if (dia->Columns()->Count() > 0)
            dia->MouseUp(300, 200, {});
        const QString all = lines.join('\n') + Painted(*dia).join('\n');
        EXPECT_FALSE(all.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("inf"), Qt::CaseInsensitive)) << all.toStdString();
        EXPECT_TRUE(std::isfinite(dia->ScaleHorz()) && std::isfinite(dia->ScaleVert()));
    }
}

TEST(DiagramPaint, GoldenLineDiagram)
{
    TQyrDiagram dia(nullptr);
    dia.SetLegendPosName(QStringLiteral("right"));
    Fill(dia, {0, 1, 2}, {{-2, 4, 1}, {1, 1, 1}});
    dia.Columns()->Items(2)->Alpha = 0.5;
    const QStringList lines = Painted(dia, 300, 200);
    const QStringList golden{
#include "golden_line_diagram.inc"
    };
    EXPECT_EQ(lines, golden) << lines.join("\n").toStdString();
}

TEST(DiagramPaint, AFittedShortDiagramStaysLeftOfTheRightLegend)
{
    // Every day takes a slot one day wide: after the fit the last day's
    // slot ends at the plot's right edge, short of the legend.
    for (TQyrGridDiaType type : {TQyrGridDiaType::dtLine, TQyrGridDiaType::dtBar}) {
        TQyrDiagram dia(nullptr);
        dia.SetLegendPosName(QStringLiteral("right"));
        Fill(dia, {0, 1}, {{1, 2}}, type);
        const QStringList lines = Painted(dia, 300, 200);
        const double plotRight = dia.RectDia().right() - 4;
        EXPECT_DOUBLE_EQ(dia.DayToX(dia.MaxDateZoom() + 1), plotRight);
        // The legend, drawn first, begins at its swatch of series 1.
        const QStringList swatch = Fills(lines, 0xFF0000FF);
        ASSERT_FALSE(swatch.isEmpty());
        const double legendLeft = swatch.first().section(' ', 0, 0).toDouble();
        ASSERT_GT(legendLeft, plotRight);
        const QString colour = TQyrRecordingCanvas::Color(0xFF0000FF);
        for (const QString& line : Matching(lines, QStringLiteral(" %1 ").arg(colour))) {
            const QStringList f = line.split(' ');
            if (f[0] == u"line") {
                EXPECT_LE(f[1].toDouble(), plotRight) << line.toStdString();
                EXPECT_LE(f[3].toDouble(), plotRight) << line.toStdString();
            } else if (f[0] == u"fillrect" && f[1].toDouble() < legendLeft) {
                // Bars reach a hair past their slot (half a pixel) so neighbours touch.
                EXPECT_LE(f[1].toDouble() + f[3].toDouble(), plotRight + 0.02 * dia.ScaleHorz() + 0.5)
                    << line.toStdString();
            }
        }
    }
}
