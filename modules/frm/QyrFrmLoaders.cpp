// The loaders of the form module: #grd_thread, #vl_thread and
// #tree_fillthread start a TQyrLoadDataThread, #grd_data q=thread a
// TQyrLoadSegmentThread; the module keeps them until they end, runs their
// completion and stops and joins them before it frees or empties what they
// fill.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrLoadDataThread.h"
#include "modules/frm/QyrLoadSegmentThread.h"
#include "modules/frm/QyrFrmKeywords.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "interp/QyrModuleContext.h"
#include "interp/QyrModuleServices.h"
#include "base/QyrEncoding.h"
#include "interp/QyrUserInterface.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <algorithm>

namespace {

const QString kThreadErrorTitle = QStringLiteral("Fehler bei der Thread-Ausführung");

// Value lists can have a grid as well but are refused here. A null segment is allowed and gives
// false.
bool IsGridSegment(const TQyrPageSegment* ASeg)
{
    return ASeg && ASeg->Grid() &&
           (ASeg->SegmentType() == TQyrPageSegmentType::stGrid || ASeg->SegmentType() == TQyrPageSegmentType::stXGrid ||
            ASeg->SegmentType() == TQyrPageSegmentType::stXXGrid);
}

}  // namespace

// ---------------------------------------------------------------------------
// Keeping, ending and stopping loaders

void TQyrFrmModule::FreeEndedLoaders()
{
    // A loader whose step is running (its completion, a ready step that
    // ran a command) goes later.
    std::erase_if(FEndedLoaders, [](const auto& ALoader) { return !ALoader->InSteps(); });
}

// Takes ownership and starts the thread last. The loader must be in FOwnLoaders and passed to
// AddLoader before it runs, because its completion looks it up in FOwnLoaders. The completion
// captures this, so the module has to stop its loaders before it goes away.
void TQyrFrmModule::StartLoader(std::unique_ptr<TQyrLoaderThread> ALoader)
{
    FreeEndedLoaders();
    TQyrLoaderThread* loader = ALoader.get();
    FOwnLoaders.push_back(std::move(ALoader));
    AddLoader(loader);
    auto done = [this](TQyrLoaderThread& ALoaderDone) { LoaderThreadDone(ALoaderDone); };
    if (auto* rows = dynamic_cast<TQyrLoadDataThread*>(loader))
        rows->StartLoad(done);
    else
        loader->Start(done);
}

// Runs as the loader's completion, while the loader object is still in use. It joins the thread,
// moves the loader to the ended list and only then calls LoaderDone, so a ready command that
// starts or stops loaders no longer finds it in FOwnLoaders. FreeEndedLoaders leaves it alone as
// long as InSteps holds.
void TQyrFrmModule::LoaderThreadDone(TQyrLoaderThread& ALoader)
{
    FreeEndedLoaders();
    ALoader.Join();
    // Freed later: this completion is one of the loader's steps.
    const auto own = std::find_if(FOwnLoaders.begin(), FOwnLoaders.end(),
                                  [&ALoader](const auto& AOwn) { return AOwn.get() == &ALoader; });
    // The loader is absent if StopLoaders has already moved it. Moving the unique_ptr leaves the
    // object where it is, so ALoader stays valid.
    if (own != FOwnLoaders.end()) {
        FEndedLoaders.push_back(std::move(*own));
        FOwnLoaders.erase(own);
    }
    try {
        LoaderDone(&ALoader);
    } catch (const EQyrError&) {
        // The ready command logged its own error line.
    }
}

// Returns only when the threads of the scope have ended, so the caller may then free or clear what
// they were filling. lsAll takes each entry of FThreadList; the narrower scopes take only loaders
// this module owns, split by ServesTree.
void TQyrFrmModule::StopLoaders(TLoaderScope AScope)
{
    auto owned = [this](IQyrFormLoader* ALoader) {
        const auto at = std::find_if(FOwnLoaders.begin(), FOwnLoaders.end(),
                                     [ALoader](const auto& AOwn) { return AOwn.get() == ALoader; });
        return at;
    };
    // Collected first, because the joining loop erases from FThreadList, which must not happen
    // while that list is being walked.
    std::vector<IQyrFormLoader*> stop;
    for (IQyrFormLoader* loader : FThreadList) {
        const auto own = owned(loader);
        if (AScope == TLoaderScope::lsAll ||
            (own != FOwnLoaders.end() && (*own)->ServesTree() == (AScope == TLoaderScope::lsTree)))
            stop.push_back(loader);
    }
    if (stop.empty())
        return;
    // All are told to stop before the first Join, so they wind down side by side: three that need
    // a second each cost about one second, not three.
    for (IQyrFormLoader* loader : stop)
        loader->Stop();
    for (IQyrFormLoader* loader : stop) {
        loader->Join();
        std::erase(FThreadList, loader);
        const auto own = owned(loader);
        // The position is looked up afresh, since earlier rounds erase from FOwnLoaders. The
        // loader goes to FEndedLoaders and is not freed on the spot, because one of its steps may
        // still be running.
        if (own != FOwnLoaders.end()) {
            FEndedLoaders.push_back(std::move(*own));
            FOwnLoaders.erase(own);
        }
    }
    FreeEndedLoaders();
}

