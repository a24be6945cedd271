// The "json" script module through a root interpreter: slots, parsing,
// changing and reading values, loops with their limits and guards, text
// buffer lines, and the errors of its functions.

#include "modules/json/QyrJsonModule.h"

#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/var/QyrVarModule.h"
#include "tests/data/DataMainTestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>

#include <memory>
#include <ostream>

// gtest finds PrintTo by argument-dependent lookup, and QString is a global type, so this overload
// must stay in the global namespace. Inside the anonymous namespace below it would not be found,
// and failed comparisons would lose this quoted form.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {

class JsonModule : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    // The var module is registered as well because Load hands its document over with $VAR(doc).
    void SetUp() override { StartRoot({QyrRegisterVarModule, QyrRegisterJsonModule}); }

    // The cast gives null when the module is absent or of another type. The first test asserts
    // this once; the later tests use the pointer directly.
    TQyrJsonModule* Json() const { return dynamic_cast<TQyrJsonModule*>(Root->GetModule(QStringLiteral("json"))); }
    // Parses AJson into slot ASlot through the script.
    void Load(const QString& AJson, int ASlot = 1)
    {
        // The command line names only the variable, so the document's own blanks, commas and
        // quotes are not written into it.
        Root->SetVariable(QStringLiteral("doc"), AJson);
        // The slot number is part of the procedure name: ASlot 2 runs "#json_parse2
        // json=$VAR(doc)".
        MustRun(QStringLiteral("#json_parse%1 json=$VAR(doc)").arg(ASlot));
    }
    // ASSERT_TRUE returns from this helper only. A failing script is recorded with its error, but
    // the calling test goes on with its next line.
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error); }
    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
    QStringList Text(int N) { return Root->GetTextStringList(N)->Lines(); }
};

// The gaps are used by the tests: order 3 has no sum, Bonn and Berlin both start with B and end
// with n, and "empty" shows how [] is treated.
const QString Orders = QStringLiteral(
    R"({"orders":[{"id":1,"city":"Köln","sum":12.5},{"id":2,"city":"Bonn","sum":3},{"id":3,"city":"Berlin"}],"next":"p2","empty":[]})");

}  // namespace

TEST_F(JsonModule, ParseIntoASlotCreatesTheSlotsBelowIt)
{
    ASSERT_NE(Json(), nullptr);
    Load(QStringLiteral(R"({"a":1})"), 2);
    // A slot that was only created has no children at all, unlike a parsed [] or {}, which holds
    // one null element.
    EXPECT_EQ(Json()->GetParsedJson(1)->ChildCount(), 0);
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(2, a)")), QStringLiteral("1"));
    // Slot 2 holds a=1 at this point, so an empty result proves that x was not taken for slot 2.
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(x, a)")), QString());  // no number: slot 1
    MustRun(QStringLiteral("#json_clearall"));
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(2, a)")), QString());
    // Only the exact lower-case spelling clears.
    Load(QStringLiteral(R"({"a":1})"));
    // An unknown procedure is only a warning in the log, so the script still succeeds and MustRun
    // passes.
    MustRun(QStringLiteral("#JSON_CLEARALL"));
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(1, a)")), QStringLiteral("1"));
    EXPECT_TRUE(Log.contains(QStringLiteral("W:unknown procedure: #JSON_CLEARALL"))) << Log.join(u'\n').toStdString();
}

