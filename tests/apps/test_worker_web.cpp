// The network module inside real QyrWorker runs against the loopback HTTP
// peer (fixture peer_http): failed exchanges leave the run going with a "W"
// line, bad lines end it with an "E", secrets stay out of the log.

#include "tests/apps/WorkerTestEnv.h"
#include "tests/peers/HttpPeer.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// Sends HTTP and HTTPS requests from worker scripts to a local peer and checks what the scripts
// and the log show of the answers. A test builds a script with URLs from Peer, stores it with Run,
// executes it with Env->Run and then reads the log lines by type. Scripts put results into
// variables and write them out with #log, so the "I" lines carry the answers back to the test. The
// first "I" line does not come from the script, which is why the checks start at index 1. Logged
// texts end in three spaces, and exact comparisons have to include them.
class WorkerWeb : public WorkerRunTest
{
protected:
    void SetUp() override
    {
        // The peer is asked before the environment is made, so without it the test is skipped and
        // Env stays unset.
        if (!Peer.Running())
            GTEST_SKIP() << "the HTTP peer of the fixture peer_http is not running";
        Env = std::make_unique<WorkerEnv>();
    }


    HttpPeer Peer;
};

}  // namespace

TEST_F(WorkerWeb, EveryMethodWithABodyOnlyWhereItSendsOne)
{
    // The flag says whether the method sends its body. Every request is given request=abc, so the
    // peer must report BODYLEN 3 where the flag is true and BODYLEN 0 for GET and DELETE.
    const std::pair<const char*, bool> cases[] = {
        {"GET", false},     {"POST", true},  {"PUT", true},      {"DELETE", false}, {"OPTIONS", true},
        {"TRACE", true},    {"CONNECT", true}, {"PATCH", true},
    };
    QString code;
    for (const auto& [method, body] : cases)
        code += QStringLiteral("#http_request url=%1 y=%2 request=abc response=r\n#log c=$VAR(r)\n")
                    .arg(Peer.Http(QStringLiteral("/echo")), QString::fromLatin1(method).toLower());
    // An unknown method does not fail the run; the check below expects it to be sent as GET.
    code += QStringLiteral("#http_request url=%1 y=gett response=r\n#log c=$VAR(r)\n").arg(Peer.Http(QStringLiteral("/echo")));
    // A HEAD answer has no body, so r must be empty while the status code still arrives.
    code += QStringLiteral("#http_request url=%1 y=head response=r scode=c\n#log c=[$VAR(r)][$VAR(c)]").arg(Peer.Http(QStringLiteral("/echo")));
    const QString id = Run(code);
    EXPECT_EQ(Env->Run(id).Status, 7) << Output.toStdString();
    const QStringList infos = Texts(id, QStringLiteral("I"));
    // Eight methods, the gett line and the head line give ten logged texts; two further "I" lines
    // surround them, which makes 12. The assertion also protects the indexing below.
    ASSERT_EQ(infos.size(), int(std::size(cases)) + 4) << infos.join(u'\n').toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString& text = infos[int(i) + 1];
        EXPECT_TRUE(text.startsWith(QStringLiteral("METHOD ") + QLatin1String(cases[i].first))) << text.toStdString();
        EXPECT_TRUE(text.contains(cases[i].second ? QStringLiteral("BODYLEN 3") : QStringLiteral("BODYLEN 0")))
            << text.toStdString();
    }
    EXPECT_TRUE(infos[int(std::size(cases)) + 1].startsWith(QStringLiteral("METHOD GET")));
    EXPECT_EQ(infos[int(std::size(cases)) + 2], QStringLiteral("[][200]   "));
}

