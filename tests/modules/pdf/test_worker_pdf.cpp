// The "pdf" module inside real QyrWorker runs: the documents are read back
// with poppler's pdfinfo, pdftotext -bbox, pdffonts and pdfimages, and the
// barcodes decoded with zbarimg from pdftoppm pages.

#include "tests/apps/WorkerTestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// 595 points over 210 mm is about 2.833, so 15 mm is 42.5 points. The tests use the same factor
// for heights, where it stays close: 297 mm gives 841.5 against a page height of 842 points.
constexpr double kZoom = 595.0 / 210.0;   // points per millimetre, portrait

// A word with its box as pdftotext -bbox reports it: points measured from the top left corner, so
// a larger Y is further down the page.
struct TWord
{
    // Words() counts pages from 1, so the 0 of a default object marks a word that was not found.
    int Page = 0;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    QString Text;
};

// Runs a program to its end, for up to 60 seconds, and returns what it wrote to standard output.
// Standard error is dropped, and a program that cannot be started yields an empty string instead
// of a test failure, so the caller's own expectation on the text has to notice it.
QString Tool(const QString& AName, const QStringList& AArgs, int* AExit = nullptr)
{
    QProcess p;
    p.start(AName, AArgs);
    p.waitForFinished(60000);
    if (AExit)
        *AExit = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Fixture for the tests here: a test writes a script, Run() or RunOk() passes it to a real worker
// process, and the static readers then examine the finished document. gtest builds a new fixture
// object per test, so the environment, the work folder and the run counter start fresh.
class WorkerPdf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, which matters
        // because Env is still null at that point.
        for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm", "zbarimg", "pdffonts", "pdfimages"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        Env = std::make_unique<WorkerEnv>();
        // Documents go into a folder of their own, so that a test can list it and compare the
        // exact set of files left behind.
        Work = Env->Dir.filePath(QStringLiteral("work"));
        QDir().mkpath(Work);
    }

    // Runs the script as a stored command; the run's id.
    QString Run(const QString& ACode)
    {
        // The counter gives a second script in the same test another command name: pdf_test_1,
        // then pdf_test_2.
        const QString name = QStringLiteral("pdf_test_%1").arg(++Runs);
        Env->AddCommand(name, ACode);
        const QString id = Env->AddRun(name);
        QProcess p;
        p.setProcessEnvironment(Env->ProcessEnvironment());
        p.start(QStringLiteral(QYR_WORKER_EXE), {id});
        // Closing the channel gives the worker an end of file on standard input, so a read there
        // cannot wait for data.
        p.closeWriteChannel();
        // A timeout is recorded without leaving the function: the id is still returned, and the
        // checks that follow run on whatever was collected.
        EXPECT_TRUE(p.waitForFinished(120000)) << "the worker did not end";
        // Output, Errors and ExitCode describe the latest run, so a test has to look at them
        // before it starts another one.
        Output = QString::fromUtf8(p.readAllStandardOutput());
        Errors = QString::fromUtf8(p.readAllStandardError());
        ExitCode = p.exitCode();
        return id;
    }
    // Run() for scripts that must succeed: log status 7 and exit code 0. Scripts meant to fail
    // call Run() directly and expect status 5. The expectations are not fatal, so the id comes
    // back either way; on a wrong status the "E" log lines and the worker's output are printed to
    // show the cause.
    QString RunOk(const QString& ACode)
    {
        const QString id = Run(ACode);
        EXPECT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
        // The sanitizers report through the exit code and standard error.
        EXPECT_EQ(ExitCode, 0) << qPrintable(Errors);
        return id;
    }
    // The log texts of a run that have one type, in the order Env->Lines() gives them. The tests
    // ask for "E" to read errors and "W" to read warnings.
    QStringList Texts(const QString& AId, const QString& ATyp) const
    {
        QStringList texts;
        for (const TLogRow& row : Env->Lines(AId))
            if (row.Typ == ATyp)
                texts << row.Text;
        return texts;
    }
    QString W(const QString& AName) const { return Work + QLatin1Char('/') + AName; }

    // The page sizes joined by spaces, such as "595x842 595x842", so one comparison checks the
    // number of pages, their order and their orientation.
    static QString PageSizes(const QString& AFile)
    {
        // With a page range pdfinfo prints a numbered "Page 1 size:" line per page, the form the
        // pattern needs; without one it prints a single unnumbered "Page size:". Pages after the
        // 99th are not listed.
        const QString info = Tool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("99"), AFile});
        QStringList sizes;
        static const QRegularExpression re(QStringLiteral("Page +\\d+ size: +([\\d.]+) x ([\\d.]+) pts"));
        for (auto it = re.globalMatch(info); it.hasNext();) {
            const auto m = it.next();
            sizes << m.captured(1) + QLatin1Char('x') + m.captured(2);
        }
        return sizes.join(QLatin1Char(' '));
    }
    // Reads the words of a document from the markup pdftotext -bbox writes. Text is cut at white
    // space, so a drawn line "ymm=15,00 page=1" arrives as two words that can be looked up
    // separately.
    static std::vector<TWord> Words(const QString& AFile)
    {
        std::vector<TWord> words;
        const QString html = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), AFile, QStringLiteral("-")});
        // One pattern matches both page starts and words, so a single pass over the text meets
        // them in document order and a word belongs to the page start seen last before it.
        static const QRegularExpression re(
            QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        int page = 0;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0).startsWith(QLatin1String("<page"))) {
                ++page;
                continue;
            }
            // Of the markup's entities just the ampersand is turned back; a "<" in a document
            // would stay "&lt;" in the word's text.
            words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&"))});
        }
        return words;
    }
    // The first word with exactly this text; later ones of the same text need a loop of their own,
    // as for the second "7" in the column test. A missing word records a failure and gives a
    // default TWord, so the test goes on with page 0 and zero coordinates.
    static TWord Word(const std::vector<TWord>& AWords, const QString& AText)
    {
        for (const TWord& w : AWords)
            if (w.Text == AText)
                return w;
        ADD_FAILURE() << "no word " << AText.toStdString();
        return {};
    }
    // With -layout the words of one printed line stay on one text line, so a phrase can be
    // searched even where it changes font in the middle.
    static QString PlainText(const QString& AFile)
    {
        return Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), AFile, QStringLiteral("-")});
    }
    // The symbols zbarimg finds on the pages, as "TYPE:data".
    QStringList Decode(const QString& AFile) const
    {
        // pdftoppm adds the page number and extension to this prefix, and the listing below takes
        // in whatever matches page*.png in Work. A second call in the same test would therefore
        // also read pages left by the first, and pictures a test writes itself need another name,
        // such as rot.png.
        const QString prefix = W(QStringLiteral("page"));
        Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), AFile, prefix});
        QStringList found;
        for (const QString& png : QDir(Work).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
            found << Tool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), Work + QLatin1Char('/') + png})
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return found;
    }

    // Empty until SetUp has found the tools.
    std::unique_ptr<WorkerEnv> Env;
    QString Work;
    QString Output;
    QString Errors;
    int ExitCode = 0;
    int Runs = 0;
};

