// The network module "web": method names, header fields and status codes on
// their own, then #http_request, #http_loop_json, ExecHttp and
// GetBitmapFromUrl through a root interpreter against the loopback peer of
// the fixture peer_http.

#include "modules/web/QyrWebModule.h"

#include "base/QyrError.h"
#include "tests/interp/ScriptRoot.h"
#include "platform/OsStuff.h"
#include "pages/QyrPic.h"
#include "platform/QyrBitmap.h"
#include "platform/QyrGuiLoader.h"

#include "tests/peers/HttpPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace QyrInterType;
using namespace QyrRequestMethod;
using qyrtest::HttpPeer;

namespace {

using THeaders = std::vector<std::pair<QString, QString>>;

// Runs only the field parser, with a null third argument and no server, so the tests below can
// compare names and values in the order they stood in the line. An EQyrError from the parser
// passes straight through to the caller, which WebNames.HeaderFieldsRefused relies on.
THeaders Fields(const QString& ALine)
{
    TQyrHttpRequest r;
    TQyrWebModule::QyrField2Header(ALine, r, nullptr);
    return r.Headers;
}

}  // namespace

// ===========================================================================
// Names, fields and codes

TEST(WebNames, RequestMethodsByNameAndBack)
{
    // Names match without regard to case, and a name that matches none, such as "gett" or the
    // empty text, falls back to rmGET instead of raising an error. A script with a misspelt method
    // therefore sends a GET.
    const std::pair<const char*, TQyrRequestMethod> cases[] = {
        {"get", rmGET},       {"POST", rmPOST},       {"Put", rmPUT},         {"delete", rmDELETE},
        {"head", rmHEAD},     {"options", rmOPTIONS}, {"trace", rmTRACE},     {"connect", rmCONNECT},
        {"Patch", rmPATCH},   {"gett", rmGET},        {"", rmGET},
    };
    for (const auto& [name, method] : cases)
        EXPECT_EQ(TQyrWebModule::GetRequestMethode(QString::fromLatin1(name)), method) << name;
    // The way back gives the upper-case name, whatever case the script used.
    // EveryMethodWithABodyOnlyWhereItSendsOne builds its expected request line from this.
    EXPECT_EQ(TQyrWebModule::RequestMethode2Name(rmPATCH), QStringLiteral("PATCH"));
    EXPECT_EQ(TQyrWebModule::RequestMethode2Name(rmOPTIONS), QStringLiteral("OPTIONS"));
}

