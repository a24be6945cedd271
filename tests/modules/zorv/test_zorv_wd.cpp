// The document-management keywords of the "zorv" module against the
// loopback HTTP peer (fixture peer_http, paths /wd/KEY/MODE/...) and the
// service's tables on a "wd" connection, every case on SQLite and
// PostgreSQL: golden request bodies, headers, the success test, the
// location mapping and every failure path.

#include "base/QyrError.h"
#include "interp/QyrInterpreter.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/db/QyrDbModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/zorv/DataWD.h"
#include "modules/zorv/QyrZorvModule.h"
#include "platform/OsStuff.h"
#include "platform/QyrHttpClient.h"

#include "tests/modules/zorv/ZorvDbEnv.h"
#include "tests/peers/HttpPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qyrtest::ZorvDbEnv;

// The update body the service must receive for one value part.
QString UpdateBody(const QString& AName, const QString& AValuePart, const QString& AId)
{
    // The value part brings its own closing brackets, because a single value and a list end in
    // different blanks. One call of arg with all three texts replaces the markers in a single
    // pass, so a percent sign followed by a digit inside a value is left alone.
    return QStringLiteral("{\"Item\": {\r\n\"Attributes\": [  {\r\n\"Name\": \"%1\",\r\n%2\r\n\"Id\": %3}, \r\n"
                          "\"ResponseDetails\": 0,\r\n\"CreateNewVersion\": false   }")
        .arg(AName, AValuePart, AId);
}

