/*
 * Sends mail over SMTP by handing a finished message to libcurl and reporting the exchange as
 * events. Send sets the options of one curl handle anew and runs it; meanwhile libcurl calls
 * OnRead for the message bytes and OnDebug for what passes on the wire. Both work on the TState
 * that Send has cleared, and OnDebug sorts the traffic into commands, replies and message lines
 * for Emit. The handle, and with it the connection, outlives a successful send; a failed exchange,
 * Configure and the destructor end it through Disconnect.
 */
#include "platform/QyrMailClient.h"

#include "base/QyrError.h"
#include "platform/QyrCurlLib.h"

#include <algorithm>
#include <cstring>

struct TQyrMailClient::TState
{
    // Declared first and so destroyed last, after the buffers the callbacks use. The client's
    // destructor therefore empties it through Disconnect while those buffers still exist.
    std::unique_ptr<CURL, TQyrCurlEasyFree> Easy;
    // What the callbacks of one send see.
    TQyrMailClient* Owner = nullptr;
    QByteArray Message;
    qsizetype Sent = 0;
    QByteArray DataLine;        // a message line not yet ended
    bool InLogin = false;       // lines sent now carry credentials
    QString LastRecipient;      // of the last RCPT TO sent
    QByteArray ReplyBuffer;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// Copies the next part of the message, at most what the buffer holds. A message of 100 bytes and a
// buffer of 64 give 64, then 36, then 0, and 0 tells libcurl that the upload is complete.
size_t OnRead(char* ABuffer, size_t ASize, size_t ACount, void* AUser)
{
    auto* s = static_cast<TQyrMailClient::TState*>(AUser);
    const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(ASize * ACount), s->Message.size() - s->Sent);
    std::memcpy(ABuffer, s->Message.constData() + s->Sent, static_cast<size_t>(n));
    s->Sent += n;
    return static_cast<size_t>(n);
}

QString Line(const QByteArray& ABytes)
{
    QByteArray b = ABytes;
    while (b.endsWith('\n') || b.endsWith('\r'))
        b.chop(1);
    return QString::fromUtf8(b);
}

}  // namespace

// The conversation as libcurl reports it, turned into events.
class TQyrMailTrace
{
public:
    static int OnDebug(CURL*, curl_infotype AType, char* AData, size_t ASize, void* AUser)
    {
        auto* s = static_cast<TQyrMailClient::TState*>(AUser);
        const QByteArray data(AData, static_cast<qsizetype>(ASize));
        switch (AType) {
        case CURLINFO_TEXT:
            if (data.startsWith("Connected to "))
                Connected(s);
            break;
        case CURLINFO_HEADER_OUT:
            for (const QByteArray& line : Lines(data))
                CommandSent(s, line);
            break;
        case CURLINFO_HEADER_IN:
            for (const QByteArray& line : Lines(data))
                ReplyRead(s, line);
            break;
        case CURLINFO_DATA_OUT:
            MessageOut(s, data);
            break;
        default:
            break;
        }
        return 0;
    }

    static void FlushMessage(TQyrMailClient::TState* AState)
    {
        if (!AState->DataLine.isEmpty())
            AState->Owner->Emit(TQyrMailEvent::CommandSent, Line(AState->DataLine));
        AState->DataLine.clear();
    }

private:
    static QList<QByteArray> Lines(const QByteArray& AData)
    {
        QList<QByteArray> lines;
        for (const QByteArray& l : AData.split('\n')) {
            const QByteArray t = l.endsWith('\r') ? l.chopped(1) : l;
            if (!t.isEmpty())
                lines << t;
        }
        return lines;
    }

    static void Connected(TQyrMailClient::TState* AState)
    {
        AState->Owner->FConnected = true;
        AState->Owner->Emit(TQyrMailEvent::Connected, QString());
    }

