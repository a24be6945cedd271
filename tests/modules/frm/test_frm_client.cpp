// The form module in interactive mode, with headless form views: the client
// keyword table, the layouts of #frm, the console, the page skeleton, page
// status and checks, the page events and the functions that read them. A
// small stand-in "var" module gives rights, a category list and one keyword
// that edits a cell, as a change command would; a stand-in "db" its SQL
// buffers.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFormLoader.h"

#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "data/QyrComboHelper.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrModuleServices.h"
#include "tests/interp/ScriptRoot.h"
#include "pages/QyrFormControl.h"
#include "pages/QyrHeadlessFormViews.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageButton.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace QyrInterType;

namespace {

// Rights by name (brWrite unless set), category list 2 and "#toggle": flips
// the bool cell Cell.
class TStandInVar : public TQyrInterpreterCustomModule, public IQyrVariables, public IQyrTextBuffers
{
public:
    // Names are folded to lower case on both sides, so tests must look in Vars with lower-case
    // keys such as "res". A name that was not set gives an empty text.
    void GetVariable(const QString& AName, QString& AValue) override { AValue = Vars.value(AName.toLower()); }
    void SetVariable(const QString& AName, const QString& AValue) override { Vars[AName.toLower()] = AValue; }
    // Unlike variables, right names are matched exactly as they are passed in.
    TQyrRight GetRightOfDef(const QString& AName) override { return Rights.value(AName, QyrRight::brWrite); }
    void GetCode(bool, QString&) override {}
    void GetCmdCode(int, QString&) override {}
    // A buffer is made the first time its number is asked for and then kept. The module owns it,
    // and the pointer stays good while other numbers are added, so a test may fill a buffer before
    // a script uses it.
    TStringIniFile* GetIni(int AIndex) override
    {
        std::unique_ptr<TStringIniFile>& ini = Inis[AIndex];
        if (!ini)
            ini = std::make_unique<TStringIniFile>();
        return ini.get();
    }
    TQyrStringList* GetTextStringList(int) override { return nullptr; }
    TQyrStringList* GetKatStringList(int AIndex) override { return AIndex == 2 ? &Categories : nullptr; }
    // Returning true takes the line, false leaves it to others. "#abort_now" is taken only while
    // OnLine is set; without a handler it falls through to the last comparison and is refused.
    bool InterpretLine(TQyrCustomInterpreter* AExecInter) override
    {
        if (OnLine && AExecInter->LineF() == QLatin1String("#abort_now")) {
            OnLine(AExecInter->LineF());
            return true;
        }
        if (AExecInter->LineF() == QLatin1String("#ini_answer")) {
            // What a dialog does with the text handed in: answers in buffer 1.
            TStringIniFile* ini = GetIni(1);
            // Copies the value v of section In to Out/seen, with "-" when there was none. A test
            // can so tell whether the text reached the dialog's buffer 1 and whether the answer
            // came back.
            ini->WriteString(QStringLiteral("Out"), QStringLiteral("seen"),
                             ini->ReadString(QStringLiteral("In"), QStringLiteral("v"), QStringLiteral("-")));
            return true;
        }
        if (AExecInter->LineF() != QLatin1String("#toggle"))
            return false;
        // The line counts as taken even without a cell.
        if (Cell)
            Cell->ToggleBool();
        return true;
    }
    QHash<QString, TQyrRight> Rights;
    QHash<QString, QString> Vars;
    std::map<int, std::unique_ptr<TStringIniFile>> Inis;
    // Borrowed from the grid of the current page. A #frm frees that page, so #toggle must not run
    // afterwards until a test has set a new cell.
    TQyrSgCell* Cell = nullptr;
    TQyrStringList Categories;
    std::function<void(const QString&)> OnLine;
};

// SQL buffers: records which buffer was taken.
class TStandInDb : public TQyrInterpreterCustomModule, public IQyrSqlBuffers
{
public:
    bool InterpretLine(TQyrCustomInterpreter*) override { return false; }
    // Reports success with an empty statement, so a caller gets no SQL to run; what a test can
    // check is the list of numbers asked for.
    bool GetSqlAndClear(int AIndex, QString& ASql) override
    {
        SqlTaken << AIndex;
        ASql.clear();
        return true;
    }
    QList<int> SqlTaken;
};

void RegisterStandIns(TQyrInterpreterModuleList& AList)
{
    AList.SetModuleFactory(QStringLiteral("var"), [](TQyrModuleContext&) { return std::make_unique<TStandInVar>(); });
    AList.SetModuleFactory(QStringLiteral("db"), [](TQyrModuleContext&) { return std::make_unique<TStandInDb>(); });
}

class FrmClient : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        SetProcessInterType(itClient);
        StartRoot({QyrRegisterFrmModule, RegisterStandIns}, itClient);
        UseScriptedUi();
        // Both pointers are borrowed from modules that live with the root, so they must not be
        // used after Root.reset().
        Var = &ModuleOf<TStandInVar>(QStringLiteral("var"));
        Db = &ModuleOf<TStandInDb>(QStringLiteral("db"));
        Root->OnCaption = [this](TQyrInterpreter*, const QString& AText) { Captions << AText; };
        Root->OnNeedInfo = [this](TQyrInterpreter*, const QString& AName, const QString& AParam, QString&) {
            Infos << AName + u'=' + AParam;
        };
        // The module works on the test's own settings object. Tests can plant stored values before
        // a script runs and read afterwards what was saved.
        Frm()->SetUserSettings(&Settings);
    }
    // Questions asked so far, as "TITLE|TEXT".
    QStringList Asked() const { return Ui.ShownOf(QStringLiteral("question")); }

    TQyrFrmModule* Frm() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    // The cast is to a reference, so views of another class raise instead of giving null.
    TQyrHeadlessFormViews& Views() const { return dynamic_cast<TQyrHeadlessFormViews&>(Frm()->FormViews()); }
    // Runs inline code; an error passes as the exception.
    void Run(const QString& ACode) { Root->Execute(ACode, false); }
    // An empty list stands both for an empty console and for a layout that has none; tests that
    // need the difference ask for the memo or the layout.
    QStringList Console() const { return Frm()->ConsoleMemo() ? Frm()->ConsoleMemo()->Lines() : QStringList(); }
    // A page layout with one division, one category and a grid segment of
    // three bool columns and two rows.
    TQyrSimpleGrid* GridPage()
    {
        // The script has to come first, because the page, its division and its category exist only
        // after it. The segment is then added directly to the objects, so the module does not
        // regard it as its current one.
        Run(QStringLiteral("#frm y=page\n#page n=Orders\n#page_prim\n#page_cat c=Lines"));
        TQyrPageSegment* seg = Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments()->Add();
        seg->SetSegmentType(TQyrPageSegmentType::stGrid);
        TQyrSimpleGrid* grid = seg->Grid();
        for (int c = 0; c < 3; ++c) {
            grid->Columns()->AddColumn(QStringLiteral("f%1").arg(c), QStringLiteral("Col %1").arg(c), QString(), false,
                                       true, 100, 0);
            grid->Columns()->Item(c)->SetCellType(QyrPageCellType::ctBool);
        }
        // The first argument is the column, the second the row. Asking for a cell of row 1 is what
        // brings the two rows into being.
        grid->GetDataCells(0, 1);
        return grid;
    }

    TStandInVar* Var = nullptr;
    TStandInDb* Db = nullptr;
    TStringIniFile Settings;
    QStringList Captions, Infos;
};

// ---------------------------------------------------------------------------
// The keyword table

TEST_F(FrmClient, XliveF9MatchesOnlyAloneAndExactlySpelled)
{
    Run(QStringLiteral("#frm y=live"));
    // The keyword runs whatever stands in the command memo, so the line "ran" in the console
    // proves that it was taken.
    Frm()->CommandMemo()->SetLines({QStringLiteral("#cout c=ran wts=Y")});
    Run(QStringLiteral("#xlive_F9"));
    EXPECT_EQ(Console(), QStringList{QStringLiteral("ran")});
    Run(QStringLiteral("#xlive_F9 x=1\n#XLIVE_F9\n#xlive_f9"));
    EXPECT_EQ(Console(), QStringList{QStringLiteral("ran")});
    // One warning for each of the three lines: a parameter, capitals or a small f each make it an
    // unknown keyword. The console above still holds the single "ran".
    EXPECT_EQ(Of(QStringLiteral("W")).size(), 3);
}

