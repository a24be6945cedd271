// Mail from real QyrWorker runs to the loopback SMTP peer (fixture
// peer_smtp): the peer's copy of a message with attachments and an umlaut
// subject decodes to the same text and bytes in every TLS mode; logins,
// event lines and bad lines.

#include "tests/apps/WorkerTestEnv.h"
#include "tests/peers/PeerState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// Fixture that checks a run from both ends: the worker's own log, and the summaries the peer
// writes for the messages it received. Init and File build the script and its attachments,
// Received fetches the result.
class WorkerMail : public WorkerRunTest
{
protected:
    void SetUp() override
    {
        // Without the peer no mail could arrive, so the test is skipped before an environment is
        // built for it.
        if (!Peer.Running())
            GTEST_SKIP() << "the SMTP peer of the fixture peer_smtp is not running";
        Env = std::make_unique<WorkerEnv>();
    }

    // The peer's summary of the message whose subject is ASubject.
    QJsonObject Received(const QString& ASubject) const
    {
        // The subject is the only key, and the first matching summary in file name order is
        // returned. A message that is to be looked up therefore needs a subject no other message
        // uses.
        const QDir dir(Peer.Text(QStringLiteral("mail")));
        for (const QString& name : dir.entryList({QStringLiteral("*.json")})) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            if (o.value(QStringLiteral("subject")).toString() == ASubject)
                return o;
        }
        // An empty object means no such message arrived; callers test isEmpty() for that.
        return {};
    }
    QString Init(const QString& ATls, const QString& AMore = QString()) const
    {
        // Maps the tls mode to the name of the peer's port; retls and aetls share the STARTTLS
        // port. The lookup is lower-cased, so "ITLS" finds "implicit" while the script line keeps
        // the spelling given.
        static const QHash<QString, QString> servers = {{QStringLiteral("dtls"), QStringLiteral("plain")},
                                                        {QStringLiteral("retls"), QStringLiteral("starttls")},
                                                        {QStringLiteral("aetls"), QStringLiteral("starttls")},
                                                        {QStringLiteral("itls"), QStringLiteral("implicit")}};
        // Ends with a line break so that the next script line can be appended directly. AMore
        // takes further keywords such as isc=Y, and when it is empty only a trailing blank
        // remains.
        return QStringLiteral("#email_init host=127.0.0.1 port=%1 tls=%2 usr=qyr pw=secret %3\n")
            .arg(Peer.Port(servers.value(ATls.toLower())))
            .arg(ATls, AMore);
    }
    QString File(const QString& AName, const QByteArray& AData) const
    {
        // The file is opened without text mode, so CR and LF bytes stay as given. It is closed
        // when f goes out of scope, which puts all data on disk before the worker reads it.
        const QString path = Env->Dir.filePath(AName);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(AData);
        return path;
    }

    // Initialized with the fixture object, so SetUp can already ask whether the peer is running.
    PeerState Peer{QStringLiteral(QYR_SMTP_PEER_STATE)};
};

QString Sha256(const QByteArray& AData)
{
    // Lower-case hex, the form in which the peer's summary gives its sha256 values.
    return QString::fromLatin1(QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex());
}

}  // namespace

