// #pdf_bus, #pdf_vbus and #pdf_vbus_namen: seat plans of a coach drawn from
// the query in SQL buffer 1 of the "db" module. The pictograms are PNG files
// in the icon folder, [PDF] IconFolder of the settings (default: the folder
// "icons" in the program folder); a missing one is named in a "W" line and
// only its frame is drawn.

#include "modules/pdf/QyrPdfModule.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrProgramFolder.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "modules/pdf/QyrPdfBusPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// Draws three views of one coach from a seat query. ReadSeats is their shared entrance: it runs
// the query, checks row and letter and hands each usable record to a callback. The two plans
// collect the records in a TQyrBusSeatTable through PutSeat, let ColourPrices assign the colours
// once the table is full, and then walk it row by row and position by position. The names board
// keeps no table and draws each record as it arrives. The plans and the board change the module's
// FDrawPaint as they go, so the order of its changes matters to the shapes drawn later.
const QString sW = QStringLiteral("W");

constexpr TQyrAlphaColor kBlack = 0xFF000000;
constexpr TQyrAlphaColor kSilver = 0xFFC0C0C0;
constexpr TQyrAlphaColor kGrey = 0xFF808080;
constexpr TQyrAlphaColor kDarkBlue = 0xFF00008B;
// Written without an alpha byte, unlike the colours above: 16776960 is 0xFFFF00. They are the
// defaults of the cl_ parameters, which are read as plain integers.
constexpr uint32_t kDefaultPriceColor = 16776960;   // yellow
constexpr uint32_t kDefaultZeroColor = 16777215;    // white

// Both returns append straight to QyrProgramFolder(), so that path has to end in a separator.
// AData may be null, which counts as an empty setting.
QString IconFolder(const TdataMain* AData)
{
    QString folder;
    if (AData && AData->Ini())
        folder = AData->Ini()->ReadString(QStringLiteral("PDF"), QStringLiteral("IconFolder"), QString()).trimmed();
    if (folder.isEmpty())
        return QyrProgramFolder() + QStringLiteral("icons");
    // Done before the path is tested or joined: "img\bus" becomes "img/bus" and is then taken as
    // relative to the program folder.
    folder.replace(u'\\', u'/');
    return QDir::isAbsolutePath(folder) ? folder : QyrProgramFolder() + folder;
}

// Null becomes empty text and a whole double loses its fraction, so 7.0 reads "7" and can pass as
// a row number in ReadSeats.
QString ValueText(const QVariant& AValue)
{
    if (AValue.isNull())
        return QString();
    if (AValue.metaType().id() == QMetaType::Double) {
        const double d = AValue.toDouble();
        // The limit keeps the cast within qint64 and within the range where a double holds whole
        // numbers exactly. Infinity equals its own floor and is stopped only by this limit.
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return IntToStr(static_cast<qint64>(d));
    }
    return AValue.toString();
}

// Null or empty text gives a blank, which matches no case of the status switches, so such a record
// draws nothing on the names board. Leading blanks are not trimmed.
QChar FirstChar(const QVariant& AValue)
{
    const QString text = ValueText(AValue);
    return text.isEmpty() ? QChar(u' ') : text.at(0);
}

// Returns false only when a value is present but cannot be converted. Null and blank text succeed
// and leave the default amount set in the first line, so a missing price does not stop the plan.
bool ValuePrice(const QVariant& AValue, TQyrCurrency& APrice)
{
    APrice = TQyrCurrency();
    if (AValue.isNull())
        return true;
    const int type = AValue.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int)
        return TQyrCurrency::TryFromDouble(AValue.toDouble(), APrice);
    const QString text = Trim(AValue.toString());
    return text.isEmpty() || TryStrToCurr(text, APrice);
}

// Pictures of the icon folder, each missing one named once per keyword line.
class TIcons
{
public:
    // Keeps a reference to the canvas, so the object must not outlive it. KwVBus creates a new one
    // per call, which is what limits the warnings to one per file and keyword line.
    TIcons(IQyrPdfCanvas& ACanvas, const TdataMain* AData, std::function<void(const QString&)> AWarn)
        : FCanvas(ACanvas), FFolder(IconFolder(AData)), FWarn(std::move(AWarn))
    {
    }

