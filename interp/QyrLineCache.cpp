/*
 * Takes lines, function texts and command texts apart once and answers repeats from memory. A
 * command text is split by CodeLines, Compiled finds the parsed forms collected for those lines,
 * and Line parses a trimmed line that is not yet known, indexing its parameters and recording the
 * function calls in their values. ParamsOf later leads from a parameter text back to its index by
 * buffer address. Such address lookups hold only while the entry owns the buffer, so maps that
 * refer to each other's entries are emptied together.
 */
#include "interp/QyrLineCache.h"

#include "base/QyrText.h"
#include "interp/QyrInterpreterText.h"

// ---------------------------------------------------------------------------
// TQyrParamIndex: the same rules as QyrFindParamView, applied once to every
// name in the text.

TQyrParamIndex::TQyrParamIndex(QStringView AText)
{
    const qsizetype n = AText.size();
    bool inQuotes = false;
    auto addAt = [&](qsizetype p) {
        // A key is a run of characters up to "=", with no blank in it.
        qsizetype q = p;
        // A blank before "=" means this word is no parameter; so does a missing "=" or an empty
        // name.
        while (q < n && AText[q] != u'=' && AText[q] != u' ')
            ++q;
        if (q >= n || AText[q] != u'=' || q == p)
            return;
        QString name(q - p, Qt::Uninitialized);
        for (qsizetype j = p; j < q; ++j)
            name[j - p] = QyrLowerChar(AText[j]);
        // An earlier entry blocks a later one even when it has no value: in "a= a=5" the first a
        // is stored with length 0, so looking up a fails.
        for (const TEntry& e : FEntries) {
            if (e.Name == name)
                return;   // the first occurrence decides
        }
        TEntry entry;
        entry.Name = name;
        entry.Key = QyrParamKey(name);
        const qsizetype start = q + 1;
        // In a="x y" the quote is at 2 and its partner at 6, giving Start 3 and Length 3, without
        // the quotes. An unquoted value ends at the next blank or at the end of the text. A text
        // ending in "=" or an unclosed quote leaves Length at 0.
        if (start < n) {
            if (AText[start] == u'"') {
                const qsizetype close = AText.indexOf(u'"', start + 1);
                if (close >= 0) {
                    entry.Start = start + 1;
                    entry.Length = close - start - 1;
                }
            } else {
                qsizetype end = AText.indexOf(u' ', start);
                if (end < 0)
                    end = n;
                entry.Start = start;
                entry.Length = end - start;
            }
        }
        if (entry.Length > 0) {
            entry.Value = AText.mid(entry.Start, entry.Length).toString();
            if (entry.Value.contains(QLatin1Char('$')))
                entry.Functions = TQyrFunctionText::Parse(entry.Value);
        }
        FEntries.push_back(std::move(entry));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText[i];
        // Toggling before the checks below keeps blanks inside quotes from starting a name. After
        // a quote that never closes, no further names are indexed.
        if (c == u'"')
            inQuotes = !inQuotes;
        if (inQuotes)
            continue;
        if (i == 0)
            addAt(0);
        if (c == u' ' && i + 1 < n)
            addAt(i + 1);
    }
}

const TQyrParamIndex::TEntry* TQyrParamIndex::EntryOf(QStringView AName, quint64 AKey) const
{
    const qsizetype len = AName.size();
    const QChar* name = AName.data();
    // The first four characters, when plain ASCII, are told apart by the
    // entry's key without reading the stored name.
    const quint64 key = AKey;
    // The number of leading characters the key already settles. For "Value" the key covers "valu",
    // so only the last letter is compared. Without a usable key this is 0 and the whole name is
    // compared.
    const qsizetype known = key == QyrNoParamKey ? 0 : std::min<qsizetype>(len, 4);
    for (const TEntry& e : FEntries) {
        if (e.Name.size() != len || (known > 0 && e.Key != key))
            continue;
        const QChar* stored = e.Name.constData();   // lower case already
        qsizetype j = known;
        while (j < len && (stored[j] == name[j] || stored[j] == QyrLowerChar(name[j])))
            ++j;
        // Names are unique in the index, so an entry without a value ends the search instead of
        // letting it go on.
        if (j == len)
            return e.Length == 0 ? nullptr : &e;
    }
    return nullptr;
}

