/*
 * Implements the script module "web": HTTP keywords are carried out here, while mail and file
 * transfer keywords are forwarded to helper objects made on first use. An HTTP keyword builds its
 * request from the line, adds the f_ header fields, offers it to the debug view, sends it through
 * Exchange, decodes the answer and reports a failure. Keyword errors go through Fail, which logs
 * and throws; a failed exchange is only reported, so the script goes on. The class operations at
 * the end take their interpreter as a parameter and turn an EQyrError into a warning line.
 */
#include "modules/web/QyrWebModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrSecretMask.h"
#include "base/QyrText.h"
#include "interp/QyrInterpreterModuleList.h"
#include "platform/OsStuff.h"
#include "platform/QyrBitmap.h"
#include "data/DataMain.h"
#include "modules/web/QyrWebMail.h"
#include "modules/web/QyrWebTransfer.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

#include <limits>
#include <memory>

namespace {

const QString sW = QStringLiteral("W");
const QString sE = QStringLiteral("E");

// The user-interface service of the root's program; null without one.
IQyrUserInterface* UserInterfaceOf(const TQyrInterpreter* AInter)
{
    TQyrModuleContext* context = AInter ? AInter->Context() : nullptr;
    return context ? &context->UserInterface() : nullptr;
}

// The service when a debug view of it is switched on, else null.
IQyrUserInterface* DebugViewOf(const TQyrInterpreter* AInter, TQyrDebugView AView)
{
    IQyrUserInterface* ui = UserInterfaceOf(AInter);
    return ui && ui->DebugViewOn(AView) ? ui : nullptr;
}

// Logs through the root with secrets masked (a URL may carry a token).
void LogMasked(TQyrInterpreter* AInter, const QString& AType, const QString& AText)
{
    // Without an interpreter the text is dropped, so callers that may have none need no test of
    // their own.
    if (AInter)
        AInter->DoLog(AType, QyrMaskSecrets(AText));
}

void WarnUncheckedCertificate(TQyrInterpreter* AInter, const QString& ACaller, const QString& AUrl)
{
    // The message names the host instead of the whole URL, whose query may carry a token.
    LogMasked(AInter, sW,
              ACaller + QStringLiteral(" - server certificate not checked (isc=Y) for host ") +
                  TQyrHttpClient::UrlHost(AUrl));
}

// [HTTP] MaxAnswerMB (default 512): the largest answer an exchange takes.
qint64 MaxAnswerBytes(const TQyrInterpreter* AInter)
{
    // The default stands when there is no interpreter, context, data or ini file.
    int mb = 512;
    const TdataMain* data = AInter && AInter->Context() ? AInter->Context()->Data() : nullptr;
    if (data && data->Ini())
        mb = data->Ini()->ReadInteger(QStringLiteral("HTTP"), QStringLiteral("MaxAnswerMB"), 512);
    // Zero and negative settings fall back to 512. The widening to qint64 comes before the shift:
    // 512 gives 536870912 bytes, but 2048 would already give 2147483648, one more than an int can
    // hold.
    return qint64(mb > 0 ? mb : 512) << 20;
}

// Sends one exchange and logs what the client warns of (headers left behind
// at a redirect) as "W" lines of ACaller.
TQyrHttpResponse Exchange(TQyrHttpRequest& ARequest, TQyrInterpreter* AInter, const QString& ACaller)
{
    // The limit is written into the caller's request, which is why ARequest is not const. The
    // setting is read for each exchange.
    ARequest.MaxAnswerBytes = MaxAnswerBytes(AInter);
    TQyrHttpResponse response = TQyrHttpClient::Exchange(ARequest);
    for (const QString& warning : response.Warnings)
        LogMasked(AInter, sW, ACaller + QStringLiteral(" - ") + warning);
    return response;
}

// The text a failed exchange gives: the server's message, or what went wrong.
QString FailureText(const TQyrHttpResponse& AResponse, const QString& ABodyText)
{
    // Without an answer there is neither status nor body, so only the client's error text can
    // explain it. With an answer the server's own message comes first; an empty body gives, for
    // example, "HTTP error 404: Not Found".
    if (!AResponse.Answered)
        return AResponse.Error;
    if (!ABodyText.isEmpty())
        return ABodyText;
    return QStringLiteral("HTTP error %1: %2").arg(AResponse.StatusCode).arg(AResponse.StatusText);
}

QString PlainBody(const QByteArray& ABody)
{
    return DecodeText(ABody, TQyrEncoding::Utf8());
}

}  // namespace


