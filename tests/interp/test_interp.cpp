// The interpreter core: line loop, condition blocks, own keywords and
// functions, parameter readers, conditions, root, levels, modules, registry.

#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "interp/QyrInterpreter.h"
#include "sql/QyrDatabase.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrLineCache.h"
#include "interp/QyrRuntime.h"
#include "base/StringIniFile.h"

#include <gtest/gtest.h>

#include <QHash>

#include <functional>
#include <map>
#include <utility>
#include <vector>

using namespace QyrInterpreterEvent;
using namespace QyrInterpreterFilterStatus;
using namespace QyrDataQuelle;
using namespace QyrRight;
using namespace QyrCharCase;

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A module whose keywords and functions the test decides.
class TTestModule : public TQyrInterpreterCustomModule, public IQyrVariables, public IQyrForms
{
public:
    // Each hook is optional. An unset OnLine or OnFunction makes the module decline, so the
    // interpreter asks the next module and finally warns about an unknown keyword or function.
    std::function<bool(TTestModule&)> OnLine;
    std::function<bool(const QString&, const QStringList&, QString&)> OnFunction;
    std::function<void(const QString&, QString&)> OnGetCode;
    std::function<TQyrRight(const QString&)> OnRight;
    // Every event is kept as "number:text" in order of arrival, so a test can compare one list and
    // check kind, command text and order together.
    QStringList Events;
    QStringList SrvLog;
    // Keyed by the number that a numeric command name carries. An index without an entry yields an
    // empty string through value(), not an error.
    QHash<int, QString> CmdBuffers;

    bool InterpretLine(TQyrCustomInterpreter* AExecInter) override
    {
        // Makes AExecInter available as ExecInter() while the hook runs and puts the old value
        // back when the scope is left, also by an exception. The hooks read their line through
        // ExecInter(), so the scope has to stand before the call.
        TExecInterScope scope(this, AExecInter);
        return OnLine ? OnLine(*this) : false;
    }
    bool ReplaceFunction(const QString& ACommand, const QStringList& AParams, QString& AResult) override
    {
        return OnFunction ? OnFunction(ACommand, AParams, AResult) : false;
    }
    void DoModuleEvent(TQyrInterpreter*, TQyrInterpreterEvent AEvent, const QString& AText) override
    {
        Events << QString::number(int(AEvent)) + QLatin1Char(':') + AText;
    }
    void GetVariable(const QString&, QString&) override {}
    void SetVariable(const QString&, const QString&) override {}
    TQyrFormComponent* GetFormObject(TQyrFrmObject) override { return nullptr; }
    TQyrFormComponent* GetFrmComponent(const QString&) override { return nullptr; }
    void AddGridObjectList(std::shared_ptr<TQyrComboHelper>) override {}
    void WriteSrvLog(const QString& AText) override { SrvLog << AText; }
    // The flag is handed to the hook as a word, "clear" or "keep", so a test can list the modes it
    // was asked with. Without a hook ACode stays as the caller passed it.
    void GetCode(bool AClear, QString& ACode) override
    {
        if (OnGetCode)
            OnGetCode(AClear ? QStringLiteral("clear") : QStringLiteral("keep"), ACode);
    }
    void GetCmdCode(int AIndex, QString& ACode) override { ACode = CmdBuffers.value(AIndex); }
    // Without a hook the module answers brNone, so a test that merely adds a module grants no
    // rights by accident.
    TQyrRight GetRightOfDef(const QString& AName) override { return OnRight ? OnRight(AName) : brNone; }
};

struct TLogLine
{
    QString Type;
    QString Text;
};

// Stands in for the database by writing down the calls. Calls holds them in order with the
// connection name, which lets a test tell a commit from a rollback; Bound holds the values that
// were asked for.
class FakeDatabase : public IQyrDatabase
{
public:
    QStringList Calls;
    std::map<QString, QString> Bound;
    void StartTransaction(const QString& c) override { Calls << QStringLiteral("start ") + c; }
    void Commit(const QString& c) override { Calls << QStringLiteral("commit ") + c; }
    void Rollback(const QString& c) override { Calls << QStringLiteral("rollback ") + c; }
    // Ignores the SQL text and asks valueOf for two fixed names. A query under test must therefore
    // use :kid and :kname to make sense, and a name that the line does not carry still gets an
    // entry in Bound.
    void PrepareWithParams(const QString& c, const QString& n, const QString&,
                           const std::function<QString(const QString&)>& valueOf) override
    {
        Calls << QStringLiteral("prepare ") + c + QLatin1Char(' ') + n;
        for (const char* p : {"kid", "kname"})
            Bound[QString::fromLatin1(p)] = valueOf(QString::fromLatin1(p));
    }
    // Differs on purpose from the "_id" that is expected without a database, so a key name shows
    // which of the two sources was used.
    QString DefaultIdExt() const override { return QStringLiteral("_key"); }
};

class InterpTest : public ::testing::Test
{
protected:
    // Declared before Root because Root takes the address of its context. Members are destroyed in
    // reverse order, so the context outlives the interpreter that points to it.
    TQyrRuntime Runtime;
    TQyrInterpreter Root{TQyrInterType::itClient, &Runtime.Context()};
    // Filled by the OnLog hook with lines of every type, the "C" lines of logged commands
    // included. It grows over a whole test, so table tests clear it before each row.
    std::vector<TLogLine> Lines;
    // Command name to code, with lines separated by "\n". This is the store behind OnNeedCommand
    // unless a test installs a hook of its own.
    QHash<QString, QString> Commands;

    void SetUp() override
    {
        // This name is what $INTER() yields, which is why "Tester" turns up in expected texts all
        // over the tests.
        Root.SetName(QStringLiteral("Tester"));
        Root.OnLog = [this](TQyrInterpreter*, const QString& t, const QString& s) { Lines.push_back({t, s}); };
        Root.OnNeedCommand = [this](TQyrInterpreter*, const QString& name, QStringList& code) {
            // An unknown name leaves the code list untouched instead of raising an error.
            // MissingCommandRunsNothing depends on that.
            if (Commands.contains(name))
                code = Commands.value(name).split(QLatin1Char('\n'));
        };
    }
    void TearDown() override
    {
        // Fake databases are locals of the test bodies and are gone by the time this runs, while
        // the context still exists, so the pointer has to be dropped here.
        Runtime.Context().SetDatabase(nullptr);
        // The process type is set by a free function and not held by the fixture. Without this
        // reset, a test that switches to the worker type would change how later tests log.
        SetProcessInterType(TQyrInterType::itClient);
    }

    TTestModule* AddModule(const QString& name)
    {
        auto m = std::make_unique<TTestModule>();
        // Root takes ownership in the next step. The raw pointer stays usable as long as Root
        // lives, which covers the whole test body. If the registration throws, as for a duplicate
        // name, nothing is returned.
        TTestModule* raw = m.get();
        Root.RegisterModule(name, std::move(m));
        return raw;
    }

    // Runs a command through Execute; code whose first line is a condition
    // or a comment (not inline code for Execute) through ExecuteCode.
    // Returns the error text or "".
    QString Run(const QString& code)
    {
        try {
            // The choice rests on the first character alone. This path splits at "\n" and leaves
            // other line ends in the text, whereas Execute gets the text whole; the cases with
            // "\r\n" and a bare "\r" start with "#" and so go through Execute.
            if (code.startsWith(QLatin1Char('~')) || code.startsWith(QLatin1Char('-')))
                Root.ExecuteCode(code.split(QLatin1Char('\n')));
            else
                Root.Execute(code, false);
        } catch (const EQyrError& e) {
            // Just EQyrError is turned into text. Any other exception leaves Run and fails the
            // test, so an unexpected kind of error cannot pass for a script error.
            return e.message();
        }
        return QString();
    }

    // Texts of the log lines of one type, "C" lines left out unless asked.
    QStringList Texts(const QString& type = QStringLiteral("I")) const
    {
        // Keeps the order of arrival and compares the type with case, so "e" and "E" are different
        // types here.
        QStringList r;
        for (const auto& l : Lines)
            if (l.Type == type)
                r << l.Text;
        return r;
    }
};

// --- line loop and condition blocks -----------------------------------------

TEST_F(InterpTest, ConditionBlocks)
{
    struct Case
    {
        const char* code;
        QStringList logged;
    };
    // The three blanks at the end of most texts are added by #log to the value before functions
    // are replaced; #logi logs the rest of its line without them. Of several branches the first
    // true one runs: with 1 = 2, 2 = 2 and 3 = 3 only "b" is logged, although the third condition
    // holds too. "----" ends the run even inside a branch that is being skipped, so "z" is not
    // logged.
    const Case cases[] = {
        {"#log c=a", {"a   "}},
        {"#log c=a\r\n#log c=b", {"a   ", "b   "}},
        {"#log c=a\r#log c=b", {"a   ", "b   "}},
        {"~ 1 == 2\n#log c=x\n~\n#log c=y\n~~", {"y   "}},
        {"~ 1 == 1\n#log c=x\n~\n#log c=y\n~~", {"x   "}},
        {"~ 1 = 1\n#log c=a\n~ 2 = 2\n#log c=b\n~~\n#log c=c", {"a   ", "c   "}},
        {"~ 1 = 2\n#log c=a\n~ 2 = 2\n#log c=b\n~ 3 = 3\n#log c=c\n~~", {"b   "}},
        // blocks do not nest: a second "~" ends the running branch
        {"~ 1 = 1\n#log c=a\n~ 1 = 1\n#log c=b\n~~\n#log c=end", {"a   ", "end   "}},
        {"--#log c=x\n#log c=y", {"y   "}},
        {"~ 1 = 2\n----\n~~\n#log c=z", {}},
        {"#log c=a\n----\n#log c=b", {"a   "}},
        {"#log c=a\n   #log c=trimmed  ", {"a   ", "trimmed   "}},
        {"#LOG c=upper", {"upper   "}},
        {"#log", {"#log, Parameter c nicht gesetzt   "}},
        {"#log c=\"a b\"", {"a b   "}},
        {"#logi rest of $INTER() line", {"rest of Tester line"}},
        {"#logi $INTER without parentheses", {""}},
        // the blanks are part of the replaced text: a dangling "$" drops them
        {"#log c=a$", {"a"}},
        {"#log c=$X(1", {""}},
    };
    for (const Case& c : cases) {
        // All rows share one Root and one Lines. Without the clearing, each row would also see the
        // output of the rows before it.
        Lines.clear();
        EXPECT_EQ(Run(QString::fromLatin1(c.code)), QString()) << c.code;
        EXPECT_EQ(Texts(), c.logged) << c.code;
    }
}

