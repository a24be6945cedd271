/*
 * Exercises the deciphering of stored passwords and the key stores behind it. A stored text is a
 * three-character key number followed by Base64; the decoded content is combined by exclusive-or
 * with the characters of the key of that number. DecipherSecret gets its key from a store passed
 * to it or, with one argument, from the process-wide store, which SetKeyStore or SetKeyStoreFile
 * installs. That store and the environment variable are shared by all tests in the process, so the
 * tests that set them clear them again at the end.
 */
#include "base/QyrError.h"
#include "base/QyrKeyStore.h"

#include "tests/base/QyrTestKeys.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

// Number 222 is left out on purpose: the tests use it as a number that is in range but has no key.
// A temporary from *TestStore() lives until the end of the full expression, so it outlasts the
// call it is passed to.
std::shared_ptr<const TQyrKeyStore> TestStore()
{
    return TQyrKeyStore::FromKeys({{111, Key111()}, {512, Key512()}});
}

// Returns the message of the EQyrError that f throws. The fixed text for a normal return makes a
// missing error show up as a plain mismatch; exceptions of other types pass through to the test
// framework.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQyrError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Decipher, ShortTextsAreEmptyWithoutTouchingTheStore)
{
    const TQyrKeyStore empty;
    // Six characters are still too short: "abcdef" gives an empty result although "abc" is no
    // number, and "999AAA" although the store holds no key 999. The length therefore decides
    // before number and key are looked at.
    for (const QString& s : {QString(), QStringLiteral("1"), QStringLiteral("abcdef"), QStringLiteral("999AAA")})
        EXPECT_EQ(DecipherSecret(s, empty), QString()) << s.toStdString();
    // Without a store a longer text is an error, as ProcessWideStore shows; a short one must still
    // come back empty.
    SetKeyStore(nullptr);
    EXPECT_EQ(DecipherSecret(QStringLiteral("xyz123")), QString());
}

TEST(Decipher, SevenCharactersAreOneBase64Quantum)
{
    // "111" + "QUJD" = the three enciphered bytes "ABC".
    const QString plain = DecipherSecret(QStringLiteral("111QUJD"), *TestStore());
    ASSERT_EQ(plain.size(), 3);
    // Exclusive-or undoes itself, so the expected character is the enciphered byte combined with
    // the key character at the same index.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plain.at(i).unicode(), char16_t(('A' + i) ^ Key111().at(i).unicode()));
}

TEST(Decipher, KeyRepeatsEveryThirtyCharacters)
{
    // 31 enciphered '@' characters: character 31 must use key character 1 again.
    const QByteArray enc(31, '@');
    // 31 bytes give 44 Base64 characters ending in "==", so padded input is covered here as well.
    const QString plain = DecipherSecret(QStringLiteral("111") + QString::fromLatin1(enc.toBase64()), *TestStore());
    ASSERT_EQ(plain.size(), 31);
    // Index 30 modulo 30 is 0, the first key character; index 29 is the last one before the key
    // starts again.
    EXPECT_EQ(plain.at(30).unicode(), char16_t('@' ^ Key111().at(0).unicode()));
    EXPECT_EQ(plain.at(29).unicode(), char16_t('@' ^ Key111().at(29).unicode()));
    EXPECT_EQ(plain.at(0), plain.at(30));
}

TEST(Decipher, RoundTripsWithEveryKeyAndNonAsciiText)
{
    const auto store = TestStore();
    // The 75 characters run past the key's end twice, at index 30 and at index 60.
    const QStringList plains = {QStringLiteral("geheim"), QStringLiteral("Pässwörd € mit Umlauten"),
                                QString(75, QLatin1Char('x')), QStringLiteral("a'b\"c;--")};
    for (int num : {111, 512})
        for (const QString& p : plains)
            EXPECT_EQ(DecipherSecret(Encipher(p, num, store->Key(num)), *store), p) << num << p.toStdString();
}

