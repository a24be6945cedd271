// The spreadsheet module inside real QyrWorker runs: workbooks written by
// scripts and read back by openpyxl (Debian's python3-openpyxl), load →
// change → save round trips, and the errors of bad files and missing names.

#include "tests/apps/WorkerTestEnv.h"

#include <QFileInfo>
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

// Prints one JSON object per sheet of the workbook: its cells with value,
// type and style, merges, freeze pane, column widths and row heights.
const char* const kDump = R"PY(
import json, sys, datetime, openpyxl
def rgb(color):
    return color.rgb if color is not None and isinstance(color.rgb, str) else None
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None and not c.has_style:
                continue
            if isinstance(v, datetime.datetime):
                v = v.isoformat()
            b = c.border
            cells[c.coordinate] = {
                "v": v, "t": type(c.value).__name__, "fmt": c.number_format,
                "fill": rgb(c.fill.fgColor) if c.fill.fill_type == "solid" else None,
                "b": bool(c.font.b), "i": bool(c.font.i), "u": c.font.u, "s": bool(c.font.strike),
                "fc": rgb(c.font.color),
                "h": c.alignment.horizontal, "va": c.alignment.vertical,
                "borders": [b.top.style, b.left.style, b.right.style, b.bottom.style]}
    out.append({"name": ws.title, "cells": cells,
                "merged": sorted(str(r) for r in ws.merged_cells.ranges),
                "freeze": ws.freeze_panes,
                "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.width},
                "heights": {str(k): d.height for k, d in ws.row_dimensions.items() if d.height}})
print(json.dumps(out))
)PY";

// Fixture for scripts that write and read spreadsheets in a temporary folder. Tests write a script
// with paths from W, run it through RunCode and Env->Run, and then look at the result either with
// Dump, which lets openpyxl read the workbook independently of the module under test, or with
// Bytes for raw content. SetUp has to create Env before Work, since Work lies in its directory.
class WorkerXls : public WorkerRunTest
{
protected:
    void SetUp() override
    {
        const QString why = WorkerEnv::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Env = std::make_unique<WorkerEnv>();
        Work = Env->Dir.filePath(QStringLiteral("work"));
        QDir().mkpath(Work);
    }

    QString RunCode(const QString& ACode, const QProcessEnvironment& AExtra = QProcessEnvironment())
    {
        // The counter is static, so the stored commands get different names across the tests of
        // one process.
        static int n = 0;
        const QString name = QStringLiteral("xls_test_%1").arg(++n);
        QProcessEnvironment env = Env->ProcessEnvironment();
        // Entries of AExtra replace those of the same name in the worker's environment; the
        // default is empty and changes nothing.
        for (const QString& key : AExtra.keys())
            env.insert(key, AExtra.value(key));
        return RunStored(name, ACode, env, 120000);
    }
    QString W(const QString& AName) const { return Work + QLatin1Char('/') + AName; }
    static QByteArray Bytes(const QString& APath)
    {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The sheets of a workbook as openpyxl reads them.
    static QJsonArray Dump(const QString& APath)
    {
        QProcess p;
        // The interpreter is given by its full path, so that PATH cannot pick another Python
        // without openpyxl.
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kDump), APath});
        // The ASSERT macros need a function returning void, so failures are recorded with EXPECT
        // and the method carries on. If the script fails, its output is no valid JSON and the
        // returned array is empty.
        EXPECT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(out).array();
    }

    QString Work;
};

