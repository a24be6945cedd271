/*
 * Pins down the text functions and the string list by comparing results with literal values, and
 * in a few tests with values built by a plain loop. Positions in a text count from 1, with 0 for
 * not found, while list indexes count from 0, with -1 for not found. The list holds lines,
 * optional shared objects and settings such as sorting, duplicates and delimiter, and many checks
 * are about how a setting changes the outcome of a later call. Each test builds its own values,
 * but inside a test the calls build on each other, so an expected index depends on the edits
 * before it.
 */
#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"

#include <gtest/gtest.h>

#include <random>

TEST(Text, CopyPosDeleteClamp)
{
    // Position 3 of "abcdef" is c, so two characters from there are "cd". A start below 1 is
    // raised to 1 without shortening the count: -5 with 2 still gives "ab".
    EXPECT_EQ(Copy("abcdef", 3, 2), QString("cd"));
    EXPECT_EQ(Copy("abcdef", 3, 100), QString("cdef"));
    EXPECT_EQ(Copy("abcdef", 0, 2), QString("ab"));
    EXPECT_EQ(Copy("abcdef", -5, 2), QString("ab"));
    EXPECT_EQ(Copy("abcdef", 7, 1), QString());
    EXPECT_EQ(Copy("abcdef", 2, 0), QString());
    EXPECT_EQ(Copy("abcdef", 2, -1), QString());
    // Start plus count would overflow a 32-bit int here and two lines on, so the clamp must not
    // rest on that sum.
    EXPECT_EQ(Copy("abc", 2147483647, 2147483647), QString());
    EXPECT_EQ(Copy("abc", 2, 2147483647), QString("bc"));
    EXPECT_EQ(CopyFrom("abcdef", 5), QString("ef"));

    EXPECT_EQ(Pos("B", "abc"), 0);
    EXPECT_EQ(Pos("b", "abcb"), 2);
    // The third argument is the first position looked at, but the result still counts from the
    // start of the text: the b at 2 is passed over and the one at 4 is found.
    EXPECT_EQ(Pos("b", "abcb", 3), 4);
    // An empty search text counts as not found, and a start behind the end gives 0 as well.
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("b", "abc", 99), 0);
    EXPECT_EQ(PosText("B", "abc"), 2);
    EXPECT_EQ(LastPos("b", "abcb"), 4);

    QString s = "abcdef";
    // Delete and Insert change s in place, so each step works on the text left by the one before.
    Delete(s, 2, 2);
    EXPECT_EQ(s, QString("adef"));
    // Unlike Copy, Delete does not raise a start of 0 to 1: it removes nothing.
    Delete(s, 0, 2);
    EXPECT_EQ(s, QString("adef"));
    Delete(s, 3, 99);
    EXPECT_EQ(s, QString("ad"));
    // Insert clamps at both ends: 99 appends and -3 puts the text in front.
    Insert("X", s, 99);
    EXPECT_EQ(s, QString("adX"));
    Insert("Y", s, -3);
    EXPECT_EQ(s, QString("YadX"));
}

TEST(Text, TrimRemovesControlCharactersToo)
{
    // Every character up to and including the blank is cut at the ends, which takes in 0x01 and
    // 0x1F. The blank between a and b stays.
    EXPECT_EQ(Trim(QString::fromUtf8("\t\r\n a b \x01\x1f")), QString("a b"));
    EXPECT_EQ(TrimLeft("  a "), QString("a "));
    EXPECT_EQ(TrimRight("  a \r\n"), QString("  a"));
    EXPECT_EQ(Trim("   "), QString());
    // a non-breaking blank is above ' ' and stays
    EXPECT_EQ(Trim(QString::fromUtf8("\u00a0a")), QString::fromUtf8("\u00a0a"));
}

