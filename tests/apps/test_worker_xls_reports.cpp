// The fixed customer reports #zorv_flugtabelle and #zorv_busrouten_print in
// real QyrWorker runs on SQLite, read back with openpyxl.

#include "tests/apps/WorkerTestEnv.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// One JSON object: cell values (dates as ISO text), fills of the filled
// cells, bold flags, merges and row heights of the first sheet.
const char* const kDump = R"PY(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells, fills, bold, fmt, borders = {}, {}, {}, {}, {}
for row in ws.iter_rows():
    for c in row:
        v = c.value
        if isinstance(v, datetime.datetime):
            v = v.isoformat()
        if v is not None:
            cells[c.coordinate] = v
            fmt[c.coordinate] = c.number_format
        if c.fill.fill_type == "solid":
            fills[c.coordinate] = c.fill.fgColor.rgb
        if c.font.b:
            bold[c.coordinate] = True
        if c.border.top.style:
            borders[c.coordinate] = c.border.top.style
print(json.dumps({"title": ws.title, "cells": cells, "fills": fills, "bold": bold, "fmt": fmt, "borders": borders,
                  "merged": sorted(str(r) for r in ws.merged_cells.ranges),
                  "heights": {str(k): d.height for k, d in ws.row_dimensions.items() if d.height}}))
)PY";