// Pending means a loader in FThreadList or a timer task on the page. Loaders in FEndedLoaders,
// which only wait to be freed, are not consulted.
bool TQyrFrmModule::HasPendingWork() const
{
    return !FThreadList.empty() || (FPage && !FPage->TimerTasks().isEmpty());
}

// An unknown name costs a warning, not an error, and gives null. A missing data module ends the
// same way.
TQyrDbCon* TQyrFrmModule::LoaderConnection(const QString& AName)
{
    TdataMain* dm = Data();
    TQyrDbCon* con = dm ? dm->GetQyrDbCon(AName) : nullptr;
    if (!con)
        Log(QStringLiteral("W"), CurrentKeyword() + QStringLiteral(": connection not found: ") + AName);
    return con;
}

// Without i the line refers to FLastSeg, which may be null, so callers test the result.
TQyrPageSegment* TQyrFrmModule::LoaderSegment()
{
    if (ParamString(QStringLiteral("i"), QString()).isEmpty())
        return FLastSeg;
    return NamedSegmentOfType(QStringLiteral("i"), TQyrPageSegmentType::stNone, QString());
}

// True means that the row is one of the loader keywords, even if its line started nothing, for
// example because cnd was false. False leaves the keyword to the caller.
bool TQyrFrmModule::RunLoaderKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckGrdthread:
        GridThreadLine();
        return true;
    case ckVlthread:
        VlThreadLine();
        return true;
    case ckTreefillthread:
        TreeFillThreadLine();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// #grd_thread