// ---------------------------------------------------------------------------
// #frm and its layouts

TEST_F(FrmClient, FrmAloneBuildsTheTreePageLayout)
{
    // Without parameters the layout is tree beside page, the first pane is 300 wide and the
    // caption is a fixed text.
    Run(QStringLiteral("#frm"));
    EXPECT_EQ(Captions, QStringList{QStringLiteral("unnamed form")});
    EXPECT_EQ(Views().Layout, TQyrFormLayout::flTreePage);
    EXPECT_EQ(Views().FirstSize, 300);
    ASSERT_NE(Frm()->Page(), nullptr);
    EXPECT_EQ(Views().Page, Frm()->Page());
    EXPECT_EQ(Views().Tree, Frm()->Tree());
    // The root passes these questions on to the module, so both ways must give the very same
    // objects that the views were handed.
    EXPECT_EQ(Root->GetFrmComponent(QStringLiteral("PAGE")), Frm()->Page());
    EXPECT_EQ(Root->GetFormObject(TQyrFrmObject::foTree), Frm()->Tree());
    EXPECT_FALSE(Frm()->CheckMemo()->Visible);

    Run(QStringLiteral("#frm y=TreeOverPage w=250 c=Orders"));
    EXPECT_EQ(Captions.last(), QStringLiteral("Orders"));
    EXPECT_EQ(Views().Layout, TQyrFormLayout::flTreeOverPage);
    EXPECT_EQ(Views().FirstSize, 250);

    // An unknown layout name is no error: the old form is cleared away and nothing takes its
    // place, so the page and tree pointers fetched earlier are no longer valid.
    Run(QStringLiteral("#frm y=foo"));
    EXPECT_EQ(Views().Layout, TQyrFormLayout::flNone);
    EXPECT_EQ(Frm()->Page(), nullptr);
    EXPECT_EQ(Frm()->Tree(), nullptr);
    // Each #frm clears first, then builds its layout and its docks. The third #frm leaves only its
    // "clear", because the unknown layout builds nothing.
    EXPECT_EQ(Views().Calls, QStringList({"clear", "treepage 300", "docks", "clear", "stacked 250", "docks", "clear"}));
    EXPECT_TRUE(Of(QStringLiteral("E")).isEmpty());
}

TEST_F(FrmClient, RightsStopTheLevel)
{
    // Page without a right: the level stops without a word.
    Var->Rights.insert(QStringLiteral("frm"), QyrRight::brNone);
    // Neither line may build a form here, and the missing right leaves no warning behind.
    Run(QStringLiteral("#frm y=page\n#frm y=live"));
    EXPECT_EQ(Views().Layout, TQyrFormLayout::flNone);
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());
    // Console and live below write: a line says so, the live window cannot run.
    Var->Rights.insert(QStringLiteral("frm"), QyrRight::brRead);
    // The console itself is built and takes the notice, but the rest of the level is not run:
    // "after" does not appear.
    Run(QStringLiteral("#frm y=console ncd=Y\n#cout c=after"));
    EXPECT_EQ(Console(), QStringList{QStringLiteral("No execution right")});
    // The live window's notice ends with a full stop and the console's does not, so the two texts
    // cannot be compared with one constant.
    Run(QStringLiteral("#frm y=live\n#cout c=after"));
    EXPECT_EQ(Console(), QStringList{QStringLiteral("No execution right.")});
    EXPECT_FALSE(Views().Live.ExecuteEnabled);
    // r names another right.
    Run(QStringLiteral("#frm y=console ncd=Y r=Other\n#cout c=after wts=Y"));
    EXPECT_EQ(Console(), QStringList{QStringLiteral("after")});
}

TEST_F(FrmClient, ConsoleAsksFirstAndNoStopsTheRoot)
{
    // After a No the console layout stands, as IsConsole() shows, but the #cout behind it is not
    // run.
    Ui.Answer(QStringLiteral("N"));
    Run(QStringLiteral("#frm y=console\n#cout c=x wts=Y"));
    EXPECT_EQ(Asked().size(), 1);
    EXPECT_TRUE(Console().isEmpty());
    EXPECT_TRUE(Root->IsConsole());
    Ui.Answer(QStringLiteral("Y"));
    Run(QStringLiteral("#frm y=console\n#cout c=x wts=Y"));
    EXPECT_EQ(Console(), QStringList{QStringLiteral("x")});
    Run(QStringLiteral("#frm y=console ncd=Y"));
    // Still two questions after three consoles: ncd=Y builds the console without asking.
    EXPECT_EQ(Asked().size(), 2);
}

TEST_F(FrmClient, LiveWindowRunsItsMemoAndClears)
{
    Run(QStringLiteral("#frm y=live"));
    EXPECT_EQ(Views().Layout, TQyrFormLayout::flLive);
    EXPECT_FALSE(Frm()->CommandMemo()->ReadOnly);
    // The memo's lines run as one script when the execute handler is called, and their output
    // lands in the console memo, not in the command memo.
    Frm()->CommandMemo()->SetLines({QStringLiteral("#cout c=one wts=Y"), QStringLiteral("#cout c=two wts=Y")});
    Views().Live.OnExecute();
    EXPECT_EQ(Console(), QStringList({"one", "two"}));
    Views().Live.OnClear();
    EXPECT_TRUE(Console().isEmpty());
    EXPECT_FALSE(Root->IsConsole());
}

// ---------------------------------------------------------------------------
// Console

TEST_F(FrmClient, ConsoleKeepsTheLinesMAndMdSay)
{
    // Builds a new console on each call, so every parameter set starts from no lines. The five
    // lines are run one at a time with the same limits, as a script that reports its progress
    // would.
    auto five = [this](const QString& AParams) {
        Run(QStringLiteral("#frm y=console ncd=Y"));
        for (int i = 1; i <= 5; ++i)
            Run(QStringLiteral("#cout wts=Y c=%1 %2").arg(i).arg(AParams));
        return Console();
    };
    EXPECT_EQ(five(QStringLiteral("m=3")), QStringList({"3", "4", "5"}));
    // m is the number of lines kept, md how many of them are held at the start. With m=3 md=1 the
    // fourth line leaves 1,3,4 and the fifth 1,4,5.
    EXPECT_EQ(five(QStringLiteral("m=3 md=1")), QStringList({"1", "4", "5"}));
    EXPECT_EQ(five(QStringLiteral("m=1")), QStringList({"5"}));
    EXPECT_EQ(five(QString()), QStringList({"1", "2", "3", "4", "5"}));
    // md beyond m keeps the first md lines.
    EXPECT_EQ(five(QStringLiteral("m=2 md=3")), QStringList({"1", "2", "3"}));
}