// A keyword that nobody accepts costs a warning, not the run. "#CLEARVALS" keeps its capitals and
// so misses "#clearvals", while "#Nope x=1" is reported in lower case because parameters follow.
// "~abc" has no blank after the tilde and is treated as a keyword, not as a condition.
TEST_F(InterpTest, UnknownKeywordsWarnAndTheLoopGoesOn)
{
    struct Case
    {
        const char* code;
        const char* warning;
    };
    const Case cases[] = {
        {"#CLEARVALS\n#log c=after", "unknown procedure: #CLEARVALS"},
        {"~abc\n#log c=after", "unknown procedure: ~abc"},
        {"#Nope x=1\n#log c=after", "unknown procedure: #nope"},
    };
    for (const Case& c : cases) {
        Lines.clear();
        EXPECT_EQ(Run(QString::fromLatin1(c.code)), QString());
        EXPECT_EQ(Texts(QStringLiteral("W")), QStringList{QString::fromLatin1(c.warning)}) << c.code;
        EXPECT_EQ(Texts(), QStringList{QStringLiteral("after   ")}) << c.code;
    }
}

// The inline code itself is logged first as one "C" line, which makes three lines for two #log
// keywords.
TEST_F(InterpTest, LogTypeIsTakenAsWrittenAndCommandsAreLogged)
{
    Run(QStringLiteral("#log c=w y=W\n#log c=lower y=e"));
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_EQ(Lines[0].Type, QStringLiteral("C"));
    EXPECT_EQ(Lines[1].Type, QStringLiteral("W"));
    EXPECT_EQ(Lines[2].Type, QStringLiteral("e"));  // lower-case e neither raises nor gets a prefix
}

// The break must not carry over into the next run. The second run asks for it on its very last
// line, and the third still logs "c"; in the third it takes effect at once, so "never" is missing.
TEST_F(InterpTest, StopRequestEndsWithItsRun)
{
    TTestModule* m = AddModule(QStringLiteral("var"));
    m->OnLine = [](TTestModule& self) {
        if (self.ExecInter()->LineF() != u"#exit")
            return false;
        // Asks the running interpreter to stop. The handler still returns true, since otherwise
        // the line would go on to be reported as unknown.
        self.ExecInter()->ExecutionBreak();
        return true;
    };
    Run(QStringLiteral("#log c=a\n----"));
    Run(QStringLiteral("#log c=b\n#exit"));
    Run(QStringLiteral("#log c=c\n#exit\n#log c=never"));
    Run(QStringLiteral("#log c=d"));
    EXPECT_EQ(Texts(), (QStringList{"a   ", "b   ", "c   ", "d   "}));
}

// The inner code ends inside a false branch that is not closed. If its line list, position or skip
// state leaked into the outer run, "outer" would be skipped or "else" would be logged.
TEST_F(InterpTest, NestedRunOnTheSameInterpreterKeepsTheOuterCode)
{
    TTestModule* m = AddModule(QStringLiteral("var"));
    m->OnLine = [](TTestModule& self) {
        if (self.ExecInter()->LineF() != u"#inner")
            return false;
        self.ExecInter()->ExecuteCode({QStringLiteral("~ 1 = 2"), QStringLiteral("#log c=inner")});
        return true;
    };
    Run(QStringLiteral("~ 1 = 1\n#inner\n#log c=outer\n~\n#log c=else\n~~"));
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("outer   ")});
}

// The code of the command before must not run again when nothing is found, so "first" appears
// once. The command name is still set, even with no hook to ask.
TEST_F(InterpTest, MissingCommandRunsNothing)
{
    Commands.insert(QStringLiteral("first"), QStringLiteral("#log c=first"));
    Run(QStringLiteral("first"));
    Run(QStringLiteral("second"));
    Root.OnNeedCommand = nullptr;
    Run(QStringLiteral("third"));
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("first   ")});
    EXPECT_EQ(Root.CommandName(), QStringLiteral("third"));
}

// --- value slots ----------------------------------------------------------

TEST_F(InterpTest, SetValAndValAdd)
{
    struct Case
    {
        const char* code;
        int slot;
        const char* expected;
    };
    // Without y= the texts are joined, so 7 and 5 give 75; with y=int they are added to 12. A
    // value that is no number counts as 0, so "abc" plus 5 is 5. Dates count in days: 01.02.2024
    // plus 30 is 02.03.2024, as that February has 29 days, and 0,5 is twelve hours. An empty z
    // after replacement falls back to ie, so $VAL(9) from an unset slot gives way to $INTER().
    const Case cases[] = {
        {"#setval n=2 z=abc", 2, "abc"},
        {"#val_set n=1 z=\"a b\"", 1, "a b"},
        {"#setval n=1 ie=fallback", 1, "fallback"},
        {"#setval n=1 z=$VAL(9) ie=$INTER()", 1, "Tester"},
        {"#setval n=1 z=x cnd=N", 1, ""},
        {"#setval n=0 z=1\n#setval n=1 z=x cnd=$VAL(0)", 1, "x"},
        {"#setval n=1 z=x r=FRM", 1, "x"},
        {"#setval n=1 z=x r=other", 1, ""},  // no variables module grants write
        {"#setval n=0 z=7\n#val_add n=0 z=5 y=int", 0, "12"},
        {"#setval n=0 z=7\n#val_add n=0 z=5", 0, "75"},
        {"#setval n=0 z=abc\n#val_add n=0 z=5 y=INT", 0, "5"},
        {"#val_add n=0 z=-3 y=int", 0, "-3"},
        {"#setval n=0 z=1,5\n#val_add n=0 z=2,25 y=curr", 0, "3,75"},
        {"#setval n=0 z=01.02.2024\n#val_add n=0 z=30 y=date", 0, "02.03.2024"},
        {"#setval n=0 z=\"01.02.2024 10:00:00\"\n#val_add n=0 z=0,5 y=datetime", 0, "01.02.2024 22:00:00"},
        {"#setval n=0 z=5\n#val_add n=0 z=1 y=int cnd=N", 0, "5"},
        {"#setval n=999999999 z=big", 999999999, "big"},
        {"#setval n=2147483647 z=top", 2147483647, "top"},
        // integers as the number readers take them: leading blanks only
        {"#setval n=0 z=\" 7\"\n#val_add n=0 z=5 y=int", 0, "12"},
        {"#setval n=0 z=\"7 \"\n#val_add n=0 z=5 y=int", 0, "5"},
    };
    for (const Case& c : cases) {
        // Several rows expect an empty slot or add to one, so values left by the row before would
        // change their results.
        Root.ClearValues();
        EXPECT_EQ(Run(QString::fromLatin1(c.code)), QString()) << c.code;
        EXPECT_EQ(Root.GetValues(c.slot), QString::fromUtf8(c.expected)) << c.code;
    }
}

// The result of a function is not scanned again, so slot 1 receives the text "$VAL(3)" as it
// stands in slot 0. With rf=Y the value goes through a second replacement, which turns that text
// into the content of slot 3.
TEST_F(InterpTest, SetValReplacesOnceMoreWithRf)
{
    Root.SetValues(0, QStringLiteral("$VAL(3)"));
    Root.SetValues(3, QStringLiteral("three"));
    Run(QStringLiteral("#setval n=1 z=$VAL(0)\n#setval n=2 z=$VAL(0) rf=Y"));
    EXPECT_EQ(Root.GetValues(1), QStringLiteral("$VAL(3)"));
    EXPECT_EQ(Root.GetValues(2), QStringLiteral("three"));
}

// Setting slot 2 makes the count 3, as slots 0 and 1 exist from then on as empty ones. A negative
// index reads as empty. Slot 2000000000 has to work without room being made for all the slots
// below it.
TEST_F(InterpTest, SlotsAreCreatedUpToTheOneSetAndStaySparse)
{
    Run(QStringLiteral("#setval n=2 z=abc"));
    EXPECT_EQ(Root.ValueCount(), 3);
    EXPECT_EQ(Root.GetValues(0), QString());
    EXPECT_EQ(Root.GetValues(-1), QString());
    Run(QStringLiteral("#setval n=2000000000 z=far\n#log c=$VAL(2000000000)"));
    EXPECT_EQ(Texts().last(), QStringLiteral("far   "));
    Run(QStringLiteral("#clearvals"));
    EXPECT_EQ(Root.ValueCount(), 0);
    EXPECT_EQ(Root.GetValues(2), QString());
}

