/*
 * Runs an ini store through parsing, key lookup, typed reads and writes, counted line lists and
 * files on disk. Tests that need no file fill the store with SetAsString or the Write calls, then
 * compare values read back or the whole AsString text, which pins order, spelling and blank lines
 * too. The disk tests take a fresh temporary folder from a fixture and compare raw bytes after
 * UpdateFile, so encoding and byte order mark count as well.
 */
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/StringIniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// The caller owns the returned object; the tests here put it into a unique_ptr at once.
TStringIniFile* FromText(const char* text)
{
    auto* ini = new TStringIniFile();
    ini->SetAsString(QString::fromUtf8(text));
    return ini;
}

QString S(const char* s) { return QString::fromUtf8(s); }

TEST(IniParse, CommentsTrimmingAndDuplicates)
{
    // Line ends are mixed on purpose: "\r\n", "\n" and a lone "\r" each end a line. The line
    // before the first header, the comment and the blank line are dropped, and "[ A ]" is trimmed
    // to "A".
    std::unique_ptr<TStringIniFile> ini(FromText(
        "before=dropped\r\n"
        "[ A ]\n"
        "  Key = Value  \r"
        "; comment=1\n"
        "\t\n"
        "plain line \n"
        "key=second\n"
        "a==b\n"
        "[B]\r\n"
        "[A]\n"
        "key=from second A\n"
        "extra=1\n"
        "[\n"
        "[]\n"
        "x=1\n"));

    QStringList names;
    // Sections of the same name are not merged, and "[]" opens a section whose name is empty.
    ini->ReadSections(names);
    EXPECT_EQ(names, (QStringList{"A", "B", "A", ""}));  // "[" alone is an ordinary line
    EXPECT_EQ(ini->ReadString("a", "KEY", "d"), "Value");   // the first of both key and section wins
    EXPECT_EQ(ini->ReadString("A", "extra", "d"), "d");     // keys of the second [A] are unreachable
    EXPECT_EQ(ini->ReadString("A", "a", "d"), "=b");        // split at the first "="
    EXPECT_EQ(ini->ReadString("", "x", "d"), "1");
    EXPECT_EQ(ini->ReadString("A", "before", "d"), "d");

    QStringList lines;
    // Blanks around "=" go when parsing, but a line without "=" is kept. The lines of the second
    // [A] are not added here.
    ini->ReadSectionValues("A", lines);
    EXPECT_EQ(lines, (QStringList{"Key=Value", "plain line", "key=second", "a==b"}));
    // The list still holds the four values, so this also shows that it is replaced, not appended
    // to. A line without "=" is listed whole.
    ini->ReadSection("A", lines);
    EXPECT_EQ(lines, (QStringList{"Key", "plain line", "key", "a"}));

    EXPECT_FALSE(ini->SectionExists("B"));  // exists, but holds no lines
    EXPECT_TRUE(ini->SectionExists("a"));
    EXPECT_FALSE(ini->ValueExists("A", "plain line"));  // a line without "=" has no name
    EXPECT_TRUE(ini->ValueExists("A", "KEY"));

    // Erasing the first [A] makes the second one reachable.
    ini->EraseSection("A");
    EXPECT_EQ(ini->ReadString("A", "extra", "d"), "1");
    // Four sections were parsed; B, the second A and the empty name remain.
    EXPECT_EQ(ini->SectionCount(), 3);
}

