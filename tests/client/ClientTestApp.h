#pragma once
// The QApplication of the client tests (offscreen, made once per process)
// with the shipped fonts and default style loaded.

#include "client/QyrFonts.h"
#include "client/QyrTheme.h"

#include <QApplication>

inline QApplication& ClientApp()
{
    static int argc = 1;
    static char name[] = "test_client";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        TQyrFonts::Load();
        a->setFont(TQyrFonts::ToQFont(TQyrCanvasFont{QStringLiteral("Arial"), 12}));
        TQyrTheme::Load(QStringLiteral(QYR_STYLE_DIR), QString(), {}).Apply();
        return a;
    }();
    return *app;
}