// The number must be there, be readable to its last character and not be negative: "1x" fails like
// "x". #val_add shares the check and its message, which names SetVal in both cases.
TEST_F(InterpTest, SetValRejectsABadSlotNumber)
{
    for (const char* code : {"#setval n=x z=1", "#setval z=1", "#setval n=-1 z=1", "#val_add n=1x z=1"})
        EXPECT_EQ(Run(QString::fromLatin1(code)), QStringLiteral("Error: SetVal, Parameter n is not numeric")) << code;
}

// The name is put into lower case before the module is asked, so EDIT arrives as "edit". Read
// permission is not enough to set a slot, and a refused write is silent: the slot simply stays
// empty.
TEST_F(InterpTest, RightGuardAsksTheVariablesModule)
{
    TTestModule* var = AddModule(QStringLiteral("var"));
    var->OnRight = [](const QString& name) { return name == u"edit" ? brWrite : brRead; };
    Run(QStringLiteral("#setval n=0 z=yes r=EDIT\n#setval n=1 z=no r=view"));
    EXPECT_EQ(Root.GetValues(0), QStringLiteral("yes"));
    EXPECT_EQ(Root.GetValues(1), QString());
}

// --- command calls ----------------------------------------------------------

TEST(CommandCall, Splitter)
{
    struct Case
    {
        const char* call;
        const char* name;
        QStringList params;
    };
    // "orders()" gives one empty parameter, "orders" gives none. Commas inside quotes or inner
    // parentheses do not split, and the quotes stay in the parameter. In "orders(a, b" the
    // parameter still open at the end of the text is lost, which leaves "a". The name is trimmed
    // when a parenthesis follows and kept as written otherwise.
    const Case cases[] = {
        {"exp_orders(2024, \"a, b\", x(1))", "exp_orders", {"2024", "\"a, b\"", "x(1)"}},
        {"orders()", "orders", {""}},
        {"orders(a, b", "orders", {"a"}},
        {"orders", "orders", {}},
        {" orders ", " orders ", {}},
        {"orders(a,(b,c))", "orders", {"a", "(b,c)"}},
        {" orders ( a ) tail", "orders", {"a"}},
    };
    for (const Case& c : cases) {
        // Starts with an entry so that a call without parameters has to empty the list and not
        // just leave it alone.
        QStringList params{QStringLiteral("stale")};
        EXPECT_EQ(TQyrCustomInterpreter::SplitCommandCall(QString::fromLatin1(c.call), params),
                  QString::fromLatin1(c.name))
            << c.call;
        EXPECT_EQ(params, c.params) << c.call;
    }
}

// The host is asked for the bare name, and the parameters wait for $PP and $CP in the loaded code.
// An index past the end gives an empty text. $IPP ignores case, so "a" matches A, but its
// arguments are not trimmed: in "$IPP(0, A)" it compares with " A" and answers N. $NICP answers
// the opposite of a match.
TEST_F(InterpTest, CallParametersReachTheLoadedCode)
{
    QString loaded;
    Root.OnNeedCommand = [&](TQyrInterpreter*, const QString& name, QStringList& code) {
        loaded = name;
        code = QStringList{QStringLiteral("#log c=\"$PP(1)|$CP(0)|$PP(5)|$IPP(0,A,b)|$IPP(0, A)|$NICP(0,a)\"")};
    };
    Run(QStringLiteral("report(a, second)"));
    EXPECT_EQ(loaded, QStringLiteral("report"));
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("second|a||Y|N|N   ")});
}

// A name that is a number above zero is served from the variables module and the host is not
// asked. "0" and "x3" do not qualify and go to the host, which leaves its code list empty here.
TEST_F(InterpTest, NumericCommandNamesTakeTheCommandBuffer)
{
    TTestModule* var = AddModule(QStringLiteral("var"));
    var->CmdBuffers.insert(3, QStringLiteral("#log c=buffer3\r\n"));
    QStringList asked;
    Root.OnNeedCommand = [&](TQyrInterpreter*, const QString& name, QStringList&) { asked << name; };
    Run(QStringLiteral("3"));
    Run(QStringLiteral("x3"));
    Run(QStringLiteral("0"));
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("buffer3   ")});
    EXPECT_EQ(asked, (QStringList{"x3", "0"}));
}

// --- parameters -------------------------------------------------------------

TEST(FindParam, Cases)
{
    struct Case
    {
        const char* text;
        const char* name;
        bool found;
        const char* value;
    };
    // A name must start a word, so "xc=1" does not answer for c, and text inside quotes is passed
    // over: in n="y=2" y=3 the value of y is 3. A quote counts just at the start of a value; in
    // a"b it is an ordinary character. An empty value, an empty pair of quotes and an unclosed
    // quote all count as not found. The first of several matches wins.
    const Case cases[] = {
        {"c=\"a b\" d=1", "c", true, "a b"},
        {"c=\"a b\" d=1", "d", true, "1"},
        {"c=a\"b d=1", "c", true, "a\"b"},
        {"xc=1 c=2", "c", true, "2"},
        {"c=1 C=2", "c", true, "1"},
        {"C=5", "c", true, "5"},
        {"n=\"y=2\" y=3", "y", true, "3"},
        {"a=1 c=", "c", false, ""},
        {"c= d=1", "c", false, ""},
        {"c=\"abc", "c", false, ""},
        {"c=\"\" d=1", "c", false, ""},
        {"", "c", false, ""},
        {"abc=1", "c", false, ""},
        {"x=\"c=1\"", "c", false, ""},
        {"x c=1", "c", true, "1"},
    };
    for (const Case& c : cases) {
        // A parameter that is not found must leave the caller's variable alone, since callers may
        // keep their default in it. This start value makes any write visible.
        QString value = QStringLiteral("untouched");
        const bool found = TQyrCustomInterpreter::FindParam(QString::fromLatin1(c.text), QString::fromLatin1(c.name), value);
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(value, c.found ? QString::fromLatin1(c.value) : QStringLiteral("untouched")) << c.text;
    }
}

// An unreadable value gives the default just as a missing one does: "4x" is not read as 4. Leading
// blanks are accepted and trailing ones are not, so " 5" is 5 while "5 " falls back to -1.
TEST_F(InterpTest, TypedReaders)
{
    const QString line = QStringLiteral("i=42 h=$1F bad=4x b=J f=1,5 col=red ct=Curr al=R v=$VAL(0)");
    Root.SetValues(0, QStringLiteral("17"));
    EXPECT_EQ(Root.FindParamInteger(line, QStringLiteral("i"), -1), 42);
    EXPECT_EQ(Root.FindParamInteger(line, QStringLiteral("bad"), -1), -1);
    EXPECT_EQ(Root.FindParamInteger(line, QStringLiteral("missing"), -1), -1);
    EXPECT_EQ(Root.FindParamInteger(QStringLiteral("i=\" 5\""), QStringLiteral("i"), -1), 5);
    EXPECT_EQ(Root.FindParamInteger(QStringLiteral("i=\"5 \""), QStringLiteral("i"), -1), -1);
    EXPECT_EQ(Root.FindParamIntegerReplaced(line, QStringLiteral("v"), -1), 17);
    EXPECT_TRUE(Root.FindParamBoolean(line, QStringLiteral("b"), false));
    EXPECT_TRUE(Root.FindParamBooleanReplaced(line, QStringLiteral("missing"), true));
    EXPECT_FLOAT_EQ(Root.FindParamSingle(line, QStringLiteral("f"), 0), 1.5f);
    // The red part sits in the lowest byte, so plain red is 0x0000FF and not 0xFF0000.
    EXPECT_EQ(Root.FindParamColor(line, QStringLiteral("col"), 0), 0x0000FF);
    EXPECT_EQ(Root.FindParamStringReplaced(line, QStringLiteral("v"), QString()), QStringLiteral("17"));
    // The default is returned as given, without replacing the function in it. The readers of a
    // module behave differently; see ModuleReaders.
    EXPECT_EQ(Root.FindParamStringReplaced(line, QStringLiteral("w"), QStringLiteral("$VAL(0)")),
              QStringLiteral("$VAL(0)"));
    EXPECT_EQ(Root.FindParamStringLower(line, QStringLiteral("ct"), QString()), QStringLiteral("curr"));
}