TEST_F(WorkerXls, OpenpyxlReadsTypesFormatsAndLayout)
{
    const QString file = W(QStringLiteral("out.xlsx"));
    // The first sheet covers layout in its first row and value types in its second. The second
    // sheet covers a refused name, the row loop and selecting a row by number. Row and sheet
    // numbers in the script count from 0, so #xls_row n=3 is row 4 in openpyxl's references.
    const QString id = RunCode(
        QStringLiteral("#xls_start\n"
                       "#xls_sheet c=Daten fr=1\n"
                       "#xls_row h=40\n"
                       "#xls_cell z=Kopf cs=3 fs=bu cl=yellow fc=red bt=medium bb=double a=c va=c w=140\n"
                       "#xls_cell z=right a=r va=b bl=none br=none bt=none bb=none\n"
                       "#xls_row\n"
                       "#xls_cell z=12,5 y=curr\n"
                       "#xls_cell z=abc y=int\n"
                       "#xls_cell z=24.12.2026 y=date w=90\n"
                       "#xls_cell z=\"24.12.2026 18:30\" y=datemin\n"
                       "#xls_cell z=\"24.12.2026 18:30:15\" y=datesek fs=is\n"
                       "#xls_cell z=xyz y=date\n"
                       "#xls_cell z=3,14159 y=curr4\n"
                       "#xls_sheet c=\"a/b\"\n"
                       "#xls_row\n#xls_row\n#xls_row\n#xls_row\n"
                       "#xls_looprows m=2 n=ix ern=\"#xls_cell z=$VAR(ix) y=int\"\n"
                       "#xls_row n=3\n"
                       "#xls_cell z=$XLS_COUNT(rows,1)\n"
                       "#xls_stop fn=%1")
            .arg(file));
    // The later checks need the file, so a failed run ends the test here.
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
    // A slash is not permitted in sheet names; it is replaced by an underscore and the change is
    // logged as a warning.
    EXPECT_EQ(Texts(id, QStringLiteral("W")),
              QStringList{QStringLiteral("#xls_sheet - the sheet name \"a/b\" is not allowed in a workbook; the sheet is "
                                         "named \"a_b\"")});
    const QStringList info = Texts(id, QStringLiteral("I"));
    EXPECT_TRUE(info.contains(QStringLiteral("#xls_looprows, Max (2) reached, loop aborted"))) << qPrintable(info.join('\n'));
    // The script does not pass o=N, so the worker reports that it leaves the saved file unopened.
    // The other tests that save successfully pass o=N.
    EXPECT_TRUE(info.contains(QStringLiteral("#xls_stop - %1 not opened: the worker opens no files").arg(file)));

    const QJsonArray sheets = Dump(file);
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject daten = sheets[0].toObject();
    EXPECT_EQ(daten[u"name"].toString(), QStringLiteral("Daten"));
    // fr=1 freezes one row; openpyxl names the first cell that still scrolls, here A2.
    EXPECT_EQ(daten[u"freeze"].toString(), QStringLiteral("A2"));
    // cs=3 spans A to C, so the next cell of the script lands in D1.
    EXPECT_EQ(daten[u"merged"].toArray(), QJsonArray{QStringLiteral("A1:C1")});
    // openpyxl gives widths in characters, the script in pixels. At 7 pixels per character, w=140
    // becomes 20; the tolerance of one pixel allows for rounding.
    EXPECT_NEAR(daten[u"widths"][u"A"].toDouble() * 7, 140, 1);
    EXPECT_NEAR(daten[u"widths"][u"C"].toDouble() * 7, 90, 1);
    // Row heights are stored in points: 40 pixels * 0.75 = 30.
    EXPECT_DOUBLE_EQ(daten[u"heights"][u"1"].toDouble(), 30);

    const QJsonObject cells = daten[u"cells"].toObject();
    const QJsonObject head = cells[u"A1"].toObject();
    EXPECT_EQ(head[u"v"].toString(), QStringLiteral("Kopf"));
    // Colours are read as ARGB, with the opaque alpha FF in front of the RGB value.
    EXPECT_EQ(head[u"fill"].toString(), QStringLiteral("FFFFFF00"));
    EXPECT_EQ(head[u"fc"].toString(), QStringLiteral("FFFF0000"));
    // fs=bu combines two letters, bold and underlined; italic must stay off. The value fs=is on E2
    // gives italic and struck out.
    EXPECT_TRUE(head[u"b"].toBool());
    EXPECT_EQ(head[u"u"].toString(), QStringLiteral("single"));
    EXPECT_FALSE(head[u"i"].toBool());
    EXPECT_EQ(head[u"h"].toString(), QStringLiteral("center"));
    EXPECT_EQ(head[u"va"].toString(), QStringLiteral("center"));
    // The order is top, left, right, bottom, as kDump builds the list. The script sets top and
    // bottom; left and right fall back to thin.
    EXPECT_EQ(head[u"borders"].toArray(),
              (QJsonArray{QStringLiteral("medium"), QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("double")}));
    // The covered cells of the span carry the anchor's borders (openpyxl shows the outer edges).
    EXPECT_EQ(cells[u"C1"][u"borders"].toArray(),
              (QJsonArray{QStringLiteral("medium"), QJsonValue(), QStringLiteral("thin"), QStringLiteral("double")}));
    const QJsonObject right = cells[u"D1"].toObject();
    EXPECT_EQ(right[u"h"].toString(), QStringLiteral("right"));
    EXPECT_TRUE(right[u"va"].isNull());  // bottom is the default and is not written
    // bl, br, bt and bb were all set to none, which has to override the thin default.
    EXPECT_EQ(right[u"borders"].toArray(), (QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()}));
    EXPECT_TRUE(right[u"fill"].isNull());
    EXPECT_EQ(right[u"fc"].toString(), QStringLiteral("FF000000"));

    struct TExpect
    {
        const char* Ref;
        QJsonValue Value;
        const char* Type;
        const char* Format;
    };
    // Values use a decimal comma and German dates. Unusable input does not end the run: "abc" as
    // int becomes 0, and "xyz" as date leaves the cell empty but formatted, so kDump still lists
    // it. For curr4 the stored number itself is rounded, 3.14159 to 3.1416, not just its display.
    const TExpect expected[] = {
        {"A2", 12.5, "float", "0.00"},
        {"B2", 0, "int", "0"},
        {"C2", QStringLiteral("2026-12-24T00:00:00"), "datetime", "dd.mm.yyyy"},
        {"D2", QStringLiteral("2026-12-24T18:30:00"), "datetime", "dd.mm.yyyy hh:mm"},
        {"E2", QStringLiteral("2026-12-24T18:30:15"), "datetime", "dd.mm.yyyy hh:mm:ss"},
        {"F2", QJsonValue(), "NoneType", "dd.mm.yyyy"},
        {"G2", 3.1416, "float", "0.0000"},
    };
    for (const TExpect& e : expected) {
        SCOPED_TRACE(e.Ref);
        const QJsonObject c = cells[QString::fromLatin1(e.Ref)].toObject();
        EXPECT_EQ(c[u"v"], e.Value);
        EXPECT_EQ(c[u"t"].toString(), QString::fromLatin1(e.Type));
        EXPECT_EQ(c[u"fmt"].toString(), QString::fromLatin1(e.Format));
        EXPECT_EQ(c[u"borders"].toArray(),
                  (QJsonArray{QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin")}));
    }
    EXPECT_TRUE(cells[u"E2"][u"i"].toBool());
    EXPECT_TRUE(cells[u"E2"][u"s"].toBool());

    const QJsonObject second = sheets[1].toObject();
    EXPECT_EQ(second[u"name"].toString(), QStringLiteral("a_b"));
    const QJsonObject c2 = second[u"cells"].toObject();
    // The loop puts its index into the first column, 0 in row 1 and 1 in row 2. m=2 stops it
    // there, so A3 has no value.
    EXPECT_EQ(c2[u"A1"][u"v"].toInt(), 0);
    EXPECT_EQ(c2[u"A2"][u"v"].toInt(), 1);
    EXPECT_FALSE(c2.contains(u"A3"));
    // Without y= the cell is stored as text, even when the value looks like a number.
    EXPECT_EQ(c2[u"A4"][u"v"].toString(), QStringLiteral("5"));
    EXPECT_TRUE(second[u"freeze"].isNull());
}

TEST_F(WorkerXls, LoadChangeSaveKeepsTextsNumbersAndDates)
{
    const QString first = W(QStringLiteral("first.xlsx"));
    const QString second = W(QStringLiteral("second.xlsx"));
    const QString csv = W(QStringLiteral("third.csv"));
    // The first run builds the workbook that the second one loads. The text holds an umlaut, an
    // ampersand and angle brackets, which need escaping in the XML of the file.
    QString id = RunCode(QStringLiteral("#xls_start\n#xls_sheet c=Liste\n#xls_row\n#xls_cell z=Name\n#xls_cell z=Betrag\n"
                                        "#xls_cell z=Datum\n#xls_row\n#xls_cell z=\"Müller & Söhne <GmbH>\"\n"
                                        "#xls_cell z=1234,56 y=curr\n#xls_cell z=01.02.2027 y=date\n"
                                        "#xls_stop o=N fn=%1")
                             .arg(first));
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    // Row n=1 is the second row. Its cell 1 is overwritten with 1234, and cell 2, the date, is
    // copied as text through the variable d into a new third row. The result is saved, loaded
    // again and saved as CSV, the format following from the file extension.
    id = RunCode(QStringLiteral("#xls_load fn=%1\n#xls_sheet n=0\n#xls_row n=1\n"
                                "#xls_cell n=1 z=1234 y=int\n#setvar n=d z=$XLS_CELL(2)\n#xls_row\n#xls_cell z=$VAR(d)\n"
                                "#xls_cell z=$XLS_COUNT(sheets)\n"
                                "#xls_stop o=N fn=%2\n"
                                "#xls_load fn=%2\n#xls_sheet n=0\n#xls_stop o=N fn=%3")
                     .arg(first, second, csv));
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    const QJsonObject cells = Dump(second)[0].toObject()[u"cells"].toObject();
    EXPECT_EQ(cells[u"A1"][u"v"].toString(), QStringLiteral("Name"));
    EXPECT_EQ(cells[u"A2"][u"v"].toString(), QStringLiteral("Müller & Söhne <GmbH>"));
    EXPECT_EQ(cells[u"B2"][u"v"].toInt(), 1234);
    // Writing with y=int replaces the old format 0.00 along with the value.
    EXPECT_EQ(cells[u"B2"][u"fmt"].toString(), QStringLiteral("0"));
    EXPECT_EQ(cells[u"C2"][u"v"].toString(), QStringLiteral("2027-02-01T00:00:00"));
    EXPECT_EQ(cells[u"C2"][u"fmt"].toString(), QStringLiteral("dd.mm.yyyy"));
    // $XLS_CELL gives a date as ISO text, without a time when it is midnight, not in the format
    // the cell displays.
    EXPECT_EQ(cells[u"A3"][u"v"].toString(), QStringLiteral("2027-02-01"));
    EXPECT_EQ(cells[u"B3"][u"v"].toString(), QStringLiteral("1"));
    // The first three bytes, the length of a UTF-8 byte order mark, are cut off before comparing.
    // The date in C2 is written as displayed, 01.02.2027. The text 1 in B3 is quoted, while the
    // number 1234 is not.
    EXPECT_EQ(QString::fromUtf8(Bytes(csv).mid(3)),
              QStringLiteral("Name;Betrag;Datum\r\nMüller & Söhne <GmbH>;1234;01.02.2027\r\n2027-02-01;\"1\"\r\n"));
}

TEST_F(WorkerXls, WorkbookOfOpenpyxlLoadedChangedAndSaved)
{
    const QString in = W(QStringLiteral("py.xlsx"));
    const QString out = W(QStringLiteral("py_out.xlsx"));
    QProcess p;
    // The input comes from openpyxl, so loading is tested on a file the module did not write
    // itself. The time 02:30 on 29 March 2026 does not exist in German local time, where clocks
    // jump from 2 to 3 that night; a conversion through local time could shift it.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, datetime, openpyxl\n"
                            "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Umsatz'\n"
                            "ws.append(['Kunde', 'Betrag', 'Am'])\n"
                            "ws.append(['Öztürk', 99.95, datetime.datetime(2026, 3, 29, 2, 30)])\n"
                            "ws['B2'].number_format = '#,##0.00'\n"
                            "ws['D2'] = '=B2*2'\n"
                            "wb.create_sheet('Leer')\n"
                            "wb.save(sys.argv[1])\n"),
             in});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Cell 0 is read and rewritten in the same line, so the old text has to be fetched before the
    // new one is stored. Cell 4 is column E, behind the formula in D.
    const QString id = RunCode(QStringLiteral("#xls_load fn=%1\n#xls_sheet n=0\n#xls_row n=1\n"
                                              "#xls_cell n=0 z=\"$XLS_CELL(0) GmbH\"\n"
                                              "#xls_cell n=4 z=$XLS_CELL(2)\n"
                                              "#xls_stop o=N fn=%2")
                                   .arg(in, out));
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    const QJsonArray sheets = Dump(out);
    ASSERT_EQ(sheets.size(), 2);
    // The sheet without content has to survive loading and saving.
    EXPECT_EQ(sheets[1].toObject()[u"name"].toString(), QStringLiteral("Leer"));
    const QJsonObject cells = sheets[0].toObject()[u"cells"].toObject();
    EXPECT_EQ(cells[u"A1"][u"v"].toString(), QStringLiteral("Kunde"));
    EXPECT_EQ(cells[u"A2"][u"v"].toString(), QStringLiteral("Öztürk GmbH"));
    EXPECT_DOUBLE_EQ(cells[u"B2"][u"v"].toDouble(), 99.95);
    // The script does not touch B2, so its number format must come through unchanged.
    EXPECT_EQ(cells[u"B2"][u"fmt"].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(cells[u"C2"][u"v"].toString(), QStringLiteral("2026-03-29T02:30:00"));
    EXPECT_EQ(cells[u"C2"][u"t"].toString(), QStringLiteral("datetime"));
    // The copy in E2 is text; since the time is not midnight, it is included.
    EXPECT_EQ(cells[u"E2"][u"v"].toString(), QStringLiteral("2026-03-29 02:30:00"));
    // A formula without a cached value (openpyxl computes none) stays empty.
    EXPECT_FALSE(cells.contains(u"D2"));
}