TEST_F(WorkerPdf, PagesOrientationPageCountAndStartY)
{
    // The script opens two documents in one run. The first gets a second page from the plain
    // #pdf_newpage, while the one with cnd=N must add none, hence exactly two sizes below. The
    // second document takes landscape from pal=Y and must start again at 15 mm.
    const QString portrait = W(QStringLiteral("p.pdf"));
    const QString landscape = W(QStringLiteral("l.pdf"));
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         "#pdf_text cn=\"ymm=$PDF_YMM() page=$PDF_PAGE()\" l=0\n"
                         "#pdf_newpage\n"
                         "#pdf_text cn=\"page=$PDF_PAGE()\"\n"
                         "#pdf_newpage cnd=N\n"
                         "#pdf_stop\n"
                         "#pdf_start fn=%2 pal=Y\n"
                         "#pdf_text cn=\"wide=$PDF_YMM()\"\n"
                         "#pdf_stop")
              .arg(portrait, landscape));
    EXPECT_EQ(PageSizes(portrait), QStringLiteral("595x842 595x842"));
    EXPECT_EQ(PageSizes(landscape), QStringLiteral("842x595"));
    const auto words = Words(portrait);
    const TWord first = Word(words, QStringLiteral("ymm=15,00"));
    EXPECT_EQ(first.Page, 1);
    EXPECT_NEAR(first.XMin, 0, 0.8);
    // The baseline sits 15 mm below the top: the word box spans it.
    EXPECT_LT(first.YMin, 15 * kZoom);
    // 15 mm is 42.5 points: the top of the box must be above that height and its bottom, which
    // includes the descent, below it.
    EXPECT_GT(first.YMax, 15 * kZoom);
    EXPECT_EQ(Word(words, QStringLiteral("page=1")).Page, 1);
    EXPECT_EQ(Word(words, QStringLiteral("page=2")).Page, 2);
    EXPECT_EQ(Word(Words(landscape), QStringLiteral("wide=15,00")).Page, 1);
    // No temporary file is left beside the documents.
    EXPECT_EQ(QDir(Work).entryList(QDir::Files | QDir::Hidden), (QStringList{"l.pdf", "p.pdf"}));
}