// One script sends the same message once per mode, and each of the four copies is then held
// against the same expectations.
TEST_F(WorkerMail, EveryTlsModeDeliversTheSameTextAndBytes)
{
    // 7 and 256 have no common factor, so each run of 256 bytes holds every byte value once, NUL,
    // CR and LF included; i = 38 gives 266 % 256 = 10, a line feed. Any step that treats the data
    // as text would change the hash.
    QByteArray binary;
    for (int i = 0; i < 3000; ++i)
        binary += char(i * 7 % 256);
    // A line holding a single dot ends the data of an SMTP message, and a leading dot is doubled
    // on the way. Both must come out unchanged, as must the UTF-8 umlauts.
    const QByteArray text = "Zeile 1\r\n.\r\n..Punkte am Anfang\r\nÄrger über Öl\r\n";
    const QString bin = File(QStringLiteral("daten.bin"), binary);
    const QString umlaut = File(QStringLiteral("Größe und Maße.txt"), text);
    // The module lower-cases tls: ITLS is itls.
    const QStringList modes = {QStringLiteral("dtls"), QStringLiteral("retls"), QStringLiteral("aetls"),
                               QStringLiteral("ITLS")};
    QString code;
    for (const QString& mode : modes) {
        // dtls has no certificate to check. The other three modes need isc=Y to get past the
        // peer's certificate, and each logs a warning for it, which makes the three warnings
        // expected below.
        const QString isc = mode == u"dtls" ? QString() : QStringLiteral("isc=Y");
        // The second file name contains blanks and must be quoted. The multi-argument arg() fills
        // all markers in one pass, so a percent sign in a path is not taken for another marker.
        code += Init(mode, isc) +
                QStringLiteral("#email_send from=\"Prüfer <sender@qyr.test>\" to=\"a@peer.test; Zoë B <b@peer.test>\" "
                               "cc=c@peer.test bcc=d@peer.test reply=r@qyr.test subject=\"Grüße über %1 – Bericht\" "
                               "text=\"Hallo Jürgen,$CHR(13)$CHR(10)anbei der Bericht.\" cnt=2 fn1=%2 fn2=\"%3\"\n")
                    .arg(mode, bin, umlaut);
    }
    code += QStringLiteral("#email_disconnect");
    const QString id = Run(code);
    // An assertion, since after a failed run the checks on single messages would only add noise.
    ASSERT_EQ(Env->Run(id).Status, 7) << Output.toStdString() << Texts(id, QStringLiteral("E")).join(u'\n').toStdString();
    const QStringList warnings = Texts(id, QStringLiteral("W"));
    EXPECT_EQ(warnings.size(), 3) << warnings.join(u'\n').toStdString();
    for (const QString& w : warnings)
        EXPECT_TRUE(w.contains(QStringLiteral("not checked (isc=Y) for host 127.0.0.1"))) << w.toStdString();

    // Runs parallel to modes, so both lists must keep the same order. Plain dtls has to stay at
    // index 0, because the tls check in the loop is i > 0.
    const QString expectedServer[] = {QStringLiteral("plain"), QStringLiteral("starttls"), QStringLiteral("starttls"),
                                      QStringLiteral("implicit")};
    for (int i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(modes[i].toStdString());
        // Built with the mode exactly as the script spelled it, so the last message is found under
        // "ITLS".
        const QJsonObject m = Received(QStringLiteral("Grüße über %1 – Bericht").arg(modes[i]));
        ASSERT_FALSE(m.isEmpty());
        EXPECT_EQ(m.value(QStringLiteral("server")).toString(), expectedServer[i]);
        EXPECT_EQ(m.value(QStringLiteral("tls")).toBool(), i > 0);
        EXPECT_EQ(m.value(QStringLiteral("mail_from")).toString(), QStringLiteral("sender@qyr.test"));
        // The envelope lists the recipients of to, cc and bcc in that order. The bcc address shows
        // up here and must not appear in the header.
        const QJsonArray rcpt = m.value(QStringLiteral("rcpt_tos")).toArray();
        EXPECT_EQ(rcpt.toVariantList(), QVariantList({QStringLiteral("a@peer.test"), QStringLiteral("b@peer.test"),
                                                      QStringLiteral("c@peer.test"), QStringLiteral("d@peer.test")}));
        EXPECT_EQ(m.value(QStringLiteral("from")).toString(), QStringLiteral("Prüfer <sender@qyr.test>"));
        // The script separates the addresses with a semicolon; the header has to carry the comma
        // that mail syntax requires.
        EXPECT_EQ(m.value(QStringLiteral("to")).toString(), QStringLiteral("a@peer.test, Zoë B <b@peer.test>"));
        EXPECT_EQ(m.value(QStringLiteral("bcc")).toString(), QString());   // envelope only
        EXPECT_EQ(m.value(QStringLiteral("reply-to")).toString(), QStringLiteral("r@qyr.test"));
        EXPECT_FALSE(m.value(QStringLiteral("message-id")).toString().isEmpty());
        EXPECT_FALSE(m.value(QStringLiteral("date")).toString().isEmpty());
        EXPECT_EQ(m.value(QStringLiteral("text")).toString(), QStringLiteral("Hallo Jürgen,\r\nanbei der Bericht."));
        const QJsonArray att = m.value(QStringLiteral("attachments")).toArray();
        // Stops the test before att[0] and att[1] are read from an array that is too short.
        ASSERT_EQ(att.size(), 2);
        EXPECT_EQ(att[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("daten.bin"));
        EXPECT_EQ(att[0].toObject().value(QStringLiteral("sha256")).toString(), Sha256(binary));
        EXPECT_EQ(att[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Größe und Maße.txt"));
        EXPECT_EQ(att[1].toObject().value(QStringLiteral("sha256")).toString(), Sha256(text));
    }
}

// Two messages go over a first connection with log=Y, a third over a second connection without it.
// That makes it possible to check what is logged and what stays out.
TEST_F(WorkerMail, EventLinesWithTheLoginMaskedAndAttachmentsFromATextBuffer)
{
    const QString a = File(QStringLiteral("a.txt"), "eins");
    const QString b = File(QStringLiteral("b.txt"), "zwei");
    // fn_list=2 takes the attachments from text buffer 2: its empty line adds none, the blanks
    // around the second path are dropped, and cnt=5 and fn1=x have no effect, so two files are
    // expected. The clipboard is first filled with "before" to show that the header really
    // replaced it, and it reaches the test through a saved text buffer.
    const QString code = Init(QStringLiteral("dtls"), QStringLiteral("log=Y sasl=Y")) +
                         QStringLiteral("#text2 %1\n#text2\n#text2   %2  \n"
                                        "#email_send from=s@qyr.test to=a@peer.test subject=Liste fn_list=2 cnt=5 fn1=x "
                                        "text=\"Zeile$CHR(10).Punkt\" cy=text/html ccs=iso-8859-1 cte=quoted-printable\n"
                                        "#clipboard z=before\n#email_send from=s@qyr.test to=a@peer.test subject=Zweite headers2clipboard=Y\n"
                                        "#text3 $CLIPBOARD()\n#text_save3 fn=%3\n"
                                        "#email_disconnect\n")
                             .arg(a, b, Env->Dir.filePath(QStringLiteral("clip.txt"))) +
                         Init(QStringLiteral("dtls")) +
                         QStringLiteral("#email_send from=s@qyr.test to=a@peer.test subject=Still\n#email_disconnect");
    const QString id = Run(code);
    ASSERT_EQ(Env->Run(id).Status, 7) << Output.toStdString() << Texts(id, QStringLiteral("E")).join(u'\n').toStdString();
    const QJsonObject m = Received(QStringLiteral("Liste"));
    const QJsonArray att = m.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(att[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("b.txt"));
    // The script sends a bare line feed, which must arrive as CR LF, with the dot after it neither
    // lost nor doubled.
    EXPECT_EQ(m.value(QStringLiteral("text")).toString(), QStringLiteral("Zeile\r\n.Punkt"));
    EXPECT_EQ(m.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/html"));
    EXPECT_EQ(m.value(QStringLiteral("charset")).toString(), QStringLiteral("iso-8859-1"));
    EXPECT_FALSE(Received(QStringLiteral("Zweite")).isEmpty());
    EXPECT_FALSE(Received(QStringLiteral("Still")).isEmpty());

    const QStringList infos = Texts(id, QStringLiteral("I"));
    // Joined so that one search covers every line. The third form searched below is the PLAIN
    // login message: NUL, user, NUL, password, so 1 + 3 + 1 + 6 = 11 bytes. Its length is passed
    // because a C string would end at the first NUL.
    const QString all = infos.join(u'\n');
    // The password, plain or in its Base64 forms, never reaches the log.
    for (const QString& secret : {QStringLiteral("secret"), QStringLiteral("c2VjcmV0"),
                                  QString::fromLatin1(QByteArray("\0qyr\0secret", 11).toBase64())})
        EXPECT_FALSE(all.contains(secret)) << all.toStdString();
    // Once, although three messages are sent: the first two share a connection, and the second
    // connection is not logged.
    EXPECT_EQ(infos.count(QStringLiteral("email_send connected")), 1) << all.toStdString();
    EXPECT_EQ(infos.count(QStringLiteral("email_send disconnected")), 1) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("email_send send command: MAIL FROM:<s@qyr.test>"))) << all.toStdString();
    EXPECT_TRUE(infos.contains(QStringLiteral("email_send send command: Subject: Liste"))) << all.toStdString();
    // Either form passes, because the line may be logged before or after its leading dot is
    // doubled for transport.
    EXPECT_TRUE(infos.contains(QStringLiteral("email_send send command: ..Punkt")) ||
                infos.contains(QStringLiteral("email_send send command: .Punkt")))
        << all.toStdString();
    // The login's answer to the server's challenge shows as "***".
    const qsizetype auth = infos.indexOf(QStringLiteral("email_send send command: AUTH PLAIN"));
    // indexOf gives -1 when the line is missing, and auth + 2 would then point at an unrelated
    // line.
    ASSERT_GE(auth, 0) << all.toStdString();
    // The line after AUTH PLAIN is the server's challenge, so the answer is two lines on. value()
    // returns an empty string past the end, which fails the comparison without a crash.
    EXPECT_EQ(infos.value(auth + 2), QStringLiteral("email_send send command: ***")) << all.toStdString();
    // 235 is the SMTP reply for a successful login. Only the start is compared, since the wording
    // after the code is up to the server.
    EXPECT_TRUE(std::any_of(infos.begin(), infos.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("email_send reply: 235"));
    })) << all.toStdString();
    // The header of the second message went to the clipboard before it was sent.
    QFile clipFile(Env->Dir.filePath(QStringLiteral("clip.txt")));
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    // Read as raw bytes because the first two decide the encoding. After a byte-order mark,
    // decoding starts at byte 2 with (size - 2) / 2 units, so a file of 22 bytes gives 10.
    const QByteArray bytes = clipFile.readAll();
    // The text buffer is saved as UTF-16 with its byte-order mark, or as UTF-8.
    const QString clip = bytes.startsWith("\xFF\xFE")
                             ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2)
                             : QString::fromUtf8(bytes);
    // Pins the CR LF line ends and the order of the two header lines. The message id differs from
    // run to run, so only its opening bracket is compared.
    EXPECT_TRUE(clip.contains(QStringLiteral("\r\nSubject: Zweite\r\nMessage-ID: <"))) << clip.toStdString();
    EXPECT_TRUE(clip.contains(QStringLiteral("Content-Transfer-Encoding: 7bit\r\n"))) << clip.toStdString();
    // Only the first init asked for the log: the last message leaves no event line.
    EXPECT_FALSE(all.contains(QStringLiteral("Subject: Still"))) << all.toStdString();
}

