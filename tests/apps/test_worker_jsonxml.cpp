// The "json" and "xml" modules inside real QyrWorker runs: scripts that
// parse, loop with a limit, change values and read them back with every
// function, and the errors that end a run.

#include "tests/apps/WorkerTestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// Fixture for scripts using the two modules: a test registers the commands its loops call, runs
// one script, then compares the logged values in script order. Env, Run, Texts and Output are
// inherited.
class WorkerJsonXml : public WorkerRunTest
{
protected:
    void SetUp() override
    {
        // Unavailable() gives a reason as text, and an empty string means the worker can run.
        // GTEST_SKIP returns from SetUp at once, so Env stays unset and the test body does not
        // run.
        const QString why = WorkerEnv::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Env = std::make_unique<WorkerEnv>();
    }

    // The "I" lines of #log (three blanks added), without the run's own.
    QStringList Logged(const QString& AId) const
    {
        // A script's "#log c=3" arrives as "3" plus three blanks. Lines without that ending, such
        // as the loop-abort message, are dropped, and the order is kept because callers compare
        // whole lists.
        QStringList lines;
        for (const QString& t : Texts(AId, QStringLiteral("I")))
            if (t.endsWith(QStringLiteral("   ")))
                lines << t.chopped(3);
        return lines;
    }

};

}  // namespace

TEST_F(WorkerJsonXml, JsonScriptParsesLoopsChangesAndReadsBack)
{
    // Must be registered before the run: er=json_row names it, and it reads the current row
    // through the loop name o.
    Env->AddCommand(QStringLiteral("json_row"), QStringLiteral("#log c=row-$JSON_DATA(o,id)"));
    // m=2 stops the loop at the second of three orders, and o stays there, so the later $JSON_DATA
    // gives Bonn. Path indexes count from 0: orders.2 is the third order, Ulm, which becomes
    // München. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes back right
    // only if its digits are kept. meta.n does not exist before add=Y, and is=N leaves the 5
    // without quotes.
    const QString id = Run(QStringLiteral(
        "#setvar n=doc z={\"orders\":[{\"id\":1,\"city\":\"Köln\"},{\"id\":2,\"city\":\"Bonn\"},{\"id\":3,\"city\":\"Ulm\"}],"
        "\"big\":9007199254740993,\"e\":\"\"}\n"
        "#json_parse json=$VAR(doc)\n"
        "#json_loop n=o path=orders er=json_row m=2\n"
        "#json_chg path=orders.2.city z=München\n"
        "#json_chg path=meta.n z=5 is=N add=Y\n"
        "#log c=$JSON_VALUE(1,orders.2.city)\n"
        "#log c=$JSON_VALUE(1,big)\n"
        "#log c=$JSON_TEXT(1,flat,meta)\n"
        "#log c=$JSON_TEXT(1,flat,e)\n"
        "#log c=$JSON_ARRAY_VALUE(1,orders,last,id)\n"
        "#log c=$JSON_DATA(o,city)\n"
        "#log c=$JSON_DATATEXT(o,flat,id)\n"
        "#log c=$JSON_LFR(1,orders,.,,city,^M)\n"
        "#log c=$JSON(doc,orders.0.city)\n"
        "#json_tvl path=orders ckey=id cvalue=city n=3\n"
        "#log c=$TEXT(3,2)"));
    // These tests expect status 7 from a run that reaches its end and 5 from one ended by an
    // error. The "E" lines are printed only when the check fails.
    EXPECT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
    // Two rows from json_row, then one entry for each of the ten #log lines. The last, 3=München,
    // is the third ckey=cvalue line that #json_tvl wrote to text buffer 3.
    const QStringList expected = {
        QStringLiteral("row-1"),     QStringLiteral("row-2"),        QStringLiteral("München"),
        QStringLiteral("9007199254740993"), QStringLiteral("\"meta\": {\"n\":5}"), QStringLiteral("\"e\":\"\""),
        QStringLiteral("3"),         QStringLiteral("Bonn"),         QStringLiteral("\"id\":2"),
        QStringLiteral("München"),   QStringLiteral("Köln"),         QStringLiteral("3=München"),
    };
    EXPECT_EQ(Logged(id), expected);
    // This message has no three trailing blanks, so Logged() leaves it out and the raw "I" lines
    // are searched.
    EXPECT_TRUE(Texts(id, QStringLiteral("I")).contains(QStringLiteral("#json_loop, Max (2) reached, loop aborted")));
}

