// The "var" module driven through a real root interpreter: QYL lines in,
// variables, buffers, files and log lines out.

#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "interp/QyrInterpreter.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/var/QyrVarModule.h"
#include "data/QyrDataCache.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

using namespace QyrInterType;
using namespace QyrRight;

namespace {

// Records every keyword offered to it; accepts none.
class TSpyModule : public TQyrInterpreterCustomModule
{
public:
    // Returning false declines the line, so the interpreter goes on and ends with its "unknown
    // procedure" warning. Seen keeps the offers in the order they arrive.
    bool InterpretLine(TQyrCustomInterpreter* AExecInter) override
    {
        Seen << AExecInter->LineF();
        return false;
    }
    QStringList Seen;
};

// Tests run scripts through Run or MustRun and then look at the buffers, the variables and Log. A
// script's effects stay in Root between runs of one test, so many tests build on the buffers of
// their earlier steps.
class VarTest : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override { StartRoot({QyrRegisterVarModule}, itSrvProc, QStringLiteral("test")); }

    // The cast is unchecked. It relies on SetUp having registered the variables module under the
    // name "var".
    TQyrVarModule* Var() const { return static_cast<TQyrVarModule*>(Root->GetModule(QStringLiteral("var"))); }

    void MustRun(const QString& ACode)
    {
        // ASSERT_TRUE leaves just this helper, not the calling test, so the checks after a failed
        // script still run. The message therefore carries both the error and the script text.
        ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode);
    }

    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
    // Returns the lines by value, so a result taken before a further script does not follow later
    // changes.
    QStringList Text(int N) { return Root->GetTextStringList(N)->Lines(); }
    // Compares whole log entries, including the kind letter and colon in front, as in "W:" or
    // "E:". Part of a message does not match.
    bool Logged(const QString& ALine) const { return Log.contains(ALine); }
};

