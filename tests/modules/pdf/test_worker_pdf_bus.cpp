// The seat plans #pdf_bus, #pdf_vbus and #pdf_vbus_namen in real QyrWorker
// runs on SQLite: positions and text sizes read back with pdftotext -bbox,
// seat colours sampled from a page that pdftoppm renders.
// QYR_TEST_KEEP=<folder> keeps the documents there for a look.

#include "tests/apps/WorkerTestEnv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// An A4 page is 595 points wide and 210 mm across, so 20 mm come to about 56.67 points. The same
// factor serves the word boxes, which are in points, and the rendered page, which has one pixel
// per point.
constexpr double kMm = 595.0 / 210.0;   // points per millimetre, portrait

// Writes solid-colour PNG files: path r g b ...
const char* const kPng = R"PY(
import sys, zlib, struct
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
args = sys.argv[1:]
for i in range(0, len(args), 4):
    rgb = bytes(int(v) for v in args[i + 1:i + 4])
    raw = b''.join(b'\x00' + rgb * 16 for _ in range(16))
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 2, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    open(args[i], 'wb').write(data)
)PY";

// One word as pdftotext reports it, its box in points with y growing downwards from the top of the
// page. Pages count from 1, so a default TWord with page 0 can stand for "not found".
struct TWord
{
    int Page = 0;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    QString Text;
};

