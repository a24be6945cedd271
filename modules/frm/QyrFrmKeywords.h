#pragma once
// The form module's client keyword table, shared by the files that make up
// the module. Built once per process; any thread may read it.

#include "interp/QyrKeywordTable.h"

#include <cstdint>

// One entry per row of the client keyword table, in its order.
enum TFrmClientKeyword : uint8_t {
    ckFrm, ckCout, ckCoutl, ckCsave, ckSrvops, ckFilter, ckCancel, ckSave, ckXlive, ckBtn, ckEdt, ckLbl,
    ckChk, ckMsg, ckProgress, ckProgressdlg, ckDlg, ckDlgclose, ckTreeclear, ckTreeadd, ckTreefill,
    ckTreenode, ckTreefillsql, ckTreefillpath, ckTreefillthread, ckTreesel, ckTreeback, ckTreefwd,
    ckTreeclearnode, ckPage, ckPagefill, ckPageprim, ckPagecat, ckPageval, ckPagecheck, ckPageready,
    ckPagexls, ckPagepdf, ckTextseg, ckTextline, ckMemoseg, ckVlseg, ckVlline, ckVldata, ckVlhist, ckVlthread,
    ckGrdseg, ckGrdcol, ckGrddata, ckGrdadd, ckGrdloop, ckGrdcalc, ckLookuplivefill, ckLookupliveclear,
    ckGrdthread, ckGrdpaste, ckGrdac, ckGrdpos, ckGrdsort, ckGrddub, ckXgrdseg, ckXgrdcol, ckXgrdxcol,
    ckXgrddata, ckXgrdxdata, ckXgrdcalc, ckXxgrdseg, ckXxgrdcol, ckXxgrdxcol, ckXxgrdxxcol, ckXxgrdxdata,
    ckXxgrddata, ckSgrdseg, ckSgrdnode, ckSgrddata, ckSgrdhf, ckBtnsseg, ckBtnsbtn, ckDiaseg, ckDiacol,
    ckDiadata, ckMapseg, ckMapdata, ckPicseg,
};


const TQyrTable<TFrmClientKeyword>& FrmClientKeywordTable();
// True for the rows the worker takes too: #frm, #cout, #coutl, #srv_ops.
bool FrmWorkerKeyword(int ARow);
