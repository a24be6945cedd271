// FTP and FTPS in real QyrWorker runs against the loopback FTP peer (fixture
// peer_ftp): every keyword and function on plain, explicit, implicit and
// protected servers, the data channel's protection, and bad lines that end
// with a clear error and leave no partial local file.

#include "tests/apps/WorkerTransferEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

// Adds the FTP peer to the shared transfer environment. The peer runs outside the tests and
// outlives them, so files left on it by an earlier run may still be there.
class WorkerFtp : public WorkerTransfer
{
protected:
    // Without the peer the test is skipped before the base class builds its environment.
    void SetUp() override
    {
        if (!Peer.Running())
            GTEST_SKIP() << "the FTP peer of the fixture peer_ftp is not running";
        WorkerTransfer::SetUp();
    }
    // Builds the first line of a script. It ends with a line break, so further commands can be
    // appended directly. AServer picks the port, and with it the kind of server; AMore adds
    // options such as the TLS mode.
    QString Connect(const QString& AServer, const QString& AMore) const
    {
        return QStringLiteral("#ftp_connect host=127.0.0.1 prt=%1 usr=qyr pw=secret %2\n")
            .arg(Peer.Port(AServer))
            .arg(AMore);
    }
    PeerState Peer{QStringLiteral(QYR_FTP_PEER_STATE)};
};

}  // namespace

TEST_F(WorkerFtp, EveryKeywordOnPlainExplicitImplicitAndProtectedServers)
{
    // As 31 is odd, the pattern runs through all 256 byte values, zero and line ends included, so
    // a transfer that treats the data as text would change it.
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
        big += char(i * 31 % 256);
    // Holds a CR LF and a bare LF, so converting line ends in either direction would show. It is
    // also much shorter than big, which makes a leftover from the first upload visible.
    const QByteArray small = "kleiner\r\nInhalt\n";
    const QString bigFile = Local(QStringLiteral("big.bin"), big);
    const QString smallFile = Local(QStringLiteral("small.txt"), small);
    struct TCase
    {
        const char* Server;
        const char* Options;
    };
    // y is lower-cased and replaced; no y means TLS when offered.
    const TCase cases[] = {
        {"plain", "y=disable"},
        {"explicit", "isc=Y"},
        {"implicit", "y=$LOW(IMPLICIT) isc=Y"},
        {"protected", "y=Require isc=Y up=Y"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Server);
        const QString kind = QString::fromLatin1(c.Server);
        // The peer's root is a local folder, so results on the server are checked directly on disk
        // and not through FTP again.
        const QString remote = Peer.Text(QStringLiteral("root")) + QLatin1Char('/') + kind;
        QDir(remote).removeRecursively();   // a repeated run on the same peer starts afresh
        const QString out = Env->Dir.filePath(kind + QStringLiteral(".out"));
        // This file is there before the download with ie=Y, which must leave its content as it is.
        const QString kept = Local(kind + QStringLiteral(".kept"), "stays");
        // data.bin is uploaded twice, first big and then small, before it is renamed, so
        // renamed.bin must hold just the small file. The script then goes back up with y=UP, so
        // later names start with the folder. One listing asks for the folder in upper case and
        // must still find it. The last upload uses an absolute path.
        const QString code =
            Connect(kind, QString::fromLatin1(c.Options)) +
            QStringLiteral("#ftp_mkdir n=%1\n#ftp_chgdir n=%1\n"
                           "#ftp_upload src=%2 dst=data.bin\n#ftp_upload src=%3 dst=data.bin\n"
                           "#ftp_upload src=%3 dst=\"mit Leer.txt\"\n"
                           "#ftp_rename src=data.bin dst=renamed.bin\n"
                           "#ftp_upload src=%2 dst=gone.bin\n#ftp_delete fn=gone.bin\n"
                           "#ftp_mkdir n=empty\n#ftp_remdir n=empty\n"
                           "#log c=[$FTP_SIZE(renamed.bin)][$FTP_SIZE()][$FTP_LIST()][$FTP_LIST(.)]\n"
                           "#ftp_chgdir y=UP\n"
                           "#log c=[$FTP_LIST(%4)]\n#log c=[$FTP_LIST(%1,DET)]\n"
                           "#ftp_download src=%1/renamed.bin dst=%5\n"
                           "#ftp_download src=%1/renamed.bin dst=%6 ie=Y\n"
                           "#ftp_upload src=%2 dst=/%1/abs.bin\n"
                           "#ftp_disconnect")
                .arg(kind, bigFile, smallFile, kind.toUpper(), out, kept);
        const QString id = Run(code);
        // Stops at the first kind of server that fails and shows its error rows, since the checks
        // below would only fail as a consequence.
        ASSERT_EQ(Env->Run(id).Status, 7) << Texts(id, QStringLiteral("E")).join(u'\n').toStdString();
        EXPECT_EQ(ReadAll(remote + QStringLiteral("/renamed.bin")), small);   // replaced, not appended
        EXPECT_EQ(ReadAll(remote + QStringLiteral("/abs.bin")), big);
        EXPECT_EQ(ReadAll(remote + QStringLiteral("/mit Leer.txt")), small);
        EXPECT_FALSE(QFile::exists(remote + QStringLiteral("/gone.bin")));
        EXPECT_FALSE(QFile::exists(remote + QStringLiteral("/empty")));
        EXPECT_EQ(ReadAll(out), small);
        EXPECT_EQ(ReadAll(kept), QByteArray("stays"));
        const QStringList infos = Texts(id, QStringLiteral("I"));
        ASSERT_GE(infos.size(), 4) << infos.join(u'\n').toStdString();
        // Entry 0 is "End init". The small file has 16 bytes, so the line starts with [16]. A
        // missing parameter gives -1 or a text, not a script error. The listing has just two
        // names, as data.bin was renamed, gone.bin deleted and the folder "empty" removed by then;
        // abs.bin comes later.
        EXPECT_EQ(infos[1], QStringLiteral("[%1][-1][param 1 missing][mit Leer.txt\r\nrenamed.bin\r\n]   ").arg(small.size()))
            << infos[1].toStdString();
        EXPECT_EQ(infos[2], QStringLiteral("[mit Leer.txt\r\nrenamed.bin\r\n]   ")) << infos[2].toStdString();
        EXPECT_TRUE(infos[3].contains(QStringLiteral(" renamed.bin\r\n"))) << infos[3].toStdString();
        // The detailed form starts with the file's access rights, which sets it apart from the
        // plain list of names.
        EXPECT_TRUE(infos[3].startsWith(QStringLiteral("[-rw"))) << infos[3].toStdString();
        // isc=Y, and the passive mode that a protected data channel needs.
        EXPECT_EQ(Texts(id, QStringLiteral("W")).size(), kind == u"plain" ? 0 : kind == u"protected" ? 1 : 2)
            << Texts(id, QStringLiteral("W")).join(u'\n').toStdString();
    }
}