TEST(WebNames, StatusCodeText)
{
    // Three outcomes have to be kept apart: a code that yields its own digits, a group such as 308
    // or 429 that yields an empty text, and codes such as 418, 299 or 0 that yield "0". A script
    // that tests scode for a number therefore sees nothing at all for a 429.
    const std::pair<int, const char*> cases[] = {
        {100, "100"}, {200, "200"}, {206, "206"}, {302, "302"}, {307, "307"}, {404, "404"}, {426, "426"},
        {501, "501"}, {505, "505"}, {102, ""},    {308, ""},    {429, ""},    {451, ""},    {511, ""},
        {418, "0"},   {299, "0"},   {0, "0"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(TQyrWebModule::StatusCodeText(status), QString::fromLatin1(text)) << status;
}

TEST(WebNames, HeaderFieldsOfALine)
{
    // The prefix must be a lower-case f_ with a blank before it, which is why a field at the very
    // start, xf_A and F_B all yield nothing. A field without an equals sign is dropped, while one
    // with nothing after the sign is kept with an empty value.
    const std::pair<QString, THeaders> cases[] = {
        // A field standing first is no field.
        {QStringLiteral("f_Accept-Language=de url=x"), {}},
        {QStringLiteral("url=x f_Accept-Language=de"), {{QStringLiteral("Accept-Language"), QStringLiteral("de")}}},
        {QStringLiteral("url=x f_X=\"a b\" y=post"), {{QStringLiteral("X"), QStringLiteral("a b")}}},
        // Inside another parameter's quotes nothing is a field; names may repeat.
        {QStringLiteral("url=x request=\"a f_Y=1 b\" f_A=1 f_A=2"),
         {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("A"), QStringLiteral("2")}}},
        {QStringLiteral("url=x f_Empty= f_noequals y=get"), {{QStringLiteral("Empty"), QString()}}},
        {QStringLiteral("url=x xf_A=1 F_B=2"), {}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(Fields(line), expected) << line.toStdString();
}

TEST(WebNames, HeaderFieldsRefused)
{
    // Two kinds of refusal: a quote that never closes or opens in the middle of a value stops the
    // parser with its progress message, while a CR, LF or NUL is named together with the field.
    // The break inside a name is shown as a backslash and an n, so the message itself stays on one
    // line.
    const std::pair<QString, const char*> cases[] = {
        {QStringLiteral("url=x f_X=\"open"), "TQyrWebModule.QyrField2Header LProgress 3"},
        {QStringLiteral("url=x f_X=a\"b"), "TQyrWebModule.QyrField2Header LProgress 3"},
        {QStringLiteral("url=x f_X=a\rb"), "header value with a line break or NUL refused: X"},
        {QStringLiteral("url=x f_X\nY=1"), "header name with a line break or NUL refused: X\\nY"},
        {QStringLiteral("url=x f_X=a") + QChar(0) + QStringLiteral("b"), "header value with a line break or NUL refused: X"},
    };
    for (const auto& [line, message] : cases) {
        try {
            Fields(line);
            // Reached only when the parser accepted the line. ADD_FAILURE records this without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << line.toStdString();
        } catch (const EQyrError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(message));
        }
    }
}

// The programs do not load libcurl until the first exchange.
TEST(WebLoad, CurlOnlyWithTheFirstExchange)
{
    // Looks for the library among the mappings of this very process, which Linux lists in
    // /proc/self/maps. If that list cannot be opened the lambda answers false, and the second
    // check at the end of the test then fails rather than passing unnoticed.
    auto curlMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcurl");
    };
    // Holds only as long as nothing earlier in the same process has made an exchange. The tests
    // above merely convert names and parse lines; a test that fetches something must not be placed
    // ahead of this one.
    ASSERT_FALSE(curlMapped());
    TQyrHttpRequest r;
    // A port nobody listens on is enough: the attempt has to load libcurl before it can be
    // refused, and the test needs no running peer.
    r.Url = QStringLiteral("http://127.0.0.1:%1/").arg(HttpPeer::ClosedPort());
    const TQyrHttpResponse answer = TQyrHttpClient::Exchange(r);
    EXPECT_FALSE(answer.Answered);
    EXPECT_TRUE(curlMapped());
}

// ===========================================================================
// Against the peer

namespace {

// Stands in for the "json" module: records what the loop hands it; $NEXT()
// gives the "next" member of the latest page, $CRLF() a text with a line break.
class TFakeJson : public TQyrInterpreterCustomModule, public IQyrJsonDocuments
{
public:
    // Parse and merge are told apart only by the recorded kind. The loop is expected to parse its
    // first page and merge each later one into the same slot.
    void ParseIntoDocument(int AIndex, const QString& AJson) override { Calls.push_back({AIndex, QStringLiteral("parse"), AJson}); }
    void MergeIntoDocument(int AIndex, const QString& AJson) override { Calls.push_back({AIndex, QStringLiteral("merge"), AJson}); }
    QString FormattedJson(const QString& AJson) override { return QStringLiteral("formatted ") + AJson; }
    // Returning true means the function was known and AResult holds its value; false leaves the
    // name to others.
    bool ReplaceFunction(const QString& ACommand, const QStringList&, QString& AResult) override
    {
        if (ACommand == u"$NEXT") {
            // With no page recorded yet the text is empty, and an empty or non-JSON text gives an
            // empty object, so the result is an empty string. The same happens when "next" is
            // missing or is not a string. An empty next URL is what ends the loop.
            const QString last = Calls.empty() ? QString() : Calls.back().Json;
            AResult = QJsonDocument::fromJson(last.toUtf8()).object().value(QStringLiteral("next")).toString();
            return true;
        }
        if (ACommand == u"$CRLF") {
            // The break comes into being only when the script function is evaluated, so the line
            // as written holds none. A check made on the raw line alone would miss it.
            AResult = QStringLiteral("a\r\nInjected: 1");
            return true;
        }
        return false;
    }
    struct TCall
    {
        int Slot;
        QString Kind;
        QString Json;
    };
    // Kept in call order, since $NEXT() reads the last entry. Clearing it between cases also keeps
    // a "next" of the previous case from leaking into the following one.
    std::vector<TCall> Calls;
};

// A person at the debug views who always gives the same answer.
class TScriptedUi : public TQyrScriptedUserInterface
{
public:
    bool DebugViewOn(TQyrDebugView AView) const override
    {
        // Any view other than dvRequest is answered with the switch for the response.
        return AView == TQyrDebugView::dvRequest ? RequestOn : ResponseOn;
    }
    // The return value decides whether the module goes on: false at the request view stops the
    // sending, false at the response view keeps the answer from its target.
    bool ShowDebug(TQyrDebugView, const QString& AText) override
    {
        Shown << AText;
        return Answer;
    }
    void ShowMessage(const QString& ATitle, const QString& AText) override { Messages << ATitle + QLatin1Char('|') + AText; }

    bool RequestOn = false;
    bool ResponseOn = false;
    bool Answer = true;
    QStringList Shown;
    QStringList Messages;
};

class Web : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    // GTEST_SKIP leaves SetUp at once and the test body is not run, so no test here meets a Root
    // that was never started. The process type is set before the root interpreter starts, and the
    // fake "json" is registered along with the web module so that #http_loop_json has something to
    // hand its pages to.
    void SetUp() override
    {
        if (!Peer.Running())
            GTEST_SKIP() << "the HTTP peer of the fixture peer_http is not running";
        SetProcessInterType(itSrvProc);
        StartRoot({QyrRegisterWebModule, [](TQyrInterpreterModuleList& AList) {
                       AList.SetModuleFactory(QStringLiteral("json"),
                                              [](TQyrModuleContext&) { return std::make_unique<TFakeJson>(); });
                   }});
    }

    // Runs one line; slot 1 gets the answer, 2 the status text, 3 the code.
    void Request(const QString& AParams)
    {
        // The three targets are appended after the caller's parameters, so a test must not pass
        // response, status or scode itself. The parameters need something before their first f_
        // field, because a field standing first is not taken as one.
        Root->Execute(QStringLiteral("#http_request ") + AParams + QStringLiteral(" response=1 status=2 scode=3"), false);
    }
    QString Answer() const { return Root->GetValues(1); }
    QString Status() const { return Root->GetValues(2); }
    QString Code() const { return Root->GetValues(3); }
    // The cast relies on the factory registered in SetUp being the one that serves "json".
    TFakeJson& Json() const { return *dynamic_cast<TFakeJson*>(Root->GetModule(QStringLiteral("json"))); }

    HttpPeer Peer;
};

}  // namespace

