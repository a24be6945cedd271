// #zorv_flugtabelle and #zorv_busrouten_print: the fixed customer reports.
// Each reads SQL buffer 1 of the "db" module, runs it on the default
// connection, builds its own workbook (QyrXlsReports.h) and saves it under
// fn; nothing asks a user, so a report without fn ends with an "E".

#include "modules/xls/QyrXlsModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "modules/xls/QyrXlsFiles.h"
#include "modules/xls/QyrXlsReports.h"
#include "platform/OsStuff.h"

#include <QDateTime>
#include <QVariant>

#include <climits>
#include <cmath>
#include <functional>

namespace {

// KwFlugtabelle binds :kid and takes the first column of the first row as the table's title.
const QString kTitleSql = QStringLiteral("select kuerzel   from xr_jahr j   where j.xr_jahr_id = :kid");

QString ValueText(const QVariant& AValue)
{
    if (AValue.isNull())
        return QString();
    if (AValue.metaType().id() == QMetaType::Double) {
        // A whole number below 1e15 loses its decimals, so 5.0 becomes "5" in keys and cells; 2.5
        // goes through FloatToStr.
        const double d = AValue.toDouble();
        return std::floor(d) == d && std::fabs(d) < 1e15 ? IntToStr(static_cast<qint64>(d)) : FloatToStr(d);
    }
    return AValue.toString();
}

// A date column: a date-time value, or a text in the regional format; -1
// when neither.
TDateTime ValueDate(const QVariant& AValue)
{
    // TQyrFlugtabelle::Add takes only dates above 0, so with -1 a NULL or unreadable date leaves
    // the airport without a day instead of failing the report.
    if (AValue.isNull())
        return -1;
    const int type = AValue.metaType().id();
    if (type == QMetaType::QDateTime)
        return DateOf(DateTimeFromQDateTime(AValue.toDateTime()));
    if (type == QMetaType::QDate)
        return DateTimeFromQDate(AValue.toDate());
    return StrToDateDef(Trim(AValue.toString()), -1);
}

// An integer column: NULL is 0; a text that is no whole number is refused.
bool ValueInt(const QVariant& AValue, int& AInt)
{
    AInt = 0;
    if (AValue.isNull())
        return true;
    const int type = AValue.metaType().id();
    if (type == QMetaType::Double) {
        const double d = AValue.toDouble();
        // The bound of 2e9 lies below INT_MAX, 2147483647, so the cast cannot overflow; NaN is
        // refused because it does not equal its own floor.
        if (std::floor(d) != d || std::fabs(d) > 2e9)
            return false;
        AInt = static_cast<int>(d);
        return true;
    }
    if (type == QMetaType::LongLong || type == QMetaType::Int) {
        const qlonglong v = AValue.toLongLong();
        if (v < INT_MIN || v > INT_MAX)
            return false;
        AInt = static_cast<int>(v);
        return true;
    }
    return TryStrToInt(Trim(AValue.toString()), AInt);
}

}  // namespace

// The script's query text, and the target file; an "E" when either is missing.
QString TQyrXlsModule::ReportSql(const QString& AWho, QString& AFileName) const
{
    QString sql;
    if (FInter)
        FInter->GetSqlAndClear(1, sql);
    AFileName = FileParam();
    if (AFileName.isEmpty())
        Fail(AWho + QStringLiteral(" - no file name (fn): no save dialog can be shown here"));
    if (Trim(sql).isEmpty())
        Fail(AWho + QStringLiteral(" - SQL buffer 1 is empty: the report has no query (#sql lines first)"));
    // The callers use Data() and DefaultCon() without a test afterwards, so this check has to pass
    // before a query is run.
    if (!Data() || !Data()->DefaultCon())
        Fail(AWho + QStringLiteral(" - no database connection"));
    return sql;
}

