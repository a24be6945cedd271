#pragma once

// What the programs need of a graphical desktop: screens, the clipboard,
// opening a URL with the desktop's handler, and reading pictures.
//
// The implementation lives in the module libqyrgui.so (QyrGuiDesktopModule.cpp)
// and is reached through QyrGuiLoader.h, so that a program which never shows
// anything (the worker) does not load Qt Gui at start: loading it costs more
// than the rest of a short run.
//
// Every call is for the main thread.

#include <QByteArray>
#include <QRect>
#include <QSize>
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

    // Reads a picture from its file bytes (every format Qt Gui reads: PNG,
    // JPEG, BMP, GIF, ...). True with ASize set when the bytes are one; else
    // false with AError saying why.
    virtual bool ReadPicture(const QByteArray& AData, QSize& ASize, QString& AError) const = 0;
};

// The module's one exported function: the process-wide desktop object.
extern "C" IQyrGuiDesktop* QyrGuiDesktopInstance();
