#pragma once

// What the programs need of a graphical desktop: screens, the clipboard and
// opening a URL with the desktop's handler.
//
// The implementation lives in the module libqyrgui.so (QyrGuiDesktopModule.cpp)
// and is reached through QyrGuiLoader.h, so that a program which never shows
// anything (the worker) does not load Qt Gui at start: loading it costs more
// than the rest of a short run.
//
// Every call is for the main thread.

#include <QRect>
#include <QString>
#include <QUrl>

class IQyrGuiDesktop
{
public:
    virtual ~IQyrGuiDesktop() = default;

    // Creates a QGuiApplication when the process has no application object
    // yet; without a display it runs on the offscreen platform, and a display
    // that cannot be reached falls back to offscreen. AArgc and AArgv must
    // outlive the application. False with AError set when it cannot start.
    virtual bool StartApplication(int& AArgc, char** AArgv, QString& AError) = 0;
    // Deletes the application that StartApplication made, if any.
    virtual void EndApplication() = 0;

    // The union of every screen's geometry; empty without screens or without
    // a QGuiApplication.
    virtual QRect ScreensGeometry() const = 0;
    // The platform's clipboard; HasClipboard is false without a QGuiApplication.
    virtual bool HasClipboard() const = 0;
    virtual QString ClipboardText() const = 0;
    virtual void SetClipboardText(const QString& AText) = 0;
    // Hands the URL to the desktop; nothing happens without a QGuiApplication.
    virtual void OpenUrl(const QUrl& AUrl) = 0;
};

// The module's one exported function: the process-wide desktop object.
extern "C" IQyrGuiDesktop* QyrGuiDesktopInstance();