    static void CommandSent(TQyrMailClient::TState* AState, const QByteArray& ALine)
    {
        QString shown = QString::fromUtf8(ALine);
        const QByteArray upper = ALine.toUpper();
        if (upper.startsWith("AUTH ")) {
            // "AUTH PLAIN <credentials>": the mechanism may show, the rest not.
            const qsizetype blank = ALine.indexOf(' ', 5);
            // The search starts after "AUTH ". "AUTH PLAIN abc" has its next blank at 10 and shows
            // as "AUTH PLAIN ***"; "AUTH LOGIN" has none and shows whole.
            if (blank > 0)
                shown = QString::fromUtf8(ALine.left(blank)) + QStringLiteral(" ***");
            // Until a reply other than 334 comes, the lines that follow answer the server's login
            // prompts and are shown as "***".
            AState->InLogin = true;
        } else if (AState->InLogin) {
            shown = QStringLiteral("***");
        }
        // A reply need not name the address it refuses, so the address is kept for ReplyRead. Any
        // other command clears it, or an error reply to DATA would be blamed on the last
        // recipient.
        if (upper.startsWith("RCPT TO:"))
            AState->LastRecipient = QString::fromUtf8(ALine.mid(8)).trimmed();
        else
            AState->LastRecipient.clear();
        AState->Owner->Emit(TQyrMailEvent::CommandSent, shown);
    }

    static void ReplyRead(TQyrMailClient::TState* AState, const QByteArray& ALine)
    {
        const QString text = QString::fromUtf8(ALine);
        AState->Owner->Emit(TQyrMailEvent::Reply, text);
        const int code = ALine.left(3).toInt();
        // A continuation ("334") keeps the login going; anything else ends it.
        if (AState->InLogin && code != 334)
            AState->InLogin = false;
        // After RCPT TO:<a>, "550 No such user" gives "550 - No such user (<a>)"; mid(4) skips the
        // code and the separator behind it.
        if (!AState->LastRecipient.isEmpty() && code >= 400)
            AState->Owner->Emit(TQyrMailEvent::RecipientError,
                                QString::number(code) + QStringLiteral(" - ") + text.mid(4) +
                                    QStringLiteral(" (") + AState->LastRecipient + QLatin1Char(')'));
    }

    static void MessageOut(TQyrMailClient::TState* AState, const QByteArray& AData)
    {
        // Pieces may break anywhere, not just at line ends. "Hel" and then "lo\r\nWo" report
        // "Hello" and leave "Wo" for the next piece or for FlushMessage.
        AState->DataLine += AData;
        qsizetype nl;
        while ((nl = AState->DataLine.indexOf('\n')) >= 0) {
            AState->Owner->Emit(TQyrMailEvent::CommandSent, Line(AState->DataLine.left(nl)));
            AState->DataLine.remove(0, nl + 1);
        }
    }
};

TQyrMailClient::TQyrMailClient() : FState(std::make_unique<TState>())
{
    FState->Owner = this;
}

TQyrMailClient::~TQyrMailClient()
{
    // The handler must not hear from a client that is being destroyed; Disconnect would otherwise
    // emit.
    OnEvent = nullptr;
    Disconnect();
}

void TQyrMailClient::Emit(TQyrMailEvent AEvent, const QString& AText)
{
    if (OnEvent)
        OnEvent(AEvent, AText);
}

void TQyrMailClient::Configure(const TQyrMailSettings& ASettings)
{
    Disconnect();
    FSettings = ASettings;
}

void TQyrMailClient::Disconnect()
{
    // Freeing the handle says QUIT and closes its connection.
    if (FState->Easy)
        FState->Easy.reset();
    if (FConnected) {
        // Cleared before the event, so a handler that calls Disconnect again causes no second
        // event and Connected() already tells it false.
        FConnected = false;
        Emit(TQyrMailEvent::Disconnected, QString());
    }
}