TEST_F(JsonModule, ChangesAreReadBackByEveryFunction)
{
    Load(Orders);
    // The five changes differ in their switches: is=N lets the text decide the type (3 becomes a
    // number), add=Y creates the levels that do not exist, and cnd=N skips the change even with
    // add=Y. The last one has no add=Y, so it creates nothing and raises no error.
    MustRun(QStringLiteral("#json_chg path=orders.0.city z=Aachen\n"
                           "#json_chg path=orders.1.sum z=4.25 is=N\n"
                           "#json_chg path=meta.count z=3 is=N add=Y\n"
                           "#json_chg path=meta.none z=3 cnd=N add=Y\n"
                           "#json_chg path=missing z=3"));
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(1, orders.0.city)")), QStringLiteral("Aachen"));
    // The third argument replaces the dot as path separator. The float was set as 4.25 but is read
    // with a decimal comma, while JSON text writes a point.
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(1, orders/1/sum, /)")), QStringLiteral("4,25"));
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(1, meta.count)")), QStringLiteral("3"));
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(1, meta.none)")), QString());
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(1, missing)")), QString());
    // The text of a member node starts with its name. That only count appears also proves that
    // meta.none was not created.
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(1, flat, meta)")), QStringLiteral(R"("meta": {"count":3})"));
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(1, flat, nothing)")), QString());
    // The tree's own GetText writes flat JSON for the xml modes; the script function gives an
    // empty text instead.
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(1, xmlfrm)")), QString());
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(1, formatted, meta)")), QStringLiteral("\"meta\": {\r\n  \"count\":3\r\n}"));
    // The position is first, last or a zero-based index: with three orders, last is index 2 and 1
    // is the order with id 2.
    EXPECT_EQ(F(QStringLiteral("$JSON_ARRAY_VALUE(1, orders, last, city)")), QStringLiteral("Berlin"));
    EXPECT_EQ(F(QStringLiteral("$JSON_ARRAY_VALUE(1, orders, first, id)")), QStringLiteral("1"));
    EXPECT_EQ(F(QStringLiteral("$JSON_ARRAY_VALUE(1, orders, 1, id)")), QStringLiteral("2"));
    EXPECT_EQ(F(QStringLiteral("$JSON_ARRAY_VALUE(1, empty, last, id)")), QString());  // the one null element
    // Bonn and Berlin both match the pattern; the first match in document order is returned.
    EXPECT_EQ(F(QStringLiteral("$JSON_LFR(1, orders, ., , city, ^B.*n$)")), QStringLiteral("Bonn"));
    // Without a pattern the first order already answers: its 12.5 reads as 12,5.
    EXPECT_EQ(F(QStringLiteral("$JSON_LFR(1, orders, ., , sum)")), QStringLiteral("12,5"));
    EXPECT_EQ(F(QStringLiteral("$JSON_LFR(1, orders, ., x, city)")), QString());
    Root->SetVariable(QStringLiteral("v"), QStringLiteral(R"({"a":{"b":"c"}})"));
    // $JSON reads the text of a variable and needs no slot. Its fourth argument is the separator,
    // and the next line shows that the dot is the default.
    EXPECT_EQ(F(QStringLiteral("$JSON(v, a:b, -, :)")), QStringLiteral("c"));
    EXPECT_EQ(F(QStringLiteral("$JSON(v, a.b)")), QStringLiteral("c"));
}

TEST_F(JsonModule, FlatTextTurnsLineBreaksIntoBlanks)
{
    // The escapes are C++ ones, so the document holds a real CR and LF inside the string. The pair
    // becomes a single blank, not two.
    Root->SetVariable(QStringLiteral("doc"), QStringLiteral("{\"t\":\"one\r\ntwo\"}"));
    MustRun(QStringLiteral("#json_parse json=$VAR(doc)"));
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(1, FLAT)")), QStringLiteral(R"({"t":"one two"})"));
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(1, xml)")), QString());
}

TEST_F(JsonModule, LoopRunsTheRowCommandPerChildAndKeepsTheLastElement)
{
    Load(Orders);
    // The row command first prints the element under the loop name o, then adds a member to it.
    // Both lines work on the element of the current round.
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text $JSON_DATA(o, id)-$JSON_DATA(o, city)\n"
                                                          "#json_chgdata n=o path=seen z=Y add=Y"));
    MustRun(QStringLiteral("#json_loop n=o path=orders er=row"));
    EXPECT_EQ(Text(1), QStringList({QStringLiteral("1-Köln"), QStringLiteral("2-Bonn"), QStringLiteral("3-Berlin")}));
    // After the loop, o still stands for the last element, and loop names are found without regard
    // to case.
    EXPECT_EQ(F(QStringLiteral("$JSON_DATA(O, city)")), QStringLiteral("Berlin"));
    // The change made through the loop name is visible by path in slot 1, so o refers to the
    // document's own node and not to a copy.
    EXPECT_EQ(F(QStringLiteral("$JSON_VALUE(1, orders.2.seen)")), QStringLiteral("Y"));
    EXPECT_EQ(F(QStringLiteral("$JSON_DATATEXT(o, flat, id)")), QStringLiteral(R"("id":3)"));
    EXPECT_EQ(F(QStringLiteral("$JSON_DATA(unknown, id)")), QString());

    // m stops after the m-th row, also when it is the last one.
    Root->GetTextStringList(1)->Clear();
    MustRun(QStringLiteral("#json_loop n=o path=orders er=row m=3"));
    EXPECT_EQ(Text(1).size(), 3);
    EXPECT_EQ(Log.last(), QStringLiteral("I:#json_loop, Max (3) reached, loop aborted"));

    // [] holds one null element: the command runs once.
    Root->GetTextStringList(1)->Clear();
    MustRun(QStringLiteral("#json_loop n=o path=empty er=row"));
    // The null element has neither id nor city, so both functions give an empty text and only the
    // dash between them is left.
    EXPECT_EQ(Text(1), QStringList(QStringLiteral("-")));
}

