#pragma once
// The real QyrClient process in automation mode for end-to-end tests: a
// worker environment (database, settings, key file) made for each test with
// the client's settings file, the shipped default style and user anna
// (password "pw1", group "a.b"); a login file readable by its owner alone;
// Client() runs the program and reads the dump's log and menu.
//
// Test threads only.

#include "tests/apps/WorkerTestEnv.h"

#include "base/StringIniFile.h"
#include "pages/QyrLoginSettings.h"

#include <QProcess>

#include <gtest/gtest.h>

#ifndef QYR_CLIENT_EXE
#error "QYR_CLIENT_EXE must name the client program"
#endif

namespace qyrtest {

struct TClientResult
{
    int ExitCode = -1;
    QString Err;
    QStringList Log;
    QStringList Menu;
};

// The lines of a dump file (none when it is missing).
inline QStringList ReadLines(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

class ClientProgramTest : public ::testing::TestWithParam<TTestDb>
{
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        Env = std::make_unique<WorkerEnv>(GetParam());
        WriteClientSettings();
        // The program folder's styles, as the build puts them next to the programs.
        QDir().mkpath(Env->Root() + QStringLiteral("/styles"));
        QFile::copy(QStringLiteral(QYR_STYLE_DIR "/default.ini"), Env->Root() + QStringLiteral("/styles/default.ini"));
        Env->Exec(QStringLiteral("insert into user_user (user_user_id, login, cpassword, userid, status) "
                                 "values ('U1', 'anna', ?, 'anna', 1)"),
                  {QyrPasswordDigest(QStringLiteral("pw1"))});
    }

    // anna writes in the group "writers" (scripts give that group their rights).
    void AddWritersGroup() const
    {
        Env->Exec(QStringLiteral("insert into user_group (user_group_id, name, path, status) values "
                                 "('GW', 'writers', 'writers', 1)"));
        Env->Exec(QStringLiteral("insert into user_user2group (user_user2group_id, user_user_id, user_group_id, "
                                 "status) values ('UG1', 'U1', 'GW', 1)"));
    }

    void WriteClientSettings() const
    {
        QFile f(Env->Root() + QStringLiteral("/QyrClientFM.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text = QStringLiteral("[SYS]\nKeyFile=%1\nProgName=QYR Client Test\n[DB]\ncount=1\ndb_1=qyrdb\n")
                                 .arg(Env->KeyFile()) +
                             Env->ConnectionSection() + QStringLiteral("Name=Test\nBG=303\n");
        f.write(text.toUtf8());
    }

    QString LoginFile(const QString& APassword = QStringLiteral("pw1"), bool AOwnerOnly = true, int ADb = 1) const
    {
        const QString path = Env->Root() + QStringLiteral("/../login.ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("[LOGIN]\ndb=%1\nuser=anna\npassword=%2\n").arg(ADb).arg(APassword).toUtf8());
        f.close();
        f.setPermissions(AOwnerOnly ? QFile::ReadOwner | QFile::WriteOwner
                                    : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return path;
    }

    // An answers file with the given lines.
    QString AnswersFile(const QStringList& AAnswers) const
    {
        const QString path = Env->Root() + QStringLiteral("/../answers.txt");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString& a : AAnswers)
            f.write(a.toUtf8() + '\n');
        return path;
    }

    QString DumpDir() const { return Env->Root() + QStringLiteral("/../dump"); }
    QString UserFile() const { return Env->ConfigHome() + QStringLiteral("/QYR/QyrClient/QyrClientFM.ini"); }

    TClientResult Client(const QStringList& AArgs) const
    {
        QDir(DumpDir()).removeRecursively();
        QProcess p;
        QProcessEnvironment env = Env->ProcessEnvironment();
        env.insert(QStringLiteral("QYR_ICON_FONT_DIR"), QStringLiteral(QYR_ICON_FONT_DIR));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QYR_CLIENT_EXE), AArgs);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(180000)) << "the client did not end";
        TClientResult r;
        r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Err = QString::fromUtf8(p.readAllStandardError());
        r.Log = ReadLines(DumpDir() + QStringLiteral("/log.txt"));
        r.Menu = ReadLines(DumpDir() + QStringLiteral("/menu.txt"));
        return r;
    }

    std::unique_ptr<WorkerEnv> Env;
};

}  // namespace qyrtest
