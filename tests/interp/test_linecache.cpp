// What the interpreter keeps of a line's text: the parameter index answers
// exactly as a scan of the text does, function texts run the same calls in the
// same order cold and cached, and a changed line or command is never answered
// from an older text.

#include "base/QyrError.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrLineCache.h"

#include <gtest/gtest.h>

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Every name asked of every text: the index and the scan agree.
TEST(LineCacheParams, IndexAnswersLikeTheScan)
{
    const QStringList texts = {
        QStringLiteral("n=1 z=abc"),
        QStringLiteral("c=\"a b\" y=W"),
        QStringLiteral("Z=upper z=lower"),             // first occurrence, any case
        QStringLiteral("z= n=2"),                      // the first z has no value: not found
        QStringLiteral("z=\"open n=3"),                // quote never closes
        QStringLiteral("c=\"x n=9\" n=4"),             // n=9 sits inside quotes
        QStringLiteral("xz=1 z=2"),                    // a longer name is another name
        QStringLiteral("x y=1"),                       // a blank before "=" makes no key
        QStringLiteral("a==b"),                        // the value starts with "="
        QStringLiteral("\"q\" n=5"),
        QStringLiteral(" n=6"),
        QStringLiteral("n=7 "),
        QStringLiteral("n="),
        QStringLiteral("cmd=$VAL(1) rf=Y"),
        QStringLiteral("Title=Long titlex=no TITLE=later"),   // longer than four, any case
        QStringLiteral("größe=1 GRÖSSE=2 Größe=3"),        // names beyond ASCII
        QStringLiteral("abcd=1 abce=2 abcdx=3"),           // alike in the first four
    };
    const QStringList names = {QStringLiteral("n"), QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral("c"),
                               QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("xz"), QStringLiteral("a"),
                               QStringLiteral("cmd"), QStringLiteral("rf"), QStringLiteral("q"),
                               QStringLiteral("title"), QStringLiteral("TITLE"), QStringLiteral("titlex"),
                               QStringLiteral("größe"), QStringLiteral("GRÖßE"), QStringLiteral("abcd"),
                               QStringLiteral("ABCE"), QStringLiteral("abcdx"), QStringLiteral("abc")};
    for (const QString& text : texts) {
        const TQyrParamIndex index(text);
        for (const QString& name : names) {
            QStringView scanned, indexed;
            const bool s = QyrScanParamView(text, name, scanned);
            const bool i = index.Find(text, name, indexed);
            EXPECT_EQ(s, i) << text.toStdString() << " / " << name.toStdString();
            EXPECT_EQ(scanned.toString(), indexed.toString()) << text.toStdString() << " / " << name.toStdString();
            QString value;
            EXPECT_EQ(index.FindString(name, value), s);
            EXPECT_EQ(value, scanned.toString());
        }
    }
}

// A module that records every function call it answers.
class TRecorder : public TQyrInterpreterCustomModule
{
public:
    QStringList Calls;
    bool ReplaceFunction(const QString& ACommand, const QStringList& AParams, QString& AResult) override
    {
        Calls << ACommand + QLatin1Char('(') + AParams.join(QLatin1Char('|')) + QLatin1Char(')');
        AResult = QLatin1Char('<') + AParams.join(QLatin1Char(',')) + QLatin1Char('>');
        return true;
    }
};

class LineCacheRun : public ::testing::Test
{
protected:
    TQyrInterpreter Root{TQyrInterType::itSrvProc};
    TRecorder* Rec = nullptr;
    QStringList Log;

    void SetUp() override
    {
        Root.LineCache().Clear();
        auto rec = std::make_unique<TRecorder>();
        Rec = rec.get();
        Root.RegisterModule(QStringLiteral("rec"), std::move(rec));
        Root.OnLog = [this](TQyrInterpreter*, const QString& t, const QString& s) { Log << t + QLatin1Char(':') + s; };
    }
};

TEST_F(LineCacheRun, FunctionTextsRunTheSameCallsColdAndCached)
{
    const QStringList texts = {
        QStringLiteral("a $F(1,2) b $g(x)"),
        QStringLiteral("$OUTER($INNER(1),$INNER(2)) tail"),
        QStringLiteral("$F((a,b),c)"),
        QStringLiteral("$OPEN($A(1),$B(2)"),   // never closes: its finished arguments still run
        QStringLiteral("x $"),
        QStringLiteral("$CELL$"),
        QStringLiteral("$F(1)$F(2)"),
    };
    for (const QString& text : texts) {
        Root.LineCache().Clear();
        Rec->Calls.clear();
        const QString cold = Root.ReplaceFunctions(text);
        const QStringList coldCalls = Rec->Calls;
        Rec->Calls.clear();
        const QString cached = Root.ReplaceFunctions(text);
        EXPECT_EQ(cached, cold) << text.toStdString();
        EXPECT_EQ(Rec->Calls, coldCalls) << text.toStdString();
    }
    Rec->Calls.clear();
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$OUTER($INNER(1),$INNER(2)) tail")),
              QStringLiteral("<<1>,<2>> tail"));
    EXPECT_EQ(Rec->Calls, (QStringList{QStringLiteral("$INNER(1)"), QStringLiteral("$INNER(2)"),
                                        QStringLiteral("$OUTER(<1>|<2>)")}));
    Rec->Calls.clear();
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$OPEN($A(1),$B(2)")), QString());
    EXPECT_EQ(Rec->Calls, QStringList{QStringLiteral("$A(1)")});
    EXPECT_EQ(Root.ReplaceFunctions(QStringLiteral("$CELL$")), QStringLiteral("$CELL$"));
}

// The same lines run twice keep their results; a slot value that changes
// between runs is read anew, and so is a command whose code changed.
TEST_F(LineCacheRun, RepeatedLinesReadCurrentValuesAndChangedCode)
{
    const QStringList code = {QStringLiteral("#val_add n=1 z=1 y=int"), QStringLiteral("#log c=\"v=$VAL(1)\"")};
    Root.ExecuteCode(code);
    Root.ExecuteCode(code);
    EXPECT_EQ(Log.filter(QStringLiteral("I:")), (QStringList{QStringLiteral("I:v=1   "), QStringLiteral("I:v=2   ")}));

    QString command = QStringLiteral("#log c=first");
    Root.OnNeedCommand = [&command](TQyrInterpreter*, const QString&, QStringList& ACode) { ACode = {command}; };
    Log.clear();
    Root.Execute(QStringLiteral("job"), false);
    command = QStringLiteral("#log c=second");
    Root.Execute(QStringLiteral("job"), false);
    EXPECT_EQ(Log.filter(QStringLiteral("I:")),
              (QStringList{QStringLiteral("I:first   "), QStringLiteral("I:second   ")}));
}

// Texts made at run time cannot grow the caches without bound.
TEST(LineCacheBounds, CachesStartAgainWhenFull)
{
    TQyrLineCache cache;
    auto none = [](const QString&) { return -1; };
    for (int i = 0; i < TQyrLineCache::Limit + 10; ++i)
        cache.Line(QStringLiteral("#x n=%1").arg(i), none);
    const std::shared_ptr<const TQyrParsedLine> kept = cache.Line(QStringLiteral("#x n=kept"), none);
    QStringView v;
    ASSERT_NE(cache.ParamsOf(kept->LineP), nullptr);
    EXPECT_TRUE(cache.ParamsOf(kept->LineP)->Find(kept->LineP, u"n", v));
    EXPECT_EQ(v, u"kept");
    cache.Clear();
    EXPECT_EQ(cache.ParamsOf(kept->LineP), nullptr);   // readers then scan
}

}  // namespace