TEST_F(JsonModule, LoopDataNameGivesTheOnlyMemberOfAnUnnamedElement)
{
    Load(QStringLiteral(R"([{"k1":5},{"k2":6}])"));
    // The array elements have no names of their own, so !NAME gives the name of their single
    // member: {"k1":5} gives k1. Upper and lower case and an explicit separator must give the
    // same.
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text $JSON_DATA(r, !NAME)=$JSON_DATA(r, !name, .)"));
    // Without a path the loop walks the children of the root.
    MustRun(QStringLiteral("#json_loop n=r er=row"));
    EXPECT_EQ(Text(1), QStringList({QStringLiteral("k1=k1"), QStringLiteral("k2=k2")}));
}

TEST_F(JsonModule, LoopStopsWhenTheRowCommandReplacesItsDocument)
{
    Load(Orders);
    // Rows is the number of lines the loop prints before it ends. The first three commands alter
    // the walked document in slot 1, so one row is left; the last one parses into slot 2 and the
    // loop runs through its three orders.
    const struct
    {
        const char* Row;
        int Rows;
    } cases[] = {
        {"#json_parse json=[1]", 1},
        {"#json_clearall", 1},
        {"#json_chg path=orders.x z=1 add=Y", 1},  // turns the walked array into an object with a new member
        {"#json_parse2 json=[1]", 3},               // another slot: no harm
    };
    for (const auto& c : cases) {
        // The row command of the case before may have changed slot 1, so each case starts from a
        // fresh document. The log is cleared too, or an earlier warning would count for this case.
        Load(Orders);
        Log.clear();
        Root->GetTextStringList(1)->Clear();
        // The #text line comes before the change, so the row that causes the abort is still
        // printed and counted.
        Commands.insert(QStringLiteral("row"), QStringLiteral("#text $JSON_DATA(o, id)\n") + QString::fromLatin1(c.Row));
        MustRun(QStringLiteral("#json_loop n=o path=orders er=row"));
        EXPECT_EQ(Text(1).size(), c.Rows) << c.Row;
        EXPECT_EQ(Log.contains(QStringLiteral("W:#json_loop, document changed by the row command, loop aborted")),
                  c.Rows == 1)
            << c.Row;
    }
    // The loop name of a re-parsed document stands for nothing any more.
    Load(Orders);
    // m=1 leaves o on the first order, so the name has a target before the next Load replaces the
    // document.
    MustRun(QStringLiteral("#json_loop n=o path=orders m=1"));
    Load(Orders);
    // Reading through the outdated name gives an empty text, while changing through it is an
    // error.
    EXPECT_EQ(F(QStringLiteral("$JSON_DATA(o, id)")), QString());
    EXPECT_EQ(ErrorOf(QStringLiteral("#json_chgdata n=o path=id z=1")), QStringLiteral("Loop \"o\" not found"));
}

TEST_F(JsonModule, TvlWritesKeyValueLinesRepeatingMissingParts)
{
    Load(QStringLiteral(R"({"l":[{"k":"a","v":"1"},{"v":"2"},{"k":"c"}]})"));
    *Root->GetTextStringList(2) = QStringList(QStringLiteral("old"));
    // The second element has no k and keeps a; the third has no v and keeps 2. This gives a=1,
    // a=2, c=2, and clr=N puts them after the old line.
    MustRun(QStringLiteral("#json_tvl path=l ckey=k cvalue=v n=2 clr=N"));
    EXPECT_EQ(Text(2), QStringList({QStringLiteral("old"), QStringLiteral("a=1"), QStringLiteral("a=2"),
                                    QStringLiteral("c=2")}));
    // Without clr=N the buffer is emptied first, so three lines remain and not seven.
    MustRun(QStringLiteral("#json_tvl path=l ckey=k cvalue=v n=2"));
    EXPECT_EQ(Text(2).size(), 3);
}

