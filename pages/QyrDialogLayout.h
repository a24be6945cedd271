#pragma once
// The size and place of the message, question and progress dialog: its
// height from the number of text lines, its width from the widest line, both
// at the interface scale S in percent, kept inside the screen, and centred
// over a parent window.
//
//   height = Round((lines × 16 + 120) × S / 100), or Round(screen height ×
//            0.9) when the screen is lower than that; + 24 for progress
//   width  = Round(min(screen width, S × max(widest line + 40, 200) / 100))
//
// Errors: none. Threads: any; pure functions.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

enum class TQyrDialogKind : uint8_t { dkMessage, dkYesNo, dkProgress };

struct TQyrDialogLayout
{
    // The dialog's size for AText (lines split at line breaks), measured
    // with ALineWidth (pixels of one line in the memo's font).
    static QSize Size(TQyrDialogKind AKind, const QString& AText, int AScale, const QSize& AScreen,
                      const std::function<double(const QString& ALine)>& ALineWidth);
    // The top-left corner that centres ASize over AParent (client origin and
    // size; div truncates toward zero).
    static QPoint Centre(const QRect& AParent, const QSize& ASize);
    // The lines the memo shows.
    static QStringList Lines(const QString& AText);
};
