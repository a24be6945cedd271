#pragma once
// Stored passwords: the settings files and script lines carry passwords in an
// enciphered form made outside the system; DecipherSecret turns them back into
// the plain password right before it is handed to a connection or client.
//
// Stored form: three decimal digits (the key number, 111..999), then Base64 of
// the UTF-8 form of the enciphered characters. Each enciphered UTF-16 code unit
// is XORed with the key's code unit ((i-1) mod 30)+1; only the first 30
// characters of a key are used.
//
// The keys live in a key store file, never in the repository or the programs:
//   - the environment variable QYR_KEYFILE names it; otherwise
//   - the key KeyFile of section [SYS] of the shared settings file
//     (a relative path is taken from the program folder).
// File format (UTF-8): one key a line, "NNN=keytext" with NNN from 111 to 999;
// empty lines and lines starting with '#' or ';' are ignored; the key text is
// taken as it stands after the first '='. Loading refuses (EQyrError) a missing
// or unreadable file, a file that group or others may read (like ssh: chmod
// 600), a malformed line, a number outside 111..999, a duplicate number and a
// key shorter than 30 characters. Keys are never logged or put into messages.
//
// Every function here may be called from any thread.

#include <QHash>
#include <QString>

#include <memory>

class TQyrKeyStore
{
public:
    // Reads and checks a key store file; throws EQyrError naming the file and
    // the fault (never the key text).
    static std::shared_ptr<const TQyrKeyStore> LoadFromFile(const QString& path);
    // Builds a store from number → key pairs with the same checks as the file
    // (tests, tools). Throws EQyrError on a short key or a bad number.
    static std::shared_ptr<const TQyrKeyStore> FromKeys(const QHash<int, QString>& keys,
                                                        const QString& origin = QString());

    bool Contains(int num) const { return FKeys.contains(num); }
    // The first 30 characters of key num; empty when absent.
    QString Key(int num) const { return FKeys.value(num); }
    int Count() const { return FKeys.size(); }
    QString Origin() const { return FOrigin; }

    static constexpr int KeyLength = 30;
    static constexpr int MinNum = 111;
    static constexpr int MaxNum = 999;

private:
    QHash<int, QString> FKeys;
    QString FOrigin;
};

// Refuses (EQyrError naming AWhat and the path, never the contents) a file
// that is missing, not a regular file, or readable by group or others: files
// that hold secrets must be readable by their owner alone (chmod 600).
void CheckOwnerOnlyFile(const QString& APath, const QString& AWhat);

// The key store file the settings name: QYR_KEYFILE when set and not empty,
// else settingValue ([SYS] KeyFile); a relative path is resolved against root
// (the program folder). Empty when neither names a file.
QString ResolveKeyStoreFile(const QString& settingValue, const QString& root);

// The process-wide key store. SetKeyStoreFile names the file and loads it at
// once (throws EQyrError on any fault of the file and keeps the previous
// store); an empty path clears the store. SetKeyStore installs a store directly
// (tests). KeyStoreFile gives the configured path.
void SetKeyStoreFile(const QString& path);
void SetKeyStore(std::shared_ptr<const TQyrKeyStore> store);
std::shared_ptr<const TQyrKeyStore> CurrentKeyStore();
QString KeyStoreFile();

// DecipherSecret with the process-wide key store.
//  - 6 characters or fewer (the empty text included): the empty text, the key
//    store is not consulted;
//  - first three characters not an integer: the integer-conversion error
//    ("'abc' is not a valid integer value");
//  - key number not in the store (outside 111..999 or missing): "Num out of range";
//  - no key store configured: an error saying how to configure it;
//  - enciphered part not valid Base64 or not valid UTF-8: an error saying so.
// All errors are EQyrError; no error text contains the stored or plain text.
QString DecipherSecret(const QString& stored);
QString DecipherSecret(const QString& stored, const TQyrKeyStore& keys);
