// The interpreter's own text handling without side effects: function
// replacement, conditions, command-call splitting and parameter lookup, with
// the var module's text, number, date and truth functions.
//
// Safety: only the functions of modules/var/QyrVarFunctions are registered, and of
// those $BASE64 only in its in-memory modes; no other module, no keyword,
// no command loader and no database service exists here, so nothing can reach
// files, processes, the clipboard, the network or a database.

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "interp/QyrInterpreter.h"
#include "modules/var/QyrVarFunctions.h"

#include <QHash>

#include <cstdint>
#include <memory>

namespace {

class TFuzzContext : public TQyrVarFuncContext
{
public:
    explicit TFuzzContext(TQyrCustomInterpreter* AInter) : FInter(AInter) {}

    void Log(const QString& type, const QString& text) override
    {
        if (type == QLatin1String("E"))
            throw EQyrError(QStringLiteral("Error: ") + text);
    }
    QString GetVariable(const QString& name) override { return FVars.value(LowerCase(name)); }
    void SetVariable(const QString& name, const QString& value) override
    {
        if (FVars.size() < 64)
            FVars.insert(LowerCase(name), value);
    }
    void SetValues(int, const QString&) override {}
    QStringList TextBufferLines(int index) override
    {
        return index == 1 ? QStringList{QStringLiteral("eins"), QStringLiteral("zwei")} : QStringList();
    }
    bool ParseBoolStatement(const QString& statement) override { return FInter->ParseBoolStatement(statement); }
    QString ParamStringReplaced(const QString&, const QString& def) override { return def; }
    bool ParamBooleanReplaced(const QString&, bool def) override { return def; }
    QDateTime Now() override { return QDateTime(QDate(2024, 6, 1), QTime(12, 30, 15)); }
    double RandomFloat() override { return 0.25; }
    int64_t RandomRange(int64_t lo, int64_t hi) override { return lo + (hi - lo) / 2; }

private:
    TQyrCustomInterpreter* FInter;
    QHash<QString, QString> FVars;
};

class TSafeVarFunctions : public TQyrInterpreterCustomModule
{
public:
    bool ReplaceFunction(const QString& ACommand, const QStringList& AParams, QString& AResult) override
    {
        if (ACommand == QLatin1String("$BASE64")) {
            // "ef" reads a file: never here.
            const QString mode = LowerCase(Trim(AParams.value(0)));
            if (mode != QLatin1String("e") && mode != QLatin1String("d"))
                return false;
        }
        // Huge texts a script may ask for within the limits the functions
        // set (64 M characters a call) are legitimate work, not what we look
        // for: keep every call's texts small so runs stay fast.
        qsizetype total = 0;
        for (const QString& p : AParams)
            total += p.size();
        if (total > kMaxText || (ACommand == QLatin1String("$PAD") && StrToIntDef(AParams.value(1), 0) > kMaxText))
            throw EQyrError("fuzz: texts too long");
        TFuzzContext ctx(Inter());
        const bool known = QyrVarReplaceFunction(ctx, ACommand, AParams, AResult);
        if (AResult.size() > kMaxText)
            throw EQyrError("fuzz: result too long");
        return known;
    }

private:
    static constexpr qsizetype kMaxText = 1 << 20;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int op = data[0] % 4;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    TQyrInterpreter root(TQyrInterType::itClient);
    root.RegisterModule(QStringLiteral("var"), std::make_unique<TSafeVarFunctions>());
    root.SetValues(0, QStringLiteral("null"));
    root.SetValues(3, QStringLiteral(" 3 "));
    root.CommandParameters() = QStringList{QStringLiteral("p0"), QStringLiteral("p1")};
    try {
        switch (op) {
        case 0:
            root.ReplaceFunctions(text);
            break;
        case 1:
            root.ParseBoolStatement(text);
            break;
        case 2: {
            QStringList params;
            TQyrCustomInterpreter::SplitCommandCall(text, params);
            break;
        }
        default: {
            // "name<TAB>line"
            const qsizetype tab = text.indexOf(u'\t');
            QString value;
            if (tab >= 0)
                TQyrCustomInterpreter::FindParam(text.mid(tab + 1), text.left(tab), value);
            else
                TQyrCustomInterpreter::FindParam(text, QStringLiteral("z"), value);
            break;
        }
        }
    } catch (const EQyrError&) {
        // a clear script error is the expected answer to bad text
    }
    return 0;
}