// Exit code and start failure are not reported: a tool that prints nothing yields an empty array,
// which callers notice as an empty word list or a zero page width.
QByteArray Tool(const QString& AName, const QStringList& AArgs)
{
    QProcess p;
    p.start(AName, AArgs);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Each test gets its own environment, seat table and icon folder. A test fills the table with Seat
// or Coach, runs the code with Run or RunOk, then reads the PDF back through Words or Render.
class WorkerPdfBus : public WorkerRunTest
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before Env exists, yet gtest still calls TearDown, which therefore
        // has to cope with a null Env.
        for (const char* tool : {"pdftotext", "pdftoppm"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        Env = std::make_unique<WorkerEnv>();
        Work = Env->Dir.filePath(QStringLiteral("work"));
        QDir().mkpath(Work);
        // Seat inserts without naming columns, so the order here must match the order in which it
        // binds its values. SQLite also lets the real column preis hold text that is no number,
        // which the bad input test uses.
        Env->Exec(QStringLiteral("create table sitz (bus varchar(10), reihe varchar(5), spalte varchar(2), "
                                 "status varchar(2), ausrichtung varchar(2), preis real, vorname varchar(20), "
                                 "nachname varchar(20), rz varchar(5))"));
        // The default icon folder; the toilet pictogram is missing on purpose.
        const QString icons = Env->Root() + QStringLiteral("/icons/");
        QDir().mkpath(icons);
        // With -c, Python puts "-c" itself into argv[0], so the script's groups of four start at
        // argv[1].
        QStringList args{QStringLiteral("-c"), QString::fromLatin1(kPng)};
        // Splitting the colour at the blanks adds three arguments to the path, the four per icon
        // that the script steps through. "200 0 0" is the 0xC80000 that the colour test looks for
        // later.
        for (const auto& [name, rgb] : {std::pair{"Icon_nicht-reservierbar.png", "200 0 0"},
                                        std::pair{"Icon_fahrer.png", "40 40 40"},
                                        std::pair{"Icon_reiseleiter.png", "0 120 0"},
                                        std::pair{"Icon_treppe_L.png", "120 80 0"},
                                        std::pair{"Icon_kueche.png", "0 0 160"}})
            args << icons + QString::fromLatin1(name) << QString::fromLatin1(rgb).split(u' ');
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), args);
        p.waitForFinished(30000);
        // A fatal failure in SetUp keeps the test body from running, so no plan is judged without
        // its icons.
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        const QString keep = qEnvironmentVariable("QYR_TEST_KEEP");
        if (keep.isEmpty() || !Env)
            return;
        QDir().mkpath(keep);
        // QFile::copy does not replace an existing file, so a document already in the folder under
        // the same name stays as it was.
        for (const QString& f : QDir(Work).entryList({QStringLiteral("*.pdf")}, QDir::Files))
            QFile::copy(Work + u'/' + f, keep + u'/' + f);
    }

    // The row is a string and not an int so that a test can store one that is no number, such as
    // "zwei". The texts left at their defaults go in as empty strings, not as NULL.
    void Seat(const char* ABus, const QString& AReihe, const char* ASpalte, const char* AStatus,
              const char* AAusrichtung, double APreis, const char* AVorname = "", const char* ANachname = "",
              const char* ARz = "")
    {
        QVariantList values{QString::fromLatin1(ABus), AReihe};
        for (const char* v : {ASpalte, AStatus, AAusrichtung})
            values << QString::fromUtf8(v);
        values << APreis;
        for (const char* v : {AVorname, ANachname, ARz})
            values << QString::fromUtf8(v);
        Env->Exec(QStringLiteral("insert into sitz values (?, ?, ?, ?, ?, ?, ?, ?, ?)"), values);
    }
    // A coach of ARows rows, each with a bookable seat at A.
    void Coach(const char* ABus, int ARows)
    {
        // Rows count from 0, so a coach of 12 has rows 0 to 11, and a plan shows a single "0A"
        // label for it.
        for (int r = 0; r < ARows; ++r)
            Seat(ABus, QString::number(r), "A", "R", "H", 39);
    }

    QString Run(const QString& ACode)
    {
        // The counter gives every run of a test its own stored name, bus_1, bus_2 and so on, which
        // the loop over the bad cases needs.
        const QString name = QStringLiteral("bus_%1").arg(++Runs);
        return RunStored(name, ACode, Env->ProcessEnvironment(), 120000);
    }
    QString RunOk(const QString& ACode)
    {
        const QString id = Run(ACode);
        // A run that goes through must end with status 7. This is an EXPECT, so the id still comes
        // back and the test goes on; the run's error texts and the worker's output go into the
        // failure message.
        EXPECT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
        return id;
    }
    QString W(const QString& AName) const { return Work + QLatin1Char('/') + AName; }
    static std::vector<TWord> Words(const QString& AFile)
    {
        std::vector<TWord> words;
        const QString html =
            QString::fromUtf8(Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), AFile, QStringLiteral("-")}));
        // The pattern matches either the start of a page or a whole word, so one pass sees both in
        // document order. The word's text stays as it stands in the HTML, with entities undecoded.
        static const QRegularExpression re(QStringLiteral(
            "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        int page = 0;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            // A page tag fills none of the groups. It only raises the counter, and the words after
            // it belong to that page until the next tag.
            if (m.captured(0).startsWith(QLatin1String("<page"))) {
                ++page;
                continue;
            }
            words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5)});
        }
        return words;
    }
    // The comparison is exact, including case, and the matches keep the order of pdftotext. Tests
    // index the result by plan and rely on that order.
    static std::vector<TWord> All(const std::vector<TWord>& AWords, const QString& AText)
    {
        std::vector<TWord> found;
        for (const TWord& w : AWords)
            if (w.Text == AText)
                found.push_back(w);
        return found;
    }
    // The first page at 72 dpi (one pixel per point), as RGB bytes.
    struct TPixels
    {
        int Width = 0, Height = 0;
        QByteArray Data;
        // Coordinates are points from the upper left corner, cut down to whole pixels. A point off
        // the page returns 0xFFFFFFFF, which no pixel can equal since a colour uses only the lower
        // 24 bits; white is 0xFFFFFF.
        uint32_t At(double AX, double AY) const
        {
            const int x = static_cast<int>(AX), y = static_cast<int>(AY);
            if (x < 0 || y < 0 || x >= Width || y >= Height)
                return 0xFFFFFFFFu;
            // Three bytes per pixel, row after row: on a page 595 wide, pixel (2, 1) starts at
            // (595 + 2) * 3 = 1791. The cast to uchar keeps bytes above 127 from turning negative
            // where char is signed.
            const auto* p = reinterpret_cast<const uchar*>(Data.constData()) + (static_cast<qsizetype>(y) * Width + x) * 3;
            return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    };
    static TPixels Render(const QString& AFile)
    {
        TPixels px;
        // Without an output name pdftoppm writes the image to standard output, where Tool collects
        // it.
        const QByteArray ppm = Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                                                 QStringLiteral("-f"), QStringLiteral("1"),
                                                                 QStringLiteral("-l"), QStringLiteral("1"), AFile});
        // P6, width, height, maxval, each followed by one blank.
        QList<QByteArray> head;
        qsizetype pos = 0;
        // For "P6\n595 842\n255\n" the nearer of blank and newline ends each of the first three
        // fields, and a newline ends the fourth. Reading must stop after four, because pixel bytes
        // can have the values of a blank or a newline too.
        while (head.size() < 4 && pos < ppm.size()) {
            const qsizetype end = ppm.indexOf(head.size() < 3 ? ' ' : '\n', pos);
            const qsizetype nl = ppm.indexOf('\n', pos);
            const qsizetype stop = (end < 0 || (nl >= 0 && nl < end)) ? nl : end;
            if (stop < 0)
                break;
            head << ppm.mid(pos, stop - pos);
            pos = stop + 1;
        }
        // An incomplete or different header leaves the size at 0 x 0. Tests check Width first,
        // since At would otherwise answer every point with the off-page value.
        if (head.size() == 4 && head[0] == "P6") {
            px.Width = head[1].toInt();
            px.Height = head[2].toInt();
            px.Data = ppm.mid(pos);
        }
        return px;
    }

    QString Work;
    int Runs = 0;
};

