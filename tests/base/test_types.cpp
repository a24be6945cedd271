/*
 * Checks the free helper functions, mostly with tables of inputs and expected results, where the
 * odd rows show how malformed or borderline input is treated. The conversions tend to give back a
 * default or the unchanged text rather than throw. The comparison functions are tried through
 * CustomSort of a string list, which passes them the list and two indexes. The debug list and its
 * flag are shared by the whole program, so the test that uses them has to put them back.
 */
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrTypes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

TEST(Enumerations, OrdinalsThatCodeComparesAsNumbers)
{
    // Checked while compiling: a further enumerator that needed a wider type would stop the build.
    static_assert(sizeof(TQyrDataQuelle) == 1 && sizeof(TQyrGeneration) == 1);
    EXPECT_EQ(TQyrGeneration::bg303ZORV, 3);
    EXPECT_EQ(TQyrDataQuelle::dqText, 16);
    EXPECT_EQ(TQyrDataQuelle::dqNone, 13);
    EXPECT_EQ(TQyrInterType::itThread, 2);
    EXPECT_EQ(TQyrFrmObject::foStop, 4);
}

TEST(Helpers, IsTrueText)
{
    // Both tables fit a rule on the first character: J, Y or 1 in either case. " J" fails because
    // blanks are not cut, and "true" because t is not among them.
    for (const char* t : {"Ja", "yes", "1", "J", "y", "Y1"})
        EXPECT_TRUE(IsTrueText(QString::fromUtf8(t))) << t;
    for (const char* t : {"", " J", "N", "0", "true", "2"})
        EXPECT_FALSE(IsTrueText(QString::fromUtf8(t))) << t;
}

