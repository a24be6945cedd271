// The XML tree: the lenient scanner, path lookup with filters, the XML and
// JSON writers, the raw-text search, and what malformed or deep input must
// not break.

#include "modules/xml/QyrXmlNode.h"

#include "base/QyrError.h"
#include "tests/modules/xml/XmlTestDocs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace QyrXmlMode;

// Checks the XML tree from text to tree and back. A document is read under a root node, nodes are
// looked up by path, and the tree is written as flat or indented XML or JSON and compared with
// exact text. The three helpers carry most of this: one parses, one turns a path into a node, one
// turns a path into a value. The raw search is tested on text alone, with no tree. The function
// here lets the test framework print a QString as quoted UTF-8 when a comparison fails.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {

// The returned root stands above the document, so paths start with the name of the top element.
// Node pointers taken from the tree are used only while this root lives.
std::unique_ptr<TQyrXmlNode> Parsed(const QString& AXml)
{
    auto root = std::make_unique<TQyrXmlNode>();
    QyrXmlParse(root.get(), AXml);
    return root;
}

// Folds FindNode's success flag and its output node into one pointer, which is null when the path
// matches nothing.
TQyrXmlNode* At(TQyrXmlNode* ARoot, const QString& APath)
{
    TQyrXmlNode* node = nullptr;
    return ARoot->FindNode(APath, QStringLiteral("."), node) ? node : nullptr;
}

QString ValueAt(TQyrXmlNode* ARoot, const QString& APath)
{
    TQyrXmlNode* node = At(ARoot, APath);
    return node ? node->Value() : QStringLiteral("<none>");
}

}  // namespace

TEST(XmlParse, ElementsValuesAndRepeatedNames)
{
    auto root = Parsed(QStringLiteral("<a><b>1</b><b>2</b></a>"));
    TQyrXmlNode* a = At(root.get(), QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->ChildCount(), 2);
    EXPECT_EQ(a->Child(1)->Value(), QStringLiteral("2"));
    // Two children are named b. A path without a filter gives the first one, so the result is 1
    // and not 2.
    EXPECT_EQ(ValueAt(root.get(), QStringLiteral("a.b")), QStringLiteral("1"));

    // The first row shows that blanks around a value are cut off. The last finds element a by the
    // path "A", so a plain path ignores case.
    struct
    {
        const char* Xml;
        const char* Path;
        const char* Value;
    } const cases[] = {
        {"<a>  v  </a>", "a", "v"},
        {"<a><b/>text</a>", "a", ""},             // a child was opened: no value
        {"<a>x &amp; y</a>", "a", "x &amp; y"},    // entities stay
        {"<a><b>1</c><d>2</d></a>", "a.d", "2"},  // a wrong end tag still closes
        {"<a>Köln</a>", "A", "Köln"},
    };
    // The XML is decoded as UTF-8 because one row holds an umlaut; the paths are plain ASCII. The
    // temporary tree lives until the end of the whole expression, long enough for ValueAt to hand
    // back its text.
    for (const auto& c : cases)
        EXPECT_EQ(ValueAt(Parsed(QString::fromUtf8(c.Xml)).get(), QString::fromLatin1(c.Path)), QString::fromUtf8(c.Value))
            << c.Xml;
}

TEST(XmlParse, AttributesStayAsWrittenAndWriteBack)
{
    const QString text = QStringLiteral(R"(<a x="1" y="two words">v</a>)");
    auto root = Parsed(text);
    TQyrXmlNode* a = At(root.get(), QStringLiteral("a"));
    // Attributes are split at blanks outside quotes: "two words" stays in one entry, and the
    // quotes remain part of the entry.
    EXPECT_EQ(a->Properties(), QStringList({QStringLiteral(R"(x="1")"), QStringLiteral(R"(y="two words")")}));
    EXPECT_EQ(a->Value(), QStringLiteral("v"));
    EXPECT_EQ(root->GetText(xmFlat), text);
    // Empty elements with and without attributes.
    auto empty = Parsed(QStringLiteral(R"(<r><e/><f id="3"/></r>)"));
    EXPECT_EQ(At(empty.get(), QStringLiteral("r.f"))->Properties(), QStringList(QStringLiteral(R"(id="3")")));
    // An element with neither value nor children is written in the short form, with its attributes
    // if it has some.
    EXPECT_EQ(empty->GetText(xmFlat), QStringLiteral(R"(<r><e/><f id="3"/></r>)"));
}