void TQyrXlsModule::SaveReport(const QString& AWho, const TQyrXlsWorkbook& ABook, const QString& AFileName)
{
    QStringList warnings;
    try {
        TQyrXlsFiles::Save(ABook, AFileName, warnings);
    } catch (const EQyrError& e) {
        Fail(AWho + QStringLiteral(" - ") + e.message());
    }
    for (const QString& w : warnings)
        Log(QStringLiteral("W"), AWho + QStringLiteral(" - ") + w);
    // The file is written by now, since a failing Save has left through Fail; a worker process
    // only notes that it opens nothing.
    if (QyrProcessInterType() == QyrInterType::itSrvProc)
        Log(QStringLiteral("I"),
            AWho + QStringLiteral(" - ") + AFileName + QStringLiteral(" not opened: the worker opens no files"));
    else
        Context().UserInterface().OpenDocument(AFileName);
}

namespace {

// Runs the named query on the default connection and hands every row to
// ARow (whose row number counts from 1); database errors and missing
// columns come back as EQyrError naming the row.
void EachReportRow(TdataMain& ADm, TQyrDbCon* ACon, const QString& AName, const QString& ASql, const QString& AKid,
                   const std::function<void(const TQyrDataSet&, int)>& ARow)
{
    // The parameter is set only if the query text has :kid, so KwBusroutenPrint can pass an empty
    // AKid for a query without it.
    TQyrParams* query = ADm.QueryPrepare(ACon, AName, ASql);
    if (query && query->ParamIndex(QStringLiteral("kid")) >= 0)
        query->ParamAsString(QStringLiteral("kid"), AKid);
    TQyrDataSet* ds = ADm.QueryOpen(ACon, AName);
    int n = 0;
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
        ++n;
        // A refusal from ARow comes out with its row number, as in: row 3: saison_zuschlag "x" is
        // not a whole number. The keyword then puts its own name in front.
        try {
            ARow(*ds, n);
        } catch (const EQyrError& e) {
            throw EQyrError(QStringLiteral("row %1: %2").arg(n).arg(e.message()));
        }
    }
    ADm.QueryClose(ACon, AName);
}

}  // namespace

// Collects up to two tables, "A" from kid and "K" from kid_kg, in one TQyrFlugtabelle and saves
// what that builds. A workbook the script has open is dropped first, even if the report then
// fails.
void TQyrXlsModule::KwFlugtabelle()
{
    const QString who = QStringLiteral("#zorv_flugtabelle");
    SetWorkbook(nullptr);
    const QString ids[2] = {ParamStringReplaced(QStringLiteral("kid"), QString()),
                            ParamStringReplaced(QStringLiteral("kid_kg"), QString())};
    const QStringList footer = {ParamStringReplaced(QStringLiteral("z1"), QString()),
                                ParamStringReplaced(QStringLiteral("z2"), QString()),
                                ParamStringReplaced(QStringLiteral("z3"), QString())};
    TQyrFlugtabelle table(ParamStringReplaced(QStringLiteral("vt"), QString()),
                          ParamStringReplaced(QStringLiteral("vtc"), QStringLiteral("*")));
    QString fn;
    const QString sql = ReportSql(who, fn);
    TQyrDbCon* con = Data()->DefaultCon();
    const QString name = QStringLiteral("flugtabelle");
    try {
        // "A" has to come first: AddTitle starts the title anew for "A" and appends for "K", so
        // the other order would lose the title of "K".
        for (int t = 0; t < 2; ++t) {
            const QChar mark = t == 0 ? u'A' : u'K';
            // Identifiers are GUIDs; anything shorter means "no such table".
            if (ids[t].size() <= 30)
                continue;
            EachReportRow(*Data(), con, name, kTitleSql, ids[t], [&](const TQyrDataSet& ADs, int ARow) {
                // Only the first row counts; a title query without rows leaves the title as it
                // was.
                if (ARow == 1)
                    table.AddTitle(mark, ValueText(ADs.Value(0)));
            });
            EachReportRow(*Data(), con, name, sql, ids[t], [&](const TQyrDataSet& ADs, int) {
                TQyrFlightRow row;
                row.Name = ValueText(ADs.Value(QStringLiteral("name")));
                row.FlhZuschlag = ValueText(ADs.Value(QStringLiteral("flh_zuschlag")));
                row.Ft = ValueDate(ADs.Value(QStringLiteral("ft")));
                row.SozText = ValueText(ADs.Value(QStringLiteral("soz_text")));
                row.SozWert = ValueText(ADs.Value(QStringLiteral("soz_wert")));
                // Kept as the raw value so that the message can quote what the database gave. NULL
                // passes as 0; anything else that is no whole number ends the report.
                const QVariant saison = ADs.Value(QStringLiteral("saison_zuschlag"));
                if (!ValueInt(saison, row.SaisonZuschlag))
                    throw EQyrError(QStringLiteral("saison_zuschlag \"%1\" is not a whole number").arg(saison.toString()));
                table.Add(row, mark);
            });
        }
    } catch (const EQyrError& e) {
        Fail(who + QStringLiteral(" - ") + e.message());
    }
    // The table's own words, as they stand: the run's error line is
    // "Error: " and this text.
    if (!table.HasWeeks())
        throw EQyrError(TQyrFlugtabelle::NoWeeksText);
    // The workbook Build returns is a temporary that lives until SaveReport has returned, so the
    // reference stays valid; FExport is not involved and stays empty.
    SaveReport(who, *table.Build(footer), fn);
}

