#pragma once
// The statements of the two customer recalculations (#zorv_ks_calc,
// #zorv_verleg_calc). They are written for the customer's database (Oracle:
// sysdate, to_date) and kept exactly as that database expects them. The texts
// in use are a TZorvSqlTexts of the module context's shared state, so a test
// database with another dialect can put its own texts in place.
//
// No errors. Main thread only.

#include <QString>

struct TZorvCalcSql
{
    // #zorv_ks_calc: the rows to recalculate ("KsCalc"), the case history and
    // the assignment history of one row (":kid", ":kaz"), and the write back
    // (":kmin_netto", ":kmin_brutto", ":kcnt_bea", ":kcnt_ibn", ":kid").
    QString KsSelect;
    QString KsCaseEvents;
    QString KsAssignEvents;
    QString KsUpdate;
    // #zorv_verleg_calc: the rows ("ZorvVerlegCalc"), the write back
    // (":cnt_stawe", ":dat_erst", ":dat_ks", ":dat_fertig" as
    // "dd.mm.yyyy hh:mm:ss" texts, ":verleg_id") and the history of one row (":kid").
    QString VerlegSelect;
    QString VerlegUpdate;
    QString VerlegHistory;

    // The customer's texts.
    static const TZorvCalcSql& Oracle();
};


// The customer-database pieces of the customer functions: the sound-code
// statements (":text", ":len"; from the one-row table dual) and the postal
// code of an asd row as one five-digit text. Replaceable like the texts
// above, for test databases of another dialect.
struct TZorvFunctionSql
{
    QString SoundexO;
    QString SoundexN;
    QString AsdPlz;

    static const TZorvFunctionSql& Oracle();
};

// The texts the customer functions and recalculations run: the customer's
// until a caller replaces them.
struct TZorvSqlTexts
{
    TZorvCalcSql Calc = TZorvCalcSql::Oracle();
    TZorvFunctionSql Functions = TZorvFunctionSql::Oracle();
};
