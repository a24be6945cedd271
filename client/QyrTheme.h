#pragma once
// The active style: the named colours ("qyrcolors") the models paint with,
// and one Qt style sheet for the style names the controls carry
// (pushpanel, pushpanel2, donetoolbutton, memotextstyle, memolabelstyle,
// memostyle, editstyle, transparentedit, checkboxstyle, comboboxstyle).
//
// A style is an ini file under styles/ of the program folder, named by
// [STYLE] name of the settings: [qyrcolors] holds the colours as #AARRGGBB,
// [stylesheet] one line of style sheet declarations per style name. The
// shipped default style (default.ini) is complete; every key another style
// lacks, or gives a bad value (a colour not #AARRGGBB, declarations with a
// brace), is logged as one "W" naming the file and the key and takes the
// default style's value. A style file that is missing gives one "W" and the
// default style. A widget takes a style name with SetStyleName.
//
// Errors: Load raises EQyrError naming default.ini when the default style is
// missing (the view layer does not start without it).
// Threads: the user-interface thread.

#include "base/StringIniFile.h"
#include "pages/QyrStyleColors.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class TQyrTheme
{
public:
    using TLog = std::function<void(const QString& AType, const QString& AText)>;

    static const QStringList StyleNames;
    static const QString DefaultStyle;  // "default.ini"

    // Loads the default style from AStyleFolder, then the style AName (a bare
    // file name; ".ini" may be left off) over it. An empty name, or
    // "default", gives the default style.
    static TQyrTheme Load(const QString& AStyleFolder, const QString& AName, const TLog& ALog);
    // As Load, with the folder styles/ of the program folder and the name
    // from [STYLE] name of the settings.
    static TQyrTheme LoadFromSettings(const TStringIniFile& ASettings, const TLog& ALog);

    TQyrStyleColors Colors;
    // Declarations by style name.
    QHash<QString, QString> Rules;

    // The style sheet: one block per style name, for widgets whose property
    // qyrStyle holds that name; font sizes scaled by AScalePercent (a script
    // dialog follows the main window's zoom).
    QString StyleSheet(int AScalePercent = 100) const;
    // Makes this the active style: its style sheet goes to the application,
    // and views made from now on paint with its colours.
    void Apply() const;
    // The active style; the default style's values before any Apply.
    static const TQyrTheme& Active();
    // Gives the widget a style name (before it is shown).
    static void SetStyleName(QWidget& AWidget, const QString& AName);

private:
    void Read(const QString& AFile, const TLog& ALog);
};