TQyrMailResult TQyrMailClient::Send(const QString& AFrom, const QStringList& ARecipients, const QByteArray& AMessage)
{
    const TQyrCurlLib& c = QyrCurl();
    TQyrMailResult result;
    if (!FState->Easy)
        FState->Easy.reset(c.EasyInit());
    CURL* h = FState->Easy.get();
    if (!h) {
        result.Error = QStringLiteral("cannot start a mail exchange: the curl library is out of memory");
        return result;
    }
    // The handle keeps its connection across a reset, not its options.
    c.Reset(h);
    TState& s = *FState;
    s.Message = AMessage;
    s.Sent = 0;
    s.DataLine.clear();
    s.InLogin = false;
    s.LastRecipient.clear();
    s.ErrorBuffer[0] = 0;

    // Implicit TLS is chosen by the scheme alone, so useSsl below stays at none for it.
    const bool implicit = FSettings.Tls == TQyrTlsMode::Implicit;
    QByteArray url = (implicit ? "smtps://" : "smtp://") + FSettings.Host.toUtf8();
    if (FSettings.Port > 0)
        url += ':' + QByteArray::number(FSettings.Port);
    const QByteArray from = '<' + AFrom.toUtf8() + '>';
    const QByteArray user = FSettings.User.toUtf8();
    const QByteArray password = FSettings.Password.toUtf8();
    std::unique_ptr<curl_slist, TQyrCurlSlistFree> rcpt;
    for (const QString& r : ARecipients) {
        // The call returns the head of the grown list, or null with the old list untouched. So
        // rcpt keeps ownership until the call has succeeded and then releases the old head; a
        // plain reset would free nodes that next still uses.
        curl_slist* next = c.SlistAppend(rcpt.get(), ('<' + r.toUtf8() + '>').constData());
        if (!next) {
            result.Error = QStringLiteral("out of memory");
            return result;
        }
        rcpt.release();
        rcpt.reset(next);
    }

    c.SetOpt(h, CURLOPT_URL, url.constData());
    c.SetOpt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    c.SetOpt(h, CURLOPT_NOSIGNAL, 1L);
    c.SetOpt(h, CURLOPT_ERRORBUFFER, s.ErrorBuffer);
    long useSsl = CURLUSESSL_NONE;
    if (FSettings.Tls == TQyrTlsMode::RequireExplicit)
        useSsl = CURLUSESSL_ALL;
    else if (FSettings.Tls == TQyrTlsMode::AllowExplicit)
        useSsl = CURLUSESSL_TRY;
    c.SetOpt(h, CURLOPT_USE_SSL, useSsl);
    // The reset has put both checks back to libcurl's default, which is on, so they are switched
    // off anew for each send.
    if (FSettings.IgnoreServerCertificate) {
        c.SetOpt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        c.SetOpt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    // None of these limits the whole send. With 15, connecting and each wait for a reply get 15 s,
    // and a transfer that stays below 1 byte per second for 15 s is ended; a large message that
    // keeps moving may take longer.
    if (FSettings.TimeoutSec > 0) {
        c.SetOpt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(FSettings.TimeoutSec));
        c.SetOpt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(FSettings.TimeoutSec));
        c.SetOpt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        c.SetOpt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(FSettings.TimeoutSec));
    }
    if (!user.isEmpty()) {
        c.SetOpt(h, CURLOPT_USERNAME, user.constData());
        c.SetOpt(h, CURLOPT_PASSWORD, password.constData());
        c.SetOpt(h, CURLOPT_LOGIN_OPTIONS, FSettings.Sasl ? "AUTH=*" : "AUTH=LOGIN");
    }
    c.SetOpt(h, CURLOPT_MAIL_FROM, from.constData());
    // libcurl does not copy this list, so rcpt has to live until Perform has returned.
    c.SetOpt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    c.SetOpt(h, CURLOPT_UPLOAD, 1L);
    c.SetOpt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(AMessage.size()));
    c.SetOpt(h, CURLOPT_READFUNCTION, &OnRead);
    c.SetOpt(h, CURLOPT_READDATA, static_cast<void*>(&s));
    c.SetOpt(h, CURLOPT_DEBUGFUNCTION, &TQyrMailTrace::OnDebug);
    c.SetOpt(h, CURLOPT_DEBUGDATA, static_cast<void*>(&s));
    // libcurl calls the debug function only in verbose mode; without this line FConnected would
    // never be set.
    c.SetOpt(h, CURLOPT_VERBOSE, 1L);

    const CURLcode rc = c.Perform(h);
    TQyrMailTrace::FlushMessage(&s);
    s.Message.clear();
    if (rc == CURLE_OK) {
        result.Ok = true;
        return result;
    }
    result.LoginDenied = rc == CURLE_LOGIN_DENIED;
    QString detail = QString::fromUtf8(s.ErrorBuffer).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(c.StrError(rc));
    result.Error = detail;
    if (rc == CURLE_OPERATION_TIMEDOUT)
        result.Error = QStringLiteral("time-out after %1 s: %2").arg(FSettings.TimeoutSec).arg(detail);
    // Emitted before Disconnect, so the handler hears of the error first and of the disconnect
    // after it.
    Emit(TQyrMailEvent::Error, result.Error);
    // A failed exchange may leave the connection in any state: start over next time.
    Disconnect();
    return result;
}
