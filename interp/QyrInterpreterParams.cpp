// Parameter readers, record writers, function replacement and conditions.

#include "interp/QyrInterpreter.h"

#include "base/QyrError.h"
#include "sql/QyrDatabase.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"
#include "interp/QyrInterpreterText.h"
#include "interp/QyrLineCache.h"
#include "base/StringIniFile.h"

#include <limits>
#include <utility>

using namespace QyrDataQuelle;
using namespace QyrRight;

namespace {

// Nesting of function arguments and condition groups of one root.
class TDepthGuard
{
public:
    // Binds to one counter in the root's nesting record, chosen by member pointer, so guards of
    // the same kind share a count along the call chain. Without a root the guard counts in its own
    // FUnrooted, which starts at 0 for each guard, so nesting is then not added up.
    TDepthGuard(int TQyrInterpreter::TNesting::*ACounter, TQyrInterpreter* ARoot, const char* AWhat)
        : FCounter(ARoot ? ARoot->Nesting().*ACounter : FUnrooted)
    {
        // The test must come before the increment: a constructor that throws gets no destructor
        // call, so a counter raised first would stay too high for the rest of the root's life.
        if (FCounter >= QyrMaxNesting) {
            const QString msg =
                QStringLiteral("nesting of %1 exceeds the limit of %2").arg(QLatin1String(AWhat)).arg(QyrMaxNesting);
            // Logging an "E" may itself throw EQyrError. It is turned into EQyrLimitError so that
            // callers meet the same type whether DoLog throws or returns.
            try {
                if (ARoot)
                    ARoot->DoLog(QStringLiteral("E"), msg);
            } catch (const EQyrError& e) {
                throw EQyrLimitError(e.message());
            }
            throw EQyrLimitError(QStringLiteral("Error: ") + msg);
        }
        ++FCounter;
    }
    ~TDepthGuard() { --FCounter; }
    // A copy would lower the shared counter a second time when it is destroyed.
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    int FUnrooted = 0;
    int& FCounter;
};

// An index written as an integer of 0 or more, read trimmed.
bool IsNonNegativeInt(const QString& AText, int& AValue)
{
    // Read as 64 bits so that values beyond int are refused, not wrapped: " 7 " gives 7, while
    // "-1" and "2147483648" fail. AValue keeps its old content on failure.
    qint64 v = -1;
    if (!QyrTryViewToInt64(QyrTrimmedView(AText), v) || v < 0 || v > std::numeric_limits<int>::max())
        return false;
    AValue = static_cast<int>(v);
    return true;
}

// These numbers travel as plain int in parsed calls, and negative values there mean that the
// function is not one of these. The enumerators must therefore stay at 0 or above.
enum TOwnFunction {
    ofInter, ofVal, ofEmptyVal, ofNEmptyVal, ofPP, ofIPP, ofNICP, ofHistSql, ofHistCon, ofHistTable, ofHistMemoField,
    ofHistKey
};

const TQyrTable<TOwnFunction>& OwnFunctions()
{
    static const TQyrTable<TOwnFunction> table = {
        {"$INTER", false, nullptr, ofInter},
        {"$VAL", false, nullptr, ofVal},
        {"$EMPTYVAL", false, nullptr, ofEmptyVal},
        {"$NEMPTYVAL", false, nullptr, ofNEmptyVal},
        {"$PP", false, nullptr, ofPP},
        {"$CP", false, "$PP"},
        {"$IPP", false, nullptr, ofIPP},
        {"$ICP", false, "$IPP"},
        {"$NICP", false, nullptr, ofNICP},
        {"$INCP", false, "$NICP"},
        {"$HISTSQL", false, nullptr, ofHistSql},
        {"$HISTCON", false, nullptr, ofHistCon},
        {"$HISTTABLE", false, nullptr, ofHistTable},
        {"$HISTMEMOFIELD", false, nullptr, ofHistMemoField},
        // The key value the history statement binds as :khistkey.
        {"$HISTKEY", false, nullptr, ofHistKey},
    };
    return table;
}

// A token prefix ("f_", "v_") followed by name=source, found outside double
// quotes. AAfterBlankOnly: only right after a blank (never at the very
// start); otherwise anywhere, also inside a word. AStripQuotes: a quoted
// value loses its quotes (and may hold blanks); otherwise it keeps them.
template <class TFunc>
void ForEachToken(const QString& AText, QLatin1String APrefix, bool AAfterBlankOnly, bool AStripQuotes, TFunc AOnToken)
{
    // Scans once from left to right and calls AOnToken in text order. With prefix f_, blanks
    // required and quotes stripped, the text [ f_a=1 f_b="x y"] without its brackets gives (a, 1)
    // and then (b, x y). AText is held by reference during the scan, so a caller whose callback
    // can change that text must pass a copy.
    const qsizetype n = AText.size();
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AText.at(i);
        if (c == u'"') {
            inQuotes = !inQuotes;
            ++i;
            continue;
        }
        qsizetype tokenStart = -1;
        if (!inQuotes) {
            if (AAfterBlankOnly) {
                if (c == u' ' && QStringView(AText).mid(i + 1).startsWith(APrefix))
                    tokenStart = i + 1;
            } else if (QStringView(AText).mid(i).startsWith(APrefix)) {
                tokenStart = i;
            }
        }
        if (tokenStart < 0) {
            ++i;
            continue;
        }
        const qsizetype nameStart = tokenStart + APrefix.size();
        qsizetype eq = nameStart;
        while (eq < n && AText.at(eq) != u'=' && AText.at(eq) != u' ')
            ++eq;
        // No equals sign before the next blank, or no name at all, means this is not a token. The
        // scan moves on by one character only, so a prefix that follows closely is still found.
        if (eq >= n || AText.at(eq) != u'=' || eq == nameStart) {
            i = tokenStart + 1;
            continue;
        }
        const QString name = AText.mid(nameStart, eq - nameStart);
        const qsizetype valueStart = eq + 1;
        qsizetype end;
        QString value;
        // A value that opens with a quote runs to the next quote, blanks included; if there is
        // none it takes the rest of the text. Both quotes are consumed here, so inQuotes stays as
        // it was.
        if (valueStart < n && AText.at(valueStart) == u'"') {
            qsizetype close = AText.indexOf(u'"', valueStart + 1);
            end = close < 0 ? n : close + 1;
            if (AStripQuotes)
                value = AText.mid(valueStart + 1, (close < 0 ? n : close) - valueStart - 1);
            else
                value = AText.mid(valueStart, end - valueStart);
        } else {
            end = AText.indexOf(u' ', valueStart);
            if (end < 0)
                end = n;
            value = AText.mid(valueStart, end - valueStart);
            // Quotes inside an unquoted value still count for what follows.
            for (QChar q : QStringView(value))
                if (q == u'"')
                    inQuotes = !inQuotes;
        }
        AOnToken(name, value);
        // The scan resumes on the blank that ended an unquoted value, not after it, because in the
        // blank-only mode that same blank must introduce the next token.
        i = end;
    }
}

}  // namespace

