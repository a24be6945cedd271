/*
 * Fills a fixed grid of coach seats and keeps beside it a list of distinct prices, matched by
 * their formatted text instead of their value. Put adds a new price in plain white; ColourPrices
 * then sorts the list and sets the real colours, so it belongs after the last Put and before
 * PriceColor is asked.
 */
#include "modules/pdf/QyrPdfBusPlan.h"

#include <algorithm>

namespace {

const QString kPriceFormat = QStringLiteral("0.00");

}  // namespace

TQyrBusSeatTable::TQyrBusSeatTable()
{
    // Listing the zero price from the start keeps the list non-empty, which the front() fallback
    // in PriceColor relies on.
    FPrices.push_back({FormatCurr(kPriceFormat, TQyrCurrency()), TQyrCurrency(), 0xFFFFFFFF});
}

int TQyrBusSeatTable::PositionOf(QChar ALetter)
{
    switch (ALetter.unicode()) {
    case u'A':
        return 0;
    case u'B':
        return 1;
    case u'M':
        return 2;
    case u'C':
        return 3;
    case u'D':
        return 4;
    default:
        return -1;
    }
}

QChar TQyrBusSeatTable::LetterOf(int APosition)
{
    static const char16_t letters[Positions] = {u'A', u'B', u'M', u'C', u'D'};
    return APosition >= 0 && APosition < Positions ? QChar(letters[APosition]) : QChar();
}

bool TQyrBusSeatTable::Put(int ARow, QChar ALetter, QChar AStatus, QChar AOrientation, TQyrCurrency APrice)
{
    const int position = PositionOf(ALetter);
    if (ARow < 0 || ARow >= Rows || position < 0)
        return false;
    TQyrBusSeat& seat = FSeats[ARow][position];
    seat.Label = QString::number(ARow) + ALetter;
    seat.Status = AStatus;
    seat.Orientation = AOrientation;
    seat.Price = APrice;
    const QString text = FormatCurr(kPriceFormat, APrice);
    if (std::none_of(FPrices.begin(), FPrices.end(), [&](const TPrice& P) { return P.Text == text; }))
        FPrices.push_back({text, APrice, 0xFFFFFFFF});
    // Skipped rows count too: a first seat in row 11 gives 12.
    FRowCount = std::max(FRowCount, ARow + 1);
    return true;
}

void TQyrBusSeatTable::ColourPrices(const std::function<uint32_t(int AIndex)>& AColor)
{
    std::stable_sort(FPrices.begin(), FPrices.end(), [](const TPrice& A, const TPrice& B) { return A.Value > B.Value; });
    for (size_t i = 0; i < FPrices.size(); ++i) {
        // Prices 30, 20 and 0 get the indexes 1, 2 and 0.
        const int index = FPrices[i].Value == TQyrCurrency() ? 0 : static_cast<int>(i) + 1;
        FPrices[i].Color = 0xFF000000u | (AColor(index) & 0xFFFFFFu);
    }
}

TQyrAlphaColor TQyrBusSeatTable::PriceColor(TQyrCurrency APrice) const
{
    const QString text = FormatCurr(kPriceFormat, APrice);
    for (const TPrice& p : FPrices)
        if (p.Text == text)
            return p.Color;
    return FPrices.front().Color;
}