void TQyrFrmModule::GridThreadLine()
{
    // Leaving here or at an unknown y does not take the statement from the interpreter, unlike
    // #tree_fillthread, which takes it first.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString type = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("grid"));
    auto loader = std::make_unique<TQyrLoadDataThread>();
    if (type == u"grid")
        loader->ThreadType = TQyrLoadDataThreadType::ttGrid;
    else if (type == u"gridlist")
        loader->ThreadType = TQyrLoadDataThreadType::ttGridList;
    else if (type == u"gridbulk")
        loader->ThreadType = TQyrLoadDataThreadType::ttGridBulk;
    else if (type == u"gridxml")
        loader->ThreadType = TQyrLoadDataThreadType::ttGridXml;
    else if (type == u"gridjson")
        loader->ThreadType = TQyrLoadDataThreadType::ttGridJson;
    else
        return Log(QStringLiteral("W"), CurrentKeyword() + QStringLiteral(": unknown y=") + type);
    const bool http = loader->ThreadType == TQyrLoadDataThreadType::ttGridXml ||
                      loader->ThreadType == TQyrLoadDataThreadType::ttGridJson;
    QString sql;
    // The HTTP types get their request from the line, so a statement waiting in the interpreter
    // stays there. For the others it is taken before the segment is checked, and is gone even if
    // the segment turns out not to be a grid.
    if (!http)
        FInter->GetSqlAndClear(1, sql);
    TQyrPageSegment* seg = LoaderSegment();
    if (!IsGridSegment(seg))
        return;
    loader->Segment = seg;
    loader->KeyName = ParamString(QStringLiteral("k"), QString());
    loader->FieldPrefix = ParamString(QStringLiteral("fp"), QString());
    loader->SQL = sql;
    loader->ListSeparator = ParamString(QStringLiteral("sep"), QStringLiteral(","));
    loader->SetReadyCommand(ParamStringReplaced(QStringLiteral("ready"), QString()));
    loader->RowNoInsert = ParamBooleanReplaced(QStringLiteral("rni"), false);
    if (!loader->Init())
        return;
    if (http) {
        const bool xml = loader->ThreadType == TQyrLoadDataThreadType::ttGridXml;
        loader->SQL = ParamStringReplaced(QStringLiteral("request"), QString());
        loader->RequestUri = ParamStringReplaced(QStringLiteral("url"), QString());
        loader->Request.Url = loader->RequestUri;   // each row's key goes into a copy
        // LoaderHttp reads the host from the request's Url for its certificate warning, so Url has
        // to be set before this call. The method has a key of its own because y already holds the
        // loader type.
        loader->Http = LoaderHttp(loader->Request, QStringLiteral("method"));
        loader->Documents = LoaderDocuments(xml ? QStringLiteral("xml") : QStringLiteral("json"));
        loader->RequestEncoding = ParamStringReplacedLower(QStringLiteral("e_req"), QStringLiteral("utf8"));
        loader->ResultEncoding = ParamStringReplaced(QStringLiteral("e_res"), QStringLiteral("utf8"));
        loader->ConvertUtf8 = ParamBooleanReplaced(QStringLiteral("cu8"), false);
        loader->Path = ParamStringReplaced(QStringLiteral("path"), QString());
        loader->Prefix = ParamStringReplaced(QStringLiteral("pfx"), QString());
        // The key sep is read twice with different defaults: if it is left out, ListSeparator is a
        // comma and Separator a dot.
        loader->Separator = ParamStringReplaced(QStringLiteral("sep"), QStringLiteral("."));
    } else {
        loader->Con = LoaderConnection(ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default")));
    }
    StartLoader(std::move(loader));
}

// ---------------------------------------------------------------------------
// #vl_thread

void TQyrFrmModule::VlThreadLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString type = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("vl"));
    if (type != u"vl")
        return Log(QStringLiteral("W"), CurrentKeyword() + QStringLiteral(": unknown y=") + type);
    QString sql;
    FInter->GetSqlAndClear(1, sql);
    TQyrPageSegment* seg = LoaderSegment();
    if (!seg || !seg->Grid())
        return;
    auto loader = std::make_unique<TQyrLoadDataThread>();
    loader->ThreadType = TQyrLoadDataThreadType::ttVL;
    loader->Segment = seg;
    loader->KeyName = ParamStringReplaced(QStringLiteral("k"), QString());
    loader->DoChange = ParamBooleanReplaced(QStringLiteral("chg"), false);
    loader->DoChangeIfNotEmpty = ParamBooleanReplaced(QStringLiteral("chgine"), false);
    loader->SQL = sql;
    // Read before the thread starts, so the loader works with the key as it was when the line ran.
    loader->KeyValue = seg->Grid()->GetVlCellText(loader->KeyName);
    TQyrVlFill fill;
    fill.Rules = TQyrVlFill::TRules::Thread;
    // chg wins over chgine: with both set the fill writes as Change.
    fill.Write = loader->DoChange              ? TQyrVlFill::TWrite::Change
                 : loader->DoChangeIfNotEmpty ? TQyrVlFill::TWrite::ChangeIfNotEmpty
                                              : TQyrVlFill::TWrite::Plain;
    // fill is captured by value because the local ends with this method. seg is a bare pointer, so
    // the loader must be stopped before the segment is freed.
    loader->OnValueList = [this, seg, fill](const TQyrVlRecord& ARecord) { VlFillCells(*seg, &ARecord, fill); };
    loader->Con = LoaderConnection(ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default")));
    StartLoader(std::move(loader));
}

// ---------------------------------------------------------------------------
// #tree_fillthread

void TQyrFrmModule::TreeFillThreadLine()
{
    // The statement is taken even when cnd stops the line.
    QString sql;
    FInter->GetSqlAndClear(1, sql);
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FTree)
        return;
    auto loader = std::make_unique<TQyrLoadDataThread>();
    loader->ThreadType = TQyrLoadDataThreadType::ttTree;
    // A bare pointer to the tree the module owns: FTree may be replaced or freed only after the
    // tree loaders have been stopped and joined.
    loader->Tree = FTree.get();
    loader->SQL = sql;
    loader->KeyName = ParamStringReplaced(QStringLiteral("k"), QString());
    // A word that names no node (the default r) fills the whole tree.
    loader->RootNode = TreeNodeByPath(ParamStringReplacedLower(QStringLiteral("u"), QStringLiteral("r")));
    loader->Con = LoaderConnection(ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default")));
    StartLoader(std::move(loader));
}

// ---------------------------------------------------------------------------
// Requests of the HTTP loaders