TEST_F(WorkerWeb, ExchangesAndFailuresInOneRun)
{
    // A port without a listener gives a connection error that needs no outside network.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(HttpPeer::ClosedPort());
    // This starts with a line break because it is appended to a request line; options still
    // belonging to the request, such as e_res=ansi, have to be added before it.
    const QString result = QStringLiteral("\n#log c=[$VAR(r)][$VAR(s)][$VAR(c)]");
    // The order matters, as the checks below go by index. The logged texts are 1 patch, 2 delete,
    // 3 slow, 4 to 6 the error statuses, 7 closed port, 8 and 9 HTTPS, 10 ftp and 11 end. The last
    // two requests log nothing themselves and show up in the warnings. The host name there has a
    // label of 64 letters, one more than DNS allows, and ends in the reserved .invalid, so it
    // cannot resolve on any network.
    const QStringList lines = {
        QStringLiteral("#http_request url=%1 y=patch request=abc f_X-Blank=\"a b\" response=r")
            .arg(Peer.Http(QStringLiteral("/echo"))),
        QStringLiteral("#log c=$VAR(r)"),
        QStringLiteral("#http_request url=%1 y=delete request=abc response=r").arg(Peer.Http(QStringLiteral("/echo"))),
        QStringLiteral("#log c=$VAR(r)"),
        QStringLiteral("#http_request url=%1 wait=300 response=r status=s scode=c").arg(Peer.Http(QStringLiteral("/slow?ms=1500"))) + result,
        QStringLiteral("#http_request url=%1 response=r status=s scode=c").arg(Peer.Http(QStringLiteral("/status/404"))) + result,
        QStringLiteral("#http_request url=%1 response=r status=s scode=c").arg(Peer.Http(QStringLiteral("/status/429"))) + result,
        QStringLiteral("#http_request url=%1 response=r status=s scode=c").arg(Peer.Http(QStringLiteral("/status/501"))) + result,
        QStringLiteral("#http_request url=%1 response=r status=s scode=c").arg(closed) + result,
        QStringLiteral("#http_request url=%1 response=r status=s scode=c").arg(Peer.Https(QStringLiteral("/empty"))) + result,
        QStringLiteral("#http_request url=%1 isc=Y response=r status=s scode=c").arg(Peer.Https(QStringLiteral("/cp1252"))) +
            QStringLiteral(" e_res=ansi") + result,
        QStringLiteral("#http_request url=ftp://127.0.0.1/x response=r status=s scode=c") + result,
        QStringLiteral("#http_request url=http://%1.invalid/ response=r").arg(QString(64, QLatin1Char('a'))),
        QStringLiteral("#http_request to=1 wait=5000 url=%1 response=r").arg(Peer.Http(QStringLiteral("/slow?ms=3000"))),
        QStringLiteral("#log c=end"),
    };
    const QString id = Run(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(Env->Run(id).Status, 7) << Output.toStdString();
    const QStringList infos = Texts(id, QStringLiteral("I"));
    ASSERT_EQ(infos.size(), 13) << infos.join(u'\n').toStdString();
    EXPECT_TRUE(infos[1].startsWith(QStringLiteral("METHOD PATCH"))) << infos[1].toStdString();
    EXPECT_TRUE(infos[1].contains(QStringLiteral("HEADER X-Blank: a b"))) << infos[1].toStdString();
    EXPECT_TRUE(infos[1].contains(QStringLiteral("BODYLEN 3"))) << infos[1].toStdString();
    EXPECT_TRUE(infos[2].startsWith(QStringLiteral("METHOD DELETE"))) << infos[2].toStdString();
    EXPECT_TRUE(infos[2].contains(QStringLiteral("BODYLEN 0"))) << infos[2].toStdString();
    // The slow page answers after 1500 ms and still succeeds with wait=300, so that value does not
    // cut the exchange off. Status 429 differs from 404 and 501: the status text is set, but the
    // code variable is empty.
    const QStringList expected = {
        QStringLiteral("[][OK][200]   "),
        QStringLiteral("[status 404][Not Found][404]   "),
        QStringLiteral("[status 429][Too Many Requests][]   "),
        QStringLiteral("[status 501][Not Implemented][501]   "),
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(infos[3 + i], expected[i]);
    EXPECT_TRUE(infos[7].startsWith(QStringLiteral("[Failed to connect to 127.0.0.1 port"))) << infos[7].toStdString();
    // The variables s and c still held the values of the 501 answer before this request, so the
    // empty brackets show that a failed exchange clears them.
    EXPECT_TRUE(infos[7].endsWith(QStringLiteral("][][]   "))) << infos[7].toStdString();
    // Without isc=Y the certificate of the peer is refused; the next request sets it, goes through
    // and gets its Windows-1252 answer decoded.
    EXPECT_TRUE(infos[8].contains(QStringLiteral("certificate"))) << infos[8].toStdString();
    EXPECT_TRUE(infos[8].endsWith(QStringLiteral("][][]   "))) << infos[8].toStdString();
    EXPECT_EQ(infos[9], QStringLiteral("[Größe][OK][200]   "));
    EXPECT_EQ(infos[10], QStringLiteral("[only http and https URLs are fetched: ftp://127.0.0.1/x][][]   "));
    EXPECT_EQ(infos[11], QStringLiteral("end   "));

    // se=Y in the worker: each failure is a "W" line naming what went wrong.
    const QStringList warnings = Texts(id, QStringLiteral("W"));
    // These follow the order of the requests. The successful one with isc=Y is among them, because
    // skipping the certificate check is itself logged. The last entry shows that to counts
    // seconds: to=1 ends the request after 1 s although the page needs 3000 ms.
    const QStringList parts = {QStringLiteral("status 404"), QStringLiteral("status 429"), QStringLiteral("status 501"),
                               QStringLiteral("Failed to connect"), QStringLiteral("certificate"),
                               QStringLiteral("server certificate not checked (isc=Y) for host 127.0.0.1"),
                               QStringLiteral("only http and https URLs are fetched: ftp://"),
                               QStringLiteral("Could not resolve host"), QStringLiteral("time-out after 1 s")};
    ASSERT_EQ(warnings.size(), parts.size()) << warnings.join(u'\n').toStdString();
    for (int i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(warnings[i].contains(parts[i])) << warnings[i].toStdString();
}

TEST_F(WorkerWeb, PagesMergedIntoOneJsonDocument)
{
    // The expression in nurl reads the link from the same document that response fills, so it
    // yields a new address as pages are merged in. The first loop ends at an empty link, the
    // second at a page linking to itself, the third through m=2 after two of nine pages.
    const QString code = QStringLiteral(
        "#http_loop_json url=%1 response=2 nurl=$JSON_VALUE(2,next)\n"
        "#log c=$JSON_TEXT(2,flat)\n"
        "#http_loop_json url=%2 response=3 nurl=$JSON_VALUE(3,next)\n"
        "#http_loop_json url=%3 response=4 nurl=$JSON_VALUE(4,next)\n"
        "#log c=$JSON_TEXT(4,flat)")
                             .arg(Peer.Http(QStringLiteral("/page/1?last=3")), Peer.Http(QStringLiteral("/self")),
                                  Peer.Http(QStringLiteral("/page/1?last=9")) + QStringLiteral(" m=2"));
    const QString id = Run(code);
    EXPECT_EQ(Env->Run(id).Status, 7) << Output.toStdString();
    const QStringList infos = Texts(id, QStringLiteral("I"));
    ASSERT_EQ(infos.size(), 4) << infos.join(u'\n').toStdString();
    // Three pages in one document; the last page's empty link overwrote the others.
    EXPECT_EQ(infos[1], QStringLiteral("{\"page1\": {\"n\":1},\"next\":\"\",\"page2\": {\"n\":2},\"page3\": {\"n\":3}}   "));
    // Stopped by m=2, the document still holds the link to the following page, and page3 was not
    // fetched.
    EXPECT_TRUE(infos[2].startsWith(QStringLiteral("{\"page1\": {\"n\":1},\"next\":\"http"))) << infos[2].toStdString();
    EXPECT_TRUE(infos[2].contains(QStringLiteral("\"page2\""))) << infos[2].toStdString();
    EXPECT_FALSE(infos[2].contains(QStringLiteral("\"page3\""))) << infos[2].toStdString();
    const QStringList warnings = Texts(id, QStringLiteral("W"));
    // One warning for three loops: the page linking to itself is reported, while reaching m=2 or
    // an empty link is not.
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("#http_loop_json - next link is the page just fetched")))
        << warnings[0].toStdString();
}

TEST_F(WorkerWeb, BadLinesEndTheRun)
{
    const QString echo = Peer.Http(QStringLiteral("/echo"));
    // The cases are an unreadable request file, a header value that gains a line break when
    // $CHR(10) is expanded, and a header value whose quote is not closed.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("#http_request url=%1 y=post e_req=file request=%2/none.json").arg(echo, Env->Dir.path()),
         QStringLiteral("#http_request - cannot read request file ") + Env->Dir.path() + QStringLiteral("/none.json")},
        {QStringLiteral("#http_request url=%1 f_X=a$CHR(10)b").arg(echo),
         QStringLiteral("#http_request - header value with a line break or NUL refused: X")},
        {QStringLiteral("#http_request url=%1 f_X=\"a").arg(echo), QStringLiteral("TQyrWebModule.QyrField2Header LProgress 3")},
    };
    for (const auto& [code, message] : cases) {
        const QString id = Run(code + QStringLiteral("\n#log c=not reached"));
        EXPECT_EQ(Env->Run(id).Status, 5) << code.toStdString();
        const QStringList errors = Texts(id, QStringLiteral("E"));
        // Leaves the test here if no error was logged, as the next line reads the first entry.
        ASSERT_FALSE(errors.isEmpty()) << code.toStdString();
        EXPECT_TRUE(errors[0].contains(message)) << errors[0].toStdString();
        // The three spaces belong to the logged text. Without them the search could not match even
        // if the line had been reached, and the check would prove nothing.
        EXPECT_FALSE(Texts(id, QStringLiteral("I")).contains(QStringLiteral("not reached   ")));
    }
}

