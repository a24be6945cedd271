// A command's lines as views into its one text: the same lines as the text
// splitter gives, sharing the text, and a long command of repeated lines run
// through a loader that hands over the whole text.

#include "base/QyrText.h"
#include "interp/QyrCodeLines.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrLineCache.h"

#include <gtest/gtest.h>

namespace {

TEST(QyrCodeLines, SplitLikeTheTextSplitterAndShareTheText)
{
    const char* const texts[] = {
        "", "a", "\n", "\r\n", "a\r\nb", "a\nb\n", "a\rb\r", "a\r\rb", "a\r\r\nb\n\n", "\n\na", "#x z=1\r\n\r\n  #y  \r\n",
        // Breaks on both sides of eight-character steps, a CR LF split by one,
        // tabs (below CR, no break) and long lines.
        "0123456\r\n89abcdef\r\n", "01234567\n9abcdef\r", "\t#xls_cell z=\"a\tb\" y=int\r\n#xls_row\r\n\r\n#x",
        "a line of more than sixteen characters without any break at all",
    };
    for (const char* t : texts) {
        const QString text = QString::fromLatin1(t);
        const TQyrCodeLines lines = TQyrCodeLines::FromText(text);
        const QStringList want = SplitLines(text);
        EXPECT_EQ(lines.ToList(), want) << QString(text).replace("\r", "\\r").replace("\n", "\\n").toStdString();
        ASSERT_EQ(lines.Count(), want.size());
        for (qsizetype i = 0; i < lines.Count(); ++i) {
            EXPECT_EQ(lines.View(i), want.at(i));
            // A view into the text, not a copy of the line.
            const QString line = lines.Line(i);
            if (!line.isEmpty()) {
                EXPECT_GE(line.constData(), text.constData());
                EXPECT_LE(line.constData() + line.size(), text.constData() + text.size());
            }
        }
        // The same lines from the text held one byte a character.
        const QByteArray latin1 = text.toLatin1();
        const TQyrCodeLines narrow = TQyrCodeLines::FromLatin1(latin1);
        EXPECT_EQ(narrow.ToList(), want);
        ASSERT_EQ(narrow.Count(), want.size());
        EXPECT_EQ(narrow.IsLatin1(), !want.isEmpty());
        for (qsizetype i = 0; i < narrow.Count(); ++i) {
            EXPECT_EQ(narrow.Latin1View(i), want.at(i));
            if (!want.at(i).isEmpty()) {
                EXPECT_GE(narrow.Latin1View(i).data(), latin1.constData());
                EXPECT_LE(narrow.Latin1View(i).end(), latin1.constData() + latin1.size());
            }
        }
    }
    const QStringList list = {QStringLiteral("#a"), QString(), QStringLiteral("#b")};
    EXPECT_EQ(TQyrCodeLines::FromList(list).ToList(), list);
    EXPECT_TRUE(TQyrCodeLines::FromList({}).IsEmpty());
}

// Many repeated lines, some of them differing only in the middle or at the
// end, each run in order with its own parameters, a second time from the
// parsed lines kept.
TEST(QyrCodeLines, RepeatedLinesOfAWholeTextRunInOrder)
{
    TQyrInterpreter root(TQyrInterType::itSrvProc);
    QStringList logged;
    root.OnLog = [&logged](TQyrInterpreter*, const QString& t, const QString& s) {
        if (t == u"I")
            logged << s.trimmed();
    };
    QString code;
    QStringList want;
    for (int i = 0; i < 3000; ++i) {
        const QString value = QStringLiteral("x%1y").arg(i % 7);
        code += QStringLiteral("  #log c=%1  \r\n").arg(value);
        code += QStringLiteral("#val_add n=0 z=%1 y=int\n").arg(i % 3);
        want << value;
    }
    int loads = 0;
    root.OnNeedCommandText = [&](TQyrInterpreter*, const QString& AName, QString& ACode) {
        ++loads;
        EXPECT_EQ(AName, QStringLiteral("job"));
        ACode = code;
    };
    root.Execute(QStringLiteral("job(1)"), false);
    EXPECT_EQ(logged, want);
    EXPECT_EQ(root.GetValues(0), QStringLiteral("3000"));   // 1000 times 0 + 1 + 2
    logged.clear();
    root.Execute(QStringLiteral("job"), false);
    EXPECT_EQ(logged, want);
    EXPECT_EQ(root.GetValues(0), QStringLiteral("6000"));
    EXPECT_EQ(loads, 2);
}

// A command handed over one byte a character runs as its text would,
// characters beyond ASCII included, and runs again from the lines kept.
TEST(QyrCodeLines, Latin1CommandRunsLikeItsText)
{
    QString code;
    for (int i = 0; i < 2000; ++i) {
        code += QStringLiteral("  #log c=x%1\u00e4  \r\n").arg(i % 5);
        code += QStringLiteral("#val_add n=0 z=%1 y=int\n").arg(i % 3);
        if (i % 500 == 0)
            code += QStringLiteral("-- a comment\r\n\r\n");
    }
    code += QStringLiteral("----\r\n#log c=after the stop\r\n");
    auto run = [&](bool ALatin1) {
        TQyrInterpreter root(TQyrInterType::itSrvProc);
        QStringList logged;
        root.OnLog = [&logged](TQyrInterpreter*, const QString& t, const QString& s) {
            if (t == u"I")
                logged << s.trimmed();
        };
        if (ALatin1)
            root.OnNeedCommandLatin1 = [&](TQyrInterpreter*, const QString&, QByteArray& AAscii, QString&) {
                AAscii = code.toLatin1();
            };
        else
            root.OnNeedCommandText = [&](TQyrInterpreter*, const QString&, QString& ACode) { ACode = code; };
        root.Execute(QStringLiteral("job"), false);
        root.Execute(QStringLiteral("job"), false);
        logged << root.GetValues(0);
        return logged;
    };
    const QStringList want = run(false);
    ASSERT_EQ(want.size(), 4001);
    EXPECT_EQ(want.front(), QStringLiteral("x0\u00e4"));
    EXPECT_EQ(want.back(), QStringLiteral("3998"));
    EXPECT_EQ(run(true), want);
}

}  // namespace
