#pragma once
// The script module "frm". Which keyword table it offers depends on the
// process-wide interpreter type:
//  - itSrvProc (the worker): #frm/#form (log options), #cout and #coutl
//    (console lines, logged with type "O") and #srv_ops (operation counts);
//    it also keeps the run's server log, which $COUT returns;
//  - itClient: the client table of forms, trees and pages, which is not
//    built yet: no keyword is taken, so the interpreter warns "unknown
//    procedure: ";
//  - itThread: every keyword line is swallowed.
// Its eleven $-functions answer in every mode; without a page, tree, edit or
// console (always so in the worker) they give their empty results.
//
// Main thread only, like the interpreter that owns it.

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TQyrFrmModule : public TQyrInterpreterCustomModule, public IQyrForms
{
public:
    TQyrFrmModule();
    ~TQyrFrmModule() override;

    // foPage / foTree: the form's page or tree; nullptr while none is built.
    TQyrFormComponent* GetFormObject(TQyrFrmObject AFormObject) override;
    // Keeps the object (and so frees it) with the module.
    void AddGridObjectList(std::shared_ptr<TQyrComboHelper> AObject) override;
    // Appends one entry to the server log (secrets of "(C)" entries masked).
    void WriteSrvLog(const QString& AText) override;
    // The worker's keywords; which lines the module takes depends on the
    // process-wide interpreter type (see above).
    const TQyrRowTable* Keywords() const override;
    bool TakesUnlistedKeywords() const override;
    bool TakesKeyword(int ARow) const override;
    void RunKeyword(int ARow, int AN) override;
    // $EDT $COUT $FND $GVAL $PVAL $PAGE $GRD_CHECK $GRD_REGEX $XGRD_CALC $CCI $DLG_YESNO.
    const TQyrRowTable* Functions() const override;
    QString RunFunction(int ARow, const QString& AName, const QStringList& AParams) override;
    // "page" / "tree" (any case): the page or tree; nullptr while none is built.
    TQyrFormComponent* GetFrmComponent(const QString& AType) override;

    // True when the current line's keyword is exactly one of the given ones.
    bool MatchKeyword(const char* AKeyword1, const char* AKeyword2 = nullptr, const char* AKeyword3 = nullptr) const;

    // The server log: one entry per log line of the root that is not an "E".
    const QStringList& SrvLog() const { return FSrvLog; }
    int GridObjectCount() const { return static_cast<int>(FGridObjectList.size()); }
    const QString& PageName() const { return FPageName; }

    // $CCI's traffic light for a number: "red", "yellow", "green" or "none".
    // AMode 'L' means low values are bad; any other mode high values. The
    // yellow and green thresholds take part only when given.
    static QString CciColor(int AValue, QChar AMode, const QString& ARed, const QString* AYellow,
                            const QString* AGreen);

private:
    void ServerFormLine();
    void ServerConsoleOut(bool AWholeLine);
    void SrvOps();

    QString CoutText() const;
    QString CciFunction(const QStringList& AParams);
    QString PageFunction(const QStringList& AParams) const;
    QString FndFunction(const QStringList& AParams) const;
    QString DlgYesNoFunction(const QStringList& AParams);

    QString FPageName;
    QStringList FSrvLog;
    std::vector<std::shared_ptr<TQyrComboHelper>> FGridObjectList;
    // Row and column markers of the page events (-1: none).
    int FGridDataRow = -1;
    int FGridDataCol = -1;
    int FChangeRow = -1;
    int FChangeCol = -1;
    int FGridSaveRow = -1;
    int FLinkRow = -1;
};

// Installs the factory of "frm" in the module list.
void QyrRegisterFrmModule(TQyrInterpreterModuleList& AList);