TEST_F(Web, EveryMethodWithABodyOnlyWhereItSendsOne)
{
    // "gett" is there to show that the fallback to GET also reaches the wire. GET and DELETE are
    // given the same request=abc as the others, and the text must be dropped for them.
    const std::pair<const char*, bool> cases[] = {
        {"get", false},  {"gett", false}, {"post", true},  {"put", true},   {"delete", false},
        {"options", true}, {"trace", true}, {"connect", true}, {"patch", true},
    };
    for (const auto& [method, body] : cases) {
        Request(QStringLiteral("url=%1 y=%2 request=abc").arg(Peer.Http(QStringLiteral("/echo")), QLatin1String(method)));
        // Goes through the module's own name conversion, so that "gett" is expected as METHOD GET.
        const QString name = TQyrWebModule::RequestMethode2Name(TQyrWebModule::GetRequestMethode(QLatin1String(method)));
        EXPECT_TRUE(Answer().startsWith(QStringLiteral("METHOD ") + name)) << method << ": " << Answer().toStdString();
        // The text abc is 61 62 63 in hex, three bytes. Checking Content-Length as well shows that
        // a method without a body does not announce one either.
        EXPECT_TRUE(Answer().contains(body ? QStringLiteral("BODYLEN 3\nBODYHEX 616263") : QStringLiteral("BODYLEN 0")))
            << method << ": " << Answer().toStdString();
        EXPECT_EQ(Answer().contains(QStringLiteral("HEADER Content-Length")), body) << method;
        EXPECT_EQ(Code(), QStringLiteral("200"));
        EXPECT_EQ(Status(), QStringLiteral("OK"));
    }
    // HEAD stands apart because its answer never has a body, so there is no echo to look into;
    // only the empty answer and the code can be checked.
    Request(QStringLiteral("url=%1 y=head").arg(Peer.Http(QStringLiteral("/echo"))));
    EXPECT_EQ(Answer(), QString());
    EXPECT_EQ(Code(), QStringLiteral("200"));
    // Lines is not cleared in this test, so this covers the whole run of requests above.
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty()) << Of(QStringLiteral("W")).join(u'\n').toStdString();
}

TEST_F(Web, HeaderFieldsContentTypeAndAccept)
{
    Request(QStringLiteral("url=%1 f_X-One=\"a b\" cy=text/plain acc=application/json f_X-Two=2")
                .arg(Peer.Http(QStringLiteral("/echo"))));
    for (const char* line : {"HEADER X-One: a b", "HEADER X-Two: 2", "HEADER Content-Type: text/plain",
                             "HEADER Accept: application/json", "HEADER Connection: close"})
        EXPECT_TRUE(Answer().contains(QLatin1String(line))) << line << " in " << Answer().toStdString();
    // A Connection field of the line replaces the "close" every request carries.
    Request(QStringLiteral("url=%1 f_connection=keep-alive").arg(Peer.Http(QStringLiteral("/echo"))));
    // The echo repeats names in the case they were sent. Counting without regard to case finds a
    // leftover "Connection: close" beside the script's lower-case field, which would make two.
    EXPECT_EQ(Answer().count(QStringLiteral("connection:"), Qt::CaseInsensitive), 1) << Answer().toStdString();
    EXPECT_TRUE(Answer().contains(QStringLiteral("HEADER connection: keep-alive"))) << Answer().toStdString();
    // Without cy no content type at all, not even for a body.
    Request(QStringLiteral("url=%1 y=post request=x").arg(Peer.Http(QStringLiteral("/echo"))));
    // libcurl adds application/x-www-form-urlencoded to a POST by itself, so the header has to be
    // suppressed on purpose when the line has no cy.
    EXPECT_FALSE(Answer().contains(QStringLiteral("Content-Type"))) << Answer().toStdString();
}

TEST_F(Web, RequestAndAnswerEncodings)
{
    const QString echo = Peer.Http(QStringLiteral("/echo"));
    // The same five letters in each encoding: ö and ß are f6 and df in ANSI, c3b6 and c39f in
    // UTF-8, which applies without e_req. UNICODE puts the low byte first (4700), bigendianunicode
    // the high byte (0047), neither with a byte order mark in front. ASCII has no place for the
    // two letters and sends 3f, a question mark, for each.
    const std::pair<QString, const char*> cases[] = {
        {QStringLiteral("e_req=ansi"), "4772f6df65"},
        {QString(), "4772c3b6c39f65"},
        {QStringLiteral("e_req=UNICODE"), "47007200f600df006500"},
        {QStringLiteral("e_req=bigendianunicode"), "0047007200f600df0065"},
        {QStringLiteral("e_req=ascii"), "47723f3f65"},
    };
    for (const auto& [how, hex] : cases) {
        Request(QStringLiteral("url=%1 y=post request=Größe %2").arg(echo, how));
        EXPECT_TRUE(Answer().contains(QStringLiteral("BODYHEX ") + QLatin1String(hex))) << how.toStdString() << ": " << Answer().toStdString();
    }
    const QString cp = Peer.Http(QStringLiteral("/cp1252"));
    Request(QStringLiteral("url=%1 e_res=ansi").arg(cp));
    EXPECT_EQ(Answer(), QStringLiteral("Größe"));
    Request(QStringLiteral("url=%1").arg(cp));
    // The bytes f6 and df do not form valid UTF-8, so without e_res=ansi the word cannot come out
    // intact.
    EXPECT_NE(Answer(), QStringLiteral("Größe"));
    // UTF-8 read as ANSI, and cu8 undoing it; e_res=UTF8 decodes as UTF-8 too.
    Request(QStringLiteral("url=%1 y=post request=Größe e_res=ansi").arg(echo));
    // The body goes out as UTF-8, and each byte is then read as a letter of its own: c3 b6 becomes
    // Ã¶ and c3 9f becomes ÃŸ. With cu8=Y the next request turns these pairs back into ö and ß.
    EXPECT_TRUE(Answer().contains(QStringLiteral("BODY GrÃ¶ÃŸe"))) << Answer().toStdString();
    Request(QStringLiteral("url=%1 y=post request=Größe e_res=ansi cu8=Y").arg(echo));
    EXPECT_TRUE(Answer().contains(QStringLiteral("BODY Größe"))) << Answer().toStdString();
    Request(QStringLiteral("url=%1 y=post request=Größe e_res=UTF8").arg(echo));
    EXPECT_TRUE(Answer().contains(QStringLiteral("BODY Größe"))) << Answer().toStdString();
}

