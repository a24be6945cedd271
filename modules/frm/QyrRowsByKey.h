#pragma once
// The rows of a grid by key text, ignoring case: the index a bulk load finds
// the row of each result row with. A key that repeats finds its first row.
// Keys that are in order already (a grid filled by a sorted statement) need
// no sorting, and a result in the same order finds each row right after the
// one found before, without a search; otherwise a binary search finds it.
// Threads: made and read on one thread (the loader's); it keeps no
// reference to the keys it was made from.

#include <QString>

#include <cstddef>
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
    int Find(const QString& ALowerKey, TCursor& ACursor) const;

private:
    std::vector<QString> FKeys;   // lower case, by row
    std::vector<int> FOrder;      // rows by key, equal keys by row
};
