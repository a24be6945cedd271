#pragma once
// Worker runs for the file transfer tests: a program folder, a run of a
// script, its log lines, local files, and the first error of a failing run.

#include "tests/apps/WorkerTestEnv.h"
#include "tests/peers/PeerState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace qyrtest {

inline QByteArray ReadAll(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WorkerTransfer : public WorkerRunTest
{
protected:
    void SetUp() override { Env = std::make_unique<WorkerEnv>(); }

    QString Local(const QString& AName, const QByteArray& AData) const
    {
        const QString path = Env->Dir.filePath(AName);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(AData);
        return path;
    }
    // Runs ACode, which must end with status 5; its first "E" line.
    QString ErrorOf(const QString& ACode)
    {
        const QString id = Run(ACode + QStringLiteral("\n#log c=not reached"));
        EXPECT_EQ(Env->Run(id).Status, 5) << ACode.toStdString();
        EXPECT_FALSE(Texts(id, QStringLiteral("I")).contains(QStringLiteral("not reached   ")));
        const QStringList errors = Texts(id, QStringLiteral("E"));
        return errors.value(0);
    }
    // The run AId logged the listing of the peer's folder "evil" by names and
    // in detail: good.txt only, and one "W" of AFunction for each of
    // AEvilNames in each listing.
    void ExpectPlainListing(const QString& AId, const QString& AFunction, const QStringList& AEvilNames) const
    {
        ASSERT_EQ(Env->Run(AId).Status, 7) << Texts(AId, QStringLiteral("E")).join(u'\n').toStdString();
        const QStringList infos = Texts(AId, QStringLiteral("I"));
        ASSERT_GE(infos.size(), 3) << infos.join(u'\n').toStdString();
        EXPECT_EQ(infos[1], QStringLiteral("[good.txt\r\n]   "));
        EXPECT_TRUE(infos[2].startsWith(QStringLiteral("[-rw"))) << infos[2].toStdString();
        EXPECT_TRUE(infos[2].endsWith(QStringLiteral(" good.txt\r\n]   "))) << infos[2].toStdString();
        EXPECT_EQ(infos[2].count(QStringLiteral("\r\n")), 1) << infos[2].toStdString();
        QStringList expected;
        for (int i = 0; i < 2; ++i)
            for (const QString& name : AEvilNames)
                expected << AFunction + QStringLiteral(" - listed name left out, it is no plain file name: ") + name;
        EXPECT_EQ(Texts(AId, QStringLiteral("W")), expected);
    }

};

}  // namespace qyrtest