TEST_F(FrmClient, ConsoleTextsAndSave)
{
    Run(QStringLiteral("#frm y=console ncd=Y"));
    // clr=Y empties the console before its own line is written, so the first two lines are gone.
    // #coutl takes all that follows as text, "cnd=N" included, and loses the blanks at the end.
    Run(QStringLiteral("#cout cn=X c=Y wts=Y\n#cout\n#cout c=late wts=Y clr=Y\n#coutl cnd=N x  "));
    const QStringList out = Console();
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], QStringLiteral("late"));
    EXPECT_EQ(out[1], QStringLiteral("cnd=N x"));
    Run(QStringLiteral("#cout c=Grüße y=W"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d   W   Grüße$")).match(Console().last()).hasMatch())
        << Console().last().toStdString();
    EXPECT_EQ(Fn(QStringLiteral("$COUT()")), Console().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // In a layout without console #cout does nothing.
    Run(QStringLiteral("#frm y=console ncd=Y\n#cout wts=Y\n#coutl a"));
    EXPECT_EQ(Console(), QStringList({"#cout, Parameter c nicht gesetzt", "a"}));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("console.txt"));
    // cnd=N must keep the file from being made at all; the next #csave then writes to the same
    // name.
    Run(QStringLiteral("#cout c=Grüße wts=Y\n#csave cnd=N fn=") + file);
    EXPECT_FALSE(QFile::exists(file));
    Run(QStringLiteral("#csave fn=") + file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is UTF-8, and each line ends with CR LF, the last one too.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("#cout, Parameter c nicht gesetzt\r\na\r\nGrüße\r\n"));
    Run(QStringLiteral("#frm\n#cout c=x\n#coutl y"));
    EXPECT_EQ(Fn(QStringLiteral("[$COUT()]")), QStringLiteral("[]"));

    // Functions in every parameter, names in any case; c loses its trailing
    // blanks after the replacing, cn keeps them.
    Run(QStringLiteral("#frm y=console ncd=Y\n#setval n=1 z=\"x  \"\n#setval n=2 z=2\n#setval n=3 z=N"));
    // The fourth line's M=$VAL(2) becomes 2 and cuts the console to its last two lines, so "a x"
    // and "b" are dropped. The fifth line has a false condition and adds nothing.
    Run(QStringLiteral("#cout C=\"a $VAL(1)\" WTS=Y\n#cout c=b wts=$VAL(3)Y y=$VAL(3)\n#cout cn=\"$VAL(1)\" wts=Y\n"
                       "#cout c=c wts=Y M=$VAL(2)\n#cout cnd=$VAL(3) c=never"));
    const QStringList lines = Console();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("x  "));
    EXPECT_EQ(lines[1], QStringLiteral("c"));
    Run(QStringLiteral("#cout c=\"a $VAL(1)\" wts=Y\n#cout c=b wts=$VAL(3)Y y=$VAL(3)"));
    EXPECT_EQ(Console()[2], QStringLiteral("a x"));
    // The value of y is taken as written, so the label is the text $VAL(3) itself. wts=$VAL(3)Y
    // does not count as Y, which is why the label appears at all.
    EXPECT_TRUE(Console()[3].endsWith(QStringLiteral("   $VAL(3)   b"))) << Console()[3].toStdString();
}

// ---------------------------------------------------------------------------
// Page skeleton

TEST_F(FrmClient, PageKindsDefaultsAndTabCaption)
{
    // tac does not stay inside the page: it reaches the host as one "settabcaption" request. The
    // two #page lines further down have no tac and send none, so the count stays 1.
    Run(QStringLiteral("#frm\n#page y=DashHor n=Orders tac=Sales"));
    EXPECT_EQ(Frm()->Page()->PageKind, TQyrPageKind::pkDashHor);
    EXPECT_EQ(Infos, QStringList{QStringLiteral("settabcaption=Sales")});
    // An argument $PAGE does not know gives the page's name.
    EXPECT_EQ(Fn(QStringLiteral("$PAGE(anything)")), QStringLiteral("Orders"));
    Run(QStringLiteral("#grid y=dashvert"));
    EXPECT_EQ(Frm()->Page()->PageKind, TQyrPageKind::pkDashVert);
    Run(QStringLiteral("#page y=columns"));
    EXPECT_EQ(Frm()->Page()->PageKind, TQyrPageKind::pkPage);
    EXPECT_EQ(Infos.size(), 1);

    // #cat and #prim are second spellings of #page_cat and #page_prim. A category belongs to the
    // division opened last, so First and Second go to the first division and the unnamed one to
    // the second.
    Run(QStringLiteral("#page_prim\n#page_cat c=First\n#cat c=Second o=N as=Y sz=80\n#prim as=N sz=200\n#page_cat"));
    TQyrPagePrimaryDivs* divs = Frm()->Page()->PrimaryDivs();
    ASSERT_EQ(divs->Count(), 2);
    EXPECT_TRUE(divs->Item(0)->AutoSize);
    EXPECT_FALSE(divs->Item(1)->AutoSize);
    EXPECT_EQ(divs->Item(1)->Size(), 200);
    EXPECT_EQ(divs->Item(1)->LineP, QStringLiteral("as=N sz=200"));
    TQyrPageCategory* first = divs->Item(0)->Categories()->Item(0);
    TQyrPageCategory* second = divs->Item(0)->Categories()->Item(1);
    EXPECT_EQ(first->Caption(), QStringLiteral("First"));
    // The defaults differ by level: a category without as keeps a fixed size, 120 here, while a
    // division without as sizes itself.
    EXPECT_FALSE(first->AutoSize);
    EXPECT_EQ(first->Size(), 120);
    EXPECT_TRUE(first->Opened());
    EXPECT_FALSE(second->Opened());
    EXPECT_TRUE(second->AutoSize);
    EXPECT_EQ(second->Size(), 80);
    EXPECT_EQ(divs->Item(1)->Categories()->Count(), 1);
    const QString infos = Fn(QStringLiteral("$PAGE(debuginfos)"));
    EXPECT_EQ(infos, Frm()->Page()->GetDebugInfos());
    EXPECT_TRUE(infos.contains(QStringLiteral("Prim Count: 2"))) << infos.toStdString();

    Run(QStringLiteral("#page_ready"));
    EXPECT_EQ(Views().Calls.last(), QStringLiteral("ready"));
    Run(QStringLiteral("#page_ready rs=Y"));
    EXPECT_EQ(Views().Calls.last(), QStringLiteral("ready relayout"));
    // #page starts over.
    Run(QStringLiteral("#page"));
    // The pointer was fetched before #page ran and still serves: the page is emptied in place, not
    // replaced. The name goes as well, so the next call gives an empty text.
    EXPECT_EQ(divs->Count(), 0);
    EXPECT_EQ(Fn(QStringLiteral("$PAGE(x)")), QString());
}

TEST_F(FrmClient, StoredOpenStateBeatsO)
{
    // Planted before the page is built, because the state is looked up while the category is made.
    // "C" stands for closed and "O" for open.
    Settings.WriteString(QStringLiteral("{E50F2D61-DDF4-4202-A08C-18057315B80D}"), QStringLiteral("orders.lines"),
                         QStringLiteral("C"));
    Run(QStringLiteral("#frm\n#page\n#page_prim\n#page_cat oci=orders.lines o=Y\n#page_cat oci=orders.new o=N"));
    TQyrPageCategories* cats = Frm()->Page()->PrimaryDivs()->Item(0)->Categories();
    EXPECT_FALSE(cats->Item(0)->Opened());
    // Nothing is stored for orders.new, and still it opens in spite of o=N: where oci is given, o
    // does not decide.
    EXPECT_TRUE(cats->Item(1)->Opened());
    // Building stored nothing; a person's toggling stores the state.
    EXPECT_EQ(Settings.ReadString(QStringLiteral("{E50F2D61-DDF4-4202-A08C-18057315B80D}"), QStringLiteral("orders.new"),
                                  QStringLiteral("none")),
              QStringLiteral("none"));
    // Stands in for a person's click. Each change of the state is written at once under the
    // category's oci.
    cats->Item(0)->SetOpened(true);
    EXPECT_EQ(Settings.ReadString(QStringLiteral("{E50F2D61-DDF4-4202-A08C-18057315B80D}"),
                                  QStringLiteral("orders.lines"), QString()),
              QStringLiteral("O"));
    cats->Item(0)->SetOpened(false);
    EXPECT_EQ(Settings.ReadString(QStringLiteral("{E50F2D61-DDF4-4202-A08C-18057315B80D}"),
                                  QStringLiteral("orders.lines"), QString()),
              QStringLiteral("C"));
}

TEST_F(FrmClient, PageKeywordsNeedAPageAndADivision)
{
    Run(QStringLiteral("#frm\n#page"));
    EXPECT_ANY_THROW(Run(QStringLiteral("#page_cat c=x")));
    EXPECT_EQ(Of(QStringLiteral("E")).value(0), QStringLiteral("#page_cat: no division yet (#page_prim missing)"));
    Lines.clear();
    Run(QStringLiteral("#frm y=console ncd=Y"));
    // The error must name the keyword as it was typed, so "#cat" is expected and not "#page_cat".
    // The log is emptied before each round, since value(0) reads its first error.
    for (const char* keyword : {"#page", "#page_prim", "#cat", "#page_ready", "#page_xls", "#page_pdf"}) {
        Lines.clear();
        EXPECT_ANY_THROW(Run(QString::fromLatin1(keyword) + QStringLiteral(" c=x")));
        EXPECT_EQ(Of(QStringLiteral("E")).value(0), QString::fromLatin1(keyword) + QStringLiteral(": the layout has no page"));
    }
}

