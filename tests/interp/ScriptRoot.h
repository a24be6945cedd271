#pragma once
// The in-process script fixture of the module tests: a runtime of its own
// with the worker's user-interface service (nobody to ask, as in the worker;
// UseScriptedUi switches to a scripted one) and a sleeper that only records,
// a root interpreter (worker type unless told) with the modules a test
// installs, a log that records every line and a code loader that serves
// Commands.
//
// A fixture derives from TScriptTest<::testing::Test> (or TestWithParam) and
// calls StartRoot in SetUp; the destructor stops the root. Test threads only.

#include "base/QyrError.h"
#include "base/QyrTypes.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrRuntime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qyrtest {

struct TScriptLogLine
{
    QString Type;
    QString Text;
};

class TScriptRoot
{
public:
    using TRegister = std::function<void(TQyrInterpreterModuleList&)>;

    TScriptRoot()
        : Runtime(std::make_unique<TQyrScriptedUserInterface>()),
          Ui(static_cast<TQyrScriptedUserInterface&>(Runtime.UserInterface()))
    {
        Runtime.Context().SetUserInterface(WorkerUi);
        Runtime.Context().SetSleeper([this](int AMs) { Sleeps << AMs; });
    }
    virtual ~TScriptRoot() { StopRoot(); }
    TScriptRoot(const TScriptRoot&) = delete;
    TScriptRoot& operator=(const TScriptRoot&) = delete;

    TQyrModuleContext& Context() { return Runtime.Context(); }
    // Questions and dialogs from now on go to Ui, which answers from its queue.
    void UseScriptedUi() { Runtime.Context().SetUserInterface(Ui); }

    // Installs the modules, makes the root (itSrvProc unless told) and equips
    // it with every module of the context. The process's interpreter type is
    // the test's to set; StopRoot puts it back to itClient.
    void StartRoot(std::initializer_list<TRegister> AModules, TQyrInterType AType = TQyrInterType::itSrvProc,
                   const QString& AName = QString())
    {
        for (const TRegister& r : AModules)
            r(Runtime.Context().Modules());
        Root = MakeRoot(AName, AType);
    }
    // A further root on the same context, with the same log and code loader.
    std::unique_ptr<TQyrInterpreter> MakeRoot(const QString& AName = QString(),
                                              TQyrInterType AType = TQyrInterType::itSrvProc)
    {
        auto root = std::make_unique<TQyrInterpreter>(AType, &Runtime.Context());
        if (!AName.isEmpty())
            root->SetName(AName);
        TQyrInterpreterModuleList::CreateModule(root.get());
        root->OnLog = [this](TQyrInterpreter*, const QString& AType, const QString& AText) {
            Lines.push_back({AType, AText});
            if (AType != QLatin1String("C"))
                Log << AType + QLatin1Char(':') + AText;
        };
        root->OnNeedCommand = [this](TQyrInterpreter*, const QString& AName, QStringList& ACode) {
            const auto it = Commands.constFind(Commands.contains(AName) ? AName : AName.toLower());
            if (it != Commands.constEnd())
                ACode = it.value().split(QLatin1Char('\n'));
        };
        return root;
    }
    void StopRoot()
    {
        Root.reset();
        Runtime.Context().SetUserInterface(WorkerUi);
        SetProcessInterType(TQyrInterType::itClient);
    }

    template <class TModule>
    TModule& ModuleOf(const QString& AName) const
    {
        return *dynamic_cast<TModule*>(Root->GetModule(AName));
    }

    // Runs inline code; on failure Error holds the exception's message.
    bool Run(const QString& ACode)
    {
        Error.clear();
        try {
            Root->Execute(ACode, false);
            return true;
        } catch (const EQyrError& e) {
            Error = e.message();
            return false;
        }
    }
    // The message of the error the code ends with ("" when none).
    QString RunError(const QString& ACode) { return Run(ACode) ? QString() : Error; }
    // The same, "<no error>" when none.
    QString ErrorOf(const QString& ACode) { return Run(ACode) ? QStringLiteral("<no error>") : Error; }
    QString Fn(const QString& AText) { return Root->ReplaceFunctions(AText); }
    // The texts of the lines of one type, oldest first.
    QStringList Of(const QString& AType) const
    {
        QStringList texts;
        for (const TScriptLogLine& l : Lines) {
            if (l.Type == AType)
                texts << l.Text;
        }
        return texts;
    }

    TQyrWorkerUserInterface WorkerUi;
    TQyrRuntime Runtime;
    TQyrScriptedUserInterface& Ui;
    QList<int> Sleeps;
    std::unique_ptr<TQyrInterpreter> Root;
    std::vector<TScriptLogLine> Lines;
    QStringList Log;   // "TYPE:text", "C" lines left out
    QHash<QString, QString> Commands;
    QString Error;
};

// A gtest fixture base (::testing::Test or TestWithParam<...>) with the
// script root mixed in.
template <class TTestBase>
class TScriptTest : public TTestBase, public TScriptRoot
{
public:
    using TScriptRoot::Run;
};

}  // namespace qyrtest
