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

};

}  // namespace qyrtest