    // The picture scaled into the rectangle; its frame when it cannot be read.
    void Draw(const QString& AFile, const QRectF& ARect, const TQyrPdfPaint& AFrame)
    {
        const QString path = FFolder + u'/' + AFile;
        QSize size;
        QString error;
        // LoadPicture is tried only on an existing file, so a missing one leaves the error text
        // empty and the warning has no bracket. DrawPicture is given no file, only a rectangle, so
        // it has to follow its LoadPicture directly.
        if (QFileInfo(path).isFile() && FCanvas.LoadPicture(path, size, error)) {
            FCanvas.DrawPicture(ARect);
            return;
        }
        if (!FWarned.contains(AFile)) {
            FWarned.insert(AFile);
            FWarn(QStringLiteral("pictogram %1 cannot be read%2; only its frame is drawn")
                      .arg(path, error.isEmpty() ? QString() : QStringLiteral(" (") + error + u')'));
        }
        // Works on a copy: the frame keeps the caller's colour and width but is always an outline,
        // and the caller's paint stays as it was.
        TQyrPdfPaint frame = AFrame;
        frame.Style = TQyrPdfPaintStyle::Stroke;
        FCanvas.DrawShape(TQyrPdfShape::Rect, ARect, 0, frame);
    }

private:
    IQyrPdfCanvas& FCanvas;
    QString FFolder;
    std::function<void(const QString&)> FWarn;
    // File names already reported. They are kept without the folder, which is the same for the
    // whole life of the object.
    QSet<QString> FWarned;
};

// A centred one-line paragraph of the given width with its top at ATop.
void CentredText(IQyrPdfCanvas& ACanvas, const QString& AText, float ALeft, float ATop, float AWidth, float ASize,
                 bool ABold, TQyrAlphaColor AColor)
{
    TQyrPdfParagraphText text;
    text.Align = TQyrPdfTextAlign::Center;
    TQyrPdfTextStyle style;
    style.Weight = ABold ? 700 : 400;
    style.Size = ASize;
    style.Color = AColor;
    text.Runs.push_back({AText, style});
    ACanvas.LayoutParagraph(text, AWidth)->Draw(ALeft, ATop);
}

// The text laid out centred in the area, shrunk by 5 % steps from ASize
// while it is taller than the area (areas of 5 points or less keep the size).
void FitText(IQyrPdfCanvas& ACanvas, const QString& AText, QRectF AArea, float ASize)
{
    // Moves the left and right edges out and the top and bottom edges in by 5 % of the height. An
    // area 20 high becomes 18 high and 2 wider, which gives long names a little more room before
    // they wrap.
    const double m = AArea.height() * 0.05;
    AArea.adjust(-m, m, m, -m);
    if (AText.isEmpty() || AArea.width() <= 0)
        return;
    TQyrPdfParagraphText text;
    text.Align = TQyrPdfTextAlign::Center;
    TQyrPdfTextStyle style;
    style.Size = ASize;
    text.Runs.push_back({AText, style});
    auto layout = ACanvas.LayoutParagraph(text, static_cast<float>(AArea.width()));
    // The width stays fixed, so a long text first wraps and then shrinks until its lines fit the
    // height: 15, 14.25, 13.54 and so on. The count of 400 ends the loop even if the layout never
    // gets low enough.
    for (int i = 0; i < 400 && AArea.height() > 5 && layout->Height() > AArea.height(); ++i) {
        text.Runs.front().Style.Size *= 0.95f;
        layout = ACanvas.LayoutParagraph(text, static_cast<float>(AArea.width()));
    }
    layout->Draw(static_cast<float>(AArea.left()), static_cast<float>(AArea.top()));
}

}  // namespace

// ===========================================================================
// Reading the seats