TEST_F(InterpTest, FindParamQuelle)
{
    struct Case
    {
        const char* line;
        TQyrDataQuelle quelle;
        int index;
    };
    // The digits behind y and thread are returned as the index: y3 gives 3. A tail that is no
    // number, as in "yes" or "threadx", keeps the source and gives index 0. An unknown word or a
    // missing q yields the default that was passed in.
    const Case cases[] = {
        {"q=tbl", dqTable, 0},      {"q=SQL", dqSQL, 0},           {"q=sqladd", dqSqlAdd, 0},
        {"q=merge", dqSqlMerge, 0}, {"q=dat", dqData, 0},          {"q=linked", dqLink, 0},
        {"q=y3", dqY, 3},           {"q=y", dqY, 0},               {"q=yes", dqY, 0},
        {"q=join", dqJoin, 0},      {"q=file", dqFile, 0},         {"q=https", dqHttp, 0},
        {"q=XML", dqXML, 0},        {"q=thread2", dqThread, 2},    {"q=threadx", dqThread, 0},
        {"q=thread", dqThread, 0},  {"q=xmlthread", dqXMLThread, 0}, {"q=json", dqJSON, 0},
        {"q=jsonthread", dqJSONThread, 0}, {"q=text", dqText, 0}, {"q=none", dqNone, 0},
        {"q=foo", dqFile, 0},       {"", dqFile, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no row expects, so a row with index 0 proves that the method sets
        // the index and does not just leave it.
        int index = 99;
        EXPECT_EQ(Root.FindParamQuelle(QString::fromLatin1(c.line), dqFile, index), c.quelle) << c.line;
        EXPECT_EQ(index, c.index) << c.line;
    }
    int index = 0;
    // The last argument is appended to the parameter name, so q2 is read and q passed over. That
    // way one line can describe more than one source.
    EXPECT_EQ(Root.FindParamQuelle(QStringLiteral("q=sql q2=json"), dqNone, index, QStringLiteral("2")), dqJSON);
}

// An explicit k wins. Otherwise the key is the table name behind the dot plus an extension, "_id"
// without a database and the database's own "_key" with one. If nothing stands behind the dot, or
// there is no table, the key is empty and not a bare extension.
TEST_F(InterpTest, PrimaryKeyAndRight)
{
    EXPECT_EQ(Root.GetPrimaryKey(QStringLiteral("t=velkor.orders"), QString()), QStringLiteral("orders_id"));
    EXPECT_EQ(Root.GetPrimaryKey(QStringLiteral("k=nr t=orders"), QString()), QStringLiteral("nr"));
    EXPECT_EQ(Root.GetPrimaryKey(QStringLiteral("t2=orders"), QStringLiteral("2")), QStringLiteral("orders_id"));
    EXPECT_EQ(Root.GetPrimaryKey(QStringLiteral("t=velkor."), QString()), QString());
    EXPECT_EQ(Root.GetPrimaryKey(QStringLiteral("x=1"), QString()), QString());
    FakeDatabase db;
    Runtime.Context().SetDatabase(&db);
    EXPECT_EQ(Root.GetPrimaryKey(QStringLiteral("t=orders"), QString()), QStringLiteral("orders_key"));

    // Must come before the module is added: with no variables module to ask, even "frm" gets
    // brNone.
    EXPECT_EQ(Root.GetRight(QStringLiteral("r=frm"), QString()), brNone);  // nobody answers
    TTestModule* var = AddModule(QStringLiteral("var"));
    QStringList asked;
    var->OnRight = [&](const QString& name) {
        asked << name;
        return brWrite;
    };
    EXPECT_EQ(Root.GetRight(QStringLiteral("r=FRM"), QString()), brWrite);
    // ro lowers the answer from write to read, though the module is still asked. Without an r the
    // name "frm" is asked for, which accounts for the third entry in the list checked below.
    EXPECT_EQ(Root.GetRight(QStringLiteral("r=Orders ro=J"), QString()), brRead);
    EXPECT_EQ(Root.GetRight(QStringLiteral("ro2=Y"), QStringLiteral("2")), brRead);
    EXPECT_EQ(asked, (QStringList{"frm", "orders", "frm"}));
}

TEST_F(InterpTest, RecordWriters)
{
    Root.SetValues(0, QStringLiteral("zero"));
    TStringIniFile ini;
    Root.Fields2Ini(QStringLiteral("f_first=1 x f_name=\"a b\" f_v=$VAL(0) x=\"f_q=no\" xf_w=no"), &ini);
    // The default "-" coming back shows that the entry was not written: an f_ word at the very
    // start of the text is not taken by Fields2Ini. The later call of Fields2IniData does take one
    // there.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Data"), QStringLiteral("first"), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Data"), QStringLiteral("name"), QString()), QStringLiteral("a b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Data"), QStringLiteral("v"), QString()), QStringLiteral("zero"));
    // An f_ inside a quoted value belongs to that value, and "xf_w" does not count because the f_
    // does not start a word.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Data"), QStringLiteral("q")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Data"), QStringLiteral("w")));

    // Knows three field names and answers with name and separator joined, so each stored text
    // shows which field was asked and that the separator was passed through.
    struct Row : IQyrDataObject
    {
        bool FieldText(const QString& name, const QString& sep, QString& value) const override
        {
            if (name == u"cust" || name == u"id" || name == u"a.b") {
                value = name + QLatin1Char('@') + sep;
                return true;
            }
            return false;
        }
    } row;
    TStringIniFile rec;
    // Sets up the record before the call: the entry k names the key field. That is why "id" ends
    // up in the data below although the text has no f_id.
    rec.WriteString(QStringLiteral("Additional"), QStringLiteral("k"), QStringLiteral("id"));
    rec.WriteString(QStringLiteral("Additional"), QStringLiteral("c1"), QStringLiteral("cust"));
    // "!" stands for the field's own name, so f_cust reads the field cust. For "lit" the row has
    // no field called "$VAL(0)", and the source text itself is used after replacement. The quoted
    // word is skipped as a whole.
    Root.Fields2IniData(QStringLiteral("f_cust=! xf_path=a.b f_lit=$VAL(0) \"f_no=1\""), QStringLiteral("."), &rec,
                        &row, true, dqJSON);
    auto data = [&](const char* k) { return rec.ReadString(QStringLiteral("Data"), QString::fromLatin1(k), QStringLiteral("-")); };
    EXPECT_EQ(data("cust"), QStringLiteral("cust@."));
    EXPECT_EQ(data("path"), QStringLiteral("a.b@."));  // found inside a word too
    EXPECT_EQ(data("lit"), QStringLiteral("zero"));    // missing field: the source, replaced
    EXPECT_EQ(data("id"), QStringLiteral("id@."));     // auto key
    EXPECT_EQ(data("no"), QStringLiteral("-"));
    EXPECT_EQ(rec.ReadString(QStringLiteral("DB"), QStringLiteral("cust"), QString()), QStringLiteral("cust@."));

    TStringIniFile other;
    Root.Fields2IniData(QStringLiteral("f_a=cust"), QStringLiteral("."), &other, &row, false, dqFile);
    // An empty text comes back and not the default "-", so the entry was written, but without the
    // value that the row would give for cust.
    EXPECT_EQ(other.ReadString(QStringLiteral("Data"), QStringLiteral("a"), QStringLiteral("-")), QString());

    TQyrStringList vars;
    Root.Vars2Strings(QStringLiteral("v_a=1 xv_b=$VAL(0) v_c=\"q r\" \"v_d=no\""), vars);
    // Vars2Strings keeps the quotes around a value, unlike Fields2Ini, which stores a b without
    // them. v_ is found inside a word as well, so xv_b yields b.
    EXPECT_EQ(vars.Lines(), (QStringList{"a=1", "b=zero", "c=\"q r\""}));
}

// --- functions ----------------------------------------------------------------

TEST_F(InterpTest, ReplaceFunctions)
{
    // Each slot serves a kind of case: 0 holds an index for the nested call and for unreadable
    // indexes, 2 holds text that looks like a function, and 3 holds blanks alone.
    Root.SetValues(0, QStringLiteral("1"));
    Root.SetValues(1, QStringLiteral("5"));
    Root.SetValues(2, QStringLiteral("$VAL(1)"));
    Root.SetValues(3, QStringLiteral("  "));
    struct Case
    {
        const char* text;
        const char* result;
    };
    // A "$" without a complete call drops the rest of the text, so "abc $X yz" leaves "abc ". The
    // YNNNY row reads: slot 3 holds blanks and counts as empty, Y, and its negation N; slot 1
    // holds 5, N; "zz" is unreadable and falls back to slot 0, which holds 1, N; slot -1 does not
    // exist, Y.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"abc $X yz", "abc "},
        {"$VAL(1)", "5"},
        {"a$VAL(1)b", "a5b"},
        {"$val( 1 )", "5"},
        {"$VAL($VAL(0))", "5"},
        {"$VAL(2)", "$VAL(1)"},  // results are not rescanned
        {"x$VAL(1", "x"},
        {"$CELL$", "$CELL$"},
        {"$CELL$ rest(", "$CELL$ rest("},
        {"x$CELL$", "x$CELL$"},          // the cell's place, kept anywhere and in any case
        {"$cell$ > 1 OR $Cell$ = 0", "$cell$ > 1 OR $Cell$ = 0"},
        {"$CELLS(1)$CELL", ""},
        {"$EMPTYVAL(3)$NEMPTYVAL(3)$EMPTYVAL(1)$EMPTYVAL(zz)$EMPTYVAL(-1)", "YNNNY"},
        {"$INTER", ""},
        {"[$INTER()]", "[Tester]"},
        {"$VAL(77)", ""},
        {"$EMPTYVAL(3 )", "N"},  // unreadable index: slot 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(Root.ReplaceFunctions(QString::fromLatin1(c.text)), QString::fromLatin1(c.result)) << c.text;
}

TEST_F(InterpTest, FunctionErrorsAndWarnings)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Here a bad index is an error, unlike for $EMPTYVAL, which falls back to slot 0. $NICP
    // reports itself as $ICP, so the message does not tell the two apart.
    const Case cases[] = {
        {"$VAL(x)", "Error: $VAL(z): z not numeric or < 0"},
        {"$VAL(-1)", "Error: $VAL(z): z not numeric or < 0"},
        {"$VAL()", "Error: $VAL(z): z not numeric or < 0"},
        {"$PP(a)", "Error: $PP(z): z not numeric or < 0"},
        {"$ICP(-2,a)", "Error: $ICP(z): z not numeric or < 0"},
        {"$NICP(b)", "Error: $ICP(z): z not numeric or < 0"},
    };
    for (const Case& c : cases) {
        try {
            Root.ReplaceFunctions(QString::fromLatin1(c.text));
            // Reached when the call returned without throwing. Without this line a missing error
            // would let the row pass.
            ADD_FAILURE() << c.text;
        } catch (const EQyrError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.error)) << c.text;
        }
    }
    // Called directly and with an empty list. Text of the form "$EMPTYVAL()" would pass one empty
    // argument instead, so this case cannot be reached by replacing text.
    EXPECT_THROW(Root.ReplaceFunction(QStringLiteral("$EMPTYVAL"), {}), EQyrError);
    Lines.clear();
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("a$nope(1)b")), QStringLiteral("ab"));
    // One line and no more: ReplaceFunctions logs no "C" line, as that comes from running a
    // command. The unknown function is replaced by nothing and named in upper case.
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].Type, QStringLiteral("W"));
    EXPECT_EQ(Lines[0].Text, QStringLiteral("unknown function: $NOPE"));
}

