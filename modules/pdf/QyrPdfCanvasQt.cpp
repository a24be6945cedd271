// The library libqyrpdfcanvas.so: the PDF canvas over Qt's PDF writer,
// QPainter and QTextLayout, with barcodes from libzint drawn as vectors. It
// links Qt Gui and libzint and nothing of this project's static libraries;
// the "pdf" module loads it the first time a document is opened.
//
// The writer runs at 1200 dots per inch, so text metrics keep fractions of a
// point. The painter works in device dots; every coordinate of the interface
// (points) is multiplied by kDots on the way in and divided on the way out.
//
// Qt's PDF engine writes each text it is given as a text object of its own,
// with the graphics state saved and the colour set anew, and deflates every
// page. So text is collected: consecutive texts of one font and colour go to
// the engine as one glyph run (each glyph on the nearest whole dot across
// the line), which keeps the page content, and the work of compressing it,
// small; rules of one pen go as one set of lines, and neither waits for the
// other where their ink does not meet. Text in Latin script that the font
// covers takes its glyphs and advances straight from the font (it is not
// shaped anyway: kerning is off), and a paragraph of it that fits on one
// line is placed without a text layout; anything else goes through Qt's
// text layout, once per document for a text that comes again.

#include "modules/pdf/QyrPdfCanvas.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QGlyphRun>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <zint.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr int kResolution = 1200;
constexpr double kDots = kResolution / 72.0;   // device dots per point

QColor ColorOf(TQyrAlphaColor AColor)
{
    return QColor::fromRgba(AColor);
}

QFont NewFont(const QString& AFamily, float ASize, int AWeight, TQyrPdfSlant ASlant)
{
    QFont f(AFamily);
    f.setPointSizeF(std::max(0.1, static_cast<double>(ASize)));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(AWeight, 1, 1000)));
    f.setStyle(ASlant == TQyrPdfSlant::Italic    ? QFont::StyleItalic
               : ASlant == TQyrPdfSlant::Oblique ? QFont::StyleOblique
                                                 : QFont::StyleNormal);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Fonts are made once per size, weight and slant: a document uses few. Each
// comes with its raw font at the writer's resolution (the same font engine
// the painter draws it with). The cache belongs to the canvas, so no font
// outlives the application.
constexpr char16_t kLatinEnd = 0x180;              // plain Latin ends before this character
constexpr quint32 kGlyphNotLooked = 0xFFFFFFFFu;

struct TCanvasFont
{
    QFont Font;
    QRawFont Raw;
    // Glyph and advance (dots) of each plain Latin character, looked up on
    // first use: without shaping or kerning a character's glyph and advance
    // do not depend on its neighbours.
    std::vector<quint32> LatinGlyphs;
    std::vector<double> LatinAdvances;
};

class TFontCache
{
public:
    void SetFamily(const QString& AFamily)
    {
        if (AFamily != FFamily)
            FFonts.clear();
        FFamily = AFamily;
    }
    TCanvasFont& Get(float ASize, int AWeight, TQyrPdfSlant ASlant)
    {
        const TKey key{ASize, AWeight, ASlant};
        auto it = FFonts.find(key);
        if (it == FFonts.end()) {
            TCanvasFont f;
            f.Font = NewFont(FFamily, ASize, AWeight, ASlant);
            it = FFonts.emplace(key, std::move(f)).first;
        }
        return it->second;
    }
    const QFont& Font(float ASize, int AWeight, TQyrPdfSlant ASlant) { return Get(ASize, AWeight, ASlant).Font; }
    // The raw font of AFont for ADevice, made on first use.
    const QRawFont& Raw(TCanvasFont& AFont, QPaintDevice* ADevice)
    {
        if (!AFont.Raw.isValid())
            AFont.Raw = QRawFont::fromFont(QFont(AFont.Font, ADevice));
        return AFont.Raw;
    }
    void Clear() { FFonts.clear(); }

private:
    using TKey = std::tuple<float, int, TQyrPdfSlant>;
    QString FFamily;
    std::map<TKey, TCanvasFont> FFonts;
};

// Characters of Latin script that are drawn one glyph each, left to right,
// without shaping: printable ASCII, Latin-1 and Latin Extended-A (no
// controls, no-break or soft hyphen, whose glyphs Qt substitutes).
bool IsPlainLatin(QStringView AText)
{
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u > 0x7E && u < 0xA1) || u == 0xAD || u > 0x17F)
            return false;
    }
    return true;
}

// The glyphs of a plain Latin text in a canvas font and its advances in
// dots; false when the text is not plain Latin or the font lacks a glyph (Qt
// would take it from another font).
bool PlainGlyphs(TCanvasFont& AFont, const QRawFont& ARaw, QStringView AText, std::vector<quint32>& AGlyphs,
                 std::vector<QPointF>& AAdvances)
{
    if (AText.isEmpty() || !ARaw.isValid() || !IsPlainLatin(AText))
        return false;
    if (AFont.LatinGlyphs.empty()) {
        AFont.LatinGlyphs.assign(kLatinEnd, kGlyphNotLooked);
        AFont.LatinAdvances.assign(kLatinEnd, 0);
    }
    const qsizetype n = AText.size();
    AGlyphs.resize(n);
    AAdvances.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText[i];
        const char16_t u = c.unicode();
        quint32& glyph = AFont.LatinGlyphs[u];
        if (glyph == kGlyphNotLooked) {
            quint32 g = 0;
            int count = 1;
            QPointF advance;
            if (!ARaw.glyphIndexesForChars(&c, 1, &g, &count) || count != 1 ||
                !ARaw.advancesForGlyphIndexes(&g, &advance, 1, QRawFont::SeparateAdvances))
                g = 0;
            glyph = g;
            AFont.LatinAdvances[u] = advance.x();
        }
        if (glyph == 0)
            return false;
        AGlyphs[i] = glyph;
        AAdvances[i] = QPointF(AFont.LatinAdvances[u], 0);
    }
    return true;
}

