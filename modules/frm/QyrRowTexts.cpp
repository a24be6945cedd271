#include "modules/frm/QyrRowTexts.h"

#include "sql/QyrParams.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// A whole number of the row, written where it was read.
struct TNumber
{
    char Digits[24];
    int Size = 0;
};

}  // namespace

void TQyrRowTexts::AddRow(const QList<QVariant>& AValues)
{
    const size_t first = FTexts.size();
    FTexts.resize(first + size_t(FFields));
    // What each field gives: a text to copy, a number written out, or nothing.
    const QString* texts[64];
    TNumber numbers[64];
    std::vector<const QString*> moreTexts;
    std::vector<TNumber> moreNumbers;
    const QString** text = texts;
    TNumber* number = numbers;
    if (FFields > 64) {
        moreTexts.resize(size_t(FFields));
        moreNumbers.resize(size_t(FFields));
        text = moreTexts.data();
        number = moreNumbers.data();
    }
    qsizetype chars = 0;
    int parts = 0;
    int lastText = -1;
    for (int f = 0; f < FFields; ++f) {
        text[f] = nullptr;
        number[f].Size = 0;
        if (f >= AValues.size())
            continue;
        const QVariant& v = AValues.at(f);
        if (v.isNull())
            continue;
        qint64 whole = 0;
        switch (v.metaType().id()) {
        case QMetaType::QString: {
            const QString& s = *static_cast<const QString*>(v.constData());
            if (s.isEmpty())
                continue;
            text[f] = &s;
            chars += s.size() + 1;
            ++parts;
            lastText = f;
            continue;
        }
        case QMetaType::LongLong: whole = *static_cast<const qlonglong*>(v.constData()); break;
        case QMetaType::Int: whole = *static_cast<const int*>(v.constData()); break;
        default:
            FLater.emplace_back(first + size_t(f), v);
            continue;
        }
        const auto end = std::to_chars(number[f].Digits, number[f].Digits + sizeof(number[f].Digits), whole);
        number[f].Size = int(end.ptr - number[f].Digits);
        chars += number[f].Size + 1;
        ++parts;
    }
    if (parts == 0)
        return;
    if (parts == 1 && lastText >= 0) {
        FTexts[first + size_t(lastText)] = *text[lastText];   // shared as it is
        return;
    }
    // Every text followed by its terminator, as a QString keeps it; the
    // block's own terminator ends the last one.
    QString block(chars - 1, Qt::Uninitialized);
    QStringPrivate& pool = block.data_ptr();
    char16_t* at = pool.data();
    pool.d_ptr()->ref_.fetchAndAddRelaxed(parts);
    for (int f = 0; f < FFields; ++f) {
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
        FTexts[first + size_t(f)] = QString(QStringPrivate(pool.d_ptr(), at, n));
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
    if (!FLater.empty())
        if (const QVariant* later = FindLater(ix))
            return QyrDbValueText(*later);
    return FTexts[ix];
}
