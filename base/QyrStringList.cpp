/*
 * Keeps lines and their optional objects in two parallel containers, with sorted, name=value and
 * delimited access on top. FObjects is either empty or as long as FLines, so code that adds,
 * removes or reorders lines changes both. Additions run through AddItem, which on a sorted list
 * asks Find for the place and applies the duplicate rule; the text setters clear the list and add
 * the parsed lines the same way. Find halves a sorted list, so methods that put a line at a
 * caller's index call CheckNotSorted first.
 */
#include "base/QyrStringList.h"

#include "base/QyrError.h"
#include "base/QyrText.h"

#include <algorithm>
#include <numeric>

TQyrStringList::TQyrStringList(const QStringList& ALines) : FLines(ALines) {}

// Must run before FLines grows: InsertItem then adds one slot and one line, so three plain lines
// plus one with an object end as four and four.
void TQyrStringList::MakeObjects()
{
    if (FObjects.empty())
        FObjects.resize(static_cast<size_t>(FLines.size()));
}

// The new lines pass through AddStrings, so this list's order and duplicate rule apply to them.
TQyrStringList& TQyrStringList::operator=(const QStringList& ALines)
{
    Clear();
    AddStrings(ALines);
    return *this;
}

void TQyrStringList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EQyrError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

void TQyrStringList::CheckNotSorted() const
{
    if (FSorted)
        throw EQyrError(QStringLiteral("Operation not allowed on sorted list"));
}

const QString& TQyrStringList::Strings(int AIndex) const
{
    CheckIndex(AIndex);
    return FLines.at(AIndex);
}

void TQyrStringList::Put(int AIndex, const QString& S)
{
    CheckNotSorted();
    CheckIndex(AIndex);
    FLines[AIndex] = S;
}

// AIndex must be in 0..Count, as nothing is checked here. Once FObjects is in use a null object
// takes a slot too, otherwise later lines would be paired with the wrong objects.
void TQyrStringList::InsertItem(int AIndex, const QString& S, std::shared_ptr<void> AObject)
{
    if (AObject || !FObjects.empty()) {
        MakeObjects();
        FObjects.insert(FObjects.begin() + AIndex, std::move(AObject));
    }
    FLines.insert(AIndex, S);
}

// FDuplicates counts only while the list is sorted. With dupIgnore the passed object is dropped
// and the held line keeps its own; dupError throws before anything is changed.
int TQyrStringList::AddItem(const QString& S, std::shared_ptr<void> AObject)
{
    if (!FSorted) {
        const int i = Count();
        InsertItem(i, S, std::move(AObject));
        return i;
    }
    int i = 0;
    // For a, b, b, c and a new b, Find gives 1, the first equal line, and dupAccept walks on to 3.
    // Without an equal line i is already the insertion place.
    if (Find(S, i)) {
        switch (FDuplicates) {
        case dupIgnore:
            return i;
        case dupError:
            throw EQyrError(QStringLiteral("String list does not allow duplicates"));
        case dupAccept:
            // after the equal ones, so additions keep their order
            while (i < Count() && CompareStrings(FLines.at(i), S) == 0)
                ++i;
            break;
        }
    }
    InsertItem(i, S, std::move(AObject));
    return i;
}

int TQyrStringList::Add(const QString& S)
{
    return AddItem(S, nullptr);
}

int TQyrStringList::AddObject(const QString& S, std::shared_ptr<void> AObject)
{
    return AddItem(S, std::move(AObject));
}

void TQyrStringList::AddStrings(const TQyrStringList& AList)
{
    // Adding a list to itself would lengthen it while the loop below runs up to its Count, so a
    // copy is read instead.
    if (&AList == this) {
        const TQyrStringList copy(AList);
        AddStrings(copy);
        return;
    }
    for (int i = 0; i < AList.Count(); ++i)
        AddItem(AList.FLines.at(i), AList.FObjects.empty() ? nullptr : AList.FObjects[size_t(i)]);
}

void TQyrStringList::AddStrings(const QStringList& ALines)
{
    for (const QString& s : ALines)
        AddItem(s, nullptr);
}

void TQyrStringList::Insert(int AIndex, const QString& S)
{
    InsertObject(AIndex, S, nullptr);
}

void TQyrStringList::InsertObject(int AIndex, const QString& S, std::shared_ptr<void> AObject)
{
    CheckNotSorted();
    if (AIndex < 0 || AIndex > Count())
        throw EQyrError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    InsertItem(AIndex, S, std::move(AObject));
}

void TQyrStringList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FLines.removeAt(AIndex);
    if (!FObjects.empty())
        FObjects.erase(FObjects.begin() + AIndex);
}

void TQyrStringList::Clear()
{
    FLines.clear();
    FObjects.clear();
}

