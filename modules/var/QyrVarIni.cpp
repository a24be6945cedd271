// The "var" module's ini objects: the numbered in-memory stores, and the
// program's shared and per-user settings of the data module.

#include "modules/var/QyrVarModule.h"

#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "interp/QyrModuleContext.h"
#include "base/StringIniFile.h"

namespace {

// Walks from the interpreter over its context to the data module and gives nullptr as soon as one
// of them is absent, so callers need to test only the final pointer.
const TdataMain* DataOf(const TQyrInterpreter* AInter)
{
    const TQyrModuleContext* context = AInter ? AInter->Context() : nullptr;
    return context ? context->Data() : nullptr;
}

TStringIniFile* UserSettings(const TQyrInterpreter* AInter)
{
    const TdataMain* data = DataOf(AInter);
    return data ? data->UserIni() : nullptr;
}

TStringIniFile* SharedSettings(const TQyrInterpreter* AInter)
{
    const TdataMain* data = DataOf(AInter);
    return data ? data->Ini() : nullptr;
}

// The encoding #ini_save writes: the one the store was loaded in, else ansi;
// a text that ansi cannot hold goes out as UTF-8, which loading recognises,
// rather than losing characters as "?".
TQyrEncoding SaveEncoding(const TStringIniFile& AIni, const QString& AText)
{
    // A store that was never loaded has no encoding of its own, hence the ansi default.
    const TQyrEncoding enc = AIni.Encoding().isNone() ? TQyrEncoding::Ansi() : AIni.Encoding();
    // The round trip is the test: text that comes back unchanged fits the encoding. A store loaded
    // as ansi that has since been given a character outside that code page comes back different
    // and goes out as UTF-8.
    if (enc.decode(enc.encode(AText)) == AText)
        return enc;
    return TQyrEncoding::Utf8();
}

}  // namespace

// Only "usr" or "user" in n selects the user settings; any other n, also a missing one, writes to
// the numbered store N, which GetIni creates on first use.
void TQyrVarModule::KwIniVal(int N)
{
    const QString n = ParamStringLower(QStringLiteral("n"), QString());
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    const QString i = ParamStringReplaced(QStringLiteral("i"), QStringLiteral("value"));
    const QString sec = ParamStringReplaced(QStringLiteral("sec"), QStringLiteral("values"));
    TStringIniFile* ini = nullptr;
    if (n == QLatin1String("usr") || n == QLatin1String("user")) {
        ini = UserSettings(FInter);
        if (!ini)
            Fail(ExecInter()->LineF() + QStringLiteral(" - the user settings are not available in this program"));
    } else {
        ini = GetIni(N);
    }
    ini->WriteString(sec, i, z);
}

void TQyrVarModule::KwIniLoad(int N)
{
    const QString kw = ExecInter()->LineF();
    const QString fn = QyrScriptPath(ParamStringReplaced(QStringLiteral("fn"), QString()));
    TStringIniFile* ini = GetIni(N);
    if (Trim(fn).isEmpty())
        Fail(kw + QStringLiteral(" - file name (fn) missing"));
    TQyrEncoding found;
    bool hadBom = false;
    QString text;
    try {
        // The file is read completely before the store is touched, so a failed read leaves the old
        // content and encoding in place.
        text = ReadTextFile(fn, &found, &hadBom);
    } catch (const EQyrError& e) {
        Fail(kw + QStringLiteral(" - ") + e.message());
    }
    ini->SetAsString(text);
    // Encoding and byte order mark are kept with the store, because KwIniSave takes both from
    // there.
    ini->SetEncoding(found);
    ini->SetWriteBom(hadBom);
}

void TQyrVarModule::KwIniSave(int N)
{
    const QString kw = ExecInter()->LineF();
    const QString fn = QyrScriptPath(ParamStringReplaced(QStringLiteral("fn"), QString()));
    TStringIniFile* ini = GetIni(N);
    if (Trim(fn).isEmpty())
        Fail(kw + QStringLiteral(" - file name (fn) missing"));
    const QString text = ini->AsString();
    const TQyrEncoding enc = SaveEncoding(*ini, text);
    try {
        // The remembered byte order mark belongs to the loaded encoding. It is dropped when
        // SaveEncoding had to switch, and also for a store that was never loaded, whose encoding
        // differs from the ansi default.
        WriteTextFile(fn, text, enc, ini->WriteBom() && enc == ini->Encoding());
    } catch (const EQyrError& e) {
        Fail(kw + QStringLiteral(" - ") + e.message());
    }
}

// The index is "usr", "root" or a number. Text that is none of these and negative numbers leave
// ini null and end in "ini not found", while 0 passes here and is refused by GetIni.
QString TQyrVarModule::FnIni(const QString&, const QStringList& AParams)
{
    if (AParams.size() < 2)
        Fail(QStringLiteral("$INI(ix, item, [sec], [default]) - count of params less 2"));
    const QString ix = LowerCase(AParams.at(0));
    TStringIniFile* ini = nullptr;
    int number = 0;
    if (ix == QLatin1String("usr"))
        ini = UserSettings(FInter);
    else if (ix == QLatin1String("root"))
        ini = SharedSettings(FInter);
    else if (TryStrToInt(ix, number) && number >= 0)
        ini = GetIni(number);
    if (!ini)
        Fail(QStringLiteral("$INI(ix, item, [sec], [default]) - ini not found"));
    const QString dbSection = DataOf(FInter) ? DataOf(FInter)->DBName() : QString();
    QString def = AParams.size() > 3 ? AParams.at(3) : QString();
    QString sec = AParams.size() > 2 ? AParams.at(2) : QStringLiteral("values");
    // "db!" stands for the database name, both as section and as default. The comparison is exact
    // in case, and without a data module the name is empty.
    if (sec == QLatin1String("db!"))
        sec = dbSection;
    if (def == QLatin1String("db!"))
        def = dbSection;
    return ini->ReadString(sec, AParams.at(1), def);
}

// Reads the first parameter unchecked, so the list must have at least one entry. Other than in
// FnIni, the number is tried before the two names.
QString TQyrVarModule::FnIniText(const QString&, const QStringList& AParams)
{
    const QString& ix = AParams.at(0);
    TStringIniFile* ini = nullptr;
    int number = 0;
    if (TryStrToInt(ix, number) && number >= 0)
        ini = GetIni(number);
    else if (SameText(ix, QStringLiteral("root")))
        ini = SharedSettings(FInter);
    else if (SameText(ix, QStringLiteral("usr")))
        ini = UserSettings(FInter);
    if (!ini)
        Fail(QStringLiteral("$INITEXT(ix) - ix incorrect"));
    return ini->AsString();
}
