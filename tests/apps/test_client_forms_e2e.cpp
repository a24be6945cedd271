// Forms by script through the real QyrClient in automation mode, offscreen:
// layouts, rights and the console question, the widgets of layouts and
// controls, the console keywords, controls read back by $EDT, the progress
// dialog, script dialogs with their ini buffer and result, the page skeleton
// and the errors of bad lines, each checked from the dump's log, tab infos
// and the files the scripts wrote.

#include "tests/apps/ClientProgramTest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace qyrtest;

namespace {

class ClientForms : public ClientProgramTest
{
protected:
    void SetUp() override
    {
        ClientProgramTest::SetUp();
        if (IsSkipped())
            return;
        // anna writes in the group "writers"; every command gives the form
        // right "frm" to that group first.
        AddWritersGroup();
    }
    void Command(const QString& AName, const QString& ACode) const
    {
        Env->AddCommand(AName, QStringLiteral("#rights n=frm r_writers=w\n") + ACode);
    }
    // Runs the commands, one tab each, with the answers given.
    TClientResult Run(const QStringList& ACommands, const QStringList& AAnswers = {}) const
    {
        QStringList args{QStringLiteral("--login"), LoginFile()};
        if (!AAnswers.isEmpty())
            args << QStringLiteral("--answers") << AnswersFile(AAnswers);
        for (const QString& c : ACommands)
            args << QStringLiteral("--run") << c;
        args << QStringLiteral("--until-idle") << QStringLiteral("--dump") << DumpDir();
        return Client(args);
    }
    QStringList TabInfo(int ATab) const { return ReadLines(DumpDir() + QStringLiteral("/tab%1.info").arg(ATab)); }
    QString Out(const QString& AName) const { return Env->Root() + QStringLiteral("/../") + AName; }
};

TEST_P(ClientForms, LayoutsRightsAndTheConsoleQuestion)
{
    Command(QStringLiteral("alone"), QStringLiteral("#frm\n#log c=alone_built"));
    Command(QStringLiteral("foo"), QStringLiteral("#frm y=foo c=Foo\n#log c=foo_built"));
    // Without the right the page layout stops its level without a word; the
    // console shows why and stops its level.
    Env->AddCommand(QStringLiteral("page_none"), QStringLiteral("#frm y=page r=secret\n#log c=page_after"));
    Env->AddCommand(QStringLiteral("cons_ro_inner"), QStringLiteral("#frm y=console ncd=Y\n#log c=cons_after"));
    Command(QStringLiteral("cons_ro"),
            QStringLiteral("#rights n=frm r_writers=r\n#exec cmd=cons_ro_inner\n#log c=ro_$NOCRLF($COUT(),|)"));
    Command(QStringLiteral("cons_no"), QStringLiteral("#frm y=console\n#log c=no_after"));
    Command(QStringLiteral("cons_yes"), QStringLiteral("#frm y=console\n#log c=yes_after"));
    const TClientResult r = Run({QStringLiteral("alone"), QStringLiteral("foo"), QStringLiteral("page_none"),
                                 QStringLiteral("cons_ro"), QStringLiteral("cons_no"), QStringLiteral("cons_yes")},
                                {QStringLiteral("N"), QStringLiteral("Y")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    // The caption goes to the tab's caption label, not to its tab text.
    EXPECT_TRUE(TabInfo(1).contains(QStringLiteral("label=unnamed form")));
    EXPECT_TRUE(TabInfo(1).contains(QStringLiteral("caption=alone")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|alone_built   ")));
    EXPECT_TRUE(TabInfo(2).contains(QStringLiteral("label=Foo")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|foo_built   ")));
    EXPECT_FALSE(r.Log.contains(QStringLiteral("I|page_after   ")));
    EXPECT_FALSE(r.Log.contains(QStringLiteral("I|cons_after   ")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|ro_No execution right|   "))) << r.Log.join(u'\n').toStdString();
    EXPECT_FALSE(r.Log.contains(QStringLiteral("I|no_after   ")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|yes_after   ")));
    EXPECT_FALSE(r.Log.filter(QStringLiteral("W|no answer")).size() > 0);
}

TEST_P(ClientForms, WidgetsOfLayoutsAndControls)
{
    Command(QStringLiteral("w_alone"), QStringLiteral("#frm"));
    Command(QStringLiteral("w_stacked"), QStringLiteral("#frm y=TreeOverPage w=250"));
    Command(QStringLiteral("w_foo"), QStringLiteral("#frm y=foo"));
    Command(QStringLiteral("w_controls"),
            QStringLiteral("#frm\n#btn y=pdf c=ignored w=99\n#btn\n#btn c=Go w=120 nl=Y\n#edt n=Name z=Anna\n"
                           "#edt n=Shown lbl=Y z=label\n#chk n=Paid c=Paid z=Y\n#lbl c=Note w=80"));
    Command(QStringLiteral("w_console"), QStringLiteral("#frm y=console ncd=Y\n#cout c=1 m=3\n#cout c=2 m=3\n"
                                                        "#cout c=3 m=3\n#cout c=4 m=3\n#cout c=5 m=3"));
    Env->AddCommand(QStringLiteral("w_live"), QStringLiteral("#frm y=live"));
    const TClientResult r = Run({QStringLiteral("w_alone"), QStringLiteral("w_stacked"), QStringLiteral("w_foo"),
                                 QStringLiteral("w_controls"), QStringLiteral("w_console"), QStringLiteral("w_live")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    const QRegularExpression facts(QStringLiteral("^(form|tree pane|control|console|execute)="));
    auto form = [&](int ATab) { return TabInfo(ATab).filter(facts); };
    // The tree pane 300 wide beside the page, or as high as w above it.
    EXPECT_EQ(form(1).value(0), QStringLiteral("form=treepage"));
    EXPECT_TRUE(form(1).value(1).startsWith(QStringLiteral("tree pane=300 x "))) << form(1).join(u'|').toStdString();
    EXPECT_EQ(form(2).value(0), QStringLiteral("form=treeoverpage"));
    EXPECT_TRUE(form(2).value(1).endsWith(QStringLiteral(" x 250"))) << form(2).join(u'|').toStdString();
    EXPECT_EQ(form(3), QStringList{QStringLiteral("form=none")});
    // The PDF glyph in a 30-wide button whatever c and w say; the caption
    // that is missing; a label edit read-only; the check box ticked.
    EXPECT_EQ(form(4).mid(2), (QStringList{"control=button|U+F1C1|30|", "control=button|(Caption fehlt)|200|",
                                           "control=button|Go|120|", "control=edit|Anna|200|",
                                           "control=edit|label|200|readonly", "control=check|Paid|200|checked",
                                           "control=label|Note|80|readonly"}));
    // The console shows the last three lines once the command has ended.
    EXPECT_EQ(form(5), (QStringList{"form=console", "console=3 lines"}));
    // Without the write right the live window cannot run its memo.
    EXPECT_EQ(form(6), (QStringList{"form=live", "console=1 lines", "execute=disabled"}));
}

TEST_P(ClientForms, ConsoleKeepsTrimsAndSaves)
{
    const QString kept = Out(QStringLiteral("kept.txt"));
    const QString first = Out(QStringLiteral("first.txt"));
    const QString texts = Out(QStringLiteral("texts.txt"));
    QString five;
    for (int i = 1; i <= 5; ++i)
        five += QStringLiteral("#cout c=L%1 wts=Y m=3\n").arg(i);
    QString fiveMd;
    for (int i = 1; i <= 5; ++i)
        fiveMd += QStringLiteral("#cout c=M%1 wts=Y m=3 md=1\n").arg(i);
    Command(QStringLiteral("console"),
            QStringLiteral("#frm y=console ncd=Y\n") + five + QStringLiteral("#csave fn=") + kept +
                QStringLiteral("\n#cout clr=Y c=gone wts=Y\n#cout clr=Y c=x wts=Y\n") + fiveMd +
                QStringLiteral("#csave fn=") + first +
                QStringLiteral("\n#cout clr=Y cn=Name c=Caption wts=Y\n#cout c=Größe y=W\n#coutl cnd=N x\n"
                               "#log c=len_$LEN($COUT())\n#csave fn=") +
                texts);
    const TClientResult r = Run({QStringLiteral("console")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    auto read = [](const QString& APath) {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(read(kept), QByteArray("L3\r\nL4\r\nL5\r\n"));
    EXPECT_EQ(read(first), QByteArray("x\r\nM4\r\nM5\r\n"));
    // cn before c; a time stamp and the label unless wts; #coutl writes its
    // whole parameter part whatever cnd says; UTF-8 with CR LF.
    const QString text = QString::fromUtf8(read(texts));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Name"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d   W   Größe$")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("cnd=N x"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|len_%1   ").arg(text.size())));
}

TEST_P(ClientForms, ControlsProgressAndDialogs)
{
    Command(QStringLiteral("controls"),
            QStringLiteral("#frm\n#edt n=Name z=Anna\n#edt n=Shown lbl=Y z=label\n#chk n=Paid c=Paid z=Y\n#chk n=Open\n"
                           "#log c=edt_$EDT(NAME)_$EDT(paid)_$EDT(Open)_$EDT(shown)_$EDT(nobody)"));
    Env->AddCommand(QStringLiteral("steps"), QStringLiteral("#progress c=Row\n#progress c=Row"));
    Env->AddCommand(QStringLiteral("inner"), QStringLiteral("#progress_dlg title=Inner cmd=steps"));
    Command(QStringLiteral("progress"), QStringLiteral("#progress c=outside\n"
                                                       "#progress_dlg title=Load max=10 c=Start cmd=steps\n"
                                                       "#progress_dlg title=Count c=Go cmd=steps\n"
                                                       "#progress_dlg title=Outer c=Out cmd=inner\n"
                                                       "#log c=progress_done"));
    // The dialog sees buffer 2 as its buffer 1 and leaves its answer there.
    Env->AddCommand(QStringLiteral("pick"), QStringLiteral("#rights n=frm r_writers=w\n#frm y=page\n#btn c=OK\n"
                                                           "#ini_val i=seen z=$INI(1,value)\n#dlg_close z=OK"));
    Command(QStringLiteral("dialog"), QStringLiteral("#ini_val2 z=hello\n"
                                                     "#dlg title=Pick cmd=pick ini=2 n=res d=DlgPick\n"
                                                     "#log c=dlg_$VAR(res)_$INI(2,seen)"));
    const TClientResult r =
        Run({QStringLiteral("controls"), QStringLiteral("progress"), QStringLiteral("dialog")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|edt_Anna_Y_N_label_   "))) << r.Log.join(u'\n').toStdString();
    // "1 / 10" with a maximum, the bare count without; a dialog inside the
    // open one does nothing, and #progress outside one neither.
    const QStringList steps = r.Log.filter(QRegularExpression(QStringLiteral("^I\\|\\w+ \\[\\d+\\]: ")));
    EXPECT_EQ(steps, (QStringList{"I|Load [0]: Start", "I|Load [1]: Row 1 / 10", "I|Load [2]: Row 2 / 10",
                                  "I|Count [0]: Go", "I|Count [0]: Row 1", "I|Count [0]: Row 2", "I|Outer [0]: Out"}));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|progress_done   ")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|dlg_OK_hello   "))) << r.Log.join(u'\n').toStdString();
    // The dialog's bounds are kept in the per-user file under d.
    const TStringIniFile user(UserFile());
    EXPECT_EQ(user.ReadInteger(QStringLiteral("DlgPick"), QStringLiteral("Width"), 0), 300);
    EXPECT_EQ(user.ReadInteger(QStringLiteral("DlgPick"), QStringLiteral("Height"), 0), 400);
}

TEST_P(ClientForms, PageSkeletonAndTabCaption)
{
    Command(QStringLiteral("skeleton"),
            QStringLiteral("#frm\n#page n=Orders y=DashHor tac=Renamed\n#page_prim\n#page_cat c=A\n"
                           "#page_cat c=B\n#page_prim sz=200 as=N\n#page_cat c=C\n#page_ready\n"
                           "#log c=$NOCRLF($PAGE(debuginfos),|)\n#log c=name_$PAGE(whatever)"));
    const TClientResult r = Run({QStringLiteral("skeleton")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    const QStringList infos = r.Log.filter(QStringLiteral("Prim Count: "));
    ASSERT_EQ(infos.size(), 1) << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("I|Prim Count: 2|Prim: 0|")));
    EXPECT_TRUE(infos[0].contains(QStringLiteral("|Cat Count: 2|"))) << infos[0].toStdString();
    EXPECT_TRUE(infos[0].contains(QStringLiteral("|Prim: 1|Size:   200,00|Cat Count: 1|"))) << infos[0].toStdString();
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|name_Orders   ")));
    EXPECT_TRUE(TabInfo(1).contains(QStringLiteral("caption=Renamed")));
}

// The page's kind and a category's stored open state show in how the
// divisions are sized: a page makes each division as high as its
// categories (a closed category shows its diagram at the closed height), a
// horizontal dashboard shares the page's height among them.
TEST_P(ClientForms, PageKindAndStoredOpenStateShapeTheDivisions)
{
    const QString divisions = QStringLiteral("#page_prim\n#page_cat c=A\n#page_prim\n#page_cat c=B\n#page_ready\n");
    Command(QStringLiteral("kind_dash"), QStringLiteral("#frm\n#page y=DashHor\n") + divisions +
                                             QStringLiteral("#log c=dash_$NOCRLF($PAGE(debuginfos),|)"));
    Command(QStringLiteral("kind_page"), QStringLiteral("#frm\n#page y=Page\n") + divisions +
                                             QStringLiteral("#log c=page_$NOCRLF($PAGE(debuginfos),|)"));
    Command(QStringLiteral("kind_odd"), QStringLiteral("#frm\n#page y=Sideways\n") + divisions +
                                            QStringLiteral("#log c=odd_$NOCRLF($PAGE(debuginfos),|)"));
    // Stored "C" for k1 beats o=Y; o=N closes; o=Y with nothing stored opens.
    Command(QStringLiteral("open_state"),
            QStringLiteral("#frm\n#page\n#page_prim\n#page_cat c=A oci=k1 o=Y\n#dia_seg n=a oc=oc mho=150 mhc=60\n"
                           "#page_prim\n#page_cat c=B o=N\n#dia_seg n=b oc=oc mho=150 mhc=60\n"
                           "#page_prim\n#page_cat c=C oci=k2 o=Y\n#dia_seg n=c oc=oc mho=150 mhc=60\n#page_ready\n"
                           "#log c=open_$NOCRLF($PAGE(debuginfos),|)"));
    {
        QDir().mkpath(QFileInfo(UserFile()).path());
        TStringIniFile user(UserFile());
        user.WriteString(QStringLiteral("{E50F2D61-DDF4-4202-A08C-18057315B80D}"), QStringLiteral("k1"),
                         QStringLiteral("C"));
        user.UpdateFile();
    }
    const TClientResult r = Run({QStringLiteral("kind_dash"), QStringLiteral("kind_page"), QStringLiteral("kind_odd"),
                                 QStringLiteral("open_state")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    auto infos = [&](const QString& APrefix) {
        const QStringList lines = r.Log.filter(QRegularExpression(QStringLiteral("^I\\|") + APrefix + u'_'));
        return lines.size() == 1 ? lines.front() : QStringLiteral("<%1 lines>").arg(lines.size());
    };
    auto sizes = [](const QString& AInfos) {
        QStringList r;
        const QStringList parts = AInfos.split(u'|');
        for (int i = 0; i + 1 < parts.size(); ++i)
            if (parts[i].startsWith(QStringLiteral("Prim: ")))
                r << parts[i + 1];
        return r;
    };
    const QString page = infos(QStringLiteral("page")).section(u'_', 1);
    EXPECT_EQ(infos(QStringLiteral("odd")).section(u'_', 1), page);
    EXPECT_NE(infos(QStringLiteral("dash")).section(u'_', 1), page);
    ASSERT_EQ(sizes(page).size(), 2) << page.toStdString();
    const QStringList open = sizes(infos(QStringLiteral("open")));
    ASSERT_EQ(open.size(), 3) << infos(QStringLiteral("open")).toStdString();
    EXPECT_EQ(open[0], open[1]);
    EXPECT_NE(open[0], open[2]) << infos(QStringLiteral("open")).toStdString();
}

TEST_P(ClientForms, BadLinesNameWhatWasWrong)
{
    Command(QStringLiteral("no_check_name"), QStringLiteral("#frm\n#chk c=Paid"));
    Command(QStringLiteral("no_edit_name"), QStringLiteral("#frm\n#edt z=1"));
    Command(QStringLiteral("bad_dock"), QStringLiteral("#frm\n#btn p=x c=B"));
    Command(QStringLiteral("console_dock"), QStringLiteral("#frm y=console ncd=Y\n#lbl c=L"));
    Command(QStringLiteral("cci"), QStringLiteral("#log c=$CCI(1,H)"));
    Command(QStringLiteral("fnd"), QStringLiteral("#log c=$FND(s)"));
    // An unknown command in a dialog: its "E" line in the log, and the
    // dialog shows what was built.
    Command(QStringLiteral("dialog_unknown"), QStringLiteral("#dlg cmd=no_such_dialog n=r\n#log c=dialog_after"));
    // An error in the progress dialog's command closes it: the next opens.
    Env->AddCommand(QStringLiteral("fails"), QStringLiteral("#progress c=Row\n#log y=E c=broken_step"));
    Env->AddCommand(QStringLiteral("again"), QStringLiteral("#progress_dlg title=Again c=Go cmd=steps"));
    Env->AddCommand(QStringLiteral("steps"), QStringLiteral("#progress c=Row"));
    Command(QStringLiteral("progress_fails"), QStringLiteral("#exec cmd=progress_fails_inner ex=again"));
    Env->AddCommand(QStringLiteral("progress_fails_inner"), QStringLiteral("#progress_dlg title=Fail cmd=fails"));
    const TClientResult r = Run({QStringLiteral("no_check_name"), QStringLiteral("no_edit_name"),
                                 QStringLiteral("bad_dock"), QStringLiteral("console_dock"), QStringLiteral("cci"),
                                 QStringLiteral("fnd"), QStringLiteral("dialog_unknown"),
                                 QStringLiteral("progress_fails")});
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
    const QStringList errors = r.Log.filter(QRegularExpression(QStringLiteral("^E\\|")));
    const QStringList expected{"E|#check Name n missed",
                               "E|#edit name n missed",
                               "E|AddButton, Parent not found: x",
                               "E|AddLabel, Parent not found: f",
                               "E|$CCI - 3 params needed",
                               "E|FindTreeValue2 - 2 params needed",
                               "E|Kommando nicht gefunden: no_such_dialog",
                               "E|broken_step   "};
    EXPECT_EQ(errors, expected) << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|dialog_after   ")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|Again [0]: Row 1")));
}

}  // namespace

QYR_DB_TEST_SUITE(ClientForms);