void TQyrPdfModule::ReadSeats(const std::function<void(const TQyrDataSet& ARow, int AReihe, QChar ALetter)>& ASeat)
{
    // Calls ASeat once for each record whose row and letter lie in the plan, in query order. An
    // unknown connection is only logged and ASeat is never called, so the callers go on to draw an
    // empty coach. An EQyrError, also one thrown inside ASeat, is reported through Fail with the
    // keyword line and the record number.
    const QString who = ReaderInter()->LineF();
    QString sql;
    // Without an interpreter sql stays empty and ends in the same message as an empty buffer.
    if (FInter)
        FInter->GetSqlAndClear(1, sql);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    if (Trim(sql).isEmpty())
        Fail(who + QStringLiteral(": SQL buffer 1 is empty: the seat query is missing (#sql lines first)"));
    TdataMain* data = Data();
    if (!data || !data->GetQyrDbCon(db)) {
        Log(sW, who + QStringLiteral(": connection not found: %1; the plan has no seats").arg(db));
        return;
    }
    // One name, made of the interpreter's name and the connection, is used to set up, open and
    // close the query; the three calls must agree on it.
    const QString name = (FInter ? FInter->Name() : QString()) + u'~' + db;
    // Counts skipped records too, so a message gives the true position in the query result. While
    // it is 0 the error came before the first record and the message names no row.
    int n = 0;
    try {
        SqlAndParams(db, name, sql);
        TQyrDataSet* ds = data->QueryOpen(db, name);
        for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
            ++n;
            const QVariant reihe = ds->Value(QStringLiteral("reihe"));
            const QString reiheText = Trim(ValueText(reihe));
            int row = 0;
            // A row that is not a whole number, such as 7.5, ends the reading, while a whole
            // number outside the plan only skips its record below. The throw is caught at the end
            // of this try, which adds the record number.
            if (!TryStrToInt(reiheText, row))
                throw EQyrError(QStringLiteral("reihe \"%1\" is not a whole number").arg(reiheText));
            const QChar letter = FirstChar(ds->Value(QStringLiteral("spalte")));
            // Everything behind ASeat relies on this check: rows index the seat table and the
            // letter is turned into a position without another test.
            if (row < 0 || row >= TQyrBusSeatTable::Rows || TQyrBusSeatTable::PositionOf(letter) < 0) {
                Log(sW, who + QStringLiteral(": seat %1%2 is outside the plan (rows 0 to 17, positions A B M C D); "
                                             "row %3 of the query skipped")
                                  .arg(row)
                                  .arg(letter)
                                  .arg(n));
                continue;
            }
            ASeat(*ds, row, letter);
        }
    } catch (const EQyrError& e) {
        Fail(who + (n > 0 ? QStringLiteral(": row %1: ").arg(n) : QStringLiteral(": ")) + e.message());
    }
    data->QueryClose(db, name);
}

namespace {

// Runs as the callback of ReadSeats, inside its try, so a bad price is reported with its record
// number. Price, status and orientation come from this record; row and letter are already checked.
void PutSeat(TQyrBusSeatTable& ATable, const TQyrDataSet& ADs, int ARow, QChar ALetter)
{
    TQyrCurrency price;
    const QVariant preis = ADs.Value(QStringLiteral("preis"));
    if (!ValuePrice(preis, price))
        throw EQyrError(QStringLiteral("preis \"%1\" is not an amount").arg(preis.toString()));
    ATable.Put(ARow, ALetter, FirstChar(ADs.Value(QStringLiteral("status"))),
               FirstChar(ADs.Value(QStringLiteral("ausrichtung"))), price);
}

}  // namespace

// ===========================================================================
// #pdf_bus: the plan lying across the page, front to the right