// The marker text keeps a file that cannot be opened apart from an empty one. Reading without text
// mode leaves line ends and byte order marks visible to the caller.
QByteArray FileBytes(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---------------------------------------------------------------------------
// Dispatch

TEST_F(VarTest, NumberedKeywordsFindTheirBuffer)
{
    // A keyword without a number means buffer 1. #text replaces functions before it stores the
    // line, so a$LOW(B) becomes ab, while #textn keeps the line as written.
    MustRun(QStringLiteral("#text1 a$LOW(B)\n#text a\n#textn1 a$LOW(B)\n#TEXTN2 x\n#text3 y"));
    EXPECT_EQ(Text(1), (QStringList{"ab", "a", "a$LOW(B)"}));
    EXPECT_EQ(Text(2), QStringList{"x"});
    // Naming buffer 3 first left buffer 2 as it was and an empty buffer 4 costs nothing.
    EXPECT_EQ(F("$TEXT(4,cnt)"), "0");
}

TEST_F(VarTest, ZeroNumberIsNotAKeywordAndGoesToTheNextModule)
{
    auto r = std::make_unique<TQyrInterpreter>(itSrvProc);
    r->RegisterModule(QStringLiteral("var"), std::make_unique<TQyrVarModule>());
    auto spy = std::make_unique<TSpyModule>();
    TSpyModule* spyp = spy.get();
    // The spy must be registered after "var", because it is to see just the lines that the first
    // module turned down. The raw pointer stays usable after the move because the interpreter now
    // owns the object.
    r->RegisterModule(QStringLiteral("web"), std::move(spy));
    QStringList warnings;
    r->OnLog = [&](TQyrInterpreter*, const QString& t, const QString& x) {
        if (t == QLatin1String("W"))
            warnings << x;
    };
    r->Execute(QStringLiteral("#text0 x\n#text1 y\n#textn-1 z"), false);
    // #text1 does not show up here because the variables module accepted it. The two refused
    // keywords each lead to one warning, and the script still runs on past the first.
    EXPECT_EQ(spyp->Seen, (QStringList{"#text0", "#textn-1"}));
    EXPECT_EQ(warnings, (QStringList{"unknown procedure: #text0", "unknown procedure: #textn-1"}));
    EXPECT_EQ(r->GetTextStringList(1)->Lines(), QStringList{"y"});
}

TEST_F(VarTest, BareUpperCaseKeywordWarnsAndDoesNothing)
{
    MustRun(QStringLiteral("#textn1 keep\n#TEXT_CLEARALL\n#TEXT_CLEARALL x"));
    EXPECT_TRUE(Logged("W:unknown procedure: #TEXT_CLEARALL"));
    // With a parameter behind it the keyword is lower-cased and works.
    EXPECT_EQ(Log.count("W:unknown procedure: #TEXT_CLEARALL"), 1);
    EXPECT_TRUE(Text(1).isEmpty());
}

TEST_F(VarTest, BufferNumberBelowOneIsAnError)
{
    // A script gets the error through Run, whereas the direct calls below throw EQyrError. The
    // count form is refused just like the plain one.
    EXPECT_FALSE(Run(QStringLiteral("#log c=$TEXT(0)")));
    EXPECT_TRUE(Error.contains("text buffer 0 does not exist")) << qPrintable(Error);
    EXPECT_FALSE(Run(QStringLiteral("#log c=$TEXT(-3,cnt)")));
    EXPECT_THROW(Var()->GetCmdStringList(0), EQyrError);
    EXPECT_THROW(Var()->GetKatStringList(-1), EQyrError);
}

TEST_F(VarTest, KeywordsOfTheFileFamiliesAreAnsweredHere)
{
    // The message names the keyword without its buffer number. The relative name x.csv must not
    // exist in the working folder, or this check fails.
    EXPECT_FALSE(Run(QStringLiteral("#csv_open2 fn=x.csv")));
    EXPECT_EQ(Error, "Error: #csv_open - Datei existiert nicht: x.csv");
    // An unknown folder name is no error: the function gives an empty text and leaves a warning in
    // the log.
    EXPECT_EQ(F(QStringLiteral("$DIR(x)")), QString());
    EXPECT_TRUE(Logged("W:$DIR - unknown folder name or no such folder here: x"));
}

// ---------------------------------------------------------------------------
// Variables and global variables

TEST_F(VarTest, VariableNamesIgnoreCaseAndEmptyValueRemoves)
{
    MustRun(QStringLiteral("#setvar n=Kunde z=4711\n#var_set n=other z=1"));
    EXPECT_EQ(F("$VAR(kunde)|$VAR(KUNDE)"), "4711|4711");
    // Without z the value is empty, which removes the variable whatever case its name is written
    // in. The one entry left is "other".
    MustRun(QStringLiteral("#setvar n=kunde"));
    EXPECT_FALSE(Var()->NamedVars().Contains("Kunde"));
    EXPECT_EQ(Var()->NamedVars().Count(), 1);
    // ie fills in for an empty value; set-empty only fills a blank variable.
    MustRun(QStringLiteral("#setvar n=a ie=x\n#setvar n=b z=\" \"\n#setvarempty n=b z=1\n"
                           "#setvar n=c z=0\n#var_setempty n=c z=1"));
    // a has no z and takes x from ie. b holds a single blank, which counts as empty, so it becomes
    // 1. c holds 0, which is a value, so the second assignment leaves it alone.
    EXPECT_EQ(F("$VAR(a)|$VAR(b)|$VAR(c)"), "x|1|0");
    MustRun(QStringLiteral("#var_clearall"));
    EXPECT_EQ(Var()->NamedVars().Count(), 0);
}

TEST_F(VarTest, SetVarWithRfReplacesTwice)
{
    // $CHR(36) yields the dollar sign, so "code" holds the literal text $VAR(inner) instead of its
    // value. A dollar sign written directly would be replaced during the assignment.
    MustRun(QStringLiteral("#setvar n=inner z=ok\n#setvar n=code z=$CHR(36)VAR(inner)\n"
                           "#setvar n=plain z=$VAR(code)\n#setvar n=twice z=$VAR(code) rf=Y"));
    // One replacement turns $VAR(code) into the text $VAR(inner). With rf=Y that result is
    // replaced once more and gives ok.
    EXPECT_EQ(F("$VAR(plain)|$VAR(twice)"), "$VAR(inner)|ok");
}

TEST_F(VarTest, GlobalVariablesAreSharedAcrossRoots)
{
    auto second = MakeRoot(QStringLiteral("second"));
    MustRun(QStringLiteral("#gvar_set n=Shared z=g\n#setvar n=local z=l\n#gvar_add n=cnt z=2 y=int"));
    // The second root sees both global values but not the first root's own variable. The closing
    // bar keeps that empty result visible in the comparison.
    EXPECT_EQ(second->ReplaceFunctions("$GVAR(shared)|$GVAR(cnt)|$VAR(local)|"), "g|2||");
    // "shared" already holds g, so the set-empty form changes nothing. "late" shows that values
    // travel back to the first root as well.
    second->Execute(QStringLiteral("#gvar_setempty n=shared z=other\n#gvar_set n=late z=L"), false);
    EXPECT_EQ(F("$GVAR(shared)|$GVAR(late)"), "g|L");
    MustRun(QStringLiteral("#gvar_clearall"));
    EXPECT_EQ(Context().Shared().Get<TQyrNamedValues>().Count(), 0);
}

TEST_F(VarTest, GlobalVariablesNeedTheList)
{
    // A root without the program's context has no global variables.
    TQyrInterpreter bare(itSrvProc);
    bare.RegisterModule(QStringLiteral("var"), std::make_unique<TQyrVarModule>());
    // The try block lets the test check the message and not just the type. ADD_FAILURE covers the
    // case where nothing is thrown.
    try {
        bare.Execute(QStringLiteral("#gvar_set n=a z=1"), false);
        ADD_FAILURE() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains("global variables are not available")) << qPrintable(e.message());
    }
}

TEST_F(VarTest, VarAddByKind)
{
    struct Case {
        const char* start;  // "" = variable missing
        const char* kind;
        const char* z;
        const char* expected;
    };
    // A start or an addend that is not a number counts as 0 for int. Decimals use a comma, and a
    // datetime addend is in days: 0,25 is six hours, so 23:30 becomes 05:30 on the next day.
    // Without a known kind the text is appended.
    const Case cases[] = {
        {"", "int", "5", "5"},
        {"abc", "int", "5", "5"},
        {"-3", "int", "x", "-3"},
        {"1,5", "curr", "2,25", "3,75"},
        {"0,0001", "curr", "-0,0002", "-0,0001"},
        {"31.12.2024", "date", "1", "01.01.2025"},
        {"01.03.2024", "date", "-1", "29.02.2024"},
        {"31.12.2024 23:30:00", "datetime", "0,25", "01.01.2025 05:30:00"},
        {"15.12.2024", "month", "1", "15.01.2025"},
        {"15.01.2024", "month", "-12", "15.01.2023"},
        {"29.02.2024", "month", "48", "29.02.2028"},
        {"ab", "", "x", "abx"},
        {"ab", "other", "x", "abx"},
    };
    for (const Case& c : cases) {
        // The variable is reset for each row, since the result of the row before would otherwise
        // be the start value. Setting an empty text leaves it absent.
        Var()->NamedVars().Clear();
        Var()->NamedVars().SetValue("v", QString::fromUtf8(c.start));
        MustRun(QStringLiteral("#var_add n=v y=%1 z=\"%2\"").arg(c.kind, c.z));
        EXPECT_EQ(F("$VAR(v)"), QString::fromUtf8(c.expected)) << c.start << " " << c.kind << " " << c.z;
    }
}