// A listing is a list of plain names a script may use as local file names:
// names with a folder part are left out, each with a "W"; "." and ".." go
// silently. Detailed lines are judged by the name at their end.
TEST_F(WorkerFtp, ListedNamesWithAFolderPartAreLeftOut)
{
    // Asks for the same folder in both forms, because the name has to be taken from the end of the
    // line in the detailed one.
    const QString id = Run(Connect(QStringLiteral("plain"), QStringLiteral("y=disable")) +
                           QStringLiteral("#log c=[$FTP_LIST(evil)]\n#log c=[$FTP_LIST(evil,det)]\n#ftp_disconnect"));
    // The three names cover a step up at the start, an absolute path, and steps up in the middle
    // of a path.
    ExpectPlainListing(id, QStringLiteral("$FTP_LIST"),
                       {QStringLiteral("../evil1.txt"), QStringLiteral("/tmp/evil2.txt"), QStringLiteral("a/../../evil3.txt")});
}

TEST_F(WorkerFtp, AClearDataChannelWorksUnlessTheServerRequiresProtection)
{
    const QString file = Local(QStringLiteral("c.txt"), "clear");
    // crpt=N leaves the data channel unencrypted while y=require still demands TLS for the login
    // and the commands.
    const QString id = Run(Connect(QStringLiteral("explicit"), QStringLiteral("y=require crpt=N isc=Y")) +
                           QStringLiteral("#ftp_upload src=%1 dst=clear.txt").arg(file));
    EXPECT_EQ(Env->Run(id).Status, 7) << Texts(id, QStringLiteral("E")).join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(Peer.Text(QStringLiteral("root")) + QStringLiteral("/clear.txt")), QByteArray("clear"));
    // The same options on a server that insists on protection. Connecting still works, and the
    // refusal comes only with the first transfer, which is why the error names "#ftp_upload".
    const QString error = ErrorOf(Connect(QStringLiteral("protected"), QStringLiteral("y=require crpt=N isc=Y")) +
                                  QStringLiteral("#ftp_upload src=%1 dst=refused.txt").arg(file));
    // The script gave a relative name, but the message shows the full path on the server.
    EXPECT_TRUE(error.contains(QStringLiteral("#ftp_upload - upload to /refused.txt"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("SSL/TLS required on the data channel"))) << error.toStdString();
}

