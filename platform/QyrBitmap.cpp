/*
 * Has the graphical layer measure picture bytes, and replaces the stored bytes and size together
 * only after that succeeded.
 */
#include "platform/QyrBitmap.h"

#include "platform/QyrGuiDesktop.h"
#include "platform/QyrGuiLoader.h"

bool TQyrBitmap::LoadFromData(const QByteArray& AData, QString& AError)
{
    QyrEnsureGuiApplication();
    QSize size;
    if (!QyrGuiDesktop()->ReadPicture(AData, size, AError))
        return false;
    FData = AData;
    FSize = size;
    return true;
}

void TQyrBitmap::Clear()
{
    FData.clear();
    FSize = QSize();
}