TEST_F(VarTest, MonthOntoAnImpossibleDayFailsAndKeepsTheValue)
{
    // One month after 31.01.2024 would be 31.02.2024, and twelve months after 29.02.2024 would be
    // 29.02.2025. Neither day exists, and the addition fails instead of moving to the last day of
    // the month.
    for (const char* start : {"31.01.2024", "29.02.2024"}) {
        Var()->NamedVars().SetValue("d", start);
        const char* z = QString::fromLatin1(start) == "31.01.2024" ? "1" : "12";
        EXPECT_FALSE(Run(QStringLiteral("#var_add n=d y=month z=%1").arg(z))) << start;
        EXPECT_TRUE(Error.contains("invalid date")) << qPrintable(Error);
        EXPECT_EQ(F("$VAR(d)"), QString::fromLatin1(start));
    }
    // Far outside the calendar is refused too, whatever the number.
    Var()->NamedVars().SetValue("d", "15.06.2024");
    EXPECT_FALSE(Run(QStringLiteral("#var_add n=d y=month z=9223372036854775807")));
    EXPECT_FALSE(Run(QStringLiteral("#var_add n=d y=date z=1E300")));
    // 9223372036854775807 is the largest signed 64-bit integer, so adding it to a positive number
    // has to fail instead of wrapping round.
    EXPECT_FALSE(Run(QStringLiteral("#var_add n=d y=int z=1\n#var_add n=d y=int z=9223372036854775807")));
}

TEST_F(VarTest, VarWithCounting)
{
    Var()->NamedVars().SetValue("c", "4");
    // ia and da give the value and count afterwards, ib and db count first. From 4 the calls give
    // 4 (stored 5), 6 (stored 6), 6 (stored 5) and 4 (stored 4).
    EXPECT_EQ(F("$VAR(c,ia)"), "4");
    EXPECT_EQ(Var()->NamedVars().Value("c"), "5");
    EXPECT_EQ(F("$VAR(c,ib)"), "6");
    // Functions in one text are replaced from left to right, so the second $VAR already sees the
    // lowered value. The option may be written in upper case.
    EXPECT_EQ(F("$VAR(c,DA)|$VAR(c)"), "6|5");
    EXPECT_EQ(F("$VAR(c,db)"), "4");
    // Counting on an absent variable gives an empty text first and then stores 1, as if it had
    // started from 0.
    EXPECT_EQ(F("$VAR(new,ia)|$VAR(new)"), "|1");
}

TEST_F(VarTest, BadVariableNames)
{
    struct Case {
        const char* code;
        const char* message;
    };
    // $GVAR shares the name check of $VAR and so reports its error under that name. A name made of
    // blanks counts as empty.
    const Case cases[] = {
        {"#log c=$VAR(17)", "Error: $VAR(name) - name is numeric"},
        {"#log c=\"$VAR(  )\"", "Error: $VAR(name) - name ist leer"},
        {"#log c=$GVAR()", "Error: $VAR(name) - name ist leer"},
        {"#setvar n=17 z=1", "Error: #setvar - variable name (n) is numeric: 17"},
        {"#setvar z=1", "Error: #setvar - variable name (n) is empty"},
        {"#var_add n=\" \" z=1 y=int", "Error: #var_add - variable name (n) is empty"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(QString::fromUtf8(c.code))) << c.code;
        EXPECT_EQ(Error, QString::fromUtf8(c.message)) << c.code;
        // The same message reaches the log with the kind "E" in place of the leading "Error: ".
        EXPECT_TRUE(Logged(QString::fromUtf8(c.message).replace("Error: ", "E:"))) << c.code;
    }
    EXPECT_EQ(Var()->NamedVars().Count(), 0);
}

TEST_F(VarTest, InVarEmptyVarAndInfoFunctions)
{
    MustRun(QStringLiteral("#setvar n=s z=Abc\n#setvar n=blank z=\"  \""));
    // Blanks around the variable name are ignored. $INVAR compares the value with case, $INICVAR
    // without, and a call with no candidates gives N.
    EXPECT_EQ(F("$INVAR( s ,abc,Abc)|$INVAR(s,abc)|$INICVAR(s,x,ABC)|$INVAR(s)"), "Y|N|Y|N");
    EXPECT_EQ(F("$EMPTYVAR(blank)|$NEMPTYVAR(blank)|$EMPTYVAR(s)|$EMPTYVAR(none)"), "Y|N|N|Y");
    EXPECT_EQ(F("$ADM(yes,no)|$ADM(yes)|$RADM(a)"), "no|N|N");
    // The administrator flag changes $ADM but not $RADM, which follows the rights administrator
    // set through SetUserGroups.
    Runtime.DataCache().SetIsAdmin(true);
    EXPECT_EQ(F("$ADM(yes,no)|$RADM(a)"), "yes|N");
    EXPECT_EQ(F("$PROG()|$USERID(x)"), "|");
    // The handler echoes what it is asked for, which shows the names the functions pass on:
    // $USERID asks for "usrid" with its argument as the parameter.
    Root->OnNeedInfo = [](TQyrInterpreter*, const QString& AName, const QString& AParam, QString& AInfo) {
        AInfo = AName + QLatin1Char('/') + AParam;
    };
    EXPECT_EQ(F("$PROG()|$USERID(login)|$RIGHTUSERID()"), "prog/|usrid/login|rightusrid/");
}

