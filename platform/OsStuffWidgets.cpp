/*
 * Carries window geometry between widgets and ini sections. Saving reads the widget's bounds and
 * hands them to the overload that takes plain bounds; restoring works out bounds from the ini, the
 * caller's defaults and the virtual desktop, then applies them. A null widget is accepted
 * throughout and leaves nothing saved or moved.
 */
#include "platform/OsStuff.h"

#include "base/StringIniFile.h"

#include <QWidget>

#include <algorithm>

TQyrFormBounds FormBoundsOf(const QWidget* AForm)
{
    if (!AForm)
        return {};
    return {AForm->x(), AForm->y(), AForm->width(), AForm->height()};
}

void ApplyFormBounds(QWidget* AForm, const TQyrFormBounds& ABounds)
{
    if (!AForm)
        return;
    AForm->move(ABounds.Left, ABounds.Top);
    // A negative size is raised to 0, so a width of -5 becomes 0; the widget's own minimum size
    // may still enlarge it.
    AForm->resize(std::max(0, ABounds.Width), std::max(0, ABounds.Height));
}

void SaveFormBounds(const QWidget* AForm, TStringIniFile& AIni, const QString& ASection)
{
    if (AForm)
        SaveFormBounds(FormBoundsOf(AForm), AIni, ASection);
}

void RestoreFormBounds(QWidget* AForm, const TStringIniFile& AIni, const QString& ASection, int ADefLeft,
                       int ADefTop, int ADefWidth, int ADefHeight)
{
    ApplyFormBounds(AForm, RestoredFormBounds(AIni, ASection, ADefLeft, ADefTop, ADefWidth, ADefHeight,
                                              VirtualDesktop()));
}

void RestoreSrvFormBounds(QWidget* AForm, const TStringIniFile& AIni, const QString& ASection, int ADefLeft,
                          int ADefTop, int ADefWidth, int ADefHeight)
{
    ApplyFormBounds(AForm, RestoredSrvFormBounds(AIni, ASection, ADefLeft, ADefTop, ADefWidth, ADefHeight,
                                                 VirtualDesktop()));
}