TEST_F(WorkerXls, GermanLocaleOfTheProcessWritesNumbersWithAPoint)
{
    // A German locale of our own, as a service may run under LANG=de_DE.UTF-8.
    const QString locales = Env->Dir.filePath(QStringLiteral("locales"));
    QDir().mkpath(locales);
    QProcess def;
    def.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                            QStringLiteral("UTF-8"), locales + QStringLiteral("/de_DE.UTF-8")});
    // Success is judged by whether the locale exists afterwards, not by the exit code of
    // localedef.
    if (!def.waitForFinished(60000) || def.exitStatus() != QProcess::NormalExit ||
        !QFileInfo::exists(locales + QStringLiteral("/de_DE.UTF-8")))
        GTEST_SKIP() << "localedef cannot make a German locale here";
    QProcessEnvironment german;
    // LOCPATH makes glibc look for locales in the temporary folder, and LC_ALL takes precedence
    // over LANG and the single LC_ variables. Both go to the worker alone; the test process keeps
    // its own locale.
    german.insert(QStringLiteral("LOCPATH"), locales);
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const QString file = W(QStringLiteral("de.xlsx"));
    const QString id = RunCode(
        QStringLiteral("#xls_start\n#xls_sheet c=T\n#xls_row h=21\n#xls_cell z=12,5 y=curr w=78\n#xls_stop o=N fn=%1")
            .arg(file),
        german);
    ASSERT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    const QJsonObject sheet = Dump(file)[0].toObject();
    // The three numbers have fractions on purpose, since a comma from the locale would show there:
    // the value 12.5, the width 78 / 7 = about 11.14, and the height 21 * 0.75 = 15.75 points.
    EXPECT_DOUBLE_EQ(sheet[u"cells"][u"A1"][u"v"].toDouble(), 12.5);
    EXPECT_NEAR(sheet[u"widths"][u"A"].toDouble() * 7, 78, 1);
    EXPECT_DOUBLE_EQ(sheet[u"heights"][u"1"].toDouble(), 15.75);
}