TEST_F(Web, BodyFromAFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("body.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The blank after \x02 ends the hex escape; without it the A would be read as a further hex
    // digit. The four bytes 01 02 20 41 contain control characters, which shows that the file is
    // sent as bytes and not converted as text.
    f.write(QByteArray("\x01\x02 A", 4));
    // Must come before the request, since the module opens the file by its name and would
    // otherwise miss data still held in the buffer.
    f.close();
    const QString echo = Peer.Http(QStringLiteral("/echo"));
    Request(QStringLiteral("url=%1 y=put e_req=file request=\"%2\"").arg(echo, file));
    EXPECT_TRUE(Answer().contains(QStringLiteral("BODYHEX 01022041"))) << Answer().toStdString();
    // The file's bytes are encoded before sending: 01 02 20 gives AQIg and the single 41 gives
    // QQ==.
    Request(QStringLiteral("url=%1 y=put e_req=FILE_BASE64 request=\"%2\"").arg(echo, file));
    EXPECT_TRUE(Answer().contains(QStringLiteral("BODY AQIgQQ=="))) << Answer().toStdString();

    // An unreadable file fails the line with the file's name.
    try {
        // Unlike a failed exchange, which writes its reason into the answer, a missing body file
        // raises an error before anything useful could be sent.
        Request(QStringLiteral("url=%1 y=post e_req=file request=\"%2\"").arg(echo, dir.filePath(QStringLiteral("none"))));
        ADD_FAILURE() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("#http_request - cannot read request file ") +
                                         dir.filePath(QStringLiteral("none"))))
            << e.message().toStdString();
    }
}

TEST_F(Web, StatusesAndFailuresWriteTheirRealStatus)
{
    struct TCase
    {
        const char* Path;
        const char* Answer;
        const char* Status;
        const char* Code;
        bool Warned;
    };
    // The status text is the one the server sent, while the code goes through StatusCodeText. That
    // is why 429 has "Too Many Requests" but an empty code. A warning depends on the status alone:
    // 204 and /empty have no body and still pass quietly.
    const TCase cases[] = {
        {"/status/201", "status 201", "Created", "201", false},
        {"/status/404", "status 404", "Not Found", "404", true},
        {"/status/429", "status 429", "Too Many Requests", "", true},
        {"/status/501", "status 501", "Not Implemented", "501", true},
        {"/status/204", "", "No Content", "204", false},
        // A status without a text of its own and an empty error body.
        {"/empty", "", "OK", "200", false},
    };
    for (const TCase& c : cases) {
        // Each case counts its own "W" lines, so those of the case before have to go.
        Lines.clear();
        Request(QStringLiteral("url=%1").arg(Peer.Http(QLatin1String(c.Path))));
        EXPECT_EQ(Answer(), QLatin1String(c.Answer)) << c.Path;
        EXPECT_EQ(Status(), QLatin1String(c.Status)) << c.Path;
        EXPECT_EQ(Code(), QLatin1String(c.Code)) << c.Path;
        EXPECT_EQ(Of(QStringLiteral("W")).size(), c.Warned ? 1 : 0) << c.Path;
    }
    // se=N keeps quiet about a failure.
    Lines.clear();
    Request(QStringLiteral("url=%1 se=N").arg(Peer.Http(QStringLiteral("/status/500"))));
    // Only the log line is suppressed; the targets are still written.
    EXPECT_EQ(Code(), QStringLiteral("500"));
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());

    // A refused connection empties status and code of the request before.
    Lines.clear();
    // The request before left 500 and its text in slots 3 and 2, so the empty values checked below
    // prove that a failure overwrites them. The query carries a token to see what the log does
    // with it.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x?token=abc").arg(HttpPeer::ClosedPort());
    Request(QStringLiteral("url=%1").arg(refused));
    EXPECT_TRUE(Answer().contains(QStringLiteral("Couldn't connect to server"))) << Answer().toStdString();
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(Code(), QString());
    // An ASSERT, because the lines after it index the first entry.
    ASSERT_EQ(Of(QStringLiteral("W")).size(), 1);
    EXPECT_TRUE(Of(QStringLiteral("W"))[0].startsWith(QStringLiteral("#http_request failed (http://127.0.0.1:")));
    EXPECT_FALSE(Of(QStringLiteral("W"))[0].contains(QStringLiteral("abc"))) << "the token reached the log";
}

