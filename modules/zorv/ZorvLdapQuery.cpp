/*
 * Turns the text of a directory query into server, search base, filter, attributes and scope.
 * ZorvParseLdapQuery picks one of two notations by the first character:
 * "<path>;filter;attributes;scope" or a SELECT statement. Both share ReadPath for the path and
 * SetColumns for the attribute list. They differ in the filter: the first form takes it as
 * written, the second has TWhere translate the WHERE condition into LDAP filter syntax. Text that
 * cannot be read ends in Refuse, which raises EQyrError.
 */
#include "modules/zorv/ZorvLdapQuery.h"

#include "base/QyrError.h"
#include "base/QyrText.h"

#include <QRegularExpression>

namespace {

// Never returns, so callers need no return after it. The quoted text is cut to 200 characters, and
// both arguments go in with one arg call, so a "%1" inside the text is not replaced again.
[[noreturn]] void Refuse(const QString& AWhat, const QString& AText)
{
    throw EQyrError(QStringLiteral("directory query: %1: %2").arg(AWhat, AText.left(200)));
}

// "LDAP://host:port/base" → server, URI and base.
void ReadPath(const QString& APath, TZorvLdapQuery& AQuery)
{
    static const QRegularExpression path(QStringLiteral("^(LDAPS?)://([^/]+)(?:/(.*))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = path.match(Trim(APath));
    if (!m.hasMatch())
        Refuse(QStringLiteral("no LDAP://server/base path"), APath);
    // The pattern lets only LDAP or LDAPS through, so five letters mean TLS.
    const bool tls = m.captured(1).size() == 5;
    AQuery.Search.Uri = (tls ? QStringLiteral("ldaps://") : QStringLiteral("ldap://")) + m.captured(2);
    AQuery.Server = m.captured(1).toUpper() + QStringLiteral("://") + m.captured(2);
    AQuery.Search.Base = m.captured(3);
}

// Columns keeps the names as asked for and in their order, Search.Attributes what the server is
// asked for. Empty entries are skipped, so an empty list leaves both empty, the same as "*".
void SetColumns(const QStringList& AColumns, TZorvLdapQuery& AQuery)
{
    for (const QString& c : AColumns) {
        const QString name = Trim(c);
        if (name.isEmpty())
            continue;
        // A "*" anywhere in the list wins: names collected before it are dropped and those after
        // it are not looked at.
        if (name == u"*") {
            AQuery.Columns.clear();
            AQuery.Search.Attributes.clear();
            return;
        }
        static const QRegularExpression attr(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
        if (!attr.match(name).hasMatch())
            Refuse(QStringLiteral("attribute name"), name);
        AQuery.Columns << name;
        // ADsPath stays a column but is not requested as an attribute.
        if (name.compare(QStringLiteral("ADsPath"), Qt::CaseInsensitive) != 0)
            AQuery.Search.Attributes << name;
    }
    // Only ADsPath: no attribute needs to come back.
    if (!AQuery.Columns.isEmpty() && AQuery.Search.Attributes.isEmpty())
        AQuery.Search.Attributes << QStringLiteral("1.1");
}

// A filter value: RFC 4515 escapes, "*" kept as the wildcard.
QString FilterValue(const QString& AValue)
{
    // Each character is handled once, so a backslash added by an escape is not escaped again:
    // "a(b)*" becomes "a\28b\29*".
    QString r;
    for (const QChar c : AValue) {
        switch (c.unicode()) {
        case u'(': r += QStringLiteral("\\28"); break;
        case u')': r += QStringLiteral("\\29"); break;
        case u'\\': r += QStringLiteral("\\5c"); break;
        case 0: r += QStringLiteral("\\00"); break;
        default: r += c;
        }
    }
    return r;
}

// The WHERE condition, read by recursive descent.
class TWhere
{
public:
    explicit TWhere(const QString& AText) : FText(AText) {}

    QString Filter()
    {
        const QString f = Or();
        Blanks();
        // Everything has to be used up: in "a=1 b=2" the rest "b=2" follows without AND or OR and
        // is refused.
        if (FPos < FText.size())
            Refuse(QStringLiteral("cannot read the condition from"), FText.mid(FPos));
        return f;
    }

private:
    // Lowest precedence, as each part is a complete And(): "a=1 OR b=2 AND c=3" gives
    // "(|(a=1)(&(b=2)(c=3)))". A single part is returned without a wrapper.
    QString Or()
    {
        QStringList parts{And()};
        while (Keyword(QStringLiteral("OR")))
            parts << And();
        return parts.size() == 1 ? parts.first() : QStringLiteral("(|") + parts.join(QString()) + QLatin1Char(')');
    }
    QString And()
    {
        QStringList parts{Not()};
        while (Keyword(QStringLiteral("AND")))
            parts << Not();
        return parts.size() == 1 ? parts.first() : QStringLiteral("(&") + parts.join(QString()) + QLatin1Char(')');
    }
    // Binds tighter than AND: "NOT a=1 AND b=2" gives "(&(!(a=1))(b=2))". The recursion allows NOT
    // to be repeated.
    QString Not()
    {
        if (Keyword(QStringLiteral("NOT")))
            return QStringLiteral("(!") + Not() + QLatin1Char(')');
        return Primary();
    }
    QString Primary()
    {
        Blanks();
        // A bracket starts a whole condition again at Or(). The brackets themselves are not
        // copied, since each filter already carries its own.
        if (Peek(u'(')) {
            ++FPos;
            const QString f = Or();
            Blanks();
            if (!Peek(u')'))
                Refuse(QStringLiteral("missing \")\" in the condition"), FText);
            ++FPos;
            return f;
        }
        const QString attr = Word();
        if (attr.isEmpty())
            Refuse(QStringLiteral("attribute name expected at"), FText.mid(FPos));
        const QString op = Operator();
        const QString value = FilterValue(Value());
        const QString eq = QLatin1Char('(') + attr + QLatin1Char('=') + value + QLatin1Char(')');
        if (op == u"=")
            return eq;
        if (op == u"<>" || op == u"!=")
            return QStringLiteral("(!") + eq + QLatin1Char(')');
        if (op == u">=" || op == u"<=")
            return QLatin1Char('(') + attr + op + value + QLatin1Char(')');
        // > and <: the ordering match without the equal values.
        const QString ge = QLatin1Char('(') + attr + (op == u">" ? QStringLiteral(">=") : QStringLiteral("<=")) +
                           value + QLatin1Char(')');
        // LDAP filters have no strict comparison, so "x>5" becomes "(&(x>=5)(!(x=5)))".
        return QStringLiteral("(&") + ge + QStringLiteral("(!") + eq + QStringLiteral("))");
    }
    QString Operator()
    {
        Blanks();
        // The two-character operators come first; otherwise "<>" would be read as "<" and its ">"
        // would become part of the value.
        for (const char* op : {"<>", "!=", ">=", "<=", "=", ">", "<"}) {
            const QString o = QString::fromLatin1(op);
            if (FText.mid(FPos, o.size()) == o) {
                FPos += o.size();
                return o;
            }
        }
        Refuse(QStringLiteral("comparison expected at"), FText.mid(FPos));
    }
    QString Value()
    {
        Blanks();
        if (Peek(u'\'')) {
            QString v;
            for (++FPos; FPos < FText.size(); ++FPos) {
                if (FText.at(FPos) == u'\'') {
                    // A doubled quote stands for one quote inside the value: 'it''s' gives it's. A
                    // single one ends the value, and '' alone is an empty value.
                    if (FPos + 1 < FText.size() && FText.at(FPos + 1) == u'\'') {
                        v += u'\'';
                        ++FPos;
                        continue;
                    }
                    ++FPos;
                    return v;
                }
                v += FText.at(FPos);
            }
            Refuse(QStringLiteral("unclosed quote in the condition"), FText);
        }
        qsizetype start = FPos;
        // An unquoted value ends at a blank or at ")", so that "(a=1)" leaves the bracket for
        // Primary.
        while (FPos < FText.size() && !FText.at(FPos).isSpace() && FText.at(FPos) != u')')
            ++FPos;
        if (FPos == start)
            Refuse(QStringLiteral("value expected at"), FText.mid(FPos));
        return FText.mid(start, FPos - start);
    }
    QString Word()
    {
        Blanks();
        const qsizetype start = FPos;
        // Stops at the first other character without an error; Primary refuses an empty name.
        while (FPos < FText.size() && (FText.at(FPos).isLetterOrNumber() || FText.at(FPos) == u'-'))
            ++FPos;
        return FText.mid(start, FPos - start);
    }
    bool Keyword(const QString& AWord)
    {
        Blanks();
        const qsizetype end = FPos + AWord.size();
        if (FText.mid(FPos, AWord.size()).compare(AWord, Qt::CaseInsensitive) != 0)
            return false;
        // The word has to end here, at a blank, a "(" or the end of the text. So "ORG=1" is not
        // taken for OR, while "NOT(a=1)" works. When there is no match, only the blanks before it
        // have been passed.
        if (end < FText.size() && !FText.at(end).isSpace() && FText.at(end) != u'(')
            return false;
        FPos = end;
        return true;
    }
    bool Peek(char16_t AChar) const { return FPos < FText.size() && FText.at(FPos) == AChar; }
    void Blanks()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace())
            ++FPos;
    }

    // A reference, so the text has to outlive the parser; ReadSqlDialect keeps it in a local
    // variable.
    const QString& FText;
    qsizetype FPos = 0;
};

TZorvLdapQuery ReadLdapDialect(const QString& AText)
{
    TZorvLdapQuery q;
    const qsizetype close = AText.indexOf(QLatin1Char('>'));
    if (close < 0)
        Refuse(QStringLiteral("missing \">\""), AText);
    // Takes what stands between "<" and ">"; the caller has checked the opening "<".
    ReadPath(AText.mid(1, close - 1), q);
    const QStringList parts = AText.mid(close + 1).split(QLatin1Char(';'));
    // parts[0] is what stands between ">" and the first ";".
    if (!Trim(parts.value(0)).isEmpty())
        Refuse(QStringLiteral("\";\" expected after the path"), AText);
    // value() gives an empty string for a part that is not there, so filter, attributes and scope
    // may be left out from the end and get their defaults. A filter without brackets gets them:
    // "cn=a*" becomes "(cn=a*)".
    QString filter = Trim(parts.value(1));
    if (!filter.isEmpty() && !filter.startsWith(QLatin1Char('(')))
        filter = QLatin1Char('(') + filter + QLatin1Char(')');
    q.Search.Filter = filter.isEmpty() ? QStringLiteral("(objectClass=*)") : filter;
    SetColumns(parts.value(2).split(QLatin1Char(',')), q);
    const QString scope = Trim(parts.value(3)).toLower();
    if (scope.isEmpty() || scope == u"subtree")
        q.Search.Scope = TQyrLdapScope::lsSubtree;
    else if (scope == u"onelevel")
        q.Search.Scope = TQyrLdapScope::lsOneLevel;
    else if (scope == u"base")
        q.Search.Scope = TQyrLdapScope::lsBase;
    else
        Refuse(QStringLiteral("unknown scope"), scope);
    if (parts.size() > 4)
        Refuse(QStringLiteral("too many parts"), AText);
    return q;
}

TZorvLdapQuery ReadSqlDialect(const QString& AText)
{
    // The column list matches as little as possible and so ends at the first FROM that fits. Line
    // breaks may stand anywhere between the words, and the dot option lets the condition span
    // lines too.
    static const QRegularExpression sql(
        QStringLiteral("^SELECT\\s+(.+?)\\s+FROM\\s+'([^']*)'(?:\\s+WHERE\\s+(.+))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = sql.match(AText);
    if (!m.hasMatch())
        Refuse(QStringLiteral("not of the form SELECT ... FROM 'LDAP://...' [WHERE ...]"), AText);
    TZorvLdapQuery q;
    ReadPath(m.captured(2), q);
    SetColumns(m.captured(1).split(QLatin1Char(',')), q);
    const QString where = Trim(m.captured(3));
    q.Search.Filter = where.isEmpty() ? QStringLiteral("(objectClass=*)") : TWhere(where).Filter();
    // This form has no place for a scope, so the search covers the whole subtree.
    q.Search.Scope = TQyrLdapScope::lsSubtree;
    return q;
}

}  // namespace

TZorvLdapQuery ZorvParseLdapQuery(const QString& AText)
{
    const QString text = Trim(AText);
    // The text is trimmed first, so blanks before "<" do not change the choice and the anchored
    // SELECT pattern can match.
    if (text.startsWith(QLatin1Char('<')))
        return ReadLdapDialect(text);
    return ReadSqlDialect(text);
}
