#pragma once
// The QApplication of the client tests (made by ClientTestMain.cpp, offscreen
// unless told otherwise) with the shipped fonts and default style loaded on
// first use.

#include "client/QyrFonts.h"
#include "client/QyrImageRaster.h"
#include "client/QyrTheme.h"

#include <QApplication>

inline QApplication& ClientApp()
{
    static const bool loaded = [] {
        TQyrFonts::Load();
        TQyrImageRasterFactory::Install();
        qApp->setFont(TQyrFonts::ToQFont(TQyrCanvasFont{QStringLiteral("Arial"), 12}));
        TQyrTheme::Load(QStringLiteral(QYR_STYLE_DIR), QString(), {}).Apply();
        return true;
    }();
    (void)loaded;
    return *static_cast<QApplication*>(QCoreApplication::instance());
}