TEST(Text, CaseMappingKeepsLength)
{
    // ß has no single upper-case partner in the usual mapping, which gives SS. It stays as it is,
    // so that positions found in the mapped text also hold in the original.
    EXPECT_EQ(UpperCase(QString::fromUtf8("straße äöü")), QString::fromUtf8("STRAßE ÄÖÜ"));
    EXPECT_EQ(LowerCase(QString::fromUtf8("ÄÖÜ ABC")), QString::fromUtf8("äöü abc"));
    // The first letter to change may come late; a lower-case text comes back as it is.
    EXPECT_EQ(LowerCase(QString::fromUtf8("abc äÖ")), QString::fromUtf8("abc äö"));
    EXPECT_EQ(LowerCase(QString::fromUtf8("abc ä1")), QString::fromUtf8("abc ä1"));
    EXPECT_TRUE(SameText(QString::fromUtf8("Äpfel"), QString::fromUtf8("äPFEL")));
    EXPECT_FALSE(SameText("a", "ab"));
    // Without case, a comes before B. By character code the order turns round, as a is 97 and B is
    // 66.
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_GT(CompareStr("a", "B"), 0);
}

TEST(Text, CollationIsGermanAndConsistentWithEquality)
{
    EXPECT_LT(CollateText(QString::fromUtf8("Äpfel"), "Birne"), 0);
    EXPECT_LT(CollateText("apfel", "Birne"), 0);
    EXPECT_EQ(CollateText("ABC", "abc"), 0);
    // German sorting puts ß next to ss, yet the result must not be 0, because the two texts are
    // not equal.
    EXPECT_NE(CollateText(QString::fromUtf8("Straße"), "Strasse"), 0);
    EXPECT_NE(CollateStr("ABC", "abc"), 0);
    EXPECT_EQ(CollateStr("abc", "abc"), 0);
    // antisymmetric
    EXPECT_EQ(CollateText(QString::fromUtf8("Straße"), "Strasse"),
              -CollateText("Strasse", QString::fromUtf8("Straße")));
}

TEST(Text, ReplaceQuoteSplit)
{
    // The fourth argument asks for every occurrence instead of the first, the fifth for a search
    // that ignores case.
    EXPECT_EQ(StringReplace("a.b.c", ".", "-", false), QString("a-b.c"));
    EXPECT_EQ(StringReplace("a.b.c", ".", "-", true), QString("a-b-c"));
    EXPECT_EQ(StringReplace("aXbx", "x", "-", true, true), QString("a-b-"));
    // An empty search text matches nowhere, so the text comes back unchanged.
    EXPECT_EQ(StringReplace("abc", "", "-", true), QString("abc"));
    EXPECT_EQ(QuotedStr("it's"), QString("'it''s'"));
    // Reading stops at the closing quote, so " rest" is dropped, and a doubled quote inside stands
    // for one. A text that does not begin with a quote is returned as it is.
    EXPECT_EQ(DequotedStr("'it''s' rest"), QString("it's"));
    EXPECT_EQ(DequotedStr("'open"), QString("open"));
    EXPECT_EQ(DequotedStr("plain"), QString("plain"));
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd\r\n"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n\nb"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitLines(""), QStringList());
    // A lone break ends one empty line, while an empty text has no line at all.
    EXPECT_EQ(SplitLines("\r\n"), QStringList{""});
    EXPECT_EQ(JoinLinesCrLf({"a", "b"}), QString("a\r\nb\r\n"));
}

TEST(Text, SplitLinesOfAScriptWithRepeatedLines)
{
    // Repeated lines share their text, and lines that meet in the same slot
    // of recent lines must still come out as written.
    QStringList lines;
    // The remainder by 97 makes the cell lines repeat after 97 rounds, among 1500 lines in all.
    for (int i = 0; i < 500; ++i)
        lines << QStringLiteral("#xls_cell z=%1").arg(i % 97) << QString() << QStringLiteral("#xls_row");
    QString text;
    // The lines come in threes, so the breaks stay in step with them: cell lines end in CR LF,
    // empty lines in LF and row lines in CR. A CR is thus followed by "#" and never by an LF that
    // would merge with it into one break.
    const char* breaks[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < lines.size(); ++i)
        text += lines[i] + QLatin1String(breaks[i % 3]);
    EXPECT_EQ(SplitLines(text), lines);
    text.chop(1);
    EXPECT_EQ(SplitLines(text), lines);
}