// ===========================================================================
// Tables

const TQyrTable<TQyrWebModule::TKeywordHandler>& TQyrWebModule::KeywordTable()
{
    // Built once and shared by all instances. The mail and transfer rows name forwarding methods
    // of this class, because a handler has to be a member of TQyrWebModule.
    static const TQyrTable<TKeywordHandler> table = {
        {"#http_request", false, nullptr, &TQyrWebModule::KwHttpRequest},
        {"#http_loop_json", false, nullptr, &TQyrWebModule::KwHttpLoopJson},
        {"#email_init", false, nullptr, &TQyrWebModule::KwEmailInit},
        {"#email_send", false, nullptr, &TQyrWebModule::KwEmailSend},
        {"#email_disconnect", false, nullptr, &TQyrWebModule::KwEmailDisconnect},
        {"#ftp_connect", false, nullptr, &TQyrWebModule::KwFtpConnect},
        {"#ftp_disconnect", false, nullptr, &TQyrWebModule::KwFtpDisconnect},
        {"#ftp_upload", false, nullptr, &TQyrWebModule::KwFtpUpload},
        {"#ftp_download", false, nullptr, &TQyrWebModule::KwFtpDownload},
        {"#ftp_rename", false, nullptr, &TQyrWebModule::KwFtpRename},
        {"#ftp_delete", false, nullptr, &TQyrWebModule::KwFtpDelete},
        {"#ftp_mkdir", false, nullptr, &TQyrWebModule::KwFtpMkdir},
        {"#ftp_remdir", false, nullptr, &TQyrWebModule::KwFtpRemdir},
        {"#ftp_chgdir", false, nullptr, &TQyrWebModule::KwFtpChgdir},
        {"#sftp_connect", false, nullptr, &TQyrWebModule::KwSftpConnect},
        {"#sftp_disconnect", false, nullptr, &TQyrWebModule::KwSftpDisconnect},
        {"#sftp_upload", false, nullptr, &TQyrWebModule::KwSftpUpload},
        {"#sftp_download", false, nullptr, &TQyrWebModule::KwSftpDownload},
        {"#sftp_rename", false, nullptr, &TQyrWebModule::KwSftpRename},
        {"#sftp_delete", false, nullptr, &TQyrWebModule::KwSftpDelete},
        {"#sftp_mkdir", false, nullptr, &TQyrWebModule::KwSftpMkdir},
        {"#sftp_remdir", false, nullptr, &TQyrWebModule::KwSftpRemdir},
        {"#sftp_chgdir", false, nullptr, &TQyrWebModule::KwSftpChgdir},
    };
    return table;
}

const TQyrTable<TQyrWebModule::TFunctionHandler>& TQyrWebModule::FunctionTable()
{
    // These handlers are members of TQyrWebTransfer, not of this class; CallFunction supplies the
    // object they run on.
    static const TQyrTable<TFunctionHandler> table = {
        {"$FTP_LIST", false, nullptr, &TQyrWebTransfer::FtpList},
        {"$FTP_SIZE", false, nullptr, &TQyrWebTransfer::FtpSize},
        {"$SFTP_LIST", false, nullptr, &TQyrWebTransfer::SftpList},
        {"$SFTP_SIZE", false, nullptr, &TQyrWebTransfer::SftpSize},
    };
    return table;
}

// Constructor and destructor are defined here, where TQyrWebMail and TQyrWebTransfer are complete
// types, as the destruction of FMail and FTransfer needs.
TQyrWebModule::TQyrWebModule() = default;
TQyrWebModule::~TQyrWebModule() = default;

// Makes the helper on first use and then keeps it, so a client set up by #email_init is still
// there for a later #email_send. It holds a reference to this module.
TQyrWebMail& TQyrWebModule::Mail()
{
    if (!FMail)
        FMail = std::make_unique<TQyrWebMail>(*this);
    return *FMail;
}

// This and the next two methods only forward; the parameters are read by TQyrWebMail through the
// module reference it holds.
void TQyrWebModule::KwEmailInit()
{
    Mail().KwInit();
}

void TQyrWebModule::KwEmailSend()
{
    Mail().KwSend();
}

void TQyrWebModule::KwEmailDisconnect()
{
    Mail().KwDisconnect();
}