// ---------------------------------------------------------------------------
// Page status, checks and events

TEST_F(FrmClient, ChecksDecideTheStatusAndTheButtons)
{
    Run(QStringLiteral("#frm\n#page"));
    TQyrPage* page = Frm()->Page();
    auto button = std::make_shared<TQyrPageButton>();
    button->Right = QyrRight::brWrite;
    // The letters name the page states in which the button may be used; with "c" it is on for
    // gsChanged and off for gsBrowse and for a failed check.
    button->StatusEnabled = QStringLiteral("c");
    page->AddPageButton(button);
    // Condition Y makes the check apply, and Check holds the outcome: Y passes, N fails. The list
    // keeps the order of the calls, so index 1 is "Quiet" and index 2 "Name missing".
    auto addCheck = [page](TQyrCheckType AType, const QString& ACaption, const QString& ACheck) {
        auto check = std::make_shared<TQyrCheck>();
        check->CheckType = AType;
        check->Condition = QStringLiteral("Y");
        check->Caption = ACaption;
        check->Check = ACheck;
        page->CheckList.AddObject(ACaption, check);
    };
    addCheck(TQyrCheckType::ctWarning, QStringLiteral("Price low"), QStringLiteral("N"));
    addCheck(TQyrCheckType::ctAutomatic, QStringLiteral("Quiet"), QStringLiteral("N"));
    addCheck(TQyrCheckType::ctError, QStringLiteral("Name missing"), QStringLiteral("Y"));

    Frm()->PageStatus(page, TQyrGridStatus::gsChanged);
    // Two checks fail, but only the warning is listed. The automatic one just sets its Failed
    // mark, and neither of them keeps the page from staying in gsChanged.
    EXPECT_EQ(Frm()->PageFailed(), QStringList{QStringLiteral("- Price low\r\n")});
    EXPECT_TRUE(button->Enabled);   // still gsChanged
    EXPECT_FALSE(Frm()->Tree()->Enabled);
    EXPECT_TRUE(Frm()->CheckMemo()->Visible);
    EXPECT_EQ(Frm()->CheckMemo()->Lines(), QStringList{QStringLiteral("- Price low")});

    // Now the check of type error fails too. That alone moves the page on to gsCheckFailed, for
    // which the button's "c" does not stand.
    page->CheckList.ObjectAs<TQyrCheck>(2)->Check = QStringLiteral("N");
    Frm()->PageStatus(page, TQyrGridStatus::gsChanged);
    EXPECT_EQ(Frm()->PageFailed().size(), 2);
    EXPECT_FALSE(button->Enabled);  // gsCheckFailed
    EXPECT_TRUE(page->CheckList.ObjectAs<TQyrCheck>(1)->Failed);

    // While paused the page keeps the status it was given, so the button is on although the error
    // check would still fail.
    Frm()->SetPageCheckPause(true);
    Frm()->PageStatus(page, TQyrGridStatus::gsChanged);
    EXPECT_TRUE(button->Enabled);
    Frm()->SetPageCheckPause(false);
    Frm()->PageStatus(page, TQyrGridStatus::gsBrowse);
    EXPECT_TRUE(Frm()->Tree()->Enabled);
    EXPECT_FALSE(button->Enabled);
}

TEST_F(FrmClient, SegmentButtonQueuesItsCommandOnlyOnYes)
{
    Run(QStringLiteral("#frm"));
    TQyrPageButton button;
    TQyrPageParents parents;
    parents.SegButton = &button;
    button.LineP = QStringLiteral("c=Go cmd=\"#cout c=go\" cnf=\"Really?\"");
    Ui.Answer(QStringList{QStringLiteral("N"), QStringLiteral("Y")});
    // The first answer is No, so nothing may be queued. The second click gets Yes, and its command
    // is put on the root's timer list instead of being run at once.
    Frm()->PageSegButtonClick(parents);
    EXPECT_TRUE(Root->TimerCommandList().isEmpty());
    Frm()->PageSegButtonClick(parents);
    EXPECT_EQ(Root->TimerCommandList(), QStringList{QStringLiteral("#cout c=go")});
    EXPECT_EQ(Asked().size(), 2);
    EXPECT_TRUE(Asked()[0].endsWith(QStringLiteral("|Really?")));
    // Without cnf there is no question, so the number asked stays at 2 while the list grows.
    button.LineP = QStringLiteral("cmd=#next");
    Frm()->PageSegButtonClick(parents);
    EXPECT_EQ(Root->TimerCommandList().size(), 2);
    EXPECT_EQ(Asked().size(), 2);
}

TEST_F(FrmClient, ChangeCommandRunsOnceWithItsMarkers)
{
    TQyrSimpleGrid* grid = GridPage();
    // Column 2, row 1: another cell in the row that is edited below. Its column gets a change
    // command of its own, which must not run when #toggle changes it from inside the first
    // command.
    Var->Cell = grid->GetDataCells(2, 1);
    // The change command edits another cell: no second AfterEdit.
    grid->Columns()->Item(0)->CellChangeCommand =
        QStringLiteral("#srv_ops z=$PAGE(changerow,10)\n#srv_ops z=$PAGE(changecol,100)\n#toggle");
    grid->Columns()->Item(2)->CellChangeCommand = QStringLiteral("#srv_ops z=7");
    // Column 0 of row 1 is edited, and the arguments are added to the markers: 1 + 10 gives 11 and
    // 0 + 100 gives 100. A 7 in the list would mean that the inner edit had started its own
    // command.
    grid->GetDataCells(0, 1)->ToggleBool();
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList({"11", "100"}));
    EXPECT_EQ(grid->GetDataCells(2, 1)->Text(), QStringLiteral("Y"));
    // Outside a change command the marker is back at -1.
    EXPECT_EQ(Fn(QStringLiteral("$PAGE(changerow)")), QStringLiteral("-1"));
    // The handler is attached again: an edit of its own runs its command.
    grid->GetDataCells(2, 0)->ToggleBool();
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList({"11", "100", "7"}));
    // A change command that builds a new form frees the page it came from.
    grid->Columns()->Item(1)->CellChangeCommand = QStringLiteral("#frm y=page\n#srv_ops z=5");
    // The grid and its cells are gone once this returns, because the command's #frm replaced the
    // page. What follows therefore asks the module for the new page and no longer uses grid.
    grid->GetDataCells(1, 0)->ToggleBool();
    EXPECT_EQ(Of(QStringLiteral("ops")).last(), QStringLiteral("5"));
    EXPECT_EQ(Frm()->Page()->PrimaryDivs()->Count(), 0);
}

TEST_F(FrmClient, CellCalcAndCciReadTheCalculatedCell)
{
    TQyrSimpleGrid* grid = GridPage();
    // The column was made for bool values and has to become text before it can hold 95 and 75.
    grid->Columns()->Item(1)->SetCellType(QyrPageCellType::ctText);
    grid->GetDataCells(1, 0)->SetText(QStringLiteral("95"));
    grid->GetDataCells(1, 1)->SetText(QStringLiteral("75"));
    // In a calculation "!" stands for the value of the cell itself, so one command text gives each
    // cell its own colour: 95 is red, 75 yellow.
    grid->GetDataCells(1, 0)->SetCellColorCommand(QStringLiteral("$CCI(!,H,90,70)"));
    grid->GetDataCells(1, 1)->SetCellColorCommand(QStringLiteral("$CCI(!,H,90,70)"));
    grid->GetDataCells(0, 0)->SetCommand(QStringLiteral("$CCI(10,H,90)-$PAGE(x)"));
    Frm()->Page()->RecalcCells();
    // Both functions in the command are replaced: 10 lies below 90 and gives "none", and $PAGE(x)
    // gives the page's name.
    EXPECT_EQ(grid->GetDataCells(0, 0)->Text(), QStringLiteral("none-Orders"));
    // Outside a calculation "!" is a text that counts as 0.
    EXPECT_EQ(Fn(QStringLiteral("$CCI(!,L,0)")), QStringLiteral("red"));
    // The colour came from the calculated cell's own value.
    TQyrPageParents p = grid->GetDataCells(1, 0)->Parents();
    QString text;
    bool abort = false;
    grid->GetDataCells(1, 0)->SetCellColorCommand(QStringLiteral("$CCI(!,H,90,70)"));
    // Calls the page's event handler directly to read the colour name; text serves as the output,
    // and abort must stay false for a calculation that succeeds.
    Frm()->PageCellCalc(p, text, abort, QStringLiteral("$CCI(!,H,90,70)"), false);
    EXPECT_EQ(text, QStringLiteral("red"));
    p = grid->GetDataCells(1, 1)->Parents();
    Frm()->PageCellCalc(p, text, abort, QStringLiteral("$CCI(!,H,90,70)"), false);
    EXPECT_EQ(text, QStringLiteral("yellow"));
    EXPECT_FALSE(abort);
}