TEST(Text, SplitLinesOfEveryShortMixOfBreaks)
{
    // Every text of up to 7 characters of CR, LF and others (a control
    // character, a letter, a unit above 0x8000) against a plain reading of
    // the rule: CR LF, CR or LF end a line, the last break adds none.
    const QChar alphabet[] = {u'a', u'\r', u'\n', u'\f', QChar(0xFF41)};
    const int letters = int(std::size(alphabet));
    for (int length = 0; length <= 7; ++length) {
        // There are 5 to the power of length texts, 78125 for length 7 and 97656 over all lengths.
        int total = 1;
        for (int i = 0; i < length; ++i)
            total *= letters;
        for (int code = 0; code < total; ++code) {
            QString text;
            // Reads code as a number in base 5, lowest digit first, one digit per character. With
            // length 2, code 7 gives the digits 2 and 1, which is LF then CR.
            for (int i = 0, c = code; i < length; ++i, c /= letters)
                text += alphabet[c % letters];
            QStringList expected;
            QString line;
            // Tells whether characters follow the last break. Without it "a\r" would yield a
            // second, empty line.
            bool open = false;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] != u'\r' && text[i] != u'\n') {
                    line += text[i];
                    open = true;
                    continue;
                }
                // Steps over the LF of a CR LF pair, so that the pair ends one line and not two.
                if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                expected << line;
                line.clear();
                open = false;
            }
            if (open)
                expected << line;
            // An ASSERT stops at the first mismatch instead of reporting thousands. The text is
            // shown in hex because breaks and control characters would not be readable.
            ASSERT_EQ(SplitLines(text), expected) << text.toUtf8().toHex().constData();
        }
    }
}

// ---------------------------------------------------------------------------

TEST(StringList, SortedDuplicateRules)
{
    TQyrStringList l;
    l.SetSorted(true);
    EXPECT_EQ(l.Add("b"), 0);
    // Add returns the place the line ended up in. Case is ignored, so "A" goes before "b" to index
    // 0.
    EXPECT_EQ(l.Add("A"), 0);
    EXPECT_EQ(l.Add("a"), 0);  // dupIgnore: index of the existing "A"
    EXPECT_EQ(l.Lines(), (QStringList{"A", "b"}));

    l.SetDuplicates(TQyrStringList::dupAccept);
    EXPECT_EQ(l.Add("a"), 1);  // after the equal one
    EXPECT_EQ(l.Lines(), (QStringList{"A", "a", "b"}));

    l.SetDuplicates(TQyrStringList::dupError);
    // "B" equals the "b" already there when case is ignored. The refused line must leave the list
    // as it was, with 3 lines.
    EXPECT_THROW(l.Add("B"), EQyrError);
    EXPECT_EQ(l.Count(), 3);

    // While the list is sorted, calls that choose a place themselves are refused, since they could
    // break the order that Find relies on.
    EXPECT_THROW(l.Insert(0, "x"), EQyrError);
    EXPECT_THROW(l.Put(0, "x"), EQyrError);
    EXPECT_THROW(l.Move(0, 1), EQyrError);
    EXPECT_THROW(l.Reverse(), EQyrError);
}

TEST(StringList, CaseSensitiveFlag)
{
    TQyrStringList l;
    l.AddStrings(QStringList{"Key", "b"});
    EXPECT_EQ(l.IndexOf("KEY"), 0);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf("KEY"), -1);
    l.SetSorted(true);
    // Index 1 means the order b, key, Key. By plain character codes it would be Key, b, key, and
    // the new line would be at 2.
    EXPECT_EQ(l.Add("key"), 1);  // distinct from "Key" now
    EXPECT_EQ(l.IndexOf("key"), 1);
    EXPECT_EQ(l.Count(), 3);
}

