/*
 * Runs FTP operations one at a time on a single curl handle that lives from Connect to Disconnect.
 * Each operation calls Begin, which wipes the previous options and state, then sets its own
 * options, then calls Perform, which blocks until curl is done and turns a failure into an
 * exception. The callbacks share the TState object with them: file bytes go to Sink or come from
 * Source, listings gather in Listing, and the last server reply is kept for error messages.
 */
#include "platform/QyrFtpClient.h"

#include "base/QyrError.h"
#include "platform/QyrCurlLib.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

struct TQyrFtpClient::TState
{
    std::unique_ptr<CURL, TQyrCurlEasyFree> Easy;
    std::unique_ptr<curl_slist, TQyrCurlSlistFree> Quote;
    QByteArray Url;
    QByteArray User;
    QByteArray Password;
    QByteArray LastReply;
    QByteArray Listing;
    QIODevice* Sink = nullptr;     // download target
    QIODevice* Source = nullptr;   // upload source
    bool SinkFailed = false;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// Serves downloads and listings alike; returning fewer bytes than were given makes curl end the
// transfer with an error.
size_t OnWrite(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    auto* s = static_cast<TQyrFtpClient::TState*>(AUser);
    const qint64 n = static_cast<qint64>(ASize * ACount);
    if (s->Sink) {
        if (s->Sink->write(AData, n) != n) {
            // Curl knows only that the callback failed, so Perform uses this flag to name the
            // local file as the cause.
            s->SinkFailed = true;
            return 0;
        }
        return static_cast<size_t>(n);
    }
    s->Listing.append(AData, n);
    return static_cast<size_t>(n);
}

size_t OnRead(char* ABuffer, size_t ASize, size_t ACount, void* AUser)
{
    auto* s = static_cast<TQyrFtpClient::TState*>(AUser);
    const qint64 n = s->Source->read(ABuffer, static_cast<qint64>(ASize * ACount));
    // A result of 0 tells curl that the file has ended. A read error is -1, which cast to size_t
    // would look like an enormous length, hence the abort code.
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// The server's last reply, for messages.
size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    auto* s = static_cast<TQyrFtpClient::TState*>(AUser);
    const size_t n = ASize * ACount;
    const QByteArray line = QByteArray(AData, static_cast<qsizetype>(n)).trimmed();
    if (!line.isEmpty())
        s->LastReply = line;
    return n;
}

}  // namespace

TQyrFtpClient::TQyrFtpClient() : FState(std::make_unique<TState>()) {}

TQyrFtpClient::~TQyrFtpClient() = default;

QString TQyrFtpClient::PathFault(const QString& APath)
{
    // A command ends at its line break, so a name such as "/a", CR LF, "DELE /b" would reach the
    // server as two commands.
    if (APath.contains(QLatin1Char('\r')) || APath.contains(QLatin1Char('\n')) || APath.contains(QChar(0)))
        return QStringLiteral("remote name with a line break or NUL refused");
    return QString();
}

bool TQyrFtpClient::Connected() const
{
    // Tells that there is a handle, not that the server is still there: a connection dropped since
    // the last operation goes unnoticed here.
    return FState->Easy != nullptr;
}

void TQyrFtpClient::Disconnect()
{
    // Freeing the handle says QUIT and closes the connection.
    FState->Easy.reset();
}

