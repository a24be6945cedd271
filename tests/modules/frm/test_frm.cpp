// The form module's worker keywords, server log and functions, driven through
// a root interpreter with a log handler that records every line.

#include "modules/frm/QyrFrmModule.h"

#include "data/QyrComboHelper.h"

#include "base/QyrError.h"
#include "tests/interp/ScriptRoot.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace QyrInterType;

namespace {

// Fixture that runs scripts through a root interpreter whose registered module is the form module.
// The tests read the recorded log lines back by kind with Of(), and the module's own server log
// with SrvLog().
class Frm : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        // The interpreter type belongs to the process, not to the root, and
        // KeywordsByInterpreterType switches it in mid-test. Each test therefore states the worker
        // type it starts from.
        SetProcessInterType(itSrvProc);
        StartRoot({QyrRegisterFrmModule});
    }

    // Gives null when another class sits under the name "frm"; the first test relies on that to
    // tell the real module from a placeholder.
    TQyrFrmModule* Module() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    // Hides the base fixture's Run. Errors leave here as exceptions, which the EXPECT_THROW below
    // needs.
    void Run(const QString& ACode) { Root->Execute(ACode, false); }
};

TEST_F(Frm, RegisteredInPlaceOfThePlaceholder)
{
    ASSERT_NE(Module(), nullptr);
    EXPECT_EQ(Module()->GetFormObject(TQyrFrmObject::foPage), nullptr);
    EXPECT_EQ(Module()->GetFrmComponent(QStringLiteral("PAGE")), nullptr);
}

TEST_F(Frm, CoutStampsTimeAndLabelUnlessWts)
{
    Run(QStringLiteral("#cout c=Hello\n#cout c=Hello wts=Y y=W\n#cout\n#cout c=\"two words\" y=W"));
    const QStringList out = Of(QStringLiteral("O"));
    ASSERT_EQ(out.size(), 4);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d   I   Hello$")).match(out[0]).hasMatch()) << out[0].toStdString();
    EXPECT_EQ(out[1], QStringLiteral("Hello"));
    EXPECT_TRUE(out[2].endsWith(QStringLiteral("   I   #cout, Parameter c empty"))) << out[2].toStdString();
    EXPECT_TRUE(out[3].endsWith(QStringLiteral("   W   two words"))) << out[3].toStdString();
    // y=W changes the label inside the text, not the kind of the log line, so nothing is recorded
    // as a warning.
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());
}

TEST_F(Frm, CndFalseDoesNothingButFrmIgnoresIt)
{
    // $CCI(1,H,5) gives "none" because 1 lies below the threshold 5, and that holds #srv_ops back
    // as N does. The last line shows the opposite: lhc takes effect in spite of cnd=N.
    Run(QStringLiteral("#cout c=x cnd=N\n#coutl text cnd=N\n#srv_ops z=4 cnd=$CCI(1,H,5)\n#frm cnd=N lhc=Y"));
    EXPECT_TRUE(Of(QStringLiteral("O")).isEmpty());
    EXPECT_TRUE(Of(QStringLiteral("ops")).isEmpty());
    EXPECT_TRUE(Root->LogHideCommand());
}

TEST_F(Frm, CoutlLogsTheRestReplacedAndTrimmed)
{
    // Outside a change the changed row is -1 and the argument is added to it, so -1 + 5 gives 4.
    // $PAGE(name) is empty without a page, and the blank left before it is trimmed.
    Run(QStringLiteral("#coutl changed row $PAGE(changerow,5) page $PAGE(name)"));
    EXPECT_EQ(Of(QStringLiteral("O")), QStringList{QStringLiteral("changed row 4 page")});
}

TEST_F(Frm, SrvOpsLogsItsAmount)
{
    // A missing amount and one that is no number both count as 1.
    Run(QStringLiteral("#srv_ops\n#srv_ops z=25\n#srv_ops z=abc"));
    EXPECT_EQ(Of(QStringLiteral("ops")), (QStringList{QStringLiteral("1"), QStringLiteral("25"), QStringLiteral("1")}));
}

