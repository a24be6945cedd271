// The shipped fonts and styles: every icon code point the pages use is in
// the icon font, the page families resolve to the shipped files, and style
// files with gaps fall back to the default style with one warning each.

#include "ClientTestApp.h"

#include "base/QyrError.h"
#include "client/QyrTreeView.h"
#include "pages/QyrPageUtils.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>

namespace {

TEST(Fonts, EveryIconCodePointIsInTheShippedFont)
{
    ClientApp();
    // Header buttons, category and grid toggles, links, sort marks, map
    // items, the tab's close button and the dialogs' icon buttons.
    const char16_t points[] = {
        0xF017, 0xF022, 0xF055, 0xF056, 0xF057, 0xF058, 0xF059, 0xF06A, 0xF06E, 0xF07C, 0xF0C5,
        0xF0C7, 0xF0C8, 0xF0FE, 0xF111, 0xF146, 0xF14A, 0xF14D, 0xF165, 0xF192, 0xF1C1, 0xF1C3,
        0xF279, 0xF28D, 0xF328, 0xF358, 0xF359, 0xF35A, 0xF35B, 0xF410, 0xF56E, 0xF56F,
    };
    // Checked first because an invalid face would otherwise make the loop below report code point
    // after code point.
    ASSERT_TRUE(TQyrFonts::IconRegular().isValid());
    ASSERT_TRUE(TQyrFonts::IconSolid().isValid());
    for (char16_t p : points) {
        const QChar ch(p);
        // The regular face wins when it has the glyph. A code point found only in the solid face
        // is expected in the Black weight, since the two faces share one family name and differ by
        // weight.
        const bool regular = TQyrFonts::IconRegular().supportsCharacter(ch);
        EXPECT_TRUE(regular || TQyrFonts::IconSolid().supportsCharacter(ch)) << std::hex << int(p);
        // The face the canvas picks has the glyph.
        const QFont font = TQyrFonts::ToQFont({TQyrPageUtils::FamilyIcons, 15}, QString(ch));
        EXPECT_EQ(QFontInfo(font).family(), TQyrFonts::IconFamily);
        EXPECT_EQ(font.weight(), regular ? QFont::Normal : QFont::Black) << std::hex << int(p);
        // The face Qt matches for that font draws the glyph itself (the
        // system may hold an older icon font that would otherwise stand in).
        EXPECT_TRUE(QRawFont::fromFont(font).supportsCharacter(ch)) << std::hex << int(p);
    }
}

TEST(Fonts, PageFamiliesResolveToTheShippedFiles)
{
    ClientApp();
    // The pairs give the requested family and the one it must end up as. QFontInfo reports the
    // font actually matched, so a silent substitute would show up as a different name.
    const std::pair<QString, QString> cases[] = {
        {TQyrPageUtils::FamilyNormal, "Liberation Sans"},
        {TQyrPageUtils::FamilyFixed, "Liberation Mono"},
        {TQyrPageUtils::FamilyIcons, "Font Awesome 5 Free"},
    };
    for (const auto& [family, file] : cases) {
        EXPECT_EQ(QFontInfo(TQyrFonts::ToQFont({family, 12})).family(), file) << family.toStdString();
        // Widgets and style sheets that name the family directly.
        EXPECT_EQ(QFontInfo(QFont(family)).family(), file) << family.toStdString();
    }
}

TEST(Fonts, MissingFontFilesAreNamed)
{
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("QYR_ICON_FONT_DIR");
    // FontFiles reads the variable on every call, so pointing it to an empty directory is enough
    // to make a file missing, even if the fonts were loaded before.
    qputenv("QYR_ICON_FONT_DIR", empty.path().toUtf8());
    try {
        TQyrFonts::FontFiles();
        ADD_FAILURE() << "no font file missing";
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), "font file not found: " + empty.path() + "/fa-regular-400.ttf");
    }
    // Put back before the second half; otherwise the icon files would still be missing there and
    // the error could name one of them instead of the text font.
    qputenv("QYR_ICON_FONT_DIR", saved);
    qputenv("QYR_TEXT_FONT_DIR", empty.path().toUtf8());
    try {
        TQyrFonts::FontFiles();
        ADD_FAILURE() << "no font file missing";
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), "font file not found: " + empty.path() + "/LiberationSans-Regular.ttf");
    }
    qunsetenv("QYR_TEXT_FONT_DIR");
    EXPECT_EQ(TQyrFonts::FontFiles().size(), 10);
}

// Gives every test its own temporary style directory with a copy of the default style, and
// collects the loader's messages as "type|text". Tests add style files beside the copy or delete
// it without touching the shipped one.
struct ThemeTest : ::testing::Test
{
    QTemporaryDir dir;
    QStringList log;
    TQyrTheme::TLog Log = [this](const QString& AType, const QString& AText) { log << AType + u'|' + AText; };