TEST(Helpers, HexToInt)
{
    // The last seven characters count, and one that is no hex digit counts as 0. "#FF0000" thus
    // has a leading 0, and "12345678" loses its 1. Seven digits are 28 bits, so the result stays
    // positive in an int. White space at the ends goes first, or "1A" with its line break would
    // come out as 0x1A00.
    const struct { const char* in; int out; } cases[] = {
        {"#FF0000", 0xFF0000}, {"ff", 255}, {"12345678", 0x2345678}, {"xyz", 0},
        {"", 0}, {"  \t1A\r\n", 0x1A}, {"#0000ff", 0xFF}, {"FFFFFFFFFFFF", 0xFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToInt(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(Helpers, ColorFromName)
{
    // Red sits in the lowest byte and blue in the third. That is why the text "FF0000", read as
    // hex, equals blue and not red.
    EXPECT_EQ(ColorFromName("Red"), 0x0000FF);
    EXPECT_EQ(ColorFromName("navy"), 0x800000);
    EXPECT_EQ(ColorFromName("LightGoldenrodYellow"), 0xD2FAFA);
    EXPECT_EQ(ColorFromName("moneygreen"), 0xC0DCC0);
    EXPECT_EQ(ColorFromName("cream"), 0xF0FBFF);
    EXPECT_EQ(ColorFromName("FF0000"), ColorFromName("blue"));
    // not in the table: "apurple" read as hex, only a and e count
    EXPECT_EQ(ColorFromName("rebeccapurple"), 0xA00000E);
    EXPECT_EQ(ColorFromName(""), 0);
}

TEST(Helpers, PaletteAndSwap)
{
    EXPECT_EQ(PaletteColor(0), 0xFFDD0000u);
    // The palette has 20 colours and the index wraps by remainder, so 20 is colour 0 again. In C++
    // the remainder of -1 is -1, which is no valid place and gives opaque black.
    EXPECT_EQ(PaletteColor(20), 0xFFDD0000u);
    EXPECT_EQ(PaletteColor(19), 0xFFAAFFAAu);
    EXPECT_EQ(PaletteColor(-1), 0xFF000000u);
    EXPECT_EQ(PaletteColor(-20), 0xFFDD0000u);  // remainder 0
    EXPECT_EQ(SwapRedBlue(0x0000FF), 0xFFFF0000u);
    // The lowest and third bytes change places and the top byte becomes FF: 12 34 56 turns into 56
    // 34 12.
    EXPECT_EQ(SwapRedBlue(0x123456), 0xFF563412u);
    EXPECT_EQ(SwapRedBlue(-1), 0xFFFFFFFFu);
}

TEST(Helpers, NewGuidId)
{
    const QRegularExpression re("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString g = NewGuidId();
        EXPECT_TRUE(re.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    // A set drops repeats, so 50 entries mean 50 different ids.
    EXPECT_EQ(seen.size(), 50);
}

TEST(Helpers, LinesFromJoined)
{
    // The mark "|^|" becomes CR LF. The two marks in a row end the line b and add an empty one. An
    // incomplete mark stays in the text.
    EXPECT_EQ(LinesFromJoined("a|^|b|^||^|"), QString("a\r\nb\r\n\r\n"));
    EXPECT_EQ(LinesFromJoined("a|^b|"), QString("a|^b|"));
}

TEST(Helpers, UmlautsToUtf8Ansi)
{
    // ä is C3 A4 in UTF-8, and those two bytes read as Windows-1252 are Ã and ¤. The euro sign has
    // three bytes, E2 82 AC, and so becomes three characters.
    EXPECT_EQ(UmlautsToUtf8Ansi(QString::fromUtf8("ä")), QString::fromUtf8("Ã¤"));
    EXPECT_EQ(UmlautsToUtf8Ansi(QString::fromUtf8("€")), QString::fromUtf8("â‚¬"));
    EXPECT_EQ(UmlautsToUtf8Ansi(QString::fromUtf8("Maß Öl Über Ärger")),
              QString::fromUtf8("MaÃŸ Ã–l Ãœber Ã„rger"));
    // every replaced character equals its UTF-8 bytes read as Windows-1252
    EXPECT_EQ(UmlautsToUtf8Ansi(QString::fromUtf8("àáèéòóôùúü")),
              QString::fromUtf8("Ã\u00a0Ã¡Ã¨Ã©Ã²Ã³Ã´Ã¹ÃºÃ¼"));
    // Letters outside the replaced set, such as ç and ñ, pass through unchanged.
    EXPECT_EQ(UmlautsToUtf8Ansi(QString::fromUtf8("çñ x")), QString::fromUtf8("çñ x"));
}

TEST(Helpers, ConvertValue)
{
    // Kinds 1 and 2 pick the parts of the date by position, so "2024" leaves day and month empty,
    // and a missing time leaves a blank at the end. Kind 4 drops the thousands commas and turns
    // the point into a comma. Kind 5 writes the UTF-8 bytes in percent form, so ö is %C3%B6. A
    // number without a conversion returns the text untouched, blanks included.
    const struct { int kind; const char* in; const char* out; } cases[] = {
        {1, " 2024-03-07 ", "07.03.2024"},
        {1, "  ", ""},
        {1, "2024", "..2024"},  // short texts are cut, never a crash
        {2, "2024-03-07T13:45:09", "07.03.2024 13:45:09"},
        {2, "2024-03-07", "07.03.2024 "},
        {3, " TRUE ", "Y"},
        {3, "yes", "N"},
        {4, "1,234.50", "1234,50"},
        {4, "-12.5 EUR", "-12,5"},
        {5, "Größe Maß", "Gr%C3%B6%C3%9Fe%20Ma%C3%9F"},
        {5, "ÄÖÜäü", "%C3%84%C3%96%C3%9C%C3%A4%C3%BC"},
        {7, "Grüße €", "Grüße €"},
        {0, " x ", " x "},
        {6, "x", "x"},
        {99, "x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertValue(c.kind, QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.kind << " " << c.in;
}

TEST(Helpers, ConvertNamed)
{
    // The date conversion goes by length, 8 or 14 digits, and leaves other lengths alone. CR and
    // LF each become a blank, so a CR LF gives two. For "int" a minus survives if it comes before
    // the first digit: "a-1-2" gives "-12", but "1-2" gives "12".
    const struct { const char* value; const char* name; const char* out; } cases[] = {
        {"20240307", "conv_yyyy", "07.03.2024"},
        {"20240307134509", "conv_yyyy", "07.03.2024 13:45:09"},
        {"2024037", "conv_yyyy", "2024037"},
        {"a\r\nb\nc", "no_crlf", "a  b c"},
        {"a-1-2", "int", "-12"},
        {"1-2", "int", "12"},
        {"-1.234,56 EUR", "curr", "-1234,56"},
        {"x", "", "x"},
        {"x", "INT", "x"},  // names compare exactly
        {"x", "other", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertNamed(QString::fromUtf8(c.value), QString::fromUtf8(c.name)), QString::fromUtf8(c.out))
            << c.value << " " << c.name;
}

TEST(Helpers, GenerationFromText)
{
    EXPECT_EQ(GenerationFromText("302"), TQyrGeneration::bg302);
    EXPECT_EQ(GenerationFromText("303ZORV"), TQyrGeneration::bg303ZORV);
    // The text must match exactly. With a leading blank it is unknown and falls back to bg301.
    EXPECT_EQ(GenerationFromText(" 303"), TQyrGeneration::bg301);
}

TEST(Helpers, IsIndexedKeyword)
{
    // Without a number the index is 1. A 0 is reported in n but refused, and a rest that is no
    // valid number sets n to -1.
    const struct { const char* kw; bool ok; int n; } cases[] = {
        {"#SQL3", true, 3}, {"#sql", true, 1}, {"#sql 2", true, 2}, {"#Sql12 ", true, 12},
        {"#sql0", false, 0}, {"#sqlx", false, -1}, {"#sql-1", false, -1},
    };
    for (const auto& c : cases) {
        // A start value that no row expects shows whether n was written at all.
        int n = -99;
        EXPECT_EQ(IsIndexedKeyword(QString::fromUtf8(c.kw), "#sql", n), c.ok) << c.kw;
        EXPECT_EQ(n, c.n) << c.kw;
    }
    int n = 42;
    EXPECT_FALSE(IsIndexedKeyword("#text1", "#sql", n));
    EXPECT_EQ(n, 42);  // untouched when the prefix differs
    EXPECT_FALSE(IsIndexedKeyword("#sq", "#sql", n));
    EXPECT_EQ(n, 42);
}

TEST(Helpers, IsValidIban)
{
    EXPECT_TRUE(IsValidIban("DE89370400440532013000"));
    EXPECT_TRUE(IsValidIban("GB82WEST12345698765432"));
    // The length depends on the country: 15 characters for NO, 22 for DE.
    EXPECT_TRUE(IsValidIban("NO9386011117947"));
    EXPECT_FALSE(IsValidIban("de89370400440532013000"));  // letters must be upper case
    EXPECT_FALSE(IsValidIban("DE893704004405320130"));    // 20 characters with DE
    EXPECT_FALSE(IsValidIban("DE89370400440532013001"));  // checksum
    EXPECT_FALSE(IsValidIban("DE89 3704 0044 0532 0130 00"));
    EXPECT_FALSE(IsValidIban("AB1"));
    // An IBAN has at most 34 characters, so 35 is one too many.
    EXPECT_FALSE(IsValidIban(QString(35, '1')));
    EXPECT_FALSE(IsValidIban(""));
}

TEST(Helpers, WeekOfMonth)
{
    // January 2024 starts on a Monday, September 2024 on a Sunday.
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 1, 1)), 1);
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 1, 6)), 1);
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 1, 7)), 2);  // Sunday starts a week
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 1, 31)), 5);
    // A month that starts on a Sunday has no week 1: its first seven days are week 2, and the 8th
    // opens week 3.
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 9, 1)), 2);
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 9, 7)), 2);
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 9, 8)), 3);
    // 0.75 of a day is 18:00. The time of day must not move the date to another week.
    EXPECT_EQ(WeekOfMonth(EncodeDate(2024, 9, 1) + 0.75), 2);
}

