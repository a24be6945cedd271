#pragma once
// The rows of a grid by key text, ignoring case: the index a bulk load finds
// the row of each result row with. A key that repeats finds its first row.
// Keys that are in order already (a grid filled by a sorted statement) need
// no sorting, and a result in the same order finds each row right after the
// one found before, without a search; otherwise a binary search finds it.
// The lower-case keys lie side by side in one block, so a load of many rows
// neither allocates nor chases a pointer per key.
// Threads: made and read on one thread (the loader's); it only reads the
// keys it was made from (the main thread's texts, never copied or counted
// there) and keeps no reference to them.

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