TEST(XmlParse, DeclarationsAndCommentsAreKept)
{
    auto decl = Parsed(QStringLiteral(R"(<?xml version="1.0"?><a><b>1</b></a>)"));
    // A declaration has no end tag, so it stays open and takes the rest of the document as its
    // children. The root then has one child, paths must begin with ?xml, and the writer adds a
    // closing `</?xml>` that the input did not have.
    ASSERT_EQ(decl->ChildCount(), 1);
    EXPECT_EQ(decl->Child(0)->Name(), QStringLiteral("?xml"));
    EXPECT_TRUE(decl->GetText(xmFlat).endsWith(QStringLiteral("</?xml>")));
    EXPECT_EQ(ValueAt(decl.get(), QStringLiteral("?xml.a.b")), QStringLiteral("1"));

    auto comment = Parsed(QStringLiteral("<a><!-- c --><b>1</b></a>"));
    TQyrXmlNode* a = At(comment.get(), QStringLiteral("a"));
    // The comment goes to the element that was open when it was read, here a, with its markers
    // kept. The writer puts it in front of that element's start tag, so its place in the written
    // text differs from the input.
    EXPECT_EQ(a->Additional(), QStringList(QStringLiteral("<!-- c -->")));
    EXPECT_EQ(a->GetText(xmFlat), QStringLiteral("<!-- c --><a><b>1</b></a>"));
}

