// SFTP in real QyrWorker runs against the loopback SSH peer (fixture
// peer_ssh): password and key logins, every keyword and function, server
// keys unknown, stored, changed or accepted unchecked, the key exchange the
// peer sees, and bad lines.

#include "tests/apps/WorkerTransferEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

// Fixture that gives the worker's key folder the files a login needs and compares the run with the
// peer's side: its served folder, its keys and its log of key exchanges.
class WorkerSftp : public WorkerTransfer
{
protected:
    void SetUp() override
    {
        if (!Peer.Running())
            GTEST_SKIP() << "the SSH peer of the fixture peer_ssh is not running";
        // The base class comes first because KeyFolder() reads Env, which this method does not set
        // itself.
        WorkerTransfer::SetUp();
        QDir().mkpath(KeyFolder());
    }
    QString KeyFolder() const { return Env->Root() + QStringLiteral("/key"); }
    QString HostKeyFile() const { return KeyFolder() + QStringLiteral("/127.0.0.1.hostkey"); }
    void StoreHostKey(const QString& APeerFile) const
    {
        // QFile::copy does not overwrite, so without the removal an earlier key would stay in
        // place and the test would run with the wrong one.
        QFile::remove(HostKeyFile());
        QFile::copy(Peer.Text(APeerFile), HostKeyFile());
    }
    QString Connect(const QString& AMore = QStringLiteral("pw=secret")) const
    {
        // Ends with a line break so that further lines can follow. The default logs in by
        // password; other callers replace that part with a key login or add av and kea.
        return QStringLiteral("#sftp_connect host=127.0.0.1 prt=%1 usr=qyr %2\n").arg(Peer.Port(QStringLiteral("port"))).arg(AMore);
    }
    // The MD5 fingerprint of the peer's server key, as the module writes it.
    QString HostMd5() const
    {
        // The second field of the public key file is the key in Base64, and the fingerprint is
        // taken over the decoded bytes, not over the text.
        const QByteArray blob = QByteArray::fromBase64(ReadAll(Peer.Text(QStringLiteral("host_key"))).split(' ').value(1));
        const QByteArray hex = QCryptographicHash::hash(blob, QCryptographicHash::Md5).toHex();
        QStringList pairs;
        // Splits the 32 hex digits into 16 pairs, so that "ab12..." becomes "ab:12:...".
        for (int i = 0; i < hex.size(); i += 2)
            pairs << QString::fromLatin1(hex.mid(i, 2));
        return pairs.join(u':');
    }
    // The exchanges the peer has chosen so far, one per connection.
    QStringList KexLog() const
    {
        // Read anew on each call, so a caller can note the size before a run and look only at what
        // was added since.
        return QString::fromLatin1(ReadAll(Peer.Text(QStringLiteral("kex_log")))).split(u'\n', Qt::SkipEmptyParts);
    }
    PeerState Peer{QStringLiteral(QYR_SSH_PEER_STATE)};
};

}  // namespace

