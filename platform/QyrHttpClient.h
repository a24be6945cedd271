#pragma once
// One HTTP or HTTPS exchange over libcurl, for the network keywords, the
// mail and transfer code and the customer module. Every exchange has a
// transfer handle of its own, made and freed inside Exchange: no connection,
// cookie or name lookup survives it (the thread keeps only its multi handle,
// which holds none of them); requests say "Connection: close" unless the
// caller sends a Connection header. libcurl is opened on the first exchange
// (TQyrDynLib), so programs that never send a request do not load it.
//
// What a request may carry:
//  - only http and https URLs; redirects are followed (at most 10) and only to
//    http and https; the caller's own headers (Headers) are not sent on to
//    another host or port, and a warning names them;
//  - the whole exchange (connect, send, receive, every redirect) is bounded by
//    TimeoutSec, and the answer body by MaxAnswerBytes: a limit that stops an
//    exchange makes it a failed one whose Error names the limit
//    (LimitStopped);
//  - server certificates and host names are verified unless
//    IgnoreServerCertificate is set;
//  - header names and values without CR, LF or NUL (Exchange raises
//    EQyrError naming the header otherwise; callers check first with
//    QyrHttpHeaderFault to give their own message).
//
// Errors: EQyrError when libcurl cannot be loaded or a header is refused.
// Everything that goes wrong on the wire (refused scheme, name lookup,
// connection, TLS, time-out) is reported in the response, never raised.
//
// Any thread; no state is shared between exchanges.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace QyrRequestMethod {
// The request methods, in the order the network keywords number them.
enum TQyrRequestMethod : uint8_t { rmGET, rmHEAD, rmOPTIONS, rmPOST, rmPUT, rmDELETE, rmTRACE, rmCONNECT, rmPATCH };
}
using QyrRequestMethod::TQyrRequestMethod;

struct TQyrHttpRequest
{
    QString Url;
    TQyrRequestMethod Method = QyrRequestMethod::rmGET;
    QString ContentType;   // empty: no Content-Type header
    QString Accept;        // empty: libcurl's "*/*"
    // The longest the whole exchange may take, in seconds; 0 or less: no
    // limit.
    int TimeoutSec = 15;
    // The largest answer body; 0 or less: no limit.
    qint64 MaxAnswerBytes = qint64(512) << 20;
    std::vector<std::pair<QString, QString>> Headers;
    // With SendBody the body goes out with its Content-Length (also when empty).
    bool SendBody = false;
    QByteArray Body;
    bool IgnoreServerCertificate = false;
    // Milliseconds to wait for the first byte of the answer body once the
    // answer's header has arrived; when none arrives in that time the
    // exchange ends with an empty body (BodyArrived false). Below 0: the
    // body is read without this wait.
    int WaitMs = -1;
};

struct TQyrHttpResponse
{
    // False when no answer was read: Error says why, StatusCode is 0.
    bool Answered = false;
    int StatusCode = 0;    // of the last answer (after redirects)
    QString StatusText;    // its reason phrase ("Not Found")
    QByteArray Body;
    bool BodyArrived = false;
    QString Error;
    // The time or size limit stopped the exchange (Error names it).
    bool LimitStopped = false;
    // What the caller should log as warnings (headers left behind at a
    // redirect).
    QStringList Warnings;

    // An answer whose status is 400 or above.
    bool IsHttpError() const { return Answered && StatusCode >= 400; }
};

class TQyrHttpClient
{
public:
    static TQyrHttpResponse Exchange(const TQyrHttpRequest& ARequest);
    // The method's name as it goes on the wire ("GET").
    static QString MethodName(TQyrRequestMethod AMethod);
    // True for http:// and https:// URLs (scheme in any case).
    static bool IsHttpUrl(const QString& AUrl);
    // The host part of a URL, for messages.
    static QString UrlHost(const QString& AUrl);
};

// Empty when the header may be sent; else what is wrong with it.
QString QyrHttpHeaderFault(const QString& AName, const QString& AValue);