// The name reaches the module in upper case and the arguments as written, with their blanks. Empty
// parentheses pass one empty argument, not an empty list. A comma inside inner parentheses does
// not split, and a nested call is finished first, so its result "<1|2>" arrives as a single
// argument.
TEST_F(InterpTest, FunctionArgumentsReachModulesUntrimmed)
{
    TTestModule* m = AddModule(QStringLiteral("web"));
    QList<QStringList> calls;
    m->OnFunction = [&](const QString& name, const QStringList& params, QString& result) {
        if (name != u"$F")
            return false;
        calls << params;
        result = QStringLiteral("<") + params.join(QLatin1Char('|')) + QStringLiteral(">");
        return true;
    };
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$f()")), QStringLiteral("<>"));
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$F(a, b,(c,d))")), QStringLiteral("<a| b|(c,d)>"));
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$F($F(1,2),3)")), QStringLiteral("<<1|2>|3>"));
    EXPECT_EQ(calls.first(), QStringList{QString()});
}

// The function changes the interpreter's current line while the outer line is still being worked
// on. The rest of the outer line must survive that, both for #logi, which takes the rest of the
// line, and for a quoted parameter of #log.
TEST_F(InterpTest, FunctionRunningALineOnTheSameInterpreter)
{
    TTestModule* m = AddModule(QStringLiteral("var"));
    m->OnFunction = [this](const QString& name, const QStringList&, QString& result) {
        if (name != u"$RUN")
            return false;
        // longer than the line that calls it, so its buffer cannot be reused
        Root.InterpretLine(QStringLiteral("#setval n=9 z=") + QString(200, QLatin1Char('x')));
        result = QStringLiteral("r");
        return true;
    };
    Run(QStringLiteral("#logi first $RUN() and the rest of the line\n#log c=\"$RUN() again\""));
    EXPECT_EQ(Texts(), (QStringList{"first r and the rest of the line", "r again   "}));
    // Shows that the inner line really ran to its end; otherwise the two log lines above would
    // prove nothing.
    EXPECT_EQ(Root.GetValues(9), QString(200, QLatin1Char('x')));
}

TEST_F(InterpTest, HistoryFunctionsAskTheHost)
{
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("[$HISTSQL()]")), QStringLiteral("[]"));
    // Echoes the name it is asked for, which shows that the host gets it in lower case and without
    // the "$". With no host the functions give an empty text.
    Root.OnNeedInfo = [](TQyrInterpreter*, const QString& name, const QString&, QString& info) { info = name; };
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$HISTSQL()$HISTCON()$HISTTABLE()$HISTMEMOFIELD()$HISTKEY()")),
              QStringLiteral("histsqlhistconhisttablehistmemofieldhistkey"));
}

// --- conditions ---------------------------------------------------------------

TEST_F(InterpTest, ParseBoolStatement)
{
    struct Case
    {
        const char* statement;
        bool result;
    };
    // The text is split at the first AND or OR, and everything behind it is one statement. So "1 =
    // 2 AND 1 = 1 OR 1 = 1" is false: it reads as 1 = 2 AND (the rest), where the usual precedence
    // would give true. "=" compares with case and "==" without. Order comparisons need numbers on
    // both sides, so "abc <= abc" is false. Numbers are rounded to four decimals: 1,00001 equals
    // 1, but 1,00006 becomes 1,0001.
    const Case cases[] = {
        {"10 > 9", true},
        {"abc > abd", false},
        {"A == a", true},
        {"A = a", false},
        {"", true},
        {"  ", true},
        {"Y", true},
        {"j", true},
        {"yes", false},
        {"true", false},
        {"1 = 1 OR 1 = 2 AND 1 = 2", true},
        {"1 = 2 AND 1 = 1 OR 1 = 1", false},
        {"(1 = 2 OR 1 = 1) AND 2 = 2", true},
        {"((1 = 1) and (2 = 3)) or 4 = 4", true},
        {"1,5 > 1,25", true},
        {"1,50 >= 1,5", true},
        {"1,5 <= 1,49", false},
        {"-3 < 2", true},
        {"1.5 > 1", false},  // not a number with the decimal comma
        {"abc <= abc", false},
        {"a <> b", true},
        {"a != a", false},
        {"a <> A", true},
        {"x == ", false},
        {" = ", true},
        {"(1 = 1", false},
        // the part behind an operator is a statement of its own, groups included
        {"(1 = 1 OR (2 = 2)", true},
        {"(1 = 1 AND (2 = 3)", false},
        // no dates, no thousands separators, four decimals
        {"01.02.2024 < 02.02.2024", false},
        {"1.000,50 > 999", false},
        {"1,00001 > 1", false},
        {"1,00006 > 1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Root.ParseBoolStatement(QString::fromLatin1(c.statement)), c.result) << c.statement;
}

TEST_F(InterpTest, ParseBoolStatementTakesAnOperandAsOneValue)
{
    // The mark takes the place of the operand in the statement, and the operand travels beside it.
    // Whatever the operand contains, such as " OR " or a parenthesis, can then not change how the
    // statement is split.
    const QString mark(TQyrCustomInterpreter::OperandMark);
    struct Case
    {
        const char* statement;  // "@" stands for the operand mark
        const char* operand;
        bool result;
    };
    // The mark may also stand inside a longer word: "x@x" with "a" becomes "xax", which "==" finds
    // equal to XAX. Alone, the operand is true for "Y", while "Y = N" stays a plain text that is
    // not Y.
    const Case cases[] = {
        {"@ = z", " OR Y", false},           // pasted in, " OR " would split the statement
        {"@ <> y", "x AND N", true},
        {"(@ = a) OR N", "a", true},
        {"@ = (", "(", true},
        {"@ > 5", " 7 ", true},               // sides are trimmed as pasted text would be
        {"@", "Y", true},
        {"@", "Y = N", false},                // the operand alone is no comparison
        {"x@x == XAX", "a", true},
    };
    for (const Case& c : cases) {
        const QString operand = QString::fromLatin1(c.operand);
        EXPECT_EQ(Root.ParseBoolStatement(QString::fromLatin1(c.statement).replace(u'@', mark), &operand), c.result)
            << c.statement << " / " << c.operand;
    }
}

// --- root: logging ------------------------------------------------------------

TEST_F(InterpTest, DoLogWithExceptionInfo)
{
    // The info is put before the text of an error, both in the log line and in the exception. Type
    // "E" logs the line first and then throws, so the two entries checked below include the failed
    // one.
    Root.SetExceptionInfo(QStringLiteral("order 17"));
    try {
        Root.DoLog(QStringLiteral("E"), QStringLiteral("failed"));
        ADD_FAILURE();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error: order 17 - failed"));
    }
    Root.DoLog(QStringLiteral("e"), QStringLiteral("quiet"));
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].Text, QStringLiteral("order 17 - failed"));
    EXPECT_EQ(Lines[1].Text, QStringLiteral("quiet"));

    // from a script, and emptied by a clearing Execute
    Lines.clear();
    // Without quotes the value ends at the first blank, so the info is just "order". The quoted
    // form further down keeps the whole text and gives "order 18"; slot 0 still holds 18 then, as
    // an error does not clear the slots.
    EXPECT_EQ(Run(QStringLiteral("#setval n=0 z=18\n#exception_info z=order $VAL(0)\n#log c=bad y=E\n#log c=never")),
              QStringLiteral("Error: order - bad   "));
    Root.Execute(QStringLiteral("#exception_info z=\"order $VAL(0)\"\n#log c=x"), false);
    EXPECT_EQ(Root.ExceptionInfo(), QStringLiteral("order 18"));
    // Empty code with the clearing flag set: nothing runs, yet the info is emptied. The call
    // before it passed false and left the info in place.
    Root.Execute(QString(), true);
    EXPECT_EQ(Root.ExceptionInfo(), QString());
}

// Hiding commands keeps the "C" line from OnLog but not from the debug log, where it arrives as
// "(C)  " plus the text. Then come the line itself and each replacement, as source and result.
TEST_F(InterpTest, HiddenCommandsAndDebugLines)
{
    QStringList debug;
    Root.OnDebugLog = [&](TQyrInterpreter*, const QString& text) { debug << text; };
    Root.SetDebugLogActive(true);
    Root.SetLogHideCommand(true);
    Run(QStringLiteral("#setval n=0 z=$INTER()"));
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(debug, (QStringList{"(C)  #setval n=0 z=$INTER()", "#setval n=0 z=$INTER()",
                                  "$INTER()     -----     Tester"}));

    Root.SetDebugLogActive(false);
    Root.SetLogHideCommand(false);
    // With this flag a line is logged twice: once as it is and once as type "D", with the original
    // type in front of the text.
    Root.SetSrvDebgLog(true);
    Root.DoLog(QStringLiteral("W"), QStringLiteral("twice"));
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].Type + Lines[0].Text, QStringLiteral("Wtwice"));
    EXPECT_EQ(Lines[1].Type + Lines[1].Text, QStringLiteral("D(W)  twice"));
}

