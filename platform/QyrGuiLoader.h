#pragma once

// Access to the graphical desktop without linking Qt Gui: the module
// libqyrgui.so is loaded on first need. Programs that already run a
// QGuiApplication (the scheduler, the client) load it at little cost; the
// worker starts without any application object and makes a QGuiApplication
// only when something needs fonts, pictures or the desktop.
//
// Main thread only.

#include <QString>

class IQyrGuiDesktop;

// True when a QGuiApplication (or QApplication) exists now.
bool QyrHasGuiApplication();

// The desktop object, loading the module on first call; null when the module
// cannot be loaded (QyrGuiLoadError says why).
IQyrGuiDesktop* QyrGuiDesktop();
QString QyrGuiLoadError();

// Makes sure a QGuiApplication exists, creating one with the arguments that
// TQyrGuiScope keeps (offscreen without a display). Raises EQyrError naming
// the reason when that is not possible.
void QyrEnsureGuiApplication();

// Kept for the life of main(): holds the program's arguments for a
// QGuiApplication made later, and deletes that application at the end.
class TQyrGuiScope
{
public:
    TQyrGuiScope(int& AArgc, char** AArgv);
    ~TQyrGuiScope();
    TQyrGuiScope(const TQyrGuiScope&) = delete;
    TQyrGuiScope& operator=(const TQyrGuiScope&) = delete;
};
