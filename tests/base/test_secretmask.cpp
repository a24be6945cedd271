// Secrets in logged lines.

#include "base/QyrSecretMask.h"

#include <gtest/gtest.h>

// A name counts as secret when it is one of the known words or ends in "_" and such a word, in
// either case. An unquoted value is masked up to the next blank or line end, which is why
// "pw=abc)" loses its bracket; quotes stay, and empty values are left alone.
TEST(SecretMask, MasksSecretParametersAndHeaders)
{
    // In is the logged line and Out the expected one; lines without a secret must come back
    // unchanged.
    const struct
    {
        const char* In;
        const char* Out;
    } cases[] = {
        {"#web_get url=http://h/x pw=geheim usr=a", "#web_get url=http://h/x pw=*** usr=a"},
        {"#ftp PWD=\"a b c\" host=h", "#ftp PWD=\"***\" host=h"},
        {"#x Password=p1 Secret=s1 TOKEN=t1", "#x Password=*** Secret=*** TOKEN=***"},
        {"#x client_secret=s1 api_token=t f_password=p", "#x client_secret=*** api_token=*** f_password=***"},
        {"#web f_Authorization=\"Bearer xyz\" f_accept=json", "#web f_Authorization=\"***\" f_accept=json"},
        {"#web h=\"Authorization: Bearer abc\" x=1", "#web h=\"Authorization: ***\" x=1"},
        {"Authorization:Basic dXNlcg==|^|Accept: json", "Authorization:***|^|Accept: json"},
        {"#x pw=a\r\n#y secret=b", "#x pw=***\r\n#y secret=***"},
        {"run(a, pw=abc)", "run(a, pw=***"},
        {"#x pw= pwd=\"\"", "#x pw= pwd=\"\""},
        {"#x pw=\"open", "#x pw=\"***"},
        {"#x h=\"authorization \t: abc\" y=1", "#x h=\"authorization \t: ***\" y=1"},
        {"#x a=1 b:2 pw=3", "#x a=1 b:2 pw=***"},
        // Names with letters outside ASCII are lower-cased before they are looked at.
        {"#x grüße_token=a Über_PASSWORD=b Ärger=c", "#x grüße_token=*** Über_PASSWORD=*** Ärger=c"},
        // Names that only look alike stay.
        {"#x pwx=1 upw=2 mytoken=3 tokens=4", "#x pwx=1 upw=2 mytoken=3 tokens=4"},
        {"#log c=hello", "#log c=hello"},
        {"#x pw =1 pw: 2 =3 :4", "#x pw =1 pw: 2 =3 :4"},
        {"plain text without parameters", "plain text without parameters"},
        {"", ""},
    };
    // Both columns are decoded as UTF-8, and the input is printed to show which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(QyrMaskSecrets(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(SecretMask, KeepsEverythingElseByteForByte)
{
    // The masked value holds an emoji, which takes two UTF-16 units in a QString; both must go,
    // and the text around it must not shift.
    const QString text = QStringLiteral("#log c=\"Grüße ✓\" y=W pw=x😀y n=1");
    EXPECT_EQ(QyrMaskSecrets(text), QStringLiteral("#log c=\"Grüße ✓\" y=W pw=*** n=1"));
}
