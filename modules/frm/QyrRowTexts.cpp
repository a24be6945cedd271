/*
 * Turns the fields of one result row into QStrings that share one allocation. PackRow does so for
 * QVariant values and PackBytes for UTF-8 bytes, both in two passes: the first measures and
 * counts, the second fills the block and hands out its parts. Each AddRow appends FFields slots to
 * FTexts; values PackRow cannot turn into text yet go to FLater under the same flat index. Text
 * therefore looks in FLater before it reads the slot.
 */
#include "modules/frm/QyrRowTexts.h"

#include "sql/QyrParams.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// A whole number of the row, written where it was read.
struct TNumber
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars always has room.
    // No terminator is stored; Size tells the length.
    char Digits[24];
    int Size = 0;
};

// Puts the texts of AValues and their whole numbers (as text) into one
// block, AOut[f] sharing it for each field f that has one;
// ALater(f) for any other value that is not null. A single text is shared
// as it is. AOut holds AFields empty texts.
template <class TLater>
void PackRow(const QList<QVariant>& AValues, int AFields, QString* AOut, TLater&& ALater)
{
    // Rows of up to 64 fields need no heap memory for this bookkeeping; wider ones switch to the
    // vectors.
    const QString* stackTexts[64];
    TNumber stackNumbers[64];
    std::vector<const QString*> moreTexts;
    std::vector<TNumber> moreNumbers;
    const QString** text = stackTexts;
    TNumber* number = stackNumbers;
    if (AFields > 64) {
        moreTexts.resize(size_t(AFields));
        moreNumbers.resize(size_t(AFields));
        text = moreTexts.data();
        number = moreNumbers.data();
    }
    qsizetype chars = 0;
    int parts = 0;
    int lastText = -1;
    for (int f = 0; f < AFields; ++f) {
        // The stack array starts uninitialized, and the second pass takes a null pointer here as
        // "no text", so this comes before any continue.
        text[f] = nullptr;
        number[f].Size = 0;
        if (f >= AValues.size())
            continue;
        const QVariant& v = AValues.at(f);
        if (v.isNull())
            continue;
        const int type = v.metaType().id();
        if (type == QMetaType::QString) {
            const QString& s = *static_cast<const QString*>(v.constData());
            if (s.isEmpty())
                continue;
            text[f] = &s;
            chars += s.size() + 1;
            ++parts;
            lastText = f;
            continue;
        }
        if (type == QMetaType::LongLong || type == QMetaType::Int) {
            const qint64 whole = type == QMetaType::LongLong ? *static_cast<const qlonglong*>(v.constData())
                                                             : *static_cast<const int*>(v.constData());
            const auto end = std::to_chars(number[f].Digits, number[f].Digits + sizeof(number[f].Digits), whole);
            number[f].Size = int(end.ptr - number[f].Digits);
            chars += number[f].Size + 1;
            ++parts;
            continue;
        }
        // Called in ascending field order, which FindLater's binary search depends on.
        ALater(f);
    }
    if (parts == 0)
        return;
    // A lone number leaves lastText at -1 and goes on to get a block of its own.
    if (parts == 1 && lastText >= 0) {
        AOut[lastText] = *text[lastText];   // shared as it is
        return;
    }
    // Every text followed by its terminator, as a QString keeps it; the
    // block's own terminator ends the last one.
    QString block(chars - 1, Qt::Uninitialized);
    QStringPrivate& pool = block.data_ptr();
    char16_t* at = pool.data();
    // The QStringPrivate constructor used below adopts a reference without counting it, so one per
    // part is added up front; block drops its own on return. With "ab" and 17, chars is 3 + 3 = 6,
    // the block has 5 units plus its terminator, and the parts start at 0 and 3.
    pool.d_ptr()->ref_.fetchAndAddRelaxed(parts);
    for (int f = 0; f < AFields; ++f) {
        qsizetype n = 0;
        if (text[f]) {
            n = text[f]->size();
            std::memcpy(at, text[f]->constData(), size_t(n) * sizeof(char16_t));
        } else if (number[f].Size > 0) {
            n = number[f].Size;
            for (qsizetype i = 0; i < n; ++i)
                at[i] = char16_t(number[f].Digits[i]);
        } else {
            continue;
        }
        at[n] = u'\0';
        AOut[f] = QString(QStringPrivate(pool.d_ptr(), at, n));
        at += n + 1;
    }
}

}  // namespace