// A fresh set of options on the kept handle for one operation on ARemotePath.
void TQyrFtpClient::Begin(const QString& ARemotePath, bool AFolder)
{
    const TQyrCurlLib& c = QyrCurl();
    TState& s = *FState;
    if (!s.Easy)
        throw EQyrError(QStringLiteral("not connected"));
    CURL* h = s.Easy.get();
    // Every option goes, including NOBODY, UPLOAD and the quote list of the previous operation, so
    // callers must set theirs after Begin. The list is freed only afterwards, when the handle no
    // longer refers to it.
    c.Reset(h);   // keeps the connection
    s.Quote.reset();
    s.LastReply.clear();
    s.Listing.clear();
    // Both may still point at a file object that was local to an earlier Upload or Download; a
    // Sink left set would also swallow the next listing.
    s.Sink = nullptr;
    s.Source = nullptr;
    s.SinkFailed = false;
    s.ErrorBuffer[0] = 0;

    const bool implicit = FSettings.Tls == TQyrTlsMode::Implicit;
    QByteArray url = (implicit ? "ftps://" : "ftp://") + FSettings.Host.toUtf8() + ':' +
                     QByteArray::number(FSettings.Port) + '/';
    // No path: the login alone. Else "%2F" starts an absolute path, every
    // part escaped, and a folder ends in "/".
    if (!ARemotePath.isEmpty()) {
        // The folder "/a b//c" becomes "%2Fa%20b/c/": empty parts drop out and the separators stay
        // unescaped. The root has no parts and gives "%2F/".
        const QStringList parts = ARemotePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        url += "%2F";
        for (int i = 0; i < parts.size(); ++i)
            url += (i ? "/" : "") + QUrl::toPercentEncoding(parts[i]);
        if (AFolder)
            url += '/';
    }
    s.Url = url;
    c.SetOpt(h, CURLOPT_URL, s.Url.constData());
    c.SetOpt(h, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    // Without this curl may use SIGALRM for time-outs in name lookups, which does not suit a
    // program with several threads.
    c.SetOpt(h, CURLOPT_NOSIGNAL, 1L);
    c.SetOpt(h, CURLOPT_ERRORBUFFER, s.ErrorBuffer);
    // The path goes whole into each command: no walking through folders, so
    // the place a kept connection was left in does not matter.
    c.SetOpt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    long useSsl = CURLUSESSL_NONE;
    // ALL fails the operation unless both channels are encrypted, CONTROL asks for encryption of
    // login and commands only, and TRY carries on in clear text when the server offers no TLS.
    // ProtectData has no say in the AllowExplicit case.
    if (FSettings.Tls == TQyrTlsMode::RequireExplicit || implicit)
        useSsl = FSettings.ProtectData ? CURLUSESSL_ALL : CURLUSESSL_CONTROL;
    else if (FSettings.Tls == TQyrTlsMode::AllowExplicit)
        useSsl = CURLUSESSL_TRY;
    c.SetOpt(h, CURLOPT_USE_SSL, useSsl);
    if (FSettings.IgnoreServerCertificate) {
        c.SetOpt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        c.SetOpt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    // These limit waiting, not the whole transfer. With 15, connecting, a server reply and the
    // server's call back in active mode get 15 seconds each, and a transfer ends once it stays
    // below 1 byte per second for 15 seconds; a large file that keeps flowing may take longer.
    if (FSettings.TimeoutSec > 0) {
        c.SetOpt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(FSettings.TimeoutSec));
        c.SetOpt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(FSettings.TimeoutSec));
        c.SetOpt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(FSettings.TimeoutSec) * 1000L);
        c.SetOpt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        c.SetOpt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(FSettings.TimeoutSec));
    }
    c.SetOpt(h, CURLOPT_USERNAME, s.User.constData());
    c.SetOpt(h, CURLOPT_PASSWORD, s.Password.constData());
    // Selects active mode; "-" lets curl pick this machine's default address for the server to
    // connect to.
    if (!FSettings.Passive)
        c.SetOpt(h, CURLOPT_FTPPORT, "-");
    c.SetOpt(h, CURLOPT_TRANSFERTEXT, 0L);
    c.SetOpt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
    c.SetOpt(h, CURLOPT_WRITEDATA, static_cast<void*>(&s));
    c.SetOpt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    c.SetOpt(h, CURLOPT_HEADERDATA, static_cast<void*>(&s));
}

void TQyrFtpClient::Perform(const QString& AWhat)
{
    const TQyrCurlLib& c = QyrCurl();
    TState& s = *FState;
    const CURLcode rc = c.Perform(s.Easy.get());
    if (rc == CURLE_OK)
        return;
    QString detail = QString::fromUtf8(s.ErrorBuffer).trimmed();
    // libcurl keeps the first note of a transfer in the buffer; on FTP data
    // connections that can be a failed look at a socket's address, which it
    // goes on from, and which would then stand for the real reason.
    if (detail.isEmpty() || detail.startsWith(QLatin1String("sa_addr inet_ntop() failed")))
        detail = QString::fromUtf8(c.StrError(rc));
    if (rc == CURLE_OPERATION_TIMEDOUT)
        detail = QStringLiteral("time-out after %1 s: %2").arg(FSettings.TimeoutSec).arg(detail);
    if (s.SinkFailed)
        detail = QStringLiteral("cannot write the local file");
    QString reply = QString::fromUtf8(s.LastReply);
    // Only refusals are quoted, which start at 400: "550 No such file" is added to the message,
    // "226 Done" is not.
    if (!reply.isEmpty() && reply.at(0).isDigit() && reply.at(0) >= u'4')
        detail += QStringLiteral(" (server: ") + reply + QLatin1Char(')');
    throw EQyrError(AWhat + QStringLiteral(": ") + detail);
}