TEST_F(WorkerSftp, PasswordAndKeyLoginsAndEveryKeyword)
{
    // Needed before the first connect, because a server key that is not stored is refused.
    StoreHostKey(QStringLiteral("host_key"));
    // Copied under the name "client", which the second login passes as private=client.
    QFile::copy(Peer.Text(QStringLiteral("client_key")), KeyFolder() + QStringLiteral("/client"));
    // 300000 bytes are far more than one SFTP data packet usually holds, so the transfer has to be
    // split, and the repeating pattern contains every byte value.
    QByteArray big;
    for (int i = 0; i < 300000; ++i)
        big += char(i * 13 % 256);
    // Five bytes, so an upload that wrongly replaced data.bin would show in both size and content.
    // The same length is expected as [5] after the key login.
    const QByteArray small = "klein";
    const QString bigFile = Local(QStringLiteral("big.bin"), big);
    const QString smallFile = Local(QStringLiteral("small.txt"), small);
    const QString out = Env->Dir.filePath(QStringLiteral("out.bin"));
    // Exists before the run, so the download with ie=Y has to leave it alone.
    const QString kept = Local(QStringLiteral("kept.txt"), "stays");
    // The second upload to data.bin carries ie=Y and must not replace the first. Each removal acts
    // on something the script has just created. The sizes and listings after #sftp_chgdir still
    // use paths beginning with dir/, and they are expected to be found. A second connection then
    // repeats a query with the key login.
    const QString code =
        Connect() +
        QStringLiteral("#sftp_mkdir n=dir\n"
                       "#sftp_upload src=%1 dst=dir/data.bin\n#sftp_upload src=%2 dst=dir/data.bin ie=Y\n"
                       "#sftp_upload src=%2 dst=dir/small.txt\n#sftp_rename src=dir/small.txt dst=dir/renamed.txt\n"
                       "#sftp_upload src=%2 dst=dir/gone.txt\n#sftp_delete fn=dir/gone.txt\n"
                       "#sftp_mkdir n=empty\n#sftp_remdir n=empty\n#sftp_chgdir n=dir\n"
                       "#log c=[$SFTP_SIZE(dir/data.bin)][$SFTP_SIZE()][$SFTP_LIST()]\n"
                       "#log c=[$SFTP_LIST(dir)]\n#log c=[$SFTP_LIST(dir,det)]\n#log c=[$SFTP_LIST(dir,DET)]\n"
                       "#sftp_download src=dir/data.bin dst=%3\n#sftp_download src=dir/renamed.txt dst=%4 ie=Y\n"
                       "#sftp_disconnect\n")
            .arg(bigFile, smallFile, out, kept) +
        Connect(QStringLiteral("y=PK private=client")) +
        QStringLiteral("#log c=[$SFTP_SIZE(dir/renamed.txt)]\n#sftp_disconnect");
    const QString id = Run(code);
    ASSERT_EQ(Env->Run(id).Status, 7) << Texts(id, QStringLiteral("E")).join(u'\n').toStdString();
    // The results are read straight from the folder the peer serves, so they do not depend on the
    // module's own functions.
    const QString root = Peer.Text(QStringLiteral("root"));
    EXPECT_EQ(ReadAll(root + QStringLiteral("/dir/data.bin")), big);   // ie=Y kept it
    EXPECT_EQ(ReadAll(root + QStringLiteral("/dir/renamed.txt")), small);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/dir/gone.txt")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/empty")));
    EXPECT_EQ(ReadAll(out), big);
    EXPECT_EQ(ReadAll(kept), QByteArray("stays"));
    const QStringList infos = Texts(id, QStringLiteral("I"));
    const QString all = infos.join(u'\n');
    // Guards the fixed indexes below: infos[1] to infos[5] are the five #log lines in script
    // order.
    ASSERT_GE(infos.size(), 6) << all.toStdString();
    // The known size, then -1 for a size without a name, then the text that a listing without a
    // folder returns.
    EXPECT_EQ(infos[1], QStringLiteral("[300000][-1][param 1 missing]   ")) << all.toStdString();
    // Cuts out what stands between the brackets: for "[a\r\nb\r\n]" the closing one is at index 7,
    // so 6 characters are taken. The dot entries are removed and the rest sorted, because a server
    // may list names in any order.
    QStringList names = infos[2].mid(1, infos[2].indexOf(u']') - 1).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    names.removeAll(QStringLiteral("."));
    names.removeAll(QStringLiteral(".."));
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("data.bin"), QStringLiteral("renamed.txt")})) << all.toStdString();
    // The server's listing lines (the log keeps only the start of long texts).
    EXPECT_TRUE(infos[3].contains(QRegularExpression(QStringLiteral("(^\\[|\r\n)-rw\\S+ .* 300000 .* data\\.bin\r\n"))))
        << all.toStdString();
    EXPECT_EQ(infos[4], infos[2]);   // "DET" is not "det": names only
    EXPECT_EQ(infos[5], QStringLiteral("[5]   ")) << all.toStdString();
    // A server key that matches the stored one must not cause a warning.
    EXPECT_TRUE(Texts(id, QStringLiteral("W")).isEmpty());
}

// A listing is a list of plain names a script may use as local file names:
// names with a folder part are left out, each with a "W"; "." and ".." (the
// folder and its parent) go silently.
TEST_F(WorkerSftp, ListedNamesWithAFolderPartAreLeftOut)
{
    StoreHostKey(QStringLiteral("host_key"));
    const QString id = Run(Connect() + QStringLiteral("#log c=[$SFTP_LIST(evil)]\n#log c=[$SFTP_LIST(evil,det)]\n"
                                                      "#sftp_disconnect"));
    // These are the names that must be missing from the listing, with and without det: one that
    // climbs to the parent, one absolute path and one with backslashes.
    ExpectPlainListing(id, QStringLiteral("$SFTP_LIST"),
                       {QStringLiteral("../evil1.txt"), QStringLiteral("/tmp/evil2.txt"), QStringLiteral("a\\..\\evil3.txt")});
}