TEST(StringList, FindOnSortedList)
{
    TQyrStringList l;
    l.SetSorted(true);
    for (const char* s : {"delta", "alpha", "charlie", "bravo", "echo"})
        l.Add(s);
    int i = -1;
    // The lines now stand as alpha, bravo, charlie, delta, echo, and the search ignores case.
    EXPECT_TRUE(l.Find("CHARLIE", i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(l.Find("beta", i));
    EXPECT_EQ(i, 1);  // the place where it would go
    // A line greater than the others belongs behind the last one, so the index equals Count, here
    // 5, and is not valid for reading.
    EXPECT_FALSE(l.Find("zulu", i));
    EXPECT_EQ(i, 5);
    EXPECT_EQ(l.IndexOf("zulu"), -1);
}

TEST(StringList, IndexErrorsNameTheIndex)
{
    TQyrStringList l;
    l.Add("a");
    // Caught by hand rather than with EXPECT_THROW because the message is checked too. FAIL is
    // reached if nothing is thrown.
    try {
        (void)l.Strings(5);
        FAIL();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QString("List index out of bounds (5)"));
    }
    EXPECT_THROW(l.Delete(-1), EQyrError);
    // With one line in the list, Insert takes 0 and 1, while reading calls such as Objects and
    // Names end at Count - 1.
    EXPECT_THROW(l.Insert(2, "x"), EQyrError);
    EXPECT_THROW(l.Objects(1), EQyrError);
    EXPECT_THROW(l.Names(1), EQyrError);
    l.Insert(1, "b");  // Count is a valid place
    EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, NamesAndValues)
{
    TQyrStringList l;
    // The first "=" parts name and value, so "B=x=y" has the value "x=y". A line without "=" has
    // no name, and looking for an empty name finds "=empty" at 3, not "noval" at 1.
    l.AddStrings(QStringList{"a=1", "noval", "B=x=y", "=empty"});
    EXPECT_EQ(l.Names(0), QString("a"));
    EXPECT_EQ(l.Names(1), QString());
    EXPECT_EQ(l.ValueFromIndex(2), QString("x=y"));
    EXPECT_EQ(l.Values("b"), QString("x=y"));
    EXPECT_EQ(l.Values("missing"), QString());
    EXPECT_EQ(l.IndexOfName("noval"), -1);
    EXPECT_EQ(l.IndexOfName(""), 3);

    // The name is found without regard to case, but the line is rewritten with the spelling passed
    // in, so "a=1" becomes "A=2".
    l.SetValues("A", "2");
    EXPECT_EQ(l[0], QString("A=2"));
    // An unknown name is appended as a new line, here behind the first four.
    l.SetValues("c", "3");
    EXPECT_EQ(l[4], QString("c=3"));
    l.SetValues("a", "");  // empty removes
    EXPECT_EQ(l.IndexOfName("a"), -1);
    EXPECT_EQ(l.Count(), 4);
    // Removing "A=2" moved "noval" to index 0. It has no name, so the new line starts with "=".
    l.SetValueFromIndex(0, "v");
    EXPECT_EQ(l[0], QString("=v"));
}

TEST(StringList, TextJoinsAndSplits)
{
    TQyrStringList l;
    l.SetText("a\r\nb\nc\rd\r\n");
    EXPECT_EQ(l.Lines(), (QStringList{"a", "b", "c", "d"}));
    // Whatever breaks came in, Text writes CR LF after each line, the last one included.
    EXPECT_EQ(l.Text(), QString("a\r\nb\r\nc\r\nd\r\n"));
    l.SetText("");
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Text(), QString());
}