void TQyrFtpClient::Connect(const TQyrFtpSettings& ASettings)
{
    Disconnect();
    FSettings = ASettings;
    const bool clearData = !ASettings.ProtectData && (ASettings.Tls == TQyrTlsMode::RequireExplicit ||
                                                      ASettings.Tls == TQyrTlsMode::Implicit);
    // Active mode survives only without TLS or with a data channel that is surely clear.
    // RequireExplicit with ProtectData false stays active; AllowExplicit with the same setting
    // does not count as clear and goes passive.
    FPassiveForced = !ASettings.Passive && ASettings.Tls != TQyrTlsMode::Disable && !clearData;
    if (FPassiveForced)
        FSettings.Passive = true;
    FState->User = ASettings.User.toUtf8();
    FState->Password = ASettings.Password.toUtf8();
    FState->Easy.reset(QyrCurl().EasyInit());
    if (!FState->Easy)
        throw EQyrError(QStringLiteral("cannot start an FTP connection: the curl library is out of memory"));
    try {
        // Connect and log in, nothing more.
        Begin(QString(), true);
        // Keeps curl from listing the login folder once it is logged in.
        QyrCurl().SetOpt(FState->Easy.get(), CURLOPT_NOBODY, 1L);
        Perform(QStringLiteral("connect to ") + ASettings.Host);
        // The text belongs to the handle, so it is copied and not freed.
        char* entry = nullptr;
        if (QyrCurl().GetInfo(FState->Easy.get(), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry)
            FEntryPath = QString::fromUtf8(entry);
        else
            FEntryPath = QStringLiteral("/");
    } catch (...) {
        // Otherwise Connected would report true after a failed login.
        Disconnect();
        throw;
    }
}

void TQyrFtpClient::Upload(const QString& ALocalFile, const QString& ARemotePath)
{
    QFile file(ALocalFile);
    // Opened before Begin, so an unreadable file fails without any traffic.
    if (!file.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("cannot read %1: %2").arg(ALocalFile, file.errorString()));
    Begin(ARemotePath, false);
    CURL* h = FState->Easy.get();
    FState->Source = &file;
    QyrCurl().SetOpt(h, CURLOPT_UPLOAD, 1L);
    QyrCurl().SetOpt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    QyrCurl().SetOpt(h, CURLOPT_READFUNCTION, &OnRead);
    QyrCurl().SetOpt(h, CURLOPT_READDATA, static_cast<void*>(FState.get()));
    Perform(QStringLiteral("upload to ") + ARemotePath);
}

void TQyrFtpClient::Download(const QString& ARemotePath, const QString& ALocalFile)
{
    QSaveFile file(ALocalFile);
    if (!file.open(QIODevice::WriteOnly))
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(ALocalFile, file.errorString()));
    Begin(ARemotePath, false);
    FState->Sink = &file;
    try {
        Perform(QStringLiteral("download of ") + ARemotePath);
    } catch (...) {
        // Drops the partial data, so a target that already existed keeps its old content.
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(ALocalFile, file.errorString()));
}

void TQyrFtpClient::Commands(const QStringList& ACommands)
{
    Begin(QString(), true);
    // Everything is checked and queued before Perform sends the first command, so one refused line
    // stops the whole batch.
    for (const QString& cmd : ACommands) {
        const QString fault = PathFault(cmd);
        if (!fault.isEmpty())
            throw EQyrError(fault);
        curl_slist* next = QyrCurl().SlistAppend(FState->Quote.get(), cmd.toUtf8().constData());
        if (!next)
            throw EQyrError(QStringLiteral("out of memory"));
        // Appending to a non-empty list returns the same head, and reset alone would then free the
        // list it is meant to keep. Until the append has succeeded, Quote still owns the old list.
        FState->Quote.release();
        FState->Quote.reset(next);
    }
    CURL* h = FState->Easy.get();
    QyrCurl().SetOpt(h, CURLOPT_QUOTE, FState->Quote.get());
    QyrCurl().SetOpt(h, CURLOPT_NOBODY, 1L);
    // The message starts with the first command's verb, "RNFR" for "RNFR /a", even when a later
    // command was the one refused.
    Perform(ACommands.value(0).section(QLatin1Char(' '), 0, 0));
}

QByteArray TQyrFtpClient::List(const QString& ARemoteFolder, bool ADetails)
{
    Begin(ARemoteFolder, true);
    if (!ADetails)
        QyrCurl().SetOpt(FState->Easy.get(), CURLOPT_DIRLISTONLY, 1L);
    Perform(QStringLiteral("listing of ") + ARemoteFolder);
    return FState->Listing;
}

qint64 TQyrFtpClient::Size(const QString& ARemotePath)
{
    Begin(ARemotePath, false);
    CURL* h = FState->Easy.get();
    QyrCurl().SetOpt(h, CURLOPT_NOBODY, 1L);
    Perform(QStringLiteral("size of ") + ARemotePath);
    // Curl also reports -1 for a size it does not know, so callers must take a negative result as
    // unknown.
    curl_off_t size = -1;
    QyrCurl().GetInfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return static_cast<qint64>(size);
}
