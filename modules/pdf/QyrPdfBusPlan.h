#pragma once
// The seats of a coach as the seat-plan keywords of the "pdf" module read
// them: 18 rows of 5 positions (A, B, M for the aisle, C, D), each place with
// its label, status letter, orientation letter and price, and the list of
// distinct prices with the colour each price is drawn in.
//
// Plain data, no drawing: the keywords (QyrPdfBus.cpp) fill it from their
// query and draw it on the canvas. Nothing raises. One thread at a time.

#include "base/QyrFormat.h"
#include "base/QyrTypes.h"

#include <QChar>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct TQyrBusSeat
{
    QString Label;        // row number and position letter, e.g. "12C"
    QChar Status;         // empty: nothing is drawn
    QChar Orientation;
    TQyrCurrency Price;
};

class TQyrBusSeatTable
{
public:
    static constexpr int Rows = 18;
    static constexpr int Positions = 5;

    TQyrBusSeatTable();

    // A 0, B 1, M 2, C 3, D 4 (upper case only); -1 for any other letter.
    static int PositionOf(QChar ALetter);
    static QChar LetterOf(int APosition);

    // Fills the place; false (nothing changed) when the row is outside
    // 0-17 or the letter names no position.
    bool Put(int ARow, QChar ALetter, QChar AStatus, QChar AOrientation, TQyrCurrency APrice);

    const TQyrBusSeat& Seat(int ARow, int APosition) const { return FSeats[ARow][APosition]; }
    // The highest row read + 1 (0 without rows).
    int RowCount() const { return FRowCount; }

    // Sorts the prices, highest first, and gives each its colour: AColor(0)
    // for a price of 0, AColor(i + 1) for the price at position i. The
    // colours are 0xRRGGBB; they are made opaque.
    void ColourPrices(const std::function<uint32_t(int AIndex)>& AColor);
    // The colour of the price's entry (of the first entry when it is not listed).
    TQyrAlphaColor PriceColor(TQyrCurrency APrice) const;

    struct TPrice
    {
        QString Text;   // "0.00" in the regional format
        TQyrCurrency Value;
        TQyrAlphaColor Color = 0xFFFFFFFF;
    };
    const std::vector<TPrice>& Prices() const { return FPrices; }

private:
    std::array<std::array<TQyrBusSeat, Positions>, Rows> FSeats{};
    int FRowCount = 0;
    std::vector<TPrice> FPrices;
};