TEST_F(VarTest, VarLogWritesTheListToTheDebugLog)
{
    QStringList debug;
    Root->SetDebugLogActive(true);
    Root->OnDebugLog = [&](TQyrInterpreter*, const QString& AText) { debug << AText; };
    MustRun(QStringLiteral("#setvar n=a z=1\n#setvar n=B z=2"));
    // Drops what the two assignments wrote, so the list that follows can be compared alone.
    debug.clear();
    MustRun(QStringLiteral("#var_log"));
    const QString rule(40, QLatin1Char('-'));
    // Starting at the first rule cuts off whatever was logged before the list. Names appear in the
    // case in which they were set.
    EXPECT_EQ(debug.mid(debug.indexOf(rule)), (QStringList{rule, "a=1", "B=2", rule}));
}

// ---------------------------------------------------------------------------
// Rights

TEST_F(VarTest, RightsFromGroupsDecideSetVal)
{
    // A parameter r_ followed by a group name gives that group its right, here r for sales and w
    // for sales.lead.
    const QString define = QStringLiteral("#rights n=edit r_sales=r r_sales.lead=w\n");
    const QString write = QStringLiteral("#setval n=0 z=written r=edit\n"
                                         "#setvar n=v z=w zr=r zn=n r=edit\n");
    struct Case {
        QStringList groups;
        TQyrRight right;
        const char* slot;
        const char* var;
    };
    // The strongest right among the user's groups wins, in whichever order the groups are listed.
    // A user in no listed group has no right at all.
    const Case cases[] = {
        {{"sales"}, brRead, "", "r"},
        {{"sales", "sales.lead"}, brWrite, "written", "w"},
        {{"sales.lead", "sales"}, brWrite, "written", "w"},
        {{"purchase"}, brNone, "", "n"},
        {{}, brNone, "", "n"},
    };
    for (const Case& c : cases) {
        // The slot has to be emptied for each row, or "written" from an earlier row would survive
        // where the right is not enough. The variable needs no reset because zr and zn supply a
        // value for the weaker rights.
        Root->ClearValues();
        Runtime.DataCache().SetUserGroups(c.groups, false);
        MustRun(define + write);
        EXPECT_EQ(Root->GetRightOfDef("edit"), c.right) << qPrintable(c.groups.join(','));
        EXPECT_EQ(Root->GetValues(0), QString::fromLatin1(c.slot)) << qPrintable(c.groups.join(','));
        EXPECT_EQ(Root->GetVariable("v"), QString::fromLatin1(c.var)) << qPrintable(c.groups.join(','));
    }
    // The rights administrator may write everything; clearing removes definitions.
    Runtime.DataCache().SetUserGroups({"sales"}, false);
    MustRun(define + "#rights_clear");
    EXPECT_EQ(Root->GetRightOfDef("edit"), brNone);
    Runtime.DataCache().SetUserGroups({"sales"}, true);
    // The name "anything" was never defined, so the write right comes from the administrator flag
    // alone.
    EXPECT_EQ(Root->GetRightOfDef("anything"), brWrite);
    EXPECT_EQ(F("$RADM(yes,no)"), "yes");
}

TEST_F(VarTest, VarAddWithoutWriteRightDoesNothing)
{
    // An undefined right counts as no right. The line is then skipped without an error, which is
    // why MustRun still passes.
    MustRun(QStringLiteral("#setvar n=c z=1\n#var_add n=c z=5 y=int r=nodef"));
    EXPECT_EQ(F("$VAR(c)"), "1");
}

// ---------------------------------------------------------------------------
// Text buffers