TEST_F(WorkerSftp, ServerKeysUnknownChangedOrAcceptedUnchecked)
{
    const QString list = QStringLiteral("#log c=[$SFTP_LIST(.)]");
    // Unknown: fails with the host and the fingerprint, stores nothing.
    QString error = ErrorOf(Connect() + list);
    EXPECT_TRUE(error.contains(QStringLiteral("#sftp_connect - unknown server key of 127.0.0.1, not trusted: ssh-ed25519 ") +
                               HostMd5()))
        << error.toStdString();
    // If the refused key had been stored, the next run would accept it without a question.
    EXPECT_FALSE(QFile::exists(HostKeyFile()));
    // Changed: a stored key of another server fails the same way.
    StoreHostKey(QStringLiteral("other_key"));
    error = ErrorOf(Connect() + list);
    EXPECT_TRUE(error.contains(QStringLiteral("server key of 127.0.0.1 does not match the stored key"))) << error.toStdString();
    EXPECT_TRUE(error.contains(HostMd5())) << error.toStdString();
    // av=Y: any key, with a warning naming host and fingerprint, and none stored.
    QFile::remove(HostKeyFile());
    // Starts with no stored key, so the last check of this test can tell that av=Y did not write
    // one.
    const QString id = Run(Connect(QStringLiteral("pw=secret av=Y")) + list);
    EXPECT_EQ(Env->Run(id).Status, 7) << Texts(id, QStringLiteral("E")).join(u'\n').toStdString();
    const QStringList warnings = Texts(id, QStringLiteral("W"));
    // Guards warnings[0] and also rules out a second warning for the same connection.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("server key of 127.0.0.1 accepted unchecked (av=Y): ssh-ed25519 ") + HostMd5()))
        << warnings[0].toStdString();
    EXPECT_FALSE(QFile::exists(HostKeyFile()));
}

TEST_F(WorkerSftp, TheKeyExchangeParameterSelectsWhatThePeerSees)
{
    StoreHostKey(QStringLiteral("host_key"));
    // Pairs of the kea value and the exchange the peer must report. With a list the first entry
    // that both sides support wins, here nistp384. "Standard" is no exchange name itself and must
    // lead to curve25519-sha256.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("diffie-hellman-group14-sha256"), QStringLiteral("diffie-hellman-group14-sha256")},
        {QStringLiteral("ecdh-sha2-nistp384,ecdh-sha2-nistp256"), QStringLiteral("ecdh-sha2-nistp384")},
        {QStringLiteral("Standard"), QStringLiteral("curve25519-sha256")},
    };
    for (const auto& [kea, seen] : cases) {
        // Other tests may connect meanwhile: look among the connections of this run.
        const qsizetype before = KexLog().size();
        const QString id = Run(Connect(QStringLiteral("pw=secret kea=") + kea) + QStringLiteral("#sftp_disconnect"));
        EXPECT_EQ(Env->Run(id).Status, 7) << Texts(id, QStringLiteral("E")).join(u'\n').toStdString();
        // Looks only behind the entries counted before the run, and with contains() because other
        // connections may have added their own in between.
        EXPECT_TRUE(KexLog().mid(before).contains(seen)) << kea.toStdString() << ": " << KexLog().join(u' ').toStdString();
    }
}

TEST_F(WorkerSftp, BadLinesEndWithAClearErrorAndNoPartialFile)
{
    StoreHostKey(QStringLiteral("host_key"));
    // Target of the failing download; neither this file nor a partial one may be left at the end.
    const QString dst = Env->Dir.filePath(QStringLiteral("never.bin"));
    // Pairs of a script and a part of its error. The first two have no session at all, the others
    // fail at the key, the login, the exchange, the connection or a single command. Where only a
    // prefix such as "#sftp_connect - " is given, the rest of the message is left open.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("#sftp_upload src=a dst=b"), QStringLiteral("#sftp_upload - no SFTP session: #sftp_connect must come first")},
        {QStringLiteral("#log c=$SFTP_SIZE(x)"), QStringLiteral("$SFTP_SIZE - no SFTP session")},
        {Connect(QStringLiteral("y=pk private=../client")),
         QStringLiteral("#sftp_connect - private key name must be a plain file name inside the key folder: ../client")},
        {Connect(QStringLiteral("y=pk private=missing")), QStringLiteral("Private key can not be empty")},
        {Connect(QStringLiteral("pw=wrong")), QStringLiteral("#sftp_connect - SSH login of qyr refused")},
        {Connect() + QStringLiteral("#sftp_download src=missing.bin dst=%1").arg(dst),
         QStringLiteral("#sftp_download - cannot open missing.bin: no such file")},
        {Connect() + QStringLiteral("#sftp_delete fn=\"a$CHR(10)b\""), QStringLiteral("#sftp_delete - line break in fn refused")},
        {Connect(QStringLiteral("pw=secret kea=no-such-exchange")), QStringLiteral("#sftp_connect - ")},
        {QStringLiteral("#sftp_connect host=127.0.0.1 prt=%1 usr=qyr pw=secret").arg(PeerState::ClosedPort()),
         QStringLiteral("#sftp_connect - SSH connect failed (127.0.0.1:")},
    };
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(code.toStdString());
        const QString error = ErrorOf(code);
        EXPECT_TRUE(error.contains(message)) << error.toStdString();
        // Checked for every case, since most of the scripts contain the password and an error
        // could repeat the line it came from.
        EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dst));
    // The pattern also finds names that merely begin with never.bin, hidden ones included, so a
    // partial file with an added ending would be noticed.
    EXPECT_EQ(QDir(Env->Dir.path()).entryList({QStringLiteral("never.bin*")}, QDir::Files | QDir::Hidden).size(), 0);
}
