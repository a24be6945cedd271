// Ini objects of the "var" module: numbered stores, files, and the settings
// of the data module.

#include "tests/data/DataMainTestEnv.h"
#include "tests/modules/var/VarModuleFixture.h"

#include "data/DataMain.h"
#include "base/StringIniFile.h"

using qyrtest::VarModuleTest;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own. The script
// helpers they call come from the base class.
class VarIni : public VarModuleTest
{
};

TEST_F(VarIni, WrittenValuesReadBack)
{
    // The function call in z is evaluated before storing, so $LOW(BERLIN) arrives as berlin.
    // Without sec the entry goes to section "values".
    MustRun(QStringLiteral("#ini_val2 i=name z=north\n"
                           "#ini_val2 sec=Kunde i=Ort z=$LOW(BERLIN)\n"
                           "#ini_val2 z=without-key\n"
                           "#ini_val i=first z=1"));
    struct Case
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"$INI(2,name)", "north"},
        {"$INI(2,NAME,VALUES)", "north"},  // keys and sections ignore case
        {"$INI(2,ort,kunde)", "berlin"},
        {"$INI(2,value)", "without-key"},  // i defaults to "value", sec to "values"
        {"$INI(2,missing,values,x)", "x"},
        {"$INI(2,missing)", ""},
        {"$INI(1,first)", "1"},  // #ini_val without a number is ini object 1
        {"$INI(3,name)", ""},    // a new, empty store
    };
    for (const Case& c : cases)
        EXPECT_EQ(F(QString::fromLatin1(c.call)), QString::fromLatin1(c.expected)) << c.call;
    // Sections and keys come out in the order of their first writing and with their original
    // spelling, even though lookups ignore case. A blank line closes each section, the last one
    // too.
    EXPECT_EQ(F(QStringLiteral("$INITEXT(2)")),
              QStringLiteral("[values]\r\nname=north\r\nvalue=without-key\r\n\r\n[Kunde]\r\nOrt=berlin\r\n\r\n"));
}

TEST_F(VarIni, SaveThenLoadGivesTheSameStore)
{
    // The same file is saved under its backslash spelling and loaded under its slash spelling, so
    // the comparison fails unless both name one file.
    const QString file = Path(QStringLiteral("ini/one.ini"));
    QString windowsStyle = file;
    windowsStyle.replace(QLatin1Char('/'), QLatin1Char('\\'));
    MustRun(QStringLiteral("#ini_val1 sec=A i=k1 z=äöü€\n"
                           "#ini_val1 sec=B i=k2 z=two\n"
                           "#ini_val3 sec=Old i=gone z=1\n"
                           "#ini_save1 fn=%1\n"
                           "#ini_load3 fn=%2")
                .arg(windowsStyle, file));
    EXPECT_EQ(F(QStringLiteral("$INITEXT(3)")), F(QStringLiteral("$INITEXT(1)")));
    EXPECT_EQ(F(QStringLiteral("$INI(3,gone,Old)")), QString());  // loading replaced every section
    // Saved as section "A" and asked for as "a": a loaded store ignores case like a written one.
    EXPECT_EQ(F(QStringLiteral("$INI(3,k1,a)")), QStringLiteral("äöü€"));
    // Windows-1252 without byte-order mark, lines ending with CR LF.
    EXPECT_EQ(ReadBytes(file), QByteArray("[A]\r\nk1=\xE4\xF6\xFC\x80\r\n\r\n[B]\r\nk2=two\r\n\r\n"));
}

TEST_F(VarIni, TextBeyondAnsiIsSavedAsUtf8AndReadBack)
{
    const QString file = Path(QStringLiteral("greek.ini"));
    // The quotes keep the blank inside z. Ω has no Windows-1252 code, so the whole file switches
    // to UTF-8, including ä, which alone would have fitted.
    MustRun(QStringLiteral("#ini_val1 i=w z=\"Ωmega ä\"\n#ini_save1 fn=%1\n#ini_load2 fn=%1").arg(file));
    EXPECT_EQ(ReadBytes(file), QStringLiteral("[values]\r\nw=Ωmega ä\r\n\r\n").toUtf8());
    // The saved bytes start directly with the section and carry no byte-order mark, so the loader
    // has to recognise UTF-8 from the content.
    EXPECT_EQ(F(QStringLiteral("$INI(2,w)")), QStringLiteral("Ωmega ä"));
}

TEST_F(VarIni, LoadHonoursByteOrderMarks)
{
    const QString text16 = QStringLiteral("[s]\r\nk=Ω\r\n");
    // FF FE announces little-endian UTF-16, hence the low byte goes first below: Ω is U+03A9 and
    // becomes A9 03.
    QByteArray bytes16("\xFF\xFE", 2);
    for (QChar c : text16) {
        bytes16 += char(c.unicode() & 0xFF);
        bytes16 += char(c.unicode() >> 8);
    }
    const QString utf16 = WriteFile(QStringLiteral("u16.ini"), bytes16);
    const QString utf8 = WriteFile(QStringLiteral("u8.ini"), QByteArray("\xEF\xBB\xBF[s]\nk=\xC3\xA4\n"));
    // A lone E4 before a line feed is not valid UTF-8, so this file must be read as Windows-1252.
    // Its lines end with a bare LF, which loading accepts as well.
    const QString ansi = WriteFile(QStringLiteral("ansi.ini"), QByteArray("[s]\nk=\xE4\n"));
    MustRun(QStringLiteral("#ini_load1 fn=%1\n#ini_load2 fn=%2\n#ini_load3 fn=%3").arg(utf16, utf8, ansi));
    EXPECT_EQ(F(QStringLiteral("$INI(1,k,s)")), QStringLiteral("Ω"));
    EXPECT_EQ(F(QStringLiteral("$INI(2,k,s)")), QStringLiteral("ä"));
    EXPECT_EQ(F(QStringLiteral("$INI(3,k,s)")), QStringLiteral("ä"));
}

