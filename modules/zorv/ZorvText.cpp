/*
 * Small independent functions that turn one text or byte value into another and keep no state.
 * Input that does not fit a rule mostly gives an empty or shortened text; only a non-digit in the
 * check digit sum raises.
 */
#include "modules/zorv/ZorvText.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"

QString ZorvNumber4To5(const QString& ANumber, TZorvCheckRule ARule)
{
    if (ANumber.size() != 4)
        return QString();
    int s = 0;
    // Weights run 5, 4, 3, 2: "1234" gives 5 + 8 + 9 + 8 = 30, remainder 8, check digit 3, so
    // "12343".
    for (int i = 0; i < 4; ++i)
        s += (5 - i) * StrToInt(ANumber.mid(i, 1));
    const int r = s % 11;
    const int c = (ARule == TZorvCheckRule::crContract && r == 0) ? 0 : 11 - r;
    // 11 - r can have two digits and only the last is kept: r = 1 gives 10 and thus "0".
    return ANumber + QString::number(c).right(1);
}

QString ZorvAdrNr(const QString& ANumber)
{
    return QStringLiteral("zorv ") + Copy(ANumber, 1, 3) + QLatin1Char(' ') + Copy(ANumber, 4, 3) + QLatin1Char(' ') +
           Copy(ANumber, 7, 3);
}

QString ZorvAnsi2Utf8(const QString& AText)
{
    QString r = AText;
    // An "&" that already starts an entity is replaced too, so apply this only once to a text.
    return r.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
}

QString ZorvNormalForm(const QString& AText, TZorvNormalKind AKind)
{
    QString r;
    // "Karl-Heinz" as a first name stops at the hyphen and gives "karl".
    for (const QChar c : LowerCase(AText)) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            r += c;
        else if (u == u'ß')
            r += QStringLiteral("ss");
        else if (u == u'ä')
            r += QStringLiteral("ae");
        else if (u == u'ö')
            r += QStringLiteral("oe");
        else if (u == u'ü')
            r += QStringLiteral("ue");
        else if ((u == u' ' || u == u'-' || u == u'.') && AKind == TZorvNormalKind::nkFirstName)
            break;
    }
    if (AKind == TZorvNormalKind::nkStreet) {
        // Runs after ß is spelt out, so both spellings match: "Große Straße" becomes
        // "grossestrasse", then "grossestr". Only the first match is shortened.
        const qsizetype at = r.indexOf(QStringLiteral("strasse"));
        if (at >= 0)
            r.replace(at, 7, QStringLiteral("str"));
    }
    return r;
}

QString ZorvLeadingDigits(const QString& AText)
{
    qsizetype n = 0;
    while (n < AText.size() && AText.at(n) >= u'0' && AText.at(n) <= u'9')
        ++n;
    return AText.left(n);
}

double ZorvPairPercent(int ADistance, const QString& A, const QString& B)
{
    // Also keeps two empty texts from dividing by zero. One edit between two texts of four letters
    // gives 200 / 8 = 25.
    if (ADistance == 0)
        return 0.0;
    return double(ADistance) * 200.0 / double(A.size() + B.size());
}

QString ZorvGuidText(const QByteArray& ABytes)
{
    if (ABytes.size() < 16)
        return QString();
    const auto* b = reinterpret_cast<const unsigned char*>(ABytes.constData());
    // Stored order: Data1 (4 bytes), Data2 and Data3 (2 each) little-endian,
    // then Data4 (8 bytes) as it stands.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    QString hex;
    for (int i : order)
        hex += QStringLiteral("%1").arg(b[i], 2, 16, QLatin1Char('0')).toUpper();
    return QLatin1Char('{') + hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12) + QLatin1Char('}');
}

TZorvStreetSplit ZorvSplitStreet(const QString& AText)
{
    // "Hauptstr. 12a" gives "Hauptstr." and "12a". Without a digit the whole text is the street,
    // untrimmed.
    for (qsizetype i = 0; i < AText.size(); ++i)
        if (AText.at(i) >= u'0' && AText.at(i) <= u'9')
            return {Trim(AText.left(i)), AText.mid(i)};
    return {AText, QString()};
}
