/*
 * Runs the mail keywords of a script line: parameters are read through the module M, handed to a
 * TQyrMailClient, and a failure ends in M.Fail, which throws. KwInit has to come first, because
 * Client() refuses the other two keywords until FMailClient exists. The client reports back
 * through OnEvent, which collects refused recipients in FRefused for KwSend and, when FEmailLog is
 * set, writes log lines.
 */
#include "modules/web/QyrWebMail.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrKeyStore.h"
#include "base/QyrSecretMask.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"
#include "modules/web/QyrMailMessage.h"
#include "modules/web/QyrWebModule.h"
#include "platform/OsStuff.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString sI = QStringLiteral("I");

}  // namespace

TQyrWebMail::TQyrWebMail(TQyrWebModule& AModule) : M(AModule) {}

// The body runs before the members are destroyed, so an event raised while FMailClient goes away
// finds FEmailLog false and OnEvent returns before it touches M.
TQyrWebMail::~TQyrWebMail()
{
    // The module's end closes the connection without logging into a run
    // that may be gone.
    FEmailLog = false;
}

void TQyrWebMail::OnEvent(TQyrMailEvent AEvent, const QString& AText)
{
    // Collected before the log check, because KwSend names the refused addresses even when log=N.
    if (AEvent == TQyrMailEvent::RecipientError)
        FRefused << AText;
    if (!FEmailLog)
        return;
    QString text;
    switch (AEvent) {
    case TQyrMailEvent::Connected:
        text = QStringLiteral("email_send connected");
        break;
    case TQyrMailEvent::Disconnected:
        text = QStringLiteral("email_send disconnected");
        break;
    case TQyrMailEvent::Error:
        text = QStringLiteral("email_send error: ") + AText;
        break;
    case TQyrMailEvent::Reply:
        text = QStringLiteral("email_send reply: ") + AText;
        break;
    case TQyrMailEvent::RecipientError:
        text = QStringLiteral("email_send recipient error: ") + AText;
        break;
    case TQyrMailEvent::CommandSent:
        text = QStringLiteral("email_send send command: ") + AText;
        break;
    }
    // Commands and replies of a login can contain credentials, so the finished text of every event
    // passes the mask.
    M.Log(sI, QyrMaskSecrets(text));
}

TQyrMailClient& TQyrWebMail::Client(const QString& AKeyword)
{
    // Fail throws, so the dereference below is reached only with a client.
    if (!FMailClient)
        M.Fail(AKeyword + QStringLiteral(" - no mail client: #email_init must come first"));
    return *FMailClient;
}

void TQyrWebMail::KwInit()
{
    // The callback captures this object, which also owns the client. A repeated init keeps the
    // client but closes its connection first; that disconnect is still logged, or not, by the log
    // setting of the previous init.
    if (!FMailClient) {
        FMailClient = std::make_unique<TQyrMailClient>();
        FMailClient->OnEvent = [this](TQyrMailEvent AEvent, const QString& AText) { OnEvent(AEvent, AText); };
    } else {
        FMailClient->Disconnect();
    }
    // Starting from the client's present settings means that a missing port, or a tls word not in
    // the table, leaves the value that is already there. A missing tls is different: it selects
    // itls.
    TQyrMailSettings s = FMailClient->Settings();
    s.Host = M.ParamStringReplaced(QStringLiteral("host"), QString()).trimmed();
    s.Port = M.ParamIntegerReplaced(QStringLiteral("port"), s.Port);
    static const TQyrTable<TQyrTlsMode> modes = {
        {"dtls", false, nullptr, TQyrTlsMode::Disable},
        {"itls", false, nullptr, TQyrTlsMode::Implicit},
        {"retls", false, nullptr, TQyrTlsMode::RequireExplicit},
        {"aetls", false, nullptr, TQyrTlsMode::AllowExplicit},
    };
    if (const TQyrTlsMode* mode = modes.FindHandler(M.ParamStringLower(QStringLiteral("tls"), QStringLiteral("itls"))))
        s.Tls = *mode;
    s.User = M.ParamStringReplaced(QStringLiteral("usr"), QString());
    s.Password = M.ParamStringReplaced(QStringLiteral("pw"), QString());
    if (M.ParamBooleanReplaced(QStringLiteral("pwc"), false))
        s.Password = DecipherSecret(s.Password);
    s.Sasl = M.ParamBooleanReplaced(QStringLiteral("sasl"), false);
    // Unlike the certificate switches of old, isc holds for this init only.
    s.IgnoreServerCertificate = M.ParamBooleanReplaced(QStringLiteral("isc"), false);
    s.TimeoutSec = M.ParamIntegerReplaced(QStringLiteral("to"), 15);
    // A slash shows that a URL or path was given instead of a name. Failing here, before
    // Configure, leaves the client disconnected but with its former settings.
    if (s.Host.contains(QLatin1Char('/')) || s.Host.contains(QLatin1Char('\r')) || s.Host.contains(QLatin1Char('\n')))
        M.Fail(QStringLiteral("#email_init - host must be a server name: ") + s.Host);
    if (s.IgnoreServerCertificate)
        M.Log(QStringLiteral("W"), QStringLiteral("#email_init - server certificate not checked (isc=Y) for host ") + s.Host);
    FMailClient->Configure(s);
    FEmailLog = M.ParamBooleanReplaced(QStringLiteral("log"), false);
}

