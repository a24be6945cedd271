// The real QyrClient process in automation mode, offscreen, against a
// database made for each test: login by file, the category menu with the
// rights of group paths, tabs that run commands, "#tab_new", an unknown
// command, the per-user history, the dump and the exit codes; the
// interactive login driven through Qt's VNC platform.

#include "tests/apps/ClientProgramTest.h"
#include "tests/apps/VncDriver.h"

#include <QImage>
#include <algorithm>

using namespace qyrtest;

namespace {

// Writes ABytes to APath (appended when AAppend); false when it cannot.
bool WriteFile(const QString& APath, const QByteArray& ABytes, bool AAppend = false)
{
    QFile f(APath);
    return f.open(QIODevice::WriteOnly | (AAppend ? QIODevice::Append : QIODevice::Truncate)) &&
           f.write(ABytes) == ABytes.size();
}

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
        Env->AddCommand(QStringLiteral("former"),
                        QStringLiteral("#frm c=Kunden\n#btn c=Save\n#page\n#page_prim\n#page_cat c=Orders"));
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

// A form built by script in a tab of the real program, and what the dump
// writes of it: the tree (no node yet) and no grid file for a page without
// grid segments.
TEST_P(ClientE2E, FormInATabAndItsDump)
{
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("former"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(DumpDir() + QStringLiteral("/tab1-tree.txt")));
    EXPECT_TRUE(ReadLines(DumpDir() + QStringLiteral("/tab1-tree.txt")).isEmpty());
    EXPECT_TRUE(QDir(DumpDir()).entryList({QStringLiteral("*.tsv")}).isEmpty());
    EXPECT_FALSE(QImage(DumpDir() + QStringLiteral("/tab1.png")).isNull());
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

// Settings the program cannot use: a style named with a path is refused with
// a "W" and the default style; a missing or broken settings file names no
// database, which ends the start with exit 2 and a clear error.
TEST_P(ClientE2E, StyleWithAPathAndMissingOrBrokenSettings)
{
    const QString settings = Env->Root() + QStringLiteral("/QyrClientFM.ini");
    ASSERT_TRUE(WriteFile(settings, "[STYLE]\nname=../../default.ini\n", true));
    TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--until-idle"),
                              QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    ASSERT_EQ(r.Log.filter(QStringLiteral("no bare file name")).size(), 1) << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(r.Log.filter(QStringLiteral("no bare file name")).front().startsWith(QStringLiteral("W|")));
    EXPECT_EQ(r.Menu, (QStringList{"Verkauf", "  Orders", "  Opener"}));

    static const char garbage[] = "\x00\xff[DB\ncount=\x01\n=\n[";
    const QByteArray broken[] = {QByteArray(), QByteArray(garbage, sizeof garbage - 1)};
    for (const QByteArray& text : broken) {
        ASSERT_TRUE(WriteFile(settings, text));
        if (text.isEmpty())
            QFile::remove(settings);
        QDir(DumpDir()).removeRecursively();
        r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--until-idle"),
                    QStringLiteral("--dump"), DumpDir()});
        EXPECT_EQ(r.ExitCode, 2) << text.size();
        EXPECT_TRUE(r.Err.contains(QStringLiteral("database number 1 names no entry of [DB]"))) << r.Err.toStdString();
        EXPECT_FALSE(QFile::exists(DumpDir() + QStringLiteral("/log.txt")));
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

// Grids built and filled by script, read back from the dump's grid files:
// a statement with a cents column, a join with a sum column, automatic
// columns, an empty result with ior, a merge that skips a key held in
// another case, JSON and XML documents and a text buffer.
TEST_P(ClientE2E, GridsFilledByScriptReachTheDump)
{
    Env->Exec(QStringLiteral("create table gitem (gitem_id varchar(10) primary key, name varchar(20), cents integer, "
                             "grp varchar(10), code varchar(10))"));
    Env->Exec(QStringLiteral("insert into gitem values ('1', 'Anna', 1250, 'A', '2~a')"));
    Env->Exec(QStringLiteral("insert into gitem values ('2', 'Bert', null, 'A', '2~b')"));
    Env->Exec(QStringLiteral("insert into gitem values ('3', 'Cara', 5, 'B', '2')"));
    Env->AddCommand(QStringLiteral("grids"),
                    QStringLiteral("#rights n=frm r_a.b=w r_a=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#grd_seg n=items\n#grd_col f=name c=Name\n#grd_col f=cents c=Amount y=currint\n"
                                   "#sql select name, cents from gitem order by name\n#grd_data q=sql\n"
                                   "#grd_seg n=groups\n#grd_col f=grp c=Group\n#grd_col f=name c=Names\n"
                                   "#grd_col f=code c=Sum jy=sum\n"
                                   "#sql select grp, name, code from gitem order by gitem_id\n#grd_data q=join jk=grp\n"
                                   "#grd_seg n=auto\n#sql select name from gitem where cents > :c order by name\n"
                                   "#grd_data q=sql c=10\n"
                                   "#grd_seg n=empty\n#grd_col f=name c=Name nv=none\n#grd_col c=Z z=zz\n"
                                   "#sql select name from gitem where cents < 0\n#grd_data q=sql ior=Y\n"
                                   "#grd_seg n=merged\n#grd_col f=name c=Name\n"
                                   "#sql select name from gitem where gitem_id = '2'\n#grd_data q=sql\n"
                                   "#sql select upper(name) as name from gitem order by name\n#grd_data q=merge mk=name\n"
                                   "#json_parse json={\"l\":[{\"k\":\"j1\"},{\"k\":\"j2\"}]}\n"
                                   "#grd_seg n=js\n#grd_col f=k q=json c=K\n#grd_data q=json path=l\n"
                                   "#xml_parse xml=<r><i><k>x1</k></i><o/><i><k>x2</k></i></r>\n"
                                   "#grd_seg n=xm\n#grd_col f=k q=xml c=K\n#grd_data q=xml path=r pfx=i\n"
                                   "#text5 a=1\n#text5 b=2\n#grd_seg n=txt\n#grd_col f=key c=Key\n"
                                   "#grd_col f=value c=Value\n#grd_data q=text n=5"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("grids"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-items.tsv")),
              (QStringList{"Name\tAmount", "Anna\t12,50", "Bert\t", "Cara\t0,05"}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-groups.tsv")),
              (QStringList{"Group\tNames\tSum", "A\tAnna, Bert\t4", "B\tCara\t2"}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-auto.tsv")), (QStringList{"name", "Anna"}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-empty.tsv")), (QStringList{"Name\tZ", "none\tzz"}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-merged.tsv")),
              (QStringList{"Name", "Bert", "ANNA", "CARA"}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-js.tsv")), (QStringList{"K", "j1", "j2"}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-xm.tsv")), (QStringList{"K", "x1", "x2"}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-txt.tsv")), (QStringList{"Key\tValue", "a\t1", "b\t2"}));
}

// A value list built and filled by script: label cells beside the fields of
// one record by key, a password shown masked and an empty field that takes
// its row's null value.
TEST_P(ClientE2E, ValueListFilledByScriptReachesTheDump)
{
    Env->Exec(QStringLiteral("create table vperson (vperson_id varchar(10) primary key, name varchar(20), "
                             "cents integer, code varchar(10), grp varchar(10))"));
    Env->Exec(QStringLiteral("insert into vperson values ('P1', 'Anna', 1250, 'abc', null)"));
    Env->AddCommand(QStringLiteral("vlist"),
                    QStringLiteral("#rights n=frm r_a.b=w r_a=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C sz=600\n"
                                   "#vl_seg n=person c=Person cc=3 w1=120 w3=200\n"
                                   "#vl_line c1=Name f2=name\n#vl_line c1=Amount f2=cents y2=currint a2=d2\n"
                                   "#vl_line c1=Code f2=code pw2=Y\n#vl_line c1=Group f2=grp nvi2=fresh\n"
                                   "#vl_data t=vperson kid=P1\n#log c=vl_$PVAL(person,grp)"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("vlist"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-person.tsv")),
              (QStringList{"\t", "Name\tAnna", "Amount\t12,50", "Code\t***", "Group\tfresh"}));
    EXPECT_TRUE(std::any_of(r.Log.begin(), r.Log.end(),
                            [](const QString& ALine) { return ALine.startsWith(QStringLiteral("I|vl_fresh")); }))
        << r.Log.join(u'\n').toStdString();
    EXPECT_FALSE(QImage(DumpDir() + QStringLiteral("/tab1.png")).isNull());
}

// A grid of 3,000 rows filled by the segment loader, whose ready command
// starts a loader of its names (one statement per row): --until-idle waits
// for both before the dump is written.
TEST_P(ClientE2E, LoadersFillAGridBeforeTheDump)
{
    Env->Exec(QStringLiteral("create table gitem (gitem_id varchar(10) primary key, name varchar(20))"));
    Env->Exec(QStringLiteral("insert into gitem values ('1', 'Anna'), ('2', 'Bert'), ('3000', 'Zoe')"));
    Env->Exec(QStringLiteral("create table digit (d integer)"));
    Env->Exec(QStringLiteral("insert into digit values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)"));
    Env->AddCommand(QStringLiteral("names"), QStringLiteral("#sql select name from gitem where gitem_id = :id\n"
                                                            "#grd_thread i=items k=gitem_id"));
    Env->AddCommand(QStringLiteral("loaded"),
                    QStringLiteral("#rights n=frm r_a.b=w r_a=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#grd_seg n=items\n#grd_col f=gitem_id c=Id\n#grd_col f=name c=Name q=thread\n"
                                   "#sql select n as gitem_id from (select 1 + a.d + 10 * b.d + 100 * c.d + 1000 * e.d as n "
                                   "from digit a, digit b, digit c, digit e) x where n <= 3000 order by n\n"
                                   "#grd_data q=thread c=Loaded rc=\"#exec cmd=names\""));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("loaded"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    const QStringList lines = ReadLines(DumpDir() + QStringLiteral("/tab1-items.tsv"));
    ASSERT_EQ(lines.size(), 3001);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"Id\tName", "1\tAnna", "2\tBert", "3\t"}));
    EXPECT_EQ(lines.last(), QStringLiteral("3000\tZoe"));
}

// Keys and clicks replayed on a grid built by script once the command is
// idle: a fill with Ctrl+Shift+Down and two header clicks, read back from
// the dump's grid file.
TEST_P(ClientE2E, EventsReplayKeysAndHeaderClicksOnAGridOfATab)
{
    Env->AddCommand(QStringLiteral("keyed"),
                    QStringLiteral("#rights n=frm r_a.b=w r_a=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#text5 a=1\n#text5 b=2\n#text5 c=3\n#grd_seg n=txt\n#grd_col f=key c=Key\n"
                                   "#grd_col f=value c=Value\n#grd_data q=text n=5"));
    const QString events = Env->Root() + QStringLiteral("/../events.txt");
    ASSERT_TRUE(WriteFile(events, "select TXT 1 0\nkey txt down ctrl shift\nheader txt 0\nheader txt 0\n"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("keyed"), QStringLiteral("--events"), events,
                                    QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-txt.tsv")),
              (QStringList{"Key\tValue", "c\t1", "b\t1", "a\t1"}));
}

// A cell typed by replay on a grid of a tab, then the row's save button
// (a button column running #save): the edited row is in the database with
// the user's stamp, the other row is untouched, and the log has no error.
TEST_P(ClientE2E, AnEditedGridIsSavedBySaveAndTheRowIsInTheDatabase)
{
    Env->Exec(QStringLiteral("create table sitem (sitem_id varchar(10) primary key, name varchar(20), cents integer, "
                             "usrchg varchar(40), datechg timestamp null, progchg varchar(40))"));
    Env->Exec(QStringLiteral("insert into sitem (sitem_id, name, cents) values ('1', 'Anna', 1250)"));
    Env->Exec(QStringLiteral("insert into sitem (sitem_id, name, cents) values ('2', 'Bert', 5)"));
    Env->AddCommand(QStringLiteral("saver"),
                    QStringLiteral("#rights n=frm r_a.b=w r_a=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#grd_seg n=items\n#grd_col f=sitem_id c=Id w=40\n#grd_col f=name c=Name\n"
                                   "#grd_col f=cents c=Amount y=currint\n#grd_col c=Save y=button cmd=#save\n"
                                   "#sql select sitem_id, name, cents from sitem order by sitem_id\n"
                                   "#grd_data q=sql t=sitem k=sitem_id"));
    const QString events = Env->Root() + QStringLiteral("/../events.txt");
    ASSERT_TRUE(WriteFile(events, "select items 1 1\ntype items Berta\nkey items return\n"
                                  "select items 2 1\ntype items 7,25\nkey items return\nclick items 3 1\n"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("saver"), QStringLiteral("--events"), events,
                                    QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_EQ(Env->Count(QStringLiteral("sitem where sitem_id = '2' and name = 'Berta' and cents = 725 and "
                                        "usrchg = 'U1' and datechg is not null")),
              1);
    EXPECT_EQ(Env->Count(QStringLiteral("sitem where sitem_id = '1' and name = 'Anna' and datechg is null")), 1);
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-items.tsv")),
              (QStringList{"Id\tName\tAmount\tSave", "1\tAnna\t12,50\t", "2\tBerta\t7,25\t"}));
}

TEST_P(ClientE2E, QuestionsTakeTheAnswersFileAndWarnWithoutOne)
{
    const QString answers = Env->Root() + QStringLiteral("/../answers.txt");
    ASSERT_TRUE(WriteFile(answers, "Y\n"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--answers"),
                                    answers, QStringLiteral("--run"), QStringLiteral("asker"), QStringLiteral("--run"),
                                    QStringLiteral("asker"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList answered = r.Log.filter(QStringLiteral("|answer_"));
    EXPECT_EQ(answered, (QStringList{"I|answer_Y   ", "I|answer_N   "}));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("W|no answer for the question \"Frage\", answered No")));
}

TEST_P(ClientE2E, AnEventsLineNamingNoSegmentEndsWithExit2AndItsNumber)
{
    const QString events = Env->Root() + QStringLiteral("/../events.txt");
    QFile f(events);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# replayed once the commands are idle\nclick nobody 0 0\n");
    f.close();
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("orders"), QStringLiteral("--events"), events,
                                    QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 2) << r.Err.toStdString();
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|orders_ran   ")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("E|events line 2: no grid segment named nobody")))
        << r.Log.join('\n').toStdString();
}

// A port nobody listens on now.
quint16 FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Grid segments and columns built by script in a tab, read back from the
// dump's grid file and from log lines of $GVAL, $GRD_CHECK and $GRD_REGEX;
// the lookup list of a column comes from SQL buffer 2 on the database.
TEST_P(ClientE2E, GridColumnsAggregatesAndChecksInATab)
{
    Env->AddCommand(
        QStringLiteral("grids"),
        QStringLiteral("#rights n=frm r_a.b=w\n#rights n=ro r_a.b=r\n#frm c=Grids y=page\n#page n=p\n#page_prim\n"
                       "#page_cat c=Cat\n#grd_seg n=Orders hrc=2\n#grd_col f=name c=Name w=120 c1=N1 c2=N2\n"
                       "#grd_col f=hidden c=Hidden w=0\n#grd_col f=secret c=Secret r=nobody\n"
                       "#sql2 select 'k1' as ckey, 'Eins' as cvalue\n#grd_col f=state c=State y=lookup ld=sql2\n"
                       "#grd_col f=price c=Price y=curr\n"
                       "#grd_seg n=\"Read only\" r=ro\n#grd_col f=a c=A\n#grd_col f=b c1=B1 c2=B2\n"
                       "#grd_seg n=Nothing r=nobody\n#grd_col f=a c=A\n"
                       "#page_check n=price chk=\"$GRD_CHECK(Orders,price,a,$CELL$ > 0)\" c=Price\n"
                       "#log c=\"count=$GVAL(Orders,price,count) min=$GVAL(Orders,price,min) "
                       "rows=$GVAL(Orders,!,rowcount) check=$GRD_CHECK(Orders,price,a,$CELL$ > 0) "
                       "regex=$GRD_REGEX(Orders,name,a,^x) memo=[$GVAL(nothing,a,0)]\"\n"
                       "#log c=\"bad=$GRD_REGEX(Orders,name,a,[x-)\""));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("grids"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    // The bad pattern is the one error: the run ends with exit code 1.
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    const QString values = QStringLiteral("I|count=0 min=2147483647,00 rows=0 check=Y regex=Y memo=[]");
    EXPECT_TRUE(std::any_of(r.Log.begin(), r.Log.end(), [&](const QString& ALine) { return ALine.startsWith(values); }))
        << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(std::any_of(r.Log.begin(), r.Log.end(), [](const QString& ALine) {
        return ALine.startsWith(QStringLiteral("E|")) && ALine.contains(QStringLiteral("invalid regular expression \"[x-\""));
    })) << r.Log.join(u'\n').toStdString();
    // Columns of width 0 or without a right are not shown; a column's caption heads it.
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-Orders.tsv")),
              QStringList{QStringLiteral("Name\tState\tPrice")});
    // Without a caption the first header cell heads the column; a segment
    // without a right shows no column.
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-Read_only.tsv")), QStringList{QStringLiteral("A\tB1")});
    EXPECT_TRUE(QFile::exists(DumpDir() + QStringLiteral("/tab1-Nothing.tsv")));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-Nothing.tsv")), QStringList{});
}


// Diagram, text, memo, button, picture and map segments built by script in
// a tab of the real program: the run ends without an error and the tab's
// picture shows the diagram's series colour.
TEST_P(ClientE2E, ChartAndMapSegmentsInATab)
{
    Env->AddCommand(
        QStringLiteral("charts"),
        QStringLiteral("#rights n=frm r_a.b=w\n#frm c=Charts y=page\n#page n=p\n#page_prim\n#page_cat c=Cat sz=900\n"
                       "#dia_seg n=Sales y=bar pos=right ho=220 mho=220\n#dia_col f=day y=date\n"
                       "#dia_col f=amount c=Amount cl=red\n"
                       "#sql1 select '2024-01-01' as day, 3 as amount union all select '2024-01-04', 7\n"
                       "#dia_data q=sql\n"
                       "#text_seg n=Text\n#text_line first line\n"
                       "#memo_seg n=Memo q=none z=Hello\n"
                       "#btns_seg n=Buttons\n#btns_btn c=Go cmd=#log\n"
                       "#pic_seg n=Picture fn=missing.png ho=40\n"
                       "#map_seg n=Plan ho=200 mho=200\n#grd_col f=cap y=map_c\n#grd_col f=x y=map_x\n"
                       "#grd_col f=y y=map_y\n#grd_col f=chk y=map_z\n#grd_col f=e y=map_e\n"
                       "#sql1 select 'Desk' as cap, 20 as x, 30 as y, 'Y' as chk, 'Y' as e union all "
                       "select 'Door', 160, 90, 'N', 'Y'\n#map_data\n#page_ready\n#log c=segments_built"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(QStringLiteral("pw1")), QStringLiteral("--run"),
                                    QStringLiteral("charts"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(std::any_of(r.Log.begin(), r.Log.end(),
                            [](const QString& ALine) { return ALine.startsWith(QStringLiteral("I|segments_built")); }))
        << r.Log.join(u'\n').toStdString();
    const QImage shot(DumpDir() + QStringLiteral("/tab1.png"));
    ASSERT_FALSE(shot.isNull());
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 100);
}

// The real program without a login file, on Qt's VNC platform, with a
// screen to type into; killed at the end if it still runs.
class ClientE2EInteractive : public ClientE2E
{
protected:
    static constexpr int Wait = 180000;
    using TFrame = TVncDriver::TFrame;

    void SetUp() override
    {
        ClientE2E::SetUp();
        // The client settings name no user, so the dialog takes the per-user file's.
        QDir().mkpath(QFileInfo(UserFile()).path());
        TStringIniFile user(UserFile());
        user.WriteString(QStringLiteral("LOGIN"), QStringLiteral("username"), QStringLiteral("ghost"));
        user.UpdateFile();
    }
    void TearDown() override
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(60000);
        }
    }

    // Starts the program and waits for its login dialog: something drawn,
    // and the screen still.
    void Start(const QStringList& AArgs)
    {
        const quint16 port = FreePort();
        QProcessEnvironment env = Env->ProcessEnvironment();
        env.insert(QStringLiteral("QYR_ICON_FONT_DIR"), QStringLiteral(QYR_ICON_FONT_DIR));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:size=800x600:port=%1").arg(port));
        Process.setProcessEnvironment(env);
        Process.start(QStringLiteral(QYR_CLIENT_EXE), AArgs);
        ASSERT_TRUE(Process.waitForStarted(Wait));
        ASSERT_TRUE(Vnc.Connect(port, Wait)) << Vnc.Error().toStdString();
        TFrame last;
        ASSERT_TRUE(Vnc.WaitFor(
            [&](const TFrame& F) {
                const bool drawn = std::count(F.begin(), F.end(), F.front()) < int(F.size()) - 1000;
                const bool still = !last.empty() && TVncDriver::Difference(F, last) < 50;
                last = F;
                return drawn && still;
            },
            Login, Wait))
            << Vnc.Error().toStdString();
    }
    int Finish()
    {
        EXPECT_TRUE(Process.waitForFinished(Wait)) << "the client did not end";
        return Process.exitCode();
    }
    QString UserName() const
    {
        return TStringIniFile(UserFile()).ReadString(QStringLiteral("LOGIN"), QStringLiteral("username"), QString());
    }

    QProcess Process;
    TVncDriver Vnc;
    TFrame Login;
};

// A refused login shows "Login incorrect" and asks again; the user name
// entered the second time is the one the per-user file keeps, next to the
// history the session wrote.
TEST_P(ClientE2EInteractive, RefusedLoginAsksAgainAndKeepsTheEnteredName)
{
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--run"), QStringLiteral("orders"), QStringLiteral("--until-idle"),
                                   QStringLiteral("--dump"), DumpDir()}));
    // "ghost" is prefilled and the password box has the focus.
    ASSERT_TRUE(Vnc.Type(QStringLiteral("pw1")) && Vnc.Press(TVncDriver::KeyReturn));
    TFrame message;
    ASSERT_TRUE(Vnc.WaitForChange(Login, 2000, message, Wait)) << Vnc.Error().toStdString();
    EXPECT_EQ(Process.state(), QProcess::Running);
    // Escape closes "Login incorrect"; the dialog asks again.
    ASSERT_TRUE(Vnc.Press(TVncDriver::KeyEscape));
    TFrame again;
    ASSERT_TRUE(Vnc.WaitForChange(message, 2000, again, Wait)) << Vnc.Error().toStdString();
    // Back to the user name (Shift+Tab selects it), another name, the password.
    ASSERT_TRUE(Vnc.Key(TVncDriver::KeyShift, true) && Vnc.Press(TVncDriver::KeyTab) &&
                Vnc.Key(TVncDriver::KeyShift, false));
    ASSERT_TRUE(Vnc.Type(QStringLiteral("anna")) && Vnc.Press(TVncDriver::KeyTab) &&
                Vnc.Type(QStringLiteral("pw1")) && Vnc.Press(TVncDriver::KeyReturn));
    EXPECT_EQ(Finish(), 0) << Process.readAllStandardError().toStdString();
    EXPECT_TRUE(ReadLines(DumpDir() + QStringLiteral("/log.txt")).contains(QStringLiteral("I|orders_ran   ")));
    EXPECT_EQ(UserName(), "anna");
    const TStringIniFile user(UserFile());
    EXPECT_EQ(user.ReadString(QStringLiteral("Commands"), QStringLiteral("cmd_0"), QString()), "orders");
}

// Abort (Escape) ends the program with 0 before any window; the user name
// typed is still saved, as the dialog reports its entries on Abort too.
TEST_P(ClientE2EInteractive, AbortEndsWithoutAWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--run"), QStringLiteral("orders"), QStringLiteral("--until-idle"),
                                   QStringLiteral("--dump"), DumpDir()}));
    ASSERT_TRUE(Vnc.Key(TVncDriver::KeyShift, true) && Vnc.Press(TVncDriver::KeyTab) &&
                Vnc.Key(TVncDriver::KeyShift, false) && Vnc.Type(QStringLiteral("bert")) &&
                Vnc.Press(TVncDriver::KeyEscape));
    EXPECT_EQ(Finish(), 0) << Process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(DumpDir() + QStringLiteral("/log.txt")));
    EXPECT_EQ(UserName(), "bert");
}

} // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(ClientE2E);
// The dialogs do not depend on the database.
QYR_SQLITE_TEST_SUITE(ClientE2EInteractive);