// The target depends on the process type at the moment of logging, not on the type Root was built
// with. The client line is not sent to the server log, and the "E" line raises its error without
// appearing there.
TEST_F(InterpTest, WorkerSendsLogLinesToTheServerLog)
{
    TTestModule* frm = AddModule(QStringLiteral("frm"));
    Root.DoLog(QStringLiteral("I"), QStringLiteral("client"));
    SetProcessInterType(TQyrInterType::itSrvProc);
    Root.DoLog(QStringLiteral("W"), QStringLiteral("worker"));
    EXPECT_THROW(Root.DoLog(QStringLiteral("E"), QStringLiteral("error")), EQyrError);
    EXPECT_EQ(frm->SrvLog, QStringList{QStringLiteral("(W)  worker")});
}

// --- modules --------------------------------------------------------------------

TEST_F(InterpTest, ModuleListIsSortedWithoutDuplicates)
{
    AddModule(QStringLiteral("var"));
    AddModule(QStringLiteral("db"));
    AddModule(QStringLiteral("Frm"));
    // The order ignores case, so "Frm" comes between "db" and "var", but the name keeps its
    // spelling. The order matters beyond display, since modules are asked in it.
    ASSERT_EQ(Root.ModuleCount(), 3);
    EXPECT_EQ(Root.ModuleName(0), QStringLiteral("db"));
    EXPECT_EQ(Root.ModuleName(1), QStringLiteral("Frm"));
    EXPECT_EQ(Root.ModuleName(2), QStringLiteral("var"));
    EXPECT_EQ(Root.GetModule(QStringLiteral("FRM")), Root.Module(1));
    EXPECT_EQ(Root.GetModule(QStringLiteral("xml")), nullptr);
    EXPECT_EQ(Root.Module(0)->Inter(), &Root);
    // "VAR" counts as the same name as "var". A second module of that name would sit in the list
    // without a clear owner for lookups by name, so the registration is refused.
    EXPECT_THROW(AddModule(QStringLiteral("VAR")), EQyrError);
}

TEST_F(InterpTest, RegistryCreatesTheTenModulesInNameOrder)
{
    TQyrInterpreterModuleList::CreateModule(&Root);
    QStringList names;
    for (int i = 0; i < Root.ModuleCount(); ++i)
        names << Root.ModuleName(i);
    EXPECT_EQ(names, (QStringList{"db", "frm", "json", "pdf", "trans", "var", "web", "xls", "xml", "zorv"}));
    // No factory was set, so a placeholder fills the place. The list has the same ten names in the
    // same order whether or not a module is really supplied.
    EXPECT_NE(dynamic_cast<TQyrPlaceholderModule*>(Root.GetModule(QStringLiteral("VAR"))), nullptr);
    // The names are already registered from the first call, so filling the same root a second time
    // is an error and does not add or replace modules.
    EXPECT_THROW(TQyrInterpreterModuleList::CreateModule(&Root), EQyrError);
    EXPECT_THROW(Runtime.Context().Modules().SetModuleFactory(QStringLiteral("nope"), {}), EQyrError);
    // A root without the program's context gets no modules.
    TQyrInterpreter bare(TQyrInterType::itClient);
    EXPECT_THROW(TQyrInterpreterModuleList::CreateModule(&bare), EQyrError);

    // placeholders accept nothing
    Lines.clear();
    EXPECT_EQ(Run(QStringLiteral("#sql select 1\n#log c=$JSON(x)")), QString());
    EXPECT_EQ(Texts(QStringLiteral("W")), (QStringList{"unknown procedure: #sql", "unknown function: $JSON"}));
}

TEST(KeywordTable, FindsWhatTheOrderedScanFinds)
{
    // The rows are chosen to overlap: "#text" and "#textn" share a beginning, "#textn" exists both
    // numbered and exact, and "#setvar" and "#SetVar" differ by case alone. The last row has no
    // handler of its own and names the row it stands for.
    const std::vector<TQyrTableRow<int>> rows = {
        {"#text_clearall", false, nullptr, 0}, {"#text", true, nullptr, 1},     {"#textn", true, nullptr, 2},
        {"#text_clear", true, nullptr, 3},     {"#textn", false, nullptr, 4},   {"#Kat", true, nullptr, 5},
        {"#", true, nullptr, 6},               {"#sql", true, nullptr, 7},      {"#sql_line", true, nullptr, 8},
        {"#setvar", false, nullptr, 9},        {"#SetVar", false, nullptr, 10}, {"", false, nullptr, 11},
        {"#var_set", false, "#setvar"},
    };
    const TQyrTable<int> table(rows);
    // The plain reading: every row in order, the first that matches wins.
    auto scan = [&rows](const QString& AKeyword, int& AN) {
        for (const TQyrTableRow<int>& r : rows) {
            // Reset for each row, so that a number read while testing a row that did not match
            // cannot be reported with a later one.
            AN = 1;
            const QString name = QString::fromUtf8(r.Name);
            if (r.Numbered ? IsIndexedKeyword(AKeyword, name, AN) : AKeyword == name)
                return int(&r - rows.data());
        }
        // A keyword that is not found reports row -1 and number 1, and the table has to give the
        // same number.
        AN = 1;
        return -1;
    };
    // Numbered names compare without regard to case (the Kelvin sign folds
    // to "k"), exact ones with it; the first row in table order wins.
    const char* const keywords[] = {
        "#text_clearall", "#text", "#text3", "#textn", "#textn2", "#text_clear 4", "#TEXT_CLEAR", "#kat",
        "#KAT2", "#\u212Aat", "#", "#5", "#0", "#sql", "#sql_line", "#sql_line7", "#sqlx", "#setvar",
        "#SetVar", "#SETVAR", "", "x", "#xls_cell", "#\u00e9", "#\U0001F600", "#var_set",
    };
    for (const char* k : keywords) {
        const QString keyword = QString::fromUtf8(k);
        // Both start at a value that neither search returns, so the comparison shows that Find
        // sets the number in every case, also when nothing matches.
        int nScan = -7, nTable = -7;
        const int expected = scan(keyword, nScan);
        const int row = table.Find(keyword, nTable);
        // Compares the row and not just the handler: "#textn" must give the numbered row 2,
        // although the exact row 4 fits as well.
        EXPECT_EQ(row, expected) << k;
        EXPECT_EQ(nTable, nScan) << k;
    }
    int n = 0;
    EXPECT_EQ(table.Handler(table.Find(QStringLiteral("#\u212Aat3"), n)), 5);
    EXPECT_EQ(n, 3);
    // An alias row is found under its own name and runs the row it names.
    EXPECT_EQ(table.Handler(table.Find(QStringLiteral("#var_set"), n)), 9);
    EXPECT_EQ(*table.FindHandler(QStringLiteral("#var_set")), 9);
    // An alias must name a row that exists. The mistake shows up when the table is built and not
    // when a script first uses the keyword.
    EXPECT_THROW(TQyrTable<int>({{"#a", false, "#b"}}), EQyrError);
}

TEST_F(InterpTest, JsonAnswersBeforeVarAndKeywordsFollowTheSameOrder)
{
    // Returns a factory for a module that answers $JSON and #both with its own tag, so the log
    // tells which module was asked first. The tag can be captured as a pointer because it is a
    // string literal and lives as long as the program.
    auto make = [](const char* tag) {
        return [tag](TQyrModuleContext&) {
            auto m = std::make_unique<TTestModule>();
            m->OnFunction = [tag](const QString& name, const QStringList&, QString& result) {
                if (name != u"$JSON")
                    return false;
                result = QString::fromLatin1(tag);
                return true;
            };
            m->OnLine = [tag](TTestModule& self) {
                if (self.ExecInter()->LineF() != u"#both")
                    return false;
                self.Inter()->DoLog(QStringLiteral("I"), QString::fromLatin1(tag));
                return true;
            };
            return std::unique_ptr<TQyrInterpreterCustomModule>(std::move(m));
        };
    };
    TQyrInterpreterModuleList& modules = Runtime.Context().Modules();
    // Factories are set before CreateModule, which is what puts modules into Root. The name is
    // accepted in any case, and the order of these two calls does not count: json still answers
    // before var.
    modules.SetModuleFactory(QStringLiteral("VAR"), make("var"));
    modules.SetModuleFactory(QStringLiteral("json"), make("json"));
    EXPECT_TRUE(modules.HasModuleFactory(QStringLiteral("json")));
    TQyrInterpreterModuleList::CreateModule(&Root);
    EXPECT_EQ(Run(QStringLiteral("#log c=$JSON(a)\n#both")), QString());
    EXPECT_EQ(Texts(), (QStringList{"json   ", "json"}));

    // An empty factory takes the entry back, which HasModuleFactory then reports as not set.
    modules.SetModuleFactory(QStringLiteral("json"), {});
    EXPECT_FALSE(modules.HasModuleFactory(QStringLiteral("json")));
}

// A module with a keyword table: "#take" and its alias "#grab" count.
class TTableModule : public TQyrInterpreterCustomModule
{
public:
    int Taken = 0;
    const TQyrRowTable* Keywords() const override
    {
        // Static, so the pointer handed out stays valid for the interpreter and the table is built
        // once for all instances. The second row is an alias of the first.
        static const TQyrTable<int> table = {{"#take"}, {"#grab", false, "#take"}};
        return &table;
    }
    // Row and number are ignored, so "#take" and its alias "#grab" raise the same counter.
    void RunKeyword(int, int) override { ++Taken; }
};