// As with Mail(), one helper serves all later calls, so the ftp and sftp keywords and the $FTP and
// $SFTP functions work on the same object.
TQyrWebTransfer& TQyrWebModule::Transfer()
{
    if (!FTransfer)
        FTransfer = std::make_unique<TQyrWebTransfer>(*this);
    return *FTransfer;
}

// The ftp and sftp keywords from here to KwSftpChgdir only forward to the method of the same name.
void TQyrWebModule::KwFtpConnect()
{
    Transfer().KwFtpConnect();
}

void TQyrWebModule::KwFtpDisconnect()
{
    Transfer().KwFtpDisconnect();
}

void TQyrWebModule::KwFtpUpload()
{
    Transfer().KwFtpUpload();
}

void TQyrWebModule::KwFtpDownload()
{
    Transfer().KwFtpDownload();
}

void TQyrWebModule::KwFtpRename()
{
    Transfer().KwFtpRename();
}

void TQyrWebModule::KwFtpDelete()
{
    Transfer().KwFtpDelete();
}

void TQyrWebModule::KwFtpMkdir()
{
    Transfer().KwFtpMkdir();
}

void TQyrWebModule::KwFtpRemdir()
{
    Transfer().KwFtpRemdir();
}

void TQyrWebModule::KwFtpChgdir()
{
    Transfer().KwFtpChgdir();
}

void TQyrWebModule::KwSftpConnect()
{
    Transfer().KwSftpConnect();
}

void TQyrWebModule::KwSftpDisconnect()
{
    Transfer().KwSftpDisconnect();
}

void TQyrWebModule::KwSftpUpload()
{
    Transfer().KwSftpUpload();
}

void TQyrWebModule::KwSftpDownload()
{
    Transfer().KwSftpDownload();
}

void TQyrWebModule::KwSftpRename()
{
    Transfer().KwSftpRename();
}

void TQyrWebModule::KwSftpDelete()
{
    Transfer().KwSftpDelete();
}

void TQyrWebModule::KwSftpMkdir()
{
    Transfer().KwSftpMkdir();
}

void TQyrWebModule::KwSftpRemdir()
{
    Transfer().KwSftpRemdir();
}

void TQyrWebModule::KwSftpChgdir()
{
    Transfer().KwSftpChgdir();
}

// The function's name is not needed, since AHandler was already chosen from FunctionTable(). The
// call may be the first use of the transfer helper and then creates it.
QString TQyrWebModule::CallFunction(TFunctionHandler AHandler, const QString&, const QStringList& AParams)
{
    return (Transfer().*AHandler)(AParams);
}

// Does not return: the text is logged as "E" and then thrown. Callers rely on this and go on
// without a return, as KwHttpLoopJson does when it uses docs after its check. The text is masked
// once, before both uses, so the exception shows no more than the log.
void TQyrWebModule::Fail(const QString& AText) const
{
    const QString masked = QyrMaskSecrets(AText);
    Log(sE, masked);
    throw EQyrError(QStringLiteral("Error: ") + masked);
}

// ===========================================================================
// Methods, header fields, status codes

TQyrRequestMethod TQyrWebModule::GetRequestMethode(const QString& AName)
{
    using namespace QyrRequestMethod;
    static const TQyrTable<TQyrRequestMethod> names = {
        {"get", false, nullptr, rmGET},
        {"post", false, nullptr, rmPOST},
        {"put", false, nullptr, rmPUT},
        {"delete", false, nullptr, rmDELETE},
        {"head", false, nullptr, rmHEAD},
        {"options", false, nullptr, rmOPTIONS},
        {"trace", false, nullptr, rmTRACE},
        {"connect", false, nullptr, rmCONNECT},
        {"patch", false, nullptr, rmPATCH},
    };
    // The name is lowered first, so "Post" finds post. An empty or unknown name gives GET, which
    // is how a line without y becomes a GET request.
    const TQyrRequestMethod* m = names.FindHandler(LowerCase(AName));
    return m ? *m : rmGET;
}

QString TQyrWebModule::RequestMethode2Name(TQyrRequestMethod AMethod)
{
    return TQyrHttpClient::MethodName(AMethod);
}

