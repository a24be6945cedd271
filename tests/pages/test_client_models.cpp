// The client program's rules without widgets: the category menu (rows to
// categories, open state, painting, mouse, the built-in statement), the
// dialog sizes, the log view's filters and limit, the command history, tab
// captions and information keys, and the login settings, digest and file.

#include "base/QyrError.h"
#include "base/QyrKeyStore.h"
#include "base/StringIniFile.h"
#include "pages/QyrClientTabRules.h"
#include "pages/QyrDialogLayout.h"
#include "pages/QyrLogLines.h"
#include "pages/QyrLoginSettings.h"
#include "pages/QyrMenu.h"
#include "pages/QyrRecordingCanvas.h"
#include "sql/QyrSqlDialect.h"
#include "tests/base/QyrTestKeys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Makes one row per name and numbers them from 0, so {"A", "B"} gives item0 with cmd0 and item1
// with cmd1. Values in braces are evaluated from left to right, so both texts get the same number
// before n++ takes effect. In a call with round brackets that order would not be fixed.
std::vector<TQyrMenu::TRow> Rows(std::initializer_list<const char*> ACategories)
{
    std::vector<TQyrMenu::TRow> rows;
    int n = 0;
    for (const char* c : ACategories)
        rows.push_back({QString::fromUtf8(c), QStringLiteral("item%1").arg(n), QStringLiteral("cmd%1").arg(n++)});
    return rows;
}

// Gives each category as its text and item count, such as "A:2", so a whole menu can be compared
// as one list.
QStringList Texts(const TQyrMenu& AMenu)
{
    QStringList texts;
    for (const auto& c : AMenu.Categories())
        texts << c->Text + u':' + QString::number(c->Items.size());
    return texts;
}

} // namespace

// A row is compared only with the category before it. A, B, A therefore gives two separate
// categories named A, and rows that belong together must arrive next to each other.
TEST(ClientMenu, CategoriesStartWhenTheNameChanges)
{
    const struct
    {
        std::initializer_list<const char*> Cats;
        QStringList Expected;
    } cases[] = {
        {{"A", "A", "B"}, {"A:2", "B:1"}},
        {{"A", "B", "A"}, {"A:1", "B:1", "A:1"}},
        {{"", "", "B"}, {"B:1"}},  // an empty first name adds nothing
        {{}, {}},
    };
    for (const auto& c : cases) {
        TQyrMenu menu;
        // An empty function as the second argument leaves the names untranslated.
        menu.LoadRows(Rows(c.Cats), {});
        EXPECT_EQ(Texts(menu), c.Expected);
    }
    // Names are translated before they are compared.
    TQyrMenu menu;
    menu.LoadRows(Rows({"a", "A"}), [](const QString& t) { return t.toUpper(); });
    EXPECT_EQ(Texts(menu), QStringList{"A:2"});
    // The item texts go through the translation as well, but the command stays as it was, since it
    // is what a click hands on.
    EXPECT_EQ(menu.Categories()[0]->Items[0]->Text, "ITEM0");
    EXPECT_EQ(menu.Categories()[0]->Items[1]->Command, "cmd1");
}

TEST(ClientMenu, OpenStateByTranslatedText)
{
    TStringIniFile user;
    user.WriteString(QStringLiteral("Menu"), QStringLiteral("Kunden"), QStringLiteral("0"));
    TQyrMenu menu;
    menu.LoadRows(Rows({"Kunden", "Orders"}), {});
    // Restoring has to follow loading, because it sets the state of the categories that the rows
    // have made.
    menu.RestoreState(user);
    EXPECT_FALSE(menu.Categories()[0]->Expanded);  // "0" opens closed
    EXPECT_TRUE(menu.Categories()[1]->Expanded);   // missing opens expanded
    menu.Categories()[1]->Expanded = false;
    menu.SaveState(user);
    EXPECT_EQ(user.ReadString(QStringLiteral("Menu"), QStringLiteral("Orders"), QString()), "0");
    // After a language switch, a category whose translation changed comes back open.
    menu.LoadRows(Rows({"Kunden", "Orders"}), [](const QString& t) { return t == u"Orders" ? QStringLiteral("Aufträge") : t; });
    // The state of Orders was saved as "0" under its old text. The lookup now asks for the new
    // text, finds no entry and takes the default, while Kunden still finds its own "0".
    menu.RestoreState(user);
    EXPECT_FALSE(menu.Categories()[0]->Expanded);
    EXPECT_TRUE(menu.Categories()[1]->Expanded);
    // The dump lists items of open categories only, so item0 under the closed Kunden is missing.
    EXPECT_EQ(menu.DumpLines(), (QStringList{"Kunden", "Aufträge", "  item1"}));
}