void TQyrPdfModule::KwBus()
{
    // The plan is laid out in units of its own, 120 per row along x and 120 per position along y,
    // and at() turns them into page coordinates. Sizes below are in these units unless they are
    // already multiplied by scale.
    IQyrPdfCanvas& canvas = Canvas();
    const float left = Mm(QStringLiteral("l"), 18);
    const float right = Mm(QStringLiteral("r"), 15);
    const int fs = ParamIntegerReplaced(QStringLiteral("fs"), 18);
    const QString fmt = ParamStringReplaced(QStringLiteral("fmt"), QStringLiteral("0.00"));
    TQyrBusSeatTable table;
    ReadSeats([&table](const TQyrDataSet& ADs, int ARow, QChar ALetter) { PutSeat(table, ADs, ARow, ALetter); });
    // Has to follow ReadSeats, since the colours depend on the prices collected there. cl_0
    // defaults to white, every other index to yellow.
    table.ColourPrices([this](int AIndex) {
        return static_cast<uint32_t>(ParamIntegerReplaced(QStringLiteral("cl_%1").arg(AIndex),
                                                          AIndex == 0 ? kDefaultZeroColor : kDefaultPriceColor));
    });

    const int rows = table.RowCount();
    // 120 per row plus 100 for the front. Ten rows are 1300 long but are scaled as if 1900, so
    // they take about 68 % of the width between the margins; 17 rows are 2140 and fill it.
    const float length = rows * 120.0f + 100;
    // Short coaches are drawn at the size of a 15-row coach.
    const float scale = (static_cast<float>(FPageSize.width()) - left - right) / (std::max(rows, 15) * 120.0f + 100);
    const float top = FY;
    auto at = [&](float AX, float AY) { return QPointF(left + AX * scale, top + AY * scale); };
    auto box = [&](float AX1, float AX2, float AY1, float AY2) { return QRectF(at(AX1, AY1), at(AX2, AY2)); };
    FDrawPaint = TQyrPdfPaint{kBlack, TQyrPdfPaintStyle::Stroke, 3 * scale};
    FFont.Color = kBlack;
    auto line = [&](float AX1, float AY1, float AX2, float AY2) { canvas.DrawLine(at(AX1, AY1), at(AX2, AY2), FDrawPaint); };
    // A quarter circle made of 12 chords of 7.5 degrees. Angles start at the right and run
    // clockwise on the page because y grows downwards: 180 begins at the left and ends at the top,
    // which is the top left corner.
    auto arc = [&](float ACx, float ACy, float ARadius, float AFrom) {
        const int steps = 12;
        for (int s = 0; s < steps; ++s) {
            const double a1 = (AFrom + 90.0 * s / steps) * M_PI / 180;
            const double a2 = (AFrom + 90.0 * (s + 1) / steps) * M_PI / 180;
            line(ACx + ARadius * std::cos(a1), ACy + ARadius * std::sin(a1), ACx + ARadius * std::cos(a2),
                 ACy + ARadius * std::sin(a2));
        }
    };
    // Changes size and weight of the shared FFont on each call, while the colour is the one set
    // above.
    auto text = [&](float AX, float AY, const QString& AText, float ASize, bool ABold) {
        FFont.Size = ASize * scale;
        FFont.Bold = ABold;
        canvas.DrawText(left + AX * scale, top + AY * scale, AText, FFont);
    };
    auto fill = [&](const QRectF& ARect, TQyrAlphaColor AColor) {
        canvas.DrawShape(TQyrPdfShape::Rect, ARect, 0, TQyrPdfPaint{AColor, TQyrPdfPaintStyle::Fill, 0});
    };
    auto frame = [&](const QRectF& ARect) { canvas.DrawShape(TQyrPdfShape::Rect, ARect, 0, FDrawPaint); };

    // The outline with rounded corners, the front ones wider.
    const float L = length;
    // The straight lines end where the arcs begin: radius 10 around (15, 15) touches x = 5 and y =
    // 5, radius 60 around (L - 65, 65) touches x = L - 5 and y = 5. A changed radius needs new
    // line ends as well.
    line(15, 5, L - 65, 5);
    line(L - 5, 65, L - 5, 553);
    line(15, 613, L - 65, 613);
    line(5, 15, 5, 603);
    arc(15, 15, 10, 180);
    arc(15, 603, 10, 90);
    arc(L - 65, 65, 60, 270);
    arc(L - 65, 553, 60, 0);

    for (int i = 0; i < rows; ++i) {
        // Right edge of the row's cell. Row 0 comes out furthest right: with 15 rows it ends at
        // 1800 and row 14 at 120, leaving 100 units for the front.
        const float g = static_cast<float>(rows - i) * 120;
        for (int j = 0; j < TQyrBusSeatTable::Positions; ++j) {
            const TQyrBusSeat& seat = table.Seat(i, j);
            // Upper edge of the position: 20, 140, 260, 380 and 500. A seat is 100 wide, so the
            // last one ends at 600, inside the outline at 613.
            const float f = j * 120.0f + 20;
            switch (seat.Status.unicode()) {
            case u'R':
            case u'G':
            case u'L':
            case u'Z': {
                QRectF body;
                QPointF from, to;
                const char16_t o = seat.Orientation.unicode();
                // The orientation decides where the inner line runs, 15 units from one edge: H
                // right, V left, L bottom, R top. The body is 85 deep in that direction and 100
                // across.
                if (o == u'H') {
                    body = box(g - 85, g, f, f + 100);
                    from = at(g - 15, f), to = at(g - 15, f + 100);
                } else if (o == u'V') {
                    body = box(g - 100, g - 15, f, f + 100);
                    from = at(g - 85, f), to = at(g - 85, f + 100);
                } else if (o == u'L') {
                    body = box(g - 100, g, f + 15, f + 100);
                    from = at(g - 100, f + 85), to = at(g, f + 85);
                } else if (o == u'R') {
                    body = box(g - 100, g, f, f + 85);
                    from = at(g - 100, f + 15), to = at(g, f + 15);
                } else {
                    // Leaves the switch, not just the if chain, so a seat with another orientation
                    // is not drawn at all here. The standing plan draws it like V.
                    break;
                }
                // The fill comes first because it would cover the frame and the inner line.
                fill(body, table.PriceColor(seat.Price));
                frame(body);
                canvas.DrawLine(from, to, FDrawPaint);
                const QChar s = seat.Status;
                QString second;
                if (s == u'R')
                    second = fmt.isEmpty() ? QString() : FormatCurr(fmt, seat.Price);
                else if (s == u'G')
                    second = QStringLiteral("-");
                else if (s == u'L')
                    second = QStringLiteral("R-Leiter");
                else
                    second = QStringLiteral("2. Fahrer");
                const bool bold = s != u'G';
                // Only prices and the dash follow fs; the longer fixed words stay at 10 to fit the
                // seat.
                const float secondSize = s == u'R' || s == u'G' ? fs : 10;
                const bool across = o == u'H' || o == u'V';
                // The offsets keep the two texts clear of the inner line. For V it runs at g - 85
                // and the text starts at g - 80; for R and L it runs at f + 15 and f + 85, and the
                // texts sit at f + 45 and f + 75.
                const float x = across ? g - 80 : g - 85;
                text(x, across ? f + 40 : f + 45, seat.Label, fs, bold);
                if (!second.isEmpty())
                    text(x, across ? f + 85 : f + 75, second, secondSize, bold);
                break;
            }
            case u'F':
                // Positions 0 and 3 are the first of each pair of seats. Drawing only there puts
                // one box across the pair, even when the query gives the status for both seats.
                if (j == 0 || j == 3) {
                    frame(box(g - 100, g, f + 60, f + 160));
                    line(g - 85, f + 60, g - 85, f + 160);
                    text(g - 80, f + 115, QStringLiteral("Fahrer"), 25, false);
                }
                break;
            case u'E':
            case u'J':
            case u'K':
            case u'S':
            case u'T': {
                const char16_t s = seat.Status.unicode();
                // The door belongs to the outer wall, hence positions 0 and 4 instead of 0 and 3.
                // The strip from 3 to 10, or 611 to 618, is painted over the outline at 5 or 613.
                if ((s == u'E' || s == u'J') && (j == 0 || j == 4)) {
                    const float y1 = j == 0 ? 3 : 611;
                    fill(box(g - 100, g, y1, y1 + 7), kSilver);
                    text(g - 90, j == 0 ? 40 : 600, QStringLiteral("Einstieg"), 25, true);
                }
                // The box spans both seats of a pair: 100 + 20 + 100 = 220. J has a shorter and
                // narrower WC box that leaves space beside the wall for the door text. At the far
                // side the WC comes from position 3 and the door from position 4, so both records
                // are needed there.
                if (s != u'E' && (j == 0 || j == 3)) {
                    if (s != u'J') {
                        frame(box(g - 100, g, f, f + 220));
                        const QString name = s == u'K'   ? QStringLiteral("K\u00fcche")
                                             : s == u'S' ? QStringLiteral("Treppe")
                                                         : QStringLiteral("Toilette");
                        text(g - 93, f + 110, name, 25, false);
                    } else if (j == 0) {
                        frame(box(g - 50, g, f + 50, f + 220));
                        text(g - 44, f + 140, QStringLiteral("WC"), 25, false);
                    } else {
                        frame(box(g - 50, g, f, f + 170));
                        text(g - 44, f + 90, QStringLiteral("WC"), 25, false);
                    }
                }
                break;
            }
            case u'O':
                // The caption is tied to one cell, the middle of row 10, so that the many O cells
                // of an upper deck do not each write it. It starts at the right edge of that cell
                // and runs towards the front.
                if (i == 10 && j == 2)
                    text(g, f + 80, QStringLiteral("Oberdeck"), 100, false);
                break;
            default:
                break;
            }
        }
    }
    // Moves the write position past the plan, whose outline ends at 613, so that following output
    // starts below it.
    FY += 615 * scale;
}