TEST_F(InterpTest, ALineGoesOnAfterAModuleWithoutTableRanManyLinesAndDeclined)
{
    // "db" (no table) is asked first and runs more distinct lines than the
    // dispatch index keeps before it declines; the line still reaches the
    // table of the module after it.
    TTestModule* first = AddModule(QStringLiteral("db"));
    auto table = std::make_unique<TTableModule>();
    TTableModule* second = table.get();
    Root.RegisterModule(QStringLiteral("web"), std::move(table));
    bool nested = false;
    // The flag keeps the lines run in here from starting the loop again. Returning false at the
    // end matters: the module has worked on the line but leaves it to the next module.
    first->OnLine = [&nested](TTestModule& self) {
        if (nested || self.ExecInter()->LineF() != u"#take")
            return false;
        nested = true;
        for (int i = 0; i < 5000; ++i)
            self.ExecInter()->InterpretLine(QStringLiteral("#nobody") + QString::number(i));
        nested = false;
        return false;
    };
    Run(QStringLiteral("#take\n#grab x=1\n#TAKE"));
    // "#take" and "#grab x=1" are counted. "#TAKE" stands alone, keeps its capitals and matches no
    // row of the exact table.
    EXPECT_EQ(second->Taken, 2);
    // 5000 unknown lines from the loop plus "#TAKE" at the end. The loop runs once, since the
    // other two lines are not "#take".
    EXPECT_EQ(Texts(QStringLiteral("W")).size(), 5001);
    EXPECT_EQ(Texts(QStringLiteral("W")).last(), QStringLiteral("unknown procedure: #TAKE"));
}

// Event 0 comes before a run and 1 after it, also when the run throws. A module that opens
// something on 0 can rely on 1 to close it. The text is the command name without its parameters,
// the inline code itself, or empty for ExecuteCode; 4 is sent by AfterShow.
TEST_F(InterpTest, ModuleEventsSurroundEveryRunAlsoOnAnException)
{
    TTestModule* m = AddModule(QStringLiteral("frm"));
    Commands.insert(QStringLiteral("fails"), QStringLiteral("#log c=boom y=E"));
    Run(QStringLiteral("#log c=a"));
    Root.ExecuteCode({QStringLiteral("#log c=b")});
    EXPECT_EQ(Run(QStringLiteral("fails(1)")), QStringLiteral("Error: boom   "));
    Root.AfterShow();
    EXPECT_EQ(m->Events, (QStringList{"0:#log c=a", "1:#log c=a", "0:", "1:", "0:fails", "1:fails", "4:"}));
}

TEST_F(InterpTest, ExecInterIsRestoredWhenAHandlerThrows)
{
    TTestModule* m = AddModule(QStringLiteral("db"));
    m->OnLine = [](TTestModule& self) {
        if (self.ExecInter()->LineF() != u"#boom")
            return false;
        self.Inter()->DoLog(QStringLiteral("E"), self.ParamString(QStringLiteral("m"), QString()));
        return true;
    };
    EXPECT_EQ(Run(QStringLiteral("#boom m=inner")), QStringLiteral("Error: inner"));
    // A value left behind would make the module's readers use an interpreter whose run is over,
    // and for a level that would be one already destroyed.
    EXPECT_EQ(m->ExecInter(), nullptr);
}

TEST_F(InterpTest, ModuleReaders)
{
    TTestModule* m = AddModule(QStringLiteral("db"));
    QStringList seen;
    m->OnLine = [&](TTestModule& self) {
        if (self.ExecInter()->LineF() != u"#read")
            return false;
        // The module's reader replaces functions in the default too, so a missing parameter gives
        // "level". The interpreter's own reader next to it returns the default "$VAL(0)"
        // unchanged. Slots 1 and 2 are not set in the level, so i and b come out empty and fall
        // back to -1 and false.
        seen << self.ParamStringReplaced(QStringLiteral("missing"), QStringLiteral("$VAL(0)"))
             << self.ExecInter()->FindParamStringReplaced(self.ExecInter()->LineP(), QStringLiteral("missing"),
                                                          QStringLiteral("$VAL(0)"))
             << self.ParamStringReplaced(QStringLiteral("p"), QString())
             << self.ParamStringReplacedLower(QStringLiteral("u"), QString())
             << self.ParamStringLower(QStringLiteral("u"), QString())
             << QString::number(self.ParamIntegerReplaced(QStringLiteral("i"), -1))
             << QString::number(self.ParamBooleanReplaced(QStringLiteral("b"), false))
             << QString::number(int(self.ParamCharCase(QString(), QStringLiteral("cc"), ccLowerCase)))
             << QString::number(int(self.ParamCharCase(QStringLiteral("cc=x"), QStringLiteral("cc"), ccLowerCase)));
        return true;
    };
    Commands.insert(QStringLiteral("sub"), QStringLiteral("#setval n=0 z=level\n#read p=$PP(0) u=AbC i=$VAL(1) b=$VAL(2) cc=Upper"));
    Root.SetValues(0, QStringLiteral("root"));
    // The command runs in a level of its own: $VAL(0) is the "level" set there, and $PP(0) is the
    // parameter from the call, not something of the root.
    TQyrInterpreterLevel::ExecInNewLevel(QStringLiteral("sub(first)"), nullptr, &Root);
    EXPECT_EQ(seen, (QStringList{"level", "$VAL(0)", "first", "abc", "abc", "-1", "0", "1", "2"}));
    EXPECT_EQ(Root.GetValues(0), QStringLiteral("root"));  // the level had its own slots

    // no line running: the readers read the root's line
    EXPECT_EQ(m->TextParamStringReplaced(QStringLiteral("a=$INTER()"), QStringLiteral("a"), QString()),
              QStringLiteral("Tester"));
    EXPECT_TRUE(m->TextParamBooleanReplaced(QStringLiteral("a=$VAL(9)"), QStringLiteral("b"), true));
}

// The values for the query's parameters come from the line that is running, with functions
// replaced: kid=$VAL(0) binds 5. A name missing on the line binds an empty text. Without a
// database the call fails with an error that names the query.
TEST_F(InterpTest, SqlAndParamsBindsLineParameters)
{
    TTestModule* m = AddModule(QStringLiteral("db"));
    m->OnLine = [](TTestModule& self) {
        if (self.ExecInter()->LineF() != u"#q")
            return false;
        self.SqlAndParams(QStringLiteral("main"), QStringLiteral("q1"), QStringLiteral("select :kid, :kname"));
        return true;
    };
    EXPECT_EQ(Run(QStringLiteral("#q kid=5")), QStringLiteral("Error: no database for the query q1"));
    FakeDatabase db;
    Runtime.Context().SetDatabase(&db);
    Root.SetValues(0, QStringLiteral("5"));
    EXPECT_EQ(Run(QStringLiteral("#q kid=$VAL(0)")), QString());
    EXPECT_EQ(db.Calls, QStringList{QStringLiteral("prepare main q1")});
    EXPECT_EQ(db.Bound[QStringLiteral("kid")], QStringLiteral("5"));
    EXPECT_EQ(db.Bound[QStringLiteral("kname")], QString());
}

// The index counts from 0 and the message from 1, so the missing params[1] is reported as argument
// 2. The check spares the module from reading past the end of the list.
TEST_F(InterpTest, FunctionArgReportsAMissingArgument)
{
    TTestModule* m = AddModule(QStringLiteral("var"));
    m->OnFunction = [m](const QString& name, const QStringList& params, QString& result) {
        if (name != u"$TWO")
            return false;
        result = m->FunctionArg(params, 0, name) + m->FunctionArg(params, 1, name);
        return true;
    };
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$TWO(a,b)")), QStringLiteral("ab"));
    try {
        Root.ReplaceFunctions(QStringLiteral("$TWO(a)"));
        ADD_FAILURE();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error: $TWO: argument 2 missing"));
    }
}

// --- levels, row loops, tabs, queue -------------------------------------------------

TEST_F(InterpTest, EachRow)
{
    FakeDatabase db;
    Runtime.Context().SetDatabase(&db);
    Commands.insert(QStringLiteral("ok"), QStringLiteral("#log c=row"));
    Commands.insert(QStringLiteral("bad"), QStringLiteral("#log c=broken y=E"));

    // The first flag asks for a transaction around the command, the second decides what becomes of
    // an error. Here the command succeeds, and start is followed by commit.
    Root.EachRow(QStringLiteral("main"), QStringLiteral("ok"), QStringLiteral("#loop"), true, false);
    EXPECT_EQ(db.Calls, (QStringList{"start main", "commit main"}));

    db.Calls.clear();
    Lines.clear();
    // With both flags set the error ends in a rollback and a warning, and the caller goes on. The
    // third argument is put in front of the message to show which loop failed.
    Root.EachRow(QStringLiteral("main"), QStringLiteral("bad"), QStringLiteral("#loop"), true, true);
    EXPECT_EQ(db.Calls, (QStringList{"start main", "rollback main"}));
    EXPECT_EQ(Texts(QStringLiteral("W")), QStringList{QStringLiteral("#loop - exception raised: Error: broken   ")});

    db.Calls.clear();
    try {
        // Without the flags the error is passed on with the same prefix, and the database sees
        // neither a start nor a rollback.
        Root.EachRow(QStringLiteral("main"), QStringLiteral("bad"), QStringLiteral("#loop"), false, false);
        ADD_FAILURE();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error: #loop - exception raised: Error: broken   "));
    }
    EXPECT_TRUE(db.Calls.isEmpty());
}