TEST_F(JsonModule, BadArgumentsGiveTheirErrors)
{
    Load(QStringLiteral(R"({"e":[]})"));
    // This works without add=Y because the parsed [] already holds a null element at index 0.
    // Afterwards e has exactly one element, which makes the indexes 1 and 5 in the table out of
    // bounds.
    MustRun(QStringLiteral("#json_chg path=e.0 z=x"));
    struct
    {
        const char* Call;
        const char* Error;
    } const cases[] = {
        {"$JSON(v)", "Error: $JSON, number of params less 2"},
        {"$JSON_TEXT(1)", "Error: $JSON_TEXT, number of params less 2"},
        {"$JSON_VALUE(1)", "Error: $JSON_VALUE, number of params less 2"},
        {"$JSON_ARRAY_VALUE(1, e, 0)", "Error: $JSON_ARRAY_VALUE, number of params less 4"},
        {"$JSON_DATA(x)", "Error: $JSON_DATA, number of params less 2"},
        {"$JSON_DATATEXT(x)", "Error: $JSON_DATATEXT, number of params less 2"},
        {"$JSON_LFR(1, e, ., x)", "Error: $JSON_LFR, number of params less 5"},
        {"$JSON_VALUE(0, e)", "Error: List index out of bounds (0)"},
        {"$JSON_VALUE(1, e.1)", "List index out of bounds (1)"},
        {"$JSON_ARRAY_VALUE(1, e, 5, x)", "List index out of bounds (5)"},
    };
    // The calls are wrapped in #text so that they run as part of a script line. The messages are
    // compared whole, including whether they begin with "Error: ".
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(QStringLiteral("#text ") + QString::fromUtf8(c.Call)), QString::fromUtf8(c.Error)) << c.Call;
    EXPECT_EQ(ErrorOf(QStringLiteral("#json_parse0 json=[1]")), QStringLiteral("<no error>"));  // no slot 0 keyword
    EXPECT_EQ(ErrorOf(QStringLiteral("#json_chgdata n=nope path=a z=1")), QStringLiteral("Loop \"nope\" not found"));
    // An element index on a node without children: -1.
    Load(QStringLiteral(R"({"n":1})"));
    // last is the child count minus one, which is 0 - 1 = -1 for the number n.
    EXPECT_EQ(ErrorOf(QStringLiteral("#text $JSON_ARRAY_VALUE(1, n, last, x)")), QStringLiteral("List index out of bounds (-1)"));
}

TEST_F(JsonModule, MergeIntoSlotIsThePublicWayToAddPages)
{
    Load(QStringLiteral(R"({"data":[{"id":0}],"next":"p2"})"), 3);
    TQyrJsonNode page;
    TQyrJsonModule::Parse(&page, QStringLiteral(R"({"data":[{"id":1}],"next":"p3"})"));
    // With true as the last argument the simple member next takes the page's value, while the
    // page's array elements are added behind those already in the slot.
    Json()->MergeIntoSlot(3, &page, true);
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(3, flat)")), QStringLiteral(R"({"data": [{"id":0},{"id":1}],"next":"p3"})"));
    QString value;
    EXPECT_TRUE(TQyrJsonModule::GetNodeValue(Json()->GetParsedJson(3), QStringLiteral("data.1.id"), QStringLiteral("."), value));
    EXPECT_EQ(value, QStringLiteral("1"));
    // A null node is answered with false and is not dereferenced.
    EXPECT_FALSE(TQyrJsonModule::GetNodeValue(nullptr, QString(), QStringLiteral("."), value));
}

