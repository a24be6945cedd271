// The "xml" script module through a root interpreter: slots, parsing,
// changing and reading values, loops with their limits and guards,
// name/value pairs into script values, and the errors of its functions.

#include "modules/xml/QyrXmlModule.h"

#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/var/QyrVarModule.h"
#include "tests/data/DataMainTestEnv.h"
#include "tests/modules/xml/XmlTestDocs.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <memory>
#include <ostream>

// Stays outside the unnamed namespace: gtest finds PrintTo through the namespace of the argument's
// type, which for QString is the global one. Inside, it would be passed over and failures would
// print the text in gtest's generic form.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {

class XmlModule : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    // The var module is needed beside the xml module because Load hands its document over as
    // $VAR(doc).
    void SetUp() override { StartRoot({QyrRegisterVarModule, QyrRegisterXmlModule}); }

    // Null if the module is missing or of another type; the first test asserts on this before the
    // pointer is used elsewhere.
    TQyrXmlModule* Xml() const { return dynamic_cast<TQyrXmlModule*>(Root->GetModule(QStringLiteral("xml"))); }
    // The document goes through a variable, so its blanks and quotes do not stand in the command
    // line itself. The slot number is appended to the keyword: slot 2 runs #xml_parse2.
    void Load(const QString& AXml, int ASlot = 1)
    {
        Root->SetVariable(QStringLiteral("doc"), AXml);
        MustRun(QStringLiteral("#xml_parse%1 xml=$VAR(doc)").arg(ASlot));
    }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its next
    // line.
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error); }
    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
    QStringList Text(int N) { return Root->GetTextStringList(N)->Lines(); }
};

const QString Pairs = QStringLiteral("<r><p><name>City</name><value>Bonn</value></p><p><name>Zip</name></p></r>");
const QString Items = QStringLiteral(
    R"(<r><item id="1"><no>1</no><city>Köln</city></item><note>n</note><item><no>2</no><city>Bonn</city></item></r>)");

}  // namespace

TEST_F(XmlModule, GavCopiesPairsTheLineAsksFor)
{
    ASSERT_NE(Xml(), nullptr);
    MustRun(QStringLiteral("#xml_parse xml=") + Pairs);
    // Without any f_ option nothing is copied, even though both pairs are found, so the variable
    // stays empty.
    MustRun(QStringLiteral("#xml_gav path=r pfx=p"));
    EXPECT_EQ(Root->GetVariable(QStringLiteral("town")), QString());
    // The part after f_ is matched against the pair's name without regard to case: f_city finds
    // City and puts Bonn into the variable town.
    MustRun(QStringLiteral("#xml_gav path=r pfx=p f_city=town f_zip=zip"));
    EXPECT_EQ(Root->GetVariable(QStringLiteral("town")), QStringLiteral("Bonn"));
    EXPECT_EQ(Root->GetVariable(QStringLiteral("zip")), QString());  // no value: the variable is emptied
    // The two options swap the roles of the children: the key is now read from value (Bonn) and
    // the result from name (City), so f_bonn receives City.
    MustRun(QStringLiteral("#xml_gav path=r pfx=p name=value value=name f_bonn=swapped"));
    EXPECT_EQ(Root->GetVariable(QStringLiteral("swapped")), QStringLiteral("City"));
}

