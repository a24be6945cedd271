#pragma once
// A picture held as its file bytes with its size in pixels, for code that
// must not link Qt Gui (the worker): the bytes are checked and measured by
// the graphical layer, loaded on first need (QyrGuiLoader.h), and views that
// draw the picture decode the same bytes.
//
// Errors: LoadFromData raises EQyrError when the graphical layer cannot
// start; bytes that are no picture give false and leave the bitmap as it was.
//
// Main thread only (it may create the process's QGuiApplication).

#include <QByteArray>
#include <QSize>
#include <QString>

class TQyrBitmap
{
public:
    bool IsEmpty() const { return FData.isEmpty(); }
    const QByteArray& Data() const { return FData; }
    QSize Size() const { return FSize; }
    int Width() const { return FSize.width(); }
    int Height() const { return FSize.height(); }

    // Takes the bytes when they are a picture; false with AError set otherwise.
    bool LoadFromData(const QByteArray& AData, QString& AError);
    void Clear();

private:
    QByteArray FData;
    QSize FSize;
};