TEST_F(FrmClient, HeaderPlusQueuesTheAddCommand)
{
    Run(QStringLiteral("#frm"));
    // A grid of its own is enough, since the handler reads the command from the grid named in the
    // parents record.
    TQyrSimpleGrid grid(nullptr);
    grid.AddCommand = QStringLiteral("#add_row");
    TQyrPageParents p;
    p.SimpleGrid = &grid;
    Frm()->Page()->OnHeaderButtonClickedEvent(p, u'+');
    EXPECT_EQ(Root->TimerCommandList(), QStringList{QStringLiteral("#add_row")});
    // A button character the handler does not know is ignored and queues nothing.
    Frm()->PageHeaderButtonClicked(p, u'Q');
    EXPECT_EQ(Root->TimerCommandList().size(), 1);
    // The page layout has no header buttons.
    Run(QStringLiteral("#frm y=page"));
    // The event itself is left unset in this layout, so it has to be tested before it is called.
    EXPECT_FALSE(Frm()->Page()->OnHeaderButtonClickedEvent);
}

TEST_F(FrmClient, FailingLiveLookupIsNotAskedAgainForThatCell)
{
    TQyrSimpleGrid* grid = GridPage();
    TQyrComboHelper helper;
    // The first line counts the attempts in the "ops" log, the second makes each of them fail.
    helper.SetCommand(QStringLiteral("#srv_ops z=1\n#log y=E c=broken"));
    TQyrSgCell* a = grid->GetDataCells(1, 0);
    TQyrSgCell* b = grid->GetDataCells(1, 1);
    Frm()->PageFillLookupLive(Frm()->Page(), &helper, a);
    EXPECT_TRUE(a->LLException());
    // The failure was noted at the cell, so this call does not run the command again and the count
    // stays 1.
    Frm()->PageFillLookupLive(Frm()->Page(), &helper, a);
    EXPECT_EQ(Of(QStringLiteral("ops")).size(), 1);
    // Same helper, other cell: the mark belongs to the cell, so the command gets a new try and the
    // count becomes 2.
    Frm()->PageFillLookupLive(Frm()->Page(), &helper, b);
    EXPECT_EQ(Of(QStringLiteral("ops")).size(), 2);
    EXPECT_TRUE(b->LLException());
}

TEST_F(FrmClient, LiveLookupFillsFromACategoryList)
{
    TQyrSimpleGrid* grid = GridPage();
    auto colors = std::make_shared<TQyrStringList>();
    // Each entry is key=caption: the captions are what is offered, and GetCaptionGuid finds
    // "Green" by its key "g".
    colors->Add(QStringLiteral("r=Red"));
    colors->Add(QStringLiteral("g=Green"));
    Var->Categories.AddObject(QStringLiteral("colors"), colors);
    TQyrComboHelper helper;
    // y and k are matched without regard to case: "KAT" is accepted as "kat" is below, and
    // "Colors" finds the list stored as "colors". n is the number of the category list.
    helper.SetCommand(QStringLiteral("#grd_lookuplivefill y=KAT n=2 k=Colors"));
    Frm()->PageFillLookupLive(Frm()->Page(), &helper, grid->GetDataCells(1, 0));
    EXPECT_EQ(helper.Captions(), QStringList({"Red", "Green"}));
    EXPECT_EQ(helper.GetCaptionGuid(QStringLiteral("g")), QStringLiteral("Green"));
    EXPECT_TRUE(helper.Filled());
    // The mark is taken back before each new fill, so that the checks below show what that fill
    // did.
    helper.SetFilled(false);
    helper.SetCommand(QStringLiteral("#grd_lookuplivefill y=kat n=2 k=sizes"));
    Frm()->PageFillLookupLive(Frm()->Page(), &helper, grid->GetDataCells(1, 0));
    // A list name that does not exist empties the helper and still counts as a fill; the old
    // captions must not stay.
    EXPECT_EQ(helper.Count(), 0);
    EXPECT_TRUE(helper.Filled());
    // The SQL buffer is used up also when cnd says no fill.
    helper.SetFilled(false);
    helper.SetCommand(QStringLiteral("#grd_lookuplivefill n=3 cnd=N"));
    Frm()->PageFillLookupLive(Frm()->Page(), &helper, grid->GetDataCells(1, 0));
    // Buffer 3 was taken although cnd=N stopped the fill, so a later command cannot find its
    // statement there.
    EXPECT_EQ(Db->SqlTaken, QList<int>{3});
    EXPECT_FALSE(helper.Filled());
    // Outside a fill nothing is filled, and #grd_lookupliveclear marks the
    // page's lists unfilled.
    Run(QStringLiteral("#grd_lookuplivefill y=kat n=2 k=colors"));
    // Shared with the module, so the test can still look at the helper while the module holds it.
    // #page then drops the module's share, as the count of 0 shows.
    auto kept = std::make_shared<TQyrComboHelper>();
    kept->SetFilled(true);
    Frm()->AddGridObjectList(kept);
    Run(QStringLiteral("#grd_lookupliveclear"));
    EXPECT_FALSE(kept->Filled());
    Run(QStringLiteral("#page"));
    EXPECT_EQ(Frm()->GridObjectCount(), 0);
}

TEST_F(FrmClient, TextLineGoesToTheCurrentSegmentUnreplaced)
{
    TQyrSimpleGrid* grid = GridPage();
    // No segment is current yet, because GridPage adds its own without telling the module. The
    // line is dropped without an error and is missing from the list at the end.
    Run(QStringLiteral("#text_line nothing yet"));
    TQyrPageSegment* seg = grid->Segment();
    Frm()->SetLastSeg(seg);
    seg->SetSegmentType(TQyrPageSegmentType::stText);
    Run(QStringLiteral("#text_line Total: $PAGE(x)\n#textline second"));
    EXPECT_EQ(seg->Lines(), QStringList({"Total: $PAGE(x)", "second"}));
}

TEST_F(FrmClient, CellButtonAndLinkRunTheirCommands)
{
    TQyrSimpleGrid* grid = GridPage();
    // The command belongs to the column, the event to a cell: the parents record leads from one to
    // the other.
    grid->Columns()->Item(0)->CellCommand = QStringLiteral("#srv_ops z=3");
    Frm()->PageCellButton(grid->GetDataCells(0, 1)->Parents());
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("3")});
    // The link's command has its functions replaced before it runs.
    Frm()->PageLinkClick(grid->GetDataCells(0, 1)->Parents(), QStringLiteral("#srv_ops z=$CCI(95,H,90)"));
    EXPECT_EQ(Of(QStringLiteral("W")).size(), 0);
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList({"3", "1"}));  // z=red is no number
    // A clicked link runs on the page's next tick; $PAGE(link) gives its value.
    Frm()->Page()->LinkClick(grid->GetDataCells(0, 0)->Parents(), QStringLiteral("#srv_ops z=6"), QStringLiteral("L-17"));
    EXPECT_EQ(Of(QStringLiteral("ops")).size(), 2);
    // No event loop runs here, so the page's timer is driven by hand until it stops. Before the
    // first tick the count was still 2.
    while (Frm()->Page()->TimerActive())
        Frm()->Page()->tick();
    EXPECT_EQ(Of(QStringLiteral("ops")).last(), QStringLiteral("6"));
    EXPECT_EQ(Fn(QStringLiteral("$PAGE(LINK)")), QStringLiteral("L-17"));
}