    void SetUp() override
    {
        // A failed ASSERT in SetUp makes the test framework skip the test body, so no test runs
        // without its default style.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QYR_STYLE_DIR "/default.ini"), dir.filePath("default.ini")));
    }
    void Write(const QString& AName, const QByteArray& AText)
    {
        // The file object closes at the end of the function, which flushes the text before Load
        // reads it.
        QFile f(dir.filePath(AName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AText);
    }
};

TEST_F(ThemeTest, ShippedDefaultIsCompleteAndMatchesTheModelsDefaults)
{
    // Reads the shipped directory itself, not the copy; an empty name selects the default style.
    const TQyrTheme theme = TQyrTheme::Load(QStringLiteral(QYR_STYLE_DIR), QString(), Log);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    // The built-in colours and default.ini must stay equal, so a change to one needs the same
    // change to the other.
    EXPECT_EQ(theme.Colors, TQyrStyleColors());
    for (const QString& name : TQyrTheme::StyleNames) {
        EXPECT_FALSE(theme.Rules.value(name).isEmpty()) << name.toStdString();
        EXPECT_TRUE(theme.StyleSheet().contains("*[qyrStyle=\"" + name + "\"] {"));
    }
}

TEST_F(ThemeTest, GapsAndBadValuesTakeTheDefaultWithOneWarningEach)
{
    // The file has three kinds of gap: selection has six digits instead of eight, red is missing,
    // and pushpanel2 contains a brace. Rules are placed between braces in the style sheet, so such
    // a text could close its block early and add a selector that applies to other widgets.
    Write("dark.ini", "[qyrcolors]\nbackgroundcolor=#FF101010\nselection=#FF3030\nheaderbackground=#FF202020\n"
                      "readonly=#FF202020\ntext=#FFEEEEEE\nedit=#FF303030\ngreen=#FF00AA00\nyellow=#FFAAAA00\n"
                      "[stylesheet]\npushpanel=background-color: #101010;\n"
                      "pushpanel2=x } QWidget { color: red\n");
    const TQyrTheme theme = TQyrTheme::Load(dir.path(), "dark", Log);
    const TQyrStyleColors defaults;
    EXPECT_EQ(theme.Colors.BackgroundColor, 0xFF101010u);
    EXPECT_EQ(theme.Colors.Text, 0xFFEEEEEEu);
    EXPECT_EQ(theme.Colors.Selection, defaults.Selection);  // bad value: 6 digits
    EXPECT_EQ(theme.Colors.Red, defaults.Red);              // missing
    EXPECT_EQ(theme.Rules.value("pushpanel"), "background-color: #101010;");
    const QString file = dir.filePath("dark.ini");
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[0], "W|style file " + file +
                          ": [qyrcolors] selection is no colour #AARRGGBB (\"#FF3030\"), the default style's value is used");
    EXPECT_EQ(log[1], "W|style file " + file + ": [qyrcolors] red is missing, the default style's value is used");
    EXPECT_TRUE(log[2].contains("[stylesheet] pushpanel2 holds a brace")) << log[2].toStdString();
    // One line for each of the eight style names the file lacks.
    EXPECT_EQ(log.size(), 3 + 8);
    EXPECT_FALSE(theme.StyleSheet().contains("QWidget { color: red"));
}

TEST_F(ThemeTest, TreesPaintWithTheActiveStyle)
{
    ClientApp();
    Write("blue.ini", "[qyrcolors]\nbackgroundcolor=#FF0000FF\n");
    // The name is accepted with its extension as well as without, as "dark" is above. Apply comes
    // before the tree is built, which then starts with the active colours.
    TQyrTheme::Load(dir.path(), "blue.ini", Log).Apply();
    TQyrTreeView tree;
    EXPECT_EQ(tree.Model().Colors().BackgroundColor, 0xFF0000FFu);
    EXPECT_EQ(tree.Model().Colors().Selection, TQyrStyleColors().Selection);  // lacking: the default's
    // The blue style has no rules of its own, so the applied sheet carries the default's rule.
    EXPECT_TRUE(qApp->styleSheet().contains("*[qyrStyle=\"pushpanel\"] { background-color: #F5F6F8;"));
}

TEST_F(ThemeTest, MissingFilesAndNames)
{
    TQyrTheme theme = TQyrTheme::Load(dir.path(), "gone", Log);
    // A file that is missing altogether gives a single warning, not one for each value it lacks.
    EXPECT_EQ(log, QStringList({"W|style file " + dir.filePath("gone.ini") + " not found, the default style is used"}));
    EXPECT_EQ(theme.Colors, TQyrStyleColors());
    // Cleared so that the next count covers only the second load. A name with a path in it is
    // refused and gives one warning.
    log.clear();
    theme = TQyrTheme::Load(dir.path(), "../default.ini", Log);
    EXPECT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("no bare file name"));
    // Without the default style there is nothing left to fall back on, so loading throws instead
    // of warning.
    QFile::remove(dir.filePath("default.ini"));
    try {
        TQyrTheme::Load(dir.path(), QString(), Log);
        ADD_FAILURE();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), "style file not found: " + dir.filePath("default.ini"));
    }
}

}  // namespace