TEST_F(VarTest, TextEditing)
{
    MustRun(QStringLiteral(
        "#textn1 a\n#textn1 b\n#text_compose1 sep=, n=joined\n#text_compose1 sep=, ls=Y n=3\n"
        "#text_dissect2 z=a;b;c sep=;\n#text_dissect3 z=a;b;c sep=; ls=Y\n"
        "#textn4 a\n#textn4 c\n#textn4 b\n#text_sort4 y=inv\n"
        "#text_clear5 \n#text_clear6 keep $VAR(joined)"));
    // ls=Y adds the separator after the last line too, giving "a,b," instead of "a,b". A number
    // for n names a value slot, read back with $VAL.
    EXPECT_EQ(F("$VAR(joined)|$VAL(3)"), "a,b|a,b,");
    // Without ls the piece behind the last separator is dropped, so a;b;c gives two lines. With
    // ls=Y, as for buffer 3, it is kept.
    EXPECT_EQ(Text(2), (QStringList{"a", "b"}));
    EXPECT_EQ(Text(3), (QStringList{"a", "b", "c"}));
    // y=inv turns the present order round and does not sort: a, c, b becomes b, c, a.
    EXPECT_EQ(Text(4), (QStringList{"b", "c", "a"}));
    EXPECT_TRUE(Text(5).isEmpty());
    EXPECT_EQ(Text(6), QStringList{"keep a,b"});
    EXPECT_EQ(F("$TEXT(1,as_line,|)|$TEXT(1,CNT)|$TEXT(1,last)|$TEXT(1,ix,B)|$TEXT(1,1)|$TEXT(1,7)|$TEXT(1,-1)|"),
              "a|b||2|b|1|b|||");
    // A first argument that is no number reads buffer 1, here as the whole text with a line end
    // after each line.
    EXPECT_EQ(F("$TEXT(x)"), "a\r\nb\r\n");

    MustRun(QStringLiteral("#text_sort4\n#text_set4 i=1 z=B\n#text_set4 i=last z=Z\n"
                           "#text_act4 y=move cu=0 ne=2\n#text_act4 y=insert cu=3 c=end\n"
                           "#text_act4 y=delete cu=0"));
    EXPECT_EQ(Text(4), (QStringList{"Z", "a", "end"}));
    // An empty buffer has no last line, so the request is answered with a warning and not an
    // error.
    MustRun(QStringLiteral("#text_set7 i=last z=x"));
    EXPECT_TRUE(Logged("W:#text_set - ix out of range"));
    MustRun(QStringLiteral("#text_set4 i=all z=\"one\"\n#textn4 two"));
    EXPECT_EQ(Text(4), (QStringList{"one", "two"}));
    EXPECT_FALSE(Run(QStringLiteral("#text_act4 y=move cu=0 ne=5")));
    EXPECT_TRUE(Error.contains("List index out of bounds (5)")) << qPrintable(Error);
    EXPECT_FALSE(Run(QStringLiteral("#text_set4 i=-2 z=x")));
    EXPECT_EQ(Text(4), (QStringList{"one", "two"}));
}

TEST_F(VarTest, TextFunctionsCheckTheirArguments)
{
    MustRun(QStringLiteral("#textn1 k1=v1\n#textn1 K2=v2\n#textn2 \"padded\"  \n"));
    EXPECT_EQ(F("$VTVL(k2,def,1)|$VTVL(k3,def,1)|$TEXT_HASLINE(1,K1=V1)|$TEXT_HASLINE(1,x,yes,no)"),
              "v2|def|Y|no");
    // $TEXTTR gives neither the trailing blanks nor a line end, while the quotes, which #textn
    // does not strip, remain. $TEXTCOMPARE with a single buffer gives an empty text.
    EXPECT_EQ(F("$TEXTTR(2)|$TEXTCOMPARE(1)|"), "\"padded\"||");
    struct Case {
        const char* call;
        const char* message;
    };
    // -2 is the first line number that raises an error; -1 just gives an empty text in the test
    // above. $TEXTTR reports its errors under the name $TEXT.
    const Case cases[] = {
        {"$TEXTTR(x)", "Error: $TEXT(ix) - ix missing or less 0"},
        {"$TEXTTR(-1)", "Error: $TEXT(ix) - ix missing or less 0"},
        {"$TEXT_HASLINE(1)", "Error: $TEXT_HASLINE - number of params too low"},
        {"$VTVL(a,b)", "Error: $VTVL - number of params too low"},
        {"$VTVL(a,b,x)", "Error: $VTVL(ix) - id of text not numeric or less 0"},
        {"$TEXT(1,-2)", "Error: $TEXT - List index out of bounds (-2)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(QStringLiteral("#log c=") + QString::fromLatin1(c.call))) << c.call;
        EXPECT_EQ(Error, QString::fromLatin1(c.message)) << c.call;
    }
}

TEST_F(VarTest, SortedBuffersAndDuplicates)
{
    MustRun(QStringLiteral("#textn1 b\n#textn1 a\n#text_props1 srt=Y\n#textn1 C\n#textn1 A"));
    // C goes to its sorted place, but A equals a without regard to case and is silently dropped.
    EXPECT_EQ(Text(1), (QStringList{"a", "b", "C"}));  // ign is the start setting
    MustRun(QStringLiteral("#text_props1 srt=Y dup=acc\n#textn1 A"));
    EXPECT_EQ(Text(1).size(), 4);
    MustRun(QStringLiteral("#text_props2 srt=Y dup=err\n#textn2 a"));
    EXPECT_FALSE(Run(QStringLiteral("#textn2 A")));
    EXPECT_EQ(Error, "Error: #textn2 - duplicate line not allowed: A");
    EXPECT_EQ(Text(2), QStringList{"a"});
    // Lines of a sorted buffer cannot be replaced, moved or inserted.
    MustRun(QStringLiteral("#text_props5 srt=Y\n#textn5 x=1\n#tvl_add5 n=y z=2"));
    // #tvl_add5 n=x would have to rewrite the existing line x=1, so it fails. Adding y as a new
    // line was allowed, because that is a plain sorted insert.
    for (const char* line : {"#text_set2 i=0 z=x", "#text_act2 y=insert cu=0 c=x", "#text_act2 y=move cu=0 ne=0",
                             "#tvl_add5 n=x z=1"}) {
        EXPECT_FALSE(Run(QString::fromLatin1(line))) << line;
        EXPECT_TRUE(Error.contains("is sorted")) << qPrintable(Error);
    }
    EXPECT_EQ(Text(5), (QStringList{"x=1", "y=2"}));
    MustRun(QStringLiteral("#text_sort2 y=inv\n#text_props2\n#textn2 0"));
    // #text_props2 without parameters switches sorting off, so 0 is appended behind a instead of
    // going in front of it.
    EXPECT_EQ(Text(2), (QStringList{"a", "0"}));
}

TEST_F(VarTest, SortingAtOnceRefusesDuplicatesWithoutLosingLines)
{
    MustRun(QStringLiteral("#textn1 b\n#textn1 a\n#textn1 B"));
    EXPECT_FALSE(Run(QStringLiteral("#text_props1 srt=Y dup=err")));
    EXPECT_EQ(Error, "Error: #text_props1 - duplicate line not allowed: B");
    // B repeats b, so the whole request is refused and the old order stays. The next line shows
    // that the buffer also still takes duplicates.
    EXPECT_EQ(Text(1), (QStringList{"b", "a", "B"}));
    MustRun(QStringLiteral("#textn1 a"));
    EXPECT_EQ(Text(1).size(), 4);
}

TEST_F(VarTest, TvlAddOnNameValueLines)
{
    MustRun(QStringLiteral("#textn1 Sum=1,5\n#tvl_add1 n=sum z=2 y=curr\n#tvl_add1 n=cnt z=3 y=int\n"
                           "#tvl_add1 n=cnt z=4 y=int\n#tvl_add1 n=t z=x y=month\n#tvl_add1 n=t z=y"));
    // The line is found by name without regard to case and keeps its spelling: 1,5 + 2 gives 3,5.
    // An absent name starts a new line. The kind month does no date arithmetic here, so x and y
    // are joined as text.
    EXPECT_EQ(Text(1), (QStringList{"Sum=3,5", "cnt=7", "t=xy"}));
}

TEST_F(VarTest, TextLoopRunsPerLineUpToTheMaximum)
{
    MustRun(QStringLiteral("#textn1 a\n#textn1 b\n#textn1 c\n#textn1 d\n#textn1 e\n"
                           "#text_loop1 m=2 n=i ern=\"#text2 $TEXT(1,$VAR(i))\"\n"
                           "#text_loop1 n=3 ern=\"#textn3 x\""));
    EXPECT_EQ(Text(2), (QStringList{"a", "b"}));
    EXPECT_TRUE(Logged("I:#text_loop1, Max (2) reached, execution aborted"));
    // n as a number names a value slot of the running level.
    EXPECT_EQ(Text(3).size(), 5);
    // The slot keeps the last line number after the loop: five lines are numbered 0 to 4.
    EXPECT_EQ(Root->GetValues(3), "4");
}

TEST_F(VarTest, TextSaveSortedThenOpenAndCompare)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath("sorted.txt");
    MustRun(QStringLiteral("#textn1 b\n#textn1 A\n#textn1 a\n#text_save1 fn=\"%1\" sort=Y\n"
                           "#text_open2 fn=\"%1\"\n#textn3 A\n#textn3 b")
                .arg(fn));
    // Sorting for the file drops lines that are equal without regard to case, so A stays and a
    // goes.
    EXPECT_EQ(FileBytes(fn), QByteArray("A\r\nb\r\n"));
    EXPECT_EQ(Text(1), (QStringList{"b", "A", "a"}));  // the buffer stays as it was
    EXPECT_EQ(Text(2), (QStringList{"A", "b"}));
    EXPECT_EQ(F("$TEXTCOMPARE(2,3)|$TEXTCOMPARE(1,2)"), "Y|N");
}