void TQyrStringList::Exchange(int AIndex1, int AIndex2)
{
    CheckNotSorted();
    CheckIndex(AIndex1);
    CheckIndex(AIndex2);
    FLines.swapItemsAt(AIndex1, AIndex2);
    if (!FObjects.empty())
        std::swap(FObjects[AIndex1], FObjects[AIndex2]);
}

// ANewIndex is where the line ends up: Move(0, 2) on a, b, c, d deletes a and inserts it at 2 of
// b, c, d, giving b, c, a, d.
void TQyrStringList::Move(int ACurIndex, int ANewIndex)
{
    CheckNotSorted();
    CheckIndex(ACurIndex);
    CheckIndex(ANewIndex);
    if (ACurIndex == ANewIndex)
        return;
    const QString s = FLines.at(ACurIndex);
    std::shared_ptr<void> o = FObjects.empty() ? nullptr : FObjects[ACurIndex];
    Delete(ACurIndex);
    InsertItem(ANewIndex, s, std::move(o));
}

std::shared_ptr<void> TQyrStringList::Objects(int AIndex) const
{
    CheckIndex(AIndex);
    return FObjects.empty() ? nullptr : FObjects[AIndex];
}

void TQyrStringList::SetObject(int AIndex, std::shared_ptr<void> AObject)
{
    CheckIndex(AIndex);
    if (!AObject && FObjects.empty())
        return;
    MakeObjects();
    FObjects[AIndex] = std::move(AObject);
}

int TQyrStringList::CompareStrings(const QString& A, const QString& B) const
{
    return FCaseSensitive ? CollateStr(A, B) : CollateText(A, B);
}

bool TQyrStringList::Find(const QString& S, int& AIndex) const
{
    if (!FSorted) {
        AIndex = IndexOf(S);
        return AIndex >= 0;
    }
    // First of the equal lines, or the insertion place.
    int lo = 0, hi = Count();
    // Lines before lo are less than S, those from hi on are not. With a, b, b, c and S = b the
    // middles 2, 1, 0 set hi to 2, hi to 1 and lo to 1, the first b. An S above all lines ends at
    // Count, hence the range test below.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (CompareStrings(FLines.at(mid), S) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    AIndex = lo;
    return lo < Count() && CompareStrings(FLines.at(lo), S) == 0;
}

int TQyrStringList::IndexOf(const QString& S) const
{
    if (FSorted) {
        int i = 0;
        return Find(S, i) ? i : -1;
    }
    // Unsorted lines are compared by their characters, not by collation; the size test spares
    // lines of another length the comparison.
    const Qt::CaseSensitivity cs = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const QString& l = FLines.at(i);
        if (l.size() == S.size() && QString::compare(l, S, cs) == 0)
            return i;
    }
    return -1;
}

QString TQyrStringList::Names(int AIndex) const
{
    const QString& s = Strings(AIndex);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    return p < 0 ? QString() : s.left(p);
}

QString TQyrStringList::ValueFromIndex(int AIndex) const
{
    const QString& s = Strings(AIndex);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    return p < 0 ? QString() : s.mid(p + 1);
}

void TQyrStringList::SetValueFromIndex(int AIndex, const QString& AValue)
{
    CheckIndex(AIndex);
    const QString name = Names(AIndex);
    if (AValue.isEmpty()) {
        Delete(AIndex);
        return;
    }
    const QString line = name + FNameValueSeparator + AValue;
    // A new value can change the line's place in the order, so it is taken out and added again
    // with its object; its index may change.
    if (FSorted) {
        std::shared_ptr<void> o = Objects(AIndex);
        Delete(AIndex);
        AddItem(line, std::move(o));
    } else {
        FLines[AIndex] = line;
    }
}

// Runs through the lines even when sorted, because the order covers whole lines and not names
// alone. A line without separator gives p = -1 and never matches.
int TQyrStringList::IndexOfName(const QString& AName) const
{
    const Qt::CaseSensitivity cs = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const QString& l = FLines.at(i);
        const qsizetype p = l.indexOf(FNameValueSeparator);
        if (p == AName.size() && QStringView(l).left(p).compare(AName, cs) == 0)
            return i;
    }
    return -1;
}

