#pragma once
// The drawing surface of PDF documents, as the "pdf" module sees it: one
// document written to one file, pages of a size in points, single text lines,
// laid-out paragraphs of styled runs, lines and shapes, pictures from files
// and barcode symbols. Coordinates are points from the top-left corner of the
// page, y growing downwards.
//
// The module links Qt Core only; the real canvas (Qt's PDF writer, QPainter,
// QTextLayout and libzint) lives in the library libqyrpdfcanvas.so beside the
// programs, loaded the first time a document is opened (QyrCreatePdfCanvas).
// Tests install a factory of their own (a recording canvas).
//
// Errors: the operations that can fail return false with a reason; the loader
// raises EQyrError. Main thread only: the real canvas needs the process's
// QGuiApplication.

#include "base/QyrTypes.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The font of single text lines: the family's regular face at a size, with a
// horizontal skew of the glyphs (negative leans right) and synthetic bold.
struct TQyrPdfFont
{
    float Size = 10;
    float Skew = 0;
    bool Bold = false;
    TQyrAlphaColor Color = 0xFF000000;
};

enum class TQyrPdfSlant : uint8_t { Upright, Italic, Oblique };
enum class TQyrPdfTextAlign : uint8_t { Left, Right, Center, Justify };

// The style of one run of a paragraph: weight 1 to 1000 (400 normal, 700 bold).
struct TQyrPdfTextStyle
{
    int Weight = 400;
    TQyrPdfSlant Slant = TQyrPdfSlant::Upright;
    float Size = 10;
    TQyrAlphaColor Color = 0xFF000000;
};

struct TQyrPdfRun
{
    QString Text;
    TQyrPdfTextStyle Style;
};

// One paragraph: runs in order, wrapped at word boundaries within the width
// it is laid out at (a word longer than the width breaks anywhere).
struct TQyrPdfParagraphText
{
    std::vector<TQyrPdfRun> Runs;
    TQyrPdfTextAlign Align = TQyrPdfTextAlign::Left;

    QString PlainText() const
    {
        QString s;
        for (const TQyrPdfRun& r : Runs)
            s += r.Text;
        return s;
    }
};

// A paragraph laid out at a width, ready to be measured and painted on the
// canvas that made it (which must outlive it).
class IQyrPdfParagraph
{
public:
    virtual ~IQyrPdfParagraph() = default;
    virtual float Height() const = 0;
    virtual void Draw(float ALeft, float ATop) = 0;
};

enum class TQyrPdfPaintStyle : uint8_t { Stroke, Fill, StrokeAndFill };

struct TQyrPdfPaint
{
    TQyrAlphaColor Color = 0xFF000000;
    TQyrPdfPaintStyle Style = TQyrPdfPaintStyle::Stroke;
    float Width = 1;
};

enum class TQyrPdfShape : uint8_t { Rect, RoundRect, Oval };

// A barcode: the symbol is rendered, scaled to a white Width × Height pixel
// field, the field turned by Rotation degrees (clockwise) and drawn scaled
// into the target rectangle, which has the turned field's proportions.
// Symbology is a libzint symbology number.
struct TQyrPdfBarcode
{
    int Symbology = 20;
    QString Data;
    QString Primary;
    int Width = 800;
    int Height = 800;
    float Rotation = 0;
    QString SaveFile;   // when not empty, the turned field is also saved as a picture
};

class IQyrPdfCanvas
{
public:
    virtual ~IQyrPdfCanvas() = default;

    // Creates or empties AFileName and makes a document on it whose text uses
    // the font family AFontFamily. False with AError when the file cannot be
    // written; no document is then open.
    virtual bool BeginDocument(const QString& AFileName, const QString& AFontFamily, QString& AError) = 0;
    // Ends the page in progress (if any) and begins one of the given size.
    virtual void BeginPage(float AWidth, float AHeight) = 0;
    // Ends the page and writes the rest of the file. False with AError when
    // writing failed.
    virtual bool EndDocument(QString& AError) = 0;
    // Drops the open document without finishing it; the file is closed as it stands.
    virtual void AbortDocument() = 0;

    virtual float TextWidth(const QString& AText, const TQyrPdfFont& AFont) = 0;
    // One line with its baseline at ABaseline and its left end at AX.
    virtual void DrawText(float AX, float ABaseline, const QString& AText, const TQyrPdfFont& AFont) = 0;
    virtual std::unique_ptr<IQyrPdfParagraph> LayoutParagraph(const TQyrPdfParagraphText& AText, float AWidth) = 0;

    // Lines are always stroked; shapes follow the paint's style.
    virtual void DrawLine(const QPointF& AFrom, const QPointF& ATo, const TQyrPdfPaint& APaint) = 0;
    virtual void DrawShape(TQyrPdfShape AShape, const QRectF& ARect, float ARadius, const TQyrPdfPaint& APaint) = 0;

    // Reads and decodes a picture file; its size in pixels. False with AError
    // when it cannot be read or decoded. DrawPicture paints the last picture
    // loaded, scaled into the rectangle.
    virtual bool LoadPicture(const QString& AFile, QSize& ASize, QString& AError) = 0;
    virtual void DrawPicture(const QRectF& ARect) = 0;

    // Encodes and draws a barcode as vectors. False with AError (the barcode
    // library's own text) when the symbology rejects the data; nothing is
    // drawn then.
    virtual bool DrawBarcode(const TQyrPdfBarcode& ABarcode, const QRectF& ATarget, QString& AError) = 0;
};

using TQyrPdfCanvasFactory = std::function<std::unique_ptr<IQyrPdfCanvas>()>;

// A new canvas from libqyrpdfcanvas.so after making sure a QGuiApplication
// exists (the library is loaded once for the life of the process). Raises
// EQyrError naming the reason when it cannot be had.
std::unique_ptr<IQyrPdfCanvas> QyrCreatePdfCanvas();

// The turned field's size for a barcode of AWidth × AHeight pixels turned by
// ARotation degrees (its bounding box); quarter turns come out exact.
inline QSizeF QyrPdfRotatedSize(float AWidth, float AHeight, float ARotation)
{
    const double rad = ARotation * M_PI / 180.0;
    const auto clean = [](double v) { return std::abs(v) < 1e-9 ? 0.0 : std::abs(v); };
    const double c = clean(std::cos(rad));
    const double s = clean(std::sin(rad));
    return QSizeF(AWidth * c + AHeight * s, AWidth * s + AHeight * c);
}