TEST_F(WorkerPdf, ColumnsDecimalAlignmentAndJustifiedLines)
{
    // The first line is a ruler: its lone "7" gives the width of a digit. The three a=d2 lines
    // then have to share one comma position, after which two columns are filled and a second
    // #pdf_newcol runs past the last of them.
    const QString file = W(QStringLiteral("cols.pdf"));
    const QString longText = QStringLiteral(
        "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore "
        "magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea "
        "commodo consequat Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore");
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         "#pdf_text cn=\"7 7,25\" l=0\n"
                         "#pdf_text cn=12,5 a=d2 l=0 r=100\n"
                         "#pdf_text cn=7 a=d2 l=0 r=100\n"
                         "#pdf_text cn=1234,25 a=d2 l=0 r=100\n"
                         "#pdf_text cn=rechts a=r l=0 r=100\n"
                         "#pdf_coldef cc=2\n"
                         "#pdf_multi cn=\"ErsteSpalte %2\" a=j l=0 r=0\n"
                         "#pdf_newcol\n"
                         "#pdf_multi cn=\"ZweiteSpalte\" l=0 r=0\n"
                         "#pdf_newcol\n"
                         "#pdf_multi cn=\"DritteSeite\" l=0 r=0\n"
                         "#pdf_stop")
              .arg(file, longText));
    const auto words = Words(file);
    // Digits share one width; the reference line gives it and the comma's.
    const double digit = Word(words, QStringLiteral("7")).XMax - Word(words, QStringLiteral("7")).XMin;
    const TWord d125 = Word(words, QStringLiteral("12,5"));
    const TWord d1234 = Word(words, QStringLiteral("1234,25"));
    // The text "7" occurs twice, on the ruler line and as an aligned number. The aligned one lies
    // below "12,5", which tells them apart. It has no comma, so its right end must stand where the
    // comma would.
    double seven = 0;
    for (const TWord& w : words)
        if (w.Text == u"7" && w.YMin > d125.YMin)
            seven = w.XMax;
    // Two digits stand before the comma in "12,5" and four in "1234,25", so the comma is found by
    // going that many digit widths right from the start of the word.
    const double comma = d125.XMin + 2 * digit;
    EXPECT_NEAR(d1234.XMin + 4 * digit, comma, 0.1);
    EXPECT_NEAR(seven, comma, 0.1);
    // Right alignment: 2 points before the end of the width.
    EXPECT_NEAR(Word(words, QStringLiteral("rechts")).XMax, 595 - 100 * kZoom - 2, 0.3);

    // Two columns share what a left margin of 18 mm, a right margin of 15 mm and a gap of 7 mm
    // leave: (595 - 51 - 42.5 - 19.8) / 2 is about 240.8 points. The first column thus starts at
    // 51 and the second near 311.7, although the script gives l=0, which counts from the column's
    // edge.
    const double width = (595 - 18 * kZoom - 15 * kZoom - 7 * kZoom) / 2;
    const double col1 = 18 * kZoom;
    const double col2 = col1 + width + 7 * kZoom;
    const TWord first = Word(words, QStringLiteral("ErsteSpalte"));
    EXPECT_NEAR(first.XMin, col1, 0.8);
    const TWord second = Word(words, QStringLiteral("ZweiteSpalte"));
    EXPECT_NEAR(second.XMin, col2, 0.8);
    EXPECT_EQ(second.Page, 1);
    // The column starts at the height #pdf_coldef was given.
    EXPECT_NEAR(second.YMin, first.YMin, 0.5);
    const TWord third = Word(words, QStringLiteral("DritteSeite"));
    // With two columns defined, the second #pdf_newcol has to open page 2 and go back to the first
    // column at the top height.
    EXPECT_EQ(third.Page, 2);
    EXPECT_NEAR(third.XMin, col1, 0.8);
    EXPECT_LT(third.YMin, 15 * kZoom);

    // Justified: every line but the last ends at the column's right edge.
    std::map<int, double> lineEnds;
    // Keeps the words of the first column from its first line downwards; the limit on XMax shuts
    // out the second column. Words are grouped by rounded top edge, and the largest right end in a
    // group is the end of that line.
    for (const TWord& w : words)
        if (w.Page == 1 && w.XMin >= col1 - 1 && w.XMax < col1 + width + 2 && w.YMin > first.YMin - 1)
            lineEnds[qRound(w.YMin)] = std::max(lineEnds[qRound(w.YMin)], w.XMax);
    // Has to be fatal: the loop below takes std::next of begin, which is not allowed on an empty
    // map.
    ASSERT_GE(lineEnds.size(), 4u);
    int full = 0;
    // Stops one short of the end, since the last line of a justified paragraph keeps its natural
    // width.
    for (auto it = lineEnds.begin(); std::next(it) != lineEnds.end(); ++it) {
        EXPECT_NEAR(it->second, col1 + width, 1.0) << "line at y " << it->first;
        ++full;
    }
    EXPECT_GE(full, 3);
}

TEST_F(WorkerPdf, InlineMarkupFontsAlignmentAndShrinking)
{
    const QString file = W(QStringLiteral("markup.pdf"));
    const QString longText = QString(QStringLiteral("Wort ")).repeated(400);
    // The first block mixes upper and lower case tags, writes a literal bracket as "[[", and sets
    // [a=r] in the middle of a line. The last block puts 400 words into a height of 10 mm, which
    // works only by reducing the type size.
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         "#pdf_multibb cn=\"[B]Fett[/b] normal [[b] und [i]schräg[/i] [a=r]links$CHR(13)$CHR(10)rechtsbuendig\" l=0 r=0\n"
                         "#pdf_multibb cn=\"[s=20]Gross [s=x]Zehn [cl=red]Rot\" l=0 r=0\n"
                         "#pdf_sety y=100\n"
                         "#pdf_textmax cn=\"%2\" h=10 l=0 r=0\n"
                         "#pdf_text cn=NachBlock l=0\n"
                         "#pdf_stop")
              .arg(file, longText));
    const QString text = PlainText(file);
    // "[[b]" must come out as the text "[b]" without switching to bold, and the real tags must
    // leave nothing behind.
    EXPECT_TRUE(text.contains(QStringLiteral("Fett normal [b] und schräg links"))) << text.toStdString();
    const auto words = Words(file);
    EXPECT_NEAR(Word(words, QStringLiteral("Fett")).XMin, 0, 0.8);
    // [a=r] stands before "links", yet that line still starts at the left with "Fett" at 0; the
    // alignment shows on the line after the break. The text ends at the page edge itself, without
    // the 2 points #pdf_text keeps free.
    EXPECT_NEAR(Word(words, QStringLiteral("rechtsbuendig")).XMax, 595, 0.8);
    const TWord big = Word(words, QStringLiteral("Gross"));
    const TWord ten = Word(words, QStringLiteral("Zehn"));
    // [s=x] has to end the size of 20 set before it. If it did nothing, both boxes would be
    // equally high and the ratio 1.
    EXPECT_GT(big.YMax - big.YMin, 1.7 * (ten.YMax - ten.YMin));
    const QString fonts = Tool(QStringLiteral("pdffonts"), {file});
    EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans-Bold"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans-Oblique"))) << fonts.toStdString();
    // The shrunk block stays within 10 mm and the next line follows it.
    double top = 1e9, bottom = 0;
    for (const TWord& w : words)
        if (w.Text == u"Wort") {
            top = std::min(top, w.YMin);
            bottom = std::max(bottom, w.YMax);
        }
    // The block was started at y=100 with h=10, so its words must lie between 283.3 and 311.7
    // points, give or take half a point.
    EXPECT_GE(top, 100 * kZoom - 0.5);
    EXPECT_LE(bottom, 110 * kZoom + 0.5);
    // The next line's baseline follows the block.
    const TWord after = Word(words, QStringLiteral("NachBlock"));
    EXPECT_GT(after.YMax, bottom);
    // The two checks allow the boxes to overlap, because it is the baseline that follows the block
    // and the letters rise above it.
    EXPECT_LT(after.YMin, bottom + 10);
}