TEST(IniParse, AsStringLayout)
{
    TStringIniFile ini;
    ini.WriteString("S", "a", "1");
    EXPECT_EQ(ini.AsString(), "[S]\r\na=1\r\n\r\n");
    ini.WriteString("T", "b", " padded ");
    // S is no longer the last section, so the new key must go to the end of its own section, not
    // to the end of the text. An empty value is stored as "c=".
    ini.WriteString("S", "c", "");
    EXPECT_EQ(ini.AsString(), "[S]\r\na=1\r\nc=\r\n\r\n[T]\r\nb= padded \r\n\r\n");
    EXPECT_EQ(ini.ReadString("T", "b", ""), " padded ");  // kept until parsed again

    TStringIniFile copy;
    // Parsing again trims the value, and "c=" reads as an empty string rather than the default,
    // because the key exists.
    copy.SetAsString(ini.AsString());
    EXPECT_EQ(copy.ReadString("T", "b", ""), "padded");
    EXPECT_EQ(copy.ReadString("S", "c", "d"), "");

    TQyrStringList list;
    list.Add("keep");
    ini.GetStrings(list);  // not cleared first
    // The seven added lines are two headers, three keys and the blank line that ends each section.
    EXPECT_EQ(list.Count(), 1 + 7);
    EXPECT_EQ(list[0], "keep");

    TQyrStringList source;
    source.SetText("[N]\r\nk = v\r\n");
    // SetStrings replaces the whole content: S and T are gone, and "k = v" is trimmed as in
    // SetAsString.
    ini.SetStrings(source);
    EXPECT_EQ(ini.AsString(), "[N]\r\nk=v\r\n\r\n");
    ini.Clear();
    EXPECT_EQ(ini.AsString(), "");
    EXPECT_EQ(ini.SectionCount(), 0);
}

TEST(IniKeys, WriteReplaceDeleteAndCase)
{
    TStringIniFile ini;
    ini.WriteString("Sec", "k", "1");
    // The replaced line takes the new spelling of the key, while the section keeps the name it was
    // created with.
    ini.WriteString("SEC", "K", "2");  // same key, case-insensitive
    ini.WriteString("sec", "other", "x");
    // An empty value neither overwrites the "x" of an existing key nor creates a new one.
    ini.WriteStringNotEmpty("sec", "other", "");
    ini.WriteStringNotEmpty("sec", "new", "");
    EXPECT_EQ(ini.AsString(), "[Sec]\r\nK=2\r\nother=x\r\n\r\n");

    // The switch also applies to sections and keys already stored, so lookups made before it must
    // not leave stale answers.
    ini.SetCaseSensitive(true);
    EXPECT_EQ(ini.ReadString("Sec", "k", "miss"), "miss");
    EXPECT_EQ(ini.ReadString("sec", "K", "miss"), "miss");
    EXPECT_EQ(ini.ReadString("Sec", "K", "miss"), "2");
    ini.WriteString("sec", "K", "3");  // a new section now
    EXPECT_EQ(ini.SectionCount(), 2);
    ini.SetCaseSensitive(false);
    // Both "Sec" and "sec" match again, and the first one wins: the answer is 2, not the 3 just
    // written.
    EXPECT_EQ(ini.ReadString("SEC", "k", "miss"), "2");

    // This removes K from the first match, "Sec"; K=3 in "sec" stays. Deleting a missing key or
    // from a missing section changes nothing.
    ini.DeleteKey("sec", "K");
    ini.DeleteKey("sec", "nothing");
    ini.DeleteKey("nothing", "K");
    EXPECT_EQ(ini.ReadString("sec", "other", ""), "x");  // the index still finds what follows
    // The lookup stops at the first matching section and does not go on to the K of "sec".
    EXPECT_FALSE(ini.ValueExists("Sec", "k"));
    ini.WriteString("Sec", "k", "4");
    EXPECT_EQ(ini.AsString(), "[Sec]\r\nother=x\r\nk=4\r\n\r\n[sec]\r\nK=3\r\n\r\n");
    EXPECT_EQ(ini.GetSections(1), "sec");
    // An index outside 0 to count - 1 gives an empty name instead of an error.
    EXPECT_EQ(ini.GetSections(2), "");
    EXPECT_EQ(ini.GetSections(-1), "");
}