// ===========================================================================
// #pdf_vbus: the standing plan, front at the top

void TQyrPdfModule::KwVBus()
{
    // Distances are millimetres multiplied by FZoom. Unlike KwBus this plan is placed by its own
    // parameters and neither reads nor moves FY.
    IQyrPdfCanvas& canvas = Canvas();
    const float mm = FZoom;
    const float left = Mm(QStringLiteral("l"), 150);
    const float t = Mm(QStringLiteral("t"), 0);
    const float b = Mm(QStringLiteral("b"), 0);
    const int fs = ParamIntegerReplaced(QStringLiteral("fs"), 5);
    const QString fmt = ParamStringReplaced(QStringLiteral("fmt"), QStringLiteral("0.00"));
    TQyrBusSeatTable table;
    ReadSeats([&table](const TQyrDataSet& ADs, int ARow, QChar ALetter) { PutSeat(table, ADs, ARow, ALetter); });
    table.ColourPrices([this](int AIndex) {
        return static_cast<uint32_t>(ParamIntegerReplaced(QStringLiteral("cl_%1").arg(AIndex),
                                                          AIndex == 0 ? kDefaultZeroColor : kDefaultPriceColor));
    });
    const QString who = ReaderInter()->LineF();
    TIcons icons(canvas, Data(), [this, who](const QString& AText) { Log(sW, who + QStringLiteral(": ") + AText); });

    const int rows = table.RowCount();
    // Edge of a seat square. Cells repeat every 9.9 mm, which leaves 1.9 mm between neighbours.
    const float S = 8 * mm;
    const float height = (rows * 10.0f + 10) * mm;
    // t wins when both are given. With b alone the start is counted back from it by the height: 15
    // rows make 160 mm, so b=200 starts at 40 mm.
    float top = t == 0 && b > 0 ? b - height : t;
    FDrawPaint = TQyrPdfPaint{kBlack, TQyrPdfPaintStyle::Stroke, 1};
    // The five cells start at 3.8 to 43.4 mm and the last ends at 51.4 mm, nearly centred in the
    // 55 mm wide outline.
    auto placeX = [&](int AJ) { return left + (9.9f * AJ + 3.8f) * mm; };
    // Skips position 2, the aisle. top is captured by reference, so each call writes at its
    // current value: once above the outline and once below it.
    auto letters = [&] {
        for (int j : {0, 1, 3, 4})
            CentredText(canvas, TQyrBusSeatTable::LetterOf(j), placeX(j), top, 8 * mm, 15, true, kBlack);
    };

    CentredText(canvas, QStringLiteral("Bus-Sitzplan"), left, top, 55 * mm, 15, true, kDarkBlue);
    top += 8 * mm;
    letters();
    top += 8 * mm;
    FDrawPaint.Width = 1 * mm;
    canvas.DrawShape(TQyrPdfShape::RoundRect, QRectF(left, top, 55 * mm, height), 5, FDrawPaint);
    // Thick for the outline, thin from here on: seats, boxes and the frames of missing pictograms
    // all take this width.
    FDrawPaint.Width = 0.2f * mm;

    auto fill = [&](const QRectF& ARect, TQyrAlphaColor AColor) {
        canvas.DrawShape(TQyrPdfShape::Rect, ARect, 0, TQyrPdfPaint{AColor, TQyrPdfPaintStyle::Fill, 0});
    };
    // Paints the square in its price colour, then the grey band on the side given by the
    // orientation: H top, L right, R left, anything else bottom. On top comes either the pictogram
    // or, for a seat without one, the price.
    auto seat = [&](float AX, float AY, const TQyrBusSeat& ASeat, const QString& AIcon) {
        const QRectF square(AX, AY, S, S);
        const char16_t o = ASeat.Orientation.unicode();
        QRectF band;
        QPointF from, to;
        if (o == u'H') {
            band = QRectF(AX, AY, S, 0.15f * S);
            from = QPointF(AX, AY + 0.15f * S), to = QPointF(AX + S, AY + 0.15f * S);
        } else if (o == u'L') {
            band = QRectF(AX + 0.85f * S, AY, 0.15f * S, S);
            from = QPointF(AX + 0.85f * S, AY), to = QPointF(AX + 0.85f * S, AY + S);
        } else if (o == u'R') {
            band = QRectF(AX, AY, 0.15f * S, S);
            from = QPointF(AX + 0.15f * S, AY), to = QPointF(AX + 0.15f * S, AY + S);
        } else {
            band = QRectF(AX, AY + 0.85f * S, S, 0.15f * S);
            from = QPointF(AX, AY + 0.85f * S), to = QPointF(AX + S, AY + 0.85f * S);
        }
        fill(square, table.PriceColor(ASeat.Price));
        fill(band, kGrey);
        canvas.DrawShape(TQyrPdfShape::Rect, square, 0, FDrawPaint);
        canvas.DrawLine(from, to, FDrawPaint);
        const bool sideways = o == u'H' || o == u'L' || o == u'R';
        if (!AIcon.isEmpty() && !sideways) {
            icons.Draw(AIcon, QRectF(AX + 0.2f * S, AY + 0.15f * S, 0.6f * S, 0.6f * S), FDrawPaint);
            return;
        }
        // A seat turned to H, L or R has no pictogram, and its price is left out too, so it does
        // not look like a seat with status R. An empty fmt turns all prices off.
        if (!AIcon.isEmpty() || fmt.isEmpty())
            return;
        // Text start as fractions of the seat, chosen to avoid the band: for R it covers the left
        // 0.15, so the text begins at 0.22; for L it covers the right edge, so the text begins at
        // 0.05.
        float dx = 0.15f, dy = 0.7f;
        if (o == u'H')
            dy = 0.45f;
        else if (o == u'L')
            dx = 0.05f, dy = 0.57f;
        else if (o == u'R')
            dx = 0.22f, dy = 0.57f;
        // A local font, so the module's FFont keeps its settings.
        TQyrPdfFont font;
        font.Size = static_cast<float>(fs);
        font.Bold = true;
        canvas.DrawText(AX + dx * S, AY + dy * S, FormatCurr(fmt, ASeat.Price), font);
    };

    for (int i = 0; i < rows; ++i) {
        // Row 0 starts 9.9 mm below the top of the outline. With 15 rows the last one starts at
        // 148.5 and ends at 156.5 mm, inside the 160 mm.
        const float y = top + 9.9f * (i + 1) * mm;
        for (int j = 0; j < TQyrBusSeatTable::Positions; ++j) {
            const TQyrBusSeat& s = table.Seat(i, j);
            const float x = placeX(j);
            const bool sideAC = j == 0 || j == 3;
            switch (s.Status.unicode()) {
            case u'R':
                seat(x, y, s, QString());
                break;
            case u'G':
            case u'W':
            case u'Z':
                seat(x, y, s, QStringLiteral("Icon_nicht-reservierbar.png"));
                break;
            case u'L':
                seat(x, y, s, QStringLiteral("Icon_reiseleiter.png"));
                break;
            case u'F':
                // Drawn once per pair and shifted by 0.6 of a seat, 4.8 mm, which puts it about in
                // the middle of the 17.9 mm that the pair covers.
                if (sideAC)
                    seat(x + 0.6f * S, y, s, QStringLiteral("Icon_fahrer.png"));
                break;
            case u'E':
            case u'S':
            case u'J':
                if (sideAC) {
                    const QString icon = s.Status == u'J' ? QStringLiteral("Icon_kombi.png")
                                         : j == 0         ? QStringLiteral("Icon_treppe_L.png")
                                                          : QStringLiteral("Icon_treppe.png");
                    icons.Draw(icon, QRectF(x, y, 2 * S, S), FDrawPaint);
                }
                break;
            case u'K':
            case u'T':
                if (sideAC) {
                    // The gap between two cells, 9.9 - 8 mm. It must follow the pitch in placeX,
                    // or the box no longer ends with the second seat.
                    const float gap = 1.9f * mm;
                    canvas.DrawShape(TQyrPdfShape::Rect, QRectF(x, y, 2 * S + gap, S), 0, FDrawPaint);
                    // Shifts the pictogram so that its centre falls on the centre of the box: 4.95
                    // + 4 = 8.95 mm, half of 17.9.
                    const float cx = x + (S + gap) / 2;
                    icons.Draw(s.Status == u'K' ? QStringLiteral("Icon_kueche.png") : QStringLiteral("Icon_toilette.png"),
                               QRectF(cx + 0.1f * S, y + 0.1f * S, 0.8f * S, 0.8f * S), FDrawPaint);
                }
                break;
            case u'O':
                // The stairs stand on both sides of the aisle and the caption on it. The caption's
                // 40 mm start 16 mm to the left, so its centre is the centre of the 8 mm cell.
                if (j == 1 || j == 3)
                    icons.Draw(QStringLiteral("Icon_wendeltreppe.png"), QRectF(x, y, S, S), FDrawPaint);
                else if (j == 2)
                    CentredText(canvas, QStringLiteral("Oberdeck"), x - 16 * mm, y, 40 * mm, 12, true, kBlack);
                break;
            // Status A prints the row number instead of a seat; row 0 gets none.
            case u'A':
                if (i >= 1)
                    CentredText(canvas, QString::number(i), x, y, 8 * mm, 15, true, kBlack);
                break;
            default:
                break;
            }
        }
    }
    top += height + 4;
    letters();
}

