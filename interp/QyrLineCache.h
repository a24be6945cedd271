#pragma once
// What the text of a line, a command or a function text already told the
// interpreter, kept so that the same text run again is not taken apart again:
// scheduled commands run the same lines once per row and once per start.
//
// Everything is keyed by the text itself, so a changed line simply misses and
// is parsed anew; nothing here depends on values, variables or results, which
// are all read when the line runs. Each cache holds at most a fixed number of
// texts and starts empty again when full, so texts built at run time cannot
// make it grow without bound.
//
//   - TQyrParsedLine: keyword and parameter text of a trimmed line, the own
//     keyword it names, and where each name=value parameter stands.
//   - TQyrFunctionText: the $-function calls of a text, in order, with their
//     arguments as written and the literal text between them.
//   - split command code: the lines of a command text.
//
// A root interpreter owns one cache for itself and its levels
// (TQyrCustomInterpreter::LineCache); entries are shared and immutable, so a
// line keeps its entry while it runs even when the cache is emptied
// meanwhile. Nothing here raises. Threads: the root's.

#include "interp/QyrCodeLines.h"
#include "interp/QyrInterpreterText.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <deque>
#include <memory>
#include <vector>

class TQyrFunctionText;

// The first four characters of a parameter name in lower case, 16 bits
// each, when they are ASCII; QyrNoParamKey otherwise.
constexpr quint64 QyrNoParamKey = ~quint64(0);
constexpr quint64 QyrParamKey(QStringView AName)
{
    quint64 key = 0;
    const qsizetype n = AName.size() < 4 ? AName.size() : 4;
    for (qsizetype j = 0; j < n; ++j) {
        char16_t c = AName[j].unicode();
        if (c >= 0x80)
            return QyrNoParamKey;
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        key |= quint64(c) << (16 * j);
    }
    return key;
}

// A name the interpreter's own keywords ask for on every run: its key is
// worked out once, where it is written.
struct TQyrParamName
{
    constexpr TQyrParamName(QStringView AName) : Name(AName), Key(QyrParamKey(AName)) {}
    QStringView Name;
    quint64 Key;
};

// One name=value of a parameter text (see TQyrParamIndex).
struct TQyrParamEntry
{
    QString Name;          // lower case
    quint64 Key = QyrNoParamKey;
    qsizetype Start = 0;   // value position in the text
    qsizetype Length = 0;  // 0: present, but no usable value
    QString Value;
    // The value's $-functions, taken apart; null without any.
    std::shared_ptr<const TQyrFunctionText> Functions;
};

// The parameters of a parameter text: for each name (in lower case) its first
// occurrence at the start or after a blank outside double quotes, and its
// value there (empty: the lookup fails, as with a quoted value that never
// closes). Names are kept in order of occurrence.
class TQyrParamIndex
{
public:
    explicit TQyrParamIndex(QStringView AText);
    // The value of AName (compared without regard to case) as a view into
    // AText, which must be the text the index was built from.
    bool Find(QStringView AText, QStringView AName, QStringView& AValue) const;
    // The same value as a text of its own, shared rather than copied.
    bool FindString(QStringView AName, QString& AValue) const;
    // The value's $-functions taken apart, or null (missing, or none).
    std::shared_ptr<const TQyrFunctionText> Functions(QStringView AName) const;
    using TEntry = TQyrParamEntry;
    // The entry of a name with a usable value, read in place (it lives as
    // long as the index); null when Find would fail.
    const TEntry* Entry(const TQyrParamName& AName) const { return EntryOf(AName.Name, AName.Key); }

private:
    const TEntry* EntryOf(QStringView AName) const { return EntryOf(AName, QyrParamKey(AName)); }
    const TEntry* EntryOf(QStringView AName, quint64 AKey) const;
    std::vector<TEntry> FEntries;
};