TEST_F(WorkerPdf, FontFamilyFromTheSettings)
{
    // Must come before RunOk(): the worker is a new process that has to find the settings when it
    // starts.
    Env->WriteSettings(Env->StandardSettings() + QStringLiteral("[PDF]\nFontFamily=DejaVu Serif\n"));
    const QString file = W(QStringLiteral("serif.pdf"));
    RunOk(QStringLiteral("#pdf_start fn=%1\n#pdf_text cn=Serifen\n#pdf_multibb cn=\"[b]fett\"\n#pdf_stop").arg(file));
    const QString fonts = Tool(QStringLiteral("pdffonts"), {file});
    EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSerif"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSerif-Bold"))) << fonts.toStdString();
    // A substring test, so it also rules out the bold and oblique faces of the sans family.
    EXPECT_FALSE(fonts.contains(QStringLiteral("DejaVuSans"))) << fonts.toStdString();
}

TEST_F(WorkerPdf, BarcodesDecode)
{
    const QString file = W(QStringLiteral("codes.pdf"));
    // Covers a symbol with and without an explicit position, in fixed and free proportions, and
    // one turned by 90 degrees. That last one also names a picture file with fn, which is decoded
    // separately at the end.
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         "#pdf_createbarcode typ=qr z=\"QYR Auftrag 4711\" x=20 w=30\n"
                         "#pdf_createbarcode typ=code_128 z=QYR-12345 x=70 w=80 h=25\n"
                         "#pdf_createbarcode typ=eanx z=400638133393 x=20 y=80 w=60 h=30 sx=600 sy=300\n"
                         "#pdf_createbarcode typ=code_128 z=ROT90 x=120 y=80 w=20 rot=90 sx=800 sy=200 fn=%2\n"
                         "#pdf_stop")
              .arg(file, W(QStringLiteral("rot.png"))));
    QStringList found = Decode(file);
    // The order in which zbarimg reports several symbols on a page says nothing about the
    // document, so the list is sorted before comparing.
    found.sort();
    // The script gives 12 digits for eanx and the symbol carries 13. Weighted 1 and 3 in turn,
    // 400638133393 adds up to 89, so the check digit that reaches 90 is 1.
    EXPECT_EQ(found, (QStringList{"CODE-128:QYR-12345", "CODE-128:ROT90", "EAN-13:4006381333931",
                                  "QR-Code:QYR Auftrag 4711"}));
    EXPECT_EQ(Tool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), W(QStringLiteral("rot.png"))}).trimmed(),
              QStringLiteral("CODE-128:ROT90"));
}

TEST_F(WorkerPdf, EverySymbologyEncodes)
{
    const QString file = W(QStringLiteral("all.pdf"));
    // One entry per symbol type, with data that type can hold. The last entry is a type name that
    // does not exist; it must be drawn as Code 128, which the decoded "CODE-128:FALLBACK"
    // confirms.
    const struct
    {
        const char* Typ;
        const char* Data;
    } symbols[] = {
        {"code_128", "ABC123"},   {"qr", "Hallo"},         {"code_11", "123-45"},      {"c25_matrix", "12345"},
        {"c25_inter", "123456"},  {"c25_iata", "12345"},   {"c25_logic", "12345"},     {"c25_ind", "12345"},
        {"code_39", "CODE39"},    {"code_39ex", "code39"}, {"eanx", "400638133393"},   {"ean128", "[01]04006381333931"},
        {"code_bar", "A12345B"},  {"dp_leit", "2134807501640"}, {"dp_ident", "39601313414"}, {"code_16k", "ABC123"},
        {"code_49", "ABC123"},    {"code_93", "CODE93"},   {"code_flat", "12345"},     {"unbekannt", "FALLBACK"},
    };
    QString code = QStringLiteral("#pdf_start fn=%1\n").arg(file);
    int n = 0;
    for (const auto& s : symbols) {
        // Lays the symbols out four to a row, 48 mm apart across and 30 mm down, so 40 x 20 mm
        // symbols do not touch. The last one, n = 19, gets x = 154 and y = 130 and still ends
        // inside the page. The first arg() fills %1 and %2 together, the next two fill %3 and %4,
        // so the data must hold no % marks.
        code += QStringLiteral("#pdf_createbarcode typ=%1 z=\"%2\" x=%3 y=%4 w=40 h=20 sx=400 sy=200\n")
                    .arg(QLatin1String(s.Typ), QLatin1String(s.Data))
                    .arg(10 + (n % 4) * 48)
                    .arg(10 + (n / 4) * 30);
        ++n;
    }
    RunOk(code + QStringLiteral("#pdf_stop"));
    const QStringList found = Decode(file);
    // The ones zbar reads; the others are checked by the library accepting them.
    for (const char* expected : {"QR-Code:Hallo", "CODE-128:ABC123", "CODE-128:FALLBACK", "CODE-39:CODE39",
                                 "CODE-93:CODE93", "EAN-13:4006381333931", "I2/5:123456", "Codabar:A12345B",
                                 "CODE-128:0104006381333931", "I2/5:21348075016401", "I2/5:396013134140"})
        EXPECT_TRUE(found.contains(QLatin1String(expected))) << expected << " in " << found.join(' ').toStdString();
}