TEST_F(XmlModule, ValexAnswersWithTheGivenTexts)
{
    Load(Pairs);
    // The comparison is exact unless ic is given, itself in either case. The last two parameters
    // replace the default answers Y and N, and a path that leads nowhere gives the negative
    // answer, not an error. For $XML_LFR, ^Z skips City and picks Zip.
    struct
    {
        const char* Call;
        const char* Result;
    } const cases[] = {
        {"$XML_VALEX(1, r, ., p, name, city, ic)", "Y"},
        {"$XML_VALEX(1, r, ., p, name, city)", "N"},
        {"$XML_VALEX(1, r, ., p, name, City)", "Y"},
        {"$XML_VALEX(1, r, ., p, name, city, IC, ja, nein)", "ja"},
        {"$XML_VALEX(1, r, ., p, name, town, ic, ja, nein)", "nein"},
        {"$XML_VALEX(1, nowhere, ., p, name, city, ic, ja, nein)", "nein"},
        {"$XML_LFR(1, r, ., p, value)", "Bonn"},  // the child without value is passed over
        {"$XML_LFR(1, r, ., p, name, ^Z)", "Zip"},
        {"$XML_LFR(1, r, ., q, name)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F(QString::fromLatin1(c.Call)), QString::fromLatin1(c.Result)) << c.Call;
}

TEST_F(XmlModule, RawSearchReadsAVariable)
{
    Root->SetVariable(QStringLiteral("v"), QStringLiteral(R"(<a><b x="1">in<c/>ner</b></a>)"));
    // $XML searches the text of the variable without a parsed slot and returns the content as
    // written, so the inner <c/> is kept.
    EXPECT_EQ(F(QStringLiteral("$XML(v, a.b)")), QStringLiteral("in<c/>ner"));
    // Y makes the names match in any case, and the fourth parameter replaces the dot as path
    // separator.
    EXPECT_EQ(F(QStringLiteral("$XML(v, A/B, Y, /)")), QStringLiteral("in<c/>ner"));
    EXPECT_EQ(F(QStringLiteral("$XML(v, a.x)")), QString());
    Root->SetVariable(QStringLiteral("v"), QStringLiteral(R"(<?xml version="1.0"?><a><b>1</b></a>)"));
    // The XML declaration counts as the outermost step of the path: a.b finds nothing here, while
    // ?xml.a.b does.
    EXPECT_EQ(F(QStringLiteral("$XML(v, a.b)")), QString());
    EXPECT_EQ(F(QStringLiteral("$XML(v, ?xml.a.b)")), QStringLiteral("1"));
}

TEST_F(XmlModule, LoopVisitsOnlyTheNamedChildren)
{
    Load(Items);
    // er= names this entry, which runs once for each visited child. $XML_DATA reaches that child
    // through the loop's name, it.
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text $XML_DATA(it, no)-$XML_DATA(it, city)"));
    MustRun(QStringLiteral("#xml_loop n=it path=r pfx=item er=row"));
    EXPECT_EQ(Text(1), QStringList({QStringLiteral("1-Köln"), QStringLiteral("2-Bonn")}));
    // The loop's name outlives the loop and still stands for the last child visited; it is found
    // in any case.
    EXPECT_EQ(F(QStringLiteral("$XML_DATA(IT, city)")), QStringLiteral("Bonn"));
    EXPECT_EQ(F(QStringLiteral("$XML_DATATEXT(it, flat, city)")), QStringLiteral("<city>Bonn</city>"));
    EXPECT_EQ(F(QStringLiteral("$XML_DATA(none, city)")), QString());

    // #text appends, so without clearing, the next run would leave three lines instead of one.
    Root->GetTextStringList(1)->Clear();
    // Two items match but m=1 lets only the first through. Reaching the limit is logged as
    // information and the command still succeeds.
    MustRun(QStringLiteral("#xml_loop n=it path=r pfx=item er=row m=1"));
    EXPECT_EQ(Text(1).size(), 1);
    EXPECT_EQ(Log.last(), QStringLiteral("I:#xml_loop, Max (1) reached, loop aborted"));

    Root->GetTextStringList(1)->Clear();
    MustRun(QStringLiteral("#xml_loop n=it path=r er=row"));  // no pfx: nothing visited
    EXPECT_TRUE(Text(1).isEmpty());

    // A row command that parses the document again ends the loop.
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text $XML_DATA(it, no)\n#xml_parse xml=<r/>"));
    Log.clear();
    MustRun(QStringLiteral("#xml_loop n=it path=r pfx=item er=row"));
    EXPECT_EQ(Text(1), QStringList(QStringLiteral("1")));
    EXPECT_TRUE(Log.contains(QStringLiteral("W:#xml_loop, document changed by the row command, loop aborted")));
    // After the abort the name no longer refers to an element of the replaced document, so reading
    // through it gives an empty text.
    EXPECT_EQ(F(QStringLiteral("$XML_DATA(it, no)")), QString());
}

TEST_F(XmlModule, ChangedValuesAreReadBackInEveryForm)
{
    Load(Items, 2);
    // The condition [no=2] picks the item by the value of its child. A path that matches nothing
    // is no error and creates no element, as the empty r.none below shows.
    MustRun(QStringLiteral("#xml_chg2 path=r.item[no=2].city z=Aachen\n#xml_chg2 path=r.none z=x"));
    EXPECT_EQ(F(QStringLiteral("$XML_VALUE(2, r/item[no=2]/city, /)")), QStringLiteral("Aachen"));
    EXPECT_EQ(F(QStringLiteral("$XML_VALUE(2, r.none)")), QString());
    // Two items match and the first is returned; its city is still Köln, so the change reached
    // only the second.
    EXPECT_EQ(F(QStringLiteral("$XML_TEXT(2, flat, r.item)")),
              QStringLiteral(R"(<item id="1"><no>1</no><city>Köln</city></item>)"));
    EXPECT_EQ(F(QStringLiteral("$XML_TEXT(2, flat, r.nothing)")), QString());
    EXPECT_EQ(F(QStringLiteral("$XML_TEXT(2, xml, r.note)")), QStringLiteral("<note>n</note>"));
    Load(QStringLiteral("<a><b>1</b></a>"));
    EXPECT_EQ(F(QStringLiteral("$XML_TEXT(1, json)")), QStringLiteral(R"({"a": {"b": "1"} })"));
    EXPECT_EQ(F(QStringLiteral("$XML_TEXT(1, JSONFRM)")), QStringLiteral("{\r\n  \"a\": {\r\n    \"b\": \"1\"\r\n  }\r\n}"));
    // A slot never parsed into still gives a document object, one without children, so the call
    // needs no null check.
    EXPECT_EQ(Xml()->GetParsedXml(3)->ChildCount(), 0);
    MustRun(QStringLiteral("#xml_clearall"));
    EXPECT_EQ(F(QStringLiteral("$XML_VALUE(1, a.b)")), QString());
}

TEST_F(XmlModule, BadArgumentsGiveTheirErrors)
{
    struct
    {
        const char* Call;
        const char* Error;
    } const cases[] = {
        {"$XML(v)", "Error: $XML, number of params less 2"},
        {"$XML_TEXT(1)", "Error: $XML_TEXT, number of params less 2"},
        {"$XML_VALUE(1)", "Error: $XML_VALUE, number of params less 2"},
        {"$XML_DATA(x)", "Error: $XML_DATA, number of params less 2"},
        {"$XML_DATATEXT(x)", "Error: $XML_DATATEXT, number of params less 2"},
        {"$XML_LFR(1, r, ., p)", "Error: $XML_LFR, number of params less 5"},
        {"$XML_VALEX(1, r, ., p, name)", "Error: $XML_VALEX, number of params less 6"},
        {"$XML_VALUE(0, a)", "Error: List index out of bounds (0)"},
        {"$XML_VALUE(-3, a)", "Error: List index out of bounds (-3)"},
    };
    // Each call runs inside a #text command, so the error is checked as a script would receive it.
    // Too few parameters are reported with the minimum, and slots count from 1.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(QStringLiteral("#text ") + QString::fromLatin1(c.Call)), QString::fromLatin1(c.Error)) << c.Call;
    // Command names are case-sensitive, unlike the mode names above. An unknown one is only logged
    // as a warning, so MustRun passes.
    MustRun(QStringLiteral("#XML_CLEARALL"));
    EXPECT_TRUE(Log.contains(QStringLiteral("W:unknown procedure: #XML_CLEARALL")));
}

// Indented text of a deep document outgrows its source by far: past the
// limit of the settings it fails with an "E" line naming the limit.
TEST_F(XmlModule, TextsPastTheLimitOfTheSettingsFail)
{
    qyrtest::DataMainEnv env;
    // The settings must be written before InitWorker, which is meant to pick up the limit from
    // them.
    env.WriteWorkerSettings(QStringLiteral("[XML]\nMaxTextMB=1\n"));
    TdataMain dm;
    dm.InitWorker();
    Context().SetData(&dm);
    // Declared after dm and therefore destroyed before it, so the context lets go of the pointer
    // while dm is still alive, even if an assertion ends the test early.
    const auto lent = qScopeGuard([this] { Context().SetData(nullptr); });
    // The source has 1500 * 7 + 1 = 10501 characters. Indented JSON uses two blanks a level, so
    // its opening lines alone need 2 * (1 + ... + 1500) = 2251500 blanks, well over 1 MB.
    const int depth = 1500;
    const QString deep = qyrtest::DeepXml(depth);
    Load(deep);
    const QString limit = QStringLiteral("XML text larger than 1 MB (setting [XML] MaxTextMB)");
    for (const char* mode : {"frm", "jsonfrm"}) {
        // Cleared for each mode, so the E line found below belongs to this call and not to the one
        // before.
        Log.clear();
        EXPECT_EQ(ErrorOf(QStringLiteral("#text $XML_TEXT(1,%1)").arg(QLatin1String(mode))),
                  QStringLiteral("Error: ") + limit)
            << mode;
        EXPECT_TRUE(Log.contains(QStringLiteral("E:") + limit)) << qPrintable(Log.join(QLatin1Char('\n')));
    }
    // The limit applies to the text produced, not to the depth: the flat form stays at 10501
    // characters and passes, and the document is intact after both failures.
    EXPECT_EQ(F(QStringLiteral("$XML_TEXT(1,flat)")), deep);
}
