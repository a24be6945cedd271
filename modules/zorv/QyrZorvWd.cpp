// The document-management calls: #zorv_wd_opendoc, #zorv_wd_ux,
// #zorv_wd_uvx, #zorv_wd_uvx_ar and #zorv_wd_uvx_rlist. Document ids come
// from the service's SQL tables (connection db, default "wd"), the requests
// go through the REST client of the run's TdataWD.

#include "modules/zorv/QyrZorvModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "modules/zorv/DataWD.h"
#include "modules/zorv/ZorvCalcValues.h"
#include "modules/zorv/ZorvWdBody.h"
#include "platform/OsStuff.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The connection used when a keyword gives no db; WdSearch takes no db and uses this one in every
// case.
const QString kWd = QStringLiteral("wd");

}  // namespace

TdataWD& TQyrZorvModule::WD() const
{
    // A missing data module and a customer object of another class both leave wd null and end in
    // the same error. Fail must not return here, as the reference below is taken from wd.
    TdataMain* data = Data();
    auto* wd = data ? dynamic_cast<TdataWD*>(data->CustomerDataObject()) : nullptr;
    if (!wd)
        Fail(ReaderInter()->LineF() + QStringLiteral(": the document service is not set up"));
    return *wd;
}

// Reads APrefix1, APrefix2 and so on until the first empty value, so the numbers must have no gap:
// with z1, z2 and z4 given, only the first two come back. A parameter that is given but empty ends
// the list in the same way.
QStringList TQyrZorvModule::NumberedParams(const QString& APrefix) const
{
    QStringList r;
    for (int i = 1;; ++i) {
        const QString v = ParamStringReplaced(APrefix + QString::number(i), QString());
        if (v.isEmpty())
            return r;
        r << v;
    }
}

QString TQyrZorvModule::WdDocIdOfVersion(const QString& AVersionId, const QString& AQyrConName)
{
    NeedConnection(ReaderInter()->LineF(), AQyrConName);
    TdataMain& dm = Dm();
    // WdMergeList builds the same query name from the interpreter's name and the connection, so
    // this query has to be closed before that one is prepared under it.
    const QString query = Inter()->Name() + QLatin1Char('~') + AQyrConName;
    TQyrParams* q = dm.QueryPrepare(AQyrConName, query,
                                    QStringLiteral("select dwDocId from BaseAttributes where dwVersionID = :vid"));
    qint64 id = 0;
    // An id that reads as a 64-bit integer is bound as a number, anything else as text, so "4711"
    // and "47a" both reach the database in a fitting type.
    if (TryStrToInt64(AVersionId, id))
        q->ParamAsInteger(QStringLiteral("vid"), id);
    else
        q->ParamAsString(QStringLiteral("vid"), AVersionId);
    TQyrDataSet* ds = dm.QueryOpen(AQyrConName, query);
    if (ds->Eof())
        Fail(QStringLiteral("Dokument ") + AVersionId + QStringLiteral(" existiert nicht"));
    // Only the first row counts. ZorvValueText gives a whole number held as a double without
    // decimals (4711.0 becomes "4711"), which keeps the id usable where WdMergeList turns it back
    // into an integer.
    const QString docId = ZorvValueText(ds->Value(0));
    dm.QueryClose(AQyrConName, query);
    return docId;
}

// Finds the document id of a version, posts a search for it and takes the location out of the
// answer. The result can be empty, which KwWdOpenDoc checks before it builds a path.
QString TQyrZorvModule::WdSearch(const QString& AVersionId)
{
    TdataWD& wd = WD();
    const QString body = ZorvWd::SearchBody(WdDocIdOfVersion(AVersionId, kWd));
    const TdataWD::TAnswer answer = wd.Post(ZorvWd::kSearchResource, body.toUtf8());
    if (!ZorvWd::Succeeded(answer.Content))
        Log(QStringLiteral("E"), answer.Content);
    return ZorvWd::Location(answer.Content);
}