TEST_F(WorkerPdf, PicturesGridsAndShapes)
{
    // A 4 x 2 pixel picture.
    QFile ppm(W(QStringLiteral("pic.ppm")));
    ASSERT_TRUE(ppm.open(QIODevice::WriteOnly));
    // A binary PPM: the header names width, height and the largest value, then three bytes follow
    // per pixel, 4 * 2 * 3 = 24 in total.
    ppm.write(QByteArray("P6\n4 2\n255\n") + QByteArray(4 * 2 * 3, '\x80'));
    // Closed before the run so that the bytes are on disk when the worker opens the file.
    ppm.close();
    const QString file = W(QStringLiteral("grid.pdf"));
    // Runs the picture, the grid and the shapes in one document. The position of picture and grid
    // is measured below; the rectangles and the line are covered by the run having to succeed.
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         "#pdf_insertpic fn=%2 w=40\n"
                         "#pdf_text cn=UnterBild l=0\n"
                         "#pdf_gdef cc=3 cw1=20 cw2=30 cw3=40 l=20\n"
                         "#pdf_grow cn1=Eins cs1=2 cn3=\"Zwei$CHR(10)Drei$CHR(10)Vier\" ml1=0 ml3=0\n"
                         "#pdf_gend\n"
                         "#pdf_drawdef y=both cl=red w=2\n"
                         "#pdf_rect x=20 y=200 w=50 h=30 j=circle\n"
                         "#pdf_rect x=80 y=200 w=50 h=30 j=round rad=5\n"
                         "#pdf_line\n"
                         "#pdf_stop")
              .arg(file, W(QStringLiteral("pic.ppm"))));
    const QString images = Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    // pdfimages lists the type, width and height of a picture, so this also shows that the pixels
    // were embedded at their own 4 x 2 size and not scaled up.
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("image +4 +2 ")))) << images.toStdString();
    const auto words = Words(file);
    // The picture flows at 15 mm and pushes the next line down by 20 mm.
    const TWord below = Word(words, QStringLiteral("UnterBild"));
    // Only w=40 is given, so the height follows from the proportions: 40 * 2 / 4 = 20 mm. Starting
    // at 15 mm, the next baseline is at 35 mm, or 99.2 points, and the box may reach below it by
    // the descent.
    EXPECT_GT(below.YMax, 35 * kZoom);
    EXPECT_LT(below.YMax, 35 * kZoom + 4);
    EXPECT_NEAR(Word(words, QStringLiteral("Eins")).XMin, 20 * kZoom, 0.8);
    const TWord two = Word(words, QStringLiteral("Zwei"));
    const TWord four = Word(words, QStringLiteral("Vier"));
    // cs1=2 makes the first cell span two columns, so the third starts at 20 + 20 + 30 = 70 mm.
    // With ml1=0 and ml3=0 the text begins right at the cell's edge.
    EXPECT_NEAR(two.XMin, 70 * kZoom, 0.8);
    EXPECT_NEAR(four.XMin, 70 * kZoom, 0.8);
    // Three lines come from the two $CHR(10); the third must lie wholly below the first.
    EXPECT_GT(four.YMin, two.YMax);
}