TEST_F(WorkerXls, BadFilesAndMissingNamesEndTheRun)
{
    const QString existing = W(QStringLiteral("keep.xlsx"));
    const QString corrupt = W(QStringLiteral("corrupt.xlsx"));
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes begin like a ZIP entry, but the archive directory is missing, so the file has to
    // fail when opened as an archive.
    f.write("PK\x03\x04 truncated");
    f.close();
    QFile keep(existing);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep me");
    keep.close();

    struct TCase
    {
        QString Code;
        QString Error;
    };
    // No new file can be created directly in /proc, even by root, so the write error does not
    // depend on the user running the test. The process id keeps the name unique, and the expected
    // text stops before it.
    const TCase cases[] = {
        {QStringLiteral("#xls_start\n#xls_stop"), QStringLiteral("#xls_stop - no file name (fn): no save dialog can be shown here")},
        {QStringLiteral("#xls_load"), QStringLiteral("#xls_load - no file name (fn): no open dialog can be shown here")},
        {QStringLiteral("#xls_load fn=") + corrupt, QStringLiteral("#xls_load - cannot read %1: not a readable ZIP archive").arg(corrupt)},
        {QStringLiteral("#xls_start\n#xls_stop fn=/proc/qyr_%1.xlsx").arg(QCoreApplication::applicationPid()),
         QStringLiteral("#xls_stop - cannot write /proc/qyr_")},
        {QStringLiteral("#xls_start\n#xls_stop fn=%1/keep.xls").arg(Work),
         QStringLiteral("#xls_stop - unsupported spreadsheet format: xls (%1/keep.xls)").arg(Work)},
        {QStringLiteral("#xls_cell z=1"), QStringLiteral("#xls_cell - no workbook open")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        const QString id = RunCode(c.Code);
        EXPECT_EQ(Env->Run(id).Status, 5);
        const QStringList errors = Texts(id, QStringLiteral("E"));
        ASSERT_FALSE(errors.isEmpty()) << qPrintable(Output);
        // The first error is the one compared, and a part of its text is enough.
        EXPECT_TRUE(errors.first().contains(c.Error)) << errors.first().toStdString();
    }
    // One case saves to keep.xls in the same folder. Refusing that format must not lead to the
    // file being written under the similar name keep.xlsx.
    EXPECT_EQ(Bytes(existing), QByteArray("keep me"));
}

}  // namespace