TEST_F(Web, RefusedUrlsTimeOutsAndNames)
{
    // A DNS label may have at most 63 characters, so with 64 the name cannot be resolved whatever
    // resolver the machine uses.
    const QString longLabel(64, QLatin1Char('a'));
    struct TCase
    {
        QString Params;
        QString Answer;
    };
    // The scheme is checked at the start and again at a redirect, as the third case shows. In the
    // last case the body would arrive after 3 s, well within wait=5000, but to=1 ends the exchange
    // first.
    const TCase cases[] = {
        {QStringLiteral("url=file:///etc/passwd"), QStringLiteral("only http and https URLs are fetched: file:///etc/passwd")},
        {QStringLiteral("url=ftp://127.0.0.1/x"), QStringLiteral("only http and https URLs are fetched: ftp://127.0.0.1/x")},
        {QStringLiteral("url=") + Peer.Http(QStringLiteral("/redirect?to=file:///etc/passwd")), QStringLiteral("file")},
        {QStringLiteral("url=http://%1.invalid/").arg(longLabel), QStringLiteral("Could not resolve host")},
        {QStringLiteral("to=1 wait=5000 url=") + Peer.Http(QStringLiteral("/slow?ms=3000")), QStringLiteral("time-out after 1 s")},
    };
    for (const TCase& c : cases) {
        Lines.clear();
        Request(c.Params);
        EXPECT_TRUE(Answer().contains(c.Answer)) << c.Params.toStdString() << ": " << Answer().toStdString();
        // Holds for the slow page as well, although its header arrives at once: a failed exchange
        // leaves no code behind.
        EXPECT_EQ(Code(), QString()) << c.Params.toStdString();
        EXPECT_EQ(Of(QStringLiteral("W")).size(), 1) << c.Params.toStdString();
    }
}

// An answer beyond the size cap ends the exchange as a failure naming the
// limit, whether it announces its length or not; a smaller one passes.
TEST_F(Web, AnswerSizeIsCapped)
{
    // One path keeps sending without giving a length, the other announces more than the cap
    // allows. The first can only be stopped by counting bytes as they arrive.
    for (const char* path : {"/endless", "/announce/4"}) {
        SCOPED_TRACE(path);
        TQyrHttpRequest r;
        r.Url = Peer.Http(QString::fromLatin1(path));
        r.MaxAnswerBytes = qint64(1) << 20;
        // Far longer than the megabyte needs, so that the size and not the time ends the exchange.
        r.TimeoutSec = 600;
        const TQyrHttpResponse answer = TQyrHttpClient::Exchange(r);
        EXPECT_FALSE(answer.Answered);
        EXPECT_TRUE(answer.LimitStopped);
        // What had arrived before the stop is thrown away, so a caller cannot mistake a cut-off
        // answer for a whole one.
        EXPECT_TRUE(answer.Body.isEmpty());
        EXPECT_TRUE(answer.Error.startsWith(QStringLiteral("answer larger than 1 MB ([HTTP] MaxAnswerMB)")))
            << answer.Error.toStdString();
    }
    TQyrHttpRequest r;
    // Exactly the cap, 1 << 20 = 1048576 bytes: the limit itself is still allowed, and only more
    // than that fails.
    r.Url = Peer.Http(QStringLiteral("/bytes/1048576"));
    r.MaxAnswerBytes = qint64(1) << 20;
    const TQyrHttpResponse answer = TQyrHttpClient::Exchange(r);
    EXPECT_TRUE(answer.Answered) << answer.Error.toStdString();
    EXPECT_EQ(answer.Body.size(), 1 << 20);
}

// to bounds the whole exchange: an answer that drips one byte every half
// second fails after it, with the limit in the answer and one "W" line, also
// with se=N.
TEST_F(Web, ToBoundsTheWholeExchange)
{
    for (const char* se : {"", " se=N"}) {
        SCOPED_TRACE(se);
        Lines.clear();
        // 400 bytes at one every 500 ms would take 200 s. Data keeps arriving, so a limit on idle
        // time would not trigger; only a bound on the total time ends this after 2 s.
        Request(QStringLiteral("to=2 url=%1%2").arg(Peer.Http(QStringLiteral("/drip?ms=500&n=400")), QLatin1String(se)));
        EXPECT_TRUE(Answer().contains(QStringLiteral("time-out after 2 s (to=2 bounds the whole exchange)")))
            << Answer().toStdString();
        EXPECT_EQ(Code(), QString());
        ASSERT_EQ(Of(QStringLiteral("W")).size(), 1) << Of(QStringLiteral("W")).join(u'\n').toStdString();
        // With se=N too, although se=N silences the warning for a status such as 500.
        EXPECT_TRUE(Of(QStringLiteral("W"))[0].contains(QStringLiteral("time-out after 2 s")));
    }
}