TEST_F(VarTest, TextFilesInTheirEncoding)
{
    QTemporaryDir dir;
    struct Case {
        const char* e;
        const char* bom;
        QByteArray bytes;
    };
    // The explicit lengths are needed because these two literals contain zero bytes, at which a
    // plain conversion from a C string would stop. An empty e gives the same bytes as ansi.
    const Case cases[] = {
        {"ansi", "Y", QByteArray("\xE4\r\n\x80\r\n")},
        {"", "Y", QByteArray("\xE4\r\n\x80\r\n")},
        {"utf8", "Y", QByteArray("\xEF\xBB\xBF\xC3\xA4\r\n\xE2\x82\xAC\r\n")},
        {"UTF8", "N", QByteArray("\xC3\xA4\r\n\xE2\x82\xAC\r\n")},
        {"unicode", "Y", QByteArray("\xFF\xFE\xE4\x00\r\x00\n\x00\xAC\x20\r\x00\n\x00", 14)},
        {"bigendianunicode", "N", QByteArray("\x00\xE4\x00\r\x00\n\x20\xAC\x00\r\x00\n", 12)},
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString fn = dir.filePath(QStringLiteral("enc%1.txt").arg(++k));
        // Buffer 1 is cleared first because it still holds the lines of the previous row. Reading
        // the file back in the same encoding then checks the round trip as well as the bytes.
        MustRun(QStringLiteral("#text_clear1\n#textn1 ä\n#textn1 €\n#text_save1 fn=\"%1\" e=%2 bom=%3\n"
                               "#text_open2 fn=\"%1\" e=%2")
                    .arg(fn, QString::fromLatin1(c.e), QString::fromLatin1(c.bom)));
        EXPECT_EQ(FileBytes(fn), c.bytes) << c.e;
        EXPECT_EQ(Text(2), (QStringList{"ä", "€"})) << c.e;
    }
    // Any line break of the file splits, and a saved file is overwritten.
    const QString mixed = dir.filePath("mixed.txt");
    QFile f(mixed);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\rb\nc\r\n");
    // Closing writes out the buffered bytes before the script opens the same file.
    f.close();
    MustRun(QStringLiteral("#text_open1 fn=\"%1\"").arg(mixed));
    EXPECT_EQ(Text(1), (QStringList{"a", "b", "c"}));
}