TEST_F(WorkerWeb, SecretsOfHeadersStayOutOfTheLog)
{
    // The closed port makes the request fail, so the run also logs a failure for this URL. One
    // value sits in the query, the other in a header.
    const QString id = Run(QStringLiteral("#http_request url=http://127.0.0.1:%1/?token=t0psecret "
                                          "f_Authorization=\"Bearer s3cret\" response=r")
                               .arg(HttpPeer::ClosedPort()));
    EXPECT_EQ(Env->Run(id).Status, 7);
    // Goes through the lines of the run whatever their type, not just the warnings.
    for (const TLogRow& row : Env->Lines(id)) {
        EXPECT_FALSE(row.Text.contains(QStringLiteral("s3cret"))) << row.Text.toStdString();
        EXPECT_FALSE(row.Text.contains(QStringLiteral("t0psecret"))) << row.Text.toStdString();
    }
}

// [HTTP] MaxAnswerMB caps what a worker takes of an answer: an endless one
// fails the exchange (the run goes on), its response names the limit, and so
// does a "W" line.
TEST_F(WorkerWeb, AnswerSizeCapOfTheSettings)
{
    // The settings have to be written before the worker starts. The standard ones are kept and the
    // section is appended to them.
    Env->WriteSettings(Env->StandardSettings() + QStringLiteral("[HTTP]\nMaxAnswerMB=2\n"));
    // The long to=600 leaves the size limit as what ends the exchange, not the time-out. The
    // warning is expected even with se=N.
    const QString id = Run(QStringLiteral("#http_request url=%1 to=600 se=N response=r\n#log c=[$VAR(r)]\n#log c=after")
                               .arg(Peer.Http(QStringLiteral("/endless"))));
    EXPECT_EQ(Env->Run(id).Status, 7) << Output.toStdString();
    const QStringList infos = Texts(id, QStringLiteral("I"));
    ASSERT_GE(infos.size(), 3) << infos.join(u'\n').toStdString();
    EXPECT_TRUE(infos[1].startsWith(QStringLiteral("[answer larger than 2 MB ([HTTP] MaxAnswerMB)")))
        << infos[1].toStdString();
    // The script went on after the failed exchange.
    EXPECT_EQ(infos[2], QStringLiteral("after   "));
    const QStringList warnings = Texts(id, QStringLiteral("W"));
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("answer larger than 2 MB ([HTTP] MaxAnswerMB)")))
        << warnings[0].toStdString();
}