// The bus= of the plan command that follows fills :bus, so one text serves every coach. Ordering
// by rowid keeps the order of insertion, on which the row numbers in messages depend. The closing
// newline puts the next command on its own line.
const QString kSql = QStringLiteral("#sql select * from sitz where bus = :bus order by rowid\n");

TEST_F(WorkerPdfBus, HorizontalPlanScaleOfShortAndLongCoaches)
{
    Coach("c12", 12);
    Coach("c15", 15);
    Coach("c18", 18);
    const QString file = W(QStringLiteral("bus.pdf"));
    RunOk(QStringLiteral("#pdf_start fn=%1\n").arg(file) + kSql + QStringLiteral("#pdf_bus bus=c12\n") + kSql +
          QStringLiteral("#pdf_bus bus=c15\n") + kSql + QStringLiteral("#pdf_bus bus=c18\n#pdf_stop"));
    const auto words = Words(file);
    const auto front = All(words, QStringLiteral("0A"));
    // One label per plan; the fatal check protects the indexing below.
    ASSERT_EQ(front.size(), 3u);
    // Row 0 is nearest the front: its label starts 80 units behind the front edge.
    const double left = 18 * kMm;
    // With 18 mm = 51 and 15 mm = 42.5 points this is 501.5 / 1900, about 0.264 points per unit.
    // Row 0 of the 12-row coach then starts at 51 + 1360 * 0.264, about 410 points, and that of
    // the 15-row coach at about 505.
    const double scale = (595 - left - 15 * kMm) / (15 * 120 + 100);
    EXPECT_NEAR(front[0].XMin, left + (12 * 120 - 80) * scale, 0.6);
    EXPECT_NEAR(front[1].XMin, left + (15 * 120 - 80) * scale, 0.6);
    // 12 and 15 rows share the scale, 18 rows are drawn smaller.
    const double w12 = front[0].XMax - front[0].XMin;
    EXPECT_NEAR(front[1].XMax - front[1].XMin, w12, 0.05);
    // The text shrinks with the plan: 1900 / 2260 makes the label about 0.84 times as wide.
    EXPECT_NEAR(front[2].XMax - front[2].XMin, w12 * (15 * 120 + 100) / (18 * 120 + 100), 0.1);
    // Each plan moves the current y by 615 units.
    EXPECT_NEAR(front[1].YMin - front[0].YMin, 615 * scale, 0.6);
    // The bookable seats show their price in the module's format.
    EXPECT_EQ(All(words, QStringLiteral("39,00")).size(), 12u + 15u + 18u);
}

