#include "platform/QyrHttpClient.h"

#include "base/QyrError.h"
#include "platform/QyrCurlLib.h"

#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

using TCurl = TQyrCurlLib;

const TCurl& Curl()
{
    return QyrCurl();
}

// State of one transfer, seen by the callbacks.
struct TTransfer
{
    TQyrHttpResponse* Response = nullptr;
    bool HeaderDone = false;   // the header of a final (non-1xx) answer has ended
    QElapsedTimer HeaderClock; // started when it ended
    qint64 MaxBytes = 0;       // the largest body; 0: no limit
    bool TooLarge = false;     // the body went beyond it
};

size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    auto* t = static_cast<TTransfer*>(AUser);
    const size_t n = ASize * ACount;
    if (t->MaxBytes > 0 && t->Response->Body.size() + static_cast<qint64>(n) > t->MaxBytes) {
        t->TooLarge = true;
        return 0;   // ends the transfer
    }
    if (n > 0) {
        t->Response->Body.append(AData, static_cast<qsizetype>(n));
        t->Response->BodyArrived = true;
    }
    return n;
}

// Keeps the status line of the latest answer; a blank line ends its header.
size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    auto* t = static_cast<TTransfer*>(AUser);
    const size_t n = ASize * ACount;
    // Only the status line and the blank line matter; the fields pass by.
    const QByteArrayView raw(AData, static_cast<qsizetype>(n));
    if (!raw.startsWith("HTTP/") && !raw.trimmed().isEmpty())
        return n;
    const QByteArray line = raw.trimmed().toByteArray();
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the text after the code is the reason.
        const QList<QByteArray> parts = line.split(' ');
        t->Response->StatusCode = parts.size() > 1 ? parts.at(1).toInt() : 0;
        const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        t->Response->StatusText = reasonAt > 0 ? QString::fromLatin1(line.mid(reasonAt + 1)) : QString();
        t->HeaderDone = false;
    } else if (line.isEmpty() && t->Response->StatusCode >= 200) {
        t->HeaderDone = true;
        t->HeaderClock.start();
    }
    return n;
}

QByteArray HeaderLine(const QString& AName, const QString& AValue)
{
    // "Name;" sends a header with an empty value ("Name:" would remove it).
    if (AValue.isEmpty())
        return AName.toUtf8() + ';';
    return AName.toUtf8() + ": " + AValue.toUtf8();
}

struct TSlistFree
{
    void operator()(curl_slist* AList) const { Curl().SlistFreeAll(AList); }
};
struct TEasyFree
{
    void operator()(CURL* AHandle) const { Curl().EasyCleanup(AHandle); }
};
struct TMultiFree
{
    void operator()(CURLM* AHandle) const { Curl().MultiCleanup(AHandle); }
};

// The multi handle that drives the transfers of this thread. It outlives
// the exchanges only to save making its wake-up pair each time: with every
// connection closed after its transfer and no name kept in its cache, nothing
// of one exchange reaches the next.
CURLM* ThreadMulti()
{
    thread_local std::unique_ptr<CURLM, TMultiFree> multi;
    if (!multi)
        multi.reset(Curl().MultiInit());
    return multi.get();
}

class TExchange
{
public:
    explicit TExchange(const TQyrHttpRequest& ARequest) : R(ARequest), C(Curl()) {}

