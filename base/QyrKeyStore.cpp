/*
 * Turns enciphered stored passwords back into plain text with keys read from a file.
 * ResolveKeyStoreFile picks the path, SetKeyStoreFile loads it through LoadFromFile, and FromKeys
 * makes the finished store that DecipherSecret reads. A store is handed out as a shared pointer to
 * const, so readers use it without a lock; the mutex covers only the swap of the process-wide
 * pointer and its path. One of the two setters has to install a store before the one-argument
 * DecipherSecret can decipher anything.
 */
#include "base/QyrKeyStore.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringConverter>
#include <QStringList>

#include <sys/stat.h>

namespace {

// Guards the two variables below, which change together so that the path matches the store in use.
QMutex gKeyMutex;
std::shared_ptr<const TQyrKeyStore> gKeyStore;
QString gKeyStoreFile;

QString Where(const QString& origin)
{
    return origin.isEmpty() ? QStringLiteral("key store") : QStringLiteral("key store %1").arg(origin);
}

void CheckKey(int num, const QString& key, const QString& origin)
{
    if (num < TQyrKeyStore::MinNum || num > TQyrKeyStore::MaxNum)
        throw EQyrError(QStringLiteral("%1: key number %2 is outside %3..%4")
                            .arg(Where(origin))
                            .arg(num)
                            .arg(TQyrKeyStore::MinNum)
                            .arg(TQyrKeyStore::MaxNum));
    if (key.size() < TQyrKeyStore::KeyLength)
        throw EQyrError(QStringLiteral("%1: key %2 is shorter than %3 characters")
                            .arg(Where(origin))
                            .arg(num)
                            .arg(TQyrKeyStore::KeyLength));
}

// Characters 1 to 3 as an integer, with the usual conversion error for
// anything that is not one.
int KeyNumber(const QString& stored)
{
    // Shorter text yields fewer characters here; both DecipherSecret overloads return before this
    // call unless there are at least seven.
    return StrToInt(stored.left(3));
}

} // namespace

std::shared_ptr<const TQyrKeyStore> TQyrKeyStore::FromKeys(const QHash<int, QString>& keys, const QString& origin)
{
    // Filled while still private to this call: if a key fails its check, the exception discards
    // the half-built store.
    auto store = std::make_shared<TQyrKeyStore>();
    store->FOrigin = origin;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        CheckKey(it.key(), it.value(), origin);
        // Cutting to 30 characters after the length check gives every stored key exactly 30, which
        // the XOR loop in DecipherSecret relies on for its index.
        store->FKeys.insert(it.key(), it.value().left(KeyLength));
    }
    return store;
}

void CheckOwnerOnlyFile(const QString& APath, const QString& AWhat)
{
    const QByteArray native = QFile::encodeName(APath);
    struct stat st
    {};
    // stat follows symbolic links, so the type and mode tested below are those of the target.
    if (::stat(native.constData(), &st) != 0)
        throw EQyrError(QStringLiteral("%1 not found: %2").arg(AWhat, APath));
    if (!S_ISREG(st.st_mode))
        throw EQyrError(QStringLiteral("%1 is not a regular file: %2").arg(AWhat, APath));
    // Like ssh with a private key: a file with secrets that others can read is refused.
    if (st.st_mode & (S_IRGRP | S_IROTH))
        throw EQyrError(QStringLiteral("%1 %2 is readable by group or others; "
                                       "allow the owner alone (chmod 600)")
                            .arg(AWhat, APath));
}

