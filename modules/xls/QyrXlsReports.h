#pragma once
// The two fixed customer reports of the spreadsheet module, as plain models:
// rows go in, a workbook of one sheet "Tabelle" comes out.
//
// TQyrFlugtabelle: flight dates per departure airport (and its surcharge)
// and week of the month, for a first table (weeks marked "A") and a second
// one ("K"), with a season-surcharge row and numbered footnotes for special
// offers.
// TQyrBusroutenTabelle: pick-up days per postal region (0-9) and travel
// month, with stop names, a surcharge row and the list of all dates.
//
// Nothing here touches a database or a file: the keywords of the module read
// the query and save the result. Nothing raises. One thread at a time.

#include "base/QyrFormat.h"
#include "modules/xls/QyrXlsWorkbook.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

// One row of the flight query.
struct TQyrFlightRow
{
    QString Name;
    QString FlhZuschlag;
    TDateTime Ft = -1;   // not above 0: the row adds only its airport
    QString SozText;
    QString SozWert;
    int SaisonZuschlag = 0;
};

class TQyrFlugtabelle
{
public:
    static const QString NoWeeksText;

    // AVt: weekday digits (1 Monday … 7 Sunday) whose days get AVtc.
    TQyrFlugtabelle(QString AVt, QString AVtc);

    // The short name of a table: the first ('A') is the title, the second
    // is appended after " / ".
    void AddTitle(QChar AMark, const QString& AKuerzel);
    void Add(const TQyrFlightRow& ARow, QChar AMark);

    bool HasWeeks() const { return !FWeeks.empty(); }
    const QString& Title() const { return FTitle; }
    // The week keys and airport keys in table order.
    QStringList OrderedWeeks() const;
    QStringList OrderedAirports() const;

    std::unique_ptr<TQyrXlsWorkbook> Build(const QStringList& AFooter) const;

private:
    struct TAirport
    {
        QString Name;
        std::set<QString> Zuschlag;
        std::map<QString, std::set<QString>> Wochen;   // week key → day texts
        int RowCount() const;
        QString Aufpreis() const;
    };

    bool WeekBefore(const QString& AKey1, const QString& AKey2) const;
    void DayRange(const QString& AKey, int& AMin, int& AMax) const;

    QString FVt;
    QString FVtc;
    QString FTitle;
    std::map<QString, TAirport> FAirports;   // name "|" surcharge
    std::map<QString, int> FWeeks;           // week key → season surcharge
    QStringList FNotes;
};

// One row of the bus query; the numbers are already read.
struct TQyrBusRow
{
    QString Jahr;
    QString Monat;
    QString Tag;
    QString Sz;
    int Plz = 0;
    int Cnt = 0;
    QString Hoz;
};

class TQyrBusroutenTabelle
{
public:
    // AZ: days with at most this many bookings get "*"; AMin: days with
    // fewer bookings are left out.
    TQyrBusroutenTabelle(int AZ, int AMin) : FZ(AZ), FMin(AMin) {}

    // A row whose month is outside 1-12 or whose region is outside 0-9 is
    // not taken: the reason, else empty.
    QString Add(const TQyrBusRow& ARow);
    std::unique_ptr<TQyrXlsWorkbook> Build() const;

private:
    struct TDay
    {
        int Plz = 0;
        QString Tag;
        int Count = 0;
    };
    struct TMonth
    {
        QString Jahr;
        QString Monat;
        QString Zuschlag;
        int MinTag = 31;
        std::vector<std::pair<QString, TDay>> Plz;   // "plz - tag"
    };

    int FZ;
    int FMin;
    std::map<QString, TMonth> FMonths;
    std::map<QString, std::array<QString, 3>> FDates;   // jahr monat tag → its parts
    std::array<QString, 10> FStops;
};