// ---------------------------------------------------------------------------
// Controls

TEST_F(FrmClient, ButtonsTakeGlyphsCaptionsAndCommands)
{
    // The first button gets its sign and the width 30 from y, the second sets every property
    // itself, and the third has no caption and must show the fixed fallback text.
    Run(QStringLiteral("#frm\n#btn y=pdf s=#one\n#button c=Go w=90 s=#s cmd=#cmd se=C nl=Y h=Hint p=f\n#btn cmd=#cmd"));
    ASSERT_EQ(Frm()->ControlCount(), 3);
    const TQyrFormControl& pdf = Frm()->Control(0);
    EXPECT_TRUE(pdf.Icon);
    EXPECT_EQ(pdf.Caption, QString(QChar(0xF1C1)));
    EXPECT_EQ(pdf.Width, 30);
    // Without p a button goes to the page's side; p=f puts the next one beside the tree.
    EXPECT_EQ(pdf.Dock, TQyrFormDock::fdPagePane);
    const TQyrFormControl& go = Frm()->Control(1);
    EXPECT_FALSE(go.Icon);
    EXPECT_EQ(go.Caption, QStringLiteral("Go"));
    EXPECT_EQ(go.Width, 90);
    EXPECT_EQ(go.Button.Command, QStringLiteral("#s"));  // s wins over cmd
    EXPECT_EQ(go.Button.StatusEnabled, QStringLiteral("c"));
    EXPECT_EQ(go.Button.Right, QyrRight::brWrite);
    EXPECT_TRUE(go.NewRow);
    EXPECT_EQ(go.Hint, QStringLiteral("Hint"));
    EXPECT_EQ(go.Dock, TQyrFormDock::fdTreePane);
    EXPECT_EQ(Frm()->Control(2).Caption, QStringLiteral("(Caption fehlt)"));
    EXPECT_EQ(Frm()->Control(2).Button.Command, QStringLiteral("#cmd"));
    EXPECT_EQ(Views().Controls.size(), 3u);

    // A click runs the command in the root.
    Run(QStringLiteral("#frm\n#btn c=Count s=\"#srv_ops z=4\""));
    // The handler runs the command at once, unlike a segment button, which queues it.
    Frm()->Control(0).OnClick();
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("4")});

    // Docks by layout.
    EXPECT_THROW(Run(QStringLiteral("#btn p=x c=y")), EQyrError);
    // That the line raises was checked just above; this second run is there to compare the end of
    // the message.
    try {
        Run(QStringLiteral("#btn p=x c=y"));
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("AddButton, Parent not found: x"))) << e.what();
    }
    Run(QStringLiteral("#frm y=page\n#btn p=x c=y\n#edt n=a p=q"));
    // This layout has a single place for controls, so the same p that raised beside a tree is
    // accepted and has no effect.
    EXPECT_EQ(Frm()->Control(1).Dock, TQyrFormDock::fdSingle);
    Run(QStringLiteral("#frm y=console ncd=Y"));
    // The console layout offers no place at all, and even a label raises.
    EXPECT_ANY_THROW(Run(QStringLiteral("#lbl c=x")));
    Run(QStringLiteral("#frm\n#btn cnd=N c=x\n#chk cnd=N\n#edt cnd=N"));
    EXPECT_EQ(Frm()->ControlCount(), 0);
}

TEST_F(FrmClient, EditsAndCheckBoxesAnswerEdt)
{
    // The controls are numbered in the order of the script: 0 name, 1 paid, 2 open, 3 shown, 4 the
    // label. The checks below depend on that order.
    Run(QStringLiteral("#frm\n#edt n=Name z=Anna w=120 l=20 cy=u y=date\n#chk n=Paid z=Y c=Paid\n#chk n=Open\n"
                       "#edt n=Shown lbl=Y z=x\n#lbl c=Label"));
    EXPECT_EQ(Fn(QStringLiteral("$EDT(NAME)")), QStringLiteral("Anna"));
    EXPECT_EQ(Fn(QStringLiteral("$EDT(paid)")), QStringLiteral("Y"));
    // A check box without z starts unchecked and answers N, while a name nobody has gives an empty
    // text.
    EXPECT_EQ(Fn(QStringLiteral("$EDT(Open)")), QStringLiteral("N"));
    EXPECT_EQ(Fn(QStringLiteral("[$EDT(nobody)]")), QStringLiteral("[]"));
    EXPECT_EQ(Fn(QStringLiteral("[$EDT()]")), QStringLiteral("[]"));
    const TQyrFormControl& name = Frm()->Control(0);
    // Names are kept in lower case, which lets $EDT(NAME) find a control written as Name.
    EXPECT_EQ(name.Name, QStringLiteral("name"));
    EXPECT_EQ(name.Dock, TQyrFormDock::fdTreePane);
    EXPECT_EQ(name.MaxLength, 20);
    EXPECT_EQ(name.CharCase, TQyrCharCase::ccUpperCase);
    EXPECT_EQ(name.Edit.DataType, QyrPageCellType::ctDate);
    EXPECT_EQ(name.Style, QStringLiteral("editstyle"));
    EXPECT_FALSE(name.ReadOnly);
    // lbl=Y makes an edit that cannot be typed in and has the transparent style; #lbl gives such a
    // read-only control directly.
    EXPECT_TRUE(Frm()->Control(3).ReadOnly);
    EXPECT_EQ(Frm()->Control(3).Style, QStringLiteral("transparentedit"));
    EXPECT_TRUE(Frm()->Control(4).ReadOnly);
    EXPECT_EQ(Frm()->Control(4).Edit.Text, QStringLiteral("Label"));
    // What a person types is read back.
    Frm()->Control(0).Edit.Text = QStringLiteral("Bert");
    Frm()->Control(1).CheckBox.Checked = false;
    EXPECT_EQ(Fn(QStringLiteral("$EDT(name)-$EDT(PAID)")), QStringLiteral("Bert-N"));
    // Edits are enabled only while the page browses.
    Frm()->PageStatus(Frm()->Page(), TQyrGridStatus::gsChanged);
    // The values must not change under an edited page; returning to gsBrowse unlocks them again.
    EXPECT_FALSE(Frm()->Control(0).Enabled);
    Frm()->PageStatus(Frm()->Page(), TQyrGridStatus::gsBrowse);
    EXPECT_TRUE(Frm()->Control(0).Enabled);
    // #frm clears them.
    Run(QStringLiteral("#frm"));
    EXPECT_EQ(Fn(QStringLiteral("[$EDT(name)]")), QStringLiteral("[]"));
}

TEST_F(FrmClient, DocksFlowAfterTheCommandAndHintsShow)
{
    Run(QStringLiteral("#frm\n#chk n=a\n#edt n=b"));
    EXPECT_EQ(Views().Calls.count(QStringLiteral("docks")), 1);  // the layout's docks
    Run(QStringLiteral("#chk n=c"));
    EXPECT_EQ(Views().Calls.count(QStringLiteral("docks")), 1);  // check boxes and edits wait
    Run(QStringLiteral("#btn c=x h=Saves"));
    // The button lays the docks out again, which also places the check boxes and edits that were
    // waiting.
    EXPECT_EQ(Views().Calls.count(QStringLiteral("docks")), 2);
    // Index 3 is the button: the controls a, b and c came before it.
    Frm()->HintMouseEnter(Frm()->Control(3).Hint);
    EXPECT_EQ(Views().HintText, QStringLiteral("Saves"));
    Frm()->HintMouseLeave();
    EXPECT_EQ(Views().HintText, QString());
    Frm()->HintMouseEnter(QString());
    // The one empty hint comes from leaving the button. Entering a control without a hint sends
    // nothing to the views, or there would be two.
    EXPECT_EQ(Views().Calls.count(QStringLiteral("hint ")), 1);
    TQyrPageButton pageButton;
    pageButton.Hint = QStringLiteral("Page hint");
    Frm()->Page()->OnHintMouseEnter(&pageButton);
    EXPECT_EQ(Views().HintText, QStringLiteral("Page hint"));
}