class TQyrParsedLine
{
public:
    QString Text;     // the trimmed line as run
    QString LineF;    // keyword, lower case, trimmed
    QString LineP;    // the rest after the first blank
    int OwnKeyword = -1;   // the interpreter's own keyword, -1 for none
    // The line asks for the code buffer: "$CODEN$" (1) or "$CODE$" (2).
    int CodeMarker = 0;
    // How the line loop treats the line before its keyword: "~~" ends a
    // filter, "----" stops, other "--" lines are comments, "~" lines are
    // conditions.
    enum TControl { lcNone, lcFilterEnd, lcStop, lcComment, lcCondition };
    TControl Control = lcNone;
    TQyrParamIndex Params{QStringView()};
    // What an own keyword took apart on the line's first run (the "#log"
    // text, the parameters of "#setval" and "#val_add"); the line never
    // changes, so this never goes stale.
    mutable std::shared_ptr<const TQyrFunctionText> OwnText;
    struct TSlotParams
    {
        bool Ready = false;
        const TQyrParamEntry* Cnd = nullptr;
        const TQyrParamEntry* R = nullptr;
        const TQyrParamEntry* Z = nullptr;
        const TQyrParamEntry* Ie = nullptr;
        const TQyrParamEntry* Rf = nullptr;
        const TQyrParamEntry* Y = nullptr;
        bool SlotOk = false;   // n reads as a slot number
        int Slot = 0;
        qint64 ZInt = 0;       // z as an integer (0 when it is none), without functions
    };
    mutable TSlotParams SlotParams;
};

// The lines of a command with the parsed form of each, filled as the lines
// run (lines after a stop are never parsed). A command repeats few distinct
// lines many times: each line keeps one pointer to the parsed form of its
// distinct text, which lives in a store that never moves its entries.
class TQyrCompiledCode
{
public:
    explicit TQyrCompiledCode(const TQyrCodeLines& ALines) : Lines(ALines), FSlots(size_t(ALines.Count()), 0)
    {
        FRecent.fill(0);
    }
    const TQyrCodeLines Lines;   // holds the lines' data, so its address names them

    // The parsed form of line AIndex, or null before it first ran. The
    // reference stays valid while this object lives.
    const std::shared_ptr<const TQyrParsedLine>* Parsed(qsizetype AIndex) const
    {
        const quint32 slot = FSlots[size_t(AIndex)];
        return slot ? &FDistinct[slot - 1] : nullptr;
    }
    const std::shared_ptr<const TQyrParsedLine>& SetParsed(qsizetype AIndex,
                                                           std::shared_ptr<const TQyrParsedLine> ALine);
    // Line AIndex, whose trimmed text is ATrimmed, is a distinct line met
    // recently: it takes that parsed form and true. Most lines of a long
    // command repeat a few others, and this saves the cache's look-up.
    bool TakeRecent(qsizetype AIndex, QStringView ATrimmed);
    bool TakeRecent(qsizetype AIndex, QLatin1StringView ATrimmed);

private:
    template <class TView>
    static size_t RecentIndex(TView ATrimmed);
    template <class TView>
    bool TakeRecentOf(qsizetype AIndex, TView ATrimmed);
    // A line's slot is the number of its distinct line, 1-based: four bytes
    // a line of a long command.
    using TSlot = quint32;
    std::array<TSlot, 256> FRecent;   // distinct lines by RecentIndex
    std::vector<TSlot> FSlots;        // 0: not yet parsed
    std::deque<std::shared_ptr<const TQyrParsedLine>> FDistinct;
    QHash<const TQyrParsedLine*, TSlot> FSlotOf;
};

class TQyrFunctionText
{
public:
    struct TCall
    {
        QString UpperName;       // "$NAME" in upper case
        QStringList Args;        // as written
        std::vector<bool> ArgHasFunctions;
        bool AnyArgHasFunctions = false;
        bool Complete = true;    // false: the text ended inside the call
        int OwnFunction = -1;    // the interpreter's own function it names, -1 for none
    };
    struct TPiece
    {
        QString Literal;   // appended as it stands
        int Call = -1;     // then this call's result, when >= 0
    };
    QString Text;
    bool HasDollar = false;   // else Text is one literal and nothing is replaced
    std::vector<TPiece> Pieces;
    std::vector<TCall> Calls;
    // The text ended after a "$" (1) or inside a call (2); what followed it.
    int EndState = 0;
    QString Pending;
    QString PendingName;

    static std::shared_ptr<const TQyrFunctionText> Parse(const QString& AText);
};

// A bounded cache of immutable entries keyed by text.
template <class T>
class TQyrTextCache
{
public:
    explicit TQyrTextCache(int ALimit) : FLimit(ALimit) {}
    std::shared_ptr<const T> Find(QStringView AKey) const
    {
        // A raw-data key neither copies nor allocates.
        return FItems.value(QString::fromRawData(AKey.data(), AKey.size()));
    }
    void Insert(const QString& AKey, std::shared_ptr<const T> AItem)
    {
        if (FItems.size() >= FLimit)
            FItems.clear();
        FItems.insert(AKey, std::move(AItem));
    }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }

private:
    QHash<QString, std::shared_ptr<const T>> FItems;
    int FLimit;
};