// The fixture owns the database environment and the service object, while the data module and the
// script context get only bare pointers to them. SetUp and TearDown must therefore mirror each
// other, and TearDown must also cope with a SetUp that stopped halfway.
class ZorvWdTest : public qyrtest::TScriptTest<::testing::TestWithParam<TTestDb>>
{
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        ASSERT_TRUE(peer.Running()) << "the fixture peer_http has not started";
        e = std::make_unique<ZorvDbEnv>(GetParam());
        // The call returns an error text, so an empty string means success. The connection must
        // exist before CreateTables, whose statements all run on it.
        ASSERT_EQ(e->dm->DbAdditionalConnect(QStringLiteral("wd"), QStringLiteral("con1")), QString());
        CreateTables();
        wd = std::make_unique<TdataWD>();
        // Unique per run: the peer keeps what it got for as long as it lives.
        key = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                  .replace(QLatin1Char('/'), QLatin1Char('_')) +
              QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
        // Mode builds the address from key and writes it into wd, so both must be set by now.
        Mode("ok");
        wd->UserName = QStringLiteral("dom\\user");
        wd->Password = QStringLiteral("s3cret");
        wd->DocFolder = docs.path();
        e->dm->SetCustomerDataObject(wd.get());
        Context().SetData(e->dm.get());
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterZorvModule}, TQyrInterType::itSrvProc,
                  QStringLiteral("QyrWorker"));
    }
    void TearDown() override
    {
        // The script root stops first, while the objects its commands use still exist. Then the
        // bare pointers are taken back, and only after that are the objects freed.
        StopRoot();
        Context().SetData(nullptr);
        // gtest calls TearDown even after a skip or a failed assertion in SetUp, and then the
        // environment may never have been created.
        if (e)
            e->dm->SetCustomerDataObject(nullptr);
        wd.reset();
        e.reset();
    }

    void WdExec(const QString& ASql)
    {
        e->dm->QueryPrepare(QStringLiteral("wd"), QStringLiteral("#test wd"), ASql)->Execute();
    }
    void CreateTables()
    {
        // The statements below address tables as dbo.Name on both databases. PostgreSQL gets a
        // real schema for that; SQLite has none, so a second file is attached under that name. An
        // attachment holds only for its own connection, so it has to be made on wd as well.
        if (GetParam() == TTestDb::PostgreSQL) {
            WdExec(QStringLiteral("create schema dbo"));
        } else {
            e->env.CreateSqliteFile(QStringLiteral("dbo.db"));
            WdExec(QStringLiteral("attach database '%1' as dbo").arg(e->env.RootFile(QStringLiteral("dbo.db"))));
        }
        WdExec("create table BaseAttributes (dwDocId integer, dwVersionID integer)");
        WdExec("create table dbo.Attribute (dwAttrID integer, szAttrName varchar(60))");
        WdExec("create table dbo.Vector (dwDocId integer, dwAttrID integer, szValue varchar(200), dwValue integer)");
        // The scripts pass the second number as kid or z and the bodies carry the first: 7 leads
        // to document 4711 and 8 to 4712. There is no 99, which the failure cases rely on.
        WdExec("insert into BaseAttributes values (4711, 7), (4712, 8)");
        WdExec("insert into dbo.Attribute values (1, 'tags'), (2, 'Nummern')");
        // Document 4711 has the tags x, Y and an empty one, and the number 5 in the other value
        // column. The empty tag and the row of 4712 must never turn up in a merged list.
        WdExec("insert into dbo.Vector values (4711, 1, 'x', null), (4711, 1, 'Y', null), (4711, 1, '', null), "
               "(4712, 1, 'other', null), (4711, 2, null, 5)");
    }
    void Mode(const char* AMode)
    {
        // Only the mode part of the path changes, so a case can switch the peer's behaviour midway
        // and still find all its requests under the same key.
        wd->BaseUrl = peer.Http(QStringLiteral("/wd/%1/%2/").arg(key, QLatin1String(AMode)));
    }

    // The requests the peer has kept for this case.
    QJsonArray Requests()
    {
        TQyrHttpRequest r;
        r.Url = peer.Http(QStringLiteral("/wdlast/") + key);
        return QJsonDocument::fromJson(TQyrHttpClient::Exchange(r).Body).array();
    }
    QByteArray LastBody()
    {
        // The peer hands bodies over as hex, so the comparison sees the exact bytes sent,
        // including line breaks and UTF-8. Without a request the result is empty.
        const QJsonArray all = Requests();
        return all.isEmpty() ? QByteArray()
                             : QByteArray::fromHex(all.last().toObject().value("body_hex").toString().toLatin1());
    }

    // A failed ASSERT leaves only this helper, not the calling test, so the lines after a failed
    // run are still carried out.
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }
    void MustFail(const QString& ACode, const QString& AText)
    {
        ASSERT_FALSE(Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(Error.contains(AText)) << qPrintable(Error);
    }

    qyrtest::HttpPeer peer;
    // Serves as the document folder, so the expected local paths start with a directory that
    // differs from run to run.
    QTemporaryDir docs;
    std::unique_ptr<ZorvDbEnv> e;
    std::unique_ptr<TdataWD> wd;
    QString key;
};