TEST_F(WorkerPdfBus, HorizontalPlanFacilitiesAndSeatKinds)
{
    const struct
    {
        int Row;
        const char* Pos;
        const char* Status;
        const char* Orientation;
    } seats[] = {
        {0, "A", "F", "H"}, {0, "C", "E", "H"},  {0, "D", "E", "H"},   // "E" at C: no entrance there
        {1, "A", "L", "V"}, {1, "B", "Z", "L"},  {1, "C", "G", "R"},  {1, "D", "R", "X"},   // X: not drawn
        {2, "A", "J", "H"}, {2, "C", "K", "H"},  {3, "A", "S", "H"},  {3, "C", "T", "H"},
        {4, "A", "W", "H"}, {10, "M", "O", "H"}, {10, "B", "O", "H"}, {11, "B", "R", "H"},
    };
    // All seats cost 25, yet the price is expected once: of the two seats with status R, 1D has
    // orientation X and is not drawn, which leaves 11B.
    for (const auto& s : seats)
        Seat("fac", QString::number(s.Row), s.Pos, s.Status, s.Orientation, 25);
    const QString file = W(QStringLiteral("fac.pdf"));
    RunOk(QStringLiteral("#pdf_start fn=%1 pal=Y\n").arg(file) + kSql + QStringLiteral("#pdf_bus bus=fac fmt=\"0\"\n#pdf_stop"));
    QStringList texts;
    for (const TWord& w : Words(file))
        texts << w.Text;
    // Sorting makes the check independent of the order in which pdftotext emits words. The whole
    // list is compared, so a surplus, missing or doubled word fails.
    texts.sort();
    EXPECT_EQ(texts, QStringList({"-", "11B", "1A", "1B", "1C", "2.", "25", "Einstieg", "Einstieg", "Fahrer",
                                  "Fahrer", "K\u00fcche", "Oberdeck", "R-Leiter", "Toilette", "Treppe", "WC"}))
        << qPrintable(texts.join(' '));
}

