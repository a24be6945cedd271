// The directory search of the "zorv" module against the loopback slapd of
// the fixture peer_ldap: #zorv_ldap_open with both query forms, m, nex and
// the per-row fields $LDAP_DATA and $LDAP_GUID, the bind with a password
// (StartTLS), and the paged search of the LDAP layer.

#include "base/QyrError.h"
#include "interp/QyrInterpreter.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/db/QyrDbModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/zorv/DataWD.h"
#include "modules/zorv/QyrZorvModule.h"
#include "platform/QyrLdapClient.h"

#include "tests/peers/LdapPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Runs #zorv_ldap_open scripts against a directory server that belongs to the fixture and reads
// the results back from script variables, Log and Error. A script first puts a query into the SQL
// buffer with #sql; the keyword takes it from there and runs the command stored as Commands["row"]
// once per directory row. That command appends to the variable seen, whose text then shows which
// rows were reached and in what order. Two tests bypass the interpreter and call the search client
// directly; the one about library loading needs a process in which no search has run yet.
inline void PrintTo(const QString& AText, std::ostream* AOs) { *AOs << '"' << AText.toStdString() << '"'; }

namespace {

const QString kPeople = QStringLiteral("ou=people,dc=qyr,dc=test");

// Programs do not load libldap until the first search (first in this file).
TEST(ZorvLdapLoad, LibldapOnlyWithTheFirstSearch)
{
    // Looks for the library's name in the memory map of the running process. A map that cannot be
    // opened counts as not loaded, so the last expectation fails there instead of passing
    // unnoticed.
    auto ldapMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libldap");
    };
    ASSERT_FALSE(ldapMapped());
    TQyrLdapSearch s;
    s.Uri = QStringLiteral("ldap://127.0.0.1:1");
    // The library has to be loaded before the connection can be refused, so one failing call is
    // enough and no server is needed.
    EXPECT_THROW(TQyrLdapClient::Search(s, {}), EQyrError);
    EXPECT_TRUE(ldapMapped());
}

class ZorvLdapTest : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Running()) << "the fixture peer_ldap has not started";
        // libldap reads its TLS settings from the environment once, at its first use.
        qputenv("LDAPTLS_CACERT", peer.Cert().toLocal8Bit());
        // The customer data object lives with a data module that connects nowhere.
        wd = std::make_unique<TdataWD>();
        dm = std::make_unique<TdataMain>();
        // dm gets a bare pointer while wd stays the owner; a test can still change wd->LdapBind
        // afterwards and the next search uses it.
        dm->SetCustomerDataObject(wd.get());
        Context().SetData(dm.get());
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterZorvModule});
        // Each row appends its fields to the variable seen.
        Commands["row"] = QStringLiteral("#setvar n=seen z=\"$VAR(seen)$LDAP_DATA(mail)|\"");
    }
    void TearDown() override
    {
        // The interpreter stops while its data module still exists; the context then lets go of dm
        // before dm and wd are destroyed.
        StopRoot();
        Context().SetData(nullptr);
        dm.reset();
        wd.reset();
    }

    QString Select(const QString& AColumns, const QString& AWhere) const
    {
        // Ends with a newline so that a caller can append the keyword line directly.
        return QStringLiteral("#sql SELECT %1 FROM '%2' WHERE %3\n").arg(AColumns, peer.Path(kPeople), AWhere);
    }
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }
    void MustFail(const QString& ACode, const QString& AText)
    {
        ASSERT_FALSE(Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(Error.contains(AText)) << qPrintable(Error);
    }
    QString Seen() { return Root->GetVariable(QStringLiteral("seen")); }

    qyrtest::LdapPeer peer;
    std::unique_ptr<TdataWD> wd;
    std::unique_ptr<TdataMain> dm;
};