TEST(IniKeys, LongSectionsAndManySectionsFindTheirFirstKey)
{
    // Past a few lines or sections the store finds keys through an index;
    // it must answer as the line-by-line search does, also after deletes.
    TStringIniFile ini;
    for (int i = 0; i < 40; ++i)
        ini.WriteString("S", QStringLiteral("k%1").arg(i), QString::number(i));
    // Replaces k7 in the middle of the long section under another spelling; a second line would
    // survive the deletes below and make ValueExists true.
    ini.WriteString("s", "K7", "seven");
    EXPECT_EQ(ini.ReadString("S", "k7", ""), "seven");
    // Deleting from the back down to k2 shrinks the section to k0 and k1, taking it from long to
    // short again.
    for (int i = 39; i >= 2; --i)
        ini.DeleteKey("S", QStringLiteral("k%1").arg(i));
    EXPECT_EQ(ini.ReadString("S", "K1", ""), "1");
    EXPECT_FALSE(ini.ValueExists("S", "k7"));
    for (int i = 0; i < 12; ++i)
        ini.WriteString(QStringLiteral("Sec%1").arg(i), "a", QString::number(i));
    EXPECT_EQ(ini.ReadString("SEC11", "A", ""), "11");
    EXPECT_EQ(ini.ReadString("sec0", "a", ""), "0");
    // The last section goes, so its index entry must go too, while its neighbour Sec10 must still
    // be found.
    ini.EraseSection("Sec11");
    EXPECT_FALSE(ini.SectionExists("sec11"));
    EXPECT_EQ(ini.ReadString("Sec10", "a", ""), "10");

    // Prepared lines go in as they stand, each over a key of its name.
    TStringIniFile rec;
    rec.WriteString("Additional", "sel", "old");
    // "SEL=new" replaces "sel=old" in place, "c1=name" is appended, and "plain", which has no name
    // to match, is appended as well.
    rec.WriteLines("additional", {"SEL=new", "c1=name", "plain"});
    EXPECT_EQ(rec.AsString(), "[Additional]\r\nSEL=new\r\nc1=name\r\nplain\r\n\r\n");
    rec.WriteLines("Other", {"x=1"});
    EXPECT_EQ(rec.ReadString("other", "X", ""), "1");
}

TEST(IniKeys, SharedLinesStayApart)
{
    // Lines written into an empty section, and sections copied, share
    // their lists; a change on either side must not reach the other.
    const QStringList lines{"table=items", "sel=go"};
    TStringIniFile rec;
    rec.WriteLines("Additional", lines);
    // The write must give the store its own copy first; otherwise the caller's const list would
    // change with it.
    rec.WriteString("additional", "SEL", "changed");
    EXPECT_EQ(lines, (QStringList{"table=items", "sel=go"}));
    rec.WriteLines("Dup", {"k=1", "K=2", "x=3"});  // the later of one name wins, in place
    EXPECT_EQ(rec.AsString(), "[Additional]\r\ntable=items\r\nSEL=changed\r\n\r\n[Dup]\r\nK=2\r\nx=3\r\n\r\n");

    rec.WriteString("Data", "name", "a");
    rec.CopySection("data", "DB");
    // A missing source creates no target, so the count stays at Additional, Dup, Data and DB.
    rec.CopySection("missing", "Other");
    EXPECT_EQ(rec.SectionCount(), 4);
    // One change replaces a line and one adds a line, since either could leak into the copy
    // through a shared list.
    rec.WriteString("Data", "name", "b");
    rec.WriteString("Data", "more", "c");
    EXPECT_EQ(rec.ReadString("DB", "name", ""), "a");
    EXPECT_FALSE(rec.ValueExists("DB", "more"));
    // Writing through the live list of the copy must separate it as well: Data keeps "b" and DB
    // gets "d".
    rec.GetCompleteSection("DB")->Put(0, "name=d");
    EXPECT_EQ(rec.ReadString("Data", "name", ""), "b");
    EXPECT_EQ(rec.ReadString("DB", "NAME", ""), "d");

    // Sections erased and added again keep their order and values, also
    // past the first few (which the store holds itself).
    TStringIniFile ini;
    for (int i = 0; i < 6; ++i)
        ini.WriteString(QStringLiteral("S%1").arg(i), "v", QString::number(i));
    ini.EraseSection("S1");
    ini.EraseSection("S4");
    ini.WriteString("S6", "v", "6");
    ini.WriteString("S7", "v", "7");
    QStringList names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (QStringList{"S0", "S2", "S3", "S5", "S6", "S7"}));
    // Each value is the digit in its section's name, such as 5 for S5, so a lookup that landed on
    // a neighbour after the erasing would show.
    for (const QString& name : names)
        EXPECT_EQ(ini.ReadString(name, "v", ""), name.mid(1));
    // Clear must also drop what was remembered about the old sections, or the new first section
    // could be looked up wrongly.
    ini.Clear();
    ini.WriteString("A", "v", "1");
    EXPECT_EQ(ini.AsString(), "[A]\r\nv=1\r\n\r\n");
}