// The line's own headers go to its host and port only: a redirect to
// another host or port leaves them behind with a "W" naming them; on the
// same origin they follow. 303 (and 301/302 after a POST) asks with GET,
// 307 keeps the method and the body.
TEST_F(Web, LineHeadersStayBehindAtARedirectToAnotherHostOrPort)
{
    const QString port = QString::number(QUrl(Peer.Http(QStringLiteral("/"))).port());
    // The code is filled in before the target is appended. The target is percent-encoded, and a
    // sequence such as %2F in it would otherwise be taken for a place marker by arg().
    auto via = [&](const QString& ATarget, int ACode = 302) {
        return Peer.Http(QStringLiteral("/redirect?code=%1&to=").arg(ACode)) + QString::fromLatin1(QUrl::toPercentEncoding(ATarget));
    };
    struct TCase
    {
        QString Url;
        QString Method;
        bool HeadersSent;
        QString Echo;   // what the answer must hold besides
    };
    const TCase cases[] = {
        {via(QStringLiteral("/echo")), QStringLiteral("get"), true, QStringLiteral("METHOD GET")},
        {via(QStringLiteral("http://localhost:") + port + QStringLiteral("/echo")), QStringLiteral("get"), false,
         QStringLiteral("METHOD GET")},
        {via(Peer.Https(QStringLiteral("/echo"))), QStringLiteral("get"), false, QStringLiteral("METHOD GET")},
        {via(QStringLiteral("/echo"), 303), QStringLiteral("post"), true, QStringLiteral("BODYLEN 0")},
        {via(QStringLiteral("/echo"), 302), QStringLiteral("post"), true, QStringLiteral("METHOD GET")},
        {via(QStringLiteral("/echo"), 307), QStringLiteral("post"), true, QStringLiteral("BODY abc")},
        {via(QStringLiteral("/echo"), 308), QStringLiteral("put"), true, QStringLiteral("METHOD PUT")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url.toStdString() + " " + c.Method.toStdString());
        Lines.clear();
        // Method and URL go in with a single arg() call, which replaces all markers in one pass;
        // the %2F inside the URL is thus left alone. isc=Y is needed for the case that ends at the
        // HTTPS side of the peer.
        Request(QStringLiteral("isc=Y y=%1 request=abc f_X-Api-Key=k1 f_X-Other=k2 url=%2").arg(c.Method, c.Url));
        EXPECT_EQ(Code(), QStringLiteral("200"));
        EXPECT_EQ(Answer().contains(QStringLiteral("X-Api-Key: k1")), c.HeadersSent) << Answer().toStdString();
        EXPECT_EQ(Answer().contains(QStringLiteral("X-Other: k2")), c.HeadersSent);
        EXPECT_TRUE(Answer().contains(c.Echo)) << Answer().toStdString();
        // Filtered, because isc=Y writes a warning of its own about the unchecked certificate.
        const QStringList warnings = Of(QStringLiteral("W")).filter(QStringLiteral("not sent on"));
        if (c.HeadersSent) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("#http_request - headers X-Api-Key, X-Other not sent on to ")))
                << warnings[0].toStdString();
            // The warning gives the names of the headers only; their values may be keys and must
            // stay out of the log.
            EXPECT_FALSE(warnings[0].contains(QStringLiteral("k1")));
        }
    }
}

// wait and to differ in what they do at their end: to makes the exchange a failure with an empty
// code, whereas wait gives up on the body only, so status and code of the header are still
// written.
TEST_F(Web, WaitForTheBody)
{
    // The header comes at once, the body after 1.5 s: a wait of 300 ms leaves the answer empty.
    Request(QStringLiteral("url=%1 wait=300").arg(Peer.Http(QStringLiteral("/slow?ms=1500"))));
    EXPECT_EQ(Answer(), QString());
    EXPECT_EQ(Status(), QStringLiteral("OK"));
    EXPECT_EQ(Code(), QStringLiteral("200"));
    Request(QStringLiteral("url=%1").arg(Peer.Http(QStringLiteral("/slow?ms=200"))));
    EXPECT_EQ(Answer(), QStringLiteral("slow"));
}

TEST_F(Web, CertificatesAreCheckedUnlessIscSaysNo)
{
    const QString url = Peer.Https(QStringLiteral("/echo"));
    // Without isc the peer's certificate is refused, and the reason stands in the answer with no
    // code, as for any other failed exchange.
    Request(QStringLiteral("url=%1").arg(url));
    EXPECT_TRUE(Answer().contains(QStringLiteral("certificate"))) << Answer().toStdString();
    EXPECT_EQ(Code(), QString());
    Lines.clear();
    Request(QStringLiteral("url=%1 isc=Y").arg(url));
    EXPECT_TRUE(Answer().startsWith(QStringLiteral("METHOD GET"))) << Answer().toStdString();
    // Compares the whole list, so the warning has to appear exactly once and name the host without
    // the path.
    EXPECT_EQ(Of(QStringLiteral("W")),
              QStringList{QStringLiteral("#http_request - server certificate not checked (isc=Y) for host 127.0.0.1")});
}

TEST_F(Web, HeaderWithALineBreakFailsTheLine)
{
    try {
        // The header check has to work on the value after $CRLF() is replaced. Let through, the
        // text a, CR, LF, "Injected: 1" would end the field X and start a second header.
        Request(QStringLiteral("url=%1 f_X=$CRLF()").arg(Peer.Http(QStringLiteral("/echo"))));
        ADD_FAILURE() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("header value with a line break or NUL refused: X")))
            << e.message().toStdString();
    }
}

TEST_F(Web, DebugViewsAndTheMessage)
{
    TScriptedUi ui;
    Context().SetUserInterface(ui);
    const QString url = Peer.Http(QStringLiteral("/echo"));
    // A marker value: if it is still there afterwards, the module did not touch the target, which
    // an empty slot could not show.
    Root->SetValues(1, QStringLiteral("old"));

    // The request view says "skip": nothing is sent, no target written.
    ui.RequestOn = true;
    ui.Answer = false;
    Request(QStringLiteral("url=%1 y=post request=\"a b\" cy=text/plain f_Authorization=\"Bearer x\"").arg(url));
    EXPECT_EQ(Answer(), QStringLiteral("old"));
    ASSERT_EQ(ui.Shown.size(), 1);
    // The exact layout of the request view: 15 is the time-out of a line without to, Accept stays
    // visible even when empty, each header field has a line of its own, and 51 dashes separate the
    // head from the body.
    EXPECT_EQ(ui.Shown[0], QStringLiteral("URL: %1\nTimeOut: 15\nMethod: POST\nContentType: text/plain\nAccept: \n"
                                          "Authorization=Bearer x\n%2\na b")
                               .arg(url, QString(51, QLatin1Char('-'))));

    // The response view sees the answer (JSON formatted) and may hold it back.
    ui.RequestOn = false;
    ui.ResponseOn = true;
    ui.Shown.clear();
    // Answer is still false from the step above, so the response is shown and then held back; slot
    // 1 keeps "old" although the exchange succeeded.
    Request(QStringLiteral("url=%1").arg(Peer.Http(QStringLiteral("/page/1"))));
    EXPECT_EQ(Answer(), QStringLiteral("old"));
    ASSERT_EQ(ui.Shown.size(), 1);
    // The prefix comes from TFakeJson::FormattedJson, which shows that the view gets its text
    // through the "json" module.
    EXPECT_TRUE(ui.Shown[0].startsWith(QStringLiteral("formatted {\"page1\""))) << ui.Shown[0].toStdString();

    // With a person in front, a failure is a message instead of a log line.
    ui.ResponseOn = false;
    Lines.clear();
    Request(QStringLiteral("url=%1").arg(Peer.Http(QStringLiteral("/status/403"))));
    // Nothing stands before the bar, so the title is empty, and the text is the body of the
    // answer.
    EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("|status 403")});
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());
}

