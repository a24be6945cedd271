#pragma once
// The keyword variants the dispatch tests walk: each name in three cases,
// with numbers and other endings, and with characters whose case folding
// differs from their lower case.
#include <QString>
#include <QStringList>
#include <set>

inline QStringList DispatchKeywordVariants(const QString& AName)
{
    QStringList out;
    QString upper = AName.toUpper();
    QString capital = AName;
    if (capital.size() > 1)
        capital[1] = capital[1].toUpper();
    static const char* const suffixes[] = {"", "1", "2", "12", "0", "-1", "x", "\t3", "03", "+2", "_x"};
    for (const QString& base : {AName, upper, capital})
        for (const char* s : suffixes)
            out << base + QString::fromUtf8(s);
    // Characters whose case folding differs from their lower case.
    const struct { QChar From; QChar To; } odd[] = {{u's', QChar(0x017F)}, {u'k', QChar(0x212A)}, {u'i', QChar(0x0130)}};
    for (const auto& o : odd) {
        const qsizetype at = AName.indexOf(o.From, 1);
        if (at < 0)
            continue;
        QString v = AName;
        v[at] = o.To;
        out << v << v + QStringLiteral("2");
    }
    out.removeDuplicates();
    return out;
}