TEST_F(WorkerPdfBus, VerticalPlanColoursTitleIconsAndSkippedRows)
{
    // Prices 59, 49 and 0 take cl_1, cl_2 and cl_0.
    Seat("col", "1", "A", "R", "X", 59);
    Seat("col", "1", "B", "R", "X", 49);
    // Inserted third, so the warning must speak of row 3 of the query. The seats after it show
    // that the plan carries on.
    Seat("col", "18", "A", "R", "X", 59);   // outside the plan
    Seat("col", "1", "C", "R", "X", 0);
    Seat("col", "2", "D", "R", "X", 49);
    Seat("col", "3", "A", "T", "X", 0);      // its pictogram is missing
    Seat("col", "3", "D", "G", "X", 0);
    Seat("col", "0", "A", "F", "X", 0);
    Coach("t12", 12);
    const QString file = W(QStringLiteral("vbus.pdf"));
    // The colours are decimal RGB: 255 is 0x0000FF, 65280 is 0x00FF00 and 16711680 is 0xFF0000,
    // the values sampled below.
    const QString id = RunOk(
        QStringLiteral("#pdf_start fn=%1\n").arg(file) + kSql +
        QStringLiteral("#pdf_vbus bus=col l=20 t=20 cl_1=255 cl_2=65280 cl_0=16711680\n") + kSql +
        QStringLiteral("#pdf_vbus bus=t12 l=110 b=200\n#pdf_stop"));
    const QStringList warnings = Texts(id, QStringLiteral("W"));
    ASSERT_EQ(warnings.size(), 2) << qPrintable(warnings.join('\n'));
    EXPECT_EQ(warnings[0], QStringLiteral("#pdf_vbus: seat 18A is outside the plan (rows 0 to 17, positions A B M C D); "
                                          "row 3 of the query skipped"));
    // Only the start is compared, which leaves open what the message says after "cannot be read".
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("#pdf_vbus: pictogram ") + Env->Root() +
                                       QStringLiteral("/icons/Icon_toilette.png cannot be read")))
        << qPrintable(warnings[1]);

    // The title of a 12-row plan with b=200 stands 200 - 130 = 70 mm from the top.
    const auto words = Words(file);
    const auto titles = All(words, QStringLiteral("Bus-Sitzplan"));
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NEAR(titles[0].YMin, 20 * kMm, 1.5);
    EXPECT_NEAR(titles[1].YMin, 70 * kMm, 1.5);
    EXPECT_NEAR((titles[1].XMin + titles[1].XMax) / 2, (110 + 27.5) * kMm, 1);
    // Two seats cost 59, but 18A was skipped and must not leave its price on the page.
    EXPECT_EQ(All(words, QStringLiteral("59,00")).size(), 1u);

    const TPixels page = Render(file);
    ASSERT_GT(page.Width, 0);
    // Seat corner of row i, position j of the plan at l=20, t=20 (title and letters take 16 mm).
    auto sample = [&](int AI, int AJ) {
        // AJ counts along A B M C D, so D is 4, and 36 is the top of 20 plus the 16 mm. sample(1,
        // 0) looks at 27.8 mm and 57.8 mm, which is pixel (78, 163).
        return page.At((20 + 9.9 * AJ + 3.8 + 4) * kMm, (36 + 9.9 * (AI + 1) + 2) * kMm);
    };
    EXPECT_EQ(sample(1, 0), 0x0000FFu) << "59: cl_1";
    EXPECT_EQ(sample(1, 1), 0x00FF00u) << "49: cl_2";
    EXPECT_EQ(sample(1, 3), 0xFF0000u) << "0: cl_0";
    EXPECT_EQ(sample(2, 4), 0x00FF00u) << "the row after the skipped one";
    // Seat 3D with status G: the colour is the 200 0 0 written for Icon_nicht-reservierbar.png.
    EXPECT_EQ(page.At((20 + 9.9 * 4 + 3.8 + 4) * kMm, (36 + 9.9 * 4 + 4) * kMm), 0xC80000u) << "pictogram drawn";
}

TEST_F(WorkerPdfBus, NameBoardMirrorsPositionsAndPutsRowMaxOnTop)
{
    // The last value is appended to the seat's label, hence "3Cx" below, while 14A has none and
    // stays "14A".
    Seat("nam", "3", "C", "R", "", 0, "Anna", "Berg", "x");
    Seat("nam", "14", "A", "W", "", 0, "Otto", "Zeh");
    Seat("nam", "0", "D", "K", "", 0);
    Seat("nam", "2", "B", "G", "", 0);
    Seat("nam", "15", "B", "R", "", 0, "Zu", "Hoch");
    const QString file = W(QStringLiteral("namen.pdf"));
    const QString id = RunOk(QStringLiteral("#pdf_start fn=%1\n").arg(file) + kSql +
                             QStringLiteral("#pdf_vbus_namen bus=nam x=10 y=10 w=150 h=250 max=14 s=15\n#pdf_stop"));
    EXPECT_EQ(Texts(id, QStringLiteral("W")),
              QStringList{QStringLiteral("#pdf_vbus_namen: seat 15B is above the highest row shown (max=14); skipped")});
    const auto words = Words(file);
    // Exactly one match is expected. Otherwise the failure is recorded and a default word
    // returned, so the remaining comparisons still run.
    auto word = [&](const char* AText) {
        const auto found = All(words, QString::fromUtf8(AText));
        EXPECT_EQ(found.size(), 1u) << AText;
        return found.empty() ? TWord{} : found.front();
    };
    // In a seat's box the label stands above the last name, and the last name above the first.
    const TWord label = word("3Cx"), last = word("Berg"), first = word("Anna");
    EXPECT_LT(label.YMin, last.YMin);
    EXPECT_LT(last.YMin, first.YMin);
    // Row 14 is at the top; A is mirrored to the right, D to the left.
    const TWord top = word("14A");
    EXPECT_LT(top.YMin, label.YMin);
    EXPECT_GT(top.XMin, label.XMin);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
    // of "che" is one.
    const TWord kitchen = word("K\xc3\xbc" "che");
    EXPECT_LT(kitchen.XMin, label.XMin);
    EXPECT_GT(kitchen.YMin, label.YMin);
    // Called for the check inside the lambda alone: the blocked seat 2B must show this word once.
    word("gesperrt");
    word("Zeh");
    EXPECT_TRUE(All(words, QStringLiteral("Hoch")).empty());
}

