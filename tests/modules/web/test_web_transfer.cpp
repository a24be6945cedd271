// The module "web" without a worker: TQyrMailMessage's encodings, the key
// exchange lists, and the question about an unknown SSH server key through
// the module's user interface against the loopback SSH peer (fixture
// peer_ssh): "No" refuses, "Yes" stores the key so that it is not asked again.

#include "modules/web/QyrMailMessage.h"
#include "modules/web/QyrWebModule.h"
#include "modules/web/QyrWebTransfer.h"

#include "base/QyrError.h"
#include "tests/interp/ScriptRoot.h"

#include "tests/peers/PeerState.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QyrInterType;

// ===========================================================================
// Mail message

TEST(MailMessage, LongNonAsciiSubjectsBecomeWordsOfAtMost75Characters)
{
    // In UTF-8 this is 80 bytes of umlauts, 9 of plain text and 12 of emoji, 101 in all or 136
    // Base64 characters, so one word cannot hold it. Each emoji is two QChars, which a cut between
    // QChars could tear apart.
    const QString subject = QString(40, QChar(0x00E4)) + QStringLiteral(" Bericht ") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(3);
    const QByteArray words = TQyrMailMessage::EncodeWords(subject);
    QByteArray decoded;
    for (const QByteArray& w : words.split('\n')) {
        // Whatever blank or CR the folding leaves around a word does not count towards its length.
        const QByteArray word = w.trimmed();
        EXPECT_LE(word.size(), 75) << word.constData();
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.constData();
        // The prefix takes 10 characters and the closing "?=" 2 more. A word of 75 thus has room
        // for 60 Base64 characters, which are 45 bytes.
        decoded += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    EXPECT_EQ(QString::fromUtf8(decoded), subject);   // whole characters in every word
    // Pure ASCII passes through without any encoding.
    EXPECT_EQ(TQyrMailMessage::EncodeWords(QStringLiteral("plain")), QByteArray("plain"));
}

TEST(MailMessage, QuotedPrintableKeepsLinesShortAndEndsVisible)
{
    // The 100 letters force a soft break. The rest brings an equals sign, a blank before a hard
    // line break and a tab at the very end, which mail transport may strip unless they are
    // encoded.
    const QByteArray line = QByteArray(100, 'a') + "=b \r\nx\t";
    const QByteArray qp = TQyrMailMessage::QuotedPrintable(line);
    for (const QByteArray& l : qp.split('\n'))
        EXPECT_LE(l.size(), 77);   // 76 and the CR
    EXPECT_TRUE(qp.contains("=3Db=20\r\n")) << qp.constData();
    EXPECT_TRUE(qp.endsWith("x=09")) << qp.constData();
}

TEST(MailMessage, FaultsAndAddresses)
{
    TQyrMailMessage m;
    m.From = QStringLiteral("Ich <s@x.test>");
    // Comma and semicolon both separate addresses, but not the comma inside the quoted name, and
    // the trailing comma must not yield an empty recipient.
    m.To = QStringLiteral("\"Doe, J\" <j@x.test>; k@x.test,");
    m.Bcc = QStringLiteral("blind@x.test");
    // Only the bare addresses are listed, with the blind one among them, since delivery needs it
    // although the header hides it.
    EXPECT_EQ(m.Recipients(), QStringList({QStringLiteral("j@x.test"), QStringLiteral("k@x.test"), QStringLiteral("blind@x.test")}));
    EXPECT_EQ(m.Fault(), QString());
    EXPECT_FALSE(m.Build().contains("blind@"));   // Bcc stays out of the header
    // Pointers to members let one loop spoil a different field each time. The fault names the
    // field by its script parameter, such as cy for ContentType.
    const std::pair<QString TQyrMailMessage::*, const char*> cases[] = {
        {&TQyrMailMessage::Subject, "line break in subject refused"},
        {&TQyrMailMessage::Cc, "line break in cc refused"},
        {&TQyrMailMessage::ContentType, "line break in cy refused"},
    };
    for (const auto& [field, fault] : cases) {
        // A fresh copy for each case keeps the other fields valid, so the fault can only come from
        // this one.
        TQyrMailMessage bad = m;
        // Put into a header unchanged, this value would end its line and begin a Bcc header of its
        // own.
        bad.*field = QStringLiteral("a\r\nBcc: evil@x.test");
        EXPECT_EQ(bad.Fault(), QString::fromLatin1(fault));
    }
    TQyrMailMessage charset = m;
    charset.Charset = QStringLiteral("no-such-set");
    EXPECT_EQ(charset.Fault(), QStringLiteral("unknown character set (ccs): no-such-set"));
    TQyrMailMessage nobody = m;
    // Both must be cleared, because a blind recipient alone is enough to send; Cc was never set in
    // m.
    nobody.To = nobody.Bcc = QString();
    EXPECT_EQ(nobody.Fault(), QStringLiteral("no recipient (to, cc, bcc)"));
}

TEST(SshKeyExchange, NamedListsAndOwnText)
{
    const QString standard = TQyrWebTransfer::KeyExchangeList(QStringLiteral("STANDARD"));
    EXPECT_TRUE(standard.startsWith(QStringLiteral("curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp521")));
    EXPECT_TRUE(standard.endsWith(QStringLiteral("diffie-hellman-group14-sha256")));
    // The wide list is the standard one with three SHA-1 methods appended, so the stronger methods
    // keep their preference.
    EXPECT_EQ(TQyrWebTransfer::KeyExchangeList(QStringLiteral("all")),
              standard + QStringLiteral(",diffie-hellman-group14-sha1,diffie-hellman-group1-sha1,"
                                        "diffie-hellman-group-exchange-sha1"));
    // A text that names no list is handed on unchanged, including its capital letter.
    EXPECT_EQ(TQyrWebTransfer::KeyExchangeList(QStringLiteral("Ecdh-sha2-nistp256")), QStringLiteral("Ecdh-sha2-nistp256"));
}

// ===========================================================================
// The question about an unknown server key

namespace {

// Runs the module in a client root whose dialogs are answered by the scripted user interface. Each
// test has its own folder as QYR_ROOT, so no server key is known at the start.
class WebServerKey : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        if (!Peer.Running())
            GTEST_SKIP() << "the SSH peer of the fixture peer_ssh is not running";
        qputenv("QYR_ROOT", Dir.path().toLocal8Bit());
        StartRoot({QyrRegisterWebModule}, itClient);
        UseScriptedUi();
    }
    // Runs after a skipped SetUp too, where removing a variable that was never set does no harm.
    void TearDown() override { qunsetenv("QYR_ROOT"); }
    // The error of the connect line; empty when it passed.
    QString Connect()
    {
        try {
            Root->Execute(QStringLiteral("#sftp_connect host=127.0.0.1 prt=%1 usr=qyr pw=secret")
                              .arg(Peer.Port(QStringLiteral("port"))),
                          false);
        } catch (const EQyrError& e) {
            return e.message();
        }
        return QString();
    }

    qyrtest::PeerState Peer{QStringLiteral(QYR_SSH_PEER_STATE)};
    QTemporaryDir Dir;
};

}  // namespace