TEST(ClientMenu, PaintsRowsAndMarksUnderTheMouse)
{
    TQyrMenu menu;
    TQyrRecordingCanvas canvas;
    menu.Paint(canvas, 200);
    EXPECT_EQ(menu.PaintedHeight(), 100);  // an empty menu is 100 high
    menu.LoadRows(Rows({"A", "A", "B"}), {});
    canvas.Clear();
    menu.Paint(canvas, 200);
    // The recording canvas keeps each drawing call as a line of text, so the picture can be
    // checked without a screen.
    const QStringList texts = canvas.Lines().filter(QStringLiteral("text "));
    ASSERT_EQ(texts.size(), 5);
    // The numbers are left, top, width and height. An item starts 10 further right than a header
    // and is 10 narrower, so both end at 198.
    EXPECT_EQ(texts[0], "text 2 0 196 25 #FF777777 L C \"A\" @1");
    EXPECT_EQ(texts[1], "text 12 25 186 25 #FF777777 L C \"item0\" @1");
    EXPECT_EQ(texts[3], "text 2 75 196 25 #FF777777 L C \"B\" @1");
    EXPECT_TRUE(canvas.Lines().filter(QStringLiteral("bold")).size() >= 2);
    // Two headers and three items make five rows of 25.
    EXPECT_EQ(menu.PaintedHeight(), 125);

    int repaints = 0;
    menu.OnRepaint = [&] { ++repaints; };
    // The answer is true when the marked element changes. At a height of 30 the mouse is in the
    // second row, from 25 to 50, which is item0.
    EXPECT_TRUE(menu.MouseMove(20, 30, 200));
    EXPECT_EQ(menu.HoverItem()->Text, "item0");
    EXPECT_FALSE(menu.MouseMove(25, 31, 200));  // same element: no repaint
    // At a width of 200 the part that marks ends at 170, so 175 takes the mark away. That is a
    // change as well and asks for the second repaint.
    EXPECT_TRUE(menu.MouseMove(175, 30, 200));  // the right 30 pixels mark nothing
    EXPECT_EQ(menu.HoverItem(), nullptr);
    EXPECT_EQ(repaints, 2);
    menu.MouseMove(20, 30, 200);
    canvas.Clear();
    menu.Paint(canvas, 200);
    // The marked item differs from its first painting only in the colour; place and size are the
    // same.
    EXPECT_EQ(canvas.Lines().filter(QStringLiteral("text ")).at(1), "text 12 25 186 25 #FFDDDDFF L C \"item0\" @1");
}

TEST(ClientMenu, ClicksToggleAndRunItems)
{
    TQyrMenu menu;
    menu.LoadRows(Rows({"A", "A", "B"}), {});
    TQyrRecordingCanvas canvas;
    menu.Paint(canvas, 200);
    QStringList clicks;
    menu.OnMenuClick = [&](TQyrMenuItem&, const QString& ACmd, bool ANew) { clicks << ACmd + (ANew ? "+" : ""); };
    // MouseUp gets no position. It acts on the element that the last MouseMove marked, so each
    // click here needs a move before it.
    menu.MouseMove(20, 30, 200);
    menu.MouseUp(false);
    menu.MouseUp(true);  // Ctrl-click: in a new tab
    EXPECT_EQ(clicks, (QStringList{"cmd0", "cmd0+"}));
    menu.MouseMove(20, 10, 200);  // the header of open A closes it
    menu.MouseUp(false);
    EXPECT_FALSE(menu.Categories()[0]->Expanded);
    // Closing A moves the rows below it up, so the menu is painted again before the next move.
    menu.Paint(canvas, 200);
    menu.MouseMove(20, 10, 200);
    menu.MouseUp(false);
    EXPECT_TRUE(menu.Categories()[0]->Expanded);
    // A closed category's whole area marks the category.
    menu.Categories()[1]->Expanded = false;
    menu.Paint(canvas, 200);
    // A is open with two items and fills the height up to 75. The closed B follows from 75 to 100,
    // so 80 lies in it.
    menu.MouseMove(20, 80, 200);
    EXPECT_EQ(menu.HoverCategory(), menu.Categories()[1].get());
}