TEST_F(VarTest, TextFileErrors)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.txt");
    MustRun(QStringLiteral("#textn1 keep"));
    EXPECT_FALSE(Run(QStringLiteral("#text_open1 fn=\"%1\"").arg(missing)));
    EXPECT_EQ(Error, "Error: #opentext - file doesn't exist: " + missing);
    // The failed opening leaves the buffer's earlier content in place.
    EXPECT_EQ(Text(1), QStringList{"keep"});
    // The message names the file as the script wrote it, backslashes included.
    EXPECT_FALSE(Run(QStringLiteral("#text_open1 fn=C:\\in\\gone.txt")));
    EXPECT_EQ(Error, "Error: #opentext - file doesn't exist: C:\\in\\gone.txt");

    EXPECT_FALSE(Run(QStringLiteral("#text_save1 fn=\"%1\" e=latin9").arg(dir.filePath("x.txt"))));
    EXPECT_EQ(Error, "Error: #text_save1 - unknown encoding (e): latin9");
    // The encoding is checked before the file is created, so a bad name leaves no empty file
    // behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.txt")));
    // The file does not exist either, yet the error is about the encoding, which is therefore
    // checked first. The accepted spelling is utf8, without a hyphen.
    EXPECT_FALSE(Run(QStringLiteral("#text_open1 fn=\"%1\" e=utf-8").arg(missing)));
    EXPECT_EQ(Error, "Error: #text_open1 - unknown encoding (e): utf-8");

    // A folder where the file should be cannot be written or read.
    EXPECT_FALSE(Run(QStringLiteral("#text_save1 fn=\"%1\"").arg(dir.path())));
    EXPECT_FALSE(Run(QStringLiteral("#text_open1 fn=\"%1\"").arg(dir.path())));
    EXPECT_FALSE(Run(QStringLiteral("#text_save1")));
    EXPECT_EQ(Text(1), QStringList{"keep"});
}

TEST_F(VarTest, ClearAllFamilies)
{
    MustRun(QStringLiteral("#textn2 a\n#cmd2 b\n#setvar n=v z=1\n#code x"));
    Root->GetKatStringList(1)->Add("k");
    // An empty script does nothing by itself. The clearing comes from the second argument, which
    // is false wherever a test wants to keep the earlier content.
    Root->Execute(QString(), true);
    EXPECT_EQ(F("$TEXT(2,cnt)"), "0");
    EXPECT_EQ(Var()->GetCmdStringList(2)->Count(), 0);
    EXPECT_EQ(Root->GetKatStringList(1)->Count(), 0);
    EXPECT_EQ(Var()->NamedVars().Count(), 0);
    EXPECT_EQ(Var()->CodeLines(), QStringList{"x"});  // code lines are not cleared
}

TEST_F(VarTest, CategoryListsRefuseDuplicates)
{
    TQyrStringList* kat = Root->GetKatStringList(2);
    kat->AddObject("b", std::make_shared<TQyrStringList>());
    kat->Add("a");
    // The list sorts itself: b was added first but stands behind a. A then counts as a repeat of
    // a.
    EXPECT_EQ(kat->Lines(), (QStringList{"a", "b"}));
    EXPECT_THROW(kat->Add("A"), EQyrError);
}

TEST_F(VarTest, CheckStringStoresItsVerdict)
{
    MustRun(QStringLiteral("#check_string z=C01X00T47 y=zorv_de_rp suc=ok msg=why\n"
                           "#check_string z=XXXX y=zorv_de_rp suc=2 msg=why2"));
    // suc takes Y or N, into a variable or, when it is a number, into a value slot. msg stays
    // empty for the accepted string and is filled for the refused one.
    EXPECT_EQ(F("$VAR(ok)|$EMPTYVAR(why)|$VAL(2)|$EMPTYVAR(why2)"), "Y|Y|N|N");
}

// ---------------------------------------------------------------------------
// Command buffers, code lines and control

TEST_F(VarTest, CommandBuffersAndCodeLines)
{
    MustRun(QStringLiteral("#cmd1 #text1 $VAR(x)\n#cmd1 #setvar n=result z=done\n"
                           "#setvar n=x z=one\n#exec cmd=1\n#cmd_clear2 \n#cmdclear3 #log c=x"));
    // #cmd1 stores its line unreplaced. x is set after that but before #exec, so the buffered line
    // gives "one" when it runs.
    EXPECT_EQ(Text(1), QStringList{"one"});
    EXPECT_EQ(Var()->GetCmdStringList(2)->Count(), 0);
    QString code;
    Var()->GetCmdCode(1, code);
    EXPECT_EQ(code, "#text1 $VAR(x)\r\n#setvar n=result z=done\r\n");
    MustRun(QStringLiteral("#cmd_clearall"));
    EXPECT_EQ(Var()->GetCmdStringList(1)->Count(), 0);

    // Collected code lines are appended to a line that holds $CODE$.
    MustRun(QStringLiteral("#code c=\"from code\"\n#log $CODEN$\n#log $CODE$\n#log $CODE$"));
    // $CODEN$ leaves the collected lines in place for another use, while $CODE$ empties them. The
    // third #log therefore finds no c parameter.
    EXPECT_EQ(Log.count("I:from code   "), 2);
    EXPECT_TRUE(Logged("I:#log, Parameter c nicht gesetzt   "));
    EXPECT_TRUE(Var()->CodeLines().isEmpty());
}