// ===========================================================================
// #pdf_vbus_namen: a board of seat boxes with the passengers' names

void TQyrPdfModule::KwVBusNamen()
{
    // Draws inside the ReadSeats callback, so the board must be framed and measured before the
    // query runs. Two records for the same seat are drawn over each other.
    IQyrPdfCanvas& canvas = Canvas();
    const QRectF board(Mm(QStringLiteral("x"), 0), Mm(QStringLiteral("y"), 0), Mm(QStringLiteral("w"), 0),
                       Mm(QStringLiteral("h"), 0));
    const int max = ParamIntegerReplaced(QStringLiteral("max"), 14);
    const float size = ParamSingleReplaced(QStringLiteral("s"), 15);
    const QString who = ReaderInter()->LineF();
    // Checked before the cell height is worked out, because max + 1 is the divisor there and
    // max=-1 would make it 0.
    if (max < 0)
        Fail(who + QStringLiteral(": max=%1 is below 0").arg(max));
    // Written as a negation so that a value that is not a number is refused as well.
    if (!(size > 0))
        Fail(who + QStringLiteral(": the text size s must be above 0"));

    canvas.DrawShape(TQyrPdfShape::RoundRect, board, 7, TQyrPdfPaint{kGrey, TQyrPdfPaintStyle::Stroke, 3});
    FDrawPaint = TQyrPdfPaint{kBlack, TQyrPdfPaintStyle::Stroke, 1};
    // Five boxes and six gaps of a tenth make 5.6 box widths, exactly the board. Vertically a gap
    // is 0.2 of a box; with max=14 the 15 boxes and 16 gaps need 18.2 * 0.82 / 15, about 99.5 % of
    // the height.
    const double cw = board.width() / 5.6;
    const double ch = board.height() / (max + 1) * 0.82;

    ReadSeats([&](const TQyrDataSet& ADs, int ARow, QChar ALetter) {
        // ReadSeats lets through every row of the seat table, but the board may be set lower.
        // Without this test down would be negative and the box would lie above the board.
        if (ARow > max) {
            Log(sW, who + QStringLiteral(": seat %1%2 is above the highest row shown (max=%3); skipped")
                              .arg(ARow)
                              .arg(ALetter)
                              .arg(max));
            return;
        }
        // The board shows the coach from behind: D on the left.
        const int k = TQyrBusSeatTable::Positions - 1 - TQyrBusSeatTable::PositionOf(ALetter);
        // The highest row is at the top and row 0 at the bottom. With max=14 row 14 has down 0 and
        // starts 0.2 ch below the edge; row 0 has down 14 and starts at 17 ch.
        const int down = max - ARow;
        const double x = board.left() + k * cw + 0.1 * cw * (k + 1);
        const double y = board.top() + down * ch + 0.2 * ch * (down + 1);
        const QChar status = FirstChar(ADs.Value(QStringLiteral("status")));
        switch (status.unicode()) {
        case u'R':
        case u'W':
        case u'G':
        case u'L':
        case u'Z': {
            canvas.DrawShape(TQyrPdfShape::RoundRect, QRectF(x, y, cw, ch), 1, FDrawPaint);
            // Only R and W show a passenger, with surname and first name; the other seats have a
            // fixed word and no third line.
            const bool booked = status == u'R' || status == u'W';
            QString second;
            if (booked)
                second = ValueText(ADs.Value(QStringLiteral("nachname")));
            else
                second = status == u'G'   ? QStringLiteral("gesperrt")
                         : status == u'L' ? QStringLiteral("Reiseleiter")
                                          : QStringLiteral("2. Fahrer");
            const QString first =
                QString::number(ARow) + ALetter + ValueText(ADs.Value(QStringLiteral("rz")));
            // Three lines, each a third of the box high, start at 0, 0.28 and 0.59 of it, so the
            // last ends at about 0.92. FitText shrinks each on its own, so a long name does not
            // make the seat number smaller.
            FitText(canvas, first, QRectF(x, y, cw, ch / 3), size);
            FitText(canvas, second, QRectF(x, y + 0.28 * ch, cw, ch / 3), size);
            if (booked)
                FitText(canvas, ValueText(ADs.Value(QStringLiteral("vorname"))), QRectF(x, y + 0.59 * ch, cw, ch / 3),
                        size);
            break;
        }
        case u'F':
        case u'E':
        case u'J':
        case u'S':
        case u'K':
        case u'T':
        case u'O': {
            // The left box of each pair. As the board is mirrored these are positions 4 and 1, not
            // 0 and 3 as in the plans.
            if (k != 0 && k != 3)
                break;
            const char16_t s = status.unicode();
            // Two boxes and the gap of 0.1 between them.
            const QRectF box(x, y, 2.1 * cw, ch);
            if (s == u'K' || s == u'T')
                canvas.DrawShape(TQyrPdfShape::Rect, box, 0, FDrawPaint);
            const QString text = s == u'F'   ? QStringLiteral("Fahrer")
                                 : s == u'E' ? QStringLiteral("Einstieg")
                                 : s == u'J' ? QStringLiteral("Einstieg / Toilette")
                                 : s == u'S' ? QStringLiteral("Treppe")
                                 : s == u'K' ? QStringLiteral("K\u00fcche")
                                 : s == u'T' ? QStringLiteral("Toilette")
                                             : QStringLiteral("Oberdeck / Wendeltreppe");
            FitText(canvas, text, QRectF(x, y + 0.2 * ch, box.width(), ch * 0.8), size);
            break;
        }
        default:
            break;
        }
    });
}
