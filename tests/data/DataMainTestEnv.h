#pragma once
// A throw-away program folder and per-user folder for data-module tests:
// QYR_ROOT and XDG_CONFIG_HOME point into a temporary folder, which also holds
// a key store made for the test.

#include "base/QyrError.h"
#include "data/DataMain.h"
#include "base/QyrKeyStore.h"

#include "tests/base/QyrTestKeys.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace qyrtest {

class DataMainEnv
{
public:
    DataMainEnv()
    {
        QDir().mkpath(Root());
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        qputenv("QYR_ROOT", Root().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qunsetenv("QYR_KEYFILE");
        WriteKeyFile(KeyFile(), StandardKeyFileText());
        SetKeyStore(nullptr);
        SetProcessInterType(TQyrInterType::itSrvProc);
    }
    ~DataMainEnv()
    {
        SetKeyStore(nullptr);
        SetProcessInterType(TQyrInterType::itClient);
        qunsetenv("QYR_ROOT");
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString Root() const { return dir.filePath(QStringLiteral("prog")); }
    QString RootFile(const QString& name) const { return Root() + QLatin1Char('/') + name; }
    QString KeyFile() const { return dir.filePath(QStringLiteral("keys.txt")); }
    QString UserFolder(const QString& program) const { return dir.filePath(QStringLiteral("config/QYR/") + program); }
    QString SettingsFile() const { return RootFile(QStringLiteral("QyrSchedulerFM.ini")); }

    void WriteSettings(const QString& text, const QString& name = QStringLiteral("QyrSchedulerFM.ini")) const
    {
        QFile f(RootFile(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }
    // The settings of a worker on an empty SQLite file qyr.db, followed by
    // AExtra (sections of their own).
    void WriteWorkerSettings(const QString& AExtra) const
    {
        CreateSqliteFile(QStringLiteral("qyr.db"));
        WriteSettings(QStringLiteral("[DB]\nsec=con1\n[con1]\nDriverName=SQLite\nuProviderName=SQLite\nDatabase=qyr.db\n") +
                      AExtra);
    }
    // An empty file is a valid SQLite database.
    void CreateSqliteFile(const QString& name) const
    {
        QFile f(RootFile(name));
        f.open(QIODevice::WriteOnly);
    }

    // A fingerprint of everything below the program folder: names and bytes.
    QByteArray Snapshot() const
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        std::function<void(const QString&)> walk = [&](const QString& path) {
            const QFileInfoList entries =
                QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
            for (const QFileInfo& fi : entries) {
                h.addData(fi.absoluteFilePath().toUtf8());
                if (fi.isDir()) {
                    walk(fi.absoluteFilePath());
                } else {
                    QFile f(fi.absoluteFilePath());
                    if (f.open(QIODevice::ReadOnly))
                        h.addData(f.readAll());
                }
            }
        };
        walk(Root());
        return h.result();
    }

    QTemporaryDir dir;
};

inline QString StoredPw(const QString& plain)
{
    return Encipher(plain, 111, Key111());
}

inline QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQyrError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace qyrtest
