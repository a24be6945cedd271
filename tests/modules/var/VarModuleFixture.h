#pragma once
// A root interpreter with the registered modules ("var" among them) for the
// tests of the variables module's file, CSV and ini keywords: QYL in, log
// lines, buffers and files out, everything on a temporary folder.

#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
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

class VarModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QyrRegisterVarModule(); }

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        CreateGlobalVarList();
        QyrVarModuleHooks() = TQyrVarModuleHooks();
        root = std::make_unique<TQyrInterpreter>(TQyrInterType::itSrvProc);
        root->SetName(QStringLiteral("test"));
        TQyrInterpreterModuleList::CreateModule(root.get());
        root->OnLog = [this](TQyrInterpreter*, const QString& AType, const QString& AText) {
            if (AType != QLatin1String("C"))
                log << AType + QLatin1Char(':') + AText;
        };
        root->OnNeedCommand = [this](TQyrInterpreter*, const QString& AName, QStringList& ACode) {
            if (commands.contains(AName))
                ACode = commands.value(AName).split(QLatin1Char('\n'));
        };
        root->OnNeedInfo = [this](TQyrInterpreter*, const QString& AName, const QString&, QString& AInfo) {
            AInfo = info.value(AName);
        };
    }

    void TearDown() override
    {
        root.reset();
        QyrVarModuleHooks() = TQyrVarModuleHooks();
        FreeGlobalVarList();
    }

    TQyrVarModule* Var() const { return static_cast<TQyrVarModule*>(root->GetModule(QStringLiteral("var"))); }

    // Runs inline code; on failure error holds the exception's message.
    bool Run(const QString& ACode)
    {
        error.clear();
        try {
            root->Execute(ACode, false);
            return true;
        } catch (const EQyrError& e) {
            error = e.message();
            return false;
        }
    }
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(error) << "\n" << qPrintable(ACode); }
    // The message of the error ACode ends with ("<no error>" when it runs through).
    QString ErrorOf(const QString& ACode) { return Run(ACode) ? QStringLiteral("<no error>") : error; }

    QString F(const QString& AText) { return root->ReplaceFunctions(AText); }
    QString VarValue(const QString& AName) { return root->GetVariable(AName); }
    QStringList Text(int N) { return root->GetTextStringList(N)->Lines(); }
    void SetText(int N, const QStringList& ALines) { *root->GetTextStringList(N) = ALines; }
    bool Logged(const QString& ALine) const { return log.contains(ALine); }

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
    std::unique_ptr<TQyrInterpreter> root;
    QHash<QString, QString> commands;
    QHash<QString, QString> info;
    QStringList log;
    QString error;
};

}  // namespace qyrtest
