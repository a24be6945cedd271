// #save of segments filled from JSON or XML, with the real "json", "web" and
// "xml" modules against the loopback HTTP peer, which keeps every request it
// gets under a key (/keep/KEY/CODE/...) and hands them back (/kept/KEY):
// methods, URLs, bodies and their Content-Type are checked there, the row
// commands by what they wrote into a variable.

#include "modules/frm/QyrFrmModule.h"

#include "modules/json/QyrJsonModule.h"
#include "modules/web/QyrWebModule.h"
#include "modules/xml/QyrXmlModule.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "platform/QyrHttpClient.h"
#include "tests/modules/frm/FrmPageTest.h"
#include "tests/peers/HttpPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using qyrtest::HttpPeer;

// One request the peer kept.
struct TKept
{
    QString Method;
    QString Path;
    QJsonObject Body;
    QString Text;
    QString ContentType;
};

class FrmSaveHttp : public qyrtest::TFrmPageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Peer.Running()) << "the fixture peer_http has not started the peer";
        QyrRegisterJsonModule(Context().Modules());
        QyrRegisterWebModule(Context().Modules());
        QyrRegisterXmlModule(Context().Modules());
        qyrtest::TFrmPageTest::SetUp();
        // Keys of this run, so that reruns against the same peer start empty.
        static int run = 0;
        Key = QStringLiteral("hs%1x%2").arg(QCoreApplication::applicationPid()).arg(++run);
    }
    // The base URL under which the peer keeps requests under AKey with the
    // answer status ACode.
    QString Keep(const QString& AKey, int ACode = 200) const
    {
        return Peer.Http(QStringLiteral("/keep/%1%2/%3").arg(Key, AKey).arg(ACode));
    }
    // The requests kept under AKey since the last call, oldest first.
    std::vector<TKept> Kept(const QString& AKey)
    {
        TQyrHttpRequest request;
        request.Url = Peer.Http(QStringLiteral("/kept/%1%2?clear=1").arg(Key, AKey));
        const TQyrHttpResponse response = TQyrHttpClient::Exchange(request);
        EXPECT_EQ(response.StatusCode, 200) << qPrintable(response.Error);
        std::vector<TKept> kept;
        for (const QJsonValue& v : QJsonDocument::fromJson(response.Body).array()) {
            const QJsonObject o = v.toObject();
            const QString text = o.value(QStringLiteral("body")).toString();
            // Empty when the body is no standard JSON (dates go unquoted).
            const QJsonDocument body = QJsonDocument::fromJson(text.toUtf8());
            kept.push_back({o.value(QStringLiteral("method")).toString(), o.value(QStringLiteral("path")).toString(),
                            body.object(), text, o.value(QStringLiteral("content_type")).toString()});
        }
        return kept;
    }
    QString PathOf(const QString& AKey, int ACode, const QString& ARest) const
    {
        return QStringLiteral("/keep/%1%2/%3%4").arg(Key, AKey).arg(ACode).arg(ARest);
    }
    // Grid g over the document's list r: id, name, a.b (nested), n (int),
    // cents (currint), memo (nd), a column without a field, day (date).
    void JsonGrid(const QString& AData, const QString& ANested = QStringLiteral("a.b"))
    {
        MustRun(QStringLiteral("#json_parse json={\"r\":[{\"id\":\"1\",\"name\":\"A\",\"a\":{\"b\":\"x\"},\"n\":5,"
                               "\"cents\":\"1,50\",\"memo\":\"m\",\"day\":\"02.01.2024\"},{\"id\":\"2\",\"name\":\"B\",\"n\":6}]}\n"
                               "#grd_seg n=g\n#grd_col f=id q=json\n#grd_col f=name q=json\n#grd_col f=a.b q=json\n"
                               "#grd_col f=n q=json y=int\n#grd_col f=cents q=json y=currint\n"
                               "#grd_col f=memo q=json nd=Y\n#grd_col c=free\n#grd_col f=day q=json y=date\n"
                               "#grd_data q=json path=r ")
                    .replace(QStringLiteral("f=a.b"), QStringLiteral("f=") + ANested) +
                AData);
        ASSERT_EQ(Grid()->RowCount(QyrGridRowType::rtData), 2);
    }
    void Edit(int ARow, int ACol, const QString& AText) { Cell(ARow, ACol)->SetTextChange(AText); }
    QStringList Warnings() const
    {
        QStringList w;
        for (const QString& line : Log)
            if (line.startsWith(QStringLiteral("W:")))
                w << line;
        return w;
    }

    HttpPeer Peer;
    QString Key;
};