// Flights stored under kA belong to the first table (kid), those under kK to the second (kid_kg).
// Both ids have 38 characters, braces included, which keeps them clear of the rule that skips a
// kid shorter than 31.
const QString kA = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
const QString kK = QStringLiteral("{99999999-8888-7777-6666-555555555555}");
// No test stores a flight under this id, so the flight query finds no rows for it.
const QString kEmpty = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// A test first inserts its rows, then stores a script with RunCode(), executes it with Env->Run()
// and only afterwards looks at the log through Texts() and at the workbook through Dump(). Every
// report file is directed into Work, which lets WorkFiles() show both the expected output and
// anything left behind.
class WorkerXlsReports : public WorkerRunTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP() returns from SetUp() and the test body is then not run, so nothing later
        // has to cope with an Env that was not created here.
        const QString why = WorkerEnv::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Env = std::make_unique<WorkerEnv>();
        // WorkFiles() lists this subfolder alone, so other files directly in Env->Dir do not count
        // as leftovers.
        Work = Env->Dir.filePath(QStringLiteral("work"));
        QDir().mkpath(Work);
        Env->Exec(QStringLiteral("create table xr_jahr (xr_jahr_id varchar(40), kuerzel varchar(20))"));
        // The two short names come back in cell A1 of the flight table: "A24 / K24" with both ids,
        // " / K24" when the first one is skipped.
        Env->Exec(QStringLiteral("insert into xr_jahr values (?, 'A24'), (?, 'K24')"), {kA, kK});
        // Dates and numbers are stored as text, which lets tests insert values such as "kein
        // Datum" or "zehn" and leaves the parsing to the report.
        Env->Exec(QStringLiteral("create table flug (kid varchar(40), name varchar(40), flh_zuschlag varchar(10), "
                                 "ft varchar(10), soz_text varchar(40), soz_wert varchar(10), saison_zuschlag varchar(10))"));
        Env->Exec(QStringLiteral("create table bus (jahr varchar(2), monat varchar(2), tag varchar(2), sz varchar(10), "
                                 "plz varchar(2), cnt varchar(5), hoz varchar(100))"));
    }

    // soz_wert follows from ASozText: any text brings the value -50, an empty one a null string.
    // "Frühbucher" therefore ends up as the note "(1) -50 - Frühbucher".
    void Flight(const QString& AKid, const char* AName, const char* AZuschlag, const char* AFt,
                const char* ASozText = "", const char* ASaison = "10")
    {
        Env->Exec(QStringLiteral("insert into flug values (?, ?, ?, ?, ?, ?, ?)"),
                  {AKid, QString::fromUtf8(AName), QString::fromUtf8(AZuschlag), QString::fromUtf8(AFt),
                   QString::fromUtf8(ASozText), *ASozText ? QStringLiteral("-50") : QString(),
                   QString::fromUtf8(ASaison)});
    }
    void Bus(const char* AJahr, const char* AMonat, const char* ATag, const char* ASz, const char* APlz, const char* ACnt,
             const char* AHoz)
    {
        // The insert names no columns, so this list has to keep the column order of the bus table.
        QVariantList values;
        for (const char* v : {AJahr, AMonat, ATag, ASz, APlz, ACnt, AHoz})
            values << QString::fromUtf8(v);
        Env->Exec(QStringLiteral("insert into bus values (?, ?, ?, ?, ?, ?, ?)"), values);
    }

    QString RunCode(const QString& ACode)
    {
        // The static counter runs on across all tests in the process, so stored names (report_1,
        // report_2, ...) do not repeat within it.
        static int n = 0;
        const QString name = QStringLiteral("report_%1").arg(++n);
        return RunStored(name, ACode, Env->ProcessEnvironment(), 120000);
    }
    QString W(const QString& AName) const { return Work + QLatin1Char('/') + AName; }
    QString FlightScript(const QString& AKid, const QString& AKidKg, const QString& AFile) const
    {
        // One select serves both tables: :kid stays in the text as a placeholder, since arg()
        // replaces only %1 to %3. Passing all three values in one arg() call keeps a % sequence
        // inside one value from being replaced by the next. z2 is quoted because it contains a
        // blank.
        return QStringLiteral("#sql select name, flh_zuschlag, ft, soz_text, soz_wert, saison_zuschlag from flug "
                              "where kid = :kid order by ft\n"
                              "#zorv_flugtabelle kid=%1 kid_kg=%2 vt=67 z1=Erste z2=\"Zweite Zeile\" z3=Dritte "
                              "fn=%3 cnd=N")
            .arg(AKid, AKidKg, AFile);
    }
    // Reads a finished workbook by running kDump in Python. After a failure the returned object is
    // empty, so lookups give empty strings and false; checks that a cell is absent would then
    // pass, and the expectations in here are what report the problem.
    static QJsonObject Dump(const QString& APath)
    {
        QProcess p;
        // With -c the script text takes the place of a file, so the path arrives as sys.argv[1].
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kDump), APath});
        EXPECT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(out).object();
    }
    // Only the named file is in the work folder: no temporary leftovers.
    QStringList WorkFiles() const { return QDir(Work).entryList(QDir::Files | QDir::Hidden); }

    QString Work;
};

