#pragma once
// The script module "web": HTTP and HTTPS requests (#http_request, and
// #http_loop_json, which pages through a JSON service into one document of
// the "json" module), and the class operations that other code calls without
// a script line: ExecHttp (HTTP saves of forms), GetBitmapFromUrl (pictures),
// the request-method names, the f_ header fields of a line, and the debug
// views of requests and answers. Mail (#email_*) lives in TQyrWebMail, FTP
// and SFTP (#ftp_*, #sftp_*, $FTP_*, $SFTP_*) in TQyrWebTransfer; the module
// owns both and hands them its keywords.
//
// Every exchange goes through TQyrHttpClient (platform/QyrHttpClient.h): one
// transfer per exchange, nothing kept in the module. Certificates are checked
// unless isc=Y, which logs a "W" line naming the host; only http and https
// URLs are fetched.
//
// Errors: a failed exchange never fails the line: the answer target gets the
// error text, status and scode the real status (empty when no answer came),
// and with se=Y the text is shown to the user (in the worker: a "W" line).
// The line fails ("E") for an unreadable request file, a header field with
// CR, LF or NUL, and unbalanced quotes around a header value
// ("TQyrWebModule.QyrField2Header LProgress 3").
//
// Threads: keywords and the debug views on the interpreter's thread;
// GetRequestMethode, RequestMethode2Name and QyrField2Header on any thread
// (QyrField2Header replaces functions through the interpreter it is given).

#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrJsonDocuments.h"
#include "interp/QyrModuleServices.h"
#include "platform/QyrHttpClient.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TQyrBitmap;
class TQyrWebMail;
class TQyrWebTransfer;

// What the module asks of the person in front of the program goes through
// the user-interface service of the module context: where nobody can answer
// (the worker) both debug views are off and the message of a failed exchange
// becomes a "W" log line.

// Installs the factory of "web" in the module list.
void QyrRegisterWebModule(TQyrInterpreterModuleList& AList);

class TQyrWebModule : public TQyrTableModule<TQyrWebModule>, public IQyrBitmapDownload, public IQyrHttpExchange
{
    friend class TQyrTableModule<TQyrWebModule>;

public:
    TQyrWebModule();
    ~TQyrWebModule() override;

    // --- class operations ----------------------------------------------------
    // One exchange for callers outside the script language: POST, PUT and
    // PATCH send ARequest encoded by AEncoding. True when the answer was read
    // (an HTTP error status is a failure) and the response view let it pass;
    // a failure logs "Exception in ExecHttp (<AUrl>): <message>" as "W".
    // AContentType (none when empty) names the body's type.
    static bool ExecHttp(const QString& AUrl, const QString& AMethod, const QString& ARequest,
                         const QString& AEncoding, bool AIgnoreServerCertificate, TQyrInterpreter* AInter,
                         QString& AResponse, const QString& AContentType = QString());
    // Loads a picture by GET into ABitmap. True when the answer body held at
    // least one byte (also when it then was no picture); failures log
    // "Exception in GetBitmapFromUrl (<AUrl>): <message>" as "W".
    static bool GetBitmapFromUrl(const QString& AUrl, bool AIgnoreServerCertificate, TQyrBitmap& ABitmap,
                                 TQyrInterpreter* AInter);
    // IQyrBitmapDownload: GetBitmapFromUrl for the picture segments.
    bool DownloadBitmap(const QString& AUrl, bool AIgnoreServerCertificate, TQyrBitmap& ABitmap,
                        TQyrInterpreter* AInter) override
    {
        return GetBitmapFromUrl(AUrl, AIgnoreServerCertificate, ABitmap, AInter);
    }
    // IQyrHttpExchange: the loaders' requests.
    void AddLineHeaders(const QString& ALine, TQyrHttpRequest& ARequest, TQyrCustomInterpreter* AExecInter) override
    {
        QyrField2Header(ALine, ARequest, AExecInter);
    }
    QString ExchangeText(const TQyrHttpRequest& ARequest, const QString& AResultEncoding, bool AConvertUtf8) override;
    TQyrRequestMethod RequestMethod(const QString& AName) const override { return GetRequestMethode(AName); }
    // IQyrHttpExchange: the form module's saves, through ExecHttp.
    bool SendSaveRequest(const QString& AUrl, const QString& AMethod, const QString& ABody,
                         const QString& AEncoding, const QString& AContentType, bool AIgnoreServerCertificate,
                         TQyrInterpreter* AInter, QString& AResponse) override
    {
        return ExecHttp(AUrl, AMethod, ABody, AEncoding, AIgnoreServerCertificate, AInter, AResponse, AContentType);
    }
    // The text of an answer as #http_request reads it.
    static QString AnswerTextOf(const TQyrHttpResponse& AResponse, const QString& AResultEncoding, bool AConvertUtf8);
    // "get", "post", ... compared without regard to case; anything else GET.
    static TQyrRequestMethod GetRequestMethode(const QString& AName);
    static QString RequestMethode2Name(TQyrRequestMethod AMethod);
    // Adds the f_<name>=<value> fields of a parameter text to the request's
    // headers, functions in the values replaced by AExecInter (none when null).
    static void QyrField2Header(const QString& ALine, TQyrHttpRequest& ARequest, TQyrCustomInterpreter* AExecInter);
    // The debug views; true means go on.
    static bool CheckDebugRequest(const TQyrHttpRequest& ARequest, const QString& ARequestText,
                                  TQyrInterpreter* AInter);
    static bool CheckDebugResponse(const QString& AResponseText, TQyrInterpreter* AInter);
    // The three-digit code of a status: "" for the codes the table leaves
    // without text (102, 429, ...), "0" for a status the table does not know.
    static QString StatusCodeText(int AStatus);