TEST_F(Web, LoopMergesPagesIntoOneDocument)
{
    // nurl has to be evaluated anew after each page has been handed over, since $NEXT() reads the
    // page recorded last. From /page/1 with last=3 this gives one parse and two merges; the third
    // page has no "next", and that ends the loop.
    const QString line = QStringLiteral("#http_loop_json url=%1 response=4 nurl=$NEXT()");
    Root->Execute(line.arg(Peer.Http(QStringLiteral("/page/1?last=3"))), false);
    ASSERT_EQ(Json().Calls.size(), 3u);
    EXPECT_EQ(Json().Calls[0].Kind, QStringLiteral("parse"));
    EXPECT_EQ(Json().Calls[1].Kind, QStringLiteral("merge"));
    EXPECT_EQ(Json().Calls[2].Kind, QStringLiteral("merge"));
    EXPECT_EQ(Json().Calls[2].Slot, 4);
    EXPECT_TRUE(Json().Calls[2].Json.contains(QStringLiteral("\"page3\""))) << Json().Calls[2].Json.toStdString();
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());

    struct TCase
    {
        QString Params;
        // Counted as calls to the "json" module, one for each page the loop hands on.
        size_t Requests;
        const char* Warning;
    };
    // The first four cases stop without a warning: m limits the number of pages even though more
    // follow, and a missing nurl or ready=Y leaves it at one. The last three stop with one: a next
    // URL equal to the page just fetched would loop forever, one that is not http or https cannot
    // be fetched, and a 404 ends the loop after its body has been handed on.
    const TCase cases[] = {
        {QStringLiteral("url=%1 nurl=$NEXT() m=1").arg(Peer.Http(QStringLiteral("/page/1"))), 1, nullptr},
        {QStringLiteral("url=%1 nurl=$NEXT() m=2").arg(Peer.Http(QStringLiteral("/page/1?last=9"))), 2, nullptr},
        {QStringLiteral("url=%1").arg(Peer.Http(QStringLiteral("/page/1"))), 1, nullptr},
        {QStringLiteral("url=%1 nurl=$NEXT() ready=Y").arg(Peer.Http(QStringLiteral("/page/1"))), 1, nullptr},
        {QStringLiteral("url=%1 nurl=$NEXT()").arg(Peer.Http(QStringLiteral("/self"))), 1, "the page just fetched"},
        {QStringLiteral("url=%1 nurl=$NEXT()").arg(Peer.Http(QStringLiteral("/badnext"))), 1, "no http or https URL"},
        {QStringLiteral("url=%1 nurl=$NEXT()").arg(Peer.Http(QStringLiteral("/status/404"))), 1, "failed"},
    };
    for (const TCase& c : cases) {
        Json().Calls.clear();
        Lines.clear();
        Root->Execute(QStringLiteral("#http_loop_json ") + c.Params, false);
        EXPECT_EQ(Json().Calls.size(), c.Requests) << c.Params.toStdString();
        const QStringList w = Of(QStringLiteral("W"));
        if (c.Warning) {
            ASSERT_EQ(w.size(), 1) << c.Params.toStdString();
            EXPECT_TRUE(w[0].contains(QLatin1String(c.Warning))) << w[0].toStdString();
        } else {
            EXPECT_TRUE(w.isEmpty()) << c.Params.toStdString();
        }
    }
}

TEST_F(Web, LoopSendsABodyOnlyForPostAndPut)
{
    // Differs from #http_request, which does send a body with PATCH. The echo is no JSON, but the
    // fake records it as it is, so the body length can be read from it.
    for (const auto& [method, body] : {std::pair{"post", true}, std::pair{"patch", false}, std::pair{"delete", false}}) {
        Json().Calls.clear();
        Root->Execute(QStringLiteral("#http_loop_json url=%1 y=%2 request=abc").arg(Peer.Http(QStringLiteral("/echo")), QLatin1String(method)), false);
        ASSERT_EQ(Json().Calls.size(), 1u);
        EXPECT_EQ(Json().Calls[0].Json.contains(QStringLiteral("BODYLEN 3")), body) << method;
    }
}