// The statement depends on the generation and the dialect. For bg303 it must hold the parameter
// :kid and sort by csort in each of the three dialects.
TEST(ClientMenu, BuiltInStatementComparesAnExactPrefix)
{
    for (const QString& name : {QStringLiteral("sqlite"), QStringLiteral("postgres"), QStringLiteral("mysql")}) {
        const TQyrSqlDialect* d = TQyrSqlDialect::Find(name);
        // Stops the test here if the name is unknown, because the next line dereferences the
        // pointer.
        ASSERT_NE(d, nullptr);
        const QString sql = TQyrMenu::BuiltInStatement(TQyrGeneration::bg303, *d);
        EXPECT_FALSE(sql.contains(QStringLiteral("like"))) << sql.toStdString();
        EXPECT_TRUE(sql.contains(QStringLiteral(":kid")));
        EXPECT_TRUE(sql.contains(QStringLiteral("order by c.csort, i.csort")));
        EXPECT_FALSE(sql.contains(QStringLiteral("'1'")));
    }
    const TQyrSqlDialect& d = *TQyrSqlDialect::Find(QStringLiteral("sqlite"));
    // The older generation sorts by other columns and compares the status with a literal '1',
    // which the bg303 statement must not contain.
    const QString old = TQyrMenu::BuiltInStatement(TQyrGeneration::bg301, d);
    EXPECT_TRUE(old.contains(QStringLiteral("i.status = '1'")));
    EXPECT_TRUE(old.contains(QStringLiteral("order by c.sort, i.sort")));
    // This generation has no built-in statement, and the answer is an empty text.
    EXPECT_TRUE(TQyrMenu::BuiltInStatement(TQyrGeneration::bg303ZORV, d).isEmpty());
}

TEST(ClientDialogLayout, SizeByLinesScaleAndScreen)
{
    const auto width = [](const QString& ALine) { return ALine.size() * 7.0; };
    const QSize screen(1920, 1080);
    // Three characters need 21 + 40 = 61, which is under the smallest width of 200. Scale 200
    // doubles both sides of the same dialog to 400 by 272.
    EXPECT_EQ(TQyrDialogLayout::Size(TQyrDialogKind::dkMessage, QStringLiteral("one"), 100, screen, width),
              QSize(200, 136));
    EXPECT_EQ(TQyrDialogLayout::Size(TQyrDialogKind::dkYesNo, QStringLiteral("one"), 200, screen, width),
              QSize(400, 272));
    EXPECT_EQ(TQyrDialogLayout::Size(TQyrDialogKind::dkProgress, QStringLiteral("one"), 100, screen, width),
              QSize(200, 160));  // progress +24
    QStringList sixty;
    for (int i = 0; i < 60; ++i)
        sixty << QStringLiteral("line");
    // Sixty lines would be too high, so the height stops at nine tenths of the screen: 900 gives
    // 810.
    EXPECT_EQ(TQyrDialogLayout::Size(TQyrDialogKind::dkMessage, sixty.join(u'\n'), 100, QSize(1600, 900), width)
                  .height(),
              810);
    // The text needs 400 × 7 = 2800, and the width is cut to the full 1600 of the screen.
    EXPECT_EQ(TQyrDialogLayout::Size(TQyrDialogKind::dkMessage, QString(400, u'x'), 100, QSize(1600, 900), width)
                  .width(),
              1600);  // a line wider than the screen
    EXPECT_EQ(TQyrDialogLayout::Size(TQyrDialogKind::dkMessage, QString(30, u'x'), 150, screen, width).width(),
              375);   // (210 + 40) × 1.5
    // Halves are cut to whole pixels: 801 gives 400 and 137 gives 68, so the dialog starts at
    // (400, 282).
    EXPECT_EQ(TQyrDialogLayout::Centre(QRect(100, 50, 801, 600), QSize(200, 137)), QPoint(100 + 400 - 100, 50 + 300 - 68));
}

