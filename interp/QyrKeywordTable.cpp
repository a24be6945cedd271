/*
 * Resolves a keyword or function name to a table row, and to the ordered list of modules to ask
 * for it. Rows go in through AddRow while a table is built; after that, Find only reads them.
 * Steps builds the slots on first use, runs a new name through the modules' tables and keeps the
 * answer in three places, tried in this order: by text buffer, the last name by its text, then by
 * hash. Reset has to follow a change of the modules, since kept steps hold positions in the module
 * list.
 */
#include "interp/QyrKeywordTable.h"

#include "base/QyrError.h"
#include "base/QyrSharedText.h"
#include "base/QyrTypes.h"
#include "interp/QyrInterpreter.h"

#include <QStringView>

void TQyrRowTable::AddRow(const char* AName, bool ANumbered, const char* AAliasOf)
{
    TRow row{QString::fromUtf8(AName), ANumbered, int(FRows.size())};
    if (AAliasOf) {
        const QString target = QString::fromUtf8(AAliasOf);
        row.HandlerRow = -1;
        for (const TRow& r : FRows) {
            if (r.Name == target) {
                // Taking the target's HandlerRow rather than its position flattens chains: if row
                // 5 names row 2, itself an alias of row 0, row 5 gets 0.
                row.HandlerRow = r.HandlerRow;
                break;
            }
        }
        if (row.HandlerRow < 0)
            throw EQyrError(QStringLiteral("table row ") + row.Name + QStringLiteral(": no earlier row ") + target);
    }
    if (ANumbered)
        FNumbered.push_back(int(FRows.size()));
    else if (!FExact.contains(row.Name))
        FExact.insert(row.Name, int(FRows.size()));
    FRows.push_back(std::move(row));
}

int TQyrRowTable::Find(const QString& AName, int& AN) const
{
    AN = 1;
    const int exact = FExact.value(AName, -1);
    // A numbered row before the exact one may match first.
    for (int i : FNumbered) {
        // With an exact hit at row 7, numbered row 3 is still tried, but numbered row 9 ends the
        // search because row 7 comes first.
        if (exact >= 0 && i > exact)
            break;
        const QString& prefix = FRows[size_t(i)].Name;
        if (AName.size() < prefix.size() ||
            QStringView(AName).left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
            continue;
        // A separate n keeps AN at 1 when the row turns out not to match.
        int n = 1;
        if (IsIndexedKeyword(AName, prefix, n)) {
            AN = n;
            return i;
        }
    }
    return exact;
}

// ---------------------------------------------------------------------------

void TQyrDispatchIndex::Reset()
{
    FBuilt = false;
    FSlots.clear();
    FSteps.clear();
    FRecent.fill({});
    FLast = {};
}

void TQyrDispatchIndex::Build(const TQyrInterpreter& ARoot)
{
    FSlots.clear();
    FSteps.clear();
    for (int i = 0; i < ARoot.ModuleCount(); ++i) {
        const TQyrInterpreterCustomModule* module = ARoot.Module(i);
        if (FKind == dkKeywords)
            FSlots.push_back({module->Keywords(), module->TakesUnlistedKeywords()});
        else
            FSlots.push_back({module->Functions(), false});
    }
    FBuilt = true;
}

TQyrDispatchIndex::TSteps TQyrDispatchIndex::Steps(const QString& AName, const TQyrInterpreter& ARoot)
{
    if (!FBuilt)
        Build(ARoot);
    // Only a text with a buffer of its own can be told by its buffer.
    const bool owned = AName.data_ptr().isMutable() && !AName.isEmpty();
    TRecent& recent = FRecent[QyrAddressSlot(AName.constData(), FRecent.size())];
    if (owned && recent.Name.constData() == AName.constData() && recent.Name.size() == AName.size())
        return recent.Steps;
    // Lines of their own in a row that share one keyword: comparing the
    // short text costs less than hashing it.
    if (FLast.Steps && FLast.Name == AName) {
        if (owned)
            recent = {AName, FLast.Steps};
        return FLast.Steps;
    }
    const auto hit = FSteps.constFind(AName);
    if (hit != FSteps.constEnd()) {
        if (owned)
            recent = {AName, hit.value()};
        FLast = {AName, hit.value()};
        return hit.value();
    }
    auto steps = std::make_shared<std::vector<TQyrDispatchStep>>();
    for (size_t i = 0; i < FSlots.size(); ++i) {
        const TSlot& slot = FSlots[i];
        if (!slot.Table) {
            steps->push_back({int(i), TQyrDispatchStep::AskModule, 1});
            continue;
        }
        int n = 1;
        const int row = FKind == dkKeywords ? slot.Table->Find(AName, n) : slot.Table->FindExact(AName);
        if (row >= 0)
            steps->push_back({int(i), row, n});
        else if (slot.TakesUnlisted)
            steps->push_back({int(i), TQyrDispatchStep::Unlisted, 1});
    }
    // Emptying the map frees no list still in use, because FRecent, FLast and running callers
    // share ownership. A name that no module takes is kept too, as an empty list.
    if (FSteps.size() >= Limit)
        FSteps.clear();
    FSteps.insert(AName, steps);
    if (owned)
        recent = {AName, steps};
    FLast = {AName, steps};
    return steps;
}