TEST_F(ZorvLdapTest, RunsTheCommandForEachRowAndStopsAtMax)
{
    MustRun(Select("cn, mail", "objectClass='person' AND sn='M*'") + "#zorv_ldap_open ern=row");
    EXPECT_EQ(Seen(), "p1@qyr.test|p2@qyr.test|p3@qyr.test|");
    EXPECT_TRUE(Log.isEmpty()) << qPrintable(Log.join('\n'));
    // The buffer was taken: it is empty now.
    QString sql;
    Root->GetSqlAndClear(1, sql);
    EXPECT_TRUE(sql.isEmpty());

    // The row command appends, so seen has to be emptied before another run is compared.
    Root->SetVariable("seen", QString());
    MustRun(Select("mail", "sn='M*'") + "#zorv_ldap_open m=1 ern=row");
    EXPECT_EQ(Seen(), "p1@qyr.test|");
    EXPECT_EQ(Log, QStringList{"I:#zorv_ldap_open, Max (1) reached, loop aborted"});
    // The progress dialog's abort ends the loop after the row that saw it.
    Root->SetVariable("seen", QString());
    Log.clear();
    Root->SetProgressAborted(true);
    MustRun(Select("mail", "sn='M*'") + "#zorv_ldap_open ern=row");
    Root->SetProgressAborted(false);
    EXPECT_EQ(Seen(), "p1@qyr.test|");
    EXPECT_EQ(Log, QStringList{"I:#zorv_ldap_open, loop by user aborted"});
    // Outside the loop there is no current row.
    MustFail("#setvar n=x z=$LDAP_DATA(mail)", "$LDAP_DATA: no current directory row");
}