TEST(ClientLogLines, FiltersAndLimit)
{
    const QTime t(9, 5, 7);
    TQyrLogLines log;
    EXPECT_TRUE(log.AddLogLine(QStringLiteral("E"), QStringLiteral("bad"), t));
    EXPECT_EQ(log.Line(0), "09:05:07 - E - bad");
    const struct
    {
        const char* Type;
        bool Kept;
    } cases[] = {{"W", true}, {"I", true}, {"Info", true}, {"C", false}, {"D", false}, {"", false}, {"O", false}};
    for (const auto& c : cases) {
        const int before = log.Count();
        log.AddLogLine(QString::fromLatin1(c.Type), QStringLiteral("x"), t);
        EXPECT_EQ(log.Count() - before, c.Kept ? 1 : 0) << c.Type;
    }
    // The switches are read when a line is added, so the lines already in the log stay.
    log.ShowInfo = false;
    log.ShowCommand = true;
    EXPECT_FALSE(log.AddLogLine(QStringLiteral("I"), QStringLiteral("x"), t));
    EXPECT_TRUE(log.AddLogLine(QStringLiteral("C"), QStringLiteral("x"), t));

    TQyrLogLines limited;
    for (int i = 0; i < 50; ++i)
        limited.AddLogLine(QStringLiteral("E"), QString::number(i), t);
    EXPECT_EQ(limited.Count(), 50);  // default limit 1337
    limited.SizeChoice = 0;
    limited.AddLogLine(QStringLiteral("D"), QStringLiteral("never"), t);  // the limit applies without a line
    // Choice 0 keeps 42 lines. Of the 50 lines the oldest 8, numbered 0 to 7, are dropped, so the
    // first one left is number 8.
    EXPECT_EQ(limited.Count(), 42);
    EXPECT_EQ(limited.Line(0), "09:05:07 - E - 8");
    EXPECT_EQ(limited.Dropped(), 8);
    // Choice 1 is the default of 1337. Choice 2 gives 10000, and so do values outside the list
    // such as -1 and 7.
    for (int choice : {1, 2, -1, 7}) {
        limited.SizeChoice = choice;
        EXPECT_EQ(limited.Limit(), choice == 1 ? 1337 : 10000);
    }
}

TEST(ClientTabRules, HistoryNewestFirstWithoutDuplicates)
{
    TQyrCommandHistory history;
    history.Enter(QStringLiteral("orders(2024)"));
    history.Enter(QStringLiteral("kunden"));
    // Equal commands are found without regard to case. The old entry goes and the new spelling
    // moves to the front.
    history.Enter(QStringLiteral("ORDERS(2024)"));
    EXPECT_EQ(history.Entries(), (QStringList{"ORDERS(2024)", "kunden"}));
    for (int i = 0; i < 30; ++i)
        history.Enter(QStringLiteral("c%1").arg(i));
    TStringIniFile user;
    history.Write(user);
    EXPECT_EQ(user.ReadString(QStringLiteral("Commands"), QStringLiteral("cmd_0"), QString()), "c29");
    // The file holds 21 entries, cmd_0 to cmd_20. With c29 at number 0, number 20 is c9, and
    // anything older is not written.
    EXPECT_EQ(user.ReadString(QStringLiteral("Commands"), QStringLiteral("cmd_20"), QString()), "c9");
    EXPECT_FALSE(user.ValueExists(QStringLiteral("Commands"), QStringLiteral("cmd_21")));
    TQyrCommandHistory again;
    again.Read(user);
    // Reading keeps the order of the file, so the newest command is still first.
    EXPECT_EQ(again.Entries().size(), 21);
    EXPECT_EQ(again.Entries().first(), "c29");
}