// Posts a finished update body and deals with a failure for the three update paths (KwWdUx,
// KwWdUvx, WdMergeList). AExc is interpreter code to run on failure; ALog adds the converted body
// and the answer to the log.
void TQyrZorvModule::WdPostUpdate(const QString& ABody, const QString& AExc, bool ALog)
{
    TdataWD& wd = WD();
    const QString converted = UmlautsToUtf8Ansi(ABody);
    if (ALog)
        Log(QStringLiteral("I"), converted);
    // The conversion gives the umlauts' UTF-8 bytes as single characters, as
    // a client that sends the text as Windows-1252 needs; on the wire the
    // body is UTF-8, which is those same bytes and keeps every other
    // character too.
    const TdataWD::TAnswer answer = wd.Post(ZorvWd::kUpdateResource, ABody.toUtf8());
    if (ALog)
        Log(QStringLiteral("I"), answer.Content);
    // Success is read from the content of the answer; StatusText only goes into the message.
    if (ZorvWd::Succeeded(answer.Content))
        return;
    const QString text = answer.StatusText + QStringLiteral(" - ") + answer.Content;
    if (AExc.isEmpty())
        Log(QStringLiteral("E"), text);
    // With AExc given, the failure is logged as a warning and the code runs in a new level below
    // the current reader and interpreter.
    Log(QStringLiteral("W"), text);
    TQyrInterpreterLevel::ExecInNewLevel(AExc, ReaderInter(), Inter());
}

// ===========================================================================
// Keywords

void TQyrZorvModule::KwWdOpenDoc()
{
    // Tested before anything else, so a false cnd leaves the database and the service untouched.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString keyword = ReaderInter()->LineF();
    const QString location = WdSearch(ParamStringReplaced(QStringLiteral("z"), QString()));
    if (location.isEmpty()) {
        Log(QStringLiteral("W"), keyword + QStringLiteral(": the service gave no location"));
        return;
    }
    const QString path = ZorvWd::LocalPath(location, WD().DocFolder);
    // Unattended (the worker) nothing opens.
    IQyrUserInterface& ui = Context().UserInterface();
    if (!ui.Interactive())
        Log(QStringLiteral("I"), keyword + QStringLiteral(": opening skipped: ") + path);
    else
        ui.OpenDocument(path);
}

void TQyrZorvModule::KwWdUx()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    // The parameters are read before the lookup because db decides which connection
    // WdDocIdOfVersion asks.
    const QString db = ParamStringReplaced(QStringLiteral("db"), kWd);
    const bool dq = ParamBooleanReplaced(QStringLiteral("dq"), true);
    const bool log = ParamBooleanReplaced(QStringLiteral("log"), false);
    const QString docId = WdDocIdOfVersion(ParamStringReplaced(QStringLiteral("kid"), QString()), db);
    const QString body =
        ZorvWd::UpdateBody(ParamStringReplaced(QStringLiteral("n"), QString()),
                           ZorvWd::Value(ParamStringReplaced(QStringLiteral("z"), QString()), dq), docId);
    // With log on, one call gives up to three entries: the body as built here, then its converted
    // form and the answer from WdPostUpdate.
    if (log)
        Log(QStringLiteral("I"), body);
    // exc is read with ParamString, without the replacement the other parameters get, because it
    // is code that WdPostUpdate hands to ExecInNewLevel.
    WdPostUpdate(body, ParamString(QStringLiteral("exc"), QString()), log);
}

void TQyrZorvModule::KwWdUvx()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString db = ParamStringReplaced(QStringLiteral("db"), kWd);
    const bool dq = ParamBooleanReplaced(QStringLiteral("dq"), true);
    const bool log = ParamBooleanReplaced(QStringLiteral("log"), false);
    const QString docId = WdDocIdOfVersion(ParamStringReplaced(QStringLiteral("kid"), QString()), db);
    // The values are z1, z2 and so on, followed by the lines of lst. Order and duplicates stay as
    // given, unlike in WdMergeList. With z1=b, z2=a and lst holding "c", a blank line and "a", the
    // list is b, a, c, a.
    QStringList values;
    for (const QString& v : NumberedParams(QStringLiteral("z")))
        values << ZorvWd::Value(v, dq);
    const QString lst = ParamStringReplaced(QStringLiteral("lst"), QString());
    // "\r\n" stands first in the pattern so that it counts as one break. An empty lst still splits
    // into one empty line, which the check below drops.
    for (const QString& line : lst.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString v = Trim(line);
        if (!v.isEmpty())
            values << ZorvWd::Value(v, dq);
    }
    const QString body = ZorvWd::UpdateBodyList(ParamStringReplaced(QStringLiteral("n"), QString()), values, docId);
    if (log)
        Log(QStringLiteral("I"), body);
    WdPostUpdate(body, ParamString(QStringLiteral("exc"), QString()), log);
}

