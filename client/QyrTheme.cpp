/*
 * Reads a style from ini files and turns it into colours and one application-wide style sheet.
 * Load reads the default file first and the chosen style over it into the same object, so a key
 * the second file lacks or spoils keeps the value already there. Apply copies the result into the
 * one shared theme that Active returns, and hands the style sheet to Qt. Widgets are matched to
 * their block in that sheet by the property SetStyleName sets.
 */
#include "client/QyrTheme.h"

#include "base/QyrError.h"
#include "base/QyrProgramFolder.h"

#include <QApplication>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

// The order here is also the order of the blocks in the style sheet and of the warnings in Read.
const QStringList TQyrTheme::StyleNames = {
    QStringLiteral("pushpanel"),     QStringLiteral("pushpanel2"),      QStringLiteral("donetoolbutton"),
    QStringLiteral("memotextstyle"), QStringLiteral("memolabelstyle"),  QStringLiteral("memostyle"),
    QStringLiteral("editstyle"),     QStringLiteral("transparentedit"), QStringLiteral("checkboxstyle"),
    QStringLiteral("comboboxstyle"),
};
const QString TQyrTheme::DefaultStyle = QStringLiteral("default.ini");

namespace {
const QString kColors = QStringLiteral("qyrcolors");
const QString kSheet = QStringLiteral("stylesheet");

bool ParseColor(const QString& AText, TQyrColor& AColor)
{
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{8}$"));
    // Exactly eight hex digits are required, so the conversion below cannot fail or overflow:
    // "#FF102030" gives 0xFF102030. On a mismatch AColor stays untouched, which Read relies on to
    // keep the earlier value.
    if (!form.match(AText.trimmed()).hasMatch())
        return false;
    AColor = AText.trimmed().mid(1).toUInt(nullptr, 16);
    return true;
}

// Declarations stay inside their block: a brace would open or close others.
bool ValidRule(const QString& AText)
{
    return !AText.contains(u'{') && !AText.contains(u'}');
}
}

void TQyrTheme::Read(const QString& AFile, const TLog& ALog)
{
    const TStringIniFile ini(AFile);
    auto warn = [&](const QString& ASection, const QString& AKey, const QString& AWhat) {
        if (ALog)
            ALog(QStringLiteral("W"), QStringLiteral("style file %1: [%2] %3 %4, the default style's value is used")
                                          .arg(AFile, ASection, AKey, AWhat));
    };
    // Each key pairs an ini name with a pointer to a member of Colors, so a colour added to the
    // table is read here without further code.
    for (const TQyrStyleColors::TKey& key : TQyrStyleColors::Keys) {
        const QString name = QLatin1String(key.Name);
        if (!ini.ValueExists(kColors, name)) {
            warn(kColors, name, QStringLiteral("is missing"));
            continue;
        }
        const QString text = ini.ReadString(kColors, name, QString());
        if (!ParseColor(text, Colors.*key.Field))
            warn(kColors, name, QStringLiteral("is no colour #AARRGGBB (\"%1\")").arg(text));
    }
    for (const QString& name : StyleNames) {
        if (!ini.ValueExists(kSheet, name)) {
            warn(kSheet, name, QStringLiteral("is missing"));
            continue;
        }
        const QString text = ini.ReadString(kSheet, name, QString());
        // A rejected text leaves the rule from the earlier file in place.
        if (ValidRule(text))
            Rules[name] = text;
        else
            warn(kSheet, name, QStringLiteral("holds a brace (\"%1\")").arg(text));
    }
}

TQyrTheme TQyrTheme::Load(const QString& AStyleFolder, const QString& AName, const TLog& ALog)
{
    TQyrTheme theme;
    const QString folder = AStyleFolder.endsWith(u'/') ? AStyleFolder : AStyleFolder + u'/';
    const QString defaultFile = folder + DefaultStyle;
    if (!QFileInfo::exists(defaultFile))
        throw EQyrError(QStringLiteral("style file not found: %1").arg(defaultFile));
    // Has to come before the chosen style, which overwrites just the values it gives properly.
    theme.Read(defaultFile, ALog);
    QString name = AName.trimmed();
    if (name.isEmpty() || name == DefaultStyle || name == QLatin1String("default"))
        return theme;
    // A bare file name: the style cannot reach outside its folder.
    if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) {
        if (ALog)
            ALog(QStringLiteral("W"), QStringLiteral("style name %1 is no bare file name, the default style is used")
                                          .arg(name));
        return theme;
    }
    QString file = folder + name;
    // The name is tried as given first: "dark" looks for "dark", then for "dark.ini". A name that
    // has a dot, such as "dark.v2", gets no suffix.
    if (!QFileInfo::exists(file) && !name.contains(u'.'))
        file += QStringLiteral(".ini");
    if (!QFileInfo::exists(file)) {
        if (ALog)
            ALog(QStringLiteral("W"), QStringLiteral("style file %1 not found, the default style is used").arg(file));
        return theme;
    }
    theme.Read(file, ALog);
    return theme;
}

TQyrTheme TQyrTheme::LoadFromSettings(const TStringIniFile& ASettings, const TLog& ALog)
{
    return Load(QyrProgramFolder() + QStringLiteral("styles"),
                ASettings.ReadString(QStringLiteral("STYLE"), QStringLiteral("name"), QString()), ALog);
}

namespace {
// "font-size: 12px" at 200 gives "font-size: 24px"; other declarations stay.
QString ScaledFontSizes(const QString& ARule, int AScalePercent)
{
    if (AScalePercent == 100)
        return ARule;
    static const QRegularExpression size(QStringLiteral("(font-size\\s*:\\s*)([0-9]+(?:\\.[0-9]+)?)(px|pt)"));
    QString out;
    qsizetype from = 0;
    for (auto it = size.globalMatch(ARule); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // At 150 percent "11px" becomes 16.5 and is rounded to "17px", while "9pt" becomes
        // "13.5pt". A pixel size never falls below 1.
        const double scaled = m.captured(2).toDouble() * AScalePercent / 100.0;
        // Pixel sizes are whole numbers in a style sheet.
        const QString number = m.captured(3) == QLatin1String("px") ? QString::number(qMax(1, qRound(scaled)))
                                                                    : QString::number(scaled, 'g', 6);
        // Just the digits are replaced. The next slice starts right after them, so the unit and
        // the text up to the next match are copied unchanged.
        out += ARule.mid(from, m.capturedStart(2) - from) + number;
        from = m.capturedEnd(2);
    }
    return out + ARule.mid(from);
}
}  // namespace

QString TQyrTheme::StyleSheet(int AScalePercent) const
{
    QString sheet;
    // A name without a rule gives an empty block. Both texts go in through one arg call, so a "%1"
    // inside a rule is not taken for a place marker.
    for (const QString& name : StyleNames)
        sheet += QStringLiteral("*[qyrStyle=\"%1\"] { %2 }\n").arg(name, ScaledFontSizes(Rules.value(name), AScalePercent));
    return sheet;
}

void TQyrTheme::SetStyleName(QWidget& AWidget, const QString& AName)
{
    AWidget.setProperty("qyrStyle", AName);
}

static TQyrTheme& ActiveTheme()
{
    // Created on first use, so it does not depend on the order in which static objects of other
    // files are set up.
    static TQyrTheme theme;
    return theme;
}

const TQyrTheme& TQyrTheme::Active()
{
    return ActiveTheme();
}

void TQyrTheme::Apply() const
{
    ActiveTheme() = *this;
    // Without an application object just the shared theme is set. The sheet is made at 100
    // percent.
    if (qApp)
        qApp->setStyleSheet(StyleSheet());
}