TEST(StringList, DelimitedTextSplit)
{
    // In the row with "a" directly followed by b, the closing quote ends the field even without a
    // delimiter, giving a, b, c. An empty input yields no field, but a single delimiter at the end
    // yields an empty one behind it.
    const struct { const char* in; bool strict; char delim; QStringList out; } cases[] = {
        {"a,b,c", false, ',', {"a", "b", "c"}},
        {"a b,c", false, ',', {"a", "b", "c"}},      // blanks separate when not strict
        {"a b,c", true, ',', {"a b", "c"}},
        {"  a ,  b  ", false, ',', {"a", "b"}},
        {"a,", true, ',', {"a", ""}},                  // delimiter at the end adds an empty field
        {"a,", false, ',', {"a", ""}},
        {",a", true, ',', {"", "a"}},
        {"", true, ';', {}},
        {"\"x;y\";\"say \"\"hi\"\"\";z", true, ';', {"x;y", "say \"hi\"", "z"}},
        {"\"open;end", true, ';', {"open;end"}},      // a missing closing quote runs to the end
        {"\"a\"b;c", true, ';', {"a", "b", "c"}},
        {"a;;b", true, ';', {"a", "", "b"}},
        {"\"a b\" c", false, ',', {"a b", "c"}},
    };
    for (const auto& c : cases) {
        TQyrStringList l;
        l.SetStrictDelimiter(c.strict);
        l.SetDelimiter(QChar(c.delim));
        l.SetDelimitedText(QString::fromUtf8(c.in));
        EXPECT_EQ(l.Lines(), c.out) << c.in;
    }
}

TEST(StringList, DelimitedTextJoinQuotesWhereNeeded)
{
    TQyrStringList l;
    l.SetDelimiter(';');
    l.AddStrings(QStringList{"plain", "a;b", "say \"hi\"", "with blank", ""});
    // The lone delimiter at the end stands for the fifth, empty line. Blanks need quotes here
    // because they would separate fields; in strict mode they do not, so "with blank" goes
    // unquoted below.
    EXPECT_EQ(l.DelimitedText(), QString("plain;\"a;b\";\"say \"\"hi\"\"\";\"with blank\";"));
    l.SetStrictDelimiter(true);
    EXPECT_EQ(l.DelimitedText(), QString("plain;\"a;b\";\"say \"\"hi\"\"\";with blank;"));

    TQyrStringList back;
    back.SetDelimiter(';');
    back.SetStrictDelimiter(true);
    back.SetDelimitedText(l.DelimitedText());
    EXPECT_EQ(back.Lines(), l.Lines());

    TQyrStringList one;
    one.Add("");
    // A single empty line is written as a pair of quotes, since an empty text would read back as
    // no lines.
    EXPECT_EQ(one.DelimitedText(), QString("\"\""));
    EXPECT_EQ(one.CommaText(), QString("\"\""));

    TQyrStringList c;
    c.SetDelimiter(';');
    // CommaText works with a comma and lets blanks separate, whatever delimiter the list has, here
    // ";".
    c.SetCommaText("x, \"y z\",w");
    EXPECT_EQ(c.Lines(), (QStringList{"x", "y z", "w"}));
    EXPECT_EQ(c.CommaText(), QString("x,\"y z\",w"));
}

