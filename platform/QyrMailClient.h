#pragma once
// An SMTP client over libcurl (opened on first use): one connection kept
// between sends until Disconnect or the next Configure. The message is sent
// as the bytes the caller built; this class only speaks the protocol.
//
// TLS: Disable (plain), Implicit (TLS from the start), RequireExplicit
// (STARTTLS or fail), AllowExplicit (STARTTLS when offered). Certificates and
// host names are verified unless IgnoreServerCertificate is set.
//
// Events: OnEvent receives the conversation as it happens: every line sent
// (the lines that carry credentials masked as "***"), every reply line, the
// connect and the disconnect, errors and refused recipients.
//
// Errors: Send reports failures in its result, never raises, except when
// libcurl cannot be loaded (EQyrError). One thread at a time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class TQyrTlsMode { Disable, Implicit, RequireExplicit, AllowExplicit };

struct TQyrMailSettings
{
    QString Host;
    int Port = 0;   // 0: the protocol's port for the TLS mode
    TQyrTlsMode Tls = TQyrTlsMode::Implicit;
    QString User;   // empty: no login
    QString Password;
    // True: the strongest login mechanism both sides know; false: AUTH LOGIN.
    bool Sasl = false;
    bool IgnoreServerCertificate = false;
    int TimeoutSec = 15;   // 0 or less: no limit
};

enum class TQyrMailEvent { Connected, Disconnected, Error, Reply, RecipientError, CommandSent };

struct TQyrMailResult
{
    bool Ok = false;
    bool LoginDenied = false;   // the server refused the user or password
    QString Error;
};

class TQyrMailClient
{
public:
    TQyrMailClient();
    ~TQyrMailClient();
    TQyrMailClient(const TQyrMailClient&) = delete;
    TQyrMailClient& operator=(const TQyrMailClient&) = delete;

    // Ends an open connection, then keeps the settings for later sends.
    void Configure(const TQyrMailSettings& ASettings);
    const TQyrMailSettings& Settings() const { return FSettings; }
    bool Connected() const { return FConnected; }

    // Connects when needed, logs in, and sends AMessage (header and body,
    // lines ended by CR LF) from AFrom to every address of ARecipients.
    TQyrMailResult Send(const QString& AFrom, const QStringList& ARecipients, const QByteArray& AMessage);
    void Disconnect();

    // (event, text); for RecipientError the text is "code - reply".
    std::function<void(TQyrMailEvent, const QString&)> OnEvent;

    struct TState;   // the handle and what its callbacks see

private:
    friend class TQyrMailTrace;
    void Emit(TQyrMailEvent AEvent, const QString& AText);

    TQyrMailSettings FSettings;
    std::unique_ptr<TState> FState;
    bool FConnected = false;
};