TEST_F(VarTest, ExecFunctionGivesTheResultVariable)
{
    Commands["calc"] = "#setvar n=result z=$PP(0)$PP(1)\n#setvar n=x z=X";
    // The function gives the variable "result" unless a second argument names another one. The
    // blank in " x" counts as part of that name, so the middle call finds nothing.
    EXPECT_EQ(F("$EXEC(calc(a,b))|$EXEC(calc(c), x)|$EXEC(calc(c),x)"), "ab||X");
}

TEST_F(VarTest, ExecWithErrorAndFinalCommands)
{
    Commands["fail"] = "#text1 fail\n#log c=boom y=E\n#text1 not reached";
    Commands["ok"] = "#text1 ok";
    Commands["onerr"] = "#text1 onerr";
    Commands["final"] = "#text1 final";
    struct Case {
        const char* line;
        bool succeeds;
        QStringList lines;
    };
    // ex runs after a failure and fin in both cases, but neither hides the error, so the lines
    // behind #exec are not reached. With cnd=N the whole line is skipped, the error command
    // included.
    const Case cases[] = {
        {"#exec cmd=fail ex=onerr", false, {"fail", "onerr"}},
        {"#exec cmd=fail fin=final", false, {"fail", "final"}},
        {"#exec cmd=ok fin=final", true, {"ok", "final"}},
        {"#exec cmd=ok ex=onerr", true, {"ok"}},
        {"#exec cmd=fail", false, {"fail"}},
        {"#exec cmd=fail ex=onerr cnd=N", true, {}},
    };
    for (const Case& c : cases) {
        Root->GetTextStringList(1)->Clear();
        EXPECT_EQ(Run(QString::fromLatin1(c.line) + "\n#text1 after"), c.succeeds) << c.line;
        QStringList expected = c.lines;
        if (c.succeeds)
            expected << "after";
        EXPECT_EQ(Text(1), expected) << c.line;
        if (!c.succeeds) {
            // The error that reaches the caller is that of the failed command, even when a further
            // command ran after it.
            EXPECT_EQ(Error, "Error: boom   ") << c.line;
        }
    }
}

TEST_F(VarTest, LoopRunsEveryNumberOfTheRange)
{
    MustRun(QStringLiteral("#loop lf=3 lt=1 n=i ern=\"#text1 $VAR(i)\"\n"
                           "#loop lf=$VAR(i) lt=2 n=j ern=\"#text2 $VAR(j)\"\n"
                           "#loop n=k ern=\"#text3 $VAR(k)\""));
    // A start above the end counts down. i keeps its last value 1, which is where the second loop
    // starts. Without limits the loop runs once with 0.
    EXPECT_EQ(Text(1), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(Text(2), (QStringList{"1", "2"}));
    EXPECT_EQ(Text(3), QStringList{"0"});
    // er is replaced once, before the loop runs.
    MustRun(QStringLiteral("#setvar n=i z=x\n#loop lf=1 lt=2 n=i er=\"#text4 $VAR(i)\""));
    EXPECT_EQ(Text(4), (QStringList{"x", "x"}));
    // A failing command: an error, or only a warning with nex.
    Commands["fail"] = "#log c=boom y=E";
    // Without nex the first failing pass ends the loop with an error. With nex=Y the three passes
    // all run and leave one warning each.
    EXPECT_FALSE(Run(QStringLiteral("#loop lf=1 lt=3 er=fail")));
    EXPECT_EQ(Error, "Error: #loop - exception raised: Error: boom   ");
    MustRun(QStringLiteral("#loop lf=1 lt=3 er=fail nex=Y"));
    EXPECT_EQ(Log.count("W:#loop - exception raised: Error: boom   "), 3);
}

TEST_F(VarTest, ExitEndsOnlyTheInnerLevel)
{
    Commands["inner"] = "#text1 a\n#exit\n#text1 b";
    MustRun(QStringLiteral("#exec cmd=inner\n#text1 c\n#exit\n#text1 d"));
    // #exit in the inner command skips b and returns to the caller, which still adds c. The second
    // #exit ends the outer script before d, and neither counts as an error.
    EXPECT_EQ(Text(1), (QStringList{"a", "c"}));
}

TEST_F(VarTest, SelfCallingCommandsEndWithTheNestingError)
{
    Commands["self"] = "#exec cmd=self";
    Commands["selffn"] = "#setvar n=x z=$EXEC(selffn)";
    Commands["selfloop"] = "#loop lf=1 lt=1 er=selfloop";
    Commands["selftext"] = "#textn1 x\n#text_loop1 er=selftext";
    // Errors turned into warnings by nex=Y must not swallow the limit, or the
    // loop would keep branching instead of ending.
    Commands["selfloopnex"] = "#loop lf=1 lt=2 nex=Y er=selfloopnex";
    for (const char* name : {"self", "selffn", "selfloop", "selftext", "selfloopnex"}) {
        // "selftext" adds a line on each level and loops over buffer 1, so both the buffer and the
        // log must start empty for each name.
        Root->GetTextStringList(1)->Clear();
        Log.clear();
        EXPECT_FALSE(Run(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(Error.contains("nesting of commands exceeds the limit of 200")) << qPrintable(Error);
        EXPECT_TRUE(Log.filter(QRegularExpression("^E:")).size() >= 1) << name;
    }
}

}  // namespace