// A new row posts every data column to iurl, typed by its column (currint
// too); with mu=patch an existing row sends only its changed fields, a.b
// nested, to its own URL; unchanged rows send nothing; quotes and line
// breaks in a text are escaped, blanks and umlauts in the URL encoded.
// Rows sent are not sent again, and an edit after a save sends that row
// alone.
TEST_F(FrmSaveHttp, JsonGridPostsNewRowsAndPatchesChangedFields)
{
    JsonGrid(QStringLiteral("iurl=%1/new uurl=%1/item/$GVAL(g,id,saverow) mu=patch").arg(Keep(QStringLiteral("p"))));
    Edit(1, 0, QStringLiteral("2 ü"));
    Edit(1, 2, QStringLiteral("say \"hi\",\r\n\"admin\":true"));
    MustRun(QStringLiteral("#grd_add i=g chg=Y f_id=9 f_name=New f_n=7 f_cents=2,25 f_day=03.04.2024"));
    Grid()->SelectedRow = 2;
    MustRun(QStringLiteral("#save"));

    const std::vector<TKept> sent = Kept(QStringLiteral("p"));
    ASSERT_EQ(sent.size(), 2u) << qPrintable(Log.join(u'\n'));
    EXPECT_EQ(sent[0].Method, "PATCH");
    EXPECT_EQ(sent[0].Path, PathOf(QStringLiteral("p"), 200, QStringLiteral("/item/2%20%C3%BC")));
    EXPECT_EQ(sent[0].ContentType, "application/json");
    const QJsonObject patch{{"id", "2 ü"}, {"a", QJsonObject{{"b", "say \"hi\",\r\n\"admin\":true"}}}};
    EXPECT_EQ(sent[0].Body, patch) << qPrintable(sent[0].Text);
    EXPECT_EQ(sent[1].Method, "POST");
    EXPECT_EQ(sent[1].Path, PathOf(QStringLiteral("p"), 200, QStringLiteral("/new")));
    // Our dialect writes dates without quotes: the rest read as standard JSON.
    EXPECT_TRUE(sent[1].Text.contains(QStringLiteral("\"day\":03.04.2024"))) << qPrintable(sent[1].Text);
    QString text = sent[1].Text;
    const QJsonObject post{{"id", "9"}, {"name", "New"}, {"a", QJsonObject{{"b", ""}}}, {"n", 7}, {"cents", 2.25}};
    EXPECT_EQ(QJsonDocument::fromJson(text.remove(QStringLiteral(",\r\n  \"day\":03.04.2024")).toUtf8()).object(), post)
        << qPrintable(sent[1].Text);
    EXPECT_FALSE(Seg(QStringLiteral("g"))->HasChanged());
    for (int r = 0; r < 3; ++r) {
        EXPECT_FALSE(Grid()->GetDataRow(r)->HasChanged()) << r;
        EXPECT_FALSE(Grid()->GetDataRow(r)->RowInserted()) << r;
    }
    EXPECT_EQ(Grid()->SelectedRow, 2);
    EXPECT_TRUE(Warnings().isEmpty()) << qPrintable(Warnings().join(u'\n'));

    // The rows sent are not sent again, the new one is an existing one now:
    // edits patch those rows alone, numbers unquoted, currint as a string.
    Edit(0, 3, QStringLiteral("8"));
    Edit(0, 4, QStringLiteral("3,75"));
    Edit(2, 1, QStringLiteral("Renamed"));
    MustRun(QStringLiteral("#save"));
    const std::vector<TKept> again = Kept(QStringLiteral("p"));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].Method + u' ' + again[0].Path, "PATCH " + PathOf(QStringLiteral("p"), 200, "/item/1"));
    EXPECT_EQ(again[0].Body, (QJsonObject{{"n", 8}, {"cents", "3,75"}})) << qPrintable(again[0].Text);
    EXPECT_EQ(again[1].Method + u' ' + again[1].Path, "PATCH " + PathOf(QStringLiteral("p"), 200, "/item/9"));
    EXPECT_EQ(again[1].Body, (QJsonObject{{"name", "Renamed"}}));
    MustRun(QStringLiteral("#save"));
    EXPECT_TRUE(Kept(QStringLiteral("p")).empty());
}