TEST_F(VarIni, BadInput)
{
    // This entry is what the final check looks for after the failed load.
    MustRun(QStringLiteral("#ini_val1 i=keep z=1"));
    const QString missing = Path(QStringLiteral("nowhere/missing.ini"));
    // error is compared as a prefix. The #ini_save1 row tries to write to a directory and stops
    // after the dash, leaving the wording of the reason open.
    struct Case
    {
        QString code;
        QString error;
    } cases[] = {
        {QStringLiteral("#log c=$INI(1)"), QStringLiteral("Error: $INI(ix, item, [sec], [default]) - count of params less 2")},
        {QStringLiteral("#log c=$INI(abc,name)"), QStringLiteral("Error: $INI(ix, item, [sec], [default]) - ini not found")},
        {QStringLiteral("#log c=$INI(usr,name)"), QStringLiteral("Error: $INI(ix, item, [sec], [default]) - ini not found")},
        {QStringLiteral("#log c=$INITEXT(abc)"), QStringLiteral("Error: $INITEXT(ix) - ix incorrect")},
        {QStringLiteral("#log c=$INITEXT(-1)"), QStringLiteral("Error: $INITEXT(ix) - ix incorrect")},
        {QStringLiteral("#log c=$INI(0,name)"), QStringLiteral("Error: ini object 0 does not exist (numbers start at 1)")},
        {QStringLiteral("#ini_load1 fn="), QStringLiteral("Error: #ini_load1 - file name (fn) missing")},
        {QStringLiteral("#ini_save1 fn=%1").arg(tmp.path()), QStringLiteral("Error: #ini_save1 - ")},
        {QStringLiteral("#ini_val1 n=usr i=a z=b"),
         QStringLiteral("Error: #ini_val1 - the user settings are not available in this program")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ErrorOf(c.code).startsWith(c.error)) << qPrintable(c.code) << " -> " << qPrintable(Error);

    // A file that cannot be read names the file, and the store keeps its content.
    EXPECT_FALSE(Run(QStringLiteral("#ini_load1 fn=%1").arg(missing)));
    EXPECT_TRUE(Error.startsWith("Error: #ini_load1 - ")) << qPrintable(Error);
    EXPECT_TRUE(Error.contains(missing)) << qPrintable(Error);
    EXPECT_EQ(F(QStringLiteral("$INI(1,keep)")), QStringLiteral("1"));
}

// The settings of the data module: "usr" is the per-user file, "root" the
// shared settings file, "db!" the section of the default connection.
TEST_F(VarIni, DataModuleSettings)
{
    // Declared before dm and therefore destroyed after it, so the environment with its files
    // outlives the data module.
    qyrtest::DataMainEnv env;
    env.CreateSqliteFile(QStringLiteral("qyr.db"));
    // sec=con1 under [DB] selects the section of the default connection; "db!" in the table below
    // must resolve to con1.
    env.WriteSettings(QStringLiteral("[FRM]\nServerName=SRV1\n[DB]\nsec=con1\n"
                                     "[con1]\nDriverName=SQLite\nuProviderName=SQLite\nDatabase=qyr.db\nFlavour=dry\n"));
    TdataMain dm;
    dm.InitWorker();
    Context().SetData(&dm);

    // "USR" and "user" both reach the per-user file. With n given, the number in #ini_val1 is not
    // used as a store, which the empty $INITEXT(1) below confirms.
    MustRun(QStringLiteral("#ini_val1 n=USR i=colour z=blue\n#ini_val1 n=user sec=W i=left z=12"));
    EXPECT_EQ(dm.UserIni()->ReadString(QStringLiteral("values"), QStringLiteral("colour"), QString()),
              QStringLiteral("blue"));
    EXPECT_EQ(dm.UserIni()->ReadString(QStringLiteral("W"), QStringLiteral("left"), QString()), QStringLiteral("12"));
    EXPECT_EQ(F(QStringLiteral("$INITEXT(1)")), QString());  // ini object 1 untouched

    // In the last row "db!" stands in the default position and is replaced there too, so the
    // result is the section name con1 and not the text "db!".
    struct Case
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"$INI(usr,colour)", "blue"},
        {"$INI(USR,left,w)", "12"},
        {"$INI(root,ServerName,FRM)", "SRV1"},
        {"$INI(Root,flavour,db!)", "dry"},
        {"$INI(root,nothing,FRM,db!)", "con1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F(QString::fromLatin1(c.call)), QString::fromLatin1(c.expected)) << c.call;
    // Compared by its beginning because the [DB] and [con1] sections follow.
    EXPECT_TRUE(F(QStringLiteral("$INITEXT(ROOT)")).startsWith(QStringLiteral("[FRM]\r\nServerName=SRV1\r\n")));
    EXPECT_TRUE(F(QStringLiteral("$INITEXT(usr)")).contains(QStringLiteral("[W]\r\nleft=12\r\n")));
    // dm is a local and ends with this body while the fixture lives on, so its context must not
    // keep the pointer.
    Context().SetData(nullptr);
}

}  // namespace