TEST(Decipher, BadStoredTextsGiveTheirErrors)
{
    const auto store = TestStore();
    struct Case
    {
        QString stored;
        QString error;
    };
    // The number is checked first, then the key, then the content. "-12" does parse as an integer
    // and fails on the range, as does 110, one below the lowest number 111. 222 passes the range
    // but has no key, hence the longer message. In the last Base64 case a complete quantum is
    // followed by a stray character, which must not be skipped.
    const Case cases[] = {
        {QStringLiteral("ab1QUJD"), QStringLiteral("'ab1' is not a valid integer value")},
        {QStringLiteral("x11QUJDQUJD"), QStringLiteral("'x11' is not a valid integer value")},
        {QStringLiteral("110QUJD"), QStringLiteral("Num out of range")},
        {QStringLiteral("000QUJD"), QStringLiteral("Num out of range")},
        {QStringLiteral("-12QUJD"), QStringLiteral("Num out of range")},
        {QStringLiteral("222QUJD"), QStringLiteral("Num out of range (no key 222 in the key store)")},
        {QStringLiteral("111QU*D"), QStringLiteral("stored password is not valid Base64")},
        {QStringLiteral("111QUJDö"), QStringLiteral("stored password is not valid Base64")},
        {QStringLiteral("111") + QString::fromLatin1(QByteArray("\xff\xfe").toBase64()),
         QStringLiteral("stored password is not valid UTF-8")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { DecipherSecret(c.stored, *store); }), c.error) << c.stored.toStdString();
}

TEST(Decipher, ProcessWideStore)
{
    SetKeyStore(nullptr);
    EXPECT_EQ(ErrorOf([] { DecipherSecret(QStringLiteral("111QUJD")); }),
              QStringLiteral("no key store for stored passwords: set QYR_KEYFILE or [SYS] KeyFile"));
    // The call with one argument now finds key 512 in the installed store.
    SetKeyStore(TestStore());
    EXPECT_EQ(DecipherSecret(Encipher(QStringLiteral("pw1234"), 512, Key512())), QStringLiteral("pw1234"));
    SetKeyStore(nullptr);
}

// Gives each test its own temporary directory, which QTemporaryDir deletes along with the fixture.
class KeyFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Builds a name inside the directory without creating anything, so it also serves for files
    // that must be missing.
    QString Path(const QString& name = QStringLiteral("keys")) const { return dir.filePath(name); }
};

TEST_F(KeyFile, LoadsKeysSkippingCommentsAndCrLf)
{
    // Mixes what an editor may leave behind: a byte order mark before the first comment, CRLF line
    // ends, a blank line and an indented ';' comment.
    ASSERT_TRUE(WriteKeyFile(Path(), "\xEF\xBB\xBF# keys\r\n\r\n111=" + Key111().toUtf8() +
                                         "\r\n ; x\r\n512=" + Key512().toUtf8() + "\r\n"));
    const auto store = TQyrKeyStore::LoadFromFile(Path());
    EXPECT_EQ(store->Count(), 2);
    EXPECT_EQ(store->Key(111), Key111());
    // A longer key is cut to its first 30 characters when loaded.
    EXPECT_EQ(store->Key(512), Key512().left(30));
    EXPECT_FALSE(store->Contains(222));
}

