#pragma once
// The one table mechanism for keywords and functions, of the interpreter and
// of every module. A table is a static array of rows {name, numbered, alias
// of, handler} in the order the names match; an alias row takes the handler
// of the row it names. A name matches an exact row when it equals the row's
// name character for character, a numbered row through IsIndexedKeyword (the
// row's name without regard to case, then nothing or a number above 0), and
// the first matching row in table order wins.
//
//   - TQyrRowTable: the names of a table with its index (exact names hashed,
//     the numbered rows in order); what the root's dispatch sees.
//   - TQyrTable<THandler>: the same with the handler of every row.
//   - TQyrDispatchIndex: a root's index over its modules' tables in the
//     order the root offers lines and functions (built again when a module
//     is registered): for a name, the modules to ask, with the row and number
//     each one's table gives. A name is looked up in the tables once; then
//     its answer is kept under the name (one hash lookup), and a name asked
//     for lately is found by its text's buffer.
//
// A table is built once per process and never changes, so any thread may
// read it. An alias that names no earlier row raises EQyrError when the
// table is built. A dispatch index belongs to its root's thread.

#include <QHash>
#include <QString>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

class TQyrInterpreter;

template <class THandler>
struct TQyrTableRow
{
    const char* Name;
    bool Numbered = false;
    // The row whose handler this row shares, or null.
    const char* AliasOf = nullptr;
    THandler Handler = {};
};

class TQyrRowTable
{
public:
    struct TRow
    {
        QString Name;
        bool Numbered = false;
        int HandlerRow = 0;  // the row itself, or the row an alias names
    };

    TQyrRowTable(const TQyrRowTable&) = delete;
    TQyrRowTable& operator=(const TQyrRowTable&) = delete;

    // The first row that AName matches, -1 for none; AN gets the number a
    // numbered row reads (1 for an exact row and for none).
    int Find(const QString& AName, int& AN) const;
    // The same for names of exact rows only (functions): no number.
    int FindExact(const QString& AName) const { return FExact.value(AName, -1); }

    int RowCount() const { return int(FRows.size()); }
    const TRow& Row(int ARow) const { return FRows[size_t(ARow)]; }

protected:
    TQyrRowTable() = default;
    // Adds a row; an alias gets the handler row of the first row named AAliasOf.
    void AddRow(const char* AName, bool ANumbered, const char* AAliasOf);

private:
    std::vector<TRow> FRows;
    QHash<QString, int> FExact;   // first exact row of each name
    std::vector<int> FNumbered;   // numbered rows in table order
};

template <class THandler>
class TQyrTable : public TQyrRowTable
{
public:
    TQyrTable(std::initializer_list<TQyrTableRow<THandler>> ARows) : TQyrTable(ARows.begin(), ARows.end()) {}
    TQyrTable(const TQyrTableRow<THandler>* ABegin, const TQyrTableRow<THandler>* AEnd)
    {
        FHandlers.reserve(size_t(AEnd - ABegin));
        for (const TQyrTableRow<THandler>* r = ABegin; r != AEnd; ++r) {
            AddRow(r->Name, r->Numbered, r->AliasOf);
            FHandlers.push_back(r->AliasOf ? FHandlers[size_t(Row(RowCount() - 1).HandlerRow)] : r->Handler);
        }
    }
    explicit TQyrTable(const std::vector<TQyrTableRow<THandler>>& ARows) : TQyrTable(ARows.data(), ARows.data() + ARows.size()) {}
    TQyrTable(const TQyrTable&) = delete;
    TQyrTable& operator=(const TQyrTable&) = delete;

    const THandler& Handler(int ARow) const { return FHandlers[size_t(ARow)]; }
    // The handler of the row AName names exactly, or null.
    const THandler* FindHandler(const QString& AName) const
    {
        const int row = FindExact(AName);
        return row < 0 ? nullptr : &FHandlers[size_t(row)];
    }

private:
    std::vector<THandler> FHandlers;
};

// One module a name is offered to: its place in the root's module list and
// the row of its table (with the number read), or one of the two markers.
struct TQyrDispatchStep
{
    // The module has no table: the whole line or call goes to it.
    static constexpr int AskModule = -1;
    // The name is not in the module's table, but the module may take lines
    // its table does not list.
    static constexpr int Unlisted = -2;

    int Module = 0;
    int Row = AskModule;
    int N = 1;
};

class TQyrDispatchIndex
{
public:
    enum TKind { dkKeywords, dkFunctions };
    explicit TQyrDispatchIndex(TKind AKind) : FKind(AKind) {}

    // The modules change: the index is built again on its next use.
    void Reset();
    using TSteps = std::shared_ptr<const std::vector<TQyrDispatchStep>>;
    // The steps for AName in the order of ARoot's module list. The caller
    // holds them while it runs a handler, which may dispatch further names.
    TSteps Steps(const QString& AName, const TQyrInterpreter& ARoot);

private:
    struct TSlot
    {
        const TQyrRowTable* Table = nullptr;
        bool TakesUnlisted = false;
    };
    void Build(const TQyrInterpreter& ARoot);

    // Names are script text: the cache starts empty again when full.
    static constexpr int Limit = 4096;
    TKind FKind;
    bool FBuilt = false;
    std::vector<TSlot> FSlots;
    QHash<QString, TSteps> FSteps;
    // The names asked for last, by their text's buffer: a line run again
    // hands over the keyword text of its parsed form, so the same buffer is
    // found without hashing the text. The slot holds the text, so while it
    // is there its buffer is shared, never written and names this text.
    struct TRecent
    {
        QString Name;
        TSteps Steps;
    };
    std::array<TRecent, 64> FRecent;
    // The name found last, by its text.
    TRecent FLast;
};