double SumAdvances(const std::vector<QPointF>& AAdvances)
{
    double w = 0;
    for (const QPointF& a : AAdvances)
        w += a.x();
    return w;
}

Qt::Alignment AlignmentOf(TQyrPdfTextAlign AAlign)
{
    switch (AAlign) {
    case TQyrPdfTextAlign::Right:
        return Qt::AlignRight;
    case TQyrPdfTextAlign::Center:
        return Qt::AlignHCenter;
    case TQyrPdfTextAlign::Justify:
        return Qt::AlignJustify;
    case TQyrPdfTextAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

struct TZintDeleter
{
    void operator()(zint_symbol* ASymbol) const { ZBarcode_Delete(ASymbol); }
};

class TQtPdfCanvas;

// Text takes its colour from the pen; the rest of the pen stays as the last
// line left it, so text and rules of one colour need no change of state.
void SetTextColor(QPainter& APainter, const QColor& AColor)
{
    if (APainter.pen().color() == AColor && APainter.pen().style() != Qt::NoPen)
        return;
    QPen pen = APainter.pen();
    pen.setStyle(Qt::SolidLine);
    pen.setColor(AColor);
    APainter.setPen(pen);
}

QPen PenOf(const TQyrPdfPaint& APaint)
{
    QPen pen(ColorOf(APaint.Color), std::max(0.0, APaint.Width * kDots));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Where the ink of waiting drawings lies, as rectangles in dots.
class TInkAreas
{
public:
    bool Touches(const QRectF& ARect) const
    {
        if (FAreas.empty() || !FAll.intersects(ARect))
            return false;
        for (const QRectF& area : FAreas)
            if (area.intersects(ARect))
                return true;
        return false;
    }
    void Add(const QRectF& ARect)
    {
        FAll = FAreas.empty() ? ARect : FAll.united(ARect);
        FAreas.push_back(ARect);
    }
    void Clear() { FAreas.clear(); }
    // Each test looks at every area: a batch holding this many is drawn.
    bool Full() const { return FAreas.size() >= 256; }

private:
    std::vector<QRectF> FAreas;
    QRectF FAll;
};

// The ink box of each glyph of the raw fonts drawn, in dots from the
// glyph's origin, looked up once per glyph.
class TGlyphInk
{
public:
    struct TBox
    {
        QRectF Rect;
        bool Known = false;
    };
    std::vector<TBox>& Of(const QRawFont& AFont)
    {
        for (auto& font : FFonts)
            if (font.first == AFont)
                return font.second;
        FFonts.emplace_back(AFont, std::vector<TBox>());
        return FFonts.back().second;
    }
    static QRectF Box(const QRawFont& AFont, std::vector<TBox>& ABoxes, quint32 AGlyph)
    {
        if (AGlyph > 0xFFFF)   // no font has more glyphs; not kept
            return AFont.boundingRect(AGlyph);
        if (AGlyph >= ABoxes.size())
            ABoxes.resize(AGlyph + 1);
        TBox& box = ABoxes[AGlyph];
        if (!box.Known) {
            box.Rect = AFont.boundingRect(AGlyph);
            box.Known = true;
        }
        return box.Rect;
    }
    void Clear() { FFonts.clear(); }

private:
    std::deque<std::pair<QRawFont, std::vector<TBox>>> FFonts;   // kept in place as fonts come
};

// Texts and rules waiting to be drawn: texts of one raw font and colour as
// one glyph run (glyph origins in dots), rules of one opaque pen as one set
// of lines. Whatever else is drawn flushes both first. A text flushes the
// waiting rules, and a rule the waiting text, only where their ink would
// touch, so what overlaps is still painted in the order it was called; the
// rest may go to the page in another order, which looks the same. Texts keep
// their order among themselves.
//
// The engine writes each glyph's place as its offset from the glyph before,
// in nine significant digits, and a reader adds the offsets up. Glyphs go on
// whole dots (1/1200 inch) across the line: every offset along a line is
// then a short integer that the reader sums exactly, however long the run,
// and the page content is a quarter smaller (less to format and to
// compress). Baselines keep the engine's 64ths of a dot, cut towards zero,
// so no text moves up out of where it was placed.
class TDrawBatch
{
public:
    void Add(QPainter& APainter, const QRawFont& AFont, const QColor& AColor, const quint32* AGlyphs,
             const QPointF* AOrigins, int ACount, const QPointF& AOffset)
    {
        if (ACount <= 0)
            return;
        if (!FGlyphs.empty() && (FColor != AColor || !(FFont == AFont)))
            FlushText(APainter);
        if (FGlyphs.empty()) {
            FFont = AFont;
            FColor = AColor;
            FFontBoxes = &FInk.Of(AFont);
        }
        double left = 0, top = 0, right = 0, bottom = 0;
        bool inked = false;
        for (int i = 0; i < ACount; ++i) {
            FGlyphs.push_back(AGlyphs[i]);
            const QPointF p = AOrigins[i] + AOffset;
            const QPointF at(WholeDot(p.x()), InFixed(p.y()));
            FOrigins.push_back(at);
            const QRectF box = TGlyphInk::Box(AFont, *FFontBoxes, AGlyphs[i]);
            if (box.isEmpty())
                continue;
            const double l = at.x() + box.left(), t = at.y() + box.top();
            const double r = at.x() + box.right(), b = at.y() + box.bottom();
            if (!inked) {
                left = l, top = t, right = r, bottom = b;
                inked = true;
            } else {
                left = std::min(left, l), top = std::min(top, t);
                right = std::max(right, r), bottom = std::max(bottom, b);
            }
        }
        if (!inked)
            return;
        // A sixteenth of an em beyond the glyphs' boxes, for emboldening.
        const double margin = std::max(1.0, AFont.pixelSize() / 16);
        const QRectF ink(QPointF(left - margin, top - margin), QPointF(right + margin, bottom + margin));
        // Rules called before this text and under or over it go to the page first.
        if (FRuleInk.Touches(ink))
            FlushRules(APainter);
        FTextInk.Add(ink);
        if (FTextInk.Full())
            FlushText(APainter);
    }
    // One text line: glyphs with their advances, the first at AOrigin.
    void AddLine(QPainter& APainter, const QRawFont& AFont, const QColor& AColor, const std::vector<quint32>& AGlyphs,
                 const std::vector<QPointF>& AAdvances, QPointF AOrigin)
    {
        FLine.resize(AGlyphs.size());
        for (size_t i = 0; i < AGlyphs.size(); ++i) {
            FLine[i] = AOrigin;
            AOrigin.rx() += AAdvances[i].x();
        }
        Add(APainter, AFont, AColor, AGlyphs.data(), FLine.data(), static_cast<int>(AGlyphs.size()), QPointF());
    }
    // A rule from AFrom to ATo in dots.
    void AddRule(QPainter& APainter, const QPointF& AFrom, const QPointF& ATo, const TQyrPdfPaint& APaint)
    {
        // Where lines of a see-through pen cross, one path would cover once
        // what separate lines cover twice.
        if (qAlpha(APaint.Color) != 255) {
            Flush(APainter);
            APainter.setPen(PenOf(APaint));
            APainter.drawLine(AFrom, ATo);
            return;
        }
        // Half the pen's width beyond the ends, and a point for the thinnest pen.
        const double reach = std::max(0.0, APaint.Width * kDots) / 2 + kDots;
        const QRectF ink = QRectF(AFrom, ATo).normalized().adjusted(-reach, -reach, reach, reach);
        if (FTextInk.Touches(ink))
            FlushText(APainter);
        if (!FRules.empty() && (FRulePaint.Color != APaint.Color || FRulePaint.Width != APaint.Width))
            FlushRules(APainter);
        FRulePaint = APaint;
        FRules.emplace_back(AFrom, ATo);
        FRuleInk.Add(ink);
        if (FRuleInk.Full())
            FlushRules(APainter);
    }
    void Flush(QPainter& APainter)
    {
        FlushRules(APainter);
        FlushText(APainter);
    }
    void Clear()
    {
        FGlyphs.clear();
        FOrigins.clear();
        FTextInk.Clear();
        FRules.clear();
        FRuleInk.Clear();
    }
    // With every document: the glyph boxes belong to its fonts.
    void Reset()
    {
        Clear();
        FFontBoxes = nullptr;
        FInk.Clear();
    }

private:
    void FlushText(QPainter& APainter)
    {
        if (FGlyphs.empty())
            return;
        if (APainter.isActive()) {
            SetTextColor(APainter, FColor);
            QGlyphRun run;
            run.setRawFont(FFont);
            run.setRawData(FGlyphs.data(), FOrigins.data(), static_cast<int>(FGlyphs.size()));
            APainter.drawGlyphRun(QPointF(0, 0), run);
        }
        FGlyphs.clear();
        FOrigins.clear();
        FTextInk.Clear();
    }
    void FlushRules(QPainter& APainter)
    {
        if (FRules.empty())
            return;
        if (APainter.isActive()) {
            APainter.setPen(PenOf(FRulePaint));
            APainter.drawLines(FRules.data(), static_cast<int>(FRules.size()));
        }
        FRules.clear();
        FRuleInk.Clear();
    }
    // Rounded half away from zero; places are far below 2^53.
    static double WholeDot(double AValue)
    {
        return static_cast<double>(static_cast<qint64>(AValue < 0 ? AValue - 0.5 : AValue + 0.5));
    }
    // A place as the engine keeps it: 64ths of a dot, cut towards zero.
    static double InFixed(double AValue) { return std::trunc(AValue * 64) / 64; }

    QRawFont FFont;
    QColor FColor;
    std::vector<quint32> FGlyphs;
    std::vector<QPointF> FOrigins;
    std::vector<QPointF> FLine;
    TInkAreas FTextInk;
    TGlyphInk FInk;
    std::vector<TGlyphInk::TBox>* FFontBoxes = nullptr;
    TQyrPdfPaint FRulePaint;
    std::vector<QLineF> FRules;
    TInkAreas FRuleInk;
};

// A paragraph laid out by QTextLayout: wrapped, aligned, runs in their own
// fonts and colours. The first drawing takes the layout's glyph runs (places
// from the paragraph's top-left corner) and drops the layout; every drawing
// puts those runs into the batch.
class TQtLayout
{
public:
    TQtLayout(QPaintDevice* ADevice, TFontCache& AFonts, const TQyrPdfParagraphText& AText, float AWidth)
    {
        const QString text = AText.PlainText();
        const TQyrPdfTextStyle first = AText.Runs.empty() ? TQyrPdfTextStyle() : AText.Runs.front().Style;
        FColors.push_back({0, static_cast<int>(text.size()), ColorOf(first.Color)});
        FLayout = std::make_unique<QTextLayout>(text, AFonts.Font(first.Size, first.Weight, first.Slant), ADevice);
        // One run takes the layout's font; more runs get formats.
        if (AText.Runs.size() > 1)
            SetFormats(AFonts, AText);
        QTextOption option(AlignmentOf(AText.Align));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        FLayout->setTextOption(option);
        // Keeps the shaped text from the layout for the glyph runs.
        FLayout->setCacheEnabled(true);
        const double width = std::max(1.0, AWidth * kDots);
        double y = 0;
        FLayout->beginLayout();
        for (QTextLine line = FLayout->createLine(); line.isValid(); line = FLayout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        FLayout->endLayout();
        FHeight = static_cast<float>(y / kDots);
    }

    float Height() const { return FHeight; }

    void Draw(QPainter& APainter, TDrawBatch& ABatch, const QPointF& AAt)
    {
        if (FLayout)
            TakeGlyphRuns();
        for (const TRun& run : FRuns)
            ABatch.Add(APainter, run.Font, run.Color, run.Glyphs.data(), run.Origins.data(),
                       static_cast<int>(run.Glyphs.size()), AAt);
    }

private:
    struct TColorRange
    {
        int Start;
        int Length;
        QColor Color;
    };
    struct TRun
    {
        QRawFont Font;
        QColor Color;
        QList<quint32> Glyphs;
        QList<QPointF> Origins;
    };

    void SetFormats(TFontCache& AFonts, const TQyrPdfParagraphText& AText)
    {
        QList<QTextLayout::FormatRange> formats;
        FColors.clear();
        int start = 0;
        for (const TQyrPdfRun& run : AText.Runs) {
            if (run.Text.isEmpty())
                continue;
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = static_cast<int>(run.Text.size());
            range.format.setFont(AFonts.Font(run.Style.Size, run.Style.Weight, run.Style.Slant),
                                 QTextCharFormat::FontPropertiesAll);
            range.format.setForeground(ColorOf(run.Style.Color));
            formats << range;
            FColors.push_back({range.start, range.length, ColorOf(run.Style.Color)});
            start += range.length;
        }
        FLayout->setFormats(formats);
    }

    // Line by line, and in each line run by run, as the layout draws.
    void TakeGlyphRuns()
    {
        for (int i = 0; i < FLayout->lineCount(); ++i) {
            const QTextLine line = FLayout->lineAt(i);
            const int lineEnd = line.textStart() + line.textLength();
            for (const TColorRange& range : FColors) {
                const int from = std::max(range.Start, line.textStart());
                const int to = std::min(range.Start + range.Length, lineEnd);
                if (from >= to)
                    continue;
                for (const QGlyphRun& glyphs : line.glyphRuns(from, to - from)) {
                    TRun run{glyphs.rawFont(), range.Color, glyphs.glyphIndexes(), glyphs.positions()};
                    const qsizetype n = std::min(run.Glyphs.size(), run.Origins.size());
                    run.Glyphs.resize(n);
                    run.Origins.resize(n);
                    FRuns.push_back(std::move(run));
                }
            }
        }
        FLayout.reset();
    }

    std::vector<TColorRange> FColors;
    std::unique_ptr<QTextLayout> FLayout;
    std::vector<TRun> FRuns;
    float FHeight = 0;
};

// Layouts made in the document, by text, styles, alignment and width: a text
// that comes again (on every page, or measured and then drawn while a
// paragraph is split) is laid out once. Long texts are not kept, and the
// cache is emptied when it holds many texts or much text, and with every
// document.
class TLayoutCache
{
public:
    std::shared_ptr<TQtLayout> Get(QPaintDevice* ADevice, TFontCache& AFonts, const TQyrPdfParagraphText& AText,
                                   float AWidth)
    {
        TKey key{AText.PlainText(), {}, AText.Align, AWidth};
        if (key.Text.size() > kMaxText)
            return std::make_shared<TQtLayout>(ADevice, AFonts, AText, AWidth);
        for (const TQyrPdfRun& run : AText.Runs)
            key.Runs.emplace_back(run.Text.size(), run.Style.Weight, run.Style.Slant, run.Style.Size, run.Style.Color);
        if (auto it = FLayouts.find(key); it != FLayouts.end())
            return it->second;
        if (FLayouts.size() >= kMaxLayouts || FChars + key.Text.size() > kMaxChars)
            Clear();
        auto layout = std::make_shared<TQtLayout>(ADevice, AFonts, AText, AWidth);
        FChars += key.Text.size();
        FLayouts.emplace(std::move(key), layout);
        return layout;
    }
    void Clear()
    {
        FLayouts.clear();
        FChars = 0;
    }

private:
    static constexpr size_t kMaxLayouts = 256;
    static constexpr qsizetype kMaxText = 4096;
    static constexpr qsizetype kMaxChars = 65536;
    using TRunKey = std::tuple<qsizetype, int, TQyrPdfSlant, float, TQyrAlphaColor>;
    struct TKey
    {
        QString Text;
        std::vector<TRunKey> Runs;
        TQyrPdfTextAlign Align;
        float Width;
        bool operator<(const TKey& AOther) const
        {
            return std::tie(Text, Runs, Align, Width) < std::tie(AOther.Text, AOther.Runs, AOther.Align, AOther.Width);
        }
    };
    std::map<TKey, std::shared_ptr<TQtLayout>> FLayouts;
    qsizetype FChars = 0;
};

class TQtParagraph final : public IQyrPdfParagraph
{
public:
    TQtParagraph(QPainter& APainter, TDrawBatch& ABatch, std::shared_ptr<TQtLayout> ALayout)
        : FPainter(APainter), FBatch(ABatch), FLayout(std::move(ALayout))
    {
    }

    float Height() const override { return FLayout->Height(); }

    void Draw(float ALeft, float ATop) override
    {
        if (FPainter.isActive())
            FLayout->Draw(FPainter, FBatch, QPointF(ALeft * kDots, ATop * kDots));
    }

private:
    QPainter& FPainter;
    TDrawBatch& FBatch;
    std::shared_ptr<TQtLayout> FLayout;
};

// A paragraph of runs of plain Latin text that fits on one line with room to
// spare: placed as QTextLayout places it (the line as high as the largest
// ascent and descent of its fonts, rounded up to a whole dot; the last line
// of a justified paragraph is not stretched), without laying it out.
class TPlainParagraph final : public IQyrPdfParagraph
{
public:
    // Null when the text needs the full layout.
    static std::unique_ptr<TPlainParagraph> Make(QPainter& APainter, TDrawBatch& ABatch, TFontCache& AFonts,
                                                 QPaintDevice* ADevice, const TQyrPdfParagraphText& AText,
                                                 float AWidth)
    {
        if (AText.Runs.empty())
            return nullptr;
        auto p = std::unique_ptr<TPlainParagraph>(new TPlainParagraph(APainter, ABatch));
        double used = 0, ascent = 0, descent = 0, em = 0;
        for (const TQyrPdfRun& run : AText.Runs) {
            const TQyrPdfTextStyle& style = run.Style;
            TPiece piece;
            TCanvasFont& font = AFonts.Get(style.Size, style.Weight, style.Slant);
            piece.Font = AFonts.Raw(font, ADevice);
            piece.Color = ColorOf(style.Color);
            if (!PlainGlyphs(font, piece.Font, run.Text, piece.Glyphs, piece.Advances))
                return nullptr;
            used += SumAdvances(piece.Advances);
            ascent = std::max(ascent, piece.Font.ascent());
            descent = std::max(descent, piece.Font.descent());
            em = std::max(em, piece.Font.pixelSize());
            p->FPieces.push_back(std::move(piece));
        }
        // An em of room, so no line that QTextLayout might wrap (it also
        // counts the overhang of the last glyph) is taken here.
        const double width = std::max(1.0, AWidth * kDots);
        if (used > width - em)
            return nullptr;
        const TQyrPdfTextAlign align = AText.Align;
        if ((align == TQyrPdfTextAlign::Right || align == TQyrPdfTextAlign::Center) &&
            AText.Runs.back().Text.back() == u' ')
            return nullptr;   // the layout leaves trailing spaces out of the aligned width
        // The layout aligns in its fixed-point 64ths of a dot.
        const qint64 free64 = static_cast<qint64>(width * 64) - static_cast<qint64>(std::llround(used * 64));
        p->FX = align == TQyrPdfTextAlign::Right ? free64 / 64.0 : align == TQyrPdfTextAlign::Center ? (free64 / 2) / 64.0 : 0;
        p->FAscent = ascent;
        p->FHeight = static_cast<float>(std::ceil(ascent + descent) / kDots);
        return p;
    }

    float Height() const override { return FHeight; }

    void Draw(float ALeft, float ATop) override
    {
        if (!FPainter.isActive())
            return;
        QPointF origin(ALeft * kDots + FX, ATop * kDots + FAscent);
        for (const TPiece& piece : FPieces) {
            FBatch.AddLine(FPainter, piece.Font, piece.Color, piece.Glyphs, piece.Advances, origin);
            origin.rx() += SumAdvances(piece.Advances);
        }
    }

private:
    struct TPiece
    {
        QRawFont Font;
        QColor Color;
        std::vector<quint32> Glyphs;
        std::vector<QPointF> Advances;
    };

    TPlainParagraph(QPainter& APainter, TDrawBatch& ABatch)
        : FPainter(APainter), FBatch(ABatch)
    {
    }

    QPainter& FPainter;
    TDrawBatch& FBatch;
    std::vector<TPiece> FPieces;
    double FX = 0;
    double FAscent = 0;
    float FHeight = 0;
};

// Qt's writer ends every page with a compressor state and two buffers of
// 16 MB, which it frees again. Left alone, the C library's heap hands that
// room to what the program allocates next and keeps (a script's parsed
// lines), and the next page's blocks land a little further on: every page
// then touches memory the process never touched, and a first touch is what
// costs here (on a virtual machine, and 2 MB at a time where the heap has
// huge pages). So the canvas holds the room between pages and frees it just
// before the writer ends a page, whose blocks take it again at the same
// places. What the writer keeps of a page (a list that grew) may take the
// front of the room, so the room is asked for a little smaller each time
// and stays where it was. When it has to move, what is left of the old
// place is held as well until the document ends: the writer's buffers would
// settle there among the program's blocks.
class TWriterRoom
{
public:
    ~TWriterRoom() { Reset(); }
    // A new document, or none.
    void Reset()
    {
        Release();
        for (void* plug : FPlugs)
            free(plug);
        FPlugs.clear();
        FPlace = 0;
        FSize = kRoom;
        FUsable = true;
    }
    void Hold()
    {
        if (FBlock || !FUsable)
            return;
        if (FSize < kNeed + kStep)
            FSize = kRoom;   // taken anew, past the heap's end
        FBlock = malloc(FSize - kStep);
        if (!FBlock)
            return;
        // A block the heap does not give (mapped on its own, or another
        // allocator's) holds nothing for the writer.
        if (FPlace == 0 && !OnHeap(FBlock)) {
            Release();
            FUsable = false;
            return;
        }
        FSize -= kStep;
        const auto at = reinterpret_cast<uintptr_t>(FBlock);
        if (at == FPlace)
            return;
        // Left behind: the old place lies outside the new one.
        if (FPlace && (at > FPlace + kStep || at + FSize <= FPlace))
            PlugOldPlace();
        FPlace = at;
        SmallPages();
    }
    void Release()
    {
        free(FBlock);
        FBlock = nullptr;
    }

private:
    static bool OnHeap(const void* ABlock)
    {
        const auto at = reinterpret_cast<uintptr_t>(ABlock);
        const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
        return at < end && at >= end - mallinfo2().arena;
    }
    // The heap's best fit for the writer's size is what is left of the old
    // place, if anything there is large enough to matter.
    void PlugOldPlace()
    {
        void* plug = malloc(kNeed);
        if (!plug)
            return;
        const auto at = reinterpret_cast<uintptr_t>(plug);
        if (at + kStep >= FPlace && at < FPlace + kRoom)
            FPlugs.push_back(plug);
        else
            free(plug);
    }
    // The writer touches a few pages at each end of its buffers: huge pages
    // there would each be 2 MB cleared for a few kilobytes used.
    void SmallPages() const
    {
#ifdef MADV_NOHUGEPAGE
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (FPlace + page - 1) & ~(page - 1);
        const uintptr_t end = (FPlace + FSize) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_NOHUGEPAGE);
#endif
    }

    // The writer's blocks: two buffers and the compressor state.
    static constexpr size_t kNeed = 2 * (size_t(16) * 1024 * 1024 + 64) + 320 * 1024;
    // Room for a few thousand pages of what the writer keeps; address space
    // only, past the few pages the writer touches.
    static constexpr size_t kRoom = kNeed + size_t(4) * 1024 * 1024;
    static constexpr size_t kStep = 1024;
    void* FBlock = nullptr;
    uintptr_t FPlace = 0;     // where the room was last held
    size_t FSize = kRoom;
    bool FUsable = true;
    std::vector<void*> FPlugs;
};

class TQtPdfCanvas final : public IQyrPdfCanvas
{
public:
    ~TQtPdfCanvas() override { AbortDocument(); }

    bool BeginDocument(const QString& AFileName, const QString& AFontFamily, QString& AError) override
    {
        AbortDocument();
        auto file = std::make_unique<QFile>(AFileName);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            AError = file->errorString();
            return false;
        }
        FFile = std::move(file);
        FWriter = std::make_unique<QPdfWriter>(FFile.get());
        FWriter->setResolution(kResolution);
        FWriter->setCreator(QStringLiteral("QYR"));
        FFonts.SetFamily(AFontFamily);
        FRoom.Reset();
        FRoom.Hold();
        return true;
    }

    void BeginPage(float AWidth, float AHeight) override
    {
        if (!FWriter)
            return;
        FBatch.Flush(FPainter);   // what is collected belongs to the page in progress
        const QPageLayout layout(QPageSize(QSizeF(AWidth, AHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        FWriter->setPageLayout(layout);
        if (FPainter.isActive()) {
            FRoom.Release();
            FWriter->newPage();
            FRoom.Hold();
        } else {
            FPainter.begin(FWriter.get());
            FPainter.setRenderHint(QPainter::Antialiasing);
        }
    }

    bool EndDocument(QString& AError) override
    {
        if (!FWriter)
            return true;
        FBatch.Flush(FPainter);
        FBatch.Reset();
        FRoom.Reset();
        if (FPainter.isActive())
            FPainter.end();
        FWriter.reset();
        const bool ok = FFile->error() == QFileDevice::NoError && FFile->flush();
        if (!ok)
            AError = FFile->errorString();
        FFile->close();
        FFile.reset();
        FPicture = QImage();
        FMetrics.reset();
        FLayouts.Clear();
        return ok;
    }

    void AbortDocument() override
    {
        FRoom.Reset();
        FBatch.Reset();
        if (FPainter.isActive())
            FPainter.end();
        FWriter.reset();
        FFile.reset();
        FPicture = QImage();
        FMetrics.reset();
        FLayouts.Clear();
    }

    float TextWidth(const QString& AText, const TQyrPdfFont& AFont) override
    {
        if (!FWriter)
            return 0;
        TCanvasFont& f = LineFont(AFont);
        if (PlainGlyphs(f, FFonts.Raw(f, FWriter.get()), AText, FGlyphs, FAdvances))
            return static_cast<float>(SumAdvances(FAdvances) / kDots);
        if (!FMetrics || FMetricsFont != f.Font) {
            FMetrics = std::make_unique<QFontMetricsF>(f.Font, FWriter.get());
            FMetricsFont = f.Font;
        }
        return static_cast<float>(FMetrics->horizontalAdvance(AText) / kDots);
    }

    void DrawText(float AX, float ABaseline, const QString& AText, const TQyrPdfFont& AFont) override
    {
        if (!FPainter.isActive())
            return;
        TCanvasFont& f = LineFont(AFont);
        const QPointF origin(AX * kDots, ABaseline * kDots);
        if (AFont.Skew == 0) {
            const QRawFont& raw = FFonts.Raw(f, FWriter.get());
            if (PlainGlyphs(f, raw, AText, FGlyphs, FAdvances)) {
                FBatch.AddLine(FPainter, raw, ColorOf(AFont.Color), FGlyphs, FAdvances, origin);
                return;
            }
        }
        FBatch.Flush(FPainter);
        FPainter.setFont(f.Font);
        SetTextColor(FPainter, ColorOf(AFont.Color));
        if (AFont.Skew == 0) {
            FPainter.drawText(origin, AText);
            return;
        }
        FPainter.save();
        FPainter.translate(origin);
        FPainter.shear(AFont.Skew, 0);
        FPainter.drawText(QPointF(0, 0), AText);
        FPainter.restore();
    }

    std::unique_ptr<IQyrPdfParagraph> LayoutParagraph(const TQyrPdfParagraphText& AText, float AWidth) override
    {
        if (FWriter) {
            if (auto plain = TPlainParagraph::Make(FPainter, FBatch, FFonts, FWriter.get(), AText, AWidth))
                return plain;
        }
        auto layout = FWriter ? FLayouts.Get(FWriter.get(), FFonts, AText, AWidth)
                              : std::make_shared<TQtLayout>(nullptr, FFonts, AText, AWidth);
        return std::make_unique<TQtParagraph>(FPainter, FBatch, std::move(layout));
    }

    void DrawLine(const QPointF& AFrom, const QPointF& ATo, const TQyrPdfPaint& APaint) override
    {
        if (!FPainter.isActive())
            return;
        FBatch.AddRule(FPainter, AFrom * kDots, ATo * kDots, APaint);
    }

    void DrawShape(TQyrPdfShape AShape, const QRectF& ARect, float ARadius, const TQyrPdfPaint& APaint) override
    {
        if (!FPainter.isActive())
            return;
        FBatch.Flush(FPainter);
        const bool stroke = APaint.Style != TQyrPdfPaintStyle::Fill;
        const bool fill = APaint.Style != TQyrPdfPaintStyle::Stroke;
        FPainter.setPen(stroke ? PenOf(APaint) : QPen(Qt::NoPen));
        FPainter.setBrush(fill ? QBrush(ColorOf(APaint.Color)) : QBrush(Qt::NoBrush));
        const QRectF r(ARect.topLeft() * kDots, ARect.size() * kDots);
        switch (AShape) {
        case TQyrPdfShape::Rect:
            FPainter.drawRect(r);
            break;
        case TQyrPdfShape::RoundRect:
            FPainter.drawRoundedRect(r, ARadius * kDots, ARadius * kDots);
            break;
        case TQyrPdfShape::Oval:
            FPainter.drawEllipse(r);
            break;
        }
        FPainter.setBrush(Qt::NoBrush);
    }

    bool LoadPicture(const QString& AFile, QSize& ASize, QString& AError) override
    {
        QImageReader reader(AFile);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) {
            AError = reader.errorString();
            return false;
        }
        FPicture = std::move(image);
        ASize = FPicture.size();
        return true;
    }

    void DrawPicture(const QRectF& ARect) override
    {
        if (!FPainter.isActive() || FPicture.isNull())
            return;
        FBatch.Flush(FPainter);
        FPainter.drawImage(QRectF(ARect.topLeft() * kDots, ARect.size() * kDots), FPicture);
    }

    bool DrawBarcode(const TQyrPdfBarcode& ABarcode, const QRectF& ATarget, QString& AError) override
    {
        if (ABarcode.Width < 1 || ABarcode.Height < 1) {
            AError = QStringLiteral("picture size %1 x %2 is too small").arg(ABarcode.Width).arg(ABarcode.Height);
            return false;
        }
        QPainterPath bars;
        if (!EncodeBarcode(ABarcode, bars, AError))
            return false;
        if (!ABarcode.SaveFile.isEmpty() && !SaveBarcode(ABarcode, bars, AError))
            return false;
        if (!FPainter.isActive())
            return true;
        FBatch.Flush(FPainter);
        const QSizeF turned = QyrPdfRotatedSize(ABarcode.Width, ABarcode.Height, ABarcode.Rotation);
        FPainter.save();
        FPainter.translate(ATarget.left() * kDots, ATarget.top() * kDots);
        FPainter.scale(ATarget.width() * kDots / std::max(turned.width(), 1e-6),
                       ATarget.height() * kDots / std::max(turned.height(), 1e-6));
        FPainter.translate(turned.width() / 2, turned.height() / 2);
        FPainter.rotate(ABarcode.Rotation);
        FPainter.translate(-ABarcode.Width / 2.0, -ABarcode.Height / 2.0);
        PaintField(FPainter, ABarcode, bars);
        FPainter.restore();
        return true;
    }

private:
    TCanvasFont& LineFont(const TQyrPdfFont& AFont)
    {
        return FFonts.Get(AFont.Size, AFont.Bold ? 700 : 400, TQyrPdfSlant::Upright);
    }

    // The symbol's bars in the field's pixels: scaled to fill the field.
    static bool EncodeBarcode(const TQyrPdfBarcode& ABarcode, QPainterPath& ABars, QString& AError)
    {
        std::unique_ptr<zint_symbol, TZintDeleter> symbol(ZBarcode_Create());
        if (!symbol) {
            AError = QStringLiteral("out of memory");
            return false;
        }
        symbol->symbology = ABarcode.Symbology;
        symbol->input_mode = UNICODE_MODE;
        symbol->show_hrt = 0;
        symbol->output_options |= BARCODE_QUIET_ZONES;
        const QByteArray primary = ABarcode.Primary.toUtf8();
        std::strncpy(symbol->primary, primary.constData(), sizeof(symbol->primary) - 1);
        const QByteArray data = ABarcode.Data.toUtf8();
        int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                 static_cast<int>(data.size()));
        if (rc < ZINT_ERROR)
            rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
        if (rc >= ZINT_ERROR || !symbol->vector) {
            AError = QString::fromUtf8(symbol->errtxt);
            if (AError.isEmpty())
                AError = QStringLiteral("the barcode library gave error %1").arg(rc);
            return false;
        }
        const zint_vector& v = *symbol->vector;
        const double sx = ABarcode.Width / std::max(1e-6, static_cast<double>(v.width));
        const double sy = ABarcode.Height / std::max(1e-6, static_cast<double>(v.height));
        ABars.setFillRule(Qt::WindingFill);
        for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
            if (r->colour == -1 || r->colour == 7)   // foreground, or black
                ABars.addRect(QRectF(r->x * sx, r->y * sy, r->width * sx, r->height * sy));
        }
        return true;
    }

    static void PaintField(QPainter& APainter, const TQyrPdfBarcode& ABarcode, const QPainterPath& ABars)
    {
        APainter.fillRect(QRectF(0, 0, ABarcode.Width, ABarcode.Height), Qt::white);
        APainter.fillPath(ABars, Qt::black);
    }

    static bool SaveBarcode(const TQyrPdfBarcode& ABarcode, const QPainterPath& ABars, QString& AError)
    {
        QImage field(ABarcode.Width, ABarcode.Height, QImage::Format_ARGB32);
        if (field.isNull()) {
            AError = QStringLiteral("cannot make a picture of %1 x %2 pixels").arg(ABarcode.Width).arg(ABarcode.Height);
            return false;
        }
        {
            QPainter p(&field);
            PaintField(p, ABarcode, ABars);
        }
        if (ABarcode.Rotation != 0)
            field = field.transformed(QTransform().rotate(ABarcode.Rotation), Qt::SmoothTransformation);
        if (!field.save(ABarcode.SaveFile)) {
            AError = QStringLiteral("cannot save the barcode picture to ") + ABarcode.SaveFile;
            return false;
        }
        return true;
    }

    std::unique_ptr<QFile> FFile;
    std::unique_ptr<QPdfWriter> FWriter;
    TWriterRoom FRoom;
    QPainter FPainter;
    TFontCache FFonts;
    TLayoutCache FLayouts;
    TDrawBatch FBatch;
    std::vector<quint32> FGlyphs;      // of the last plain text measured or drawn
    std::vector<QPointF> FAdvances;
    QImage FPicture;
    std::unique_ptr<QFontMetricsF> FMetrics;
    QFont FMetricsFont;
};

}  // namespace

// The one entry of the library; the caller owns the canvas.
extern "C" __attribute__((visibility("default"))) IQyrPdfCanvas* QyrPdfCanvasCreate()
{
    return std::make_unique<TQtPdfCanvas>().release();
}