TEST_F(KeyFile, RefusesBadFilesAndKeepsThePreviousStore)
{
    ASSERT_TRUE(WriteKeyFile(Path(QStringLiteral("good")), StandardKeyFileText()));
    SetKeyStoreFile(Path(QStringLiteral("good")));
    // Kept to compare with the current store after each refused file.
    const auto before = CurrentKeyStore();
    ASSERT_TRUE(before);

    struct Case
    {
        QByteArray text;
        mode_t mode;
        QString error; // %1 = path
    };
    const Case cases[] = {
        {StandardKeyFileText(), 0640,
         QStringLiteral("key store file %1 is readable by group or others; allow the owner alone (chmod 600)")},
        {StandardKeyFileText(), 0604,
         QStringLiteral("key store file %1 is readable by group or others; allow the owner alone (chmod 600)")},
        {"111=" + Key111().left(29).toUtf8() + "\n", 0600,
         QStringLiteral("key store %1: key 111 is shorter than 30 characters")},
        {"111 " + Key111().toUtf8() + "\n", 0600,
         QStringLiteral("key store file %1: line 1 is not of the form NNN=key")},
        {"# c\n1111=" + Key111().toUtf8() + "\n", 0600,
         QStringLiteral("key store file %1: line 2 is not of the form NNN=key")},
        {"100=" + Key111().toUtf8() + "\n", 0600, QStringLiteral("key store %1: key number 100 is outside 111..999")},
        {"111=" + Key111().toUtf8() + "\n111=" + Key111().toUtf8() + "\n", 0600,
         QStringLiteral("key store file %1: key 111 is given twice")},
        {"# nothing\n", 0600, QStringLiteral("key store file holds no key: %1")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case keeps the mode and content of an earlier file out of the next one.
        const QString p = Path(QStringLiteral("bad%1").arg(++n));
        ASSERT_TRUE(WriteKeyFile(p, c.text, c.mode));
        EXPECT_EQ(ErrorOf([&] { SetKeyStoreFile(p); }), c.error.arg(p)) << n;
        EXPECT_EQ(CurrentKeyStore(), before) << n;
    }
    EXPECT_EQ(ErrorOf([&] { SetKeyStoreFile(Path(QStringLiteral("missing"))); }),
              QStringLiteral("key store file not found: %1").arg(Path(QStringLiteral("missing"))));
    EXPECT_EQ(ErrorOf([&] { SetKeyStoreFile(dir.path()); }),
              QStringLiteral("key store file is not a regular file: %1").arg(dir.path()));
    EXPECT_EQ(CurrentKeyStore(), before);
    // The remembered path stays with the good file too, so a refused file changes neither store
    // nor path.
    EXPECT_EQ(KeyStoreFile(), Path(QStringLiteral("good")));
    // An empty path removes the installed store.
    SetKeyStoreFile(QString());
    EXPECT_FALSE(CurrentKeyStore());
}

TEST_F(KeyFile, ErrorsNeverShowKeysOrSecrets)
{
    ASSERT_TRUE(WriteKeyFile(Path(), "111=" + Key111().left(29).toUtf8() + "\n"));
    const QString err = ErrorOf([&] { TQyrKeyStore::LoadFromFile(Path()); });
    EXPECT_FALSE(err.contains(Key111().left(29))) << err.toStdString();
    // The header says 222 though the text is enciphered with another key; the lookup of 222 fails
    // before that matters. mid(3) below is the Base64 part behind the number.
    const QString stored = Encipher(QStringLiteral("topsecret"), 222, Key111());
    const QString err2 = ErrorOf([&] { DecipherSecret(stored, *TestStore()); });
    EXPECT_FALSE(err2.contains(stored.mid(3))) << err2.toStdString();
}

TEST(KeyFileSetting, EnvironmentWinsAndRelativePathsFollowTheRoot)
{
    // A value inherited from the shell would win over the settings passed below.
    qunsetenv("QYR_KEYFILE");
    EXPECT_EQ(ResolveKeyStoreFile(QString(), QStringLiteral("/opt/qyr")), QString());
    // The root's trailing slash must not be doubled in the result.
    EXPECT_EQ(ResolveKeyStoreFile(QStringLiteral("conf/keys"), QStringLiteral("/opt/qyr/")),
              QStringLiteral("/opt/qyr/conf/keys"));
    EXPECT_EQ(ResolveKeyStoreFile(QStringLiteral("/etc/qyr/keys"), QStringLiteral("/opt/qyr")),
              QStringLiteral("/etc/qyr/keys"));
    qputenv("QYR_KEYFILE", "/run/secrets/qyr");
    EXPECT_EQ(ResolveKeyStoreFile(QStringLiteral("conf/keys"), QStringLiteral("/opt/qyr")),
              QStringLiteral("/run/secrets/qyr"));
    // Otherwise the variable would stay set for tests that run later in this process.
    qunsetenv("QYR_KEYFILE");
}