// Scans the raw line for fields of the form f_name=value and appends each to ARequest.Headers in
// line order. For example, f_Accept-Language="de, en" gives the name Accept-Language and the value
// de, en without the quotes. Text inside quotes is passed over, so an f_ within another
// parameter's quoted value is not taken for a field. Throws EQyrError on an unclosed quote in a
// value and on a field that QyrHttpHeaderFault objects to; fields found before that stay in the
// request.
void TQyrWebModule::QyrField2Header(const QString& ALine, TQyrHttpRequest& ARequest, TQyrCustomInterpreter* AExecInter)
{
    // The added blank guarantees that a blank follows every field. Without it the search below
    // would give -1 for a last field f_a=1, the test blank < eq would hold, and the field would be
    // lost.
    const QString text = ALine + QLatin1Char(' ');
    const qsizetype len = text.size();
    bool quoted = false;
    qsizetype i = 0;
    while (i < len) {
        const QChar c = text.at(i);
        if (c == u'"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        // A field starts with "f_" right after a blank, outside quotes.
        if (quoted || c != u'f' || i == 0 || text.at(i - 1) != u' ' || i + 1 >= len || text.at(i + 1) != u'_') {
            ++i;
            continue;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='), i + 2);
        const qsizetype blank = text.indexOf(QLatin1Char(' '), i + 2);
        // The "=" must come before the next blank: in "f_a x=1" it belongs to x, so f_a is passed
        // over.
        if (eq < 0 || blank < eq) {
            i += 2;   // "f_name" without "=" is no field
            continue;
        }
        const QString name = text.mid(i + 2, eq - i - 2);
        qsizetype at = eq + 1;
        QString value;
        if (at < len && text.at(at) == u'"') {
            // A quoted value ends at the very next quote; there is no escape for a quote inside
            // it.
            const qsizetype close = text.indexOf(QLatin1Char('"'), at + 1);
            if (close < 0)
                throw EQyrError(QStringLiteral("TQyrWebModule.QyrField2Header LProgress 3"));
            value = text.mid(at + 1, close - at - 1);
            at = close + 1;
            // Whatever stands between the closing quote and the blank belongs to nothing.
            while (at < len && text.at(at) != u' ')
                ++at;
        } else {
            // Up to the next blank outside quotes.
            bool inner = false;
            // Quotes inside an unquoted value protect blanks but stay part of it: f_a=$X("b c") is
            // taken whole as $X("b c"), ready for the function replacement below.
            const qsizetype start = at;
            while (at < len && (inner || text.at(at) != u' ')) {
                if (text.at(at) == u'"')
                    inner = !inner;
                ++at;
            }
            // An unclosed quote would have carried the value on to the end of the line and
            // swallowed the parameters after it.
            if (inner)
                throw EQyrError(QStringLiteral("TQyrWebModule.QyrField2Header LProgress 3"));
            value = text.mid(start, at - start);
        }
        // Functions are replaced only after the value has been cut out, so blanks, quotes or an f_
        // in a result can neither end the value nor start another field.
        if (AExecInter)
            value = AExecInter->ReplaceFunctions(value);
        // Checked after the replacement, so that what a function returned is covered too.
        const QString fault = QyrHttpHeaderFault(name, value);
        if (!fault.isEmpty())
            throw EQyrError(fault);
        ARequest.Headers.emplace_back(name, value);
        // The scan goes on at the blank behind the value, which the next field needs directly
        // before its f_.
        i = at;
    }
}

// Gives the text for the script variable scode: 404 gives "404", 308 an empty text, and a status
// in neither list, such as 418, gives "0". A new status has to be added to one of the lists, or
// scripts see "0".
QString TQyrWebModule::StatusCodeText(int AStatus)
{
    // The statuses with a text of their own; the second list gives none.
    static const int known[] = {100, 101, 200, 201, 202, 203, 204, 205, 206, 300, 301, 302, 303, 304,
                                305, 306, 307, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410,
                                411, 412, 413, 414, 415, 416, 417, 426, 500, 501, 502, 503, 504, 505};
    static const int silent[] = {102, 103, 207, 208, 226, 308, 421, 422, 423, 424,
                                 428, 429, 431, 451, 506, 507, 508, 510, 511};
    if (std::find(std::begin(known), std::end(known), AStatus) != std::end(known))
        return QString::number(AStatus);
    if (std::find(std::begin(silent), std::end(silent), AStatus) != std::end(silent))
        return QString();
    return QStringLiteral("0");
}

// ===========================================================================
// Debug views

QString TQyrWebModule::DebugRequestText(const TQyrHttpRequest& ARequest, const QString& ARequestText)
{
    QStringList lines;
    lines << QStringLiteral("URL: ") + ARequest.Url << QStringLiteral("TimeOut: ") + QString::number(ARequest.TimeoutSec)
          << QStringLiteral("Method: ") + RequestMethode2Name(ARequest.Method)
          << QStringLiteral("ContentType: ") + ARequest.ContentType << QStringLiteral("Accept: ") + ARequest.Accept;
    for (const auto& [name, value] : ARequest.Headers)
        lines << name + QLatin1Char('=') + value;
    lines << QString(51, QLatin1Char('-'));
    // The request text is split at both kinds of line end so that the join below leaves plain LF
    // throughout.
    lines << ARequestText.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    return lines.join(QLatin1Char('\n'));
}

bool TQyrWebModule::CheckDebugRequest(const TQyrHttpRequest& ARequest, const QString& ARequestText,
                                      TQyrInterpreter* AInter)
{
    // With the view off, or without an interpreter or user interface, the answer is true and the
    // request goes out. False comes only from ShowDebug and tells the caller not to send.
    IQyrUserInterface* ui = DebugViewOf(AInter, TQyrDebugView::dvRequest);
    if (!ui)
        return true;
    return ui->ShowDebug(TQyrDebugView::dvRequest, DebugRequestText(ARequest, ARequestText));
}

bool TQyrWebModule::CheckDebugResponse(const QString& AResponseText, TQyrInterpreter* AInter)
{
    IQyrUserInterface* ui = DebugViewOf(AInter, TQyrDebugView::dvResponse);
    if (!ui)
        return true;
    // Only the shown copy is formatted; the caller keeps the answer as it came. Formatting is
    // tried for text that starts with "{", so a JSON array is shown raw, as is everything when the
    // json module is missing.
    QString shown = AResponseText;
    if (AResponseText.startsWith(QLatin1Char('{')) && AInter) {
        if (auto* docs = AInter->Service<IQyrJsonDocuments>(QStringLiteral("json")))
            shown = docs->FormattedJson(AResponseText);
    }
    return ui->ShowDebug(TQyrDebugView::dvResponse, shown);
}

// ===========================================================================
// Keywords

TQyrHttpRequest TQyrWebModule::RequestFromLine(const QString& AKeyword, bool AWarn)
{
    // Reads the settings the HTTP keywords share. Each call evaluates the parameters again, which
    // the JSON loop uses to build every page's request. Body and f_ headers are not set here; the
    // caller adds them.
    TQyrHttpRequest r;
    r.Url = ParamStringReplaced(QStringLiteral("url"), QString());
    r.TimeoutSec = ParamIntegerReplaced(QStringLiteral("to"), 15);
    r.Method = GetRequestMethode(ParamStringReplaced(QStringLiteral("y"), QString()));
    r.ContentType = ParamStringReplaced(QStringLiteral("cy"), QString());
    r.Accept = ParamStringReplaced(QStringLiteral("acc"), QString());
    r.IgnoreServerCertificate = ParamBooleanReplaced(QStringLiteral("isc"), false);
    if (r.IgnoreServerCertificate && AWarn)
        WarnUncheckedCertificate(FInter, AKeyword, r.Url);
    return r;
}

QString TQyrWebModule::AnswerText(const TQyrHttpResponse& AResponse)
{
    return AnswerTextOf(AResponse, ParamStringReplaced(QStringLiteral("e_res"), QStringLiteral("utf8")),
                        ParamBooleanReplaced(QStringLiteral("cu8"), false));
}

QString TQyrWebModule::AnswerTextOf(const TQyrHttpResponse& AResponse, const QString& AResultEncoding,
                                    bool AConvertUtf8)
{
    // The encoding comes from e_res, not from what the answer declares about itself.
    QString text = AResultEncoding == u"utf8" ? PlainBody(AResponse.Body)
                                              : EncodingFromName(AResultEncoding).decode(AResponse.Body);
    // Repairs UTF-8 that was read as ANSI. With Windows-1252 as the ANSI code page, the bytes C3
    // A4 were read as two characters; encoding them gives C3 A4 again, which decoded as UTF-8 is
    // the single letter ä.
    if (AConvertUtf8)
        text = QString::fromUtf8(TQyrEncoding::Ansi().encode(text));
    // The body was decoded first because a server's error message comes in the same encoding as a
    // good answer.
    if (!AResponse.Answered || AResponse.IsHttpError())
        return FailureText(AResponse, text);
    return text;
}

QString TQyrWebModule::ExchangeText(const TQyrHttpRequest& ARequest, const QString& AResultEncoding,
                                    bool AConvertUtf8)
{
    // Goes to the client directly and not through the Exchange helper above: no interpreter is
    // involved, the answer limit is the one already in ARequest, and nothing is logged.
    return AnswerTextOf(TQyrHttpClient::Exchange(ARequest), AResultEncoding, AConvertUtf8);
}

void TQyrWebModule::ShowFailure(const QString& AKeyword, const QString& AUrl, const QString& AText)
{
    // With a person at the program the failure becomes a message and no log line; otherwise it
    // becomes a "W" line, so that an unattended run does not wait for a click.
    IQyrUserInterface* ui = UserInterfaceOf(FInter);
    if (ui && ui->Interactive()) {
        ui->ShowMessage(Data() ? Data()->ProgName() : QString(), AText);
        return;
    }
    LogMasked(FInter, sW, AKeyword + QStringLiteral(" failed (") + AUrl + QStringLiteral("): ") + AText);
}

void TQyrWebModule::ReportFailure(const QString& AKeyword, const QString& AUrl, bool AFailed, bool ALimit,
                                  const QString& AText)
{
    // se=N silences an ordinary failure, but not a limit that stopped the exchange, which is
    // handled below.
    const bool show = AFailed && ParamBooleanReplaced(QStringLiteral("se"), true);
    if (show)
        ShowFailure(AKeyword, AUrl, AText);
    // A limit that stopped the exchange is always named in the log, once.
    IQyrUserInterface* ui = UserInterfaceOf(FInter);
    // True when ShowFailure has already written the log line. In an unattended run with se=Y a
    // limit is therefore logged there and not again; with se=N, or after a message on the screen,
    // the line is written here.
    const bool shownInLog = show && !(ui && ui->Interactive());
    if (ALimit && !shownInLog)
        LogMasked(FInter, sW, AKeyword + QStringLiteral(" failed (") + AUrl + QStringLiteral("): ") + AText);
}

QByteArray TQyrWebModule::RequestFile(const QString& AKeyword, const QString& AFile, bool ABase64) const
{
    // Scripts may write a backslash or "/" in file names.
    QFile file(QString(AFile).replace(QLatin1Char('\\'), QLatin1Char('/')));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Covers a file that did not open as well as one whose reading broke off, so a partial body is
    // never sent. An empty file is no error and gives an empty body.
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        Fail(AKeyword + QStringLiteral(" - cannot read request file ") + AFile + QStringLiteral(": ") + file.errorString());
    return ABase64 ? bytes.toBase64() : bytes;
}

void TQyrWebModule::AddLineHeaders(const QString& AKeyword, TQyrHttpRequest& ARequest) const
{
    // QyrField2Header throws without logging. Passing its error through Fail adds the keyword,
    // masks the text and writes the "E" line.
    try {
        QyrField2Header(CurrentLineP(), ARequest, ReaderInter());
    } catch (const EQyrError& e) {
        Fail(AKeyword + QStringLiteral(" - ") + e.message());
    }
}

void TQyrWebModule::KwHttpRequest()
{
    const QString keyword = QStringLiteral("#http_request");
    TQyrHttpRequest request = RequestFromLine(keyword, true);
    const QString requestText = ParamStringReplaced(QStringLiteral("request"), QString());
    using namespace QyrRequestMethod;
    const TQyrRequestMethod m = request.Method;
    // Only these methods send a body; with GET, HEAD or DELETE the request parameter is not sent.
    if (m == rmOPTIONS || m == rmPOST || m == rmPUT || m == rmTRACE || m == rmCONNECT || m == rmPATCH) {
        const QString how = ParamStringReplacedLower(QStringLiteral("e_req"), QStringLiteral("utf8"));
        request.SendBody = true;
        // For the two file modes the request parameter is a file name, and the bytes go out
        // without a text encoding, in Base64 for file_base64. The debug view below then shows that
        // name, not the content.
        if (how == u"file" || how == u"file_base64")
            request.Body = RequestFile(keyword, requestText, how == u"file_base64");
        else
            request.Body = EncodingFromName(how).encode(requestText);
    }
    AddLineHeaders(keyword, request);
    // Leaving here, or at the response view below, keeps the script's variables response, status
    // and scode as they were.
    if (!CheckDebugRequest(request, requestText, FInter))
        return;
    request.WaitMs = ParamIntegerReplaced(QStringLiteral("wait"), 1000);
    const TQyrHttpResponse response = Exchange(request, FInter, keyword);
    const QString answer = AnswerText(response);
    if (!CheckDebugResponse(answer, FInter))
        return;
    // The variables are set before the failure is reported and also when the exchange failed;
    // response then holds the failure text. Without any answer scode is empty, as it is for the
    // statuses StatusCodeText is silent about.
    TQyrCustomInterpreter* target = ReaderInter();
    target->SetVarOrValue(QStringLiteral("response"), answer);
    target->SetVarOrValue(QStringLiteral("status"), response.StatusText);
    target->SetVarOrValue(QStringLiteral("scode"), response.Answered ? StatusCodeText(response.StatusCode) : QString());
    const bool failed = !response.Answered || response.IsHttpError();
    ReportFailure(keyword, request.Url, failed, response.LimitStopped, answer);
}

// Fetches a paged JSON result into one document: the first answer is parsed into the slot and each
// later one merged into it, while nurl supplies the URL of the next page. The loop ends on a
// failure, on ready, after m passes, when nurl is empty or unusable, or when a debug view says no.
void TQyrWebModule::KwHttpLoopJson()
{
    const QString keyword = QStringLiteral("#http_loop_json");
    // Asked for before anything is sent, because without the json service there is nowhere to put
    // an answer.
    auto* docs = FInter ? FInter->Service<IQyrJsonDocuments>(QStringLiteral("json")) : nullptr;
    if (!docs)
        Fail(keyword + QStringLiteral(" - no JSON documents: the module \"json\" is missing"));
    const int slot = ParamIntegerReplaced(QStringLiteral("response"), 1);
    // With m=3 the loop ends after the third answer, before nurl is read. Zero or a negative m
    // means no limit, because the test below requires maxPasses > 0.
    const int maxPasses = ParamIntegerReplaced(QStringLiteral("m"), std::numeric_limits<int>::max());

    // Every request of the loop: the line's settings, evaluated again.
    auto makeRequest = [&](const QString& AUrl, bool AFirst) {
        // The warning of isc=Y once per line, not once per page.
        TQyrHttpRequest r = RequestFromLine(keyword, AFirst);
        // The url parameter is evaluated on every pass, but from the second page on the next link
        // replaces it.
        if (!AFirst)
            r.Url = AUrl;
        using namespace QyrRequestMethod;
        if (r.Method == rmPOST || r.Method == rmPUT) {
            r.SendBody = true;
            r.Body = EncodingFromName(ParamStringReplacedLower(QStringLiteral("e_req"), QStringLiteral("utf8")))
                         .encode(ParamStringReplaced(QStringLiteral("request"), QString()));
        }
        // Headers are rebuilt for each page, so a field value that comes from a function follows
        // the function's current result.
        AddLineHeaders(keyword, r);
        r.WaitMs = ParamIntegerReplaced(QStringLiteral("wait"), 1000);
        return r;
    };

    TQyrHttpRequest request = makeRequest(QString(), true);
    // The outcome of the latest exchange, reported after the loop. If the debug view stops the
    // very first request, the flags are still false and nothing is reported.
    QString lastText;
    bool lastFailed = false;
    bool lastLimit = false;
    for (int pass = 1;; ++pass) {
        if (!CheckDebugRequest(request, ParamStringReplaced(QStringLiteral("request"), QString()), FInter))
            break;   // not sent: nothing new could follow
        const TQyrHttpResponse response = Exchange(request, FInter, keyword);
        lastText = AnswerText(response);
        lastFailed = !response.Answered || response.IsHttpError();
        lastLimit = response.LimitStopped;
        if (!CheckDebugResponse(lastText, FInter))
            break;
        // The answer goes into the document before ready and nurl are evaluated, so expressions
        // that look into the document see the page just fetched.
        if (pass == 1)
            docs->ParseIntoDocument(slot, lastText);
        else
            docs->MergeIntoDocument(slot, lastText);
        // The order matters: after a failed exchange ready is not evaluated any more.
        if (lastFailed || ParamBooleanReplaced(QStringLiteral("ready"), false) || (maxPasses > 0 && pass >= maxPasses))
            break;
        const QString next = ParamStringReplaced(QStringLiteral("nurl"), QString());
        if (next.isEmpty())
            break;
        // The link usually comes from the server's answer, so it may be relative or of another
        // scheme; such a link ends the loop with a warning and is not requested.
        if (!TQyrHttpClient::IsHttpUrl(next)) {
            LogMasked(FInter, sW, keyword + QStringLiteral(" - next link is no http or https URL, loop ended: ") + next);
            break;
        }
        // A last page that links to itself would otherwise be fetched and merged again on every
        // pass, by default with practically no bound.
        if (next == request.Url) {
            LogMasked(FInter, sW, keyword + QStringLiteral(" - next link is the page just fetched, loop ended: ") + next);
            break;
        }
        request = makeRequest(next, false);
    }
    ReportFailure(keyword, request.Url, lastFailed, lastLimit, lastText);
}

// ===========================================================================
// Class operations

bool TQyrWebModule::ExecHttp(const QString& AUrl, const QString& AMethod, const QString& ARequest,
                             const QString& AEncoding, bool AIgnoreServerCertificate, TQyrInterpreter* AInter,
                             QString& AResponse, const QString& AContentType)
{
    // Callers get false instead of an exception: an EQyrError from the exchange, or from the
    // failure check below, ends in the handler as a warning with the URL.
    try {
        TQyrHttpRequest request;
        request.Method = GetRequestMethode(AMethod);
        request.Url = AUrl;
        request.IgnoreServerCertificate = AIgnoreServerCertificate;
        if (AIgnoreServerCertificate)
            WarnUncheckedCertificate(AInter, QStringLiteral("ExecHttp"), AUrl);
        // The clipboard copy is for the person who debugs the request.
        if (IQyrUserInterface* ui = DebugViewOf(AInter, TQyrDebugView::dvRequest))
            ui->SetClipboardText(AUrl + CrLf() + ARequest);
        using namespace QyrRequestMethod;
        // Only these three methods carry ARequest as a body; AContentType is likewise set only for
        // them.
        if (request.Method == rmPOST || request.Method == rmPUT || request.Method == rmPATCH) {
            request.SendBody = true;
            request.Body = EncodingFromName(AEncoding).encode(ARequest);
            request.ContentType = AContentType;
        }
        // A request stopped in the debug view gives false without a warning line, and AResponse is
        // left unchanged.
        if (!CheckDebugRequest(request, ARequest, AInter))
            return false;
        const TQyrHttpResponse response = Exchange(request, AInter, QStringLiteral("ExecHttp"));
        const QString body = PlainBody(response.Body);
        // An HTTP error status counts as a failure here: its text goes to the log, not into
        // AResponse.
        if (!response.Answered || response.IsHttpError())
            throw EQyrError(FailureText(response, body));
        AResponse = body;
        // AResponse is already filled at this point, so it holds the answer even if the response
        // view makes the result false.
        return CheckDebugResponse(AResponse, AInter);
    } catch (const EQyrError& e) {
        LogMasked(AInter, sW, QStringLiteral("Exception in ExecHttp (%1): %2").arg(AUrl, e.message()));
        return false;
    }
}

bool TQyrWebModule::GetBitmapFromUrl(const QString& AUrl, bool AIgnoreServerCertificate, TQyrBitmap& ABitmap,
                                     TQyrInterpreter* AInter)
{
    bool result = false;
    try {
        TQyrHttpRequest request;
        request.Url = AUrl;
        request.IgnoreServerCertificate = AIgnoreServerCertificate;
        if (AIgnoreServerCertificate)
            WarnUncheckedCertificate(AInter, QStringLiteral("GetBitmapFromUrl"), AUrl);
        const TQyrHttpResponse response = Exchange(request, AInter, QStringLiteral("GetBitmapFromUrl"));
        // Checked before the body is used as a picture, since the body of an HTTP error is usually
        // a text page; that text is what the warning shows.
        if (!response.Answered || response.IsHttpError())
            throw EQyrError(FailureText(response, PlainBody(response.Body)));
        // An answer without content gives false quietly, with no warning and with ABitmap
        // unchanged.
        if (response.Body.isEmpty())
            return false;
        result = true;
        QString error;
        if (!ABitmap.LoadFromData(response.Body, error))
            throw EQyrError(QStringLiteral("no picture: ") + error);
    } catch (const EQyrError& e) {
        LogMasked(AInter, sW, QStringLiteral("Exception in GetBitmapFromUrl (%1): %2").arg(AUrl, e.message()));
    }
    return result;
}

// ===========================================================================

void QyrRegisterWebModule(TQyrInterpreterModuleList& AList)
{
    // The factory makes a new module on each call and does not use the context it is given. The
    // mail and transfer helpers are not made here, but by the first keyword or function that needs
    // them.
    AList.SetModuleFactory(QStringLiteral("web"), [](TQyrModuleContext&) { return std::make_unique<TQyrWebModule>(); });
}