TEST_F(Frm, LhcHidesCommandLinesUntilTheNextFrm)
{
    // Each line runs as code of its own because a (C) entry holds the whole code handed in. The
    // #form line is missing from the expected list too: hiding is still on when it is logged, and
    // ends once it runs.
    Run(QStringLiteral("#frm lhc=Y"));
    Run(QStringLiteral("#cout c=a wts=Y"));
    Run(QStringLiteral("#form"));
    Run(QStringLiteral("#cout c=b wts=Y"));
    EXPECT_EQ(Of(QStringLiteral("C")),
              (QStringList{QStringLiteral("#frm lhc=Y"), QStringLiteral("#cout c=b wts=Y")}));
    // The server log keeps the hidden command.
    EXPECT_TRUE(Module()->SrvLog().contains(QStringLiteral("(C)  #cout c=a wts=Y")));
}

TEST_F(Frm, DbgCopiesCodeLinesAndLogLinesAsD)
{
    // The #frm line itself is not copied, since debugging starts only when it has run. A copied
    // log line carries its kind in front, so "Hi" of kind O becomes "(O)  Hi".
    Run(QStringLiteral("#frm dbg=Y\n#cout c=Hi wts=Y"));
    EXPECT_EQ(Of(QStringLiteral("O")), QStringList{QStringLiteral("Hi")});
    EXPECT_EQ(Of(QStringLiteral("D")),
              (QStringList{QStringLiteral("#cout c=Hi wts=Y"), QStringLiteral("(O)  Hi")}));
    // Debug copies stay out of the server log.
    for (const QString& entry : Module()->SrvLog())
        EXPECT_FALSE(entry.startsWith(QStringLiteral("(D)"))) << entry.toStdString();
}

TEST_F(Frm, CoutFunctionGivesTheServerLog)
{
    // Three lines run as one code give a single (C) entry, followed by what each line logged.
    // $COUT() ends every entry with CR LF, the last one included.
    const QString code = QStringLiteral("#cout c=a wts=Y\n#srv_ops z=2\n#log y=W c=w");
    Run(code);
    EXPECT_EQ(Fn(QStringLiteral("$COUT()")), QStringLiteral("(C)  ") + code + QStringLiteral("\r\n(O)  a\r\n(ops)  2\r\n(W)  w   \r\n"));
    // Errors never reach it.
    EXPECT_THROW(Run(QStringLiteral("#log y=E c=bad")), EQyrError);
    EXPECT_EQ(Module()->SrvLog().last(), QStringLiteral("(C)  #log y=E c=bad"));
}

TEST_F(Frm, CommandEntriesOfTheServerLogAreMasked)
{
    Run(QStringLiteral("#cout c=x wts=Y pw=geheim1"));
    // The value after pw= is replaced before the entry is stored, so neither the list nor $COUT()
    // can give it back.
    EXPECT_EQ(Module()->SrvLog().first(), QStringLiteral("(C)  #cout c=x wts=Y pw=***"));
    EXPECT_FALSE(Fn(QStringLiteral("$COUT()")).contains(QStringLiteral("geheim1")));
}

TEST_F(Frm, KeywordsByInterpreterType)
{
    // Worker: client keywords are nobody's.
    Run(QStringLiteral("#tree_add n=x"));
    EXPECT_EQ(Of(QStringLiteral("W")), QStringList{QStringLiteral("unknown procedure: #tree_add")});
    // Client: #cout writes to the console, and without one it does nothing.
    Lines.clear();
    SetProcessInterType(itClient);
    Run(QStringLiteral("#cout c=x"));
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());
    EXPECT_TRUE(Of(QStringLiteral("O")).isEmpty());
    // Thread: every keyword line offered to the module is swallowed.
    Lines.clear();
    // The same root is used on: the switch of the process type alone changes who takes the lines,
    // so #tree_add, a warning for the worker, now passes silently.
    SetProcessInterType(itThread);
    Run(QStringLiteral("#tree_add n=x\n#cout c=x"));
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());
    EXPECT_TRUE(Of(QStringLiteral("O")).isEmpty());
    EXPECT_EQ(Fn(QStringLiteral("[$COUT()]")), QStringLiteral("[]"));
}