IQyrHttpExchange* TQyrFrmModule::LoaderHttp(TQyrHttpRequest& ARequest, const QString& AMethodKey)
{
    // A missing interpreter and a missing module end the same way. The lines below use http
    // untested and so depend on FailLine not returning.
    auto* http = FInter ? FInter->Service<IQyrHttpExchange>(QStringLiteral("web")) : nullptr;
    if (!http)
        FailLine(CurrentKeyword() + QStringLiteral(": no module \"web\" for the requests"));
    ARequest.TimeoutSec = ParamIntegerReplaced(QStringLiteral("to"), 15);
    ARequest.Method = http->RequestMethod(ParamStringReplacedLower(AMethodKey, QStringLiteral("get")));
    ARequest.ContentType = ParamStringReplaced(QStringLiteral("cy"), QString());
    ARequest.Accept = ParamStringReplaced(QStringLiteral("acc"), QString());
    ARequest.IgnoreServerCertificate = ParamBooleanReplaced(QStringLiteral("isc"), false);
    ARequest.WaitMs = ParamIntegerReplaced(QStringLiteral("wait"), 1000);
    // The header fields are evaluated once, here: the thread never runs functions.
    http->AddLineHeaders(CurrentLineP(), ARequest, ReaderInter());
    if (ARequest.IgnoreServerCertificate)
        Log(QStringLiteral("W"), CurrentKeyword() + QStringLiteral(": the certificate of %1 is not checked (isc=Y)")
                                                         .arg(TQyrHttpClient::UrlHost(ARequest.Url)));
    return http;
}

IQyrGridDocumentFill* TQyrFrmModule::LoaderDocuments(const QString& AModule)
{
    auto* documents = FInter ? FInter->Service<IQyrGridDocumentFill>(AModule) : nullptr;
    if (!documents)
        FailLine(CurrentKeyword() + QStringLiteral(": no module \"%1\" for the answers").arg(AModule));
    return documents;
}

// ---------------------------------------------------------------------------
// #grd_data q=thread and q=xmlthread

void TQyrFrmModule::StartXmlSegmentLoader(TQyrPageSegment* ASeg)
{
    auto loader = std::make_unique<TQyrLoadSegmentThread>();
    loader->ThreadType = TQyrLoadDataThreadType::ttSegGrdXml;
    loader->Segment = ASeg;
    loader->ReadyCaption = ParamStringReplaced(QStringLiteral("c"), TQyrLoadSegmentThread::KeepHeader());
    TQyrHttpRequest& request = loader->Request;
    request.Url = ParamStringReplaced(QStringLiteral("url"), QString());
    loader->Http = LoaderHttp(request, QStringLiteral("y"));
    IQyrGridDocumentFill* documents = LoaderDocuments(QStringLiteral("xml"));
    using namespace QyrRequestMethod;
    // Only POST and PUT get a body here. The text is encoded into bytes by e_req, utf8 by default;
    // for other methods neither parameter is read.
    if (request.Method == rmPOST || request.Method == rmPUT) {
        request.SendBody = true;
        request.Body = EncodingFromName(ParamStringReplacedLower(QStringLiteral("e_req"), QStringLiteral("utf8")))
                           .encode(ParamStringReplaced(QStringLiteral("request"), QString()));
    }
    loader->ResultEncoding = ParamStringReplaced(QStringLiteral("e_res"), QStringLiteral("utf8"));
    loader->ConvertUtf8 = ParamBooleanReplaced(QStringLiteral("cu8"), false);
    // Copied because OnFillText runs later, when the interpreter may be at another line.
    const QString lineP = CurrentLineP();
    loader->OnFillText = [this, ASeg, documents, lineP](const QString& AText) {
        return documents->GridLoopText(ASeg, AText, FInter, lineP);
    };
    StartLoader(std::move(loader));
}

// Reads all it needs from the line before the thread starts: caption, ready command and the values
// of the statement's parameters. The callbacks run later and reach the module through this, so
// they must not outlive it.
void TQyrFrmModule::StartSegmentLoader(TQyrPageSegment* ASeg, const QString& ASql, const QString& ADb, int AMax)
{
    auto loader = std::make_unique<TQyrLoadSegmentThread>();
    loader->ThreadType = TQyrLoadDataThreadType::ttSegGrd;
    loader->Segment = ASeg;
    loader->SQL = ASql;
    loader->MaxRow = AMax;
    loader->ReadyCaption = ParamStringReplaced(QStringLiteral("c"), TQyrLoadSegmentThread::KeepHeader());
    loader->SetReadyCommand(ParamString(QStringLiteral("rc"), QString()));
    // Every parameter of the statement takes the same-named one of the line.
    for (const QString& name : ScanSqlParams(ASql).Names)
        loader->ParamValues.insert(LowerCase(name), ParamStringReplaced(name, QString()));
    loader->Con = LoaderConnection(ADb);
    loader->OnFillRows = SegmentRowFill(ASeg);
    loader->OnError = [this](const QString& AMessage) {
        Context().UserInterface().ShowMessage(kThreadErrorTitle, AMessage);
    };
    // The ready command runs in a level of its own on FInter, which must still exist when the
    // callback comes.
    loader->OnRunCommand = [this](const QString& ACommand) {
        TQyrInterpreterLevel::ExecInNewLevel(ACommand, FInter, FInter);
    };
    StartLoader(std::move(loader));
}