// Text is handed to the PDF engine in runs collected between other drawing:
// it must still be painted in the order drawn, and text taken straight from
// the font must sit where the text layout puts the text it cannot take.
TEST_F(WorkerPdf, CollectedTextKeepsPaintOrderAndPlacement)
{
    const QString file = W(QStringLiteral("order.pdf"));
    // The first white text is drawn before its black box and must vanish under it, the second
    // after its box and must show. The grid rows come in pairs that differ by a € sign, so that
    // the two ways of placing text can be compared at the same cell edge.
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         "#pdf_font cl=white\n"
                         "#pdf_text cn=Verdeckt l=5\n"
                         "#pdf_drawdef y=fill cl=black\n"
                         "#pdf_rect x=0 y=5 w=60 h=15\n"
                         "#pdf_rect x=0 y=30 w=60 h=15\n"
                         "#pdf_sety y=40\n"
                         "#pdf_text cn=Sichtbar l=5\n"
                         "#pdf_font\n"
                         "#pdf_gdef cc=1 cw1=60 l=80 dl=N\n"
                         "#pdf_grow cn1=\"Summe 12,50\" a1=r\n"
                         "#pdf_grow cn1=\"€ Summe 12,50\" a1=r\n"
                         "#pdf_grow cn1=\"Anfang links\"\n"
                         "#pdf_grow cn1=\"Anfang € links\"\n"
                         "#pdf_stop")
              .arg(file));
    // The page in grey at one pixel per point: white text shows only on the
    // box drawn before it.
    Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("72"), file,
                                      W(QStringLiteral("order"))});
    QFile pgm(W(QStringLiteral("order-1.pgm")));
    ASSERT_TRUE(pgm.open(QIODevice::ReadOnly));
    const QByteArray image = pgm.readAll();
    // A binary PGM starts with three short lines: the format, the width and height, and the
    // largest value. For "P5", "595 842" and "255" that is 2 + 7 + 3 characters plus 3 line ends,
    // so the pixels begin at byte 15 and the first 20 bytes hold the whole header.
    const QList<QByteArray> header = image.left(20).split('\n');
    ASSERT_GE(header.size(), 3);
    const int width = header[1].split(' ').value(0).toInt();
    const qsizetype pixels = header[0].size() + header[1].size() + header[2].size() + 3;
    // Counts the bright pixels of a 60 mm wide box between two heights. At 72 dpi a pixel is a
    // point, so kZoom turns millimetres into pixels. Two pixels are left out along the edges,
    // where smoothing blends the black box with the white page; for 5 to 20 mm that leaves rows 16
    // to 53.
    const auto whiteIn = [&](double ATopMm, double ABottomMm) {
        int white = 0;
        for (int y = int(ATopMm * kZoom) + 2; y < int(ABottomMm * kZoom) - 2; ++y)
            for (int x = 2; x < int(60 * kZoom) - 2; ++x)
                white += static_cast<unsigned char>(image.at(pixels + qsizetype(y) * width + x)) > 128;
        return white;
    };
    EXPECT_EQ(whiteIn(5, 20), 0);
    EXPECT_GT(whiteIn(30, 45), 20);
    const auto words = Words(file);
    std::vector<TWord> sums, starts;
    for (const TWord& w : words) {
        // The sums are right aligned, so their right ends are compared; the other pair is left
        // aligned and compared by its left ends. The € sits before or after the compared word and
        // must not move it.
        if (w.Text == u"12,50")
            sums.push_back(w);
        if (w.Text == u"Anfang")
            starts.push_back(w);
    }
    ASSERT_EQ(sums.size(), 2u);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(sums[0].XMax, sums[1].XMax, 0.01);
    EXPECT_NEAR(sums[0].YMax - sums[0].YMin, sums[1].YMax - sums[1].YMin, 0.01);
    EXPECT_NEAR(starts[0].XMin, starts[1].XMin, 0.01);
}

// Rules are collected like text: where a rule and a text cross, the one
// drawn later still covers the other, and collected rules end up on their
// own page, the last ones of a document included.
TEST_F(WorkerPdf, CollectedRulesKeepPaintOrderAndTheirPage)
{
    const QString file = W(QStringLiteral("rules.pdf"));
    // Page 1 ends with a rule at 100 mm and page 2 with one at 150 mm, directly before
    // #pdf_newpage and #pdf_stop. Nothing drawn afterwards on the same page can push them out, so
    // they test that both commands write what is still collected.
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         // black text under a broad white rule drawn after it
                         "#pdf_sety y=30\n#pdf_text cn=HHHHHHHHHHHH l=5\n"
                         "#pdf_drawdef cl=white w=30\n#pdf_line x1=0 x2=100 y1=29 y2=29\n"
                         // a broad black rule under white text drawn after it
                         "#pdf_drawdef cl=black w=30\n#pdf_line x1=0 x2=100 y1=59 y2=59\n"
                         "#pdf_font cl=white\n#pdf_sety y=60\n#pdf_text cn=HHHHHHHHHHHH l=5\n#pdf_font\n"
                         "#pdf_line x1=0 x2=100 y1=100 y2=100\n"
                         "#pdf_newpage\n"
                         "#pdf_text cn=Zwei l=5\n"
                         "#pdf_line x1=0 x2=100 y1=150 y2=150\n"
                         "#pdf_stop")
              .arg(file));
    // The pages in grey at one pixel per point.
    Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("72"), file,
                                      W(QStringLiteral("rules"))});
    // Counts the pixels between 5 and 60 mm across that are white, or with AWhite false those that
    // are not. A page picture that cannot be opened gives -1, which fails the checks for 0 as well
    // as those for more than 20.
    const auto count = [&](int APage, double ATopMm, double ABottomMm, bool AWhite) {
        QFile pgm(W(QStringLiteral("rules-%1.pgm").arg(APage)));
        if (!pgm.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray image = pgm.readAll();
        const QList<QByteArray> header = image.left(20).split('\n');
        const int width = header.value(1).split(' ').value(0).toInt();
        const qsizetype pixels = header.value(0).size() + header.value(1).size() + header.value(2).size() + 3;
        int found = 0;
        for (int y = int(ATopMm * kZoom); y < int(ABottomMm * kZoom); ++y)
            for (int x = int(5 * kZoom); x < int(60 * kZoom); ++x)
                found += (static_cast<unsigned char>(image.at(pixels + qsizetype(y) * width + x)) > 128) == AWhite;
        return found;
    };
    EXPECT_EQ(count(1, 25, 32, false), 0);   // the text is gone under the white rule
    EXPECT_GT(count(1, 55, 62, true), 20);   // the white text shows on the black rule
    EXPECT_GT(count(1, 99, 101, false), 20);
    // The rules are checked both ways: each must be on its own page and absent at the same height
    // of the other.
    EXPECT_EQ(count(1, 149, 151, false), 0);
    EXPECT_EQ(count(2, 99, 101, false), 0);
    EXPECT_GT(count(2, 149, 151, false), 20);
}