TEST_F(Frm, FunctionsGiveTheirResultsWithoutAPage)
{
    // With H the thresholds are tried in order for red, yellow and green, and a value equal to one
    // reaches it; L tests downwards. So 75 against 90,70,50 is yellow, and 40 is none. Text that
    // is no number counts as 0, hence "abc" with L and 0 is red.
    const struct
    {
        const char* Call;
        const char* Result;
    } cases[] = {
        {"$CCI(75,H,90,70,50)", "yellow"}, {"$CCI(75,L,50,70,90)", "green"}, {"$CCI(95,H,90)", "red"},
        {"$CCI(10,H,90)", "none"},         {"$CCI(10,H,90,70)", "none"},     {"$CCI(80,H,90,70,85)", "yellow"},
        {"$CCI(60,h,90,70,50)", "green"},  {"$CCI(40,H,90,70,50)", "none"},  {"$CCI(abc,L,0)", "red"},
        {"$CCI(5,L,x)", "none"},           {"$CCI(5,,x)", "none"},           {"$CCI(!,H,0)", "red"},
        {"$FND(s,city,none)", "none"},     {"$FND(s,city)", ""},             {"$EDT(name)", ""},
        {"$GVAL(seg,0,sum)", ""},          {"$PVAL(seg)", ""},               {"$GVAL()", ""},
        {"$PAGE(changerow,1)", "0"},       {"$PAGE(changecol,2)", "1"},      {"$PAGE(link)", ""},
        {"$PAGE(anything)", ""},           {"$GRD_CHECK(s,c,a,Y)", ""},      {"$GRD_REGEX(s,c,a,x)", ""},
        {"$XGRD_CALC(s,a,b,c)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fn(QString::fromLatin1(c.Call)), QString::fromLatin1(c.Result)) << c.Call;
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());
}

TEST_F(Frm, FunctionArgumentErrorsRaise)
{
    // The messages are matched as parts of the error text. $FND reports itself under another name,
    // so the text has to be looked up here when its check changes.
    const struct
    {
        const char* Call;
        const char* Message;
    } cases[] = {
        {"$CCI(1,H)", "$CCI - 3 params needed"},
        {"$FND(s)", "FindTreeValue2 - 2 params needed"},
        {"$GRD_CHECK(a,b,c)", "$GRD_CHECK number of params less 4"},
        {"$GRD_REGEX(a)", "$GRD_REGEX number of params less 4"},
        {"$XGRD_CALC(a,b,c)", "$XGRD_CALC number of params less 4"},
        {"$DLG_YESNO(title)", "$DLG_YESNO"},
    };
    for (const auto& c : cases) {
        // Caught by hand instead of with EXPECT_THROW because the message is compared as well; the
        // failure line is reached only when the call returns.
        try {
            Fn(QString::fromLatin1(c.Call));
            ADD_FAILURE() << c.Call << " did not raise";
        } catch (const EQyrError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.Message))) << c.Call << ": " << e.what();
        }
    }
}

TEST_F(Frm, DlgYesNoAnswersNoAndWarns)
{
    // Nobody can answer in a worker, so the answer is N, and one warning naming the title tells
    // that a question was passed over.
    EXPECT_EQ(Fn(QStringLiteral("$DLG_YESNO(Delete,Really?)")), QStringLiteral("N"));
    ASSERT_EQ(Of(QStringLiteral("W")).size(), 1);
    EXPECT_TRUE(Of(QStringLiteral("W")).first().startsWith(QStringLiteral("$DLG_YESNO(Delete)")));
}

TEST_F(Frm, DlgYesNoAsksWhereSomebodyCanAnswer)
{
    UseScriptedUi();
    // Answers are used up in the order given, one for each question, so the two calls must differ
    // in their result.
    Ui.Answer(QStringList{QStringLiteral("Y"), QStringLiteral("N")});
    EXPECT_EQ(Fn(QStringLiteral("$DLG_YESNO(Delete,Really?)")), QStringLiteral("Y"));
    EXPECT_EQ(Fn(QStringLiteral("$DLG_YESNO(Delete,Sure?)")), QStringLiteral("N"));
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("question")),
              (QStringList{QStringLiteral("Delete|Really?"), QStringLiteral("Delete|Sure?")}));
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());
}

TEST_F(Frm, GridObjectsStayWithTheModule)
{
    auto object = std::make_shared<TQyrComboHelper>(false);
    std::weak_ptr<TQyrComboHelper> watch = object;
    Root->AddGridObjectList(object);
    // Drops the test's own reference. From here the weak pointer stays alive only through the
    // module, and it expires when the root goes.
    object.reset();
    EXPECT_EQ(Module()->GridObjectCount(), 1);
    EXPECT_FALSE(watch.expired());
    Root.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