TEST(IniKeys, LiveSectionChangesAreSeen)
{
    TStringIniFile ini;
    ini.WriteString("S", "a", "1");
    ini.WriteString("S", "b", "2");
    EXPECT_EQ(ini.ReadString("S", "b", ""), "2");  // index built

    // The pointer reaches the store's own lines, so changes through it bypass WriteString and the
    // store has to notice them itself.
    TQyrStringList* lines = ini.GetCompleteSection("s");
    ASSERT_NE(lines, nullptr);
    // "a=1, b=2" becomes "a=1, c=3" and then "b=0, a=1, c=3": b has moved to the front and c is
    // new at the end.
    lines->Put(1, "c=3");
    lines->Insert(0, "b=0");
    EXPECT_EQ(ini.ReadString("S", "B", "gone"), "0");
    EXPECT_EQ(ini.ReadString("S", "c", ""), "3");
    ini.WriteString("S", "C", "33");
    EXPECT_EQ(lines->Text(), "b=0\r\na=1\r\nC=33\r\n");
    // Removing "a" moves C from position 2 to 1, so a remembered position would now be wrong.
    ini.DeleteKey("S", "a");
    EXPECT_EQ(ini.ReadString("S", "c", ""), "33");
    EXPECT_EQ(ini.GetCompleteSection("none"), nullptr);
}

TEST(IniTyped, ReadersTable)
{
    // Both hex prefixes, "$", a bare prefix and a number too large for an int stand next to plain
    // values, so one section serves all the readers below.
    std::unique_ptr<TStringIniFile> ini(FromText(
        "[T]\n"
        "hex=0x1F\nHEX2=0X1f\nbarehex=0x\nabc=abc\nneg=-5\ndollar=$10\nbig=99999999999\n"
        "J=J\ntrue=true\ntwo=2\nzero=0\nJa=Ja\nyes=yes\none=1\nN=N\nempty=\n"
        "float=1,5\ndotfloat=1.5\ndate=24.12.2023\ndatetime=24.12.2023 13:45:30\ntime=13:45\nbaddate=31.02.2023\n"));

    // The default -7 is not the value of any key, so getting it back proves that the text was
    // rejected. 99999999999 does not fit an int and gives the default rather than a truncated
    // number; ReadInt64 below accepts it.
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {
        {"hex", 31}, {"hex2", 31}, {"barehex", -7}, {"abc", -7}, {"neg", -5},
        {"dollar", 16}, {"big", -7}, {"empty", -7}, {"missing", -7},
    };
    for (const auto& c : ints)
        EXPECT_EQ(ini->ReadInteger("T", c.key, -7), c.expected) << c.key;
    EXPECT_EQ(ini->ReadInt64("T", "big", -7), 99999999999LL);
    EXPECT_EQ(ini->ReadInt64("T", "hex", -7), 31);

    // ReadBool reads integers; anything else gives the default.
    struct BoolCase {
        // Each key is read with both defaults. Equal results mean that the value was parsed; "J"
        // gives true and then false, so only the default spoke.
        const char* key;
        bool withTrue, withFalse;
    } bools[] = {
        {"J", true, false}, {"true", true, false}, {"two", true, true}, {"zero", false, false},
        {"one", true, true}, {"missing", true, false}, {"hex", true, true},
    };
    for (const auto& c : bools) {
        EXPECT_EQ(ini->ReadBool("T", c.key, true), c.withTrue) << c.key;
        EXPECT_EQ(ini->ReadBool("T", c.key, false), c.withFalse) << c.key;
    }

    // ReadBoolJN: the first character decides; the default counts only when the key is missing.
    struct JNCase {
        // J, y and 1 at the start count as yes. "true" starts with none of them and is false, and
        // so is an empty value.
        const char* key;
        bool expected;
    } jns[] = {
        {"Ja", true}, {"yes", true}, {"one", true}, {"N", false}, {"zero", false},
        {"empty", false}, {"true", false}, {"blankJ", false},
    };
    ini->WriteString("T", "blankJ", " J");  // parsing would trim the blank away
    // The default passed is true, so each expected false must come from the value itself.
    for (const auto& c : jns)
        EXPECT_EQ(ini->ReadBoolJN("T", c.key, true), c.expected) << c.key;
    EXPECT_TRUE(ini->ReadBoolJN("T", "missing", true));
    EXPECT_FALSE(ini->ReadBoolJN("T", "missing", false));

    // The decimal sign is a comma: "1,5" is a number, while "1.5" is rejected and gives the
    // default.
    EXPECT_DOUBLE_EQ(ini->ReadFloat("T", "float", -1), 1.5);
    EXPECT_DOUBLE_EQ(ini->ReadFloat("T", "dotfloat", -1), -1);
    EXPECT_DOUBLE_EQ(ini->ReadFloat("T", "empty", -1), -1);
    EXPECT_DOUBLE_EQ(ini->ReadDate("T", "date", -1), EncodeDate(2023, 12, 24));
    // 31 February has the right form but does not exist, so it gives the default instead of
    // rolling over into March.
    EXPECT_DOUBLE_EQ(ini->ReadDate("T", "baddate", -1), -1);
    EXPECT_DOUBLE_EQ(ini->ReadDate("T", "abc", -1), -1);
    EXPECT_NEAR(ini->ReadDateTime("T", "datetime", -1), EncodeDateTime(2023, 12, 24, 13, 45, 30, 0), 1e-9);
    EXPECT_NEAR(ini->ReadTime("T", "time", -1), EncodeTime(13, 45, 0, 0), 1e-9);
    EXPECT_DOUBLE_EQ(ini->ReadTime("T", "float", -1), -1);
}