// A text that comes again is laid out once per document: each block still
// takes its own width and size.
TEST_F(WorkerPdf, RepeatedTextKeepsItsOwnWidthAndSize)
{
    const QString file = W(QStringLiteral("repeat.pdf"));
    const QString text = QStringLiteral(
        "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore "
        "magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea");
    // The same text is drawn narrow, wide and narrow again, so a layout kept from one block would
    // show up as wrong line breaks in the next. The last two blocks repeat a text with another
    // size instead.
    RunOk(QStringLiteral("#pdf_start fn=%1\n"
                         "#pdf_sety y=20\n#pdf_multi cn=\"%2\" a=j l=0 r=100\n"
                         "#pdf_sety y=100\n#pdf_multi cn=\"%2\" a=j l=0 r=0\n"
                         "#pdf_sety y=180\n#pdf_multi cn=\"%2\" a=j l=0 r=100\n"
                         "#pdf_sety y=240\n#pdf_multi cn=\"€ Gross\" s=20 l=0 r=0\n"
                         "#pdf_sety y=260\n#pdf_multi cn=\"€ Gross\" s=10 l=0 r=0\n"
                         "#pdf_stop")
              .arg(file, text));
    const auto words = Words(file);
    // The lines of the block between AFromMm and AToMm: their words and right ends.
    const auto lines = [&](double AFromMm, double AToMm) {
        std::map<int, std::pair<QString, double>> byY;
        for (const TWord& w : words) {
            if (w.YMin < AFromMm * kZoom || w.YMin >= AToMm * kZoom)
                continue;
            auto& line = byY[qRound(w.YMin)];
            line.first += w.Text + QLatin1Char(' ');
            line.second = std::max(line.second, w.XMax);
        }
        std::vector<std::pair<QString, double>> result;
        for (const auto& [y, line] : byY)
            result.push_back(line);
        return result;
    };
    const auto narrow = lines(15, 95);
    const auto wide = lines(95, 175);
    const auto again = lines(175, 235);
    ASSERT_GE(narrow.size(), 3u);
    EXPECT_LT(wide.size(), narrow.size());
    // Fatal, because the loop below reads both lists with one index.
    ASSERT_EQ(again.size(), narrow.size());
    for (size_t i = 0; i < narrow.size(); ++i) {
        EXPECT_EQ(again[i].first, narrow[i].first);
        // The narrow blocks must end by 595 - 283.3 + 1, about 312.7 points, while the first wide
        // line has to reach beyond 361.7.
        EXPECT_LE(narrow[i].second, 595 - 100 * kZoom + 1);
    }
    EXPECT_GT(wide.front().second, 595 - 100 * kZoom + 50);
    std::vector<TWord> big;
    for (const TWord& w : words)
        if (w.Text == u"Gross")
            big.push_back(w);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_NEAR((big[0].YMax - big[0].YMin) / (big[1].YMax - big[1].YMin), 2.0, 0.1);
}