TEST_F(FrmClient, ReturnToTheTabRunsTheRefreshCommandWithRar)
{
    // prc names the command to run, but without rar=Y on #page a return to the tab does nothing
    // with it.
    Run(QStringLiteral("#frm y=page prc=\"#srv_ops z=9\"\n#page"));
    Root->Return2Tab();
    EXPECT_TRUE(Of(QStringLiteral("ops")).isEmpty());
    Run(QStringLiteral("#page rar=Y"));
    Root->Return2Tab();
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("9")});
    // With a tree, the selected node's selection command; none selected, nothing.
    Run(QStringLiteral("#frm\n#page rar=Y"));
    // Nothing is selected yet, so this return adds no entry; the 8 comes from the one after the
    // selection.
    Root->Return2Tab();
    TQyrTreeNode* node = Frm()->Tree()->Root().AddNode();
    node->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("sel"), QStringLiteral("#srv_ops z=8"));
    // Selects without running the node's command. Otherwise 8 would appear twice in the list
    // below.
    Frm()->Tree()->SilentTreeSelect(node);
    Root->Return2Tab();
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList({"9", "8"}));
}

TEST_F(FrmClient, MessagesAndTheProgressDialog)
{
    Run(QStringLiteral("#frm\n#msg c=\"Done $PAGE(x)\"\n#message cnd=N c=no"));
    // The page has no name, so $PAGE(x) is empty and the text ends after the blank. The part
    // before the bar, the title, is empty too.
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("message")), QStringList{QStringLiteral("|Done ")});

    // Code stored under a name, which cmd= then calls. "steps" moves the counter twice and logs
    // one amount between.
    Commands.insert(QStringLiteral("steps"), QStringLiteral("#progress c=Row\n#srv_ops z=$PAGE(x)\n#progress c=Row"));
    Commands.insert(QStringLiteral("nested"), QStringLiteral("#progress_dlg title=Inner cmd=steps"));
    Commands.insert(QStringLiteral("fails"), QStringLiteral("#progress c=Row\n#log y=E c=broken"));
    // The first #progress has no dialog open and is ignored: the counter reads 2 after the two
    // calls in "steps", not 3.
    Run(QStringLiteral("#progress c=outside\n#progress_dlg title=Load max=10 c=Start cmd=steps"));
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("progress")), QStringList{QStringLiteral("Load|10")});
    EXPECT_EQ(Frm()->ProgressText(), QStringLiteral("Row 2 / 10"));
    EXPECT_FALSE(Frm()->ProgressOpen());
    EXPECT_FALSE(Ui.ProgressOpen());
    Run(QStringLiteral("#progress_dlg cmd=steps"));
    // Without max the text shows the count alone.
    EXPECT_EQ(Frm()->ProgressText(), QStringLiteral("Row 2"));
    // A second dialog inside the first does nothing.
    Run(QStringLiteral("#progress_dlg title=Outer cmd=nested"));
    // Load, the untitled one and Outer make three. Inner was not opened and its command not run
    // either, since the progress text is still empty.
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("progress")).size(), 3);
    EXPECT_EQ(Frm()->ProgressText(), QString());
    // An error in the command still closes the dialog and clears the abort flag.
    Root->SetProgressAborted(true);
    EXPECT_ANY_THROW(Run(QStringLiteral("#progress_dlg cmd=fails")));
    EXPECT_FALSE(Frm()->ProgressOpen());
    EXPECT_FALSE(Ui.ProgressOpen());
    EXPECT_FALSE(Root->ProgressAborted());
    // An abort runs acmd after the command.
    Commands.insert(QStringLiteral("aborts"), QStringLiteral("#srv_ops z=1\n#abort_now"));
    Commands.insert(QStringLiteral("after"), QStringLiteral("#srv_ops z=2"));
    Var->OnLine = [this](const QString& AKeyword) {
        if (AKeyword == QLatin1String("#abort_now"))
            Ui.AbortProgress();
    };
    Lines.clear();
    // The first dialog logs 1, is aborted and runs "after", which logs 2. The second runs to its
    // end and logs 1, as $PAGE(x) is empty, and acmd must not follow.
    Run(QStringLiteral("#progress_dlg cmd=aborts acmd=after\n#progress_dlg cmd=steps acmd=after"));
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList({"1", "2", "1"}));
}

TEST_F(FrmClient, EditAndCheckNeedAName)
{
    Run(QStringLiteral("#frm"));
    EXPECT_ANY_THROW(Run(QStringLiteral("#chk c=x")));
    EXPECT_ANY_THROW(Run(QStringLiteral("#edit z=x")));
    // Both keywords refuse a missing n with a text of their own, and no half-made control may stay
    // in the list.
    EXPECT_EQ(Of(QStringLiteral("E")), QStringList({"#check Name n missed", "#edit name n missed"}));
    EXPECT_EQ(Frm()->ControlCount(), 0);
}

// ---------------------------------------------------------------------------
// Loaders

// A loader that only says what it is told and records being stopped.
class TStandInLoader : public IQyrFormLoader
{
public:
    // The answers are fixed at construction, so a test decides each case by the flags it passes;
    // ASegment marks a loader that belongs to a segment.
    TStandInLoader(bool AFinished, QString ACommand, bool ASegment = false)
        : FFinished(AFinished), FCommand(std::move(ACommand)), FSegment(ASegment)
    {
    }
    bool Finished() const override { return FFinished; }
    QString ReadyCommand() const override { return FCommand; }
    bool IsSegmentLoader() const override { return FSegment; }
    // Stop and Join write to one list, which makes their order visible.
    void Stop() override { Calls << QStringLiteral("stop"); }
    void Join() override { Calls << QStringLiteral("join"); }
    QStringList Calls;

private:
    bool FFinished;
    QString FCommand;
    bool FSegment;
};

TEST_F(FrmClient, LoadersRunTheirReadyCommandAndAreJoinedAtTheEnd)
{
    // One loader for each case: finished with a command, not finished, a bare number as command,
    // one that belongs to a segment, and one that does not report back at all.
    TStandInLoader done(true, QStringLiteral("#srv_ops z=2"));
    TStandInLoader unfinished(false, QStringLiteral("#srv_ops z=3"));
    TStandInLoader numbered(true, QStringLiteral("7"));
    TStandInLoader segment(true, QStringLiteral("#srv_ops z=4"), true);
    TStandInLoader running(true, QString());
    for (TStandInLoader* l : {&done, &unfinished, &numbered, &segment, &running})
        Frm()->AddLoader(l);
    for (TStandInLoader* l : {&done, &unfinished, &numbered, &segment})
        Frm()->LoaderDone(l);
    Frm()->LoaderDone(&done);  // not listed any more: nothing
    // Only the first command ran. An unfinished loader, a number and a segment's loader are taken
    // off the list without running anything.
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(Frm()->LoaderCount(), 1);
    // Ends the module while one loader is still listed. It must be told to stop before it is
    // joined, or the join could wait for work nobody ended. The loaders belong to the test and
    // outlive the module.
    Root.reset();
    EXPECT_EQ(running.Calls, QStringList({"stop", "join"}));
    EXPECT_TRUE(done.Calls.isEmpty());
}

// ---------------------------------------------------------------------------
// Functions on the tree

TEST_F(FrmClient, FndReadsTheNodeOrItsAncestors)
{
    Run(QStringLiteral("#frm"));
    TQyrTree* tree = Frm()->Tree();
    TQyrTreeNode* parent = tree->Root().AddNode();
    parent->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("city"), QStringLiteral("Berlin"));
    TQyrTreeNode* child = parent->AddNode();
    child->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("name"), QStringLiteral("Anna"));
    // No node is selected yet, so the third argument is returned although a city exists in the
    // tree.
    EXPECT_EQ(Fn(QStringLiteral("$FND(s,city,none)")), QStringLiteral("none"));
    tree->SilentTreeSelect(child);
    // The selected node has no city of its own, so the search goes up and finds the parent's.
    EXPECT_EQ(Fn(QStringLiteral("$FND(s,city,none)")), QStringLiteral("Berlin"));
    EXPECT_EQ(Fn(QStringLiteral("$FND(sel,name)")), QStringLiteral("Anna"));
    // sp begins at the parent, and the name is stored only at the child below it. spp begins one
    // level higher, where the city is out of reach as well.
    EXPECT_EQ(Fn(QStringLiteral("$FND(sp,name,none)")), QStringLiteral("none"));
    EXPECT_EQ(Fn(QStringLiteral("$FND(spp,city,none)")), QStringLiteral("none"));
    // The first argument is case-sensitive: a capital S is not taken for s.
    EXPECT_EQ(Fn(QStringLiteral("$FND(S,city,none)")), QStringLiteral("none"));
    EXPECT_ANY_THROW(Fn(QStringLiteral("$FND(s)")));
}