TEST_F(WorkerFtp, BadLinesEndWithAClearErrorAndNoPartialFile)
{
    // Target of the downloads that fail. It must not exist at the end, not even empty.
    const QString dst = Env->Dir.filePath(QStringLiteral("never.bin"));
    const QString old = Local(QStringLiteral("old.bin"), "old content");
    const QString plain = Connect(QStringLiteral("plain"), QStringLiteral("y=disable"));
    // Each pair holds a script and a part of the error expected from it. The line break in fn must
    // be refused before sending, as it would end the FTP command and make "DELE b" a second one.
    // The implicit server is used here without isc=Y, so its certificate is checked and the
    // connection fails, while the same server works with isc=Y in the tests above.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("#ftp_upload src=a dst=b"), QStringLiteral("#ftp_upload - no FTP connection: #ftp_connect must come first")},
        {QStringLiteral("#log c=$FTP_LIST(x)"), QStringLiteral("$FTP_LIST - no FTP connection")},
        // The transfer's own reason, in passive and active mode, not a note
        // libcurl made on the way.
        {plain + QStringLiteral("#ftp_download src=missing.bin dst=%1").arg(dst),
         QStringLiteral("#ftp_download - download of /missing.bin: Remote file not found (server: 550 ")},
        {Connect(QStringLiteral("plain"), QStringLiteral("y=disable up=N")) +
             QStringLiteral("#ftp_download src=missing.bin dst=%1").arg(dst),
         QStringLiteral("#ftp_download - download of /missing.bin: Remote file not found (server: 550 ")},
        {plain + QStringLiteral("#ftp_upload src=%1/none.txt dst=x").arg(Env->Dir.path()),
         QStringLiteral("#ftp_upload - cannot read %1/none.txt").arg(Env->Dir.path())},
        {plain + QStringLiteral("#ftp_delete fn=\"a$CHR(13)$CHR(10)DELE b\""),
         QStringLiteral("#ftp_delete - line break in fn refused")},
        {plain + QStringLiteral("#ftp_chgdir n=nowhere"), QStringLiteral("#ftp_chgdir - CWD: ")},
        {QStringLiteral("#ftp_connect host=127.0.0.1 prt=%1 usr=qyr pw=wrong y=disable").arg(Peer.Port(QStringLiteral("plain"))),
         QStringLiteral("#ftp_connect - connect to 127.0.0.1: ")},
        {Connect(QStringLiteral("plain"), QStringLiteral("y=require")), QStringLiteral("#ftp_connect - connect to 127.0.0.1: ")},
        {Connect(QStringLiteral("implicit"), QStringLiteral("y=implicit")), QStringLiteral("certificate")},
        // The server breaks off: the earlier file under that name stays as it was.
        {plain + QStringLiteral("#ftp_download src=/drop.bin dst=%1").arg(old), QStringLiteral("#ftp_download - download of /drop.bin: ")},
    };
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(code.toStdString());
        const QString error = ErrorOf(code);
        EXPECT_TRUE(error.contains(message)) << error.toStdString();
        // The password stands in the connect line of most scripts and must not turn up in an error
        // text.
        EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("inet_ntop"))) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dst));
    // A download that breaks off must not touch the file already there, so new data may take its
    // name only once it is complete.
    EXPECT_EQ(ReadAll(old), QByteArray("old content"));
    // Looks for leftovers with something added to the name, such as a temporary file. "old.bin?*"
    // asks for at least one more character, so old.bin itself, which has to stay, isn't counted.
    EXPECT_EQ(QDir(Env->Dir.path()).entryList({QStringLiteral("never.bin*"), QStringLiteral("old.bin?*")},
                                             QDir::Files | QDir::Hidden).size(), 0);
}