QString TQyrStringList::Values(const QString& AName) const
{
    const int i = IndexOfName(AName);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TQyrStringList::SetValues(const QString& AName, const QString& AValue)
{
    const int i = IndexOfName(AName);
    if (AValue.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = AName + FNameValueSeparator + AValue;
    if (i < 0) {
        Add(line);
    } else if (FSorted) {
        std::shared_ptr<void> o = Objects(i);
        Delete(i);
        AddItem(line, std::move(o));
    } else {
        FLines[i] = line;
    }
}

// Sorts indexes first and rebuilds the containers afterwards, so ALess sees the old lines
// throughout: c, a, b gives the order 1, 2, 0 and thus a, b, c. ALess must be a strict ordering,
// false for equal lines.
void TQyrStringList::SortBy(const std::function<bool(int, int)>& ALess)
{
    std::vector<int> order(static_cast<size_t>(Count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), ALess);
    QStringList lines;
    lines.reserve(Count());
    std::vector<std::shared_ptr<void>> objects;
    objects.reserve(FObjects.size());
    for (int i : order) {
        lines.append(FLines.at(i));
        if (!FObjects.empty())
            objects.push_back(std::move(FObjects[i]));
    }
    FLines = std::move(lines);
    FObjects = std::move(objects);
}

void TQyrStringList::Sort()
{
    SortBy([this](int a, int b) { return CompareStrings(FLines.at(a), FLines.at(b)) < 0; });
}

void TQyrStringList::CustomSort(const TCompareFunc& ACompare)
{
    // Compare against an unchanged copy, so indexes mean the old order.
    const TQyrStringList snapshot(*this);
    SortBy([&](int a, int b) { return ACompare(snapshot, a, b) < 0; });
}

void TQyrStringList::Reverse()
{
    CheckNotSorted();
    std::reverse(FLines.begin(), FLines.end());
    std::reverse(FObjects.begin(), FObjects.end());  // nothing while empty
}

// Equal lines already held remain, since duplicates are judged in AddItem. The flag is set after
// the sort, because Find relies on the order once it is on.
void TQyrStringList::SetSorted(bool AValue)
{
    if (AValue == FSorted)
        return;
    if (AValue)
        Sort();
    FSorted = AValue;
}

void TQyrStringList::SetCaseSensitive(bool AValue)
{
    if (AValue == FCaseSensitive)
        return;
    // Sort compares with the new setting; without it Find would halve lines ordered by the old
    // rule.
    FCaseSensitive = AValue;
    if (FSorted)
        Sort();
}

QString TQyrStringList::Text() const
{
    return JoinLinesCrLf(FLines);
}

void TQyrStringList::SetText(const QString& AText)
{
    Clear();
    AddStrings(SplitLines(AText));
}

QString TQyrStringList::DelimitedText() const
{
    // A single empty line is written as two quotes, because an empty text reads back as no lines
    // at all.
    if (Count() == 1 && FLines.at(0).isEmpty())
        return QString(2, FQuoteChar);
    QString r;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FLines.at(i);
        // The lines a b, c and d"e become "a b",c,"d""e"; in strict mode a b stays without quotes.
        bool quote = false;
        for (QChar c : s) {
            if (c == FQuoteChar || c == FDelimiter || c.unicode() == 0 ||
                (!FStrictDelimiter && c.unicode() <= 0x20)) {
                quote = true;
                break;
            }
        }
        if (i > 0)
            r += FDelimiter;
        r += quote ? QuotedStr(s, FQuoteChar) : s;
    }
    return r;
}

void TQyrStringList::SetDelimitedText(const QString& AText)
{
    Clear();
    const qsizetype n = AText.size();
    // A NUL is no blank, so skipping stops at it and the loop below can end there.
    auto isBlank = [&](qsizetype i) {
        return i < n && AText.at(i).unicode() >= 1 && AText.at(i).unicode() <= 0x20;
    };
    qsizetype p = 0;
    if (!FStrictDelimiter)
        while (isBlank(p))
            ++p;
    // Each pass reads one field, adds it and steps over its delimiter. An empty field between two
    // delimiters is kept, so a,,b gives three lines; a quoted field without a closing quote runs
    // to the end of the text.
    while (p < n) {
        QString s;
        if (AText.at(p) == FQuoteChar) {
            // to the closing quote; doubled quotes stand for one
            ++p;
            while (p < n) {
                if (AText.at(p) == FQuoteChar) {
                    if (p + 1 < n && AText.at(p + 1) == FQuoteChar) {
                        s += FQuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += AText.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && AText.at(p) != FDelimiter &&
                   (FStrictDelimiter || AText.at(p).unicode() > 0x20))
                ++p;
            s = AText.mid(start, p - start);
        }
        AddItem(s, nullptr);
        if (!FStrictDelimiter)
            while (isBlank(p))
                ++p;
        // The loop ends at n, so the empty field after a final delimiter has to be added here.
        if (p < n && AText.at(p) == FDelimiter) {
            if (p + 1 == n)
                AddItem(QString(), nullptr);
            do {
                ++p;
            } while (!FStrictDelimiter && isBlank(p));
        } else if (p < n && AText.at(p).unicode() == 0) {
            break;  // a NUL ends the text
        }
    }
}

QString TQyrStringList::CommaText() const
{
    TQyrStringList tmp;
    tmp.FLines = FLines;
    return tmp.DelimitedText();
}

// Parses with the default delimiter and quote first, then adds the lines under this list's own
// order and duplicate rule.
void TQyrStringList::SetCommaText(const QString& AText)
{
    TQyrStringList tmp;
    tmp.SetDelimitedText(AText);
    Clear();
    AddStrings(tmp.FLines);
}