bool TQyrParamIndex::Find(QStringView AText, QStringView AName, QStringView& AValue) const
{
    const TEntry* e = EntryOf(AName);
    if (!e)
        return false;
    AValue = AText.mid(e->Start, e->Length);
    return true;
}

std::shared_ptr<const TQyrFunctionText> TQyrParamIndex::Functions(QStringView AName) const
{
    const TEntry* e = EntryOf(AName);
    return e ? e->Functions : nullptr;
}

bool TQyrParamIndex::FindString(QStringView AName, QString& AValue) const
{
    const TEntry* e = EntryOf(AName);
    if (!e)
        return false;
    AValue = e->Value;
    return true;
}

// ---------------------------------------------------------------------------
// TQyrFunctionText: the scan of function replacement, recorded instead of run.

std::shared_ptr<const TQyrFunctionText> TQyrFunctionText::Parse(const QString& AText)
{
    auto parsed = std::make_shared<TQyrFunctionText>();
    parsed->Text = AText;
    parsed->HasDollar = AText.contains(QLatin1Char('$'));
    const qsizetype n = AText.size();
    QString literal;
    // State 0 collects literal text, 1 reads a name after "$", and 2 is inside the parentheses of
    // a call. For a$ADD(1,$X(2))b the result is the literal "a" followed by call 0, then the
    // literal "b"; call 0 has the arguments "1" and "$X(2)", the second flagged as holding
    // functions.
    int state = 0;
    int parenDepth = 0;
    qsizetype callStart = 0;
    qsizetype argStart = 0;
    TCall call;
    // Nested calls stay plain text here and are only flagged. Empty parentheses still yield one
    // argument, an empty one.
    auto addArg = [&](qsizetype end) {
        const QString arg = AText.mid(argStart, end - argStart);
        const bool hasFunctions = arg.contains(QLatin1Char('$'));
        call.Args.append(arg);
        call.ArgHasFunctions.push_back(hasFunctions);
        call.AnyArgHasFunctions = call.AnyArgHasFunctions || hasFunctions;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText.at(i);
        switch (state) {
        case 0:
            if (c == u'$') {
                state = 1;
                callStart = i;
            } else {
                literal.append(c);
            }
            break;
        case 1:
            // The second "$" must stand exactly five places after the first. Other characters
            // before a "(" count as part of the name, another "$" included.
            if (c == u'$' && i - callStart == 5 &&
                AText.mid(callStart + 1, 4).compare(QLatin1String("CELL"), Qt::CaseInsensitive) == 0) {
                // "$CELL$" in any case is the page model's place for a cell's
                // text ($GRD_CHECK): kept wherever it stands.
                literal.append(QStringView(AText).mid(callStart, 6));
                state = 0;
            } else if (c == u'(') {
                state = 2;
                parenDepth = 1;
                call = TCall();
                call.UpperName = AText.mid(callStart, i - callStart);
                argStart = i + 1;
            }
            break;
        default:
            if (c == u'(') {
                ++parenDepth;
            } else if (c == u')') {
                // Only the parenthesis that brings the depth back to 0 ends the call; inner ones
                // belong to an argument, as do commas at a depth above 1.
                if (--parenDepth == 0) {
                    addArg(i);
                    // The piece is added before its call, so the current size of Calls is the
                    // index the call is about to get.
                    parsed->Pieces.push_back({literal, int(parsed->Calls.size())});
                    literal.clear();
                    parsed->Calls.push_back(std::move(call));
                    call = TCall();
                    state = 0;
                }
            } else if (c == u',' && parenDepth == 1) {
                addArg(i);
                argStart = i + 1;
            }
            break;
        }
    }
    // This also writes out the literal before an unfinished call, so it has to come before the
    // piece for that call. An empty text ends with no pieces.
    if (!literal.isEmpty())
        parsed->Pieces.push_back({literal, -1});
    parsed->EndState = state;
    if (state != 0) {
        // Pending begins with the "$" itself. For x$F(1,2 it is "$F(1,2", and the call keeps only
        // the argument "1", because nothing closed the second one.
        parsed->Pending = AText.mid(callStart);
        if (state == 2) {
            // The arguments completed before the text ended are still
            // replaced (their functions run), the call itself is not.
            parsed->PendingName = call.UpperName;
            call.Complete = false;
            parsed->Pieces.push_back({QString(), int(parsed->Calls.size())});
            parsed->Calls.push_back(std::move(call));
        }
    }
    // The own function is looked up last because it is found by the upper-case name. Names without
    // a lower-case letter skip the conversion.
    for (TCall& c : parsed->Calls) {
        bool hasLower = false;
        for (QChar ch : c.UpperName) {
            if (ch.isLower()) {
                hasLower = true;
                break;
            }
        }
        if (hasLower)
            c.UpperName = UpperCase(c.UpperName);
        c.OwnFunction = QyrOwnFunctionOf(c.UpperName);
    }
    return parsed;
}