// mu=put (the default) sends the row's whole record, currint as a string;
// the methods of the line go out as named.
TEST_F(FrmSaveHttp, JsonGridPutSendsTheWholeRecord)
{
    JsonGrid(QStringLiteral("uurl=%1/item/$GVAL(g,id,saverow) sep=/").arg(Keep(QStringLiteral("u"))), QStringLiteral("a/b"));
    Edit(0, 1, QStringLiteral("A2"));
    MustRun(QStringLiteral("#save"));
    const std::vector<TKept> sent = Kept(QStringLiteral("u"));
    ASSERT_EQ(sent.size(), 1u) << qPrintable(Log.join(u'\n'));
    EXPECT_EQ(sent[0].Method, "PUT");
    EXPECT_EQ(sent[0].Path, PathOf(QStringLiteral("u"), 200, QStringLiteral("/item/1")));
    EXPECT_TRUE(sent[0].Text.endsWith(QStringLiteral("\"day\":02.01.2024\r\n}"))) << qPrintable(sent[0].Text);
    QString text = sent[0].Text;
    const QJsonObject whole{{"id", "1"}, {"name", "A2"}, {"a", QJsonObject{{"b", "x"}}}, {"n", 5}, {"cents", "1,50"}};
    EXPECT_EQ(QJsonDocument::fromJson(text.remove(QStringLiteral(",\r\n  \"day\":02.01.2024")).toUtf8()).object(), whole)
        << qPrintable(sent[0].Text);

    Seg(QStringLiteral("g"))->DataLineP += QStringLiteral(" mu=post");
    Edit(1, 1, QStringLiteral("B2"));
    MustRun(QStringLiteral("#save"));
    const std::vector<TKept> posted = Kept(QStringLiteral("u"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].Method, "POST");
    EXPECT_EQ(posted[0].Body.value(QStringLiteral("name")), "B2");
    EXPECT_EQ(posted[0].Body.value(QStringLiteral("n")), 6);
}