void TQyrZorvModule::KwWdUvxAr()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    // Upper case, because WdMergeList looks up the upper-case form of each stored value in this
    // list.
    QStringList remove;
    for (const QString& v : NumberedParams(QStringLiteral("wri")))
        remove << UpperCase(v);
    WdMergeList(remove, false);
}

void TQyrZorvModule::KwWdUvxRlist()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    // The same removal as in KwWdUvxAr, but the values come quoted in the single parameter wril
    // instead of wri1, wri2 and so on.
    QStringList remove;
    for (const QString& v : ZorvWd::QuotedValues(ParamStringReplaced(QStringLiteral("wril"), QString())))
        remove << UpperCase(v);
    WdMergeList(remove, true);
}

// Reads the attribute's stored values, leaves out those in ARemove (upper case expected), adds z1,
// z2 and so on, and posts the whole resulting list. Removal touches stored values only: with A and
// B stored, b to remove and z1=B, the list is A, B again.
void TQyrZorvModule::WdMergeList(const QStringList& ARemove, bool ALogBody)
{
    const QString db = ParamStringReplaced(QStringLiteral("db"), kWd);
    const bool dq = ParamBooleanReplaced(QStringLiteral("dq"), true);
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    const bool log = ParamBooleanReplaced(QStringLiteral("log"), false);
    const QString name = ParamStringReplaced(QStringLiteral("n"), QString());
    const QString docId = WdDocIdOfVersion(ParamStringReplaced(QStringLiteral("kid"), QString()), db);

    // Sorted, no duplicates, both without regard to case; the first spelling stays.
    QStringList list;
    auto add = [&list](const QString& AValue) {
        // lower_bound gives the first entry not less than the new value. That is either its equal,
        // and then nothing is inserted, or the place that keeps the list sorted for the next
        // search.
        const auto at = std::lower_bound(list.begin(), list.end(), AValue,
                                         [](const QString& a, const QString& b) { return CompareText(a, b) < 0; });
        if (at == list.end() || CompareText(*at, AValue) != 0)
            list.insert(at, AValue);
    };

    TdataMain& dm = Dm();
    const QString query = Inter()->Name() + QLatin1Char('~') + db;
    // A row carries its value as text or as a number; coalesce takes the text and falls back to
    // the number written as text. The attribute name is matched without regard to case.
    TQyrParams* q = dm.QueryPrepare(
        db, query,
        QStringLiteral("select coalesce(v.szValue, cast(v.dwValue as varchar(40))) as value from dbo.Vector v "
                       "inner join dbo.Attribute a on a.dwAttrID = v.dwAttrID where v.dwDocId = :docid and "
                       "upper(a.szAttrName) = upper(:name)"));
    q->ParamAsInteger(QStringLiteral("docid"), StrToInt64(ZorvWd::DocIdText(docId)));
    q->ParamAsString(QStringLiteral("name"), name);
    TQyrDataSet* ds = dm.QueryOpen(db, query);
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
        const QString v = ZorvValueText(ds->Value(0));
        // The comparison uses the stored value itself, before ZorvWd::Value gives it the form used
        // in the body.
        if (!v.isEmpty() && !ARemove.contains(UpperCase(v)))
            add(ZorvWd::Value(v, dq));
    }
    dm.QueryClose(db, query);
    for (const QString& v : NumberedParams(QStringLiteral("z")))
        add(ZorvWd::Value(v, dq));

    const QString body = ZorvWd::UpdateBodyList(name, list, docId);
    // ALogBody only decides about this extra entry; WdPostUpdate logs its own entries whenever log
    // is set.
    if (ALogBody && log)
        Log(QStringLiteral("I"), body);
    try {
        WdPostUpdate(body, ParamString(QStringLiteral("exc"), QString()), log);
    } catch (const EQyrError&) {
        // nex set means that an EQyrError from the post, or from the exc code run by it, ends
        // here. Otherwise the body goes to the clipboard first, so that it is still at hand, and
        // the same error passes on.
        if (!nex) {
            Context().UserInterface().SetClipboardText(body);
            throw;
        }
    }
}