TEST_F(WorkerMail, FailuresEndTheLineWithAClearError)
{
    // Has no line break at its end, so a case can lengthen the subject or add more keywords to the
    // same line.
    const QString send = QStringLiteral("#email_send from=s@qyr.test to=a@peer.test subject=x");
    // Pairs of a script and a part of its first error. Line breaks in subject or to must be
    // refused, since they would start a new header line. The itls case leaves out isc=Y, so the
    // certificate check ends it. For the closed port only the prefix is compared, as the rest
    // depends on the system.
    const std::pair<QString, QString> cases[] = {
        {send, QStringLiteral("#email_send - no mail client: #email_init must come first")},
        {QStringLiteral("#email_disconnect"), QStringLiteral("#email_disconnect - no mail client")},
        {Init(QStringLiteral("dtls")).replace(QStringLiteral("pw=secret"), QStringLiteral("pw=wrong")) + send,
         QStringLiteral("#email_send, authenification failed")},
        {Init(QStringLiteral("itls")) + send, QStringLiteral("certificate")},
        {Init(QStringLiteral("dtls")) + send + QStringLiteral("$CHR(10)Bcc: evil@x"),
         QStringLiteral("#email_send - line break in subject refused")},
        {Init(QStringLiteral("dtls")) + QStringLiteral("#email_send from=s@qyr.test to=\"a@peer.test$CHR(13)\" subject=x"),
         QStringLiteral("#email_send - line break in to refused")},
        {Init(QStringLiteral("dtls")) + send + QStringLiteral(" cnt=1 fn1=%1/missing.pdf").arg(Env->Dir.path()),
         QStringLiteral("#email_send - cannot read attachment %1/missing.pdf").arg(Env->Dir.path())},
        {Init(QStringLiteral("dtls")) + QStringLiteral("#email_send from=s@qyr.test to=refused@peer.test subject=x"),
         QStringLiteral("refused@peer.test")},
        {QStringLiteral("#email_init host=127.0.0.1 port=%1 tls=dtls\n").arg(PeerState::ClosedPort()) + send,
         QStringLiteral("#email_send - ")},
    };
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(code.toStdString());
        // The added line shows whether the run goes on after the error. #log would write it with
        // three trailing blanks, which is why the check below includes them.
        const QString id = Run(code + QStringLiteral("\n#log c=not reached"));
        EXPECT_EQ(Env->Run(id).Status, 5);
        const QStringList errors = Texts(id, QStringLiteral("E"));
        // Guards errors[0], the line that must name the cause.
        ASSERT_FALSE(errors.isEmpty()) << Output.toStdString();
        EXPECT_TRUE(errors[0].contains(message)) << errors[0].toStdString();
        EXPECT_FALSE(Texts(id, QStringLiteral("I")).contains(QStringLiteral("not reached   ")));
    }
}