TEST(ClientTabRules, CaptionsAndInfoKeys)
{
    const struct
    {
        const char* Cmd;
        const char* Caption;
    } cases[] = {{"orders(2024)", "orders"}, {"kunden", "kunden"}, {"#log t=x", "old"}, {"x", "old"}, {"", "old"},
                 {"a(b(c))", "a"}};
    // The caption is the command up to its first opening bracket, so "a(b(c))" gives "a". The
    // commands "#log t=x" and "x" and an empty one leave the old caption in place.
    for (const auto& c : cases)
        EXPECT_EQ(QyrTabCaptionFor(QString::fromLatin1(c.Cmd), QStringLiteral("old")), c.Caption) << c.Cmd;

    TStringIniFile user, ini;
    // Both files hold the key k, but with different values, so the answer shows which of them was
    // read.
    user.WriteString(QStringLiteral("Userdata"), QStringLiteral("k"), QStringLiteral("u"));
    ini.WriteString(QStringLiteral("Data"), QStringLiteral("k"), QStringLiteral("d"));
    TQyrTabInfoSource src;
    src.Caption = QStringLiteral("orders");
    src.RightUserId = QStringLiteral("R");
    src.Root = QStringLiteral("/p/");
    src.UserRoot = QStringLiteral("/u/");
    src.UserIni = &user;
    src.Ini = &ini;
    src.UserInfo = [](const QString& AParam) { return QStringLiteral("info:") + AParam; };
    QString caption;
    // Changing the caption goes through this callback. The key settabcaption answers with an empty
    // text, and its only effect is the call with the parameter.
    src.SetCaption = [&](const QString& ACaption) { caption = ACaption; };
    const struct
    {
        const char* Key;
        const char* Answer;
    } keys[] = {{"prog", "QYR-Client orders"}, {"PROG", "QYR-Client orders"}, {"usrid", "info:k"},
                {"rightusrid", "R"}, {"root", "/p/"}, {"usrroot", "/u/"}, {"usrini", "u"}, {"ini", "d"},
                {"settabcaption", ""}, {"other", ""}};
    // The keys are compared without regard to case, and an unknown key gives an empty answer, not
    // an error.
    for (const auto& k : keys)
        EXPECT_EQ(QyrTabInfo(QString::fromLatin1(k.Key), QStringLiteral("k"), src), k.Answer) << k.Key;
    EXPECT_EQ(caption, "k");
}