    // The text the request view shows.
    static QString DebugRequestText(const TQyrHttpRequest& ARequest, const QString& ARequestText);

private:
    friend class TQyrWebMail;
    friend class TQyrWebTransfer;
    using TKeywordHandler = void (TQyrWebModule::*)();
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    using TFunctionHandler = QString (TQyrWebTransfer::*)(const QStringList&);
    static const TQyrTable<TFunctionHandler>& FunctionTable();
    // The functions are the transfer object's.
    QString CallFunction(TFunctionHandler AHandler, const QString& AName, const QStringList& AParams);

    void KwHttpRequest();
    void KwHttpLoopJson();
    void KwEmailInit();
    void KwEmailSend();
    void KwEmailDisconnect();
    void KwFtpConnect();
    void KwFtpDisconnect();
    void KwFtpUpload();
    void KwFtpDownload();
    void KwFtpRename();
    void KwFtpDelete();
    void KwFtpMkdir();
    void KwFtpRemdir();
    void KwFtpChgdir();
    void KwSftpConnect();
    void KwSftpDisconnect();
    void KwSftpUpload();
    void KwSftpDownload();
    void KwSftpRename();
    void KwSftpDelete();
    void KwSftpMkdir();
    void KwSftpRemdir();
    void KwSftpChgdir();
    TQyrWebMail& Mail();
    TQyrWebTransfer& Transfer();

    // url, to, y, cy, acc, isc of the current line; with AWarn logs the "W"
    // of isc=Y.
    TQyrHttpRequest RequestFromLine(const QString& AKeyword, bool AWarn);
    // The answer text of an exchange: body decoded by e_res (and cu8), or for
    // a failure the error text.
    QString AnswerText(const TQyrHttpResponse& AResponse);
    // The bytes of a request file (in Base64 with ABase64); fails the line
    // naming the file when it cannot be read.
    QByteArray RequestFile(const QString& AKeyword, const QString& AFile, bool ABase64) const;
    // The f_ fields of the current line; a refused one fails the line.
    void AddLineHeaders(const QString& AKeyword, TQyrHttpRequest& ARequest) const;
    void ShowFailure(const QString& AKeyword, const QString& AUrl, const QString& AText);
    // A failed exchange (AFailed) shown as ShowFailure does when se=Y; one
    // stopped by a time or size limit (ALimit) is named in a "W" line in any
    // case.
    void ReportFailure(const QString& AKeyword, const QString& AUrl, bool AFailed, bool ALimit, const QString& AText);
    [[noreturn]] void Fail(const QString& AText) const;

    std::unique_ptr<TQyrWebMail> FMail;
    std::unique_ptr<TQyrWebTransfer> FTransfer;
};
