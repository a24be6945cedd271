#pragma once
// The script module "xls": scripts open a workbook (#xls_start, #xls_load),
// add or select sheets and rows, write typed and formatted cells, read cells
// back ($XLS_CELL, $XLS_COUNT), run a command for every row of a sheet
// (#xls_looprows) and save the workbook (#xls_stop). The workbook is the
// model of QyrXlsWorkbook.h; files are read and written by QyrXlsFiles.h in
// the format of the file name's extension (.xlsx or .csv).
//
// One workbook per module instance, so one per interpreter. A keyword that
// needs a workbook, a current sheet or a current row that is not there logs
// an "E" naming what is missing; failing saves and loads log an "E" naming
// the file; an "E" raises EQyrError and ends the line. Nothing asks a user:
// without a file name #xls_stop and #xls_load fail, and the worker only logs
// that it does not open a saved file.
//
// The page and segment exports (QyrXlsPageExport.cpp) write every grid-like
// segment as a sheet and save through the host's save dialog; a cancelled
// dialog writes nothing, and no workbook stays open after them.
//
// Main thread only, like the interpreter that owns it.

#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrModuleServices.h"
#include "modules/xls/QyrXlsWorkbook.h"
#include "pages/QyrPageTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TQyrParsedLine;
class TQyrSimpleGrid;

class TQyrXlsModule : public TQyrTableModule<TQyrXlsModule>, public IQyrPageExports
{
    friend class TQyrTableModule<TQyrXlsModule>;

public:
    // The value of a text as a cell of the kind the cell type gives, and
    // the number format of that kind.
    static void SetCellValue(TQyrXlsCell& ACell, TQyrPageCellType AType, const QString& AValue);
    static QString NumFormatOfType(TQyrPageCellType AType);

    // --- page and segment exports --------------------------------------------
    void ExportPage(TQyrPage* APage) override;
    void ExportSegment(TQyrPageSegment* ASegment) override;
    // A grid as a new sheet of the open workbook: header, display (after
    // filter and sort) and footer rows, by the columns' xw, xop, xcs<n>, xhcl.
    void ExportGridSheet(TQyrSimpleGrid& AGrid, const QString& ASheetName);

    TQyrXlsModule();
    ~TQyrXlsModule() override;

    // $XLS_COUNT and $XLS_CELL.

    // The open workbook (nullptr when none), the current sheet's index and
    // the current row as sheet and row index (-1 when none).
    TQyrXlsWorkbook* Workbook() const { return FExport.get(); }
    int CurrentSheet() const { return FSheet; }
    int CurrentRowSheet() const { return FRowSheet; }
    int CurrentRow() const { return FSheetRow; }

private:
    using TKeywordHandler = void (TQyrXlsModule::*)();
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    // A keyword runs when cnd holds (the fixed reports and #xls_cell decide themselves).
    void CallKeyword(TKeywordHandler AHandler, int AN);
    using TFunctionHandler = QString (TQyrXlsModule::*)(const QStringList& AParams);
    static const TQyrTable<TFunctionHandler>& FunctionTable();

    void KwStart();
    void KwStop();
    void KwSheet();
    void KwRow();
    // What a #xls_cell line asks for, its parameters read and their
    // functions replaced: value, column, width and style of the cell.
    struct TCellSpec
    {
        QString Z;
        TQyrPageCellType Type = QyrPageCellType::ctText;
        int N = -1;
        bool HasWidth = false;
        QString Width;
        TQyrXlsStyle Style;
        int Cs = 1;
        // The style's index in the workbook of serial StyleBook (0: none yet).
        uint64_t StyleBook = 0;
        uint32_t StyleIndex = 0;
        // An integer cell's value, read once for a line without functions.
        bool IntReady = false;
        double Int = 0;
    };
    // A line without "$" reads the same every time it runs: what it asks for
    // is kept with the parsed line that holds its text.
    struct TCellPlan
    {
        std::shared_ptr<const TQyrParsedLine> Line;
        bool Fixed = false;   // no "$" on the line: Cnd and Spec are valid
        bool Cnd = true;
        TCellSpec Spec;
    };
    void KwCell();
    TCellPlan* FixedCellPlan();
    TCellPlan* CellSlot(const std::shared_ptr<const TQyrParsedLine>*& ALine);
    void ReadCellSpec(TCellSpec& ASpec) const;
    void PutCell(TCellSpec& ASpec);
    void KwLoad();
    void KwLoopRows();
    // #xls_page and #xls_grid on the page of the running form (QyrXlsPageExport.cpp).
    void KwPage();
    void KwGrid();
    TQyrPage& FormPage(const QString& AWho) const;
    // The fixed customer reports (QyrXlsReportKeywords.cpp).
    void KwFlugtabelle();
    void KwBusroutenPrint();
    QString ReportSql(const QString& AWho, QString& AFileName) const;
    void SaveReport(const QString& AWho, const TQyrXlsWorkbook& ABook, const QString& AFileName);

    QString FnCount(const QStringList& AParams);
    QString FnCell(const QStringList& AParams);

    [[noreturn]] void Fail(const QString& AText) const;
    bool CndTrue() const;
    TQyrXlsWorkbook& NeedWorkbook(const QString& AWho) const;
    TQyrXlsSheet& NeedSheet(const QString& AWho) const;
    TQyrXlsRow& NeedRow(const QString& AWho) const;
    // The new workbook replaces an open one, unsaved; no sheet or row is current.
    void SetWorkbook(std::unique_ptr<TQyrXlsWorkbook> AWorkbook);
    static int DecimalsOf(TQyrPageCellType AType);
    static TQyrXlsCellKind FormatKindOf(TQyrPageCellType AType);
    void RunPageExport(const std::function<void()>& AWork);
    void ExportOneSegment(TQyrPageSegment* ASegment);
    // A file name of the current line: "\" as well as "/" separate folders.
    QString FileParam() const;

    std::unique_ptr<TQyrXlsWorkbook> FExport;
    // Counts the workbooks this module has had; names FExport's style table.
    uint64_t FBookSerial = 0;
    // Plans of the #xls_cell lines run, by line. Two lines sharing a slot
    // would take turns rebuilding their plans on every cell.
    QHash<const TQyrParsedLine*, TCellPlan> FCellPlans;
    static constexpr int MaxCellPlans = 1024;
    int FSheet = -1;
    // The current row belongs to the sheet it was selected on, which need
    // not be the current sheet: #xls_sheet leaves the row as it is.
    int FRowSheet = -1;
    int FSheetRow = -1;
};

// Installs the factory of "xls" in the module list.
void QyrRegisterXlsModule(TQyrInterpreterModuleList& AList);