TEST(ClientLogin, SettingsDatabasesScaleAndUserFile)
{
    TStringIniFile client;
    client.WriteString(QStringLiteral("DB"), QStringLiteral("count"), QStringLiteral("3"));
    client.WriteString(QStringLiteral("DB"), QStringLiteral("db_1"), QStringLiteral("one"));
    // The entry holds only a space and counts as empty, so it is left out of the list although
    // count says 3.
    client.WriteString(QStringLiteral("DB"), QStringLiteral("db_2"), QStringLiteral(" "));
    client.WriteString(QStringLiteral("DB"), QStringLiteral("db_3"), QStringLiteral("three"));
    client.WriteString(QStringLiteral("one"), QStringLiteral("Name"), QStringLiteral("First"));
    client.WriteString(QStringLiteral("three"), QStringLiteral("Name"), QStringLiteral("Third"));
    client.WriteString(QStringLiteral("DB"), QStringLiteral("default"), QStringLiteral("1"));
    client.WriteString(QStringLiteral("LOGIN"), QStringLiteral("scale"), QStringLiteral("150"));
    TStringIniFile user;
    user.WriteString(QStringLiteral("LOGIN"), QStringLiteral("username"), QStringLiteral("anna"));

    TQyrLoginSettings s = TQyrLoginSettings::Read(&client, &user, {});
    EXPECT_EQ(s.Databases, (QStringList{"First", "Third"}));  // db_2 empty lists two
    EXPECT_EQ(s.DefaultIndex, 1);
    EXPECT_EQ(TQyrLoginSettings::Values(1, QStringLiteral("anna"), QString()).DbNumber, 2);  // names db_2
    // An index of -1, with nothing chosen, gives number 0.
    EXPECT_EQ(TQyrLoginSettings::Values(-1, QString(), QString()).DbNumber, 0);
    EXPECT_EQ(TQyrLoginSettings::ClientSize(s.Scale), QSize(327, 376));
    EXPECT_EQ(s.UserName, "anna");
    EXPECT_TRUE(s.UsesUserFile);

    // A user name in the client file: the per-user file is neither read nor written.
    client.WriteString(QStringLiteral("LOGIN"), QStringLiteral("username"), QStringLiteral("bob"));
    s = TQyrLoginSettings::Read(&client, &user, {});
    EXPECT_EQ(s.UserName, "bob");
    // The name came from the client file, so finishing as carl must leave anna in the user's file.
    s.Finish(QStringLiteral("carl"), user);
    EXPECT_EQ(user.ReadString(QStringLiteral("LOGIN"), QStringLiteral("username"), QString()), "anna");

    // No file: an empty list and scale 100.
    s = TQyrLoginSettings::Read(nullptr, nullptr, {});
    EXPECT_TRUE(s.Databases.isEmpty());
    EXPECT_EQ(s.Scale, 100);

    // A plain remembered password prefills the box with a warning.
    QStringList log;
    client.WriteString(QStringLiteral("LOGIN"), QStringLiteral("password"), QStringLiteral("geheim"));
    s = TQyrLoginSettings::Read(&client, &user, [&](const QString& T, const QString& X) { log << T + u'|' + X; });
    EXPECT_EQ(s.Password, "geheim");
    ASSERT_EQ(log.size(), 1);
    // The warning may say that a plain password was found, but must not repeat it in the log.
    EXPECT_FALSE(log[0].contains(QStringLiteral("geheim")));

    // An enciphered one is deciphered with the key store, without a warning.
    SetKeyStore(TQyrKeyStore::FromKeys({{111, qyrtest::Key111()}}));
    client.WriteString(QStringLiteral("LOGIN"), QStringLiteral("password"),
                       qyrtest::Encipher(QStringLiteral("verborgen"), 111, qyrtest::Key111()));
    log.clear();
    s = TQyrLoginSettings::Read(&client, &user, [&](const QString& T, const QString& X) { log << T + u'|' + X; });
    EXPECT_EQ(s.Password, "verborgen");
    EXPECT_TRUE(log.isEmpty());
    // Takes the store away again, so later tests do not find this key.
    SetKeyStore(nullptr);
}

TEST(ClientLogin, DigestAndLoginFile)
{
    // An empty password still gives a full digest, not an empty text.
    EXPECT_EQ(QyrPasswordDigest(QString()),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    const TQyrLoginValues v = TQyrLoginSettings::Values(0, QStringLiteral("u"), QStringLiteral("äbc"));
    // The digest is written as 128 lower-case hex digits, which stand for 64 bytes.
    EXPECT_EQ(v.PasswordDigest.size(), 128);
    EXPECT_EQ(v.PasswordDigest, v.PasswordDigest.toLower());
    EXPECT_EQ(v.PasswordDigest, QyrPasswordDigest(QStringLiteral("äbc")));
    // The umlaut must count: if it were lost or folded to a plain letter, two different passwords
    // would share one digest.
    EXPECT_NE(v.PasswordDigest, QyrPasswordDigest(QStringLiteral("abc")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("login.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[LOGIN]\ndb=2\nuser=anna\npassword=secret\n");
    // Closing writes out the buffered bytes, so the reader below finds the whole file.
    f.close();
    // The right to read for others alone is enough for the file to be refused.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    try {
        ReadLoginFile(path);
        FAIL() << "a login file others can read was accepted";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("readable by group or others")));
        // The error text may be shown or logged, so it must not carry the password from the file.
        EXPECT_FALSE(e.message().contains(QStringLiteral("secret")));
    }
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const TQyrLoginValues l = ReadLoginFile(path);
    EXPECT_EQ(l.DbNumber, 2);
    EXPECT_EQ(l.UserName, "anna");
    // The file holds the password in plain text, but only its digest is handed on in the values.
    EXPECT_EQ(l.PasswordDigest, QyrPasswordDigest(QStringLiteral("secret")));
    EXPECT_THROW(ReadLoginFile(dir.filePath(QStringLiteral("missing.ini"))), EQyrError);
}