// Indented text of a deep document outgrows its source by far: past the
// limit of the settings it fails with an "E" line naming the limit.
TEST_F(JsonModule, TextsPastTheLimitOfTheSettingsFail)
{
    qyrtest::DataMainEnv env;
    env.WriteWorkerSettings(QStringLiteral("[JSON]\nMaxTextMB=1\n"));
    TdataMain dm;
    dm.InitWorker();
    Context().SetData(&dm);
    // The context only borrows dm. Declared after it, this guard runs before dm is destroyed, also
    // when a failed assertion leaves the test early, so no pointer to a dead object stays behind.
    const auto lent = qScopeGuard([this] { Context().SetData(nullptr); });
    // Each level indents its opening and closing line by two more blanks, so the text grows to
    // about 2 * 1500 * 1500 = 4.5 million characters, well past 1 MB. The flat text has 2 * 1500 +
    // 1 = 3001.
    const int depth = 1500;
    Load(QString(depth, QLatin1Char('[')) + QStringLiteral("1") + QString(depth, QLatin1Char(']')));
    const QString limit = QStringLiteral("JSON text larger than 1 MB (setting [JSON] MaxTextMB)");
    // The script error carries the prefix "Error: ", while the log line holds the bare message
    // behind its "E:".
    EXPECT_EQ(ErrorOf(QStringLiteral("#text $JSON_TEXT(1,frm)")), QStringLiteral("Error: ") + limit);
    EXPECT_TRUE(Log.contains(QStringLiteral("E:") + limit)) << qPrintable(Log.join(QLatin1Char('\n')));
    EXPECT_EQ(F(QStringLiteral("$JSON_TEXT(1,flat)")).size(), 2 * depth + 1);
}

// The record bodies of the form module's HTTP saves: paths nested by the
// separator, values typed or quoted as asked, a base document whose fields
// are replaced but never added, and texts that cannot break out of their
// string (escapes already in a loaded text pass as they are).
TEST_F(JsonModule, RecordBodiesNestTypeAndEscapeTheirFields)
{
    using TField = IQyrJsonDocuments::TRecordField;
    // The indented text without its line breaks and indents.
    auto flat = [](const QString& AText) {
        // Only real line breaks are removed. Those inside a value are already written as escapes,
        // so the comparisons still see them.
        QString s = AText;
        return s.remove(QRegularExpression(QStringLiteral("\r\n *"))).replace(QStringLiteral("\": {"), QStringLiteral("\":{"));
    };
    // The third member of a field asks for a string. With false the text decides: 1,5 becomes the
    // number 1.5, the date goes without quotes and true becomes a boolean; with true, 1,5 stays a
    // quoted text. a/b and a/c share one object a.
    const std::vector<TField> fields{{QStringLiteral("a/b"), QStringLiteral("1,5"), false},
                                     {QStringLiteral("a/c"), QStringLiteral("1,5"), true},
                                     {QStringLiteral("d"), QStringLiteral("01.02.2024"), false},
                                     {QStringLiteral("t"), QStringLiteral("true"), false}};
    EXPECT_EQ(flat(Json()->RecordJson(QString(), fields, QStringLiteral("/"), true)),
              QStringLiteral(R"({"a":{"b":1.5,"c":"1,5"},"d":01.02.2024,"t":true})"));
    // No fields give an empty object, not the {null} that parsing {} and writing it again gives.
    EXPECT_EQ(flat(Json()->RecordJson(QString(), {}, QStringLiteral("."), true)), QStringLiteral("{}"));
    // A base (the text of a member node): replaced, not added to, its name dropped.
    EXPECT_EQ(flat(Json()->RecordJson(QStringLiteral(R"("d": {"a":{"b":"x"},"n":1})"),
                                      {{QStringLiteral("a.b"), QStringLiteral("y")},
                                       {QStringLiteral("new"), QStringLiteral("z")}},
                                      QStringLiteral("."), false)),
              QStringLiteral(R"({"a":{"b":"y"},"n":1})"));

    const std::pair<const char*, const char*> texts[] = {
        {R"(say "hi")", R"(say \"hi\")"},
        {"a\r\nb\tc\x01", R"(a\r\nb\tc\u0001)"},
        {R"(end\)", R"(end\\)"},
        {R"(C:\x)", R"(C:\\x)"},
        {R"(kept \" \\ \n \u00e4)", R"(kept \" \\ \n \u00e4)"},
        {R"(\u12)", R"(\\u12)"},
        {R"(\\")", R"(\\\")"},
    };
    // These fields leave out the string flag, and the values still come out quoted.
    for (const auto& [text, written] : texts)
        EXPECT_EQ(flat(Json()->RecordJson(QString(), {{QStringLiteral("v"), QString::fromUtf8(text)}},
                                          QStringLiteral("."), true)),
                  QStringLiteral("{\"v\":\"%1\"}").arg(QString::fromUtf8(written)))
            << text;
}
