// The customer module's rules without a database or a peer: check digits,
// address numbers, normal forms, GUID text, the street split, the request
// bodies of the document service byte for byte with their escaping, the
// location mapping, and the directory query texts.

#include "base/QyrError.h"
#include "modules/zorv/ZorvLdapQuery.h"
#include "modules/zorv/ZorvText.h"
#include "modules/zorv/ZorvWdBody.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest finds this overload by argument-dependent lookup, so it must stay in the global namespace,
// where QString lives. Without it a failed comparison would print the string as a container of
// characters, not as readable text.
inline void PrintTo(const QString& AText, std::ostream* AOs) { *AOs << '"' << AText.toStdString() << '"'; }

namespace {

// The rows 0000 and 1003 give a different last digit under each rule, while 1234 and 0006 give the
// same one, so a mix-up of the two rules shows only in the former. A text that is not four
// characters long gives an empty result under both rules.
TEST(ZorvText, CheckDigits)
{
    const struct { const char* in; const char* tour; const char* contract; } cases[] = {
        {"1234", "12343", "12343"}, {"0000", "00001", "00000"}, {"0006", "00060", "00060"},
        {"1003", "10031", "10030"}, {"123", "", ""},           {"12345", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZorvNumber4To5(QString::fromLatin1(c.in), TZorvCheckRule::crTour), QLatin1String(c.tour)) << c.in;
        EXPECT_EQ(ZorvNumber4To5(QString::fromLatin1(c.in), TZorvCheckRule::crContract), QLatin1String(c.contract))
            << c.in;
    }
    // The right length with a letter in it throws, unlike a wrong length, which quietly gives an
    // empty text. Callers have to handle both outcomes.
    EXPECT_THROW(ZorvNumber4To5(QStringLiteral("12a4"), TZorvCheckRule::crTour), EQyrError);
}

TEST(ZorvText, AddressNumberEntitiesAndStreetSplit)
{
    // The digits are cut into groups of three. The separating blanks are written even when a group
    // is short or missing, so 12345 ends in a blank and an empty number leaves the prefix with
    // three blanks.
    EXPECT_EQ(ZorvAdrNr(QStringLiteral("123456789")), "zorv 123 456 789");
    EXPECT_EQ(ZorvAdrNr(QStringLiteral("12345")), "zorv 123 45 ");
    EXPECT_EQ(ZorvAdrNr(QString()), "zorv   ");
    // Only the ampersand is escaped: angle brackets pass through, and an entity already present is
    // escaped again. The conversion must therefore be applied once only, as a second pass changes
    // the text further.
    EXPECT_EQ(ZorvAnsi2Utf8(QStringLiteral("A & B &amp; <c>")), "A &amp; B &amp;amp; <c>");
    const TZorvStreetSplit a = ZorvSplitStreet(QStringLiteral("Hauptstr. 12a"));
    EXPECT_EQ(a.Street, "Hauptstr.");
    EXPECT_EQ(a.HouseNumber, "12a");
    const TZorvStreetSplit b = ZorvSplitStreet(QStringLiteral("Am Markt"));
    EXPECT_EQ(b.Street, "Am Markt");
    EXPECT_EQ(b.HouseNumber, "");
    // Leading blanks go, but the house number runs from its first digit to the end of the text, so
    // a range such as 7 - 9 stays whole and the trailing blank is kept.
    EXPECT_EQ(ZorvSplitStreet(QStringLiteral("  Weg 7 - 9 ")).HouseNumber, "7 - 9 ");
}

// A first name ends at the first hyphen or blank, while the plain form joins the parts. Umlauts
// become two letters and ß becomes ss, but é is dropped, so René Öz gives renoez. In a street the
// house number goes and only the first strasse is shortened to str, as the row with two of them
// shows.
TEST(ZorvText, NormalForms)
{
    using K = TZorvNormalKind;
    const struct { const char* in; K kind; const char* out; } cases[] = {
        {"Hans-Peter", K::nkFirstName, "hans"},
        {"Anna Maria", K::nkFirstName, "anna"},
        {"Hans-Peter", K::nkPlain, "hanspeter"},
        {"Müller-Lüdenscheidt", K::nkPlain, "muellerluedenscheidt"},
        {"Große Straße 5", K::nkStreet, "grossestr"},
        {"Hauptstrasse", K::nkStreet, "hauptstr"},
        {"Strasse der Strasse", K::nkStreet, "strderstrasse"},
        {"René Öz", K::nkPlain, "renoez"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZorvNormalForm(QString::fromUtf8(c.in), c.kind), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(ZorvLeadingDigits(QStringLiteral("12a")), "12");
    EXPECT_EQ(ZorvLeadingDigits(QStringLiteral("a12")), "");
    // The first argument is the number of matches, and the texts only supply the lengths: 0 gives
    // 0 percent even for equal texts. One match for two texts of three letters gives 2 * 100 / (3
    // + 3), about 33.3.
    EXPECT_DOUBLE_EQ(ZorvPairPercent(0, QStringLiteral("ab"), QStringLiteral("ab")), 0.0);
    EXPECT_DOUBLE_EQ(ZorvPairPercent(1, QStringLiteral("abc"), QStringLiteral("abd")), 200.0 / 6.0);
}

TEST(ZorvText, GuidText)
{
    // Each byte holds its own index, so the expected text shows where every byte lands: the first
    // three groups are reversed (3 2 1 0, 5 4, 7 6) and the last two keep their order.
    QByteArray bytes;
    for (int i = 0; i < 16; ++i)
        bytes.append(char(i));
    EXPECT_EQ(ZorvGuidText(bytes), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    // Bytes after the sixteenth are ignored, but fewer than sixteen give an empty text.
    EXPECT_EQ(ZorvGuidText(bytes + QByteArray("\xff", 1)), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    EXPECT_EQ(ZorvGuidText(bytes.left(15)), "");
    // A byte above 7F is negative where char is signed, so this catches a sign extension that
    // would print more than two digits per byte. It also fixes upper case for the hex letters.
    EXPECT_EQ(ZorvGuidText(QByteArray(16, char(0xAB))), "{ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB}");
}

// ---------------------------------------------------------------------------
// Document service

TEST(ZorvWdBody, GoldenBodies)
{
    EXPECT_EQ(ZorvWd::SearchBody(QStringLiteral("4711")),
              "{\"Mode\": 1, \"Entity\": 0, \"Conditions\": [ { \"Column\": \"dwDocID\", \"Value\": 4711, "
              "\"SearchOperator\": 1, \"AutoWildcards\": true, \"SearchRelation\": 0, \"LeftBrackets\": 0, "
              "\"RightBrackets\": 0 } ] }");
    // The value arrives as finished JSON text from Value, whose flag decides whether it is quoted.
    // UpdateBody adds no quotes of its own to it.
    EXPECT_EQ(ZorvWd::UpdateBody(QStringLiteral("Status"), ZorvWd::Value(QStringLiteral("ok"), true),
                                 QStringLiteral("4711")),
              "{\"Item\": {\r\n\"Attributes\": [  {\r\n\"Name\": \"Status\",\r\n\"Value\": \"ok\"  }  ],\r\n"
              "\"Id\": 4711}, \r\n\"ResponseDetails\": 0,\r\n\"CreateNewVersion\": false   }");
    // The list keeps the order of its arguments and may mix quoted and bare values. Three blanks
    // follow its closing bracket, where a single value is followed by two, so the two forms cannot
    // share one ending.
    EXPECT_EQ(ZorvWd::UpdateBodyList(QStringLiteral("Tags"),
                                     {ZorvWd::Value(QStringLiteral("b"), true), ZorvWd::Value(QStringLiteral("7"), false)},
                                     QStringLiteral("12")),
              "{\"Item\": {\r\n\"Attributes\": [  {\r\n\"Name\": \"Tags\",\r\n\"Value\": [\"b\", 7]   }  ],\r\n"
              "\"Id\": 12}, \r\n\"ResponseDetails\": 0,\r\n\"CreateNewVersion\": false   }");
    EXPECT_TRUE(ZorvWd::UpdateBodyList(QStringLiteral("T"), {}, QStringLiteral("1")).contains("\"Value\": []   }"));
}

TEST(ZorvWdBody, QuotesAndBackslashesCannotChangeTheStructure)
{
    EXPECT_EQ(ZorvWd::Value(QStringLiteral("a\"b\\c"), true), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(ZorvWd::Value(QStringLiteral("x\ny\u0001"), true), "\"x\\ny\\u0001\"");
    // The attribute name is escaped just like the value. Here its quotes would otherwise end the
    // string and add a second Id to the item.
    const QString body = ZorvWd::UpdateBody(QStringLiteral("N\", \"Id\": 1, \"x\": \""),
                                            ZorvWd::Value(QStringLiteral("v\"}]"), true), QStringLiteral("5"));
    EXPECT_TRUE(body.contains("\"Name\": \"N\\\", \\\"Id\\\": 1, \\\"x\\\": \\\"\",")) << body.toStdString();
    EXPECT_TRUE(body.contains("\"Value\": \"v\\\"}]\"  }")) << body.toStdString();
    // Unquoted values (numeric attributes) must be bare JSON literals.
    for (const char* ok : {"12", "-1.5", "2e3", "true", "null"})
        EXPECT_EQ(ZorvWd::Value(QString::fromLatin1(ok), false), QLatin1String(ok));
    // A decimal comma, a stray bracket, a quoted string, an empty text and trailing letters all
    // throw, so none of them reaches a body.
    for (const char* bad : {"1,5", "1 ]", "\"x\"", "", "12abc"})
        EXPECT_THROW(ZorvWd::Value(QString::fromLatin1(bad), false), EQyrError) << bad;
    // The document id goes in unquoted, so it must be an integer.
    EXPECT_THROW(ZorvWd::SearchBody(QStringLiteral("1, \"Mode\": 2")), EQyrError);
}

TEST(ZorvWdBody, SuccessTestAndLocation)
{
    // Success is a match on the exact text, not on parsed JSON: the same answer without the blank
    // after the colon counts as a failure, and so does an empty answer.
    EXPECT_TRUE(ZorvWd::Succeeded(QStringLiteral("{\"HasErrors\": false}")));
    EXPECT_FALSE(ZorvWd::Succeeded(QStringLiteral("{\"HasErrors\":false}")));
    EXPECT_FALSE(ZorvWd::Succeeded(QStringLiteral("{\"HasErrors\": true}")));
    EXPECT_FALSE(ZorvWd::Succeeded(QString()));
    // The backslashes are escaped twice here, for C++ and for JSON. Eight in the source are four
    // in the answer and two in the location, which then gets M: in front.
    EXPECT_EQ(ZorvWd::Location(QStringLiteral("{\"LocationComplete\": \"\\\\\\\\srv\\\\docs\\\\a.pdf\", \"x\": 1}")),
              "M:\\\\srv\\docs\\a.pdf");
    EXPECT_EQ(ZorvWd::Location(QStringLiteral("{\"LocationComplete\": \"\\\\a\\\\b.pdf\"}")), "M:\\a\\b.pdf");
    // A missing key and an unclosed string both give an empty text instead of an exception.
    EXPECT_EQ(ZorvWd::Location(QStringLiteral("{\"Location\": \"x\"}")), "");
    EXPECT_EQ(ZorvWd::Location(QStringLiteral("{\"LocationComplete\": \"unclosed")), "");
}

TEST(ZorvWdBody, LocationsMapIntoTheDocumentFolderOnly)
{
    const QString folder = QStringLiteral("/srv/docs");
    EXPECT_EQ(ZorvWd::LocalPath(QStringLiteral("M:\\a\\b.pdf"), folder), "/srv/docs/a/b.pdf");
    // The drive letter may be in lower case, a slash at the end of the folder is not doubled, and
    // a step up is resolved as long as the result stays inside the folder.
    EXPECT_EQ(ZorvWd::LocalPath(QStringLiteral("m:\\a\\..\\c.pdf"), folder + "/"), "/srv/docs/c.pdf");
    // The second path goes down one level and up two, so it ends above the folder. Another drive
    // and an empty location are refused as well.
    for (const char* bad : {"M:\\..\\etc\\passwd", "M:\\a\\..\\..\\x", "M:..", "C:\\x.pdf", ""})
        EXPECT_THROW(ZorvWd::LocalPath(QString::fromLatin1(bad), folder), EQyrError) << bad;
    EXPECT_THROW(ZorvWd::LocalPath(QStringLiteral("M:\\a.pdf"), QString()), EQyrError);
}

TEST(ZorvWdBody, QuotedValuesOfARemovalList)
{
    EXPECT_EQ(ZorvWd::QuotedValues(QStringLiteral("'A','b c', x 'D'")), (QStringList{"A", "b c", "D"}));
    // A value whose closing quote is missing is dropped, whereas a pair of quotes with nothing
    // between them counts as one empty value.
    EXPECT_EQ(ZorvWd::QuotedValues(QStringLiteral("'A','B")), (QStringList{"A"}));
    EXPECT_EQ(ZorvWd::QuotedValues(QStringLiteral("''")), (QStringList{""}));
    EXPECT_TRUE(ZorvWd::QuotedValues(QStringLiteral("none")).isEmpty());
}

// ---------------------------------------------------------------------------
// Directory query texts

TEST(ZorvLdapQuery, BothDialects)
{
    // Both dialects must end in the same search fields. A bare condition gets its parentheses, a
    // missing one becomes (objectClass=*), and a missing scope means subtree. ADsPath alone asks
    // for 1.1, which in LDAP means no attributes, and a star gives an empty attribute list. LDAP
    // filters have no plain greater-than, so uid > 'm' becomes >= combined with a negated
    // equality. Parentheses inside a value are written as \28 and \29, while a star stays a
    // wildcard.
    const struct { const char* text; const char* uri; const char* base; const char* filter; const char* attrs;
                   TQyrLdapScope scope; } cases[] = {
        {"<LDAP://dc1:389/dc=qyr,dc=test>;(objectClass=person);cn,mail;onelevel", "ldap://dc1:389",
         "dc=qyr,dc=test", "(objectClass=person)", "cn,mail", TQyrLdapScope::lsOneLevel},
        {"<LDAPS://dc1/dc=t>;sn=M*;cn", "ldaps://dc1", "dc=t", "(sn=M*)", "cn", TQyrLdapScope::lsSubtree},
        {"<LDAP://dc1/dc=t>;;ADsPath;base", "ldap://dc1", "dc=t", "(objectClass=*)", "1.1", TQyrLdapScope::lsBase},
        {"SELECT cn, mail FROM 'LDAP://127.0.0.1:3890/ou=people,dc=t' WHERE objectClass='person' AND sn='M*'",
         "ldap://127.0.0.1:3890", "ou=people,dc=t", "(&(objectClass=person)(sn=M*))", "cn,mail",
         TQyrLdapScope::lsSubtree},
        {"select cn from 'LDAP://h/dc=t' where (a = 'x' or b <> 'it''s (1)') and not c >= 5", "ldap://h", "dc=t",
         "(&(|(a=x)(!(b=it's \\281\\29)))(!(c>=5)))", "cn", TQyrLdapScope::lsSubtree},
        {"SELECT * FROM 'LDAP://h/dc=t' WHERE uid > 'm'", "ldap://h", "dc=t", "(&(uid>=m)(!(uid=m)))", "",
         TQyrLdapScope::lsSubtree},
        {"SELECT cn FROM 'LDAP://h/dc=t'", "ldap://h", "dc=t", "(objectClass=*)", "cn", TQyrLdapScope::lsSubtree},
    };
    for (const auto& c : cases) {
        const TZorvLdapQuery q = ZorvParseLdapQuery(QString::fromLatin1(c.text));
        EXPECT_EQ(q.Search.Uri, QLatin1String(c.uri)) << c.text;
        EXPECT_EQ(q.Search.Base, QLatin1String(c.base)) << c.text;
        EXPECT_EQ(q.Search.Filter, QLatin1String(c.filter)) << c.text;
        EXPECT_EQ(q.Search.Attributes.join(','), QLatin1String(c.attrs)) << c.text;
        EXPECT_EQ(q.Search.Scope, c.scope) << c.text;
    }
}

TEST(ZorvLdapQuery, UnreadableTextsAreNamed)
{
    for (const char* bad : {"", "SELECT cn FROM people", "SELECT cn FROM 'http://h/x'", "<LDAP://h/dc=t",
                            "<LDAP://h/dc=t>;(a=1);cn;deep", "SELECT cn FROM 'LDAP://h/x' WHERE a 'x'",
                            "SELECT cn FROM 'LDAP://h/x' WHERE (a = 'x'", "SELECT cn FROM 'LDAP://h/x' WHERE a = 'x",
                            "SELECT c(n) FROM 'LDAP://h/x'", "SELECT cn FROM 'LDAP://h/x' WHERE a = 1 ORDER BY cn"}) {
        // EXPECT_THROW would not show the message, so the exception is caught by hand. ADD_FAILURE
        // is reached only if the parser accepts the text, and it lets the loop go on to the next
        // one.
        try {
            ZorvParseLdapQuery(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const EQyrError& e) {
            EXPECT_TRUE(e.message().startsWith("directory query: ")) << e.message().toStdString();
        }
    }
}

}  // namespace