// ---------------------------------------------------------------------------
// TQyrLineCache

const std::shared_ptr<const TQyrParsedLine>& TQyrCompiledCode::SetParsed(qsizetype AIndex,
                                                                         std::shared_ptr<const TQyrParsedLine> ALine)
{
    // A form seen before gives its existing slot; a new one reads as 0 here. The first distinct
    // line gets slot 1 and stands at FDistinct[0]. FDistinct keeps the form alive, so its address
    // cannot come to mean another line.
    TSlot& slotOf = FSlotOf[ALine.get()];
    if (!slotOf) {
        FDistinct.push_back(std::move(ALine));
        slotOf = TSlot(FDistinct.size());
    }
    FSlots[size_t(AIndex)] = slotOf;
    const std::shared_ptr<const TQyrParsedLine>& line = FDistinct[slotOf - 1];
    // A newer line simply displaces an older one with the same index. The displaced line keeps its
    // slot and is only no longer found by TakeRecent.
    FRecent[RecentIndex(QStringView(line->Text))] = slotOf;
    return line;
}

template <class TView>
size_t TQyrCompiledCode::RecentIndex(TView ATrimmed)
{
    // The length and a few characters at both ends and in the middle: cheap,
    // and enough to tell a command's repeated lines apart.
    const qsizetype n = ATrimmed.size();
    quint64 h = quint64(n);
    if (n > 0) {
        // Short texts repeat positions, and negative ones are raised to 0: with two characters the
        // positions read are 0, 1, 1, 0, 0, 0.
        for (const qsizetype j : {qsizetype(0), n / 2, n - 1, n - 2, n - 3, n / 3})
            h = h * 31 + QChar(ATrimmed[std::max<qsizetype>(j, 0)]).unicode();
    }
    // The top 8 bits of the 64-bit product give 0 to 255, which is the range of FRecent.
    return size_t((h * 0x9E3779B97F4A7C15ull) >> 56);
}

template <class TView>
bool TQyrCompiledCode::TakeRecentOf(qsizetype AIndex, TView ATrimmed)
{
    // The index is only a hint, since different texts can share it; the full comparison decides.
    // Slot 0 means nothing was stored there yet.
    const TSlot slot = FRecent[RecentIndex(ATrimmed)];
    if (!slot || QStringView(FDistinct[slot - 1]->Text) != ATrimmed)
        return false;
    FSlots[size_t(AIndex)] = slot;
    return true;
}

bool TQyrCompiledCode::TakeRecent(qsizetype AIndex, QStringView ATrimmed)
{
    return TakeRecentOf(AIndex, ATrimmed);
}

bool TQyrCompiledCode::TakeRecent(qsizetype AIndex, QLatin1StringView ATrimmed)
{
    return TakeRecentOf(AIndex, ATrimmed);
}

std::shared_ptr<const TQyrParsedLine> TQyrLineCache::Line(QStringView ALine, int (*AOwnKeyword)(const QString&))
{
    if (std::shared_ptr<const TQyrParsedLine> hit = FLines.Find(ALine)) {
        FLast = hit;
        return hit;
    }
    // A text of its own: a view may point into a command's text, which the
    // cache must not keep alive.
    return Line(ALine.toString(), AOwnKeyword);
}