TEST_F(WorkerJsonXml, XmlScriptParsesLoopsChangesAndReadsBack)
{
    Env->AddCommand(QStringLiteral("xml_row"), QStringLiteral("#log c=row-$XML_DATA(it,no)"));
    // r.item[no=2] picks an item by the value of its child, so after the change to 22 the same
    // item is found only as r.item[no=22]. The loop stops at the first item because of m=1, and
    // "it" still gives 1 afterwards. #xml_gav turns the name/value pair City/Bonn into the
    // variable town, and ic lets "city" match "City".
    const QString id = Run(QStringLiteral(
        "#setvar n=x z=<r><p><name>City</name><value>Bonn</value></p><item><no>1</no></item><note/>"
        "<item><no>2</no></item></r>\n"
        "#xml_parse xml=$VAR(x)\n"
        "#xml_gav path=r pfx=p f_city=town\n"
        "#log c=$VAR(town)\n"
        "#xml_loop n=it path=r pfx=item er=xml_row m=1\n"
        "#xml_chg path=r.item[no=2].no z=22\n"
        "#log c=$XML_VALUE(1,r.item[no=22].no)\n"
        "#log c=$XML_DATA(it,no)\n"
        "#log c=$XML_DATATEXT(it,flat)\n"
        "#log c=$XML_TEXT(1,json,r.p)\n"
        "#log c=$XML_LFR(1,r,.,item,no,2)\n"
        "#log c=$XML_VALEX(1,r,.,p,name,city,ic)\n"
        "#log c=$XML(x,r.p.value)"));
    EXPECT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
    // Only "row-1" comes from the loop; the other eight entries follow the #log lines of the
    // script in order.
    const QStringList expected = {
        QStringLiteral("Bonn"),   QStringLiteral("row-1"), QStringLiteral("22"),
        QStringLiteral("1"),      QStringLiteral("<item><no>1</no></item>"),
        QStringLiteral("{\"p\": {\"name\": \"City\",\"value\": \"Bonn\"} }"),
        QStringLiteral("22"),     QStringLiteral("Y"),     QStringLiteral("Bonn"),
    };
    EXPECT_EQ(Logged(id), expected);
    EXPECT_TRUE(Texts(id, QStringLiteral("I")).contains(QStringLiteral("#xml_loop, Max (1) reached, loop aborted")));
}

TEST_F(WorkerJsonXml, BadCallsEndTheRunWithTheirMessage)
{
    // Each case runs alone. Indexes start at 1, so 0 is already out of bounds, and in the last
    // case one parsed document leaves index 5 without an entry.
    const struct
    {
        const char* Code;
        const char* Error;
    } cases[] = {
        {"#log c=$JSON_VALUE(0,a)", "List index out of bounds (0)"},
        {"#json_chgdata n=zz path=a z=1", "Loop \"zz\" not found"},
        {"#log c=$XML_VALEX(1,r,.,p,name)", "$XML_VALEX, number of params less 6"},
        {"#json_parse json=[1,2]\n#log c=$JSON_VALUE(1,5)", "List index out of bounds (5)"},
    };
    for (const auto& c : cases) {
        const QString id = Run(QString::fromUtf8(c.Code));
        EXPECT_EQ(Env->Run(id).Status, 5) << c.Code;
        // The message only has to occur somewhere in the joined "E" lines, so any text around it
        // is not pinned down.
        const QString errors = Texts(id, QStringLiteral("E")).join('\n');
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.Error))) << c.Code << "\n" << qPrintable(errors);
    }
}