// Slots belong to the level, while the name and the log are those of the root: $INTER() gives
// "Tester" and the line arrives in Root's OnLog.
TEST_F(InterpTest, LevelsHaveTheirOwnStateOnTheSameRoot)
{
    TQyrInterpreterLevel level(&Root, nullptr);
    EXPECT_EQ(level.GetModulType(), QyrInterpreterModuleType::mtLevel);
    EXPECT_EQ(Root.GetModulType(), QyrInterpreterModuleType::mtGlobal);
    level.Execute(QStringLiteral("#setval n=0 z=L\n#log c=$INTER()"), false);
    EXPECT_EQ(level.GetValues(0), QStringLiteral("L"));
    EXPECT_EQ(Root.GetValues(0), QString());
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Tester   ")});
    EXPECT_EQ(level.GetVarOrValue(QStringLiteral("0")), QStringLiteral("L"));
    EXPECT_EQ(level.GetVarOrValue(QStringLiteral(" 0")), QStringLiteral("L"));
    EXPECT_EQ(level.GetVarOrValue(QStringLiteral("0 ")), QString());  // a variable name, not a slot
}

// Levels made one after the other (a row command per row) reuse what the
// level before left behind; none of its values may show through.
TEST_F(InterpTest, ALevelStartsWithoutTheSlotsOfTheLevelBefore)
{
    {
        // The block ends this level before the next one is made, so the second can take over
        // whatever storage the first gave back.
        TQyrInterpreterLevel first(&Root, nullptr);
        first.Execute(QStringLiteral("#setval n=1 z=first-row-value\n#setval n=2 z=two\n#setval n=3 z=another-long-value"),
                      false);
        EXPECT_EQ(first.ValueCount(), 4);
    }
    TQyrInterpreterLevel next(&Root, nullptr);
    EXPECT_EQ(next.ValueCount(), 0);
    EXPECT_EQ(next.GetValues(1), QString());
    // Slot 3 is set first, which brings slots 0 to 2 into being as empty ones; the log line checks
    // that slots 1 and 2 do not show their old texts. Adding 5 to the empty slot 1 gives 5, and
    // with the x of slot 3 slot 2 becomes "5x".
    next.Execute(QStringLiteral("#setval n=3 z=x\n#log c=[$VAL(1)][$VAL(3)]$EMPTYVAL(1)$EMPTYVAL(2)\n"
                                "#val_add n=1 z=5 y=int\n#setval n=2 z=$VAL(1)$VAL(3)"),
                 false);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("[][x]YY   ")});
    EXPECT_EQ(next.GetValues(1), QStringLiteral("5"));
    EXPECT_EQ(next.GetValues(2), QStringLiteral("5x"));
    EXPECT_TRUE(next.GetValues(0).isNull());
    EXPECT_EQ(next.ValueCount(), 4);
}

// The line run last stays readable after its run, also once the cache that
// held it was emptied.
TEST_F(InterpTest, TheLastLineStaysReadableAfterItsRun)
{
    ASSERT_EQ(Run(QStringLiteral("#setval n=1 z=a\n#log c=done y=I")), QString());
    // LineF() and LineP() must not point into storage of the cache, as emptying it would leave
    // them dangling.
    Root.LineCache().Clear();
    EXPECT_EQ(Root.LineF(), QStringLiteral("#log"));
    EXPECT_EQ(Root.LineP(), QStringLiteral("c=done y=I"));
    Root.InterpretLine(QStringLiteral("#setval n=2 z=b"));
    Root.LineCache().Clear();
    EXPECT_EQ(Root.LineP(), QStringLiteral("n=2 z=b"));
    EXPECT_EQ(Root.GetValues(2), QStringLiteral("b"));
}

TEST_F(InterpTest, TabKeywords)
{
    QList<TQyrCustomInterpreter*> closed;
    Root.OnClose = [&](TQyrCustomInterpreter* inter) { closed << inter; };
    Run(QStringLiteral("#newtabcmd cmd=report c=Reports\n#tab_close"));
    // Without a tab host the keyword warns and the run goes on, so the #tab_close behind it is
    // still carried out. Closing hands the interpreter itself to OnClose.
    EXPECT_EQ(Texts(QStringLiteral("W")), QStringList{QStringLiteral("#newtabcmd: no tabs in this program, nothing opened")});
    EXPECT_EQ(closed, QList<TQyrCustomInterpreter*>{&Root});

    struct Host : IQyrTabHost
    {
        QStringList Opened;
        void NewTab(TQyrCustomInterpreter*, const QString& c, const QString& cmd) override { Opened << c + u'|' + cmd; }
    } host;
    Runtime.Context().SetTabHost(&host);
    Root.SetValues(0, QStringLiteral("7"));
    Run(QStringLiteral("#tab_new cmd=run($VAL(0))\n#newtabcmd"));
    // Functions in cmd are replaced before the host gets it. Without c the caption is "New Tab",
    // and without cmd the command is empty.
    EXPECT_EQ(host.Opened, (QStringList{"New Tab|run(7)", "New Tab|"}));
    // The host is a local of this test and TearDown does not reset it, so it has to be taken out
    // of the context before it goes out of scope.
    Runtime.Context().SetTabHost(nullptr);
}

// Each tick takes one command from the queue, and tick() returns false when there was nothing to
// run. The timer is switched off once the last command has been taken.
TEST_F(InterpTest, CommandQueueRunsOneCommandPerTick)
{
    TQyrManualCommandTimer* timer = Root.ManualCommandTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->tick());
    Root.CommandOnTimer(QStringLiteral("#log c=one"));
    Root.CommandOnTimer(QStringLiteral("#log c=two y=E"));
    Root.CommandOnTimer(QStringLiteral("#log c=three"));
    EXPECT_TRUE(timer->tick());
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("one   ")});
    // The failing command has already left the queue, otherwise the next tick would run it again
    // and "three" would not be reached.
    EXPECT_THROW(timer->tick(), EQyrError);  // the failure passes on, the queue goes on
    EXPECT_TRUE(timer->Enabled());
    EXPECT_TRUE(timer->tick());
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(Texts(), (QStringList{"one   ", "three   "}));
}

// $CODEN$ fetches the collected code and keeps it, $CODE$ fetches and clears it. The text takes
// the place of the mark in the line and is then read like written parameters, so c= is found in
// it.
TEST_F(InterpTest, CodeLinesFromTheVariablesModule)
{
    TTestModule* var = AddModule(QStringLiteral("var"));
    QStringList modes;
    var->OnGetCode = [&](const QString& mode, QString& code) {
        modes << mode;
        code = QStringLiteral("c=collected   ");
    };
    Run(QStringLiteral("#log $CODEN$\n#log $CODE$"));
    EXPECT_EQ(modes, (QStringList{"keep", "clear"}));
    EXPECT_EQ(Texts(), (QStringList{"collected   ", "collected   "}));
}

// --- limits ---------------------------------------------------------------------

TEST_F(InterpTest, SelfRecursiveCommandEndsWithAnError)
{
    TTestModule* var = AddModule(QStringLiteral("var"));
    var->OnLine = [](TTestModule& self) {
        if (self.ExecInter()->LineF() != u"#exec")
            return false;
        // Each pass opens a level inside the one before, as the command starts itself again. The
        // limit turns what would be a stack overflow into an ordinary error.
        TQyrInterpreterLevel::ExecInNewLevel(self.ParamString(QStringLiteral("cmd"), QString()), self.ExecInter(),
                                             self.Inter());
        return true;
    };
    Commands.insert(QStringLiteral("again"), QStringLiteral("#exec cmd=again"));
    EXPECT_EQ(Run(QStringLiteral("again")), QStringLiteral("Error: nesting of commands exceeds the limit of 200"));
    // and the interpreter still works afterwards
    Lines.clear();
    // The depth must go back down while the error passes through the 200 levels; if it stayed at
    // the limit, this simple command would fail as well.
    EXPECT_EQ(Run(QStringLiteral("#log c=fine")), QString());
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("fine   ")});
}

// Functions and groups are worked off recursively, so depth in the text becomes depth on the
// stack. 10000 is far above the limit of 200, while 150 lies below it and must still be evaluated.
TEST_F(InterpTest, DeepNestingOfFunctionsAndGroupsEndsWithAnError)
{
    QString functions;
    for (int i = 0; i < 10000; ++i)
        functions += QStringLiteral("$F(");
    functions += QStringLiteral("x");
    for (int i = 0; i < 10000; ++i)
        functions += QLatin1Char(')');
    try {
        Root.ReplaceFunctions(functions);
        ADD_FAILURE();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error: nesting of functions exceeds the limit of 200"));
    }

    QString groups = QString(10000, QLatin1Char('(')) + QStringLiteral("1 = 1") + QString(10000, QLatin1Char(')'));
    EXPECT_THROW(Root.ParseBoolStatement(groups), EQyrError);
    // 150 levels are fine
    QString fine = QString(150, QLatin1Char('(')) + QStringLiteral("1 = 1") + QString(150, QLatin1Char(')'));
    EXPECT_TRUE(Root.ParseBoolStatement(fine));
    // an unclosed call still ends quietly
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("a$F") + QString(10000, QLatin1Char('('))), QStringLiteral("a"));
}

}  // namespace