TEST(Helpers, CentsConversions)
{
    // Halves go to the even cent: 0,015 is 1.5 cents and gives 2, while 0,025 is 2.5 cents and
    // gives 2 as well. A point is not a decimal sign here, so "12.34" is as unreadable as "x" and
    // gives 0. An empty text stays empty.
    const struct { const char* in; const char* out; } toCents[] = {
        {"12,34", "1234"}, {"", ""}, {"x", "0"}, {"-0,005", "0"}, {"0,005", "0"},
        {"0,015", "2"}, {"0,025", "2"}, {"1,2351", "124"}, {"-12,5", "-1250"}, {"12.34", "0"},
    };
    for (const auto& c : toCents)
        EXPECT_EQ(CurrToCents(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Amounts below one unit are padded, so 7 gives "0,07", and thousands get no separator.
    const struct { const char* in; const char* out; } toCurr[] = {
        {"1234", "12,34"}, {"", ""}, {"x", "0,00"}, {"-5", "-0,05"}, {"7", "0,07"}, {"100000", "1000,00"},
    };
    for (const auto& c : toCurr)
        EXPECT_EQ(CentsToCurr(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Helpers, CompareAsNumberAndDateTimeSort)
{
    TQyrStringList l;
    // Text that is no number counts as 0, which puts "x" between -2 and 9.
    l.AddStrings(QStringList{"10", "9", "x", "-2", "100", "9,4"});
    l.CustomSort(CompareAsNumber);
    // 9 and 9,4 are less than half a unit apart: equal, their order kept
    EXPECT_EQ(l.Lines(), (QStringList{"-2", "x", "9", "9,4", "10", "100"}));
    EXPECT_EQ(CompareAsNumber(l, 4, 3), 1);  // 10 - 9,4 = 0,6 rounds to 1

    TQyrStringList d;
    // An unreadable date sorts before the real ones. One second is about 0.00001 of a day, so the
    // difference must not be rounded to whole numbers as it is for CompareAsNumber.
    d.AddStrings(QStringList{"02.01.2024 00:00:01", "01.01.2024", "bad", "02.01.2024"});
    d.CustomSort(CompareAsDateTime);
    EXPECT_EQ(d.Lines(), (QStringList{"bad", "01.01.2024", "02.01.2024", "02.01.2024 00:00:01"}));
    EXPECT_EQ(CompareAsDateTime(d, 2, 3), -1);
}

TEST(Helpers, SortStringsDropsObjects)
{
    TQyrStringList l;
    l.AddObject("b", std::make_shared<int>(1));
    l.Add("A");
    l.Add("a");
    SortStrings(l);
    EXPECT_EQ(l.Lines(), (QStringList{"A", "a", "b"}));
    // The "b" that had the object is now at 2, but without it. "A" and "a" are equal here and keep
    // the order in which they were added.
    EXPECT_EQ(l.Objects(2), nullptr);
}

TEST(Helpers, DebugListOnlyWhileActive)
{
    DebugList().Clear();
    AddDebugLine("off");
    EXPECT_EQ(DebugList().Count(), 0);
    DebugListActive = true;
    AddDebugLine("on");
    // Switched off before the ASSERT, which leaves the test at once when it fails and would
    // otherwise keep the flag on for later tests.
    DebugListActive = false;
    ASSERT_EQ(DebugList().Count(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d - on$").match(DebugList()[0]).hasMatch())
        << DebugList()[0].toStdString();
    DebugList().Clear();
}