TEST_F(WebServerKey, NoRefusesAndYesStoresTheKeyForLaterConnects)
{
    QFile pub(Peer.Text(QStringLiteral("host_key")));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    const QByteArray line = pub.readAll().trimmed();
    // The fingerprint is the MD5 of the decoded key, the second field of the public key line. The
    // type and the comment do not enter it.
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromBase64(line.split(' ').value(1)),
                                                    QCryptographicHash::Md5).toHex();
    QString fingerprint;
    // Joins the 32 hex digits as 16 pairs, so "a1b2" becomes "a1:b2".
    for (int i = 0; i < md5.size(); i += 2)
        fingerprint += (i ? QStringLiteral(":") : QString()) + QString::fromLatin1(md5.mid(i, 2));
    const QString stored = Dir.filePath(QStringLiteral("key/127.0.0.1.hostkey"));

    // No answer has been prepared yet, and the question then counts as refused.
    EXPECT_TRUE(Connect().contains(QStringLiteral("server key of 127.0.0.1 not trusted")));
    ASSERT_EQ(Ui.ShownOf(QStringLiteral("key")).size(), 1);
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("key"))[0], QStringLiteral("Confirmation|Server is not autheticated yet.\r\nFingerprint for the server: ") +
                               fingerprint + QStringLiteral(".\r\nkey length: 256 bits.\r\nDo you trust the connection?"));
    EXPECT_FALSE(QFile::exists(stored));

    Ui.Answer(QStringLiteral("Y"));
    EXPECT_EQ(Connect(), QString());
    QFile key(stored);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // Only type and key are stored, without the comment that may follow them in the public key
    // file.
    EXPECT_EQ(key.readAll().trimmed(), line.split(' ').mid(0, 2).join(' '));
    EXPECT_EQ(Connect(), QString());   // known now: not asked again
    // One question was refused and one accepted; the third connect added none.
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("key")).size(), 2);
}
