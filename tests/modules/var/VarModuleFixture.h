#pragma once
// A root interpreter with the registered modules ("var" among them) for the
// tests of the variables module's file, CSV and ini keywords: QYL in, log
// lines, buffers and files out, everything on a temporary folder.

#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "interp/QyrInterpreter.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/var/QyrVarModule.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace qyrtest {

class VarModuleTest : public TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        StartRoot({QyrRegisterVarModule}, TQyrInterType::itSrvProc, QStringLiteral("test"));
        Root->OnNeedInfo = [this](TQyrInterpreter*, const QString& AName, const QString&, QString& AInfo) {
            AInfo = Info.value(AName);
        };
    }

    TQyrVarModule* Var() const { return static_cast<TQyrVarModule*>(Root->GetModule(QStringLiteral("var"))); }

    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }

    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
    QString VarValue(const QString& AName) { return Root->GetVariable(AName); }
    QStringList Text(int N) { return Root->GetTextStringList(N)->Lines(); }
    void SetText(int N, const QStringList& ALines) { *Root->GetTextStringList(N) = ALines; }
    bool Logged(const QString& ALine) const { return Log.contains(ALine); }

    // A path below the temporary folder (folders are created as needed).
    QString Path(const QString& AName) const
    {
        const QString path = tmp.filePath(AName);
        QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        return path;
    }
    QString WriteFile(const QString& AName, const QByteArray& ABytes) const
    {
        const QString path = Path(AName);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(ABytes);
        return path;
    }
    static QByteArray ReadBytes(const QString& APath)
    {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir tmp;
    QHash<QString, QString> Info;
};

}  // namespace qyrtest