TEST(StringList, ObjectsTravelWithTheirLines)
{
    TQyrStringList l;
    l.AddObject("c", std::make_shared<int>(3));
    l.AddObject("a", std::make_shared<int>(1));
    l.AddObject("b", std::make_shared<int>(2));
    l.Sort();
    // ASSERT, because the objects are dereferenced next and wrong places could mean a null
    // pointer.
    ASSERT_EQ(l.Lines(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(*l.ObjectAs<int>(0), 1);
    EXPECT_EQ(*l.ObjectAs<int>(2), 3);
    // The line is taken out first and then put in at 2: a, b, c becomes b, c, a. The exchange then
    // gives c, b, a, and the delete b, a.
    l.Move(0, 2);
    EXPECT_EQ(l.Lines(), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(*l.ObjectAs<int>(2), 1);
    l.Exchange(0, 1);
    EXPECT_EQ(*l.ObjectAs<int>(0), 3);
    l.Delete(0);
    EXPECT_EQ(*l.ObjectAs<int>(0), 2);
    l.Reverse();
    EXPECT_EQ(l.Lines(), (QStringList{"a", "b"}));
    EXPECT_EQ(*l.ObjectAs<int>(0), 1);

    // Plain lines first, an object later: the others have none, and lines
    // added on either side keep each object with its line.
    TQyrStringList p;
    p.AddStrings(QStringList{"x", "y"});
    p.SetObject(0, nullptr);
    p.SetObject(1, std::make_shared<int>(9));
    // The line in front shifts y from 1 to 2, and its object must shift with it.
    p.Insert(0, "w");
    p.Add("z");
    EXPECT_EQ(p.Objects(0), nullptr);
    EXPECT_EQ(p.Objects(1), nullptr);
    EXPECT_EQ(*p.ObjectAs<int>(2), 9);
    EXPECT_EQ(p.Objects(3), nullptr);
    TQyrStringList q;
    // Adding from another list brings its objects along. Without "w", y is at 1.
    q.AddStrings(p);
    q.Delete(0);
    EXPECT_EQ(*q.ObjectAs<int>(1), 9);
}

TEST(StringList, SortIsStableAndCustomSortSeesOldIndexes)
{
    TQyrStringList l;
    l.AddStrings(QStringList{"b", "B", "a", "A"});
    l.Sort();
    EXPECT_EQ(l.Lines(), (QStringList{"a", "A", "b", "B"}));

    TQyrStringList n;
    n.AddStrings(QStringList{"3", "10", "2"});
    // The function gets indexes, not texts, and reads the lines through them. The lines must
    // therefore stay in their old places until the sort is done.
    n.CustomSort([](const TQyrStringList& list, int i1, int i2) {
        return list[i1].toInt() - list[i2].toInt();
    });
    EXPECT_EQ(n.Lines(), (QStringList{"2", "3", "10"}));
}

TEST(StringList, SwitchingSortedOnSortsAtOnce)
{
    TQyrStringList l;
    l.AddStrings(QStringList{"c", "a", "b", "a"});
    l.SetSorted(true);
    EXPECT_EQ(l.Lines(), (QStringList{"a", "a", "b", "c"}));  // existing duplicates stay
    l.Add("ab");
    EXPECT_EQ(l.IndexOf("ab"), 2);
    l.SetSorted(false);
    // Switching sorting off keeps the order but lets Add append again. In a sorted list "0" would
    // have come first.
    l.Add("0");
    EXPECT_EQ(l.Lines().last(), QString("0"));
}

TEST(StringList, AddStringsIntoItself)
{
    TQyrStringList l;
    l.AddStrings(QStringList{"a", "b"});
    // Source and target are the same list, so the copy has to end at the two lines there were at
    // the start.
    l.AddStrings(l);
    EXPECT_EQ(l.Lines(), (QStringList{"a", "b", "a", "b"}));
}

TEST(StringList, DelimitedTextRoundTripsAnyFields)
{
    const QString alphabet = QString::fromUtf8(";,\" ab\t\r\nß");
    // The fixed seed makes a failing list come back on the next run with the same standard
    // library.
    std::mt19937 rng(7);
    for (bool strict : {true, false}) {
        for (int i = 0; i < 2000; ++i) {
            TQyrStringList l;
            l.SetDelimiter(';');
            l.SetStrictDelimiter(strict);
            // No fields and one empty field both occur, and they must stay apart after the round
            // trip.
            const int fields = std::uniform_int_distribution<int>(0, 4)(rng);
            for (int f = 0; f < fields; ++f) {
                QString s;
                const int len = std::uniform_int_distribution<int>(0, 5)(rng);
                for (int k = 0; k < len; ++k)
                    s += alphabet.at(std::uniform_int_distribution<int>(0, alphabet.size() - 1)(rng));
                l.Add(s);
            }
            TQyrStringList back;
            back.SetDelimiter(';');
            back.SetStrictDelimiter(strict);
            back.SetDelimitedText(l.DelimitedText());
            EXPECT_EQ(back.Lines(), l.Lines()) << l.DelimitedText().toStdString();
        }
    }
}
