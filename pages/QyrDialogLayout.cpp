/*
 * Computes dialog sizes and positions from plain numbers; the caller supplies the text
 * measurement, so no window is needed.
 */
#include "pages/QyrDialogLayout.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

QStringList TQyrDialogLayout::Lines(const QString& AText)
{
    // "\r\n" stands first so that the pair counts as one break. Empty text still gives one empty
    // line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return AText.split(breaks);
}

QSize TQyrDialogLayout::Size(TQyrDialogKind AKind, const QString& AText, int AScale, const QSize& AScreen,
                             const std::function<double(const QString& ALine)>& ALineWidth)
{
    const QStringList lines = Lines(AText);
    // Three lines at scale 150 give (48 + 120) × 1.5 = 252.
    int height = int(std::lround((lines.size() * 16 + 120) * AScale / 100.0));
    if (AScreen.height() < height)
        height = int(std::lround(AScreen.height() * 0.9));
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, ALineWidth ? ALineWidth(line) : 0.0);
    const double w = std::max(widest + 40, 200.0);
    const int width = int(std::lround(std::min(double(AScreen.width()), AScale * w / 100.0)));
    if (AKind == TQyrDialogKind::dkProgress)
        height += 24;
    return QSize(width, height);
}

QPoint TQyrDialogLayout::Centre(const QRect& AParent, const QSize& ASize)
{
    // A dialog larger than its parent gets a corner left of or above the parent's.
    return QPoint(AParent.x() + AParent.width() / 2 - ASize.width() / 2,
                  AParent.y() + AParent.height() / 2 - ASize.height() / 2);
}