TEST_F(FrmClient, FilterRunsTheStatementAndSelectsTheFirstMatch)
{
    // flt is kept with the form, and #filter runs it; the amount 5 in the log shows that it did.
    Run(QStringLiteral("#frm flt=\"#srv_ops z=5\""));
    TQyrTree* tree = Frm()->Tree();
    TQyrTreeNode* a = tree->Root().AddNode();
    TQyrTreeNode* a1 = a->AddNode();
    TQyrTreeNode* b = tree->Root().AddNode();
    for (TQyrTreeNode* n : {a, a1, b})
        n->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("id"), n == a ? QStringLiteral("1") : QStringLiteral("2"));
    // The selected node supplies the value to look for: b has the id 2. In tree order a comes
    // first with 1, then a1 with 2, so a1 is chosen before b.
    tree->SilentTreeSelect(b);
    Run(QStringLiteral("#filter f=id o=Y"));
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(tree->Selected(), a1);
    EXPECT_TRUE(a1->Opened());
}

TEST_F(FrmClient, DlgYesNoAsksThroughTheForm)
{
    Ui.Answer(QStringList{QStringLiteral("Y"), QStringLiteral("N")});
    EXPECT_EQ(Fn(QStringLiteral("$DLG_YESNO(T,Go on?)")), QStringLiteral("Y"));
    EXPECT_EQ(Fn(QStringLiteral("$DLG_YESNO(T,Go on?)")), QStringLiteral("N"));
    EXPECT_EQ(Asked(), QStringList({"T|Go on?", "T|Go on?"}));
    // The text of the question is required; a title alone raises.
    EXPECT_ANY_THROW(Fn(QStringLiteral("$DLG_YESNO(T)")));
}

TEST_F(FrmClient, XgrdCalcNamesTheMissingArgument)
{
    GridPage();
    // A second segment in the category that GridPage made. The function finds it by its name
    // without regard to case, as CROSS shows below.
    TQyrPageSegment* seg = Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments()->Add();
    seg->SetSegmentType(TQyrPageSegmentType::stXGrid);
    seg->SegmentName = QStringLiteral("cross");
    // An unknown segment gives an empty text, while a segment that is found but called with five
    // arguments raises and names the sixth.
    EXPECT_EQ(Fn(QStringLiteral("[$XGRD_CALC(nothing,a,b,c)]")), QStringLiteral("[]"));
    EXPECT_ANY_THROW(Fn(QStringLiteral("$XGRD_CALC(CROSS,a,b,c,d)")));
    EXPECT_EQ(Of(QStringLiteral("E")).value(0), QStringLiteral("$XGRD_CALC: argument 6 (flag) missing"));
}

}  // namespace

TEST_F(FrmClient, DialogRunsItsCommandAndHandsIniAndResultBack)
{
    // The command runs inside the dialog: it builds a form, answers the text handed in, sets the
    // result and goes on. The #srv_ops after #dlg_close shows that closing does not end the
    // script.
    Commands.insert(QStringLiteral("pick"),
                    QStringLiteral("#frm y=page\n#btn c=OK s=ok_cmd\n#ini_answer\n#dlg_close z=OK\n#srv_ops z=7"));
    Var->GetIni(2)->WriteString(QStringLiteral("In"), QStringLiteral("v"), QStringLiteral("hello"));
    // Only the width is stored, so the bounds below mix it with the default height: 500 by 400.
    // Closing then saves both.
    Settings.WriteInteger(QStringLiteral("DlgPick"), QStringLiteral("Width"), 500);
    Run(QStringLiteral("#frm\n#dlg title=Pick cmd=pick ini=2 n=res d=DlgPick y=Choose"));
    // The result goes to n, buffer 2 comes back with what the dialog left in
    // its buffer 1; the lines after #dlg_close still run.
    EXPECT_EQ(Var->Vars.value(QStringLiteral("res")), QStringLiteral("OK"));
    EXPECT_EQ(Var->GetIni(2)->ReadString(QStringLiteral("Out"), QStringLiteral("seen"), QString()),
              QStringLiteral("hello"));
    EXPECT_EQ(Of(QStringLiteral("ops")), QStringList{QStringLiteral("7")});
    // Its own form on the desk; the caller's form stays as it was.
    const QStringList calls = Views().Calls.mid(Views().Calls.indexOf(QStringLiteral("dialog Pick")), 4);
    EXPECT_EQ(calls, QStringList({"dialog Pick", "dialog bounds 10 10 500 400",
                                  "dialog closed: clear, page, control OK, docks", "dialog saved 10 10 500 400"}));
    // The dialog built a page layout for itself; the caller must still have its tree and page.
    EXPECT_EQ(Views().Layout, TQyrFormLayout::flTreePage);
    EXPECT_EQ(Settings.ReadInteger(QStringLiteral("DlgPick"), QStringLiteral("Height"), 0), 400);
    // With n given the result goes there alone and not into the variable "result" as well.
    EXPECT_TRUE(Var->Vars.value(QStringLiteral("result")).isEmpty());

    // Without #dlg_close the dialog is shown and gives the empty result; a
    // slot number as n takes it; without d a section of its own is made.
    Commands.insert(QStringLiteral("plain"), QStringLiteral("#frm y=page\n#btn c=Info"));
    Views().Calls.clear();
    // Slot 3 is filled first, so that the empty value read back proves it was written and not just
    // unset.
    Run(QStringLiteral("#setval n=3 z=x\n#dlg cmd=plain n=3"));
    EXPECT_TRUE(Views().Calls.contains(QStringLiteral("dialog shown: clear, page, control Info, docks")))
        << Views().Calls.join(u'|').toStdString();
    EXPECT_EQ(Root->GetValues(3), QString());
    QStringList sections;
    Settings.ReadSections(sections);
    // DlgPick from the first dialog and one section made for the dialog without d.
    EXPECT_EQ(sections.size(), 2);
}

TEST_F(FrmClient, DialogErrorsReachTheCallersLogAndEndTheLine)
{
    // An unknown command builds nothing and the dialog shows; an error in the
    // command is logged once, in the caller's log, and ends the #dlg line.
    Run(QStringLiteral("#dlg title=Empty cmd=nothing_here n=res"));
    // Nothing follows the colon because the unknown command built no form.
    EXPECT_TRUE(Views().Calls.contains(QStringLiteral("dialog shown: ")));
    Commands.insert(QStringLiteral("broken"), QStringLiteral("#frm y=page\n#log y=E c=broken"));
    Lines.clear();
    EXPECT_ANY_THROW(Run(QStringLiteral("#dlg title=Broken cmd=broken n=res\n#srv_ops z=9")));
    // One entry shows that the error is not logged a second time on its way to the caller. The
    // blanks at the end come from #log.
    EXPECT_EQ(Of(QStringLiteral("E")), QStringList{QStringLiteral("broken   ")});
    EXPECT_TRUE(Of(QStringLiteral("ops")).isEmpty());
    // #dlg_close outside a dialog closes the tab of its interpreter.
    int closed = 0;
    Root->OnClose = [&closed](TQyrCustomInterpreter*) { ++closed; };
    Run(QStringLiteral("#dlg_close cnd=N\n#dlg_close z=Done"));
    // Two #dlg_close lines but one close: cnd=N stops the first. Without n the result is stored in
    // the variable "result".
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Var->Vars.value(QStringLiteral("result")), QStringLiteral("Done"));
}