class TQyrLineCache
{
public:
    static constexpr int Limit = 8192;
    // Split command texts kept at most, in characters of their texts.
    static constexpr qsizetype MaxCodeChars = 8 * 1024 * 1024;

    // The parsed form of a trimmed line; AOwnKeyword maps a lower-case
    // keyword to the interpreter's own keyword number (-1 for none).
    std::shared_ptr<const TQyrParsedLine> Line(const QString& ALine, int (*AOwnKeyword)(const QString&));
    // The same for a view; the text is copied only when it is parsed anew.
    std::shared_ptr<const TQyrParsedLine> Line(QStringView ALine, int (*AOwnKeyword)(const QString&));
    std::shared_ptr<const TQyrFunctionText> Functions(const QString& AText);
    // The lines of a command text (CR LF, CR or LF; no empty last line); the
    // same text again gives the same lines.
    TQyrCodeLines CodeLines(const QString& AText);
    // The same for a text of one byte a character (Latin-1).
    TQyrCodeLines Latin1CodeLines(const QByteArray& AText);
    // The lines of a list; the same list (its data, which the lines hold)
    // again gives the same lines.
    TQyrCodeLines CodeLines(const QStringList& ALines);

    // The parsed lines of a code, found by the code's data: a command run
    // again hands over the same lines. Null for no lines.
    std::shared_ptr<TQyrCompiledCode> Compiled(const TQyrCodeLines& ACode);

    // The parameter index of a text that is the parameter text of a cached
    // line (the same buffer), else nullptr: parameter readers then scan.
    const TQyrParamIndex* ParamsOf(QStringView AText) const;

    void Clear();
    // The line being run: most parameter reads are of its text.
    void SetCurrent(const std::shared_ptr<const TQyrParsedLine>& ALine) { FLast = ALine; }
    // The cached line whose parameter text is AText (the same buffer), when
    // it is the line asked for last; else null.
    const std::shared_ptr<const TQyrParsedLine>* CurrentOf(QStringView AText) const
    {
        if (FLast && !AText.isEmpty() && FLast->LineP.constData() == AText.data() && FLast->LineP.size() == AText.size())
            return &FLast;
        return nullptr;
    }

private:
    TQyrTextCache<TQyrParsedLine> FLines{Limit};
    TQyrTextCache<TQyrFunctionText> FFunctions{Limit};
    TQyrTextCache<TQyrCodeLines> FCode{256};
    qsizetype FCodeChars = 0;
    QString FLastCodeText;   // holds its buffer, so its address names it
    TQyrCodeLines FLastCodeLines;
    QHash<QByteArray, TQyrCodeLines> FLatin1Code;
    qsizetype FLatin1CodeChars = 0;
    QHash<const void*, TQyrCodeLines> FListCode;
    static constexpr int MaxListCode = 256;
    QHash<const void*, std::shared_ptr<TQyrCompiledCode>> FCompiled;
    static constexpr int MaxCompiled = 256;
    // The line asked for last: most parameter reads are of its text.
    std::shared_ptr<const TQyrParsedLine> FLast;
    // Parameter texts of the cached lines by their buffer: while a line is
    // cached its buffer is shared and never written, so its address names it.
    QHash<const QChar*, const TQyrParsedLine*> FByBuffer;
    // The keywords of the cached lines: lines of one keyword share its text,
    // so the interpreter finds it unchanged from the line before.
    QSet<QString> FKeywords;
};

// The interpreter's own function named AUpperName ("$VAL", ...), -1 for none.
int QyrOwnFunctionOf(const QString& AUpperName);


// name=value in a parameter text, with the rules of QyrScanParamView; the
// parameter text of a line ACache holds (null: none) is answered from its index.
inline bool QyrFindParamView(const TQyrLineCache* ACache, QStringView AText, QStringView AName, QStringView& AValue)
{
    if (const TQyrParamIndex* index = ACache ? ACache->ParamsOf(AText) : nullptr)
        return index->Find(AText, AName, AValue);
    return QyrScanParamView(AText, AName, AValue);
}

// The same as a text of its own; a cached line's value is shared, not copied.
inline bool QyrFindParamString(const TQyrLineCache* ACache, QStringView AText, QStringView AName, QString& AValue)
{
    if (const TQyrParamIndex* index = ACache ? ACache->ParamsOf(AText) : nullptr)
        return index->FindString(AName, AValue);
    QStringView v;
    if (!QyrScanParamView(AText, AName, v))
        return false;
    AValue = v.toString();
    return true;
}
