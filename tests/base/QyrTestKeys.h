#pragma once
// Test-only helpers for stored passwords: the programs can only decipher, so
// the tests carry their own encipher routine and make their own keys.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <sys/stat.h>

namespace qyrtest {

// Keys are made afresh for every test run, so none is ever committed:
// key 111 of printable ASCII, key 512 longer than 30 characters and with
// characters beyond Latin-1.
inline QString RandomKey(int length, const QString& alphabet)
{
    QString key;
    for (int i = 0; i < length; ++i)
        key += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    return key;
}
inline const QString& Key111()
{
    static const QString key =
        RandomKey(30, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#%&*+-/<>?@"));
    return key;
}
inline const QString& Key512()
{
    static const QString key = RandomKey(34, QStringLiteral("abcdefäöüßÄÖÜ€αβγ—0123456789"));
    return key;
}

// The stored form: three digits, then Base64 of the UTF-8 form of the
// characters XORed with the key (repeating every 30 characters).
inline QString Encipher(const QString& plain, int num, const QString& key)
{
    QString enc = plain;
    for (qsizetype i = 0; i < enc.size(); ++i)
        enc[i] = QChar(char16_t(enc.at(i).unicode() ^ key.at(i % 30).unicode()));
    return QStringLiteral("%1").arg(num, 3, 10, QLatin1Char('0')) + QString::fromLatin1(enc.toUtf8().toBase64());
}

// Writes a key store file with the given text and mode; true on success.
inline bool WriteKeyFile(const QString& path, const QByteArray& text, mode_t mode = 0600)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text);
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

inline QByteArray StandardKeyFileText()
{
    return "# test keys\n111=" + Key111().toUtf8() + "\n; another\n512=" + Key512().toUtf8() + "\n";
}

} // namespace qyrtest