// In the second row the value 1 is lost, because a value is taken when an end tag is met and b has
// none. Elements still open at the end of the text stay in the tree.
TEST(XmlParse, MalformedAndDeepInputKeepsWhatWasRead)
{
    struct
    {
        const char* Xml;
        const char* Flat;
    } const cases[] = {
        {"</a></b><c>1</c>", "<c>1</c>"},  // end tags at the top are passed over
        {"<a><b>1", "<a><b/></a>"},
        {"<a x=\"1>2</a>", "<a/>"},         // an open quote takes the rest
        {"text > more <", ""},
        {"<a>1</a>/>", "<a>1</a>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(QString::fromLatin1(c.Xml))->GetText(xmFlat), QString::fromLatin1(c.Flat)) << c.Xml;

    // The depth is chosen so that code using a stack frame for each level would risk running out
    // of stack, in reading, writing or destroying.
    const int depth = 100000;
    const QString deep = qyrtest::DeepXml(depth);
    auto root = Parsed(deep);
    EXPECT_EQ(root->GetText(xmFlat), deep);
    const QString json = root->GetJsonText(xmJsonFlat);
    EXPECT_TRUE(json.contains(QStringLiteral("{\"e\": \"x\"}}")));
    // The innermost element is a plain name and value, and the text has no braces around the
    // outermost name. Three levels would give `"e": {"e": {"e": "x"}}`, with two closing braces,
    // hence depth - 1.
    EXPECT_EQ(json.count(u'}'), depth - 1);
    // Destroying the deep tree is a step of the test, like reading and writing it.
    root.reset();
}

TEST(XmlWrite, DeepFormattedTextIsWholeAndCapped)
{
    // Indented text grows with the square of the depth: it is written whole
    // up to the cap, and past the cap the writers stop with an error naming it.
    const int depth = 1500;
    const QString deep = qyrtest::DeepXml(depth);
    auto root = Parsed(deep);
    // The expected text is built level by level: start tags going down, the innermost element on
    // one line, then end tags going up. Each line begins with a line break and two blanks for each
    // level.
    QString expected;
    for (int level = 0; level < depth - 1; ++level)
        expected += QStringLiteral("\r\n") + QString(2 * level, QLatin1Char(' ')) + QStringLiteral("<e>");
    expected += QStringLiteral("\r\n") + QString(2 * (depth - 1), QLatin1Char(' ')) + QStringLiteral("<e>x</e>");
    for (int level = depth - 2; level >= 0; --level)
        expected += QStringLiteral("\r\n") + QString(2 * level, QLatin1Char(' ')) + QStringLiteral("</e>");
    const QString formatted = root->GetText(xmFormatted);
    // The size is compared first and the text through a plain bool, so a failure does not print
    // two texts of some 4.5 million characters.
    EXPECT_EQ(formatted.size(), expected.size());
    EXPECT_TRUE(formatted == expected);
    const QString json = root->GetJsonText(xmJsonFormatted);
    EXPECT_EQ(json.count(u'}'), depth - 1);
    EXPECT_EQ(json.count(QStringLiteral("\"e\": \"x\"")), 1);
    // The last brace is indented by two blanks because the text is meant to be put inside braces
    // by the caller.
    EXPECT_TRUE(json.endsWith(QStringLiteral("\r\n  }")));

    // The indented text has 4510501 characters and 4 MB are 4194304, so the cap below must be hit.
    // With a smaller depth the two error checks would have nothing to find.
    ASSERT_GT(expected.size(), 1048576 * 4);
    const TQyrTextLimit fourMB("XML", 4);
    const QString error = QStringLiteral("XML text larger than 4 MB (setting [XML] MaxTextMB)");
    // Turns the outcome of a call into text, so a call that does not throw shows up as "<no
    // error>" in the comparison. Exceptions of types not derived from EQyrError pass through.
    auto errorOf = [](const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const EQyrError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_EQ(errorOf([&] { root->GetText(xmFormatted, 0, fourMB); }), error);
    EXPECT_EQ(errorOf([&] { root->GetJsonText(xmJsonFormatted, 0, QString(), fourMB); }), error);
    // The flat text has 1500 * 7 + 1 = 10501 characters and fits the same cap. It also shows that
    // the two stopped writes left the tree as it was.
    EXPECT_EQ(root->GetText(xmFlat, 0, fourMB), deep);
}

TEST(XmlParse, Utf8DocumentsReadAsTheirText)
{
    // The bytes of a UTF-8 document give the tree of its text: the same
    // names, values, attributes, "<!" parts, lookups and written texts.
    const char* const documents[] = {
        R"(<?xml version="1.0"?><Größe a="ä ö"><b>Köln &amp; Straße</b><b>2</b><!-- ü --><c x="1" y="zwei Wörter">v</c></Größe>)",
        "<r><item><id>7</id><n>x</n></item><item><id>Ä</id><n>y</n></item><e/></r>",
        "</a></b><c>1</c><d x=\"1>2</d>",
        "<  \xff\xff/?><\xa0<a>b</a>",  // a closing tag that leaves no room for a value
        // A value taken from before any start tag begins after the first character.
        "\xc3\xa4\x0e<\x0f< \xc3\xa4</x>",
        "\xf0\x9f\x98\x80 x< a</b>",
        "",
    };
    for (const char* d : documents) {
        const QString text = QString::fromUtf8(d);
        // The tree read from the QString is the reference that the tree read from bytes is
        // compared with.
        auto wide = Parsed(text);
        auto root = std::make_unique<TQyrXmlNode>();
        // The bytes come from the decoded text and not from the literal, since one document holds
        // bytes that are not valid UTF-8. Decoding replaces them, so both parsers get the same
        // characters.
        QyrXmlParseUtf8(root.get(), text.toUtf8());
        for (const TQyrXmlMode mode : {xmFlat, xmFormatted}) {
            // Three ways must agree: the byte-read tree written as QString, the same tree written
            // as UTF-8, and the QString-read tree written as UTF-8.
            EXPECT_EQ(root->GetText(mode), wide->GetText(mode)) << d;
            EXPECT_EQ(root->GetTextUtf8(mode), wide->GetText(mode).toUtf8()) << d;
            EXPECT_EQ(wide->GetTextUtf8(mode), wide->GetText(mode).toUtf8()) << d;
        }
        for (const TQyrXmlMode mode : {xmJsonFlat, xmJsonFormatted})
            EXPECT_EQ(root->GetJsonText(mode), wide->GetJsonText(mode)) << d;
    }
    auto root = std::make_unique<TQyrXmlNode>();
    // The byte array is a temporary that is gone after this statement, while the tree is read
    // further down. The tree must not point into the caller's buffer without holding on to it.
    QyrXmlParseUtf8(root.get(), QByteArray(documents[0]));
    // Ignoring case in a path has to work for letters outside ASCII too: Ö in the path finds ö in
    // the document.
    EXPECT_EQ(ValueAt(root.get(), QString::fromUtf8("?xml.GRÖßE.b")), QString::fromUtf8("Köln &amp; Straße"));
    const TQyrXmlNode* c = At(root.get(), QString::fromUtf8("?xml.größe.c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Properties(), QStringList({QStringLiteral(R"(x="1")"), QString::fromUtf8(R"(y="zwei Wörter")")}));
    EXPECT_EQ(At(root.get(), QString::fromUtf8("?xml.größe"))->Additional(), QStringList(QString::fromUtf8("<!-- ü -->")));
    // NameIs compares exactly, unlike the path lookup that found the node.
    EXPECT_TRUE(At(root.get(), QString::fromUtf8("?xml.Größe"))->NameIs(QString::fromUtf8("Größe")));
    EXPECT_FALSE(At(root.get(), QString::fromUtf8("?xml.Größe"))->NameIs(QString::fromUtf8("GRÖßE")));
    // This root already holds the first document. The paths starting with r must still find the
    // second one.
    QyrXmlParseUtf8(root.get(), QByteArray(documents[1]));
    EXPECT_EQ(ValueAt(root.get(), QString::fromUtf8("r.item[id=ä].n")), QStringLiteral("y"));
    EXPECT_EQ(ValueAt(root.get(), QString::fromUtf8("r.Item[id=ä].n")), QStringLiteral("<none>"));
}

// The exact comparison is for the element name in front of a filter: item[id=K8] matches and
// Item[id=K8] does not, while ITEM without a filter does. Inside the brackets case is ignored for
// the child's name and its value. A filter lacking its name or its value matches nothing.
TEST(XmlFind, FiltersCompareTheNameExactlyAndTheValueWithoutCase)
{
    auto root = Parsed(QStringLiteral("<r><item><id>7</id><n>x</n></item><item><id>K8</id><n>y</n></item></r>"));
    struct
    {
        const char* Path;
        const char* Value;
    } const cases[] = {
        {"r.item[id=k8].n", "y"}, {"r.Item[id=K8].n", "<none>"}, {"r.ITEM.n", "x"},
        {"r.item[id].n", "<none>"}, {"r.item[=7].n", "<none>"}, {"r.item[id=9]", "<none>"},
        {"r.item[ID=7].n", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueAt(root.get(), QString::fromLatin1(c.Path)), QString::fromLatin1(c.Value)) << c.Path;
    TQyrXmlNode* node = nullptr;
    // The separator belongs to the call and not to the path syntax, so a slash works like the dot.
    EXPECT_TRUE(root->FindNode(QStringLiteral("r/item[id=7]/n"), QStringLiteral("/"), node));
    EXPECT_EQ(node->Value(), QStringLiteral("x"));
}

TEST(XmlWrite, FormattedXmlHasSixLines)
{
    auto root = Parsed(QStringLiteral("<a><b>x</b><c><d>y</d></c></a>"));
    EXPECT_EQ(root->GetText(xmFlat), QStringLiteral("<a><b>x</b><c><d>y</d></c></a>"));
    const QString formatted = root->GetText(xmFormatted);
    EXPECT_TRUE(formatted.startsWith(QStringLiteral("\r\n")));
    const QStringList expected = {
        QStringLiteral("<a>"),           QStringLiteral("  <b>x</b>"), QStringLiteral("  <c>"),
        QStringLiteral("    <d>y</d>"),  QStringLiteral("  </c>"),     QStringLiteral("</a>"),
    };
    // Each line is preceded by a line break, the first one included. Without mid(2) the split
    // would start with an empty entry.
    EXPECT_EQ(formatted.mid(2).split(QStringLiteral("\r\n")), expected);
}

TEST(XmlWrite, JsonTextMakesArraysOfRunsAndHasFourteenLines)
{
    // The two neighbouring item elements become one array, while id and note stay single entries.
    // Values are written as quoted text, numbers included.
    auto root = Parsed(
        QStringLiteral("<order><id>1</id><item><sku>A</sku></item><item><sku>B</sku></item><note>x</note></order>"));
    EXPECT_EQ(root->GetJsonText(xmJsonFlat),
              QStringLiteral(R"("order": {"id": "1","item": [{"sku": "A"},{"sku": "B"}],"note": "x"})"));
    // GetJsonText leaves out the outer braces, so they are added here; its own lines are already
    // indented for that.
    const QString formatted = QStringLiteral("{") + root->GetJsonText(xmJsonFormatted) + QStringLiteral("\r\n}");
    const QStringList expected = {
        QStringLiteral("{"),
        QStringLiteral("  \"order\": {"),
        QStringLiteral("    \"id\": \"1\","),
        QStringLiteral("    \"item\": ["),
        QStringLiteral("      {"),
        QStringLiteral("        \"sku\": \"A\""),
        QStringLiteral("      },"),
        QStringLiteral("      {"),
        QStringLiteral("        \"sku\": \"B\""),
        QStringLiteral("      }"),
        QStringLiteral("    ],"),
        QStringLiteral("    \"note\": \"x\""),
        QStringLiteral("  }"),
        QStringLiteral("}"),
    };
    EXPECT_EQ(formatted.split(QStringLiteral("\r\n")), expected);
    // A run of elements without children lists their values.
    EXPECT_EQ(Parsed(QStringLiteral("<r><v>1</v><v>2</v><w>3</w></r>"))->GetJsonText(xmJsonFlat),
              QStringLiteral(R"("r": {"v": ["1","2"],"w": "3"})"));
}

// The result is the text between the tags with its inner markup untouched. As in the tree, a
// declaration counts as the first path step, so "a.b" misses where "?xml.a.b" hits. A miss gives
// an empty text.
TEST(XmlRaw, FindsContentWithoutBuildingATree)
{
    const QString text = QStringLiteral(R"(<a><b x="1">in<c/>ner</b></a>)");
    const QString decl = QStringLiteral(R"(<?xml version="1.0"?>)") + text;
    struct
    {
        const QString* Text;
        const char* Path;
        bool IgnoreCase;
        const char* Result;
    } const cases[] = {
        {&text, "a.b", false, "in<c/>ner"},
        {&text, "A.B", false, ""},
        {&text, "A.B", true, "in<c/>ner"},
        {&text, "a", false, R"(<b x="1">in<c/>ner</b>)"},
        {&decl, "a.b", false, ""},
        {&decl, "?xml.a.b", false, "in<c/>ner"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QyrXmlFindRaw(*c.Text, QString::fromLatin1(c.Path), QLatin1Char('.'), c.IgnoreCase),
                  QString::fromLatin1(c.Result))
            << c.Path;
    EXPECT_EQ(QyrXmlFindRaw(QStringLiteral("<a><b>1</b></a>"), QStringLiteral("a/b"), QLatin1Char('/'), false),
              QStringLiteral("1"));
}