void TQyrWebMail::KwSend()
{
    const QString keyword = QStringLiteral("#email_send");
    TQyrMailClient& client = Client(keyword);
    TQyrMailMessage msg;
    msg.From = M.ParamStringReplaced(QStringLiteral("from"), QString());
    msg.ReplyTo = M.ParamStringReplaced(QStringLiteral("reply"), QString());
    msg.To = M.ParamStringReplaced(QStringLiteral("to"), QString());
    msg.Cc = M.ParamStringReplaced(QStringLiteral("cc"), QString());
    msg.Bcc = M.ParamStringReplaced(QStringLiteral("bcc"), QString());
    msg.Subject = M.ParamStringReplaced(QStringLiteral("subject"), QString());
    msg.Text = M.ParamStringReplaced(QStringLiteral("text"), QString());
    msg.ContentType = M.ParamStringReplaced(QStringLiteral("cy"), QString());
    msg.Charset = M.ParamStringReplaced(QStringLiteral("ccs"), QString());
    msg.TransferEncoding = M.ParamStringReplaced(QStringLiteral("cte"), QString());
    // Checked before any attachment is read, and because Build() must not be called on a message
    // with a fault.
    const QString fault = msg.Fault();
    if (!fault.isEmpty())
        M.Fail(keyword + QStringLiteral(" - ") + fault);

    QStringList files;
    const int list = M.ParamIntegerReplaced(QStringLiteral("fn_list"), 0);
    // A positive fn_list takes precedence and cnt is then not read. Blank lines of the buffer are
    // skipped.
    if (list > 0) {
        TQyrStringList* lines = M.Inter() ? M.Inter()->GetTextStringList(list) : nullptr;
        if (!lines)
            M.Fail(keyword + QStringLiteral(" - no text buffer %1 (fn_list)").arg(list));
        for (int i = 0; i < lines->Count(); ++i) {
            const QString name = Trim(lines->Strings(i));
            if (!name.isEmpty())
                files << name;
        }
    } else {
        // The names come from fn1 up to fn<cnt>: cnt=2 reads fn1 and fn2. Without cnt nothing is
        // attached. An empty fn entry is kept and fails when it is opened.
        const int count = M.ParamIntegerReplaced(QStringLiteral("cnt"), 0);
        for (int i = 1; i <= count; ++i)
            files << M.ParamStringReplaced(QStringLiteral("fn%1").arg(i), QString());
    }
    for (const QString& name : files) {
        QFile f(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
        QByteArray data;
        if (f.open(QIODevice::ReadOnly))
            data = f.readAll();
        // Two failures are caught here: a file that did not open, and one that opened but broke
        // off while being read, which would otherwise be sent truncated.
        if (!f.isOpen() || f.error() != QFileDevice::NoError)
            M.Fail(keyword + QStringLiteral(" - cannot read attachment ") + name + QStringLiteral(": ") + f.errorString());
        // The receiver gets only the last part of the path: out\a.pdf was turned into out/a.pdf
        // above, which gives a.pdf.
        msg.Attachments.push_back({QFileInfo(f.fileName()).fileName(), data});
    }
    if (M.ParamBooleanReplaced(QStringLiteral("headers2clipboard"), false))
        M.Context().UserInterface().SetClipboardText(QString::fromUtf8(msg.HeaderText()));

    // Refusals of an earlier send must not be blamed on this one; OnEvent fills the list again
    // while Send runs.
    FRefused.clear();
    const TQyrMailResult r = client.Send(TQyrMailMessage::BareAddress(msg.From), msg.Recipients(), msg.Build());
    // The order decides which cause is named: a denied login first, then the refused recipients,
    // and the client's general error text only when neither applies.
    if (r.LoginDenied)
        M.Fail(QStringLiteral("#email_send, authenification failed"));
    if (!r.Ok && !FRefused.isEmpty())
        M.Fail(keyword + QStringLiteral(" - recipient refused: ") + FRefused.join(QStringLiteral("; ")));
    if (!r.Ok)
        M.Fail(keyword + QStringLiteral(" - ") + r.Error);
}

void TQyrWebMail::KwDisconnect()
{
    Client(QStringLiteral("#email_disconnect")).Disconnect();
}