TEST(IniTyped, WritersAndRoundTrip)
{
    TStringIniFile ini;
    ini.WriteBool("W", "b1", true);
    ini.WriteBool("W", "b0", false);
    ini.WriteBoolJN("W", "j", true);
    ini.WriteBoolJN("W", "n", false);
    ini.WriteInteger("W", "i", -42);
    // 1LL << 40 is 1099511627776, beyond 32 bits, so a detour through int would lose it.
    ini.WriteInt64("W", "i64", 1LL << 40);
    ini.WriteFloat("W", "f", 2.5);
    ini.WriteDate("W", "d", EncodeDate(2024, 2, 29));
    ini.WriteDateTime("W", "dt", EncodeDateTime(2024, 2, 29, 8, 5, 9, 0));
    ini.WriteTime("W", "t", EncodeTime(8, 5, 9, 0));
    QStringList lines;
    ini.ReadSectionValues("W", lines);
    // The text forms are fixed: 1/0 or J/N for flags, a decimal comma, day before month, and two
    // digits for hours, minutes and seconds.
    EXPECT_EQ(lines, (QStringList{"b1=1", "b0=0", "j=J", "n=N", "i=-42", "i64=1099511627776", "f=2,5",
                                  "d=29.02.2024", "dt=29.02.2024 08:05:09", "t=08:05:09"}));
    EXPECT_TRUE(ini.ReadBoolJN("W", "j", false));
    EXPECT_FALSE(ini.ReadBool("W", "j", false));  // J/N is not an integer flag
    EXPECT_EQ(ini.ReadInt64("W", "i64", 0), 1LL << 40);
}

