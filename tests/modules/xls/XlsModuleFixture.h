#pragma once
// A root interpreter of type worker with the "xls" module and a log handler
// that records every line.

#include "modules/xls/QyrXlsModule.h"

#include "base/QyrError.h"
#include "interp/QyrInterpreterModuleList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qyrtest {

struct TXlsLogLine
{
    QString Type;
    QString Text;
};

class XlsModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProcessInterType(QyrInterType::itSrvProc);
        TQyrInterpreterModuleList::ResetModuleFactories();
        QyrRegisterXlsModule();
        Root = std::make_unique<TQyrInterpreter>(QyrInterType::itSrvProc);
        TQyrInterpreterModuleList::CreateModule(Root.get());
        Root->OnLog = [this](TQyrInterpreter*, const QString& AType, const QString& AText) {
            Lines.push_back({AType, AText});
        };
    }
    void TearDown() override
    {
        Root.reset();
        TQyrInterpreterModuleList::ResetModuleFactories();
        SetProcessInterType(QyrInterType::itClient);
    }

    TQyrXlsModule* Module() const { return dynamic_cast<TQyrXlsModule*>(Root->GetModule(QStringLiteral("xls"))); }
    TQyrXlsWorkbook* Book() const { return Module()->Workbook(); }
    void Run(const QString& ACode) { Root->Execute(ACode, false); }
    // Runs the code and gives the message of the error it ends with ("" when none).
    QString RunError(const QString& ACode)
    {
        try {
            Run(ACode);
        } catch (const EQyrError& e) {
            return e.message();
        }
        return QString();
    }
    QString Fn(const QString& AText) { return Root->ReplaceFunctions(AText); }
    QStringList Of(const QString& AType) const
    {
        QStringList texts;
        for (const TXlsLogLine& l : Lines)
            if (l.Type == AType)
                texts << l.Text;
        return texts;
    }

    std::unique_ptr<TQyrInterpreter> Root;
    std::vector<TXlsLogLine> Lines;
};

}  // namespace qyrtest
