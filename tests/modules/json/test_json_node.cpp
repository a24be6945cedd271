// The JSON tree: parser, value typing, writer, path lookup and merge, with the
// dialect's own rules (raw texts, negative numbers as strings, dates without
// quotes) and what malformed or deep input must not break.

#include "modules/json/QyrJsonModule.h"

#include "base/QyrError.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace QyrJsonType;
using namespace QyrJsonDataType;
using namespace QyrJsonMode;

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {

std::unique_ptr<TQyrJsonNode> Parsed(const QString& AJson)
{
    auto root = std::make_unique<TQyrJsonNode>();
    QyrJsonParse(root.get(), AJson);
    return root;
}

QString Flat(const TQyrJsonNode* ANode)
{
    return ANode->GetText(jmFlat, 0);
}

TQyrJsonNode* At(TQyrJsonNode* ARoot, const QString& APath)
{
    TQyrJsonNode* node = nullptr;
    return ARoot->FindNode(APath, QStringLiteral("."), node, false) ? node : nullptr;
}

QString ErrorOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EQyrError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST(JsonParse, MembersAreTypedByTheirTokens)
{
    auto root = Parsed(QStringLiteral(R"({"a":"x","b":12,"c":1.5,"d":-3,"e":true,"f":null,"g":1.5e-3,"h":1e5})"));
    struct
    {
        const char* Path;
        TQyrJsonDataType Type;
        const char* Text;
    } const cases[] = {
        {"a", jdString, "x"}, {"b", jdInt, "12"}, {"c", jdFloat, "1,5"}, {"d", jdString, "-3"},
        {"e", jdTrue, "true"}, {"f", jdNull, ""}, {"g", jdString, "1.5e-3"}, {"h", jdInt, "0"},
    };
    EXPECT_EQ(root->NodeType(), jtObject);
    for (const auto& c : cases) {
        TQyrJsonNode* n = At(root.get(), QString::fromLatin1(c.Path));
        ASSERT_NE(n, nullptr) << c.Path;
        EXPECT_EQ(n->DataType(), c.Type) << c.Path;
        EXPECT_EQ(n->GetValueText(), QString::fromLatin1(c.Text)) << c.Path;
    }
    EXPECT_EQ(Flat(root.get()),
              QStringLiteral(R"({"a":"x","b":12,"c":1.5,"d":"-3","e":true,"f":null,"g":"1.5e-3","h":0})"));
}

// Blanks around an unquoted value are no part of it.
TEST(JsonParse, BlanksAroundUnquotedValuesAreDropped)
{
    auto root = Parsed(QStringLiteral("{\"b\": \n12 , \"e\": true }"));
    TQyrJsonNode* b = At(root.get(), QStringLiteral("b"));
    TQyrJsonNode* e = At(root.get(), QStringLiteral("e"));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(b->DataType(), jdInt);
    EXPECT_EQ(b->GetValueText(), QStringLiteral("12"));
    EXPECT_EQ(e->DataType(), jdTrue);
    EXPECT_EQ(e->GetValueText(), QStringLiteral("true"));
    EXPECT_EQ(Flat(root.get()), QStringLiteral(R"({"b":12,"e":true})"));
}

TEST(JsonParse, SetValueTextTypesATextWithoutTheStringFlag)
{
    struct
    {
        const char* Text;
        TQyrJsonDataType Type;
        const char* Value;
    } const cases[] = {
        {"1.5", jdFloat, "1,5"},           {"12,5", jdFloat, "12,5"},       {"12.5", jdFloat, "12,5"},
        {"1e5", jdInt, "0"},               {"12ab", jdInt, "0"},            {"TRUE", jdTrue, "true"},
        {"False", jdFalse, "false"},       {"-5", jdString, "-5"},          {"undefined", jdString, "undefined"},
        {"NULL", jdNull, ""},              {"", jdNull, ""},                {"31.12.2024", jdDate, "31.12.2024"},
        {"2024-12-31", jdDate, "31.12.2024"}, {"31.12.2024 10:20", jdDateTime, "31.12.2024 10:20:00"},
        {"1.2.3.4", jdString, "1.2.3.4"},  {"9223372036854775807", jdInt, "9223372036854775807"},
    };
    for (const auto& c : cases) {
        TQyrJsonNode n;
        n.SetValueText(QString::fromLatin1(c.Text), false);
        EXPECT_EQ(n.DataType(), c.Type) << c.Text;
        EXPECT_EQ(n.GetValueText(), QString::fromLatin1(c.Value)) << c.Text;
    }
    TQyrJsonNode quoted;
    quoted.SetValueText(QStringLiteral("2024-12-31"), true);
    EXPECT_EQ(quoted.DataType(), jdString);
}

TEST(JsonParse, TypingAValueLeavesItsTextAsItWas)
{
    // Setting a number, a date, null or a boolean writes no text: the text of
    // the value before stays, in parsed nodes and in nodes of their own.
    auto root = Parsed(QString::fromUtf8(R"({"s":"alt ä","n":5,"d":31.12.2024,"e":""})"));
    TQyrJsonNode* s = At(root.get(), QStringLiteral("s"));
    s->SetValueText(QStringLiteral("7"), false);
    EXPECT_EQ(s->DataType(), jdInt);
    EXPECT_EQ(s->GetValueText(), QStringLiteral("7"));
    EXPECT_EQ(s->Value(), QString::fromUtf8("alt ä"));
    s->SetValueText(QStringLiteral("null"), false);
    EXPECT_EQ(s->GetValueText(), QString::fromUtf8("alt ä"));
    s->SetValueText(QStringLiteral("2,5"), false);
    EXPECT_EQ(s->ValueNumber(), 2.5);
    s->SetValue(QStringLiteral("neu"));  // the text only: the number stays
    EXPECT_EQ(s->ValueNumber(), 2.5);
    EXPECT_EQ(Flat(s), QStringLiteral("\"s\":2.5"));
    TQyrJsonNode* n = At(root.get(), QStringLiteral("n"));
    EXPECT_EQ(n->Value(), QString());
    n->SetValue(QStringLiteral("fünf"));
    EXPECT_EQ(n->ValueInt(), 5);
    EXPECT_EQ(n->Value(), QString::fromUtf8("fünf"));
    n->SetValueText(QStringLiteral("x"), true);
    EXPECT_EQ(Flat(n), QStringLiteral("\"n\":\"x\""));
    n->SetDataType(jdInt);
    EXPECT_EQ(n->ValueInt(), 0);
    EXPECT_EQ(n->Value(), QStringLiteral("x"));
    n->SetDataType(jdTrue);
    EXPECT_EQ(n->GetValueText(), QStringLiteral("true"));
    EXPECT_EQ(n->Value(), QStringLiteral("x"));

    // Merging copies the text, the number and the type as they are.
    auto page = Parsed(QString::fromUtf8(R"({"d":"ü","e":3})"));
    At(page.get(), QStringLiteral("d"))->SetValueText(QStringLiteral("1.1.2025"), false);
    root->Merge(page.get(), true);
    EXPECT_EQ(At(root.get(), QStringLiteral("d"))->GetValueText(), QStringLiteral("01.01.2025"));
    EXPECT_EQ(At(root.get(), QStringLiteral("d"))->Value(), QString::fromUtf8("ü"));
    EXPECT_EQ(At(root.get(), QStringLiteral("e"))->ValueInt(), 3);
    EXPECT_EQ(At(root.get(), QStringLiteral("e"))->Value(), QString());
    page.reset();
    EXPECT_EQ(Flat(root.get()), QStringLiteral(R"({"s":2.5,"n":true,"d":01.01.2025,"e":3})"));
}

TEST(JsonParse, ArraysAndTheElementSetMark)
{
    struct
    {
        const char* Json;
        const char* Flat;
        int Count;
    } const cases[] = {
        {R"(["a","b"])", R"(["a","b"])", 2},
        {"[1,2]", "[1,2]", 2},
        // The mark is cleared only when a string opens: 1 is not stored.
        {R"(["a",1])", R"(["a",null])", 2},
        {"[]", "[null]", 1},
        {"{}", "{null}", 1},
        {R"([{"a":1},{"a":2}])", R"([{"a":1},{"a":2}])", 2},
    };
    for (const auto& c : cases) {
        auto root = Parsed(QString::fromLatin1(c.Json));
        EXPECT_EQ(root->ChildCount(), c.Count) << c.Json;
        EXPECT_EQ(Flat(root.get()), QString::fromLatin1(c.Flat)) << c.Json;
    }
}

TEST(JsonParse, TextsStayRawAndDatesGoWithoutQuotes)
{
    auto root = Parsed(QStringLiteral(R"({"t":"a\nb \u00e4 Müller","d":31.12.2024,"i":"2024-12-31"})"));
    EXPECT_EQ(At(root.get(), QStringLiteral("t"))->GetValueText(), QStringLiteral(R"(a\nb \u00e4 Müller)"));
    EXPECT_EQ(At(root.get(), QStringLiteral("d"))->DataType(), jdDate);
    EXPECT_EQ(At(root.get(), QStringLiteral("i"))->DataType(), jdString);
    EXPECT_EQ(Flat(root.get()), QStringLiteral(R"({"t":"a\nb \u00e4 Müller","d":31.12.2024,"i":"2024-12-31"})"));

    // A backslash does not escape: the quote after it ends the string.
    auto esc = Parsed(QStringLiteral(R"(["a\"b"])"));
    EXPECT_EQ(esc->GetChild(0)->GetValueText(), QStringLiteral("a\\"));
}

TEST(JsonParse, EmptyStringsAndLargeIntegersSurviveARoundTrip)
{
    const QString text = QStringLiteral(R"({"a":"","id":9007199254740993,"max":9223372036854775807,"b": [""]})");
    auto root = Parsed(text);
    EXPECT_EQ(At(root.get(), QStringLiteral("a"))->DataType(), jdString);
    EXPECT_EQ(At(root.get(), QStringLiteral("a"))->GetValueText(), QString());
    EXPECT_EQ(At(root.get(), QStringLiteral("id"))->ValueInt(), 9007199254740993LL);
    EXPECT_EQ(Flat(root.get()), text);
}

TEST(JsonParse, MalformedInputKeepsWhatWasRead)
{
    struct
    {
        const char* Json;
        const char* Flat;
    } const cases[] = {
        // Closers and commas above the root end the scan.
        {R"({"a":1}},{"b":2})", R"({"a":1})"},
        {R"({"a":1}]]]])", R"({"a":1})"},
        {"1,2", "null"},
        {"}", "null"},
        // Truncated input: what no delimiter follows is not stored.
        {R"({"a":"x)", R"({"a":null})"},
        {R"({"a":[1,2)", R"({"a": [1,null]})"},
    };
    for (const auto& c : cases) {
        auto root = Parsed(QString::fromLatin1(c.Json));
        EXPECT_EQ(Flat(root.get()), QString::fromLatin1(c.Flat)) << c.Json;
    }
}

TEST(JsonParse, DeepNestingParsesWritesAndFreesWithoutRecursion)
{
    const int depth = 200000;
    const QString text = QString(depth, QLatin1Char('[')) + QStringLiteral("1") + QString(depth, QLatin1Char(']'));
    auto root = Parsed(text);
    const QString flat = Flat(root.get());
    EXPECT_EQ(flat, text);
    QStringList debug;
    root->GetChild(0)->GetChild(0)->WriteDebugText(debug);
    EXPECT_EQ(debug.size(), 2 * (depth - 1));
    root.reset();  // must not overflow the stack
}

TEST(JsonParse, DeepObjectsAndTheirClosersParseInOnePass)
{
    // Every closer of a run ends the stray token of an enclosing object, one
    // character longer each time: reading each token again made this shape
    // take time in the square of its depth (hours at this depth).
    const int depth = 2000000;
    QString text;
    text.reserve(depth * 6 + 1);
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("{\"a\":");
    text += QLatin1Char('1');
    text += QString(depth, QLatin1Char('}'));
    auto root = Parsed(text);
    const TQyrJsonNode* node = root.get();
    int levels = 0;
    while (node->ChildCount() == 1 && node->NodeType() == jtObject) {
        node = node->GetChild(0);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->DataType(), jdInt);
    EXPECT_EQ(node->GetValueText(), QStringLiteral("1"));
    // The members that hold objects carry the stray token, typed by its
    // characters: a number that does not read ("1}") is the integer 0.
    EXPECT_EQ(root->GetChild(0)->DataType(), jdInt);
    EXPECT_EQ(root->GetChild(0)->GetValueText(), QStringLiteral("0"));
    QString expected;
    expected.reserve(depth * 7 + 8);
    expected += QLatin1Char('{');
    for (int i = 1; i < depth; ++i)
        expected += QStringLiteral("\"a\": {");
    const qsizetype inner = expected.size();
    expected += QStringLiteral("\"a\":1") + QString(depth, QLatin1Char('}'));
    EXPECT_TRUE(Flat(root.get()) == expected);
    // The same shape with blanks and a float, and without closers.
    auto spaced = Parsed(QStringLiteral("{\"a\": {\"b\":  1.5 } } "));
    EXPECT_EQ(Flat(spaced.get()), QStringLiteral("{\"a\": {\"b\":1.5}}"));
    EXPECT_EQ(At(spaced.get(), QStringLiteral("a"))->DataType(), jdFloat);
    EXPECT_EQ(At(spaced.get(), QStringLiteral("a"))->GetValueText(), QStringLiteral("0"));
    // Without closers the innermost member stays null.
    auto open = Parsed(text.left(depth * 5));
    expected.replace(inner, 5, QStringLiteral("\"a\":null"));
    EXPECT_TRUE(Flat(open.get()) == expected);
}

TEST(JsonWrite, FormattedTextHasTenLines)
{
    auto root = Parsed(QStringLiteral(R"({"a":1,"b":{"c":"x"},"d":[1,2]})"));
    EXPECT_EQ(Flat(root.get()), QStringLiteral(R"({"a":1,"b": {"c":"x"},"d": [1,2]})"));
    const QStringList lines = root->GetText(jmFormatted, 0).split(QStringLiteral("\r\n"));
    const QStringList expected = {
        QStringLiteral("{"),         QStringLiteral("  \"a\":1,"),    QStringLiteral("  \"b\": {"),
        QStringLiteral("    \"c\":\"x\""), QStringLiteral("  },"),    QStringLiteral("  \"d\": ["),
        QStringLiteral("    1,"),    QStringLiteral("    2"),         QStringLiteral("  ]"),
        QStringLiteral("}"),
    };
    EXPECT_EQ(lines, expected);
    // The xml modes write flat JSON; a simple node formatted starts a line.
    EXPECT_EQ(root->GetText(jmXmlFormatted, 0), Flat(root.get()));
    EXPECT_EQ(At(root.get(), QStringLiteral("a"))->GetText(jmFormatted, 0), QStringLiteral("\r\n\"a\":1"));
}

TEST(JsonWrite, DeepFormattedTextIsWholeAndCapped)
{
    // Indented text grows with the square of the depth: it is written whole
    // up to the cap, and past the cap the writer stops with an error naming it.
    const int depth = 1500;
    const QString text = QString(depth, QLatin1Char('[')) + QStringLiteral("1") + QString(depth, QLatin1Char(']'));
    auto root = Parsed(text);
    QString expected = QStringLiteral("[");
    auto line = [&](int ALevel, QChar AText) {
        expected += QStringLiteral("\r\n") + QString(2 * ALevel, QLatin1Char(' ')) + AText;
    };
    for (int level = 1; level < depth; ++level)
        line(level, QLatin1Char('['));
    line(depth, QLatin1Char('1'));
    for (int level = depth - 1; level >= 0; --level)
        line(level, QLatin1Char(']'));
    const QString formatted = root->GetText(jmFormatted, 0);
    EXPECT_EQ(formatted.size(), expected.size());
    EXPECT_TRUE(formatted == expected);
    ASSERT_GT(expected.size(), 1048576 * 4);
    const TQyrTextLimit fourMB("JSON", 4);
    EXPECT_EQ(ErrorOf([&] { root->GetText(jmFormatted, 0, fourMB); }),
              QStringLiteral("JSON text larger than 4 MB (setting [JSON] MaxTextMB)"));
    EXPECT_EQ(root->GetText(jmFlat, 0, fourMB), text);
}

TEST(JsonFind, CreatesMissingLevelsAndChecksIndexes)
{
    TQyrJsonNode root;
    TQyrJsonNode* c = nullptr;
    ASSERT_TRUE(root.FindNode(QStringLiteral("a.b.c"), QStringLiteral("."), c, true));
    EXPECT_EQ(c->Name(), QStringLiteral("c"));
    EXPECT_EQ(root.NodeType(), jtObject);
    EXPECT_EQ(Flat(&root), QStringLiteral(R"({"a": {"b": {"c":null}}})"));
    EXPECT_EQ(At(&root, QStringLiteral("A.B.C")), c);  // names without regard to case

    auto arr = Parsed(QStringLiteral("[10,20]"));
    EXPECT_EQ(At(arr.get(), QStringLiteral("1"))->GetValueText(), QStringLiteral("20"));
    EXPECT_EQ(At(arr.get(), QStringLiteral("-1")), nullptr);
    EXPECT_EQ(ErrorOf([&] { At(arr.get(), QStringLiteral("2")); }), QStringLiteral("List index out of bounds (2)"));
    EXPECT_EQ(ErrorOf([&] { arr->GetChild(5); }), QStringLiteral("List index out of bounds (5)"));
    TQyrJsonNode* x = nullptr;
    ASSERT_TRUE(arr->FindNode(QStringLiteral("x"), QStringLiteral("."), x, true));
    EXPECT_EQ(arr->NodeType(), jtObject);
    EXPECT_EQ(arr->ChildCount(), 3);
}

TEST(JsonMerge, PagesAppendArrayElementsAndTakeNewValues)
{
    auto target = Parsed(QStringLiteral(R"({"data":[{"id":0}],"next":"p2"})"));
    auto page = Parsed(QStringLiteral(R"({"data":[{"id":1},{"id":2}],"next":"p3","extra":{"k":1}})"));
    target->Merge(page.get(), true);
    EXPECT_EQ(Flat(target.get()),
              QStringLiteral(R"({"data": [{"id":0},{"id":2},{"id":1}],"next":"p3","extra": {"k":1}})"));
    EXPECT_EQ(At(target.get(), QStringLiteral("extra"))->Parent(), target.get());
    EXPECT_EQ(page->ChildCount(), 2);  // data and next stay with the page
    page.reset();
    EXPECT_EQ(At(target.get(), QStringLiteral("data.1.id"))->GetValueText(), QStringLiteral("2"));
}

TEST(JsonMerge, ObjectsAreReplacedOnlyWithOverwrite)
{
    auto target = Parsed(QStringLiteral(R"({"o":{"a":1}})"));
    auto keep = Parsed(QStringLiteral(R"({"o":{"b":2}})"));
    target->Merge(keep.get(), false);
    EXPECT_EQ(Flat(target.get()), QStringLiteral(R"({"o": {"a":1}})"));
    target->Merge(keep.get(), true);
    EXPECT_EQ(Flat(target.get()), QStringLiteral(R"({"o": {"b":2}})"));
    // An unnamed child of an object finds the target itself, which stays.
    auto unnamed = Parsed(QStringLiteral("{}"));
    auto obj = Parsed(QStringLiteral(R"({"a":1})"));
    obj->Merge(unnamed.get(), true);
    EXPECT_EQ(Flat(obj.get()), QStringLiteral(R"({"a":1})"));
}

TEST(JsonMerge, TopLevelArraysMoveMembersAndRefuseSimpleOnes)
{
    auto target = Parsed(QStringLiteral(R"([{"c":3}])"));
    auto objects = Parsed(QStringLiteral(R"([{"x":{"k":1}}])"));
    target->Merge(objects.get(), false);
    EXPECT_EQ(Flat(target.get()), QStringLiteral(R"([{"c":3},"x": {"k":1}])"));
    auto simple = Parsed(QStringLiteral(R"([{"a":1}])"));
    EXPECT_EQ(ErrorOf([&] { target->Merge(simple.get(), false); }), QStringLiteral("Das darf nicht sein"));
    simple.reset();
    EXPECT_EQ(target->ChildCount(), 2);
}

TEST(JsonMerge, NodesOutliveTheirDocumentAndTakeTextsSetFromOutside)
{
    // Parsed nodes keep their texts as pieces of the parsed text: a value
    // merged in from a page, and a node taken out of its document, must stay
    // readable once the page and the document are gone.
    auto target = Parsed(QString::fromUtf8(R"({"next":"p2","n":1,"o":{"k":"v"}})"));
    TQyrJsonNode* taken = At(target.get(), QStringLiteral("o"));
    taken->Detach();
    {
        auto page = Parsed(QString::fromUtf8(R"({"next":"p3ä","n":"x"})"));
        target->Merge(page.get(), true);
    }
    EXPECT_EQ(Flat(target.get()), QString::fromUtf8(R"({"next":"p3ä","n":"x"})"));
    target.reset();
    std::unique_ptr<TQyrJsonNode> own(taken);
    EXPECT_EQ(Flat(own.get()), QStringLiteral(R"("o": {"k":"v"})"));
    TQyrJsonNode* k = At(own.get(), QStringLiteral("k"));
    k->SetName(QStringLiteral("key"));
    k->SetValueText(QStringLiteral("w"), true);
    EXPECT_EQ(Flat(own.get()), QStringLiteral(R"("o": {"key":"w"})"));
    k->SetValueText(QString(), true);
    EXPECT_EQ(Flat(own.get()), QStringLiteral(R"("o": {"key":""})"));
}

TEST(JsonParse, RenamedNodesKeepTheirValues)
{
    // A parsed name is a piece of the document; a name set later sits beside
    // the value: every kind of value (a text piece, a number, a number with a
    // text, null, an object) stays as it was, and typing and setting the
    // value afterwards reaches the same value.
    for (const bool utf8 : {false, true}) {
        const QString text = QString::fromUtf8(R"({"s":"ä","n":5,"b":1,"z":null,"o":{"k":"v"}})");
        auto root = std::make_unique<TQyrJsonNode>();
        if (utf8)
            QyrJsonParseUtf8(root.get(), text.toUtf8());
        else
            QyrJsonParse(root.get(), text);
        At(root.get(), QStringLiteral("b"))->SetValue(QStringLiteral("eins"));
        for (const char* name : {"s", "n", "b", "z", "o"})
            At(root.get(), QLatin1String(name))->SetName(QStringLiteral("neu_") + QLatin1String(name));
        EXPECT_EQ(Flat(root.get()),
                  QString::fromUtf8(R"({"neu_s":"ä","neu_n":5,"neu_b":1,"neu_z":null,"neu_o": {"k":"v"}})"));
        TQyrJsonNode* b = At(root.get(), QStringLiteral("NEU_B"));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Value(), QStringLiteral("eins"));
        EXPECT_EQ(b->ValueInt(), 1);
        b->SetValueText(QStringLiteral("2,5"), false);
        b->SetName(QStringLiteral("zwei"));
        EXPECT_EQ(Flat(b), QStringLiteral("\"zwei\":2.5"));
        b->SetName(QString());  // no name at all
        EXPECT_FALSE(b->HasName());
        EXPECT_EQ(Flat(b), QStringLiteral("2.5"));
        b->SetValueText(QStringLiteral("x"), true);
        EXPECT_EQ(b->Value(), QStringLiteral("x"));
        // A member added by a path gets its own name from the start.
        TQyrJsonNode* added = nullptr;
        ASSERT_TRUE(root->FindNode(QStringLiteral("neu_o.m"), QStringLiteral("."), added, true));
        added->SetValueText(QStringLiteral("7"), false);
        EXPECT_EQ(Flat(At(root.get(), QStringLiteral("neu_o"))), QStringLiteral(R"("neu_o": {"k":"v","m":7})"));
    }
}

