#include "base/QyrSecretMask.h"

#include "base/QyrText.h"

namespace {

const QString kMask = QStringLiteral("***");

inline bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// AName equals ALower once its ASCII capitals are lowered: on a lower-cased
// name the plain comparison, on an ASCII name one without case.
bool SameLowered(QStringView AName, QLatin1String ALower)
{
    if (AName.size() != ALower.size())
        return false;
    for (qsizetype i = 0; i < AName.size(); ++i) {
        char16_t u = AName.at(i).unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + 32);
        if (u != static_cast<unsigned char>(ALower.at(i).toLatin1()))
            return false;
    }
    return true;
}

bool NamesAuthorization(QStringView AName)
{
    const QLatin1String word("authorization");
    for (qsizetype k = 0; k + word.size() <= AName.size(); ++k) {
        if (SameLowered(AName.mid(k, word.size()), word))
            return true;
    }
    return false;
}

// AName lower-cased, or ASCII in any case.
bool IsSecretName(QStringView AName)
{
    static const char* const names[] = {"pw", "pwd", "password", "secret", "token"};
    if (NamesAuthorization(AName))
        return true;
    for (const char* n : names) {
        const QLatin1String name(n);
        if (SameLowered(AName, name))
            return true;
        if (AName.size() > name.size() + 1 && SameLowered(AName.right(name.size()), name) &&
            AName.at(AName.size() - name.size() - 1) == u'_')
            return true;
    }
    return false;
}

// End of a header value written as text: a double quote, a line break or "|^|".
qsizetype HeaderValueEnd(const QString& AText, qsizetype AFrom)
{
    qsizetype k = AFrom;
    while (k < AText.size()) {
        const QChar c = AText.at(k);
        if (c == u'"' || c == u'\r' || c == u'\n')
            break;
        if (c == u'|' && QStringView(AText).mid(k).startsWith(u"|^|"))
            break;
        ++k;
    }
    return k;
}

// Whether a value of the text is masked: a name that ends right before a
// "=" is a secret name, or one before blanks and a ":" names an
// authorization. A text without either comes out as it went in, and most
// logged lines have none, so they are not taken apart word by word.
bool HasSecret(const QString& AText)
{
    const qsizetype n = AText.size();
    for (qsizetype p = 0; p < n; ++p) {
        const QChar c = AText.at(p);
        if (c != u'=' && c != u':')
            continue;
        qsizetype end = p;
        if (c == u':') {
            while (end > 0 && (AText.at(end - 1) == u' ' || AText.at(end - 1) == u'\t'))
                --end;
        }
        qsizetype start = end;
        while (start > 0 && IsNameChar(AText.at(start - 1)))
            --start;
        if (start == end)
            continue;
        // An ASCII name is looked at as it stands; any other is lower-cased
        // first, as the masking below does.
        const QStringView view = QStringView(AText).mid(start, end - start);
        bool ascii = true;
        for (const QChar ch : view)
            ascii = ascii && ch.unicode() < 0x80;
        const QString lower = ascii ? QString() : LowerCase(view.toString());
        const QStringView name = ascii ? view : QStringView(lower);
        if (c == u'=' ? IsSecretName(name) : NamesAuthorization(name))
            return true;
    }
    return false;
}

} // namespace

QString QyrMaskSecrets(const QString& AText)
{
    if (!HasSecret(AText))
        return AText;
    QString out;
    out.reserve(AText.size());
    const qsizetype n = AText.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AText.at(i);
        if (!IsNameChar(c) || (i > 0 && IsNameChar(AText.at(i - 1)))) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && IsNameChar(AText.at(j)))
            ++j;
        const QString name = AText.mid(i, j - i);
        out += name;
        i = j;
        const QString lower = LowerCase(name);
        if (j < n && AText.at(j) == u'=' && IsSecretName(lower)) {
            out += u'=';
            qsizetype k = j + 1;
            if (k < n && AText.at(k) == u'"') {
                qsizetype close = AText.indexOf(u'"', k + 1);
                if (close < 0)
                    close = n;
                out += u'"';
                if (close > k + 1)
                    out += kMask;
                if (close < n)
                    out += u'"';
                i = close < n ? close + 1 : n;
            } else {
                qsizetype end = k;
                while (end < n && AText.at(end) > u' ')
                    ++end;
                if (end > k)
                    out += kMask;
                i = end;
            }
            continue;
        }
        if (NamesAuthorization(lower)) {
            qsizetype k = j;
            while (k < n && (AText.at(k) == u' ' || AText.at(k) == u'\t'))
                ++k;
            if (k < n && AText.at(k) == u':') {
                ++k;
                qsizetype start = k;
                while (start < n && (AText.at(start) == u' ' || AText.at(start) == u'\t'))
                    ++start;
                const qsizetype end = HeaderValueEnd(AText, start);
                out += AText.mid(j, start - j);
                if (end > start)
                    out += kMask;
                i = end;
            }
        }
    }
    return out;
}
