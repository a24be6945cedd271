// The real QyrClient process in automation mode, offscreen, against a
// database made for each test: login by file, the category menu with the
// rights of group paths, tabs that run commands, "#tab_new", an unknown
// command, the per-user history, the dump and the exit codes.

#include "tests/apps/ClientProgramTest.h"

#include <QImage>

using namespace qyrtest;

namespace {

class ClientE2E : public ClientProgramTest
{
protected:
    void SetUp() override
    {
        ClientProgramTest::SetUp();
        if (IsSkipped())
            return;
        AddGroupsAndMenu();
        Env->AddCommand(QStringLiteral("orders"), QStringLiteral("#log c=orders_ran"));
        Env->AddCommand(QStringLiteral("opener"), QStringLiteral("#tab_new cmd=orders(1)\n#log c=opener_ran"));
        Env->AddCommand(QStringLiteral("asker"), QStringLiteral("#log c=answer_$DLG_YESNO(Frage,Weiter)"));
        Env->AddCommand(QStringLiteral("closer"), QStringLiteral("#log c=closing\n#tab_close"));
        Env->AddCommand(QStringLiteral("failing"), QStringLiteral("#log c=before\n#log y=E c=broken\n#log c=after"));
    }

    // User anna is in group "a.b". Items are assigned to the groups "a" and
    // "a.b" (visible) and "a%" and "a_b" (not: no prefix).
    void AddGroupsAndMenu() const
    {
        const char* groups[][2] = {{"GA", "a"}, {"GAB", "a.b"}, {"GPCT", "a%"}, {"GUS", "a_b"}};
        for (const auto& g : groups)
            Env->Exec(QStringLiteral("insert into user_group (user_group_id, name, path, status) values (?, ?, ?, 1)"),
                      {QString::fromLatin1(g[0]), QString::fromLatin1(g[1]), QString::fromLatin1(g[1])});
        Env->Exec(QStringLiteral("insert into user_user2group (user_user2group_id, user_user_id, user_group_id, "
                                 "status) values ('UG1', 'U1', 'GAB', 1)"));
        Env->Exec(QStringLiteral("insert into menu_category (menu_category_id, name, csort, status) values "
                                 "('C1', 'Verkauf', 1, 1)"));
        Env->Exec(QStringLiteral("insert into menu_category (menu_category_id, name, csort, status) values "
                                 "('C2', 'Admin', 2, 1)"));
        const char* items[][5] = {{"I1", "C1", "Orders", "orders(2024)", "GA"},
                                  {"I2", "C1", "Opener", "opener", "GAB"},
                                  {"I3", "C2", "Percent", "p", "GPCT"},
                                  {"I4", "C2", "Underscore", "u", "GUS"}};
        int sort = 0;
        for (const auto& i : items) {
            Env->Exec(QStringLiteral("insert into menu_item (menu_item_id, menu_category_id, name, command, csort, "
                                     "status) values (?, ?, ?, ?, ?, 1)"),
                      {QString::fromLatin1(i[0]), QString::fromLatin1(i[1]), QString::fromLatin1(i[2]),
                       QString::fromLatin1(i[3]), ++sort});
            Env->Exec(QStringLiteral("insert into menu_item2group (menu_item2group_id, menu_item_id, user_group_id, "
                                     "status) values (?, ?, ?, 1)"),
                      {QStringLiteral("M") + QString::fromLatin1(i[0]), QString::fromLatin1(i[0]),
                       QString::fromLatin1(i[4])});
        }
    }
};

TEST_P(ClientE2E, LoginMenuTabsAndDump)
{
    const TClientResult r =
        Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                QStringLiteral("orders(2024)"), QStringLiteral("--run"), QStringLiteral("opener"),
                QStringLiteral("--run"), QStringLiteral("closer"), QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Items of "a" and "a.b" only: "a%" and "a_b" are no prefix of "a.b".
    EXPECT_EQ(r.Menu, (QStringList{"Verkauf", "  Orders", "  Opener"}));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("C|orders(2024)")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|orders_ran   ")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|opener_ran   ")));
    // orders(2024), opener and the tab that "#tab_new" opened; closer's tab closed itself.
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|closing   ")));
    const QStringList tab1 = ReadLines(DumpDir() + QStringLiteral("/tab1.info"));
    EXPECT_TRUE(tab1.contains(QStringLiteral("caption=orders")));
    EXPECT_TRUE(tab1.contains(QStringLiteral("prog=QYR-Client orders")));
    EXPECT_TRUE(ReadLines(DumpDir() + QStringLiteral("/tab2.info")).contains(QStringLiteral("caption=opener")));
    EXPECT_TRUE(ReadLines(DumpDir() + QStringLiteral("/tab3.info")).contains(QStringLiteral("command=orders(1)")));
    EXPECT_FALSE(QFile::exists(DumpDir() + QStringLiteral("/tab4.info")));
    const QImage png(DumpDir() + QStringLiteral("/tab1.png"));
    EXPECT_FALSE(png.isNull());
    // The history, newest first, in the per-user file: the tab that opener
    // opened ran its command while opener still ran.
    const TStringIniFile user(UserFile());
    EXPECT_EQ(user.ReadString(QStringLiteral("Commands"), QStringLiteral("cmd_0"), QString()), "closer");
    EXPECT_EQ(user.ReadString(QStringLiteral("Commands"), QStringLiteral("cmd_1"), QString()), "orders(1)");
    EXPECT_EQ(user.ReadString(QStringLiteral("Commands"), QStringLiteral("cmd_2"), QString()), "opener");
    EXPECT_EQ(user.ReadString(QStringLiteral("Commands"), QStringLiteral("cmd_3"), QString()), "orders(2024)");
    // The password is in no file the client wrote and on no output.
    EXPECT_FALSE(r.Err.contains(QStringLiteral("pw1")));
    for (const QString& line : r.Log)
        EXPECT_FALSE(line.contains(QStringLiteral("pw1")));
}

