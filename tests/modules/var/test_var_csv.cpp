// CSV buffers, separated lines and the clipboard of the "var" module.

#include "tests/modules/var/VarModuleFixture.h"

#include "platform/OsStuff.h"

using qyrtest::VarModuleTest;

namespace {

// Runs command scripts against the "var" module and checks what its CSV, line splitting and
// clipboard commands leave behind. A test puts its input into a text buffer, a file or the
// clipboard, registers named commands in Commands, runs a script with MustRun and then reads text
// buffers, variables, log lines or the lists of Var(). The row and part loops call a registered
// command once per step, so that command's text is what copies the current fields into text buffer
// 1. Scripts that have to fail go through ErrorOf, which gives the message to compare. Text
// buffers keep their lines from one run to the next within a test, so table cases that append to
// buffer 1 clear it first.
class VarCsv : public VarModuleTest
{
protected:
    // Loads ALines as CSV buffer 1 (through text buffer 9) and loops it once
    // with the command "noop"; the row list then holds the last row.
    QStringList FieldsOf(const QString& ALine, const QString& AExtra = QString())
    {
        // An empty ALine still gives a buffer of one empty line, not an empty buffer.
        SetText(9, {ALine});
        Commands.insert(QStringLiteral("noop"), QStringLiteral("-- nothing"));
        // The first occurrence of a parameter counts, so AExtra may override sep.
        const QString code = QStringLiteral("#csv_open1 txt=9\n#csv_line1 ") + AExtra + QStringLiteral(" sep=; er=noop");
        // A failed run comes back as one field with the error text, so the comparison in the
        // calling test fails and prints the reason.
        if (!Run(code))
            return {QStringLiteral("<error>") + Error};
        return Var()->GetCsvRowList(1)->Lines();
    }
};

TEST_F(VarCsv, QuotedFieldKeepsItsDelimiterAndHeadersIgnoreCase)
{
    // The second field holds the delimiter inside quotes, so a plain split at ";" would give three
    // fields and not two.
    const QString file = WriteFile(QStringLiteral("in.csv"), "A;b\r\n1;\"x;y\"\r\n");
    // Reads one row in four ways: by name, by name in the other case, by name with blanks around
    // it, and by number. Column numbers start at 0, so $CSV(1,0) and $CSV(1,A) both give 1.
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text1 $CSV(1,b)|$CSV(1,A)|$CSV(1, B )|$CSV(1,0)"));
    // hhr=Y keeps the header line out of the loop; with two lines in the file, "row" runs once and
    // text buffer 1 gets a single line.
    MustRun(QStringLiteral("#csv_open1 fn=%1\n#csv_line1 sep=; hhr=Y er=row").arg(file));
    EXPECT_EQ(Text(1), QStringList{QStringLiteral("x;y|1|x;y|1")});
    // The header comes back in lower case although the file has "A;b". The row below comes back as
    // it was read, quotes included.
    EXPECT_EQ(F(QStringLiteral("$CSV_LINE(1,HEADER)")), QStringLiteral("a;b"));
    EXPECT_EQ(F(QStringLiteral("$CSV_LINE(1,row)")), QStringLiteral("1;\"x;y\""));
}

TEST_F(VarCsv, StrictSplittingRules)
{
    // Splitting depends on the line and on the extra parameters, so each case carries both.
    // Without trim=Y, blanks stay part of the field: " b c " keeps its outer blanks, and trim=Y
    // removes those but not the inner one.
    struct Case
    {
        QString line;
        QString extra;
        QStringList fields;
    } cases[] = {
        {QStringLiteral("a;b"), QString(), {"a", "b"}},
        {QStringLiteral("1;\"x;y\""), QString(), {"1", "x;y"}},
        {QStringLiteral("\"he said \"\"hi\"\"\";z"), QString(), {"he said \"hi\"", "z"}},
        {QStringLiteral("a;b;"), QString(), {"a", "b", ""}},  // a trailing delimiter adds an empty field
        {QStringLiteral(";"), QString(), {"", ""}},
        {QStringLiteral("a; b c ;d"), QString(), {"a", " b c ", "d"}},  // blanks do not separate
        {QStringLiteral("a; b c ;d"), QStringLiteral("trim=Y"), {"a", "b c", "d"}},
        {QStringLiteral("a,b;c"), QStringLiteral("sep=,"), {"a", "b;c"}},
        {QString(), QString(), {}},  // an empty line gives no field
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldsOf(c.line, c.extra), c.fields) << qPrintable(c.line) << " " << qPrintable(c.extra);
}

TEST_F(VarCsv, QuotedLineBreaksAreJoinedWithBer)
{
    // Three records on four physical lines, because the quoted value of the first data row
    // contains a line break.
    const QByteArray text = "k;v\r\n1;\"two\r\nlines\"\r\n2;z\r\n";
    const QString file = WriteFile(QStringLiteral("ml.csv"), text);
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text1 $CSV(1,k)=$CSV(1,v)"));
    // With ber=Y the two halves of the quoted field become one row again, and the line break turns
    // into two blanks: "two", two blanks, "lines".
    MustRun(QStringLiteral("#csv_open1 fn=%1 ber=Y hhr=Y\n#csv_line1 hhr=Y er=row").arg(file));
    EXPECT_EQ(Text(1), (QStringList{"1=two  lines", "2=z"}));
    // Opened again without ber, buffer 1 holds the four physical lines. The script also loops over
    // the torn rows with nex=Y and still has to succeed.
    MustRun(QStringLiteral("#csv_open1 fn=%1\n#text_clear1\n#csv_line1 hhr=Y er=row nex=Y").arg(file));
    EXPECT_EQ(Var()->GetCsvStringList(1)->Count(), 4);  // without ber the field stays split
}

TEST_F(VarCsv, EncodingAndTextBufferSources)
{
    // The file starts with the UTF-8 byte order mark, which must not end up in the first field.
    // Take care when changing the text: a hex escape swallows all hex digits after it, so a letter
    // from a to f directly behind one would change the byte.
    const QString utf8 = WriteFile(QStringLiteral("u.csv"), "\xEF\xBB\xBFname\r\nM\xC3\xBCller\r\n");
    // The same word in a single-byte encoding, where 0xFC is "ü". It is opened without e and has
    // to give the same text as the UTF-8 file.
    const QString ansi = WriteFile(QStringLiteral("a.csv"), "name\r\nM\xFCller\r\n");
    MustRun(QStringLiteral("#csv_open1 fn=%1 e=utf8\n#csv_open2 fn=%2").arg(utf8, ansi));
    EXPECT_EQ(Var()->GetCsvStringList(1)->Lines(), (QStringList{"name", "Müller"}));
    EXPECT_EQ(Var()->GetCsvStringList(2)->Lines(), (QStringList{"name", "Müller"}));
    // A missing file falls back to the text buffer txt.
    SetText(4, {"h", "row"});
    MustRun(QStringLiteral("#csv_open3 fn=%1 txt=4 hhr=Y").arg(Path(QStringLiteral("absent.csv"))));
    EXPECT_EQ(Var()->GetCsvStringList(3)->Lines(), (QStringList{"h", "row"}));
    // hhr=Y fills the header list from the first line but leaves that line in the string list, as
    // the check before this one shows.
    EXPECT_EQ(Var()->GetCsvHeaderList(3)->Lines(), QStringList{"h"});
}

TEST_F(VarCsv, MaximumStopsTheLoop)
{
    SetText(9, {"1", "2", "3"});
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text1 $CSV(1,0)"));
    // The message belongs to reaching the maximum, not to rows being left over: with three rows,
    // m=3 runs them all and still reports it, while m=5 does not. m=0 means no maximum.
    struct Case
    {
        int m;
        QStringList runs;
        bool message;
    } cases[] = {{1, {"1"}, true}, {3, {"1", "2", "3"}, true}, {5, {"1", "2", "3"}, false}, {0, {"1", "2", "3"}, false}};
    for (const Case& c : cases) {
        Log.clear();
        // "row" appends to text buffer 1, so without #text_clear1 the runs of the previous case
        // would be counted again.
        MustRun(QStringLiteral("#text_clear1\n#csv_open1 txt=9\n#csv_line1 er=row m=%1").arg(c.m));
        EXPECT_EQ(Text(1), c.runs) << c.m;
        EXPECT_EQ(Logged(QStringLiteral("I:#csvline, Max (%1) reached, execution aborted").arg(c.m)), c.message) << c.m;
    }
}

TEST_F(VarCsv, FunctionsCutAndComplain)
{
    SetText(9, {"abcdef;x;y"});
    Commands.insert(QStringLiteral("noop"), QStringLiteral("-- nothing"));
    MustRun(QStringLiteral("#csv_open1 txt=9\n#csv_line1 er=noop"));
    // The third parameter is the start, counted from 1, and the fourth the length: from "abcdef",
    // start 2 and length 3 give "bcd". Without a length the rest of the field follows.
    EXPECT_EQ(F(QStringLiteral("$CSV(1,0,2,3)")), QStringLiteral("bcd"));
    EXPECT_EQ(F(QStringLiteral("$CSV(1,0,2)")), QStringLiteral("bcdef"));
    // A start of 0 switches the cutting off, so the length 3 has no effect.
    EXPECT_EQ(F(QStringLiteral("$CSV(1,0,0,3)")), QStringLiteral("abcdef"));
    EXPECT_EQ(F(QStringLiteral("$CSV(1,2)")), QStringLiteral("y"));

    // The row has three columns. 5 is refused by the check against the column count, while -2
    // passes that check and fails at the list access, hence the different message. Likewise ix 0
    // is not below 0, so it passes the first check and fails because row lists start at 1.
    struct Case
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"$CSV(1)", "Error: $CSV(ix, n) - number of params low"},
        {"$CSV(x,1)", "Error: $CSV(ix, n) - ix missing or lower 0"},
        {"$CSV(-1,1)", "Error: $CSV(ix, n) - ix missing or lower 0"},
        {"$CSV(1,5)", "Error: $CSV(ix, n) - n must be less then the number of columns"},
        {"$CSV(1,Nope)", "Error: $CSV(ix, n) - Column n not found: Nope"},
        {"$CSV(1,-2)", "Error: $CSV(ix, n) - List index out of bounds (-2)"},
        {"$CSV(0,1)", "Error: CSV row list 0 does not exist (numbers start at 1)"},
        {"$CSV_LINE(1)", "Error: $CSV_LINE(ix, n) - number of params low"},
        {"$CSV_LINE(a,header)", "Error: $CSV_LINE(ix, n) - ix missing or lower 0"},
        {"$SEPLINE(x)", "Error: $SEPLINE(ix) - ix missed or below 0"},
        {"$SEPLINE(-1)", "Error: $SEPLINE(ix) - ix missed or below 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(QStringLiteral("#log c=") + QString::fromLatin1(c.call)), QString::fromLatin1(c.error))
            << c.call;
}

TEST_F(VarCsv, MissingFileIsAnErrorAndKeepsTheBuffer)
{
    // Gives buffer 1 a known content, so that the failing opens below have something they could
    // destroy.
    SetText(9, {"old"});
    MustRun(QStringLiteral("#csv_open1 txt=9"));
    const QString missing = Path(QStringLiteral("gone.csv"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#csv_open1 fn=%1").arg(missing)),
              QStringLiteral("Error: #csv_open - Datei existiert nicht: ") + missing);
    EXPECT_EQ(ErrorOf(QStringLiteral("#csv_open1 fn=C:\\in\\gone.csv")),
              QStringLiteral("Error: #csv_open - Datei existiert nicht: C:\\in\\gone.csv"));
    EXPECT_EQ(Var()->GetCsvStringList(1)->Lines(), QStringList{"old"});
    // The file is missing here as well, yet the encoding is what gets reported, so e is checked
    // before the file.
    EXPECT_TRUE(ErrorOf(QStringLiteral("#csv_open1 fn=%1 e=klingon").arg(missing)).contains("unknown encoding (e): klingon"));
}

TEST_F(VarCsv, CheckNamesTheMissingColumns)
{
    SetText(9, {"A;b;C", "1;2;3"});
    // Names are compared without regard to case, and functions in them are evaluated, so $LOW(A)
    // looks for "a". res collects each missing name followed by the separator: "z;" in the first
    // check, "b," in the third.
    MustRun(QStringLiteral("#csv_open1 txt=9\n"
                           "#csv_check1 cnt=2 h1=a h2=z n=ok res=miss\n"
                           "#csv_check1 cnt=3 h1=C h2=b h3=$LOW(A) n=all res=none\n"
                           "#csv_check1 cnt=1 h1=b sep=, n=comma res=gone"));
    EXPECT_EQ(VarValue(QStringLiteral("ok")), QStringLiteral("N"));
    EXPECT_EQ(VarValue(QStringLiteral("miss")), QStringLiteral("z;"));
    EXPECT_EQ(VarValue(QStringLiteral("all")), QStringLiteral("Y"));
    EXPECT_EQ(VarValue(QStringLiteral("none")), QString());
    EXPECT_EQ(VarValue(QStringLiteral("comma")), QStringLiteral("N"));  // the whole line is one column
    EXPECT_EQ(VarValue(QStringLiteral("gone")), QStringLiteral("b,"));
    // Buffer 2 was never opened. That is an error and not an answer of N.
    EXPECT_EQ(ErrorOf(QStringLiteral("#csv_check2 cnt=1 h1=a n=x")),
              QStringLiteral("Error: #csv_check2 - CSV buffer 2 holds no lines, so it has no header line"));
}

TEST_F(VarCsv, SepLineRunsPerPart)
{
    Commands.insert(QStringLiteral("part"), QStringLiteral("#text1 [$SEPLINE(1)]"));
    // The text "a;; b" has three parts: "a", an empty one and "b" without its blank. nn=Y skips
    // the empty part, m=2 counts it, and cnd=N prevents the loop altogether.
    struct Case
    {
        QString extra;
        QStringList runs;
    } cases[] = {
        {QStringLiteral("nn=Y"), {"[a]", "[b]"}},
        {QStringLiteral("nn=N"), {"[a]", "[]", "[b]"}},
        {QStringLiteral("m=2"), {"[a]", "[]"}},
        {QStringLiteral("cnd=N"), {}},
    };
    for (const Case& c : cases) {
        MustRun(QStringLiteral("#text_clear1\n#sepline1 z=\"a;; b\" ern=part ") + c.extra);
        EXPECT_EQ(Text(1), c.runs) << qPrintable(c.extra);
    }
    // The log is not cleared between the cases, so the message of the m=2 case is still there.
    EXPECT_TRUE(Logged(QStringLiteral("I:#sepline, Max (2) reached, loop aborted")));
    // Another number writes another index; another separator splits elsewhere.
    Commands.insert(QStringLiteral("noop"), QStringLiteral("-- nothing"));
    MustRun(QStringLiteral("#sepline3 z=x|y sep=| er=noop"));
    // After the loop the index keeps the last part, here "y" from "x|y".
    EXPECT_EQ(F(QStringLiteral("$SEPLINE(3)")), QStringLiteral("y"));
    // An index that nothing has written gives an empty text, not an error.
    EXPECT_EQ(F(QStringLiteral("$SEPLINE(7)")), QString());
}

TEST_F(VarCsv, ClipboardKeywordAndFunction)
{
    MustRun(QStringLiteral("#clipboard z=\"$LOW(HELLO) world\""));
    EXPECT_EQ(F(QStringLiteral("$CLIPBOARD()")), QStringLiteral("hello world"));
    EXPECT_EQ(QyrClipboard().GetAsText(), QStringLiteral("hello world"));
}

TEST_F(VarCsv, PasteSingleMode)
{
    // Shows three indexes with bars between them, so a value left over from a longer row would be
    // visible: after "a;b;" the row "c" must give "c||".
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text1 $SEPLINE(0)|$SEPLINE(1)|$SEPLINE(2)"));
    // With fr the first line has to match, trailing blank aside, and is dropped; hhr=Y then drops
    // the header line. From "TITLE ", "h x", "1 2" one row is left.
    struct Case
    {
        QString clip;
        QString extra;
        QStringList runs;
    } cases[] = {
        {QStringLiteral("name\tcity\r\nAnna\tBonn\r\n"), QStringLiteral("hhr=Y"), {"Anna|Bonn|"}},
        {QStringLiteral("a\tb\nc\td\te"), QString(), {"a|b|", "c|d|e"}},
        {QStringLiteral("a;b;\nc"), QStringLiteral("sep=;"), {"a|b|", "c||"}},  // no empty last field
        {QStringLiteral("a::b"), QStringLiteral("sep=::"), {"a|b|"}},
        {QStringLiteral(" a \t b "), QStringLiteral("trim=Y"), {"a|b|"}},
        {QStringLiteral("TITLE \nh\tx\n1\t2"), QStringLiteral("fr=TITLE hhr=Y"), {"1|2|"}},
        {QStringLiteral("1\n2\n3"), QStringLiteral("m=2"), {"1||", "2||"}},
        {QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        QyrClipboard().SetAsText(c.clip);
        MustRun(QStringLiteral("#text_clear1\n#csv_paste ern=row ") + c.extra);
        EXPECT_EQ(Text(1), c.runs) << qPrintable(c.clip);
    }
    EXPECT_TRUE(Logged(QStringLiteral("I:#csv_paste, Max (2) reached, loop aborted")));
}

TEST_F(VarCsv, PasteMultiModeRunsPerFilledValue)
{
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text1 $SEPLINE(0)/$SEPLINE(2)"));
    // mrs=2 is the first column of values, counted from 0. In "k;x;a;;b" these are "a", an empty
    // one and "b": the empty one gives no run, and the others appear one after another at index 2,
    // although "b" stands in column 4. Column 0 stays the same for the runs of a row.
    QyrClipboard().SetAsText(QStringLiteral("k;x;a;;b\r\nl;y;c"));
    MustRun(QStringLiteral("#csv_paste sep=; y=M mrs=2 ern=row"));
    EXPECT_EQ(Text(1), (QStringList{"k/a", "k/b", "l/c"}));
    // Without mrs a row yields no run.
    MustRun(QStringLiteral("#text_clear1\n#csv_paste sep=; y=m ern=row"));
    EXPECT_TRUE(Text(1).isEmpty());
}

TEST_F(VarCsv, PasteFirstLineMismatch)
{
    QyrClipboard().SetAsText(QStringLiteral("other\n1\t2"));
    // This test registers no command named "row"; the mismatch has to be reported before a row is
    // processed.
    EXPECT_EQ(ErrorOf(QStringLiteral("#csv_paste fr=TITLE ern=row")),
              QStringLiteral("Error: Die erste Datenzeile muss folgenden Wert haben: TITLE"));
}

}  // namespace
