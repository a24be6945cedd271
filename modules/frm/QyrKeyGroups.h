#pragma once
// The rows of a grid grouped by key, ignoring case, groups in the order
// their keys first appear and rows in their order within each: a load that
// fetches per key walks a group's rows right after its fetch, so the main
// thread writes the rows of each key while the next keys are still being
// fetched, instead of all repeated keys at the end. Keys compare as
// TQyrSimpleDataStore compares them (code unit by code unit, lower case).
// The key texts lie side by side in one block, so the thread that groups
// them reads them in order instead of chasing each row's string.
// Threads: Add on one thread (the main thread takes the keys), then Group
// and the readers on one other (the loader's), after a hand-over.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

class TQyrKeyGroups
{
public:
    void Clear();
    void Reserve(int ARows);
    // The key of the next row, as its cell has it.
    void Add(QStringView AKey);
    int RowCount() const { return int(FStarts.size()) - 1; }
    // Groups the rows added so far.
    void Group();
    int GroupCount() const { return int(FFirst.size()); }
    // The first row of group AGroup; the row after ARow with the same key,
    // -1 after the last.
    int FirstRow(int AGroup) const { return FFirst[size_t(AGroup)]; }
    int NextRow(int ARow) const { return FNext[size_t(ARow)]; }
    // The key of ARow as its cell has it.
    QString Key(int ARow) const;

private:
    std::u16string_view Text(const std::u16string& AChars, int ARow) const
    {
        return std::u16string_view(AChars.data() + FStarts[size_t(ARow)],
                                   FStarts[size_t(ARow) + 1] - FStarts[size_t(ARow)]);
    }

    std::u16string FChars;                 // every key as written, by row
    std::vector<uint32_t> FStarts{0};      // where each row's key begins; one more for the end
    std::vector<int> FFirst;               // per group
    std::vector<int> FNext;                // per row
};