TEST_P(ZorvWdTest, OpenDocSearchesWithTheFixedBodyAndHeadersAndOpensNothingUnattended)
{
    MustRun(QStringLiteral("#zorv_wd_opendoc z=7"));
    const QJsonArray all = Requests();
    ASSERT_EQ(all.size(), 1);
    const QJsonObject r = all.first().toObject();
    EXPECT_EQ(r.value("path").toString(), "/windream.web.api/search/Search");
    EXPECT_EQ(QByteArray::fromHex(r.value("body_hex").toString().toLatin1()),
              "{\"Mode\": 1, \"Entity\": 0, \"Conditions\": [ { \"Column\": \"dwDocID\", \"Value\": 4711, "
              "\"SearchOperator\": 1, \"AutoWildcards\": true, \"SearchRelation\": 0, \"LeftBrackets\": 0, "
              "\"RightBrackets\": 0 } ] }");
    EXPECT_EQ(r.value("accept").toString(), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(r.value("content_type").toString(), "application/json");
    // Basic authentication is the Base64 form of user, colon and password; the backslash of the
    // domain name goes in unchanged.
    EXPECT_EQ(r.value("authorization").toString(),
              "Basic " + QString::fromLatin1(QByteArray("dom\\user:s3cret").toBase64()));
    EXPECT_EQ(Log, QStringList{"I:#zorv_wd_opendoc: opening skipped: " + docs.path() + "/docs/2024/a b.pdf"});

    // A location that leaves the document folder is refused; none is a warning.
    Mode("escape");
    MustFail(QStringLiteral("#zorv_wd_opendoc z=7"), QStringLiteral("leaves the document folder"));
    Mode("noloc");
    // The list is compared as a whole below, so entries of the earlier runs have to go first.
    Log.clear();
    MustRun(QStringLiteral("#zorv_wd_opendoc z=7"));
    EXPECT_EQ(Log, QStringList{"W:#zorv_wd_opendoc: the service gave no location"});
    // The success test wants the blank after the colon.
    Mode("nospace");
    MustFail(QStringLiteral("#zorv_wd_opendoc z=7"), QStringLiteral("{\"HasErrors\":false}"));
    EXPECT_TRUE(Log.contains("E:{\"HasErrors\":false}"));
    // Checked after successful and failed runs together, because error texts end up in the log
    // too.
    for (const QString& l : Log)
        EXPECT_FALSE(l.contains("s3cret")) << qPrintable(l);
}

TEST_P(ZorvWdTest, UxSendsOneValueAndLogsTheConvertedBody)
{
    MustRun(QStringLiteral("#zorv_wd_ux kid=7 n=Status z=\"fertig \u00e4\" log=Y"));
    const QString body = UpdateBody("Status", "\"Value\": \"fertig \u00e4\"  }  ],", "4711");
    EXPECT_EQ(LastBody(), body.toUtf8());
    EXPECT_EQ(Requests().last().toObject().value("path").toString(), "/windream.web.api/documents/Update");
    // Logged: the body, the converted body, the answer.
    ASSERT_EQ(Log.size(), 3) << qPrintable(Log.join('\n'));
    EXPECT_EQ(Log.at(0), "I:" + body);
    // The converted body is the UTF-8 form shown with one character per byte: ä is sent as C3 A4
    // and so appears as two characters.
    EXPECT_EQ(Log.at(1), "I:" + QString(body).replace(u'\u00e4', QStringLiteral(u"\u00c3\u00a4")));
    EXPECT_TRUE(Log.at(2).startsWith("I:{\"HasErrors\": false")) << qPrintable(Log.at(2));
    // dq=N: a number as it stands; anything else would change the body's structure.
    MustRun(QStringLiteral("#zorv_wd_ux kid=8 n=Nummer z=42 dq=N db=wd"));
    EXPECT_EQ(LastBody(), UpdateBody("Nummer", "\"Value\": 42  }  ],", "4712").toUtf8());
    // The command fails before anything is sent, which is why the count at the end of this case is
    // three for four commands.
    MustFail(QStringLiteral("#zorv_wd_ux kid=8 n=Nummer z=\"1, 2\" dq=N"), QStringLiteral("is no number"));
    // Quotes and backslashes stay inside their strings.
    MustRun(QStringLiteral("#setvar n=v z='a\"b\\'\n#zorv_wd_ux kid=7 n=Status z=$VAR(v)"));
    // The single quotes are part of the variable's value and arrive unchanged; only the double
    // quote and the backslash are escaped.
    EXPECT_EQ(QString::fromUtf8(LastBody()), UpdateBody("Status", "\"Value\": \"'a\\\"b\\\\'\"  }  ],", "4711"));
    EXPECT_EQ(Requests().size(), 3);
}

TEST_P(ZorvWdTest, UvxSendsTheValuesInTheirOrder)
{
    // The lines of lst are trimmed, empty ones are dropped, and the rest follow the numbered
    // values. Duplicates stay, so a is sent twice.
    Root->SetVariable("lst", QStringLiteral(" a \r\n\r\n"));
    MustRun(QStringLiteral("#zorv_wd_uvx kid=7 n=Tags z1=b z2=a lst=$VAR(lst)"));
    EXPECT_EQ(LastBody(), UpdateBody("Tags", "\"Value\": [\"b\", \"a\", \"a\"]   }  ],", "4711").toUtf8());
    // An empty z1 ends the numbered values, so z2 is not read and the list is sent empty.
    MustRun(QStringLiteral("#zorv_wd_uvx kid=7 n=Tags z1= z2=x"));
    EXPECT_EQ(LastBody(), UpdateBody("Tags", "\"Value\": []   }  ],", "4711").toUtf8());
    MustRun(QStringLiteral("#zorv_wd_uvx kid=7 n=Nummern z1=1 z2=2 dq=N"));
    EXPECT_EQ(LastBody(), UpdateBody("Nummern", "\"Value\": [1, 2]   }  ],", "4711").toUtf8());
}

TEST_P(ZorvWdTest, UvxArMergesCurrentValuesWithoutRegardToCase)
{
    // From the stored x and Y, wri1=y removes Y despite its case. X is already there as x, so
    // nothing is added and the stored spelling stays.
    MustRun(QStringLiteral("#zorv_wd_uvx_ar kid=7 n=Tags wri1=y z1=X"));
    EXPECT_EQ(LastBody(), UpdateBody("Tags", "\"Value\": [\"x\"]   }  ],", "4711").toUtf8());
    // The merged list is sorted without regard to case, giving A, b, x, Y. The attribute is found
    // as TAGS too, and the body carries the name as the script wrote it.
    MustRun(QStringLiteral("#zorv_wd_uvx_ar kid=7 n=TAGS z1=b z2=A"));
    EXPECT_EQ(LastBody(), UpdateBody("TAGS", "\"Value\": [\"A\", \"b\", \"x\", \"Y\"]   }  ],", "4711").toUtf8());
    MustRun(QStringLiteral("#zorv_wd_uvx_ar kid=7 n=Nummern z1=3 dq=N"));
    EXPECT_EQ(LastBody(), UpdateBody("Nummern", "\"Value\": [3, 5]   }  ],", "4711").toUtf8());
    // In the removal list only 'X' is closed, so q is ignored. Removing x leaves Y, and the new a
    // sorts before it.
    MustRun(QStringLiteral("#zorv_wd_uvx_rlist kid=7 n=Tags wril=\"'X','q\" z1=a log=Y"));
    const QString body = UpdateBody("Tags", "\"Value\": [\"a\", \"Y\"]   }  ],", "4711");
    EXPECT_EQ(LastBody(), body.toUtf8());
    EXPECT_EQ(Log.first(), "I:" + body);
}

TEST_P(ZorvWdTest, FailuresEndTheCommandOrRunExcOrGoOnWithNex)
{
    MustFail(QStringLiteral("#zorv_wd_ux kid=99 n=a z=1"), QStringLiteral("Dokument 99 existiert nicht"));
    // The lookup runs before the request: nex does not cover it.
    MustFail(QStringLiteral("#zorv_wd_uvx_ar kid=99 n=a z1=1 nex=Y"), QStringLiteral("Dokument 99 existiert nicht"));
    MustFail(QStringLiteral("#zorv_wd_ux kid=7 n=a z=1 db=nocon"), QStringLiteral("connection not found: nocon"));
    // All three failures above happen before the service is called, so the peer has seen nothing.
    EXPECT_TRUE(Requests().isEmpty());

    Mode("err");
    Log.clear();
    MustFail(QStringLiteral("#zorv_wd_ux kid=7 n=a z=1"), QStringLiteral("500 Internal Server Error - {"));
    // With exc the command counts as successful: the given script runs instead, and the service's
    // error is logged as a warning.
    MustRun(QStringLiteral("#zorv_wd_ux kid=7 n=a z=1 exc=\"#setvar n=handled z=yes\""));
    EXPECT_EQ(Root->GetVariable("handled"), "yes");
    EXPECT_TRUE(Log.last().startsWith("W:500 Internal Server Error - {\"HasErrors\": true")) << qPrintable(Log.last());
    MustRun(QStringLiteral("#zorv_wd_uvx_ar kid=7 n=Tags z1=q nex=Y"));
    // Emptied first, so that the text found below can only come from the failing command, which
    // leaves its request body on the clipboard.
    QyrClipboard().SetAsText(QString());
    MustFail(QStringLiteral("#zorv_wd_uvx_rlist kid=7 n=Tags z1=q"), QStringLiteral("500 Internal Server Error"));
    EXPECT_EQ(QyrClipboard().GetAsText(), UpdateBody("Tags", "\"Value\": [\"q\", \"x\", \"Y\"]   }  ],", "4711"));

    // No answer at all (a time-out takes the same path: the curl layer's tests cover it).
    wd->BaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(qyrtest::HttpPeer::ClosedPort());
    MustFail(QStringLiteral("#zorv_wd_ux kid=7 n=a z=1"), QStringLiteral("document service: "));
    // Once the lookup has succeeded, nex covers a refused connection as well as an error answer.
    MustRun(QStringLiteral("#zorv_wd_uvx_ar kid=7 n=Tags z1=q nex=Y"));
    for (const QString& l : Log)
        EXPECT_FALSE(l.contains("s3cret")) << qPrintable(l);
}

TEST_P(ZorvWdTest, CndFalseDoesNothingAtAll)
{
    // The id 99 does not exist and further parameters are missing, so these commands could not
    // succeed if they ran. That they pass shows that cnd is tested before any lookup or request.
    for (const char* kw : {"#zorv_wd_opendoc z=99", "#zorv_wd_ux kid=99", "#zorv_wd_uvx kid=99",
                           "#zorv_wd_uvx_ar kid=99", "#zorv_wd_uvx_rlist kid=99"})
        MustRun(QLatin1String(kw) + QStringLiteral(" cnd=N"));
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_TRUE(Log.isEmpty()) << qPrintable(Log.join('\n'));
}

TEST_P(ZorvWdTest, InitReadsTheSettingsAndDeciphersThePasswords)
{
    TStringIniFile& ini = *e->dm->Ini();
    // A separate object, so that reading the settings does not disturb the instance registered for
    // the run.
    TdataWD other;
    other.Init(*e->dm);
    EXPECT_EQ(other.Password, "");
    EXPECT_EQ(other.BaseUrl, "");
    ini.WriteString("zorv_wd", "BaseUrl", "https://dms:8443/");
    ini.WriteString("zorv_wd", "User", "dom\\svc");
    ini.WriteString("zorv_wd", "Password", qyrtest::StoredPw("pw1"));
    ini.WriteString("zorv_wd", "DocFolder", "/srv/m");
    ini.WriteString("zorv_ldap", "User", "cn=reader,dc=t");
    ini.WriteString("zorv_ldap", "Password", qyrtest::StoredPw("pw2"));
    other.Init(*e->dm);
    EXPECT_EQ(other.BaseUrl + "|" + other.UserName + "|" + other.Password + "|" + other.DocFolder,
              "https://dms:8443/|dom\\svc|pw1|/srv/m");
    EXPECT_EQ(other.LdapBind.Dn + "|" + other.LdapBind.Password, "cn=reader,dc=t|pw2");
    // A password that cannot be deciphered stays empty.
    ini.WriteString("zorv_wd", "Password", "999abcdefgh");
    // The object still holds pw1 from the previous call, so Init has to clear the old password and
    // not merely skip the unreadable one.
    other.Init(*e->dm);
    EXPECT_EQ(other.Password, "");
    // The module keeps the run's instance.
    EXPECT_EQ(e->dm->CustomerDataObject(), wd.get());
}

// Cases written with TEST_P run only once the suite is instantiated, which also supplies the
// database that GetParam returns.
QYR_DB_TEST_SUITE(ZorvWdTest);

}  // namespace