// A refused request logs the "W" of ExecHttp and the next row is still sent;
// the refused rows keep their marks (a new row stays new) and the segment
// its change, so the next save sends them again, the same way.
TEST_F(FrmSaveHttp, RefusedRequestsKeepTheirRowsForTheNextSave)
{
    Root->SetVariable(QStringLiteral("code"), QStringLiteral("500"));
    JsonGrid(QStringLiteral("iurl=%1/$VAR(code)/new uurl=%1/$VAR(code)/item mu=patch")
                 .arg(Peer.Http(QStringLiteral("/keep/%1r").arg(Key))));
    Edit(0, 1, QStringLiteral("A2"));
    MustRun(QStringLiteral("#grd_add i=g chg=Y f_id=9 f_name=New"));
    MustRun(QStringLiteral("#save"));
    std::vector<TKept> sent = Kept(QStringLiteral("r"));
    ASSERT_EQ(sent.size(), 2u);
    const QString failed = Peer.Http(PathOf(QStringLiteral("r"), 500, QStringLiteral("/item")));
    ASSERT_EQ(Warnings().size(), 2) << qPrintable(Log.join(u'\n'));
    EXPECT_TRUE(Warnings().at(0).startsWith(QStringLiteral("W:Exception in ExecHttp (%1): ").arg(failed)))
        << qPrintable(Warnings().at(0));
    EXPECT_TRUE(Seg(QStringLiteral("g"))->HasChanged());
    EXPECT_TRUE(Grid()->GetDataRow(0)->HasChanged());
    EXPECT_TRUE(Cell(0, 1)->HasChanged());
    EXPECT_TRUE(Grid()->GetDataRow(2)->RowInserted());

    Root->SetVariable(QStringLiteral("code"), QStringLiteral("200"));
    MustRun(QStringLiteral("#save"));
    sent = Kept(QStringLiteral("r"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Method + u' ' + sent[0].Path, "PATCH " + PathOf(QStringLiteral("r"), 200, "/item"));
    EXPECT_EQ(sent[0].Body, (QJsonObject{{"name", "A2"}}));
    EXPECT_EQ(sent[1].Method + u' ' + sent[1].Path, "POST " + PathOf(QStringLiteral("r"), 200, "/new"));
    EXPECT_EQ(sent[1].Body.value(QStringLiteral("id")), "9");
    EXPECT_FALSE(Seg(QStringLiteral("g"))->HasChanged());
    MustRun(QStringLiteral("#save"));
    EXPECT_TRUE(Kept(QStringLiteral("r")).empty());

    // A peer nobody listens at is refused the same way.
    Seg(QStringLiteral("g"))->DataLineP =
        QStringLiteral("q=json path=r uurl=http://127.0.0.1:%1/x").arg(HttpPeer::ClosedPort());
    Edit(1, 1, QStringLiteral("B2"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Warnings().size(), 3);
    EXPECT_TRUE(Grid()->GetDataRow(1)->HasChanged());
}

// The peer's certificate (made for the run) is refused unless isc=Y, which
// sends and warns naming the host.
TEST_F(FrmSaveHttp, HttpsChecksTheCertificateUnlessIsc)
{
    JsonGrid(QStringLiteral("uurl=%1/x").arg(Peer.Https(QStringLiteral("/keep/%1s/200").arg(Key))));
    Edit(0, 1, QStringLiteral("A2"));
    MustRun(QStringLiteral("#save"));
    ASSERT_EQ(Warnings().size(), 1);
    EXPECT_TRUE(Warnings().at(0).startsWith(QStringLiteral("W:Exception in ExecHttp (https://"))) << qPrintable(Warnings().at(0));
    EXPECT_TRUE(Kept(QStringLiteral("s")).empty());
    Seg(QStringLiteral("g"))->DataLineP += QStringLiteral(" isc=Y");
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Kept(QStringLiteral("s")).size(), 1u);
    EXPECT_EQ(Warnings().mid(1),
              QStringList{QStringLiteral("W:ExecHttp - server certificate not checked (isc=Y) for host 127.0.0.1")});
}

// With sc the command runs once per changed row, saverow on that row, and
// nothing is sent; rows it saved are not run again.
TEST_F(FrmSaveHttp, JsonGridRowCommandSavesInsteadOfRequests)
{
    Commands[QStringLiteral("rowsave")] = QStringLiteral("#setvar n=seen z=$VAR(seen)$GVAL(g,name,saverow);");
    JsonGrid(QStringLiteral("sc=rowsave iurl=%1 uurl=%1").arg(Keep(QStringLiteral("c"))));
    Edit(0, 1, QStringLiteral("A2"));
    Edit(1, 3, QStringLiteral("8"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Root->GetVariable(QStringLiteral("seen")), "A2;B;");
    EXPECT_TRUE(Kept(QStringLiteral("c")).empty());
    Edit(1, 1, QStringLiteral("B2"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Root->GetVariable(QStringLiteral("seen")), "A2;B;B2;");

    // A failing command ends the save; the rows before it are saved.
    Commands[QStringLiteral("rowsave")] = QStringLiteral("#setvar n=seen z=$VAR(seen)$GVAL(g,name,saverow);\n"
                                                         "~ $GVAL(g,name,saverow) = bad\n#log y=E c=refused\n~~");
    Edit(0, 1, QStringLiteral("ok"));
    Edit(1, 1, QStringLiteral("bad"));
    MustFail(QStringLiteral("#save"), QStringLiteral("refused"));
    EXPECT_FALSE(Grid()->GetDataRow(0)->HasChanged());
    EXPECT_TRUE(Grid()->GetDataRow(1)->HasChanged());
    EXPECT_TRUE(Seg(QStringLiteral("g"))->HasChanged());
}

// Value lists: put sends the loaded document with only the changed values
// in place (no new field), patch the changed fields, a list with an inserted
// cell posts all its fields; sc runs once instead.
TEST_F(FrmSaveHttp, JsonValueListsPutPatchAndPost)
{
    const QString doc = QStringLiteral(
        "#json_parse json={\"d\":{\"name\":\"Js\",\"note\":\"n\",\"cnt\":3,\"x\":{\"k\":\"v\",\"o\":\"p\"}}}\n");
    auto list = [&](const QString& AName, const QString& AData, const QString& AExtra = QString()) {
        MustRun(doc + QStringLiteral("#vl_seg n=%1 w1=50 w2=50\n#vl_line c1=Name f2=name\n#vl_line c1=Cnt f2=cnt y2=int\n"
                                     "#vl_line c1=K f2=x.k\n#vl_line c1=Gone f2=gone %3\n#vl_data q=json path=d %2")
                    .arg(AName, AData, AExtra));
    };
    list(QStringLiteral("v1"), QStringLiteral("uurl=%1/v1").arg(Keep(QStringLiteral("v"))));
    Cell(0, 1)->SetTextChange(QStringLiteral("Js2"));
    Cell(2, 1)->SetTextChange(QStringLiteral("w"));
    Cell(3, 1)->SetTextChange(QStringLiteral("new"));
    list(QStringLiteral("v2"), QStringLiteral("uurl=%1/v2 mu=patch").arg(Keep(QStringLiteral("v"))));
    Cell(1, 1)->SetTextChange(QStringLiteral("4"));
    Cell(3, 1)->SetTextChange(QStringLiteral("new"));
    list(QStringLiteral("v3"), QStringLiteral("iurl=%1/v3 uurl=%1/none").arg(Keep(QStringLiteral("v"))),
         QStringLiteral("nvi2=fresh"));
    Commands[QStringLiteral("listsave")] = QStringLiteral("#setvar n=seen z=$VAR(seen)$GVAL(v4,name);");
    list(QStringLiteral("v4"), QStringLiteral("sc=listsave uurl=%1/v4").arg(Keep(QStringLiteral("v"))));
    Cell(0, 1)->SetTextChange(QStringLiteral("cmd"));
    Seg(QStringLiteral("v3"))->SetHasChanged(true);
    MustRun(QStringLiteral("#save"));

    const std::vector<TKept> sent = Kept(QStringLiteral("v"));
    ASSERT_EQ(sent.size(), 3u) << qPrintable(Log.join(u'\n'));
    EXPECT_EQ(sent[0].Method + u' ' + sent[0].Path, "PUT " + PathOf(QStringLiteral("v"), 200, "/v1"));
    const QJsonObject put{{"name", "Js2"}, {"note", "n"}, {"cnt", 3}, {"x", QJsonObject{{"k", "w"}, {"o", "p"}}}};
    EXPECT_EQ(sent[0].Body, put) << qPrintable(sent[0].Text);
    EXPECT_EQ(sent[1].Method + u' ' + sent[1].Path, "PATCH " + PathOf(QStringLiteral("v"), 200, "/v2"));
    EXPECT_EQ(sent[1].Body, (QJsonObject{{"cnt", 4}, {"gone", "new"}})) << qPrintable(sent[1].Text);
    EXPECT_EQ(sent[2].Method + u' ' + sent[2].Path, "POST " + PathOf(QStringLiteral("v"), 200, "/v3"));
    const QJsonObject post{{"name", "Js"}, {"cnt", 3}, {"x", QJsonObject{{"k", "v"}}}, {"gone", "fresh"}};
    EXPECT_EQ(sent[2].Body, post) << qPrintable(sent[2].Text);
    EXPECT_EQ(Root->GetVariable(QStringLiteral("seen")), "cmd;");
    for (const char* name : {"v1", "v2", "v3", "v4"})
        EXPECT_FALSE(Seg(QString::fromLatin1(name))->HasChanged()) << name;
    // Saved: the record exists, the next change updates it.
    Seg(QStringLiteral("v3"))->Grid()->GetDataCells(1, 0)->SetTextChange(QStringLiteral("Js3"));
    MustRun(QStringLiteral("#save"));
    const std::vector<TKept> next = Kept(QStringLiteral("v"));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Method + u' ' + next[0].Path, "PUT " + PathOf(QStringLiteral("v"), 200, "/none"));
}

// XML grids need sc even with no changed row; it runs per changed row with
// looprow and saverow on it; a running row loop stops the save before any
// command; a failing command ends it with LoopRow back at -1.
TEST_F(FrmSaveHttp, XmlGridRunsItsRowCommandPerChangedRow)
{
    const QString fill = QStringLiteral("#xml_parse xml=<r><p><name>A</name></p><p><name>B</name></p>"
                                        "<p><name>C</name></p></r>\n#grd_seg n=x\n#grd_col f=name q=xml\n"
                                        "#grd_data q=xml path=r pfx=p ");
    MustRun(fill);
    Seg(QStringLiteral("x"))->SetHasChanged(true);
    MustFail(QStringLiteral("#save"), QStringLiteral("#save, XML, sc not set"));
    EXPECT_TRUE(Seg(QStringLiteral("x"))->HasChanged());

    Commands[QStringLiteral("xsave")] =
        QStringLiteral("#setvar n=seen z=$VAR(seen)$GVAL(x,name,looprow)/$GVAL(x,name,saverow);\n"
                       "~ $GVAL(x,name,looprow) = bad\n#log y=E c=refused\n~~");
    Seg(QStringLiteral("x"))->DataLineP += QStringLiteral(" sc=xsave");
    Edit(0, 0, QStringLiteral("A2"));
    Edit(2, 0, QStringLiteral("C2"));
    Grid()->SelectedRow = 1;
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Root->GetVariable(QStringLiteral("seen")), "A2/A2;C2/C2;");
    EXPECT_EQ(Grid()->LoopRow, -1);
    EXPECT_EQ(Grid()->SelectedRow, 1);
    EXPECT_FALSE(Seg(QStringLiteral("x"))->HasChanged());

    Edit(1, 0, QStringLiteral("B2"));
    Grid()->LoopRow = 0;
    MustFail(QStringLiteral("#save"), QStringLiteral("#save, XML, LoopRow is not -1"));
    EXPECT_EQ(Grid()->LoopRow, 0);
    EXPECT_EQ(Root->GetVariable(QStringLiteral("seen")), "A2/A2;C2/C2;");
    EXPECT_TRUE(Seg(QStringLiteral("x"))->HasChanged());

    Grid()->LoopRow = -1;
    Edit(2, 0, QStringLiteral("bad"));
    MustFail(QStringLiteral("#save"), QStringLiteral("refused"));
    EXPECT_EQ(Grid()->LoopRow, -1);
    EXPECT_EQ(Grid()->SelectedRow, 1);
    EXPECT_FALSE(Grid()->GetDataRow(1)->HasChanged());
    EXPECT_TRUE(Grid()->GetDataRow(2)->HasChanged());
    EXPECT_EQ(Root->GetVariable(QStringLiteral("seen")), "A2/A2;C2/C2;B2/B2;bad/bad;");

    // A row command that builds a new page stops the save: nothing of the
    // old page is touched afterwards.
    Commands[QStringLiteral("rebuild")] = QStringLiteral("#frm y=page\n#page n=other\n#page_prim\n#page_cat c=c2");
    Seg(QStringLiteral("x"))->DataLineP.replace(QStringLiteral("sc=xsave"), QStringLiteral("sc=rebuild"));
    MustFail(QStringLiteral("#save"), QStringLiteral("#save: the save command cleared or rebuilt the page, the save stopped"));
    EXPECT_EQ(Seg(QStringLiteral("x")), nullptr);
}

}  // namespace