TEST_F(ZorvLdapTest, FieldsOfTheCurrentRow)
{
    // The query names description, the command asks for Description: field names are matched
    // without regard to case.
    Commands["row"] = QStringLiteral("#setvar n=guid z=$LDAP_GUID(objectGUID)\n"
                                     "#setvar n=desc z=\"$LDAP_DATA(Description)\"\n"
                                     "#setvar n=path z=$LDAP_DATA(ADsPath)\n"
                                     "#setvar n=cn z=\"$LDAP_DATA(cn)\"");
    // The second query form holds the search base in angle brackets, then filter, attributes and
    // scope, separated by semicolons. It needs subtree because p1 lies under ou=people, not
    // directly under the base.
    MustRun(QStringLiteral("#sql <%1>;(uid=p1);cn,objectGUID,description,ADsPath;subtree\n#zorv_ldap_open ern=row")
                .arg(peer.Path("dc=qyr,dc=test")));
    // The first three groups of a GUID are stored little-endian: bytes 00 01 02 03 print as
    // 03020100, while the last eight bytes keep their order.
    EXPECT_EQ(Root->GetVariable("guid"), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    EXPECT_EQ(Root->GetVariable("desc"), "first; second");
    EXPECT_EQ(Root->GetVariable("path"), peer.Path("uid=p1,ou=people,dc=qyr,dc=test"));
    EXPECT_EQ(Root->GetVariable("cn"), "Anna Meier");
    // A field the row lacks is empty; a GUID of fewer than 16 bytes too.
    MustRun(QStringLiteral("#sql <%1>;(uid=p2);cn,objectGUID,description,ADsPath;onelevel\n#zorv_ldap_open ern=row")
                .arg(peer.Path(kPeople)));
    // The variables still held p1's values, so an empty text shows that the second run overwrote
    // them.
    EXPECT_EQ(Root->GetVariable("guid"), "");
    EXPECT_EQ(Root->GetVariable("desc"), "");
    EXPECT_EQ(Root->GetVariable("cn"), "Bert Maier");
}

TEST_F(ZorvLdapTest, ErrorsOfTheRowCommandEndTheCommandOrWarnWithNex)
{
    // The first line records the row before the second one fails, so seen tells how far the loop
    // came: p1 alone without nex, three rows with it.
    Commands["row"] = QStringLiteral("#setvar n=seen z=\"$VAR(seen)$LDAP_DATA(mail)|\"\n#setvar n=x z=$LDAP_DATA(foo)");
    MustFail(Select("mail", "sn='M*'") + "#zorv_ldap_open ern=row", "field not found: foo");
    EXPECT_TRUE(Log.contains("E:#zorv_ldap_open - exception raised: $LDAP_DATA: field not found: foo"))
        << qPrintable(Log.join('\n'));
    EXPECT_EQ(Seen(), "p1@qyr.test|");
    Root->SetVariable("seen", QString());
    Log.clear();
    MustRun(Select("mail", "sn='M*'") + "#zorv_ldap_open ern=row nex=Y");
    EXPECT_EQ(Seen(), "p1@qyr.test|p2@qyr.test|p3@qyr.test|");
    EXPECT_EQ(Log, QStringList(3, "W:#zorv_ldap_open - exception raised: $LDAP_DATA: field not found: foo"));
}

TEST_F(ZorvLdapTest, UnreadableQueriesAndCndFalse)
{
    MustFail("#sql SELECT mail FROM people\n#zorv_ldap_open ern=row", "directory query: ");
    MustFail(Select("mail", "sn = 'M*' AND") + "#zorv_ldap_open ern=row", "directory query: ");
    // Nobody listens on port 1.
    MustFail("#sql SELECT mail FROM 'LDAP://127.0.0.1:1/dc=qyr,dc=test'\n#zorv_ldap_open ern=row",
             "LDAP bind to ldap://127.0.0.1:1 failed: ");
    MustRun(Select("mail", "sn='M*'") + "#zorv_ldap_open ern=row cnd=N");
    EXPECT_EQ(Seen(), "");
    // cnd=N leaves the buffer alone.
    QString sql;
    Root->GetSqlAndClear(1, sql);
    EXPECT_FALSE(sql.isEmpty());
}

TEST_F(ZorvLdapTest, BindWithAPasswordGoesOverStartTls)
{
    wd->LdapBind.Dn = QString::fromLatin1(qyrtest::LdapPeer::Admin);
    // A refused password comes first, which shows that the server really checks the bind before
    // the same interpreter succeeds with the right one.
    wd->LdapBind.Password = QStringLiteral("wrong-pw");
    MustFail(Select("mail", "sn='M*'") + "#zorv_ldap_open ern=row", "Invalid credentials");
    EXPECT_TRUE(Error.contains("bind to ldap://127.0.0.1:")) << qPrintable(Error);
    // The message may name the server but must not carry the password, neither in the log nor in
    // the error text.
    for (const QString& l : Log)
        EXPECT_FALSE(l.contains("wrong-pw")) << qPrintable(l);
    EXPECT_FALSE(Error.contains("wrong-pw"));
    wd->LdapBind.Password = QString::fromLatin1(qyrtest::LdapPeer::AdminPassword);
    MustRun(Select("mail", "sn='M*'") + "#zorv_ldap_open ern=row");
    EXPECT_EQ(Seen(), "p1@qyr.test|p2@qyr.test|p3@qyr.test|");
}

TEST_F(ZorvLdapTest, PagedSearchReadsEveryPage)
{
    TQyrLdapSearch s;
    s.Uri = QStringLiteral("ldap://127.0.0.1:%1").arg(peer.Port());
    s.Base = kPeople;
    s.Filter = QStringLiteral("(objectClass=person)");
    s.Attributes = QStringList{"uid"};
    // Five entries at two per page take three pages: 2, 2 and 1.
    s.PageSize = 2;
    const TQyrLdapResult r = TQyrLdapClient::Search(s, {});
    QStringList uids;
    for (const TQyrLdapEntry& e : r.Rows)
        uids << QString::fromUtf8(e.Values.value("uid").value(0));
    uids.sort();
    EXPECT_EQ(uids, (QStringList{"p1", "p2", "p3", "p4", "p5"}));
    // A base that does not exist is an error, not an empty result.
    s.Base = QStringLiteral("ou=nobody,dc=qyr,dc=test");
    EXPECT_THROW(TQyrLdapClient::Search(s, {}), EQyrError);
}

}  // namespace