    TQyrHttpResponse Run()
    {
        FTransfer.Response = &FResponse;
        if (R.Url.trimmed().isEmpty()) {
            FResponse.Error = QStringLiteral("no URL given");
            return FResponse;
        }
        if (!TQyrHttpClient::IsHttpUrl(R.Url)) {
            FResponse.Error = QStringLiteral("only http and https URLs are fetched: ") + R.Url;
            return FResponse;
        }
        FEasy.reset(C.EasyInit());
        FMulti = ThreadMulti();
        if (!FEasy || !FMulti)
            throw EQyrError(QStringLiteral("cannot start an HTTP exchange: the curl library is out of memory"));
        Configure();
        FClock.start();
        for (int redirects = 0;; ++redirects) {
            if (!Perform())
                return FResponse;
            const QString next = RedirectTarget();
            if (next.isEmpty())
                return FResponse;
            if (redirects >= MaxRedirects)
                return Failed(QStringLiteral("more than %1 redirects (%2)").arg(MaxRedirects).arg(R.Url));
            if (!TQyrHttpClient::IsHttpUrl(next))
                return Failed(QStringLiteral("redirect to a URL that is not http or https refused: ") + next);
            if (!FOwnHeadersLeft && !R.Headers.empty() && Origin(next) != Origin(R.Url)) {
                // The line's own headers (keys, tokens) are meant for its host.
                FOwnHeadersLeft = true;
                QStringList names;
                for (const auto& header : R.Headers)
                    names << header.first.trimmed();
                FResponse.Warnings << QStringLiteral("headers %1 not sent on to %2 (redirect to another host or port)")
                                          .arg(names.join(QStringLiteral(", ")), TQyrHttpClient::UrlHost(next));
                ConfigureHeaders();
            }
            FollowRedirect(next);
        }
    }

private:
    template <class T>
    void Opt(CURLoption AOption, T AValue)
    {
        const CURLcode rc = C.SetOpt(FEasy.get(), AOption, AValue);
        if (rc != CURLE_OK)
            throw EQyrError(QStringLiteral("cannot set up the HTTP exchange: ") + QString::fromUtf8(C.StrError(rc)));
    }