TEST_F(WorkerXlsReports, FlightTableLayoutOrderingNotesAndMarks)
{
    // München: a special offer twice (one note), two days in week 2 (two rows).
    Flight(kA, "M\xc3\xbcnchen", "0", "07.05.2024", "Fr\xc3\xbc" "hbucher");
    Flight(kA, "M\xc3\xbcnchen", "0", "08.05.2024");
    Flight(kA, "M\xc3\xbcnchen", "0", "14.05.2024", "Fr\xc3\xbc" "hbucher", "20");
    // Frankfurt with two surcharges: two blocks, the cheaper first; 11.05. is a Saturday.
    Flight(kA, "Frankfurt", "99", "10.05.2024");
    // 11 May 2024 is a Saturday and is expected as "11*", while Friday the 10th stays "10". The
    // next row has no readable date: it must neither end the run nor add a cell.
    Flight(kA, "Frankfurt", "49", "11.05.2024");
    Flight(kA, "Frankfurt", "49", "kein Datum");
    // The second table's week 2 ends (06.) before the first table's starts (08.).
    Flight(kK, "Frankfurt", "49", "06.05.2024");
    const QString file = W(QStringLiteral("flug.xlsx"));
    const QString id = RunCode(FlightScript(kA, kK, file));
    // Status 7 is the expected end of a successful run, 5 that of a failed one. ASSERT stops here
    // because there would be no workbook worth reading.
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
    EXPECT_TRUE(Texts(id, QStringLiteral("I"))
                    .contains(QStringLiteral("#zorv_flugtabelle - %1 not opened: the worker opens no files").arg(file)));

    const QJsonObject sheet = Dump(file);
    EXPECT_EQ(sheet[u"title"].toString(), QStringLiteral("Tabelle"));
    const QJsonObject cells = sheet[u"cells"].toObject();
    const QJsonObject fills = sheet[u"fills"].toObject();
    // Blocks are expected in the order 0, 49, 99 euros. München needs two rows because the 7th and
    // 8th fall into the same week column D; the 14th goes to E. In row 8 the surcharge 10 covers C
    // and D, and 20 stands under E.
    const std::pair<const char*, const char*> expected[] = {
        {"A1", "A24 / K24"},
        {"A3", "Flughafen"}, {"B3", "Aufpreis"}, {"C3", "Mai 24"},
        {"A4", "M\xc3\xbcnchen"}, {"B4", "\xe2\x82\xac 0"}, {"D4", "07 (1)"}, {"E4", "14 (1)"},
        {"D5", "08"},
        {"A6", "Frankfurt"}, {"B6", "\xe2\x82\xac 49"}, {"C6", "06"}, {"D6", "11*"},
        {"A7", "Frankfurt"}, {"B7", "\xe2\x82\xac 99"}, {"D7", "10"},
        {"A8", "Saisonzuschlag"}, {"C8", "10"}, {"E8", "20"},
        {"A9", "Erste"}, {"A10", "Zweite Zeile"}, {"A11", "Dritte"},
        {"A12", "(1) -50 - Fr\xc3\xbchbucher"},
    };
    // toString() gives an empty string for a JSON number, so a match also proves that values such
    // as "10" are stored as text cells.
    for (const auto& [ref, value] : expected)
        EXPECT_EQ(cells[QString::fromLatin1(ref)].toString(), QString::fromUtf8(value)) << ref;
    // A second note would land in row 13, so its absence shows that the offer used on the 7th and
    // 14th was listed once.
    EXPECT_FALSE(cells.contains(u"A13"));
    EXPECT_FALSE(cells.contains(u"F3"));
    // Weeks: 2K, 2A, 3A; the "K" column is yellow, the others white.
    EXPECT_EQ(fills[u"C4"].toString(), QStringLiteral("FFFFFF00"));
    EXPECT_EQ(fills[u"C6"].toString(), QStringLiteral("FFFFFF00"));
    EXPECT_EQ(fills[u"D6"].toString(), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(fills[u"A8"].toString(), QStringLiteral("FFF0F0F0"));
    EXPECT_TRUE(sheet[u"bold"][u"D4"].toBool());
    // kDump records bold cells only; a missing entry reads as false.
    EXPECT_FALSE(sheet[u"bold"][u"A1"].toBool());
    EXPECT_EQ(sheet[u"borders"][u"E4"].toString(), QStringLiteral("medium"));
    // C8:D8 is merged because both week 2 columns carry the surcharge 10. A4:A5 and B4:B5 span the
    // two München rows.
    const QJsonArray merged = sheet[u"merged"].toArray();
    for (const char* range : {"C3:E3", "A4:A5", "B4:B5", "C8:D8", "A9:U9", "A12:U12"})
        EXPECT_TRUE(merged.contains(QString::fromLatin1(range))) << range;
    EXPECT_DOUBLE_EQ(sheet[u"heights"][u"3"].toDouble(), 30);
    EXPECT_EQ(WorkFiles(), QStringList{QStringLiteral("flug.xlsx")});
}

TEST_F(WorkerXlsReports, FlightTableOfTheSecondTableAloneAndWithoutWeeks)
{
    Flight(kA, "Frankfurt", "0", "08.05.2024");
    Flight(kK, "Frankfurt", "49", "06.05.2024");
    const QString file = W(QStringLiteral("k.xlsx"));
    // kid shorter than 31 characters: the first table is skipped.
    const QString id = RunCode(FlightScript(QStringLiteral("kurz"), kK, file));
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    const QJsonObject sheet = Dump(file);
    const QJsonObject cells = sheet[u"cells"].toObject();
    // The part before the slash is empty because the first table was skipped; only kK's single
    // week remains, in column C.
    EXPECT_EQ(cells[u"A1"].toString(), QStringLiteral(" / K24"));
    EXPECT_EQ(cells[u"B4"].toString(), QString::fromUtf8("\xe2\x82\xac 49"));
    EXPECT_EQ(cells[u"C4"].toString(), QStringLiteral("06"));
    EXPECT_FALSE(cells.contains(u"D3"));
    EXPECT_EQ(cells[u"A5"].toString(), QStringLiteral("Saisonzuschlag")) << "one airport block only";
    EXPECT_EQ(sheet[u"fills"][u"C4"].toString(), QStringLiteral("FFFFFF00"));

    const QString none = W(QStringLiteral("none.xlsx"));
    // Neither id leads to a flight here, so there is no week to lay out. The run must end with
    // exactly this one error and leave no file.
    const QString id2 = RunCode(FlightScript(kEmpty, QString(), none));
    EXPECT_EQ(Env->Run(id2).Status, 5);
    EXPECT_EQ(Texts(id2, QStringLiteral("E")),
              QStringList{QStringLiteral("Error: Keine Wochen... sind denn die Flugkontingente korrekt angelegt?")});
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(WorkerXlsReports, BusTableDaysMarksAndSkippedRows)
{
    // The rows differ in cnt to reach each outcome under z=5 and min=3: cnt 2 gets no day cell,
    // cnt 5 gets a star ("10*"), and 7, 8 and 9 appear plain.
    Bus("24", "05", "10", "0", "3", "5", "Kassel, Fulda");
    Bus("24", "05", "03", "0", "3", "2", "Kassel");
    Bus("24", "05", "17", "0", "3", "9", "G\xc3\xb6ttingen");
    Bus("24", "05", "10", "0", "5", "7", "Hanau");
    Bus("24", "06", "01", "25", "3", "8", "Kassel");
    Bus("24", "13", "01", "0", "3", "8", "Nirgends");
    const QString file = W(QStringLiteral("bus.xlsx"));
    const QString id = RunCode(QStringLiteral("#sql select * from bus\n#zorv_busrouten_print z=5 min=3 fn=%1").arg(file));
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
    // Rows are counted from 1 in query order, so the sixth insert is row 6. A bad month costs only
    // that row and a warning; the run still succeeds.
    EXPECT_EQ(Texts(id, QStringLiteral("W")),
              QStringList{QStringLiteral("#zorv_busrouten_print - row 6 skipped: month 13 is outside 1 to 12")});

    const QJsonObject sheet = Dump(file);
    const QJsonObject cells = sheet[u"cells"].toObject();
    // A PLZ digit n sits in row n + 2, so 3 is in row 5 and 5 in row 7, and the surcharge line
    // follows in row 12. Stops are joined without repeats. The date list from row 15 includes 3
    // May, although its cnt of 2 kept it out of the grid.
    const std::pair<const char*, const char*> expected[] = {
        {"A1", "Reisemonat"}, {"B1", "Halteortzuschlag"}, {"C1", "Mai 24"}, {"E1", "Juni 24"},
        {"A2", "PLZ 0"},
        {"A5", "PLZ 3"}, {"B5", "Kassel, Fulda, G\xc3\xb6ttingen"}, {"C5", "10*"}, {"D5", "17"}, {"E5", "01"},
        {"A7", "PLZ 5"}, {"B7", "Hanau"}, {"C7", "10"},
        {"A12", "Saisonzuschlag [\xe2\x82\xac]"}, {"C12", "0"}, {"E12", "25"},
        {"A15", "2024-05-03T00:00:00"}, {"A16", "2024-05-10T00:00:00"}, {"A17", "2024-05-17T00:00:00"},
        {"A18", "2024-06-01T00:00:00"},
    };
    for (const auto& [ref, value] : expected)
        EXPECT_EQ(cells[QString::fromLatin1(ref)].toString(), QString::fromUtf8(value)) << ref;
    // May is two columns wide because PLZ 3 has two days in it; PLZ 5 has one, so D7 holds no
    // value but still carries the border.
    EXPECT_FALSE(cells.contains(u"D7")) << "padding cells are empty";
    EXPECT_FALSE(cells.contains(u"A13"));
    // 10 May occurs in two rows but is listed once, which leaves four dates in rows 15 to 18.
    EXPECT_FALSE(cells.contains(u"A19"));
    EXPECT_EQ(sheet[u"fmt"][u"A15"].toString(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(sheet[u"borders"][u"D7"].toString(), QStringLiteral("medium"));
    EXPECT_FALSE(sheet[u"borders"].toObject().contains(u"A15"));
    const QJsonArray merged = sheet[u"merged"].toArray();
    EXPECT_TRUE(merged.contains(QStringLiteral("C1:D1")));
    EXPECT_TRUE(merged.contains(QStringLiteral("C12:D12")));
}

TEST_F(WorkerXlsReports, BadInputEndsWithAnErrorAndWritesNothing)
{
    // One unreadable number in each table is enough: both are met in row 1 of their query.
    Flight(kA, "Frankfurt", "0", "08.05.2024", "", "zehn");
    Bus("24", "05", "10", "0", "3", "viele", "Kassel");
    const QString file = W(QStringLiteral("out.xlsx"));
    // Error is compared as a prefix. The last two entries stop after the command name because the
    // rest of the message is not fixed here. The final query matches no row, so the unreadable cnt
    // cannot end the run before the missing folder matters.
    const struct
    {
        QString Code;
        QString Error;
    } cases[] = {
        {QStringLiteral("#zorv_flugtabelle kid=%1 fn=%2").arg(kA, file),
         QStringLiteral("#zorv_flugtabelle - SQL buffer 1 is empty: the report has no query (#sql lines first)")},
        {QStringLiteral("#sql select * from bus\n#zorv_busrouten_print"),
         QStringLiteral("#zorv_busrouten_print - no file name (fn): no save dialog can be shown here")},
        {FlightScript(kA, QString(), file),
         QStringLiteral("#zorv_flugtabelle - row 1: saison_zuschlag \"zehn\" is not a whole number")},
        {QStringLiteral("#sql select * from bus\n#zorv_busrouten_print fn=%1").arg(file),
         QStringLiteral("#zorv_busrouten_print - row 1: cnt \"viele\" is not a whole number")},
        {QStringLiteral("#sql select * from keine_tabelle\n#zorv_busrouten_print fn=%1").arg(file),
         QStringLiteral("#zorv_busrouten_print - ")},
        {QStringLiteral("#sql select * from bus where cnt = '1'\n#zorv_busrouten_print fn=%1").arg(W("no/dir/b.xlsx")),
         QStringLiteral("#zorv_busrouten_print - ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        const QString id = RunCode(c.Code);
        EXPECT_EQ(Env->Run(id).Status, 5);
        const QStringList errors = Texts(id, QStringLiteral("E"));
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.first().startsWith(c.Error)) << qPrintable(errors.first());
        // All cases share one folder, so a file left by an earlier case would also show up in the
        // later ones.
        EXPECT_TRUE(WorkFiles().isEmpty()) << qPrintable(WorkFiles().join(' '));
    }
}

}  // namespace
