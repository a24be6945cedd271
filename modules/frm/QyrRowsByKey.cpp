#include "modules/frm/QyrRowsByKey.h"

#include "base/QyrText.h"

#include <algorithm>
#include <numeric>

TQyrRowsByKey::TQyrRowsByKey(const std::vector<QString>& AKeys)
{
    FKeys.reserve(AKeys.size());
    for (const QString& key : AKeys)
        FKeys.push_back(LowerCase(key));
    FOrder.resize(FKeys.size());
    std::iota(FOrder.begin(), FOrder.end(), 0);
    const auto byKey = [this](int A, int B) { return FKeys[size_t(A)] < FKeys[size_t(B)]; };
    if (!std::is_sorted(FOrder.begin(), FOrder.end(), byKey))
        std::stable_sort(FOrder.begin(), FOrder.end(), byKey);
}

int TQyrRowsByKey::Find(const QString& ALowerKey, TCursor& ACursor) const
{
    const size_t n = FOrder.size();
    const size_t next = ACursor.Next;
    // The row after the last one found, when it is the first of its key.
    if (next < n && FKeys[size_t(FOrder[next])] == ALowerKey &&
        (next == 0 || FKeys[size_t(FOrder[next - 1])] != ALowerKey)) {
        ACursor.Next = next + 1;
        return FOrder[next];
    }
    const auto at = std::lower_bound(FOrder.begin(), FOrder.end(), ALowerKey,
                                     [this](int ARow, const QString& AKey) { return FKeys[size_t(ARow)] < AKey; });
    if (at == FOrder.end() || FKeys[size_t(*at)] != ALowerKey)
        return -1;
    ACursor.Next = size_t(at - FOrder.begin()) + 1;
    return *at;
}
