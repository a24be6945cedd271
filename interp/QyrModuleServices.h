#pragma once
// What one script module offers the others and the interpreter, as small
// interfaces. Modules meet only through the root interpreter: a caller asks
// the root for the service under the name of the module that offers it
// (TQyrInterpreter::Service<T>(name), or the root's delegations below) and
// gets null where no module offers it. The JSON documents of "json" work the
// same way (interp/QyrJsonDocuments.h).
//
//   "var": IQyrVariables (variables, rights of definitions, code buffers),
//          IQyrTextBuffers (numbered text and category lists, ini objects)
//   "db":  IQyrSqlBuffers (the numbered SQL buffers)
//   "frm": IQyrForms (form objects, grid lookup lists, the server log)
//   "pdf", "xls": IQyrPageExports (page and segment exports)
//   "web": IQyrBitmapDownload (pictures over HTTP), IQyrHttpExchange (the
//          loaders' requests and the form module's saves)
//
// Errors: as the offering module raises them. Threads: the interpreter's.

#include "base/QyrTypes.h"
#include "platform/QyrHttpClient.h"

#include <QString>

#include <memory>

class TStringIniFile;
class TQyrStringList;
class TQyrComboHelper;
class TQyrFormComponent;
class TQyrPage;
class TQyrPageSegment;
class TQyrBitmap;
class TQyrInterpreter;

// Variables of the root, the rights of definitions and the code buffers.
class IQyrVariables
{
public:
    virtual ~IQyrVariables() = default;
    virtual void GetVariable(const QString& AName, QString& AValue) = 0;
    virtual void SetVariable(const QString& AName, const QString& AValue) = 0;
    virtual TQyrRight GetRightOfDef(const QString& AName) = 0;
    // The code buffer (AClear empties it after reading) and command buffer AIndex.
    virtual void GetCode(bool AClear, QString& ACode) = 0;
    virtual void GetCmdCode(int AIndex, QString& ACode) = 0;
};

// Numbered text buffers, category lists and ini objects (null: none).
class IQyrTextBuffers
{
public:
    virtual ~IQyrTextBuffers() = default;
    virtual TStringIniFile* GetIni(int AIndex) = 0;
    virtual TQyrStringList* GetTextStringList(int AIndex) = 0;
    virtual TQyrStringList* GetKatStringList(int AIndex) = 0;
};

// The numbered SQL buffers: the text of buffer AIndex, which is emptied;
// false when there is no such buffer.
class IQyrSqlBuffers
{
public:
    virtual ~IQyrSqlBuffers() = default;
    virtual bool GetSqlAndClear(int AIndex, QString& ASql) = 0;
};

// The form module's objects.
class IQyrForms
{
public:
    virtual ~IQyrForms() = default;
    // The tree or page object of the form (null: none).
    virtual TQyrFormComponent* GetFormObject(TQyrFrmObject AFormObject) = 0;
    // The component of the given type (null: none).
    virtual TQyrFormComponent* GetFrmComponent(const QString& AType) = 0;
    // Takes ownership of a grid lookup list.
    virtual void AddGridObjectList(std::shared_ptr<TQyrComboHelper> AObject) = 0;
    virtual void WriteSrvLog(const QString& AText) = 0;
};

// Page and segment exports of a document module.
class IQyrPageExports
{
public:
    virtual ~IQyrPageExports() = default;
    virtual void ExportPage(TQyrPage* APage) = 0;
    virtual void ExportSegment(TQyrPageSegment* ASegment) = 0;
};

// Pictures over HTTP: ABitmap takes the picture at AUrl; true when the
// answer had a body (then ABitmap is empty if the body was no picture).
// Failures log a "W" through AInter. Certificates are checked unless
// AIgnoreServerCertificate.
class IQyrBitmapDownload
{
public:
    virtual ~IQyrBitmapDownload() = default;
    virtual bool DownloadBitmap(const QString& AUrl, bool AIgnoreServerCertificate, TQyrBitmap& ABitmap,
                                TQyrInterpreter* AInter) = 0;
};

// HTTP for the form module's loaders (the "web" module): the method of a
// name, the f_ header fields of a line, on the interpreter's thread (functions replaced by
// AExecInter; a field with CR, LF or NUL or unbalanced quotes raises as
// #http_request does), and one exchange read as #http_request reads its
// answer, on any thread: decoded by AResultEncoding ("utf8" by default),
// re-read as UTF-8 with AConvertUtf8; a failed exchange gives its error text.
class IQyrHttpExchange
{
public:
    virtual ~IQyrHttpExchange() = default;
    virtual void AddLineHeaders(const QString& ALine, TQyrHttpRequest& ARequest,
                                TQyrCustomInterpreter* AExecInter) = 0;
    virtual QString ExchangeText(const TQyrHttpRequest& ARequest, const QString& AResultEncoding,
                                 bool AConvertUtf8) = 0;
    // "get", "post", ... without regard to case; anything else GET.
    virtual TQyrRequestMethod RequestMethod(const QString& AName) const = 0;
    // One exchange of a save (the form module's HTTP saves), on the
    // interpreter's thread: AMethod by name, POST, PUT and PATCH send ABody
    // encoded by AEncoding with the Content-Type AContentType (none when
    // empty), certificates checked unless AIgnoreServerCertificate. True
    // when the answer was read and no HTTP error; a failure is logged
    // through AInter as the "W" line "Exception in ExecHttp (<AUrl>): ...".
    virtual bool SendSaveRequest(const QString& AUrl, const QString& AMethod, const QString& ABody,
                                 const QString& AEncoding, const QString& AContentType,
                                 bool AIgnoreServerCertificate, TQyrInterpreter* AInter, QString& AResponse) = 0;
};