std::shared_ptr<const TQyrKeyStore> TQyrKeyStore::LoadFromFile(const QString& path)
{
    if (path.isEmpty())
        throw EQyrError(QStringLiteral("key store file not configured (set QYR_KEYFILE or [SYS] KeyFile)"));
    CheckOwnerOnlyFile(path, QStringLiteral("key store file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("key store file cannot be read: %1 (%2)").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EQyrError(QStringLiteral("key store file is not valid UTF-8: %1").arg(path));
    // A mark left in place would become part of the first line: "111=..." would have a
    // four-character number and be refused.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QHash<int, QString> keys;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // With CRLF line ends the '\r' would otherwise count as key text, and a key of 29
        // characters would pass as 30.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString probe = line.trimmed();
        if (probe.isEmpty() || probe.startsWith(QLatin1Char('#')) || probe.startsWith(QLatin1Char(';')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const QString numText = eq < 0 ? QString() : line.left(eq).trimmed();
        const int num = numText.toInt(&ok, 10);
        // The size test refuses "0111", which would parse as 111.
        if (eq < 0 || !ok || numText.size() != 3)
            throw EQyrError(
                QStringLiteral("key store file %1: line %2 is not of the form NNN=key").arg(path).arg(i + 1));
        // Refused because insert would silently replace the earlier key.
        if (keys.contains(num))
            throw EQyrError(QStringLiteral("key store file %1: key %2 is given twice").arg(path).arg(num));
        // Cut from the untrimmed line, since spaces at either end belong to the key and count
        // towards its length.
        const QString key = line.mid(eq + 1);
        CheckKey(num, key, path);
        keys.insert(num, key);
    }
    if (keys.isEmpty())
        throw EQyrError(QStringLiteral("key store file holds no key: %1").arg(path));
    return FromKeys(keys, path);
}

QString ResolveKeyStoreFile(const QString& settingValue, const QString& root)
{
    QString path = qEnvironmentVariable("QYR_KEYFILE");
    if (path.isEmpty())
        path = settingValue.trimmed();
    if (path.isEmpty())
        return QString();
    // With root "/opt/app", "conf/keys.txt" becomes "/opt/app/conf/keys.txt"; with an empty root
    // it stays relative.
    if (QDir::isRelativePath(path) && !root.isEmpty())
        path = QDir(root).filePath(path);
    return QDir::cleanPath(path);
}

void SetKeyStoreFile(const QString& path)
{
    // Loaded before the lock is taken: a failing file leaves the current store untouched, and
    // readers do not wait for the disk.
    std::shared_ptr<const TQyrKeyStore> store;
    if (!path.isEmpty())
        store = TQyrKeyStore::LoadFromFile(path);
    QMutexLocker lock(&gKeyMutex);
    gKeyStore = std::move(store);
    gKeyStoreFile = path;
}

void SetKeyStore(std::shared_ptr<const TQyrKeyStore> store)
{
    QMutexLocker lock(&gKeyMutex);
    // The origin must be read before the move below empties the pointer.
    gKeyStoreFile = store ? store->Origin() : QString();
    gKeyStore = std::move(store);
}

std::shared_ptr<const TQyrKeyStore> CurrentKeyStore()
{
    QMutexLocker lock(&gKeyMutex);
    // The copied pointer keeps this store alive for the caller even if another thread installs a
    // new one meanwhile.
    return gKeyStore;
}

QString KeyStoreFile()
{
    QMutexLocker lock(&gKeyMutex);
    return gKeyStoreFile;
}

QString DecipherSecret(const QString& stored)
{
    // After three digits, at most three characters remain, fewer than one padded Base64 group of
    // four.
    if (stored.size() <= 6)
        return QString();
    const auto store = CurrentKeyStore();
    if (!store) {
        KeyNumber(stored); // a malformed prefix reports as such before the missing store
        throw EQyrError(QStringLiteral("no key store for stored passwords: set QYR_KEYFILE or [SYS] KeyFile"));
    }
    return DecipherSecret(stored, *store);
}

QString DecipherSecret(const QString& stored, const TQyrKeyStore& keys)
{
    if (stored.size() <= 6)
        return QString();
    const int num = KeyNumber(stored);
    if (num < TQyrKeyStore::MinNum || num > TQyrKeyStore::MaxNum)
        throw EQyrError(QStringLiteral("Num out of range"));
    if (!keys.Contains(num))
        throw EQyrError(QStringLiteral("Num out of range (no key %1 in the key store)").arg(num));
    const QString key = keys.Key(num);

    // Characters outside Latin-1 become '?', which is no Base64 character either.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EQyrError(QStringLiteral("stored password is not valid Base64"));
    // A leading U+FEFF is an enciphered character like any other.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*decoded);
    if (decoder.hasError())
        throw EQyrError(QStringLiteral("stored password is not valid UTF-8"));

    // XOR is its own inverse: plain 'A' (0x41) under key character 'k' (0x6B) is stored as 0x2A,
    // and 0x2A ^ 0x6B gives 0x41 again. Index 30 starts over at key character 0.
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(text.at(i).unicode() ^ key.at(i % TQyrKeyStore::KeyLength).unicode()));
    return text;
}