TEST(IniLists, CountAndLines)
{
    TStringIniFile ini;
    ini.Strings2Ini(QStringList{"1", "2", "3", "4", "5"}, "L");
    // The shorter list does not remove Line_4 and Line_5. Count is now 3, and that keeps
    // Ini2Strings from reading the old lines.
    ini.Strings2Ini(QStringList{"a", "", "c=d"}, "L");
    QStringList keys;
    ini.ReadSection("L", keys);
    EXPECT_EQ(keys, (QStringList{"Count", "Line_1", "Line_2", "Line_3", "Line_4", "Line_5"}));
    TQyrStringList out;
    // Unlike GetStrings, Ini2Strings clears its target, so "old" must disappear.
    out.Add("old");
    ini.Ini2Strings(out, "L");
    EXPECT_EQ(out.Lines(), (QStringList{"a", "", "c=d"}));

    // A missing line key reads as an empty line; a bad or negative count as none.
    std::unique_ptr<TStringIniFile> gaps(FromText("[G]\nCount=4\nLine_1=x\nLine_3=z\n[B]\nCount=x\nLine_1=a\n[N]\nCount=-3\n"));
    QStringList got;
    gaps->Ini2Strings(got, "G");
    EXPECT_EQ(got, (QStringList{"x", "", "z", ""}));
    // The list still holds four lines from G, so an empty result also shows that a bad count
    // clears it.
    gaps->Ini2Strings(got, "B");
    EXPECT_TRUE(got.isEmpty());
    gaps->Ini2Strings(got, "N");
    EXPECT_TRUE(got.isEmpty());
    gaps->Ini2Strings(got, "missing");
    EXPECT_TRUE(got.isEmpty());
}

TEST(IniLists, HugeCountIsCapped)
{
    // A corrupt count must not allocate or loop for billions of lines.
    std::unique_ptr<TStringIniFile> ini(FromText("[L]\nCount=2147483647\nline_1=a\nLine_3=c\nLine_x=?\n"));
    QStringList got;
    ini->Ini2Strings(got, "L");
    // The list ends at Line_3, the highest numbered key present; the missing Line_2 stays as an
    // empty line and "Line_x" does not count.
    EXPECT_EQ(got, (QStringList{"a", "", "c"}));
    // The count may be written in hex too; with no line keys at all the result is empty.
    ini->SetAsString("[L]\nCount=0x7FFFFFFF\n");
    ini->Ini2Strings(got, "L");
    EXPECT_TRUE(got.isEmpty());
    // Nor may one far line key: it is as corrupt as the count.
    ini->SetAsString("[L]\nCount=2000000000\nLine_1=a\nLine_2000000000=z\n");
    ini->Ini2Strings(got, "L");
    EXPECT_EQ(got, (QStringList{"a"}));
}