std::shared_ptr<const TQyrParsedLine> TQyrLineCache::Line(const QString& ALine, int (*AOwnKeyword)(const QString&))
{
    if (std::shared_ptr<const TQyrParsedLine> hit = FLines.Find(ALine)) {
        FLast = hit;
        return hit;
    }
    auto parsed = std::make_shared<TQyrParsedLine>();
    parsed->Text = ALine;
    const qsizetype blank = ALine.indexOf(u' ');
    // Without a blank, or with one at the very start, the whole line serves as keyword and the
    // parameters stay empty. In "#setval n=1" the blank is at 7, so LineP is "n=1".
    if (blank <= 0) {
        QyrAssignTrimmed(parsed->LineF, ALine, false);
    } else {
        QyrAssignTrimmed(parsed->LineF, QStringView(ALine).left(blank), true);
        parsed->LineP = ALine.mid(blank + 1);
        parsed->Params = TQyrParamIndex(parsed->LineP);
    }
    // Reusing the stored text gives equal keywords one buffer, which lets TQyrDispatchIndex
    // recognise them without hashing.
    const auto keyword = FKeywords.constFind(parsed->LineF);
    if (keyword != FKeywords.constEnd())
        parsed->LineF = *keyword;
    else
        FKeywords.insert(parsed->LineF);
    parsed->OwnKeyword = AOwnKeyword(parsed->LineF);
    // Longer prefixes come first, or "--" would claim "----" and "~" would claim "~~". A line
    // starting with exactly three dashes is a comment.
    if (ALine.startsWith(QLatin1String("~~")))
        parsed->Control = TQyrParsedLine::lcFilterEnd;
    else if (ALine.startsWith(QLatin1String("----")))
        parsed->Control = TQyrParsedLine::lcStop;
    else if (ALine.startsWith(QLatin1String("--")))
        parsed->Control = TQyrParsedLine::lcComment;
    else if (ALine.startsWith(u'~'))
        parsed->Control = TQyrParsedLine::lcCondition;
    if (ALine.contains(QLatin1Char('$'))) {
        if (ALine.contains(QLatin1String("$CODEN$")))
            parsed->CodeMarker = 1;
        else if (ALine.contains(QLatin1String("$CODE$")))
            parsed->CodeMarker = 2;
    }
    // FByBuffer holds bare pointers to lines that FLines owns. Insert would empty FLines by itself
    // at the same limit, so this check has to run first and clear both.
    if (FLines.Count() >= Limit) {
        FLines.Clear();
        FByBuffer.clear();
        FKeywords.clear();
    }
    FLines.Insert(ALine, parsed);
    // The key is the buffer of the parsed line's own LineP, which lives as long as the line.
    if (!parsed->LineP.isEmpty())
        FByBuffer.insert(parsed->LineP.constData(), parsed.get());
    FLast = parsed;
    return parsed;
}

std::shared_ptr<const TQyrFunctionText> TQyrLineCache::Functions(const QString& AText)
{
    if (std::shared_ptr<const TQyrFunctionText> hit = FFunctions.Find(AText))
        return hit;
    std::shared_ptr<const TQyrFunctionText> parsed = TQyrFunctionText::Parse(AText);
    // A full cache empties itself in Insert; callers still using an entry share its ownership.
    FFunctions.Insert(AText, parsed);
    return parsed;
}

TQyrCodeLines TQyrLineCache::CodeLines(const QString& AText)
{
    // A text above the whole budget is split on each call and never stored, so it cannot push out
    // the others.
    if (AText.size() > MaxCodeChars)
        return TQyrCodeLines::FromText(AText);
    if (!AText.isEmpty() && FLastCodeText.constData() == AText.constData() && FLastCodeText.size() == AText.size())
        return FLastCodeLines;
    if (std::shared_ptr<const TQyrCodeLines> hit = FCode.Find(AText)) {
        FLastCodeText = AText;
        FLastCodeLines = *hit;
        return *hit;
    }
    auto lines = std::make_shared<const TQyrCodeLines>(TQyrCodeLines::FromText(AText));
    // With 8,000,000 characters counted, a text of 500,000 would pass the limit of 8,388,608, so
    // the cache is emptied and the count restarts at 500,000.
    if (FCodeChars + AText.size() > MaxCodeChars) {
        FCode.Clear();
        FCodeChars = 0;
    }
    FCode.Insert(AText, lines);
    FCodeChars += AText.size();
    FLastCodeText = AText;
    FLastCodeLines = *lines;
    return *lines;
}

