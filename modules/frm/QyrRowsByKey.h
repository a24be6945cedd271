#pragma once
// The rows of a grid by key text, ignoring case: the index a bulk load finds
// the row of each result row with. A key that repeats finds its first row.
// Keys that are in order already (a grid filled by a sorted statement) need
// no sorting, and a result in the same order finds each row right after the
// one found before, without a search; otherwise a binary search finds it.
// The lower-case keys lie side by side in one block, so a load of many rows
// neither allocates nor chases a pointer per key.
// Threads: the keys may be added on one thread (the main thread, where the
// grid's texts are) and the index made and read on another (the loader's)
// once handed over; it keeps no reference to the texts it was given.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>
#include <vector>

class TQyrRowsByKey
{
public:
    // Where the last search ended; each reader of the index keeps its own.
    struct TCursor
    {
        size_t Next = 0;
    };

    explicit TQyrRowsByKey(const std::vector<QString>& AKeys);
    // Empties the index for another set of keys.
    void Clear();
    void Reserve(size_t ARows) { FStarts.reserve(ARows + 1); }
    // Adds the key of the next row (copied and lower-cased here, so the
    // caller's text is read once and never counted).
    void Add(QStringView AKey);
    // Orders the rows by key; Find needs it after the last Add.
    void Index();
    // The first row whose key is ALowerKey (lower case), or -1.
    int Find(QStringView ALowerKey, TCursor& ACursor) const;

private:
    std::u16string_view Key(int ARow) const
    {
        return std::u16string_view(FChars.data() + FStarts[size_t(ARow)], FStarts[size_t(ARow) + 1] - FStarts[size_t(ARow)]);
    }

    std::u16string FChars;         // every lower-case key, by row
    std::vector<size_t> FStarts;   // where each row's key begins; one more for the end
    std::vector<int> FOrder;       // rows by key, equal keys by row
};
