/*
 * Groups row keys that are equal once lowered. Add appends a key's characters to one block and its
 * end to FStarts; Group lowers a copy of the block, hashes the pieces and links rows of equal keys
 * through FNext. Group has to run after the last Add, because its links cover just the rows
 * present then.
 */
#include "modules/frm/QyrKeyGroups.h"

#include <unordered_map>

void TQyrKeyGroups::Clear()
{
    FChars.clear();
    FStarts.assign(1, 0);
    FFirst.clear();
    FNext.clear();
}

void TQyrKeyGroups::Reserve(int ARows)
{
    FStarts.reserve(size_t(ARows) + 1);
    FChars.reserve(size_t(ARows) * 8);
}

void TQyrKeyGroups::Add(QStringView AKey)
{
    FChars.append(reinterpret_cast<const char16_t*>(AKey.utf16()), size_t(AKey.size()));
    FStarts.push_back(uint32_t(FChars.size()));
}

QString TQyrKeyGroups::Key(int ARow) const
{
    const std::u16string_view text = Text(FChars, ARow);
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

void TQyrKeyGroups::Group()
{
    const int rows = RowCount();
    // Lower case as the store's keys: one code unit at a time.
    std::u16string lower(FChars);
    for (char16_t& u : lower) {
        if (u < 128) {
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + (u'a' - u'A'));
        } else {
            u = QChar(u).toLower().unicode();
        }
    }
    FFirst.clear();
    FNext.assign(size_t(rows), -1);
    std::vector<int> last;
    std::unordered_map<std::u16string_view, int> groupOf;
    groupOf.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const auto [at, added] = groupOf.try_emplace(Text(lower, r), int(FFirst.size()));
        if (added) {
            FFirst.push_back(r);
            last.push_back(r);
        } else {
            // Keys A, b, a give FFirst {0, 1} and FNext {2, -1, -1}: row 2 is hung behind row 0,
            // until then the last of group 0.
            FNext[size_t(last[size_t(at->second)])] = r;
            last[size_t(at->second)] = r;
        }
    }
}