TQyrCodeLines TQyrLineCache::Latin1CodeLines(const QByteArray& AText)
{
    if (AText.size() > MaxCodeChars)
        return TQyrCodeLines::FromLatin1(AText);
    const auto hit = FLatin1Code.constFind(AText);
    if (hit != FLatin1Code.constEnd())
        return *hit;
    // Two bounds apply, the total of bytes and 256 texts, so many tiny texts cannot pile up
    // either. The map and its counter are reset together.
    if (FLatin1CodeChars + AText.size() > MaxCodeChars || FLatin1Code.size() >= 256) {
        FLatin1Code.clear();
        FLatin1CodeChars = 0;
    }
    const TQyrCodeLines lines = TQyrCodeLines::FromLatin1(AText);
    FLatin1Code.insert(AText, lines);
    FLatin1CodeChars += AText.size();
    return lines;
}

TQyrCodeLines TQyrLineCache::CodeLines(const QStringList& ALines)
{
    if (ALines.isEmpty())
        return TQyrCodeLines();
    const void* key = ALines.constData();
    const auto hit = FListCode.constFind(key);
    // The address only finds a candidate, and IsListOf has to confirm it. If it does not, the
    // insert below replaces the entry under this address.
    if (hit != FListCode.constEnd() && hit->IsListOf(ALines))
        return *hit;
    if (FListCode.size() >= MaxListCode)
        FListCode.clear();
    const TQyrCodeLines lines = TQyrCodeLines::FromList(ALines);
    FListCode.insert(key, lines);
    return lines;
}

std::shared_ptr<TQyrCompiledCode> TQyrLineCache::Compiled(const TQyrCodeLines& ACode)
{
    if (ACode.IsEmpty())
        return nullptr;
    const void* key = ACode.Identity();
    // Parsed forms are found again only if the caller passes lines with the same identity, which
    // is what the CodeLines caches provide. A newly split copy of the same text starts with
    // nothing parsed.
    std::shared_ptr<TQyrCompiledCode> compiled = FCompiled.value(key);
    // The entry holds the lines' data, so the address names the same lines.
    if (compiled && compiled->Lines.Identity() == key)
        return compiled;
    // A command that is running keeps its compiled form through its own shared pointer.
    if (FCompiled.size() >= MaxCompiled)
        FCompiled.clear();
    compiled = std::make_shared<TQyrCompiledCode>(ACode);
    FCompiled.insert(key, compiled);
    return compiled;
}

const TQyrParamIndex* TQyrLineCache::ParamsOf(QStringView AText) const
{
    if (AText.isEmpty())
        return nullptr;
    // This also answers for a current line whose entry has already been dropped from FByBuffer.
    if (FLast && FLast->LineP.constData() == AText.data() && FLast->LineP.size() == AText.size())
        return &FLast->Params;
    if (FByBuffer.isEmpty())
        return nullptr;
    const TQyrParsedLine* line = FByBuffer.value(AText.data());
    // A view of just "a=1" starts at the same address as the parameter text "a=1 b=2" but has
    // length 3 instead of 7. The index covers the whole text, so null is returned and the caller
    // scans.
    if (!line || line->LineP.size() != AText.size())
        return nullptr;
    // The pointer is borrowed from the cached line, so it must not be kept across calls that may
    // empty the cache.
    return &line->Params;
}

// Lookups by address and their owners go together here, as do the character counts and the maps
// they measure. Lines still held by a caller stay valid.
void TQyrLineCache::Clear()
{
    FLines.Clear();
    FFunctions.Clear();
    FCode.Clear();
    FCodeChars = 0;
    FLastCodeText.clear();
    FLastCodeLines = TQyrCodeLines();
    FLatin1Code.clear();
    FLatin1CodeChars = 0;
    FListCode.clear();
    FCompiled.clear();
    FByBuffer.clear();
    FKeywords.clear();
    FLast.reset();
}