TEST(JsonParse, Utf8DocumentsReadAsTheirText)
{
    // The bytes of a UTF-8 document give the tree of its text: the same
    // names, texts, types, lookups and written text.
    const char* const documents[] = {
        R"({"Größe":"Köln & Straße","b":12,"c":1.5,"d":-3,"e":true,"f":null,"g":31.12.2024,"h":"2024-12-31"})",
        R"([ "ä" , 1 , 2.5 ,"x\"y", {"Ärger": [ ] } , [1,2] ])",
        R"({"a":{"b":{"c":"€ 5"}}, "n": 12ab , "w" : wörtlich , "k": 1} } ,1)",
        R"({"a":"x)",
        "",
    };
    for (const char* d : documents) {
        const QString text = QString::fromUtf8(d);
        auto wide = Parsed(text);
        auto root = std::make_unique<TQyrJsonNode>();
        QyrJsonParseUtf8(root.get(), text.toUtf8());
        EXPECT_EQ(Flat(root.get()), Flat(wide.get())) << d;
        EXPECT_EQ(root->GetText(jmFormatted, 0), wide->GetText(jmFormatted, 0)) << d;
        // Written as UTF-8 bytes, from either tree: the same text.
        EXPECT_EQ(root->GetTextUtf8(jmFlat, 0), Flat(wide.get()).toUtf8()) << d;
        EXPECT_EQ(wide->GetTextUtf8(jmFormatted, 0), wide->GetText(jmFormatted, 0).toUtf8()) << d;
        QStringList a, b;
        root->WriteDebugText(a);
        wide->WriteDebugText(b);
        EXPECT_EQ(a, b) << d;
    }
    auto root = std::make_unique<TQyrJsonNode>();
    QyrJsonParseUtf8(root.get(), QByteArray(documents[0]));
    EXPECT_EQ(At(root.get(), QString::fromUtf8("GRÖßE"))->Value(), QString::fromUtf8("Köln & Straße"));
    EXPECT_TRUE(root->GetChild(0)->NameIs(QString::fromUtf8("größe")));
    EXPECT_EQ(root->GetChild(0)->Name(), QString::fromUtf8("Größe"));
    EXPECT_EQ(At(root.get(), QStringLiteral("c"))->GetValueText(), QStringLiteral("1,5"));
    EXPECT_EQ(At(root.get(), QStringLiteral("g"))->DataType(), jdDate);

    // Values merged from a UTF-8 page into a tree of a text, and the page's
    // nodes, stay readable after the page is gone.
    auto target = Parsed(QString::fromUtf8(R"({"next":"p2","data":[{"id":0}]})"));
    {
        TQyrJsonNode page;
        QyrJsonParseUtf8(&page, QByteArray(R"({"next":"p3ä","data":[{"id":"ü"}]})"));
        target->Merge(&page, true);
    }
    EXPECT_EQ(Flat(target.get()), QString::fromUtf8(R"({"next":"p3ä","data": [{"id":0},{"id":"ü"}]})"));
    EXPECT_EQ(target->GetTextUtf8(jmFlat, 0), Flat(target.get()).toUtf8());

    // The cap counts characters (UTF-16 units), also where the text is built
    // as UTF-8 bytes: 600,000 euro signs are 1.8 MB of bytes but pass a cap
    // of 1 MB; 1,100,000 do not.
    const TQyrTextLimit oneMB("JSON", 1);
    for (const int count : {600000, 1100000}) {
        auto euros = std::make_unique<TQyrJsonNode>();
        QyrJsonParseUtf8(euros.get(), QByteArray("\"") + QString(count, QChar(0x20AC)).toUtf8() + "\"");
        const QString error = ErrorOf([&] { euros->GetTextUtf8(jmFlat, 0, oneMB); });
        EXPECT_EQ(error, count < 1048576 ? QStringLiteral("<no error>")
                                         : QStringLiteral("JSON text larger than 1 MB (setting [JSON] MaxTextMB)"));
    }
}

TEST(JsonDebug, ListsEveryNodeWithItsEnd)
{
    auto root = Parsed(QStringLiteral(R"({"a":"x"})"));
    QStringList lines;
    root->WriteDebugText(lines);
    const QStringList expected = {
        QStringLiteral("FName:   FValue:    Typ: jtObject   FChilds: 1"),
        QStringLiteral("FName: a  FValue: x   Typ: jtSimple   FChilds: 0"),
        QStringLiteral("!! Ende !!   FName: a  FValue: x   Typ: jtSimple   FChilds: 0"),
        QStringLiteral("!! Ende !!   FName:   FValue:    Typ: jtObject   FChilds: 1"),
    };
    EXPECT_EQ(lines, expected);
}