TEST_F(WorkerPdf, SplitErrorForAWordThatDoesNotFit)
{
    const QString file = W(QStringLiteral("split.pdf"));
    // r=150 leaves 60 mm, or 170 points, for a single word of more than 40 letters at size 40. It
    // has no space to break at, so the block cannot be laid out on this page or a new one.
    const QString id = Run(QStringLiteral("#pdf_start fn=%1\n"
                                          "#pdf_sety y=250\n"
                                          "#pdf_multi cn=Donaudampfschifffahrtsgesellschaftskapitaen s=40 l=0 r=150\n"
                                          "#pdf_stop")
                               .arg(file));
    EXPECT_EQ(Env->Run(id).Status, 5);
    EXPECT_TRUE(Texts(id, QStringLiteral("E")).join('\n').contains(QStringLiteral("unable to split")))
        << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    EXPECT_FALSE(QFileInfo::exists(file));
    // Hidden files are listed too, so a temporary file left by the failed run would be noticed.
    EXPECT_TRUE(QDir(Work).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(WorkerPdf, LongParagraphSplitsAcrossPages)
{
    const QString file = W(QStringLiteral("long.pdf"));
    QStringList words;
    // Numbered words make a loss, a repeat or a wrong order at the page break visible when the
    // lists are compared at the end.
    for (int i = 1; i <= 1500; ++i)
        words << QStringLiteral("w%1").arg(i);
    RunOk(QStringLiteral("#pdf_start fn=%1\n#pdf_multi cn=\"%2\" s=12\n#pdf_text cn=Ende\n#pdf_stop")
              .arg(file, words.join(QLatin1Char(' '))));
    const QStringList pages = PageSizes(file).split(QLatin1Char(' '));
    EXPECT_GE(pages.size(), 2);
    const auto found = Words(file);
    QStringList seen;
    for (const TWord& w : found) {
        // "Ende" starts with another letter and so stays out of the list.
        if (w.Text.startsWith(QLatin1Char('w')))
            seen << w.Text;
        // The text area ends 20 mm above the page end, at about 785.3 points; the 12 points more,
        // the type size used, leave room for the part of the box under the last baseline.
        EXPECT_LT(w.YMax, 842 - 20 * kZoom + 12) << w.Text.toStdString();
    }
    EXPECT_EQ(seen, words);
}

TEST_F(WorkerPdf, BadInputGivesAnErrorAndNoFile)
{
    QFile bad(W(QStringLiteral("bad.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Starts with the real PNG signature, so the file looks like a picture until its content is
    // read.
    bad.write("\x89PNG\r\n\x1a\nthis is no picture");
    bad.close();
    const QString target = W(QStringLiteral("out.pdf"));
    // Scripts that must fail, with a part of the error each has to log. %1 stands for the target
    // document and %2 for the work folder.
    const struct
    {
        const char* Line;
        const char* Error;
    } cases[] = {
        {"#pdf_text cn=x", "#pdf_text: no PDF document is open"},
        {"#pdf_start fn=%1\n#pdf_insertpic fn=%2/bad.png", "cannot read the picture"},
        {"#pdf_start fn=%1\n#pdf_insertpic fn=%2/none.png", "picture file not found"},
        {"#pdf_start fn=%1\n#pdf_createbarcode typ=eanx z=ABC", "eanx"},
        {"#pdf_start fn=%1\n#pdf_coldef cc=11", "11 columns are not allowed"},
        {"#pdf_start fn=%1\n#pdf_gdef cc=21", "21 columns are not allowed"},
        {"#pdf_start fn=%1\n#pdf_textmax cn=x h=0", "h must be above 0"},
        {"#pdf_start fn=%2/no/such/folder/x.pdf", "cannot write"},
        {"#pdf_start", "no file name"},
    };
    for (const auto& c : cases) {
        // Uses replace() because not every script has both marks, and arg() warns about a missing
        // one. The extra #pdf_text gives the run a further command after the faulty one.
        const QString id = Run(QString::fromLatin1(c.Line).replace(QLatin1String("%1"), target).replace(QLatin1String("%2"), Work) + QStringLiteral("\n#pdf_text cn=after"));
        const QString errors = Texts(id, QStringLiteral("E")).join('\n');
        EXPECT_EQ(Env->Run(id).Status, 5) << c.Line;
        EXPECT_EQ(ExitCode, 1) << c.Line << qPrintable(Errors);
        EXPECT_TRUE(errors.contains(QLatin1String(c.Error))) << c.Line << ": " << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << c.Line;
        // bad.png was put there by the test, so it must be the sole file: no document and no
        // temporary file may remain after a failure.
        EXPECT_EQ(QDir(Work).entryList(QDir::Files | QDir::Hidden), (QStringList{"bad.png"})) << c.Line;
    }
    // The barcode library's own words name the fault.
    const QString id = Run(QStringLiteral("#pdf_start fn=%1\n#pdf_createbarcode typ=eanx z=ABC").arg(target));
    EXPECT_TRUE(Texts(id, QStringLiteral("E")).join('\n').contains(QStringLiteral("Invalid character")))
        << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    // Also behind 8000 characters of data: the reason first, the data shortened.
    const QString longId =
        Run(QStringLiteral("#pdf_start fn=%1\n#pdf_createbarcode typ=qr z=%2").arg(target, QString(8000, u'7')));
    const QStringList errors = Texts(longId, QStringLiteral("E"));
    // Fatal, since last() must not be called on an empty list.
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains(QStringLiteral("too long"), Qt::CaseInsensitive)) << errors.last().toStdString();
    EXPECT_TRUE(errors.last().contains(QStringLiteral("\u2026 (8000 characters)"))) << errors.last().toStdString();
}

TEST_F(WorkerPdf, TemporaryFileAndFailedRename)
{
    const QString tfn = W(QStringLiteral("tmp.pdf"));
    const QString target = W(QStringLiteral("final.pdf"));
    // A folder takes the target's name while the document is written: the
    // rename fails, and the document stays in the temporary file.
    const QString id = Run(QStringLiteral("#pdf_start fn=%1 tfn=%2\n"
                                          "#pdf_text cn=Inhalt\n"
                                          "#dir_force n=%1/inside\n"
                                          "#pdf_stop o=Y")
                               .arg(target, tfn));
    // A failed rename is a warning and not an error: the run still ends with status 7, and o=Y is
    // answered in the output with a note that opening was skipped.
    EXPECT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    EXPECT_TRUE(Texts(id, QStringLiteral("W")).join('\n').contains(QStringLiteral("cannot rename")))
        << qPrintable(Texts(id, QStringLiteral("W")).join('\n')) << qPrintable(Output);
    EXPECT_TRUE(PlainText(tfn).contains(QStringLiteral("Inhalt")));
    EXPECT_TRUE(Output.contains(QStringLiteral("ShellOpen skipped"))) << Output.toStdString();

    // Without the folder the temporary file takes the target's name, and an
    // older document of that name is replaced.
    QDir(target).removeRecursively();
    QFile::remove(tfn);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Three bytes that are no PDF: text can be read from the target afterwards only if the new
    // document has taken its place.
    old.write("old");
    old.close();
    RunOk(QStringLiteral("#pdf_start fn=%1 tfn=%2\n#pdf_text cn=Zweiter\n#pdf_stop").arg(target, tfn));
    EXPECT_FALSE(QFileInfo::exists(tfn));
    EXPECT_TRUE(PlainText(target).contains(QStringLiteral("Zweiter")));
}

}  // namespace
