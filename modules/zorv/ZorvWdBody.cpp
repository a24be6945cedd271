/*
 * Builds the request bodies as text and reads the answers by plain text search, without a JSON
 * parser. UpdateBody and UpdateBodyList both go through Update, which escapes the attribute name
 * and checks the document id but inserts the value text as it stands, so each value must have
 * passed through Value first. On the way back, Location cuts the stored path out of an answer and
 * LocalPath turns it into a path below the document folder.
 */
#include "modules/zorv/ZorvWdBody.h"

#include "base/QyrError.h"

#include <QDir>
#include <QRegularExpression>

namespace ZorvWd {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Compared character by character: an answer written as "HasErrors":false, without the blank, does
// not count as success.
const QString kSuccess = QStringLiteral("\"HasErrors\": false");
const QString kLocationField = QStringLiteral("\"LocationComplete\": \"");

QString JsonString(const QString& AText)
{
    QString r;
    r.reserve(AText.size() + 2);
    r += QLatin1Char('"');
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'"': r += QStringLiteral("\\\""); break;
        case u'\\': r += QStringLiteral("\\\\"); break;
        case u'\n': r += QStringLiteral("\\n"); break;
        case u'\r': r += QStringLiteral("\\r"); break;
        case u'\t': r += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                r += c;
        }
    }
    r += QLatin1Char('"');
    return r;
}

}  // namespace

QString DocIdText(const QString& ADocId)
{
    // Blanks around the id are trimmed before the match, so " 42 " becomes 42; an empty text, a
    // plus sign or a decimal point is refused.
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]{1,19}$"));
    const QString id = ADocId.trimmed();
    if (!integer.match(id).hasMatch())
        throw EQyrError(QStringLiteral("document id \"%1\" is not an integer").arg(ADocId.left(100)));
    return id;
}

QString SearchBody(const QString& ADocId)
{
    return QStringLiteral("{\"Mode\": 1, \"Entity\": 0, \"Conditions\": [ { \"Column\": \"dwDocID\", \"Value\": ") +
           DocIdText(ADocId) + QStringLiteral(", \"SearchOperator\": 1, ") +
           QStringLiteral("\"AutoWildcards\": true, \"SearchRelation\": 0, \"LeftBrackets\": 0, "
                          "\"RightBrackets\": 0 } ] }");
}

QString Value(const QString& AValue, bool AQuote)
{
    if (AQuote)
        return JsonString(AValue);
    // The number grammar of JSON: -0.5e3 passes, while 007, .5 and +1 are refused. The text is not
    // trimmed, so a leading blank is refused too.
    static const QRegularExpression literal(
        QStringLiteral("^(-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?|true|false|null)$"));
    if (!literal.match(AValue).hasMatch())
        throw EQyrError(QStringLiteral("value \"%1\" is no number (dq=N)").arg(AValue.left(100)));
    return AValue;
}

namespace {

// AValuePart must close the attribute object and the Attributes array and end with a comma,
// because the frame opens both and goes straight on with "Id".
QString Update(const QString& AName, const QString& AValuePart, const QString& ADocId)
{
    return QStringLiteral("{\"Item\": {") + kCrLf + QStringLiteral("\"Attributes\": [  {") + kCrLf +
           QStringLiteral("\"Name\": ") + JsonString(AName) + QLatin1Char(',') + kCrLf + AValuePart + kCrLf +
           QStringLiteral("\"Id\": ") + DocIdText(ADocId) + QStringLiteral("}, ") + kCrLf +
           QStringLiteral("\"ResponseDetails\": 0,") + kCrLf + QStringLiteral("\"CreateNewVersion\": false   }");
}

}  // namespace

QString UpdateBody(const QString& AName, const QString& AValue, const QString& ADocId)
{
    return Update(AName, QStringLiteral("\"Value\": ") + AValue + QStringLiteral("  }  ],"), ADocId);
}

// The values are joined without a check of their own; an empty list gives "Value": [].
QString UpdateBodyList(const QString& AName, const QStringList& AValues, const QString& ADocId)
{
    return Update(AName, QStringLiteral("\"Value\": [") + AValues.join(QStringLiteral(", ")) +
                             QStringLiteral("]   }  ],"),
                  ADocId);
}

bool Succeeded(const QString& AAnswer)
{
    return AAnswer.contains(kSuccess);
}

QString Location(const QString& AAnswer)
{
    const qsizetype at = AAnswer.indexOf(kLocationField);
    if (at < 0)
        return QString();
    const qsizetype from = at + kLocationField.size();
    const qsizetype end = AAnswer.indexOf(QLatin1Char('"'), from);
    // An answer cut off inside the location gives an empty text rather than half a path.
    if (end < 0)
        return QString();
    return QStringLiteral("M:") + AAnswer.mid(from, end - from).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

QString LocalPath(const QString& ALocation, const QString& ADocFolder)
{
    if (ADocFolder.isEmpty())
        throw EQyrError(QStringLiteral("no document folder for M: (setting DocFolder of section zorv_wd)"));
    if (!ALocation.startsWith(QStringLiteral("M:"), Qt::CaseInsensitive))
        throw EQyrError(QStringLiteral("document location \"%1\" is not on M:").arg(ALocation));
    QString rest = ALocation.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString folder = QDir::cleanPath(ADocFolder);
    // cleanPath resolves ".." in the text alone, so the prefix test below sees where the path
    // really leads.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + rest);
    // The closing slash keeps a sibling folder out: with /docs, the location M:\..\docs2\x.pdf
    // becomes /docs2/x.pdf, which does not start with /docs/.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!path.startsWith(prefix) || rest.contains(QChar(0)))
        throw EQyrError(QStringLiteral("document location \"%1\" leaves the document folder").arg(ALocation));
    return path;
}

QStringList QuotedValues(const QString& AList)
{
    QStringList r;
    // Index of the opening quote, or -1 outside quotes. Each quote flips the state, so 'A''B'
    // gives A and B, and '' gives an empty value.
    qsizetype open = -1;
    for (qsizetype i = 0; i < AList.size(); ++i) {
        if (AList.at(i) != u'\'')
            continue;
        if (open < 0) {
            open = i;
        } else {
            r << AList.mid(open + 1, i - open - 1);
            open = -1;
        }
    }
    return r;
}

}  // namespace ZorvWd