// Two kinds of bad rows are told apart: a field that is no whole number ends the report, while a
// row that TQyrBusroutenTabelle::Add refuses is left out with a warning.
void TQyrXlsModule::KwBusroutenPrint()
{
    const QString who = QStringLiteral("#zorv_busrouten_print");
    SetWorkbook(nullptr);
    TQyrBusroutenTabelle table(ParamIntegerReplaced(QStringLiteral("z"), 5),
                               ParamIntegerReplaced(QStringLiteral("min"), 0));
    QString fn;
    const QString sql = ReportSql(who, fn);
    // Filled while the query runs and logged after it; when the query fails, these notes are
    // dropped and only the error appears.
    QStringList skipped;
    try {
        EachReportRow(*Data(), Data()->DefaultCon(), QStringLiteral("bustabelle"), sql, QString(),
                      [&](const TQyrDataSet& ADs, int ARow) {
                          TQyrBusRow row;
                          row.Jahr = ValueText(ADs.Value(QStringLiteral("jahr")));
                          row.Monat = ValueText(ADs.Value(QStringLiteral("monat")));
                          row.Tag = ValueText(ADs.Value(QStringLiteral("tag")));
                          row.Sz = ValueText(ADs.Value(QStringLiteral("sz")));
                          row.Hoz = ValueText(ADs.Value(QStringLiteral("hoz")));
                          // Both fields go through the same check, and the pointer in each pair
                          // says which member of row takes the number. NULL gives 0, so a row
                          // without plz counts for region 0.
                          for (const auto& [field, target] :
                               {std::pair{"plz", &row.Plz}, std::pair{"cnt", &row.Cnt}}) {
                              const QVariant v = ADs.Value(QString::fromLatin1(field));
                              if (!ValueInt(v, *target))
                                  throw EQyrError(
                                      QStringLiteral("%1 \"%2\" is not a whole number").arg(field, v.toString()));
                          }
                          // Only tests the texts: the number is thrown away, and row keeps tag and
                          // monat as text, which the table uses in its keys and cells.
                          int day = 0;
                          if (!TryStrToInt(Trim(row.Tag), day) || !TryStrToInt(Trim(row.Monat), day))
                              throw EQyrError(QStringLiteral("tag \"%1\" or monat \"%2\" is not a whole number")
                                                  .arg(row.Tag, row.Monat));
                          // An empty answer means the row was taken. Month 13 in the fourth row
                          // gives "row 4 skipped: month 13 is outside 1 to 12", and the loop goes
                          // on.
                          const QString why = table.Add(row);
                          if (!why.isEmpty())
                              skipped << QStringLiteral("row %1 skipped: %2").arg(ARow).arg(why);
                      });
    } catch (const EQyrError& e) {
        Fail(who + QStringLiteral(" - ") + e.message());
    }
    for (const QString& s : skipped)
        Log(QStringLiteral("W"), who + QStringLiteral(" - ") + s);
    SaveReport(who, *table.Build(), fn);
}