// Ini files on disk, one fixture folder per test.
class IniFile : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test and QTemporaryDir deletes its folder when
    // destroyed, so files do not pass from one test to the next.
    QTemporaryDir FDir;
    QString Path(const char* name) const { return FDir.filePath(QString::fromUtf8(name)); }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        // The marker text makes a missing file differ from an empty one in the comparisons.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(IniFile, EncodingsSurviveLoadChangeAndWriteBack)
{
    const QString before = S("[Größe]\r\nName=Müller €\r\nZahl=1\r\n\r\n");
    const QString after = S("[Größe]\r\nName=Müller €\r\nZahl=2\r\n\r\n[Neu]\r\nä=ö\r\n\r\n");
    struct Case {
        const char* label;
        TQyrEncoding enc;
        bool bom;
    } cases[] = {
        {"utf8 bom", TQyrEncoding::Utf8(), true},
        {"utf8", TQyrEncoding::Utf8(), false},
        {"utf16le", TQyrEncoding::Unicode(), true},
        {"utf16be", TQyrEncoding::BigEndianUnicode(), true},
        {"cp1252", TQyrEncoding::Ansi(), false},
    };
    for (const auto& c : cases) {
        const QString path = Path(c.label);
        const QByteArray original = EncodeText(before, c.enc, c.bom);
        Write(path, original);
        // The file time is set an hour back, so that even rewriting the same bytes would show.
        const QDateTime stamp = QDateTime::currentDateTime().addSecs(-3600);
        {
            // Setting the time needs an open file; the block closes it before the store loads the
            // path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }

        TStringIniFile ini(path);
        // Encoding and mark are recognised from the bytes alone; UTF-8 and cp1252 without a mark
        // have to be told apart by their content.
        EXPECT_EQ(ini.Encoding(), c.enc) << c.label;
        EXPECT_EQ(ini.WriteBom(), c.bom) << c.label;
        EXPECT_EQ(ini.ReadString(S("GRÖSSE"), "name", ""), "") << c.label;  // ß stays ß
        EXPECT_EQ(ini.ReadString(S("größe"), "name", ""), S("Müller €")) << c.label;

        ini.UpdateFile();  // unchanged: not even touched
        EXPECT_EQ(Read(path), original) << c.label;
        EXPECT_EQ(QFileInfo(path).lastModified(), stamp) << c.label;

        ini.WriteInteger(S("Größe"), "Zahl", 2);
        ini.WriteString("Neu", S("ä"), S("ö"));
        ini.UpdateFile();
        // Zahl changes in place and [Neu] follows at the end, in the encoding and with the mark
        // found at loading.
        EXPECT_EQ(Read(path), EncodeText(after, c.enc, c.bom)) << c.label;
    }
}

TEST_F(IniFile, MissingFileAndSetEncoding)
{
    const QString path = Path("new.ini");
    // A path that does not exist yet is no error: the store starts empty and has no encoding until
    // the file is written.
    TStringIniFile ini(path);
    EXPECT_EQ(ini.SectionCount(), 0);
    EXPECT_TRUE(ini.Encoding().isNone());
    ini.WriteString("S", "k", S("ä"));
    ini.UpdateFile();
    EXPECT_EQ(Read(path), QByteArray("[S]\r\nk=\xE4\r\n\r\n"));  // ansi, no mark

    TStringIniFile again(path);
    EXPECT_EQ(again.Encoding(), TQyrEncoding::Ansi());
    EXPECT_EQ(again.ReadString("S", "k", ""), S("ä"));
    again.SetEncoding(TQyrEncoding::Unicode());
    // Changing the encoding alone is enough to make UpdateFile write, and the mark is added
    // although the file had none.
    again.UpdateFile();
    EXPECT_EQ(Read(path), EncodeText(S("[S]\r\nk=ä\r\n\r\n"), TQyrEncoding::Unicode(), true));

    TStringIniFile noFile;
    // A store without a path has nowhere to write, so UpdateFile must return quietly despite the
    // change.
    noFile.WriteString("S", "k", "v");
    EXPECT_NO_THROW(noFile.UpdateFile());

    EXPECT_THROW(TStringIniFile{FDir.path()}, EQyrError);  // exists but is not a readable file
}

TEST_F(IniFile, FailedWriteRaisesAndKeepsTheOldFile)
{
    // Below a regular file nothing can be created, even as root.
    const QString blocker = Path("blocker");
    Write(blocker, "x");
    const QString blocked = blocker + "/settings.ini";
    TStringIniFile ini(blocked);
    ini.WriteString("S", "k", "v");
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const EQyrError& e) {
        // The message has to name the path, so that the user can tell which file failed.
        EXPECT_TRUE(e.message().contains(blocked)) << e.what();
    }

    // A write that breaks off half-way (file size limit) leaves the old file whole.
    const QString path = Path("settings.ini");
    const QByteArray original("[S]\r\nk=old\r\n\r\n");
    Write(path, original);
    TStringIniFile big(path);
    // 100000 characters are far beyond the limit of 4096 bytes set below, so the write starts and
    // then fails.
    big.WriteString("S", "k", QString(100000, u'x'));

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error that
    // UpdateFile can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        big.UpdateFile();
    } catch (const EQyrError& e) {
        raised = e.message().contains(path);
    }
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves write output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(Read(path), original);
    // The two files are "blocker" and "settings.ini".
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left behind
}

TEST(IniParse, BinaryGarbageDoesNotCrash)
{
    QByteArray junk;
    // 7919 is odd, so each run of 256 steps yields every byte value once, starting 13, 252; 4096
    // steps repeat that 16 times, the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919 + 13) % 256));
    // Zero bytes become "[", which gives the parser more possible headers.
    junk.replace('\0', '[');
    TStringIniFile ini;
    ini.SetAsString(TQyrEncoding::Ansi().decode(junk));
    TStringIniFile copy;
    copy.SetAsString(ini.AsString());
    // The first parse may trim and drop lines, so its output is compared with a second pass and
    // not with the junk.
    EXPECT_EQ(copy.AsString(), ini.AsString());  // parsing its own output is stable
}

}  // namespace
