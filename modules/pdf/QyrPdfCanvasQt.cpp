// The library libqyrpdfcanvas.so: the PDF canvas over Qt's PDF writer,
// QPainter and QTextLayout, with barcodes from libzint drawn as vectors. It
// links Qt Gui and libzint and nothing of this project's static libraries;
// the "pdf" module loads it the first time a document is opened.
//
// The writer runs at 1200 dots per inch, so text metrics keep fractions of a
// point. The painter works in device dots; every coordinate of the interface
// (points) is multiplied by kDots on the way in and divided on the way out.

#include "modules/pdf/QyrPdfCanvas.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <zint.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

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

// Fonts are made once per size, weight and slant: a document uses few. The
// cache belongs to the canvas, so no font outlives the application.
class TFontCache
{
public:
    void SetFamily(const QString& AFamily)
    {
        if (AFamily != FFamily)
            FFonts.clear();
        FFamily = AFamily;
    }
    const QFont& Font(float ASize, int AWeight, TQyrPdfSlant ASlant)
    {
        const TKey key{ASize, AWeight, ASlant};
        auto it = FFonts.find(key);
        if (it == FFonts.end())
            it = FFonts.emplace(key, NewFont(FFamily, ASize, AWeight, ASlant)).first;
        return it->second;
    }
    void Clear() { FFonts.clear(); }

private:
    using TKey = std::tuple<float, int, TQyrPdfSlant>;
    QString FFamily;
    std::map<TKey, QFont> FFonts;
};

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

class TQtParagraph final : public IQyrPdfParagraph
{
public:
    TQtParagraph(QPainter& APainter, QPaintDevice* ADevice, TFontCache& AFonts, const TQyrPdfParagraphText& AText,
                 float AWidth)
        : FPainter(APainter)
    {
        const QString text = AText.PlainText();
        const TQyrPdfTextStyle first = AText.Runs.empty() ? TQyrPdfTextStyle() : AText.Runs.front().Style;
        FColor = ColorOf(first.Color);
        FLayout = std::make_unique<QTextLayout>(text, AFonts.Font(first.Size, first.Weight, first.Slant), ADevice);
        // One run takes the layout's font and the painter's pen; more runs get formats.
        if (AText.Runs.size() > 1)
            SetFormats(AFonts, AText);
        QTextOption option(AlignmentOf(AText.Align));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        FLayout->setTextOption(option);
        // Keeps the shaped text from the layout for the drawing.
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

    float Height() const override { return FHeight; }

    void Draw(float ALeft, float ATop) override
    {
        if (!FPainter.isActive())
            return;
        SetTextColor(FPainter, FColor);
        FLayout->draw(&FPainter, QPointF(ALeft * kDots, ATop * kDots));
    }

private:
    void SetFormats(TFontCache& AFonts, const TQyrPdfParagraphText& AText)
    {
        QList<QTextLayout::FormatRange> formats;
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
            start += range.length;
        }
        FLayout->setFormats(formats);
    }

    QPainter& FPainter;
    QColor FColor;
    std::unique_ptr<QTextLayout> FLayout;
    float FHeight = 0;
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
        return true;
    }

    void BeginPage(float AWidth, float AHeight) override
    {
        if (!FWriter)
            return;
        const QPageLayout layout(QPageSize(QSizeF(AWidth, AHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        FWriter->setPageLayout(layout);
        if (FPainter.isActive()) {
            FWriter->newPage();
        } else {
            FPainter.begin(FWriter.get());
            FPainter.setRenderHint(QPainter::Antialiasing);
        }
    }

    bool EndDocument(QString& AError) override
    {
        if (!FWriter)
            return true;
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
        return ok;
    }

    void AbortDocument() override
    {
        if (FPainter.isActive())
            FPainter.end();
        FWriter.reset();
        FFile.reset();
        FPicture = QImage();
        FMetrics.reset();
    }

    float TextWidth(const QString& AText, const TQyrPdfFont& AFont) override
    {
        if (!FWriter)
            return 0;
        const QFont& font = LineFont(AFont);
        if (!FMetrics || FMetricsFont != font) {
            FMetrics = std::make_unique<QFontMetricsF>(font, FWriter.get());
            FMetricsFont = font;
        }
        return static_cast<float>(FMetrics->horizontalAdvance(AText) / kDots);
    }

    void DrawText(float AX, float ABaseline, const QString& AText, const TQyrPdfFont& AFont) override
    {
        if (!FPainter.isActive())
            return;
        FPainter.setFont(LineFont(AFont));
        SetTextColor(FPainter, ColorOf(AFont.Color));
        if (AFont.Skew == 0) {
            FPainter.drawText(QPointF(AX * kDots, ABaseline * kDots), AText);
            return;
        }
        FPainter.save();
        FPainter.translate(AX * kDots, ABaseline * kDots);
        FPainter.shear(AFont.Skew, 0);
        FPainter.drawText(QPointF(0, 0), AText);
        FPainter.restore();
    }

    std::unique_ptr<IQyrPdfParagraph> LayoutParagraph(const TQyrPdfParagraphText& AText, float AWidth) override
    {
        return std::make_unique<TQtParagraph>(FPainter, FWriter.get(), FFonts, AText, AWidth);
    }

    void DrawLine(const QPointF& AFrom, const QPointF& ATo, const TQyrPdfPaint& APaint) override
    {
        if (!FPainter.isActive())
            return;
        FPainter.setPen(PenOf(APaint));
        FPainter.drawLine(AFrom * kDots, ATo * kDots);
    }

    void DrawShape(TQyrPdfShape AShape, const QRectF& ARect, float ARadius, const TQyrPdfPaint& APaint) override
    {
        if (!FPainter.isActive())
            return;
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
        if (FPainter.isActive() && !FPicture.isNull())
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
    const QFont& LineFont(const TQyrPdfFont& AFont)
    {
        return FFonts.Font(AFont.Size, AFont.Bold ? 700 : 400, TQyrPdfSlant::Upright);
    }

    static QPen PenOf(const TQyrPdfPaint& APaint)
    {
        QPen pen(ColorOf(APaint.Color), std::max(0.0, APaint.Width * kDots));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        return pen;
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
    QPainter FPainter;
    TFontCache FFonts;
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