TEST_P(ClientE2E, UnknownAndFailingCommandsLogErrorsAndExit1)
{
    const TClientResult r =
        Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"), QStringLiteral("x"),
                QStringLiteral("--run"), QStringLiteral("failing"), QStringLiteral("--run"), QStringLiteral("orders"),
                QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Log.contains(QStringLiteral("E|Kommando nicht gefunden: x")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("E|broken   ")));
    EXPECT_FALSE(r.Log.contains(QStringLiteral("I|after   ")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|orders_ran   ")));  // the program goes on
    // A one-character command leaves the caption.
    EXPECT_TRUE(ReadLines(DumpDir() + QStringLiteral("/tab1.info")).contains(QStringLiteral("caption=Neuer Tab")));
}

TEST_P(ClientE2E, RefusedLoginsExit2)
{
    const struct
    {
        QString Password;
        bool OwnerOnly;
        int Db;
        const char* Why;
    } cases[] = {
        {QStringLiteral("wrong"), true, 1, "Login incorrect"},
        {QStringLiteral("pw1"), false, 1, "readable by group or others"},
        {QStringLiteral("pw1"), true, 7, "database number 7 names no entry"},
    };
    for (const auto& c : cases) {
        const TClientResult r = Client({QStringLiteral("--login"), LoginFile(c.Password, c.OwnerOnly, c.Db),
                                        QStringLiteral("--until-idle")});
        EXPECT_EQ(r.ExitCode, 2) << c.Why;
        EXPECT_TRUE(r.Err.contains(QString::fromLatin1(c.Why))) << r.Err.toStdString();
        EXPECT_FALSE(r.Err.contains(c.Password == u"wrong" ? QStringLiteral("wrong") : QStringLiteral("pw1")));
    }
}

TEST_P(ClientE2E, StoredMenuStatementAndOneThatFails)
{
    // A developer text replaces the built-in statement.
    Env->Exec(QStringLiteral("insert into sys_devtext (sys_devtext_id, name, ctext) values ('D1', "
                             "'_system_loadmenu_202', ?)"),
              {QStringLiteral("select 'Stored' as catname, name, command from menu_item where menu_item_id = 'I1'")});
    TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")),
                              QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Menu, (QStringList{"Stored", "  Orders"}));
    // A statement that fails: an "E" line, an empty menu, and the program goes on.
    Env->Exec(QStringLiteral("update sys_devtext set ctext = 'select * from no_such_menu_table'"));
    r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                QStringLiteral("orders"), QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Menu.isEmpty());
    ASSERT_FALSE(r.Log.filter(QStringLiteral("E|menu: ")).isEmpty()) << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|orders_ran   ")));
}

TEST_P(ClientE2E, QuestionsTakeTheAnswersFileAndWarnWithoutOne)
{
    const QString answers = Env->Root() + QStringLiteral("/../answers.txt");
    QFile f(answers);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Y\n");
    f.close();
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--answers"),
                                    answers, QStringLiteral("--run"), QStringLiteral("asker"), QStringLiteral("--run"),
                                    QStringLiteral("asker"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList answered = r.Log.filter(QStringLiteral("|answer_"));
    EXPECT_EQ(answered, (QStringList{"I|answer_Y   ", "I|answer_N   "}));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("W|no answer for the question \"Frage\", answered No")));
}

} // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(ClientE2E);