// ===========================================================================
// Parameter readers

bool TQyrCustomInterpreter::FindParam(const QString& AZeile, const QString& AName, QString& AParam)
{
    // Passes no cache, so this overload depends on nothing but its arguments.
    return QyrFindParamString(nullptr, AZeile, AName, AParam);
}

bool TQyrCustomInterpreter::FindParam(const QString& AName, QString& AParam) const
{
    return QyrFindParamString(LineCacheIfAny(), LineP(), AName, AParam);
}

QString TQyrCustomInterpreter::FindParamString(const QString& AName, const QString& ADefault) const
{
    return FindParamString(LineP(), AName, ADefault);
}

QString TQyrCustomInterpreter::FindParamString(const QString& ALineP, const QString& AName,
                                               const QString& ADefault) const
{
    QString v;
    return QyrFindParamString(LineCacheIfAny(), ALineP, AName, v) ? v : ADefault;
}

QString TQyrCustomInterpreter::FindParamStringLower(const QString& AName, const QString& ADefault) const
{
    return FindParamStringLower(LineP(), AName, ADefault);
}

QString TQyrCustomInterpreter::FindParamStringLower(const QString& ALineP, const QString& AName,
                                                    const QString& ADefault) const
{
    return LowerCase(FindParamString(ALineP, AName, ADefault));
}

QString TQyrCustomInterpreter::FindParamStringReplaced(const QString& ALineP, const QString& AName,
                                                       const QString& ADefault)
{
    // A missing parameter returns ADefault as written. Functions inside the default are not run,
    // unlike in the module reader TextParamStringReplaced.
    QString v;
    if (!QyrFindParamString(LineCacheIfAny(), ALineP, AName, v))
        return ADefault;
    return ReplaceFunctions(v);
}

bool TQyrCustomInterpreter::FindParamBoolean(const QString& AName, bool ADefault) const
{
    return FindParamBoolean(LineP(), AName, ADefault);
}

bool TQyrCustomInterpreter::FindParamBoolean(const QString& AZeile, const QString& AName, bool ADefault) const
{
    QStringView v;
    return QyrFindParamView(LineCacheIfAny(), AZeile, AName, v) ? QyrIsTrueView(v) : ADefault;
}

bool TQyrCustomInterpreter::FindParamBooleanReplaced(const QString& ALineP, const QString& AName, bool ADefault)
{
    QStringView v;
    if (!QyrFindParamView(LineCacheIfAny(), ALineP, AName, v))
        return ADefault;
    // Without a dollar sign there is no function to run, so the view is judged directly and no
    // string is built.
    if (!v.contains(QLatin1Char('$')))
        return QyrIsTrueView(v);
    // The value is copied out of the view before functions run, since a function may run a line
    // that rewrites the text the view points into.
    return IsTrueText(ReplaceFunctions(v.toString()));
}