    void Configure()
    {
        FUrl = R.Url.toUtf8();
        Opt(CURLOPT_URL, FUrl.constData());
        Opt(CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed here, hop by hop, so the line's own headers
        // can stay behind when the host changes.
        Opt(CURLOPT_FOLLOWLOCATION, 0L);
        Opt(CURLOPT_NOSIGNAL, 1L);
        Opt(CURLOPT_ERRORBUFFER, FErrorBuffer);
        // HTTP/1.1 keeps the reason phrase of the status line.
        Opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        Opt(CURLOPT_USERAGENT, "QYR");
        Opt(CURLOPT_FORBID_REUSE, 1L);
        Opt(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
        if (R.TimeoutSec > 0)
            Opt(CURLOPT_CONNECTTIMEOUT, static_cast<long>(R.TimeoutSec));
        if (R.MaxAnswerBytes > 0) {
            FTransfer.MaxBytes = R.MaxAnswerBytes;
            // An answer that announces more is refused before its body.
            Opt(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(R.MaxAnswerBytes));
        }
        if (R.IgnoreServerCertificate) {
            Opt(CURLOPT_SSL_VERIFYPEER, 0L);
            Opt(CURLOPT_SSL_VERIFYHOST, 0L);
        }
        Opt(CURLOPT_WRITEFUNCTION, &OnBody);
        Opt(CURLOPT_WRITEDATA, static_cast<void*>(&FTransfer));
        Opt(CURLOPT_HEADERFUNCTION, &OnHeader);
        Opt(CURLOPT_HEADERDATA, static_cast<void*>(&FTransfer));
        ConfigureMethod();
        ConfigureHeaders();
    }

    void ConfigureMethod()
    {
        using namespace QyrRequestMethod;
        FMethod = TQyrHttpClient::MethodName(R.Method).toLatin1();
        if (R.SendBody) {
            Opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(R.Body.size()));
            Opt(CURLOPT_POSTFIELDS, R.Body.constData());
            if (R.Method != rmPOST)
                Opt(CURLOPT_CUSTOMREQUEST, FMethod.constData());
            return;
        }
        if (R.Method == rmHEAD)
            Opt(CURLOPT_NOBODY, 1L);
        else if (R.Method != rmGET)
            Opt(CURLOPT_CUSTOMREQUEST, FMethod.constData());
    }

    void ConfigureHeaders()
    {
        FHeaders.reset();
        std::vector<std::pair<QString, QString>> all;
        // No Content-Type of libcurl's own, and no "Expect: 100-continue" pause.
        all.emplace_back(QStringLiteral("Content-Type"), R.ContentType);
        all.emplace_back(QStringLiteral("Expect"), QString());
        if (!R.Accept.isEmpty())
            all.emplace_back(QStringLiteral("Accept"), R.Accept);
        if (!FOwnHeadersLeft)
            all.insert(all.end(), R.Headers.begin(), R.Headers.end());
        // The connection ends with the exchange, so the peer is told so and
        // closes at once instead of waiting for a next request (a caller's
        // own Connection header stands).
        const bool ownConnection = std::any_of(R.Headers.begin(), R.Headers.end(), [](const auto& AHeader) {
            return AHeader.first.trimmed().compare(QLatin1String("Connection"), Qt::CaseInsensitive) == 0;
        });
        if (!ownConnection)
            all.emplace_back(QStringLiteral("Connection"), QStringLiteral("close"));
        for (size_t i = 0; i < all.size(); ++i) {
            const auto& [name, value] = all[i];
            const QString fault = QyrHttpHeaderFault(name, value);
            if (!fault.isEmpty())
                throw EQyrError(fault);
            // The two fixed removals go out as "Name:" (no header at all).
            const QByteArray line = i < 2 && value.isEmpty() ? name.toUtf8() + ':' : HeaderLine(name, value);
            curl_slist* next = C.SlistAppend(FHeaders.get(), line.constData());
            if (!next)
                throw EQyrError(QStringLiteral("cannot set up the HTTP exchange: out of memory"));
            FHeaders.release();
            FHeaders.reset(next);
        }
        Opt(CURLOPT_HTTPHEADER, FHeaders.get());
    }

    static constexpr int MaxRedirects = 10;

    // scheme://host:port of a URL, the port filled in from the scheme.
    static QString Origin(const QString& AUrl)
    {
        const QUrl url(AUrl);
        const QString scheme = url.scheme().toLower();
        return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
               QString::number(url.port(scheme == u"https" ? 443 : 80));
    }

    // The next URL when the answer is a redirect; empty otherwise.
    QString RedirectTarget()
    {
        const int code = FResponse.StatusCode;
        if (code != 301 && code != 302 && code != 303 && code != 307 && code != 308)
            return QString();
        char* location = nullptr;
        if (C.GetInfo(FEasy.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
            return QString();
        return QString::fromUtf8(location);
    }

    // The next hop: 303 (and 301 or 302 after a POST) asks with GET, as
    // browsers and libcurl do; the answer starts afresh.
    void FollowRedirect(const QString& AUrl)
    {
        using namespace QyrRequestMethod;
        const int code = FResponse.StatusCode;
        if ((code == 303 && R.Method != rmHEAD) || ((code == 301 || code == 302) && R.Method == rmPOST)) {
            Opt(CURLOPT_HTTPGET, 1L);
            Opt(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
        }
        FUrl = AUrl.toUtf8();
        Opt(CURLOPT_URL, FUrl.constData());
        const QStringList warnings = FResponse.Warnings;
        FResponse = TQyrHttpResponse{};
        FResponse.Warnings = warnings;
        FTransfer.HeaderDone = false;
        FTransfer.TooLarge = false;
        FErrorBuffer[0] = 0;
    }

    const TQyrHttpResponse& Failed(const QString& AError)
    {
        const QStringList warnings = FResponse.Warnings;
        FResponse = TQyrHttpResponse{};
        FResponse.Warnings = warnings;
        FResponse.Error = AError;
        return FResponse;
    }

    // One hop; true when an answer was read (which may be a redirect).
    bool Perform()
    {
        if (R.TimeoutSec > 0) {
            const qint64 left = qint64(R.TimeoutSec) * 1000 - FClock.elapsed();
            if (left <= 0) {
                Failed(TimeoutText(QStringLiteral("redirects")));
                FResponse.LimitStopped = true;
                return false;
            }
            Opt(CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        }
        C.MultiAdd(FMulti, FEasy.get());
        int running = 1;
        bool waitedOut = false;
        while (running) {
            const CURLMcode mc = C.MultiPerform(FMulti, &running);
            if (mc != CURLM_OK)
                break;
            if (!running)
                break;
            int timeoutMs = 1000;
            if (WaitingForBody()) {
                const qint64 left = R.WaitMs - FTransfer.HeaderClock.elapsed();
                if (left <= 0) {
                    waitedOut = true;
                    break;
                }
                timeoutMs = static_cast<int>(std::min<qint64>(left, timeoutMs));
            }
            C.MultiPoll(FMulti, nullptr, 0, timeoutMs, nullptr);
        }
        CURLcode result = CURLE_OK;
        int queued = 0;
        while (CURLMsg* msg = C.MultiInfoRead(FMulti, &queued)) {
            if (msg->msg == CURLMSG_DONE)
                result = msg->data.result;
        }
        C.MultiRemove(FMulti, FEasy.get());
        if (waitedOut) {
            // The answer's header came, its body did not: the answer stays empty.
            FResponse.Answered = true;
            FResponse.Body.clear();
            return false;
        }
        if (result == CURLE_OK && FResponse.StatusCode > 0) {
            FResponse.Answered = true;
            return true;
        }
        Failed(ErrorText(result));
        FResponse.LimitStopped =
            FTransfer.TooLarge || result == CURLE_FILESIZE_EXCEEDED || result == CURLE_OPERATION_TIMEDOUT;
        return false;
    }

    QString TimeoutText(const QString& ADetail) const
    {
        return QStringLiteral("time-out after %1 s (to=%1 bounds the whole exchange): %2 (%3)")
            .arg(R.TimeoutSec)
            .arg(ADetail, R.Url);
    }

    bool WaitingForBody() const
    {
        return R.WaitMs >= 0 && FTransfer.HeaderDone && !FResponse.BodyArrived;
    }

    QString ErrorText(CURLcode AResult) const
    {
        QString detail = QString::fromUtf8(FErrorBuffer).trimmed();
        if (detail.isEmpty())
            detail = QString::fromUtf8(C.StrError(AResult));
        if (FTransfer.TooLarge || AResult == CURLE_FILESIZE_EXCEEDED)
            return QStringLiteral("answer larger than %1 MB ([HTTP] MaxAnswerMB) (%2)")
                .arg(QString::number(double(R.MaxAnswerBytes) / (1 << 20), 'g', 6), R.Url);
        if (AResult == CURLE_OPERATION_TIMEDOUT)
            return TimeoutText(detail);
        return detail + QStringLiteral(" (") + R.Url + QLatin1Char(')');
    }

    const TQyrHttpRequest& R;
    const TCurl& C;
    TQyrHttpResponse FResponse;
    TTransfer FTransfer;
    QElapsedTimer FClock;           // since the exchange began
    bool FOwnHeadersLeft = false;   // the caller's headers stayed behind at a redirect
    std::unique_ptr<CURL, TEasyFree> FEasy;
    CURLM* FMulti = nullptr;   // the thread's, not owned
    std::unique_ptr<curl_slist, TSlistFree> FHeaders;
    QByteArray FUrl;
    QByteArray FMethod;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
};

}  // namespace

TQyrHttpResponse TQyrHttpClient::Exchange(const TQyrHttpRequest& ARequest)
{
    TExchange exchange(ARequest);
    return exchange.Run();
}

QString TQyrHttpClient::MethodName(TQyrRequestMethod AMethod)
{
    static const char* const names[] = {"GET", "HEAD", "OPTIONS", "POST", "PUT", "DELETE", "TRACE", "CONNECT", "PATCH"};
    return QString::fromLatin1(names[std::min<size_t>(AMethod, std::size(names) - 1)]);
}

bool TQyrHttpClient::IsHttpUrl(const QString& AUrl)
{
    const QString scheme = AUrl.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    return AUrl.contains(QLatin1String("://")) && (scheme == u"http" || scheme == u"https");
}

QString TQyrHttpClient::UrlHost(const QString& AUrl)
{
    const QString host = QUrl(AUrl).host();
    return host.isEmpty() ? AUrl : host;
}

QString QyrHttpHeaderFault(const QString& AName, const QString& AValue)
{
    auto bad = [](const QString& AText) {
        return AText.contains(QLatin1Char('\r')) || AText.contains(QLatin1Char('\n')) || AText.contains(QChar(0));
    };
    if (bad(AName))
        return QStringLiteral("header name with a line break or NUL refused: ") + QString(AName).replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QChar(0), QLatin1String("\\0"));
    if (bad(AValue))
        return QStringLiteral("header value with a line break or NUL refused: ") + AName;
    return QString();
}