TEST_F(Web, ExecHttp)
{
    QString answer;
    // The encoding argument works like e_req: ansi gives one byte each for ö and ß. Unlike the
    // loop, ExecHttp sends a body with PATCH, and like #http_request it drops the one given for
    // DELETE.
    EXPECT_TRUE(TQyrWebModule::ExecHttp(Peer.Http(QStringLiteral("/echo")), QStringLiteral("patch"), QStringLiteral("Größe"),
                                        QStringLiteral("ansi"), false, Root.get(), answer));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("METHOD PATCH"))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("BODYHEX 4772f6df65"))) << answer.toStdString();
    EXPECT_TRUE(TQyrWebModule::ExecHttp(Peer.Http(QStringLiteral("/echo")), QStringLiteral("delete"), QStringLiteral("x"),
                                        QString(), false, Root.get(), answer));
    EXPECT_TRUE(answer.contains(QStringLiteral("BODYLEN 0"))) << answer.toStdString();
    // Nobody debugs: the clipboard keeps what it had.
    QyrClipboard().SetAsText(QStringLiteral("mine"));
    EXPECT_EQ(QyrClipboard().AsText(), QStringLiteral("mine"));

    const QString missing = Peer.Http(QStringLiteral("/status/404"));
    EXPECT_FALSE(TQyrWebModule::ExecHttp(missing, QStringLiteral("get"), QString(), QString(), false, Root.get(), answer));
    // The list is compared as a whole and was not cleared before, so the two successful calls
    // above must have logged nothing.
    EXPECT_EQ(Of(QStringLiteral("W")), QStringList{QStringLiteral("Exception in ExecHttp (%1): status 404").arg(missing)});

    // While the request view is on, URL and body go to the clipboard.
    TScriptedUi ui;
    ui.RequestOn = true;
    Context().SetUserInterface(ui);
    EXPECT_TRUE(TQyrWebModule::ExecHttp(Peer.Http(QStringLiteral("/echo")), QStringLiteral("post"), QStringLiteral("{}"),
                                        QString(), false, Root.get(), answer));
    // URL and body are joined by a CR and LF.
    EXPECT_EQ(ui.ClipboardText(), Peer.Http(QStringLiteral("/echo")) + QStringLiteral("\r\n{}"));
}

TEST_F(Web, BitmapFromUrl)
{
    int argc = 1;
    char name[] = "test_web";
    char* argv[] = {name, nullptr};
    // Qt's application objects need argc and argv for as long as they live, so both are declared
    // ahead of gui. The bitmap comes after it and is therefore destroyed first.
    TQyrGuiScope gui(argc, argv);
    TQyrBitmap bitmap;
    EXPECT_TRUE(TQyrWebModule::GetBitmapFromUrl(Peer.Http(QStringLiteral("/png")), false, bitmap, Root.get()));
    EXPECT_EQ(bitmap.Size(), QSize(3, 2));
    // An empty body or a failure leaves the picture as it was.
    EXPECT_FALSE(TQyrWebModule::GetBitmapFromUrl(Peer.Http(QStringLiteral("/empty")), false, bitmap, Root.get()));
    EXPECT_FALSE(TQyrWebModule::GetBitmapFromUrl(Peer.Https(QStringLiteral("/png")), false, bitmap, Root.get()));
    EXPECT_EQ(bitmap.Size(), QSize(3, 2));
    // Only the refused certificate is logged; the empty body returned false without a line.
    ASSERT_EQ(Of(QStringLiteral("W")).size(), 1);
    EXPECT_TRUE(Of(QStringLiteral("W"))[0].startsWith(QStringLiteral("Exception in GetBitmapFromUrl (https://")));
    // A body that is no picture still counts as read.
    EXPECT_TRUE(TQyrWebModule::GetBitmapFromUrl(Peer.Http(QStringLiteral("/echo")), false, bitmap, Root.get()));
    // True here tells that a body was read, not that the bitmap changed. A caller who needs to
    // know whether a picture arrived cannot go by the result alone.
    EXPECT_EQ(bitmap.Size(), QSize(3, 2));
    EXPECT_TRUE(TQyrWebModule::GetBitmapFromUrl(Peer.Https(QStringLiteral("/png")), true, bitmap, Root.get()));
}

TEST_F(Web, PictureSegmentLoadsOverHttp)
{
    int argc = 1;
    char name[] = "test_web";
    char* argv[] = {name, nullptr};
    TQyrGuiScope gui(argc, argv);
    TQyrPic pic(nullptr);
    // Sets the size the stretch is worked out from: a picture of 3 by 2 in an area of 30 by 20
    // gives 3 / 30 = 2 / 20 = 0.1. The scroll range follows the width of the picture, 3, not that
    // of the area.
    pic.Resize(30, 20);
    ASSERT_TRUE(pic.LoadFromHttp(Peer.Http(QStringLiteral("/png")), false, Root.get()));
    EXPECT_EQ(pic.Bitmap().Size(), QSize(3, 2));
    EXPECT_DOUBLE_EQ(pic.View().Stretch, 0.1);
    EXPECT_EQ(pic.View().HorzScrollBar.Max, 3);
    // An empty body, a refused certificate or a body that is no picture
    // leave the picture as it was.
    for (const QString& url : {Peer.Http(QStringLiteral("/empty")), Peer.Https(QStringLiteral("/png")),
                               Peer.Http(QStringLiteral("/echo"))})
        EXPECT_FALSE(pic.LoadFromHttp(url, false, Root.get())) << url.toStdString();
    // The echo counts as a failure here, whereas GetBitmapFromUrl returns true for the same body.
    // In both the old picture survives.
    EXPECT_EQ(pic.Bitmap().Size(), QSize(3, 2));
    // isc=Y loads it and names the host whose certificate went unchecked.
    EXPECT_TRUE(pic.LoadFromHttp(Peer.Https(QStringLiteral("/png")), true, Root.get()));
    EXPECT_TRUE(Of(QStringLiteral("W")).join('\n').contains(QStringLiteral("127.0.0.1")));
}