TEST_F(WorkerPdfBus, BadInputEndsWithAnErrorAndLeavesNoDocument)
{
    Seat("bad", "zwei", "A", "R", "H", 10);
    Seat("geld", "1", "A", "R", "H", 0);
    // SQLite keeps the text as it is, since it cannot be turned into a number, so the error arises
    // when the plan reads the price.
    Env->Exec(QStringLiteral("update sitz set preis = 'viel' where bus = 'geld'"));
    const QString file = W(QStringLiteral("bad.pdf"));
    const struct
    {
        QString Code;
        // Compared as a prefix. The case with the missing table gives only the command's name, as
        // the rest of that message is left open.
        QString Error;
    } cases[] = {
        {QStringLiteral("#pdf_start fn=%1\n#pdf_bus\n#pdf_stop").arg(file),
         QStringLiteral("#pdf_bus: SQL buffer 1 is empty: the seat query is missing (#sql lines first)")},
        {QStringLiteral("#pdf_start fn=%1\n").arg(file) + kSql + QStringLiteral("#pdf_vbus bus=bad\n#pdf_stop"),
         QStringLiteral("#pdf_vbus: row 1: reihe \"zwei\" is not a whole number")},
        {QStringLiteral("#pdf_start fn=%1\n").arg(file) + kSql + QStringLiteral("#pdf_bus bus=geld\n#pdf_stop"),
         QStringLiteral("#pdf_bus: row 1: preis \"viel\" is not an amount")},
        {QStringLiteral("#pdf_start fn=%1\n#sql select * from fehlt\n#pdf_vbus_namen w=100 h=100\n#pdf_stop").arg(file),
         QStringLiteral("#pdf_vbus_namen: ")},
        {kSql + QStringLiteral("#pdf_bus bus=bad"), QStringLiteral("#pdf_bus: no PDF document is open")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        const QString id = Run(c.Code);
        EXPECT_EQ(Env->Run(id).Status, 5);
        const QStringList errors = Texts(id, QStringLiteral("E"));
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.first().startsWith(c.Error)) << qPrintable(errors.first());
        // Hidden files count too, so a leftover temporary file would also fail. The cases share
        // one folder, so anything a case leaves behind fails the later ones as well.
        EXPECT_TRUE(QDir(Work).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // An unknown connection draws the plan without seats.
    const QString empty = W(QStringLiteral("empty.pdf"));
    // The row "zwei" that stopped a run above does no harm here: without a connection no seats are
    // read, and the run ends well with a warning and the title drawn.
    const QString id = RunOk(QStringLiteral("#pdf_start fn=%1\n").arg(empty) + kSql +
                             QStringLiteral("#pdf_vbus bus=bad db=nirgends\n#pdf_stop"));
    EXPECT_EQ(Texts(id, QStringLiteral("W")),
              QStringList{QStringLiteral("#pdf_vbus: connection not found: nirgends; the plan has no seats")});
    EXPECT_EQ(All(Words(empty), QStringLiteral("Bus-Sitzplan")).size(), 1u);
}

}  // namespace
