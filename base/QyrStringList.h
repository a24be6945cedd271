#pragma once

// An ordered list of texts with the behaviour scripts and stored data rely
// on: optional sorting with a duplicate rule, look-up without regard to case
// by default, name=value lines, text joined with CR LF, and delimited text.
//
// Each line may carry an object (shared ownership; copying a list shares its
// objects). Index errors raise EQyrError "List index out of bounds (n)".

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQyrStringList
{
public:
    enum TDuplicates : uint8_t {
        dupIgnore,  // a sorted list silently skips a line it already holds
        dupAccept,  // ... accepts it
        dupError    // ... raises "String list does not allow duplicates"
    };

    // Comparison for CustomSort: the list and two indexes, <0 / 0 / >0.
    using TCompareFunc = std::function<int(const TQyrStringList&, int, int)>;

    TQyrStringList() = default;
    explicit TQyrStringList(const QStringList& ALines);
    TQyrStringList(const TQyrStringList&) = default;
    TQyrStringList(TQyrStringList&&) noexcept = default;
    TQyrStringList& operator=(const TQyrStringList&) = default;
    TQyrStringList& operator=(TQyrStringList&&) noexcept = default;
    // Lines and objects only, not the settings.
    TQyrStringList& operator=(const QStringList& ALines);

    int Count() const { return static_cast<int>(FLines.size()); }
    bool IsEmpty() const { return FLines.isEmpty(); }

    // Line AIndex (0-based); raises on a bad index.
    const QString& Strings(int AIndex) const;
    const QString& operator[](int AIndex) const { return Strings(AIndex); }
    // Replaces line AIndex; raises on a bad index and on a sorted list.
    void Put(int AIndex, const QString& S);

    // Adds S at the end, or at its sorted place; returns its index. On a
    // sorted list with dupIgnore a line it already holds is not added and
    // the index of the existing one is returned.
    int Add(const QString& S);
    int AddObject(const QString& S, std::shared_ptr<void> AObject);
    template <class T>
    int AddObject(const QString& S, std::shared_ptr<T> AObject)
    {
        return AddObject(S, std::static_pointer_cast<void>(std::move(AObject)));
    }
    void AddStrings(const TQyrStringList& AList);
    void AddStrings(const QStringList& ALines);
    // Inserts before AIndex (0..Count); raises on a sorted list.
    void Insert(int AIndex, const QString& S);
    void InsertObject(int AIndex, const QString& S, std::shared_ptr<void> AObject);
    void Delete(int AIndex);
    void Clear();
    // Raise on a sorted list.
    void Exchange(int AIndex1, int AIndex2);
    void Move(int ACurIndex, int ANewIndex);

    // Object of line AIndex (may be null); raises on a bad index.
    std::shared_ptr<void> Objects(int AIndex) const;
    template <class T>
    T* ObjectAs(int AIndex) const
    {
        return static_cast<T*>(Objects(AIndex).get());
    }
    void SetObject(int AIndex, std::shared_ptr<void> AObject);

    // Index of the first line equal to S (CompareStrings), -1 when none.
    // Binary search when sorted.
    int IndexOf(const QString& S) const;
    // Sorted lists: true when S is held, AIndex its index, otherwise the
    // place where it would go. Unsorted lists: linear search, AIndex -1 when
    // not found.
    bool Find(const QString& S, int& AIndex) const;

    // name=value lines (separator NameValueSeparator).
    QString Names(int AIndex) const;           // "" for a line without separator
    QString ValueFromIndex(int AIndex) const;  // text after the first separator
    void SetValueFromIndex(int AIndex, const QString& AValue);
    int IndexOfName(const QString& AName) const;  // first line with that name
    QString Values(const QString& AName) const;   // "" when missing
    // Replaces the value of the first line named AName, or appends
    // name=value; an empty value removes the line.
    void SetValues(const QString& AName, const QString& AValue);

    QChar NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(QChar C) { FNameValueSeparator = C; }

    bool Sorted() const { return FSorted; }
    // Switching on sorts the lines at once.
    void SetSorted(bool AValue);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }
    // Default false: look-ups and sorting ignore case.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue);

    // The order of the list: CollateText / CollateStr of QyrText.h.
    int CompareStrings(const QString& A, const QString& B) const;

    // Sorts with CompareStrings (stable); CustomSort with the given
    // comparison (stable, indexes refer to the order before sorting). Both
    // keep the objects with their lines.
    void Sort();
    void CustomSort(const TCompareFunc& ACompare);
    // Reverses the order; raises on a sorted list.
    void Reverse();

    // Each line followed by CR LF. The setter replaces the lines by the text
    // split at CR LF, CR or LF (a final break adds no empty line).
    QString Text() const;
    void SetText(const QString& AText);

    // Delimited text with Delimiter and QuoteChar. Strict: only the
    // delimiter separates. Not strict: blanks and control characters separate
    // as well and are skipped around fields. Quoted fields may hold the
    // delimiter; doubled quotes inside stand for one.
    QString DelimitedText() const;
    void SetDelimitedText(const QString& AText);
    // DelimitedText with ',' and '"', never strict.
    QString CommaText() const;
    void SetCommaText(const QString& AText);

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar C) { FDelimiter = C; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar C) { FQuoteChar = C; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool AValue) { FStrictDelimiter = AValue; }

    // The lines as a QStringList (for range-for and Qt APIs).
    const QStringList& Lines() const { return FLines; }
    QStringList::const_iterator begin() const { return FLines.cbegin(); }
    QStringList::const_iterator end() const { return FLines.cend(); }

    // Same lines in the same order (objects and settings not compared).
    bool Equals(const TQyrStringList& AOther) const { return FLines == AOther.FLines; }

private:
    void CheckIndex(int AIndex) const;
    void CheckNotSorted() const;
    // Insert without any sorted-list checks.
    void InsertItem(int AIndex, const QString& S, std::shared_ptr<void> AObject);
    int AddItem(const QString& S, std::shared_ptr<void> AObject);
    void SortBy(const std::function<bool(int, int)>& ALess);
    // Gives every line its (null) object slot before the first real object.
    void MakeObjects();

    QStringList FLines;
    // Empty while no line has an object (most lists never get one: records
    // are made by the thousand), else of the same length as FLines.
    std::vector<std::shared_ptr<void>> FObjects;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
    QChar FNameValueSeparator = QLatin1Char('=');
    QChar FDelimiter = QLatin1Char(',');
    QChar FQuoteChar = QLatin1Char('"');
    bool FStrictDelimiter = false;
};