int TQyrCustomInterpreter::FindParamInteger(const QString& AName, int ADefault) const
{
    return FindParamInteger(LineP(), AName, ADefault);
}

int TQyrCustomInterpreter::FindParamInteger(const QString& AZeile, const QString& AName, int ADefault) const
{
    QStringView v;
    if (!QyrFindParamView(LineCacheIfAny(), AZeile, AName, v))
        return ADefault;
    qint64 r = 0;
    // The 64-bit result is checked against the int range, so "3000000000" gives ADefault and not a
    // wrapped number.
    if (!QyrTryViewToInt64(v, r) || r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
        return ADefault;
    return static_cast<int>(r);
}

int TQyrCustomInterpreter::FindParamIntegerReplaced(const QString& AZeile, const QString& AName, int ADefault)
{
    QStringView v;
    if (!QyrFindParamView(LineCacheIfAny(), AZeile, AName, v))
        return ADefault;
    int r = 0;
    // If the replaced text is not an integer, for example because a function returned an empty
    // text, the default applies just as for a missing parameter.
    return TryStrToInt(ReplaceFunctions(v.toString()), r) ? r : ADefault;
}

float TQyrCustomInterpreter::FindParamSingle(const QString& AName, float ADefault) const
{
    return FindParamSingle(LineP(), AName, ADefault);
}

float TQyrCustomInterpreter::FindParamSingle(const QString& AZeile, const QString& AName, float ADefault) const
{
    QStringView v;
    double r = 0;
    if (!QyrFindParamView(LineCacheIfAny(), AZeile, AName, v) || !TryStrToFloat(v.toString(), r))
        return ADefault;
    return static_cast<float>(r);
}

float TQyrCustomInterpreter::FindParamSingleReplaced(const QString& AZeile, const QString& AName, float ADefault)
{
    QStringView v;
    double r = 0;
    // The order of the two tests matters: v holds a value only after the lookup has succeeded, and
    // functions run only for a parameter that is present.
    if (!QyrFindParamView(LineCacheIfAny(), AZeile, AName, v) || !TryStrToFloat(ReplaceFunctions(v.toString()), r))
        return ADefault;
    return static_cast<float>(r);
}

TQyrColorValue TQyrCustomInterpreter::FindParamColor(const QString& AName, TQyrColorValue ADefault) const
{
    return FindParamColor(LineP(), AName, ADefault);
}

TQyrColorValue TQyrCustomInterpreter::FindParamColor(const QString& AZeile, const QString& AName,
                                                     TQyrColorValue ADefault) const
{
    QStringView v;
    return QyrFindParamView(LineCacheIfAny(), AZeile, AName, v) ? ColorFromName(v.toString()) : ADefault;
}

// Maps the q parameter to a data source. APostfix picks one of several on the same line, so "2"
// reads q2. AIndex is always set, and stays 0 for kinds that carry no number.
TQyrDataQuelle TQyrCustomInterpreter::FindParamQuelle(const QString& ALineP, TQyrDataQuelle ADefault, int& AIndex,
                                                      const QString& APostfix) const
{
    AIndex = 0;
    const QString q = FindParamStringLower(ALineP, QStringLiteral("q") + APostfix, QString());
    auto is = [&q](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (q == QLatin1String(n))
                return true;
        return false;
    };
    if (is({"t", "tbl", "tab", "table"}))
        return dqTable;
    if (is({"s", "sql"}))
        return dqSQL;
    if (is({"add", "sqladd"}))
        return dqSqlAdd;
    if (is({"merge", "sqlmerge"}))
        return dqSqlMerge;
    if (is({"d", "data", "dat"}))
        return dqData;
    if (is({"l", "link", "linked"}))
        return dqLink;
    // Any word that begins with y ends here: "y3" gives index 3, and "y" alone or an unreadable
    // rest gives 0. A new source name starting with y would have to be tested before this.
    if (q.startsWith(u'y')) {
        AIndex = StrToIntDef(q.mid(1), 0);
        return dqY;
    }
    if (is({"j", "join"}))
        return dqJoin;
    if (is({"f", "file"}))
        return dqFile;
    if (is({"http", "https"}))
        return dqHttp;
    if (is({"xml"}))
        return dqXML;
    // Exactly one character may follow "thread": "thread4" gives index 4. The bare word is handled
    // just below with index 0, and "thread12" matches neither test and ends at ADefault.
    if (q.size() == 7 && q.startsWith(QLatin1String("thread"))) {
        AIndex = StrToIntDef(q.mid(6, 1), 0);
        return dqThread;
    }
    if (is({"thread"}))
        return dqThread;
    if (is({"xmlthread"}))
        return dqXMLThread;
    if (is({"json"}))
        return dqJSON;
    if (is({"jsonthread"}))
        return dqJSONThread;
    if (is({"text"}))
        return dqText;
    if (is({"none"}))
        return dqNone;
    return ADefault;
}

// An explicit k parameter wins. Otherwise the key is derived from the t parameter by cutting
// everything up to the first dot and adding the database's id suffix: without a database
// "main.orders" becomes "orders_id". An empty result means that neither gave a name.
QString TQyrCustomInterpreter::GetPrimaryKey(const QString& ALineP, const QString& APostfix)
{
    const QString key = FindParamStringReplaced(ALineP, QStringLiteral("k") + APostfix, QString());
    if (!key.isEmpty())
        return key;
    QString table = FindParamStringReplaced(ALineP, QStringLiteral("t") + APostfix, QString());
    const qsizetype dot = table.indexOf(u'.');
    if (dot >= 0)
        table = table.mid(dot + 1);
    if (table.isEmpty())
        return QString();
    IQyrDatabase* db = FInter ? FInter->Database() : nullptr;
    return table + (db ? db->DefaultIdExt() : QStringLiteral("_id"));
}

TQyrRight TQyrCustomInterpreter::GetRight(const QString& APostfix)
{
    return GetRight(LineP(), APostfix);
}

TQyrRight TQyrCustomInterpreter::GetRight(const QString& AZeile, const QString& APostfix)
{
    // The whole line is lowered before it is searched, so the value of ro is lowered too before
    // its functions run. The local copy also keeps the r parameter readable if those functions
    // change LineP.
    const QString text = LowerCase(AZeile);
    const bool readOnly = FindParamBooleanReplaced(text, QStringLiteral("ro") + APostfix, false);
    const QString definition = FindParamStringLower(text, QStringLiteral("r") + APostfix, QStringLiteral("frm"));
    const TQyrRight right = FInter ? FInter->GetRightOfDef(definition) : brNone;
    // Read-only can only take write access down to read; any other right passes unchanged. Without
    // a root the right is brNone.
    return (right == brWrite && readOnly) ? brRead : right;
}

// ===========================================================================
// Record writers

void TQyrCustomInterpreter::Fields2Ini(TStringIniFile* AIni)
{
    Fields2Ini(LineP(), AIni);
}

void TQyrCustomInterpreter::Fields2Ini(const QString& ALine, TStringIniFile* AIni)
{
    if (!AIni)
        return;
    // ALine is often LineP itself, and the functions replaced inside the loop may run lines that
    // rewrite it. Scanning a copy keeps the positions valid.
    const QString line = ALine;
    ForEachToken(line, QLatin1String("f_"), true, true, [&](const QString& name, const QString& value) {
        AIni->WriteString(QStringLiteral("Data"), name, ReplaceFunctions(value));
    });
}

QString TQyrCustomInterpreter::LookupField(const QString& ASource, const QString& ASep,
                                           const IQyrDataObject* ADataObject, TQyrDataQuelle AQuelle)
{
    // Field values exist only for these three sources; for any other the caller writes an empty
    // text.
    if (AQuelle != dqTable && AQuelle != dqSQL && AQuelle != dqJSON)
        return QString();
    QString value;
    // The data object is asked first. A source it has no text for is treated as script text, so a
    // literal such as abc stands for itself and a function call gives its result.
    if (ADataObject && ADataObject->FieldText(ASource, ASep, value))
        return value;
    return ReplaceFunctions(ASource);
}

void TQyrCustomInterpreter::Fields2IniData(const QString& AZeile, const QString& ASep, TStringIniFile* AIni,
                                           const IQyrDataObject* ADataObject, bool AAutoKey, TQyrDataQuelle AQuelle)
{
    // Parses the line and writes one record. To write many records from one line, call
    // FieldSources once and use the other overload, which skips the repeated parse.
    if (AIni)
        Fields2IniData(FieldSources(AZeile), ASep, AIni, ADataObject, AAutoKey, AQuelle);
}

TQyrFieldSources TQyrCustomInterpreter::FieldSources(const QString& AZeile)
{
    TQyrFieldSources sources;
    ForEachToken(AZeile, QLatin1String("f_"), false, false, [&](const QString& name, const QString& source) {
        // An exclamation mark as source means the field of the same name: f_city=! yields the pair
        // city, city. Nothing is replaced at this stage, so the result can serve for several
        // records.
        sources.push_back({name, source == u"!" ? name : source});
    });
    return sources;
}

void TQyrCustomInterpreter::Fields2IniData(const TQyrFieldSources& ASources, const QString& ASep,
                                           TStringIniFile* AIni, const IQyrDataObject* ADataObject, bool AAutoKey,
                                           TQyrDataQuelle AQuelle)
{
    if (!AIni)
        return;
    const QString data = QStringLiteral("Data");
    const QString db = QStringLiteral("DB");
    // Both sections get the same values; into a record that has neither,
    // DB takes Data's lines once they are written, sharing them.
    const bool fresh = !std::as_const(*AIni).GetCompleteSection(data) && !std::as_const(*AIni).GetCompleteSection(db);
    bool written = false;
    auto put = [&](const QString& name, const QString& value) {
        AIni->WriteString(data, name, value);
        // A record that already has either section may hold different lines in the two, so each
        // value is written to both and the copy at the end is not used.
        if (!fresh)
            AIni->WriteString(db, name, value);
        written = true;
    };
    for (const TQyrFieldSource& source : ASources)
        put(source.Name, LookupField(source.Source, ASep, ADataObject, AQuelle));
    if (AAutoKey) {
        const QString additional = QStringLiteral("Additional");
        const QString key = AIni->ReadString(additional, QStringLiteral("k"), QString());
        QStringView keyValue;
        // The key field is added only if the sources left it missing or empty. keyValue is a view
        // into the record and is not used after put has written to it.
        if (!key.isEmpty() && (!AIni->ReadView(data, key, keyValue) || keyValue.isEmpty()))
            put(key, LookupField(key, ASep, ADataObject, AQuelle));
        for (const char* caption : {"c1", "c2"}) {
            const QString field = AIni->ReadString(additional, QString::fromLatin1(caption), QString());
            // The caption fields are written without that check, so they are looked up and written
            // even when the sources already named them.
            if (!field.isEmpty())
                put(field, LookupField(field, ASep, ADataObject, AQuelle));
        }
    }
    // Copied last so that the key and caption fields are included. If nothing was written, no DB
    // section is made.
    if (fresh && written)
        AIni->CopySection(data, db);
}

void TQyrCustomInterpreter::Vars2Strings(const QString& ALine, TQyrStringList& AVars)
{
    // Copied because the functions replaced in the loop may rewrite the line that ALine refers to.
    const QString line = ALine;
    ForEachToken(line, QLatin1String("v_"), false, false, [&](const QString& name, const QString& value) {
        // Entries are added to whatever AVars already holds. With $PP(0) giving 5, the token
        // v_n=$PP(0) adds "n=5"; a quoted value keeps its quotes.
        AVars.Add(name + u'=' + ReplaceFunctions(value));
    });
}

// ===========================================================================
// Functions

QString TQyrCustomInterpreter::ReplaceFunctions(const QString& AInput)
{
    // Text without a dollar sign returns unchanged, without touching the line cache or counting
    // towards the nesting limit.
    if (!AInput.contains(QLatin1Char('$')))
        return AInput;
    return ReplaceFunctions(LineCache().Functions(AInput));
}

QString TQyrCustomInterpreter::ReplaceFunctions(const std::shared_ptr<const TQyrFunctionText>& AParsed)
{
    // Arguments with functions come back through this method, so each level of nested calls holds
    // one guard, and so do lines that a function runs on the same root.
    TDepthGuard depth(&TQyrInterpreter::TNesting::Functions, FInter, "functions");
    // The parsed text holds its own reference: a function may run a line on
    // this interpreter, which rewrites LineP (often the very text passed in).
    const std::shared_ptr<const TQyrFunctionText> parsed = AParsed;
    const QString& text = parsed->Text;

    // Left to right: literal text, then each call's arguments (those with
    // functions replaced first, in order), then the call itself. A text that
    // is one call and nothing else is that call's result.
    if (parsed->Pieces.size() == 1 && parsed->EndState == 0 && parsed->Pieces.front().Literal.isEmpty()) {
        const TQyrFunctionText::TCall& call = parsed->Calls.front();
        // The shortcut needs arguments that are plain text. If any contains a function, the
        // general path below replaces the arguments first.
        if (!call.AnyArgHasFunctions) {
            QString result = CallFunction(call.UpperName, call.Args, call.OwnFunction);
            if (FInter && FInter->DebugLogWanted() && result != text)
                FInter->DebugLog(text + QStringLiteral("     -----     ") + result);
            return result;
        }
    }
    QString result;
    result.reserve(text.size());
    AppendFunctions(*parsed, result);
    return result;
}

// Writes into a string the caller can reuse, so its memory may serve again. AResult is emptied
// first and must not be a string that the text or its functions read. No reference to AParsed is
// taken here, so the caller must keep it alive while functions run.
void TQyrCustomInterpreter::ReplaceFunctionsInto(const TQyrFunctionText& AParsed, QString& AResult)
{
    AResult.truncate(0);
    if (!AParsed.HasDollar) {
        AResult.append(AParsed.Text.constData(), AParsed.Text.size());
        return;
    }
    TDepthGuard depth(&TQyrInterpreter::TNesting::Functions, FInter, "functions");
    AppendFunctions(AParsed, AResult);
}

void TQyrCustomInterpreter::AppendFunctions(const TQyrFunctionText& AParsed, QString& AResult)
{
    // Each result is appended in place; a slot that $VAL reads is copied
    // straight from the slot.
    auto call = [this, &AResult](const TQyrFunctionText::TCall& ACall, const QStringList& AArgs) {
        if (ACall.OwnFunction == ofVal) {
            static const QString none;
            int index = 0;
            // An unreadable index logs an error and adds nothing; the text around the call is
            // still produced. An empty argument list is read as an empty text and fails in the
            // same way.
            if (!IsNonNegativeInt(AArgs.isEmpty() ? none : AArgs.first(), index)) {
                Log(QStringLiteral("E"), QStringLiteral("$VAL(z): z not numeric or < 0"));
                return;
            }
            // The slot is appended before any other function can run, so the pointer is not kept
            // across a call that might change the slots. A slot that does not exist adds nothing.
            if (const QString* slot = SlotRef(index))
                AResult.append(slot->constData(), slot->size());
            return;
        }
        const QString value = CallFunction(ACall.UpperName, AArgs, ACall.OwnFunction);
        AResult.append(value.constData(), value.size());
    };
    for (const TQyrFunctionText::TPiece& piece : AParsed.Pieces) {
        AResult.append(piece.Literal.constData(), piece.Literal.size());
        // A piece with a negative call number is literal text only, usually the tail after the
        // last call.
        if (piece.Call < 0)
            continue;
        const TQyrFunctionText::TCall& c = AParsed.Calls[size_t(piece.Call)];
        if (!c.AnyArgHasFunctions) {
            // Plain arguments are passed as parsed, with no new list. A call that is not complete
            // is not run and leaves no text.
            if (c.Complete)
                call(c, c.Args);
            continue;
        }
        QStringList args;
        args.reserve(c.Args.size());
        for (qsizetype i = 0; i < c.Args.size(); ++i)
            args.append(c.ArgHasFunctions[size_t(i)] ? ReplaceFunctions(c.Args.at(i)) : c.Args.at(i));
        // The arguments of an incomplete call have already been replaced at this point, so their
        // functions have run even though the call itself is skipped.
        if (c.Complete)
            call(c, args);
    }
    // An unfinished end is normally dropped. It is looked at only if everything before it produced
    // no text at all.
    if (AParsed.EndState != 0 && AResult.isEmpty()) {
        // A text that is only "$CELL$" is kept for the page model.
        if ((AParsed.EndState == 1 ? AParsed.Pending : AParsed.PendingName).contains(QLatin1String("$CELL$")))
            AResult = AParsed.Pending;
    }
    // The wish for a debug log is tested first, so the comparison and the joined text cost nothing
    // in normal runs.
    if (FInter && FInter->DebugLogWanted() && AResult != AParsed.Text)
        FInter->DebugLog(AParsed.Text + QStringLiteral("     -----     ") + AResult);
}

QString TQyrCustomInterpreter::ReplaceFunction(const QString& ACommand, const QStringList& AParams)
{
    bool hasLower = false;
    for (QChar c : ACommand) {
        if (c.isLower()) {
            hasLower = true;
            break;
        }
    }
    // CallFunction looks names up as given and expects upper case. The scan above avoids building
    // a new string when the name has no lower-case letter.
    return CallFunction(hasLower ? UpperCase(ACommand) : ACommand, AParams);
}


// Looks in a fixed order: the interpreter's own functions, then the modules through the root, then
// a warning and an empty text. A module therefore cannot replace an own function such as $VAL. A
// parsed call brings its function number along; only kOwnFunctionUnknown triggers a table search,
// and any other negative number goes straight to the modules.
QString TQyrCustomInterpreter::CallFunction(const QString& AName, const QStringList& AParams, int AOwnFunction)
{
    const QString& name = AName;
    QString result;
    if (AOwnFunction == kOwnFunctionUnknown)
        AOwnFunction = QyrOwnFunctionOf(name);
    if (AOwnFunction >= 0) {
        RunOwnFunction(AOwnFunction, AParams, result);
        return result;
    }
    if (FInter && FInter->DispatchFunction(name, AParams, result))
        return result;
    Log(QStringLiteral("W"), QStringLiteral("unknown function: ") + name);
    return QString();
}

int QyrOwnFunctionOf(const QString& AUpperName)
{
    const TOwnFunction* function = OwnFunctions().FindHandler(AUpperName);
    return function ? int(*function) : -1;
}

// Expects the name in upper case. When it returns false AResult is untouched, so a caller can try
// another source with the same variable.
bool TQyrCustomInterpreter::OwnFunction(const QString& AName, const QStringList& AParams, QString& AResult)
{
    const int function = QyrOwnFunctionOf(AName);
    if (function < 0)
        return false;
    RunOwnFunction(function, AParams, AResult);
    return true;
}

// Several branches leave AResult as it came in after logging an error. CallFunction passes a fresh
// string, so for its callers a bad index means an empty text.
void TQyrCustomInterpreter::RunOwnFunction(int AFunction, const QStringList& AParams, QString& AResult)
{
    // $VAL, $PP and $ICP read their index trimmed; $EMPTYVAL reads it as
    // written (a trailing blank makes it unreadable, which means slot 0).
    static const QString none;
    const QString& first = AParams.isEmpty() ? none : AParams.first();
    int index = 0;
    switch (AFunction) {
    case ofInter:
        AResult = FInter ? FInter->Name() : QString();
        break;
    case ofVal:
        if (!IsNonNegativeInt(first, index)) {
            Log(QStringLiteral("E"), QStringLiteral("$VAL(z): z not numeric or < 0"));
            break;
        }
        AResult = GetValues(index);
        break;
    case ofEmptyVal:
    case ofNEmptyVal: {
        if (AParams.isEmpty()) {
            Log(QStringLiteral("E"), QStringLiteral("$EMPTYVAL(n) / $NEMPTYVAL(n) - number of params low"));
            break;
        }
        qint64 slot = 0;
        if (!QyrTryViewToInt64(first, slot))
            slot = 0;
        // A readable number outside the slot range counts as a slot that does not exist and so as
        // empty: $EMPTYVAL(-1) gives Y. This differs from unreadable text, which means slot 0.
        const QString* value =
            (slot < 0 || slot > std::numeric_limits<int>::max()) ? nullptr : SlotRef(static_cast<int>(slot));
        // A slot that holds only blanks counts as empty.
        const bool empty = !value || QyrTrimmedView(*value).isEmpty();
        const bool yes = AFunction == ofEmptyVal ? empty : !empty;
        AResult = yes ? QStringLiteral("Y") : QStringLiteral("N");
        break;
    }
    case ofPP:
        if (!IsNonNegativeInt(first, index)) {
            Log(QStringLiteral("E"), QStringLiteral("$PP(z): z not numeric or < 0"));
            break;
        }
        // An index past the last command parameter gives an empty text without a log entry; only
        // an unreadable index is an error.
        AResult = FCommandParameters.value(index);
        break;
    case ofIPP:
    case ofNICP: {
        const bool in = AFunction == ofIPP;
        // The answer for "not found" is set first, so a bad index or one past the end leaves N for
        // $IPP and Y for $NICP.
        AResult = in ? QStringLiteral("N") : QStringLiteral("Y");
        if (!IsNonNegativeInt(first, index)) {
            Log(QStringLiteral("E"), QStringLiteral("$ICP(z): z not numeric or < 0"));
            break;
        }
        if (index >= FCommandParameters.size())
            break;
        const QString& parameter = FCommandParameters.at(index);
        // The first argument is the index, so the candidates start at 1. If command parameter 0 is
        // B, $IPP(0,A,B) compares A, then B, and gives Y; $NICP with the same arguments gives N.
        for (qsizetype i = 1; i < AParams.size(); ++i) {
            if (SameText(parameter, AParams.at(i))) {
                AResult = in ? QStringLiteral("Y") : QStringLiteral("N");
                break;
            }
        }
        break;
    }
    case ofHistSql:
        // The history functions each pass a fixed key to the root's NeedInfo with an empty
        // default; without a root they give an empty text.
        AResult = FInter ? FInter->NeedInfo(QStringLiteral("histsql"), QString()) : QString();
        break;
    case ofHistCon:
        AResult = FInter ? FInter->NeedInfo(QStringLiteral("histcon"), QString()) : QString();
        break;
    case ofHistTable:
        AResult = FInter ? FInter->NeedInfo(QStringLiteral("histtable"), QString()) : QString();
        break;
    case ofHistMemoField:
        AResult = FInter ? FInter->NeedInfo(QStringLiteral("histmemofield"), QString()) : QString();
        break;
    case ofHistKey:
        AResult = FInter ? FInter->NeedInfo(QStringLiteral("histkey"), QString()) : QString();
        break;
    }
}

// ===========================================================================
// Conditions

namespace {

// One side of a comparison, trimmed; the operand mark stands for AOperand,
// which is put in only now, so its text cannot change how the statement
// splits.
QString Side(const QString& AText, const QString* AOperand)
{
    QString side = Trim(AText);
    // Trimmed a second time because the inserted operand can bring blanks of its own.
    if (AOperand && side.contains(TQyrCustomInterpreter::OperandMark))
        side = Trim(side.replace(TQyrCustomInterpreter::OperandMark, *AOperand));
    return side;
}

bool CompareOne(const QString& AText, const QString* AOperand)
{
    // The list order decides, not the position in the text. An operator must stand before any
    // shorter one it contains: if ">" came before ">=", the text 5>=3 would split into "5" and
    // "=3". Traced for 5<=7, the first five entries do not occur, "<=" is found at position 1, and
    // 5 is compared with 7.
    static const char* const operators[] = {"==", "<>", "!=", ">=", ">", "<=", "<", "="};
    for (const char* op : operators) {
        const QLatin1String o(op);
        const qsizetype p = AText.indexOf(o);
        if (p < 0)
            continue;
        const QString left = Side(AText.left(p), AOperand);
        const QString right = Side(AText.mid(p + o.size()), AOperand);
        // Two equals signs compare through SameText, while a single one and both forms of unequal
        // compare the exact text. None of these four reads its sides as numbers, so 1=1.0 is
        // false.
        if (o == QLatin1String("=="))
            return SameText(left, right);
        if (o == QLatin1String("="))
            return left == right;
        if (o == QLatin1String("<>") || o == QLatin1String("!="))
            return left != right;
        // An unreadable side never makes a numeric comparison true.
        TQyrCurrency a;
        TQyrCurrency b;
        if (!TryStrToCurr(left, a) || !TryStrToCurr(right, b))
            return false;
        if (o == QLatin1String(">="))
            return a >= b;
        if (o == QLatin1String(">"))
            return a > b;
        if (o == QLatin1String("<="))
            return a <= b;
        return a < b;
    }
    // No operator: the text itself is the truth. An empty statement is true, a single 1, J or Y in
    // either case is true, and anything longer is false, including "Yes". The Y and N put in for
    // groups are read here.
    const QString t = Side(AText, AOperand);
    if (t.isEmpty())
        return true;
    if (t.size() != 1)
        return false;
    const char16_t c = t.at(0).unicode();
    return c == u'1' || c == u'J' || c == u'Y' || c == u'j' || c == u'y';
}

}  // namespace

bool TQyrCustomInterpreter::ParseBoolStatement(const QString& AStmnt)
{
    return ParseBoolStatement(AStmnt, nullptr);
}

// Works by rewriting a copy of the statement. For (1=2) OR 3>2 the group becomes N, the left side
// of OR is false, so the rest "3>2" becomes the new statement and gives true.
bool TQyrCustomInterpreter::ParseBoolStatement(const QString& AStmnt, const QString* AOperand)
{
    // One guard is held for each level of parentheses, because every group is evaluated by a
    // nested call. The loop over OR and AND adds no levels.
    TDepthGuard depth(&TQyrInterpreter::TNesting::Conditions, FInter, "condition groups");
    // Parenthesised groups first, each replaced by its truth.
    auto replaceGroups = [this, AOperand](QString& s) {
        qsizetype i = 0;
        while (i < s.size()) {
            if (s.at(i) != u'(') {
                ++i;
                continue;
            }
            int level = 1;
            qsizetype j = i + 1;
            while (j < s.size() && level > 0) {
                if (s.at(j) == u'(')
                    ++level;
                else if (s.at(j) == u')')
                    --level;
                ++j;
            }
            if (level != 0)
                break;  // no closing parenthesis: the rest stays text
            // Here j stands one past the closing parenthesis, so the inner length is j - i - 2:
            // for (1=2) at i = 0, j is 5 and three characters are taken.
            const bool inner = ParseBoolStatement(s.mid(i + 1, j - i - 2), AOperand);
            // The blanks around the letter let a following operator be recognised: (1=1)AND(2=2)
            // turns into " Y AND Y ", where " AND " can be found.
            s = s.left(i) + (inner ? QStringLiteral(" Y ") : QStringLiteral(" N ")) + s.mid(j);
            // Skips the three characters just inserted and continues with the text after the
            // group.
            i += 3;
        }
    };
    QString s = AStmnt;
    // Operators group from the right: the left comparison decides or hands
    // the rest on as a statement of its own (whose groups count afresh).
    while (true) {
        // All closed groups are evaluated before the first OR or AND is looked at, so a group is
        // computed even when the left side alone would decide.
        if (s.contains(u'('))
            replaceGroups(s);
        const QString upper = UpperCase(s);
        const qsizetype orAt = upper.indexOf(QLatin1String(" OR "));
        const qsizetype andAt = upper.indexOf(QLatin1String(" AND "));
        if (orAt < 0 && andAt < 0)
            return CompareOne(s, AOperand);
        // The operator that comes first in the text is taken, whichever it is; AND does not bind
        // more tightly than OR. 1=2 AND 1=1 OR 1=1 is therefore false: the left side of AND fails
        // and the rest is never read.
        const bool isOr = andAt < 0 || (orAt >= 0 && orAt < andAt);
        const qsizetype at = isOr ? orAt : andAt;
        const bool left = CompareOne(Trim(s.left(at)), AOperand);
        if (isOr && left)
            return true;
        if (!isOr && !left)
            return false;
        // Cuts off the decided left side together with the operator; 4 and 5 are the lengths of "
        // OR " and " AND " with their blanks. Each pass shortens s, so the loop ends.
        s = s.mid(at + (isOr ? 4 : 5));
    }
}