void TQyrRowTexts::AddRow(const QList<QVariant>& AValues)
{
    const size_t first = FTexts.size();
    FTexts.resize(first + size_t(FFields));
    // The slot pointer is taken after the resize, which may move FTexts. Since first grows with
    // each row, FLater stays sorted by index.
    PackRow(AValues, FFields, FTexts.data() + first,
            [&](int AField) { FLater.emplace_back(first + size_t(AField), AValues.at(AField)); });
}

void TQyrRowTexts::AddRow(const TQyrSqlDialect::TRowBytes& ABytes)
{
    const size_t first = FTexts.size();
    FTexts.resize(first + size_t(FFields));
    PackBytes(ABytes, FFields, FTexts.data() + first);
}

void TQyrRowTexts::PackBytes(const TQyrSqlDialect::TRowBytes& ABytes, int AFields, QString* AOut)
{
    // The two lists may differ in length; fields beyond the shorter one stay empty.
    const int given = int(std::min(ABytes.Text.size(), ABytes.Size.size()));
    const int fields = std::min(AFields, given);
    qsizetype bytes = 0;
    int parts = 0;
    for (int f = 0; f < fields; ++f)
        if (ABytes.Text[size_t(f)] && ABytes.Size[size_t(f)] > 0) {
            bytes += ABytes.Size[size_t(f)] + 1;
            ++parts;
        }
    if (parts == 0)
        return;
    if (parts == 1) {
        for (int f = 0; f < fields; ++f)
            if (ABytes.Text[size_t(f)] && ABytes.Size[size_t(f)] > 0)
                AOut[f] = QString::fromUtf8(ABytes.Text[size_t(f)], ABytes.Size[size_t(f)]);
        return;
    }
    // A text never has more UTF-16 code units than UTF-8 bytes, so the
    // block holds every text and its terminator; the rest stays unused.
    QString block(bytes - 1, Qt::Uninitialized);
    QStringPrivate& pool = block.data_ptr();
    char16_t* at = pool.data();
    pool.d_ptr()->ref_.fetchAndAddRelaxed(parts);
    for (int f = 0; f < fields; ++f) {
        const char* text = ABytes.Text[size_t(f)];
        const qsizetype size = ABytes.Size[size_t(f)];
        // Must match the test in the counting loop: parts references were added, and each needs
        // exactly one QString to release it.
        if (!text || size <= 0)
            continue;
        qsizetype n = 0;
        const auto* u = reinterpret_cast<const unsigned char*>(text);
        while (n < size && u[n] < 0x80) {
            at[n] = char16_t(u[n]);
            ++n;
        }
        // At the first byte that is not ASCII the whole text is decoded again from its start,
        // overwriting the units written so far. A two-byte letter reserves 3 units and uses 2, its
        // terminator included.
        if (n < size) {
            const QString wide = QString::fromUtf8(text, size);
            // Keeps the copy within the units reserved for this field.
            n = std::min(wide.size(), size);
            std::memcpy(at, wide.constData(), size_t(n) * sizeof(char16_t));
        }
        at[n] = u'\0';
        AOut[f] = QString(QStringPrivate(pool.d_ptr(), at, n));
        at += n + 1;
    }
}

const QVariant* TQyrRowTexts::FindLater(size_t AIndex) const
{
    const auto at = std::lower_bound(FLater.begin(), FLater.end(), AIndex,
                                     [](const auto& AEntry, size_t AIx) { return AEntry.first < AIx; });
    return at != FLater.end() && at->first == AIndex ? &at->second : nullptr;
}

QString TQyrRowTexts::Text(int ARow, int AField) const
{
    if (ARow < 0 || ARow >= RowCount() || AField < 0 || AField >= FFields)
        return QString();
    const size_t ix = Index(ARow, AField);
    // The slot of such a value in FTexts is empty, so it has to be looked up here first.
    if (!FLater.empty())
        if (const QVariant* later = FindLater(ix))
            return QyrDbValueText(*later);
    return FTexts[ix];
}
