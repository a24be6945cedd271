/*
 * Finds a grid row by its key text through a sorted list of row numbers. Add appends the
 * lower-cased key to one shared buffer and notes where it ends, Index sorts the row numbers by
 * those keys, and Find tries the place after the caller's last hit before it searches. Add does
 * not update the order, so Index has to run again before the next Find.
 */
#include "modules/frm/QyrRowsByKey.h"

#include <algorithm>
#include <numeric>

TQyrRowsByKey::TQyrRowsByKey(const std::vector<QString>& AKeys)
{
    size_t chars = 0;
    for (const QString& key : AKeys)
        chars += size_t(key.size());
    FChars.reserve(chars);
    FStarts.reserve(AKeys.size() + 1);
    FStarts.push_back(0);
    for (const QString& key : AKeys)
        Add(key);
    Index();
}

void TQyrRowsByKey::Clear()
{
    FChars.clear();
    // The leading 0 must stay: row r spans FStarts[r] to FStarts[r + 1]. Keys "Ab" and "c" give 0,
    // 2, 3.
    FStarts.assign(1, 0);
    FOrder.clear();
}

void TQyrRowsByKey::Add(QStringView AKey)
{
    const size_t from = FChars.size();
    FChars.append(reinterpret_cast<const char16_t*>(AKey.data()), size_t(AKey.size()));
    // Lower case one code unit at a time, as LowerCase does.
    for (size_t i = from; i < FChars.size(); ++i) {
        char16_t& u = FChars[i];
        if (u < 128) {
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + (u'a' - u'A'));
        } else {
            u = QChar(u).toLower().unicode();
        }
    }
    FStarts.push_back(FChars.size());
}

void TQyrRowsByKey::Index()
{
    FOrder.resize(FStarts.size() - 1);
    std::iota(FOrder.begin(), FOrder.end(), 0);
    // Any order serves as long as sorting and searching agree: code units.
    const auto byKey = [this](int A, int B) { return Key(A) < Key(B); };
    // Starting from ascending row numbers, a stable sort keeps equal keys in row order, so the
    // first match is the lowest row.
    if (!std::is_sorted(FOrder.begin(), FOrder.end(), byKey))
        std::stable_sort(FOrder.begin(), FOrder.end(), byKey);
}

int TQyrRowsByKey::Find(QStringView ALowerKey, TCursor& ACursor) const
{
    const std::u16string_view key(reinterpret_cast<const char16_t*>(ALowerKey.data()), size_t(ALowerKey.size()));
    const size_t n = FOrder.size();
    const size_t next = ACursor.Next;
    // The row after the last one found, when it is the first of its key.
    if (next < n && Key(FOrder[next]) == key && (next == 0 || Key(FOrder[next - 1]) != key)) {
        ACursor.Next = next + 1;
        return FOrder[next];
    }
    const auto at = std::lower_bound(FOrder.begin(), FOrder.end(), key,
                                     [this](int ARow, std::u16string_view AKey) { return Key(ARow) < AKey; });
    // A miss leaves the cursor alone, so the next key can still match without a search.
    if (at == FOrder.end() || Key(*at) != key)
        return -1;
    ACursor.Next = size_t(at - FOrder.begin()) + 1;
    return *at;
}
