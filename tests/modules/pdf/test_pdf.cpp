// The "pdf" module's page model, markup, text blocks and grid on a recording
// canvas: every glyph is half the font size wide and every line 1.2 times
// the size high, so positions can be worked out by hand.

#include "modules/pdf/QyrPdfModule.h"
#include "modules/var/QyrVarModule.h"

#include "base/QyrError.h"
#include "platform/QyrGuiLoader.h"
#include "tests/interp/ScriptRoot.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace QyrInterType;

namespace {

// An A4 page is 595 points or 210 mm wide, so this is points per millimetre, about 2.833. Commands
// take most positions in millimetres while the canvas works in points, hence the factor in nearly
// all expected values.
constexpr float kZoom = 595.0f / 210.0f;

// One recorded drawing call. Kind decides how Box is to be read, and Align and Runs carry
// information for "para" entries alone; the other kinds leave them at their defaults.
struct TDrawn
{
    QString Kind;   // "text", "para", "line", "shape", "page", "barcode", "picture"
    QString Text;
    QRectF Box;     // text: x, baseline; para: left, top, width, height; line: from, to
    TQyrPdfTextAlign Align = TQyrPdfTextAlign::Left;
    std::vector<TQyrPdfRun> Runs;

    TDrawn(const char* AKind, const QString& AText, const QRectF& ABox,
           TQyrPdfTextAlign AAlign = TQyrPdfTextAlign::Left, std::vector<TQyrPdfRun> ARuns = {})
        : Kind(QString::fromLatin1(AKind)), Text(AText), Box(ABox), Align(AAlign), Runs(std::move(ARuns))
    {
    }
};

float GlyphWidth(float ASize)
{
    return ASize / 2;
}

// Turns drawing calls into TDrawn entries in call order, so a test can check both what was drawn
// and in which sequence. Nothing is rendered and no file is written.
class TRecordingCanvas final : public IQyrPdfCanvas
{
public:
    // The list belongs to the caller and is held by reference. It must outlive the canvas, and its
    // entries stay readable after the document is closed.
    explicit TRecordingCanvas(std::vector<TDrawn>& ADrawn) : FDrawn(ADrawn) {}

    bool BeginDocument(const QString&, const QString&, QString&) override { return true; }
    void BeginPage(float AWidth, float AHeight) override { FDrawn.push_back({"page", QString(), QRectF(0, 0, AWidth, AHeight)}); }
    bool EndDocument(QString&) override { return true; }
    void AbortDocument() override {}
    float TextWidth(const QString& AText, const TQyrPdfFont& AFont) override
    {
        return AText.size() * GlyphWidth(AFont.Size);
    }
    void DrawText(float AX, float ABaseline, const QString& AText, const TQyrPdfFont&) override
    {
        FDrawn.push_back({"text", AText, QRectF(AX, ABaseline, 0, 0)});
    }

    // Wrapping and measuring happen in the constructor, recording happens in Draw. The module can
    // therefore lay out a text several times to find a fit without leaving entries for the
    // attempts.
    class TParagraph final : public IQyrPdfParagraph
    {
    public:
        TParagraph(std::vector<TDrawn>& ADrawn, const TQyrPdfParagraphText& AText, float AWidth)
            : FDrawn(ADrawn), FText(AText), FWidth(AWidth)
        {
            // Greedy word wrap with the size of the first run.
            const float size = AText.Runs.empty() ? 10 : AText.Runs.front().Style.Size;
            // Glyphs that fit on one line: 100 points at size 10 give 20. The lower bound of 1
            // also keeps the loop that breaks overlong words below from running forever.
            const float perLine = std::max(1.0f, std::floor(AWidth / GlyphWidth(size)));
            int lines = 1;
            int used = 0;
            for (const QString& word : AText.PlainText().split(QLatin1Char(' '))) {
                const int len = static_cast<int>(word.size());
                // A word costs one extra glyph for the space before it, unless it is the first on
                // its line.
                const int need = used == 0 ? len : used + 1 + len;
                // A word that starts a line is accepted even when it is too long, which avoids
                // counting an empty line before it; the loop below then breaks it up.
                if (need <= perLine || used == 0) {
                    used = need;
                } else {
                    ++lines;
                    used = len;
                }
                // Breaks a word wider than the line. With 10 glyphs per line, a word of 25 goes
                // 25, 15, 5 and adds two lines, so it takes three in all.
                while (used > perLine) {
                    ++lines;
                    used -= static_cast<int>(perLine);
                }
            }
            // Even an empty text counts as one line, so a blank paragraph at size 10 is still 12
            // points high.
            FHeight = lines * 1.2f * size;
        }
        float Height() const override { return FHeight; }
        void Draw(float ALeft, float ATop) override
        {
            FDrawn.push_back({"para", FText.PlainText(), QRectF(ALeft, ATop, FWidth, FHeight), FText.Align, FText.Runs});
        }

    private:
        std::vector<TDrawn>& FDrawn;
        TQyrPdfParagraphText FText;
        float FWidth;
        float FHeight = 0;
    };

    std::unique_ptr<IQyrPdfParagraph> LayoutParagraph(const TQyrPdfParagraphText& AText, float AWidth) override
    {
        return std::make_unique<TParagraph>(FDrawn, AText, AWidth);
    }
    void DrawLine(const QPointF& AFrom, const QPointF& ATo, const TQyrPdfPaint&) override
    {
        FDrawn.push_back({"line", QString(), QRectF(AFrom, ATo)});
    }
    void DrawShape(TQyrPdfShape, const QRectF& ARect, float, const TQyrPdfPaint&) override
    {
        FDrawn.push_back({"shape", QString(), ARect});
    }
    bool LoadPicture(const QString&, QSize& ASize, QString&) override
    {
        // The file is not read. The fixed 2:1 shape lets the picture test work out the missing
        // side: w=40 gives a height of 20, h=10 a width of 20.
        ASize = QSize(4, 2);
        return true;
    }
    void DrawPicture(const QRectF& ARect) override { FDrawn.push_back({"picture", QString(), ARect}); }
    bool DrawBarcode(const TQyrPdfBarcode& ABarcode, const QRectF& ATarget, QString& AError) override
    {
        // Failing on empty data gives the tests a canvas error whose text must reach the script's
        // caller.
        if (ABarcode.Data.isEmpty()) {
            AError = QStringLiteral("No input data");
            return false;
        }
        FDrawn.push_back({"barcode", ABarcode.Data, ATarget});
        return true;
    }

private:
    std::vector<TDrawn>& FDrawn;
};

// Fixture that runs script commands against a module drawing on the recording canvas. Start opens
// the document, Run executes commands, and the results are read from Drawn or from the module's
// own state.
class Pdf : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        StartRoot({[this](TQyrInterpreterModuleList& AList) {
                       // The factory can be called once per document. Each canvas appends to the
                       // same Drawn, so entries of an earlier document remain until a test clears
                       // the list.
                       QyrRegisterPdfModule(AList, [this] { return std::make_unique<TRecordingCanvas>(Drawn); });
                   },
                   QyrRegisterVarModule});
    }

    // The cast result is dereferenced unchecked, so this depends on SetUp having registered the
    // module under the name "pdf".
    TQyrPdfModule& M() const { return *dynamic_cast<TQyrPdfModule*>(Root->GetModule(QStringLiteral("pdf"))); }
    void Run(const QString& ACode) { Root->Execute(ACode, false); }
    void Start(const QString& AExtra = QString()) { Run(QStringLiteral("#pdf_start fn=%1/a.pdf %2").arg(Dir.path(), AExtra)); }
    // Returns copies in drawing order. The result is a snapshot: after further commands it must be
    // fetched again, as later entries do not appear in it.
    std::vector<TDrawn> Of(const QString& AKind) const
    {
        std::vector<TDrawn> r;
        for (const TDrawn& d : Drawn)
            if (d.Kind == AKind)
                r.push_back(d);
        return r;
    }

    QTemporaryDir Dir;
    std::vector<TDrawn> Drawn;
};

// ---------------------------------------------------------------------------
// Markup

struct TRunExpect
{
    const char* Text;
    int Weight;
    TQyrPdfSlant Slant;
};

TEST(PdfMarkup, TagsMakeRuns)
{
    using S = TQyrPdfSlant;
    // The cases fix these rules: tag names ignore case, "[[" is a literal bracket, "[]" resets
    // weight and slant, an unknown tag vanishes, an unknown weight keeps the current one (1000
    // stays 1000), and a bracket that never closes remains text. In "a[[[b]c" the first two
    // brackets become one and the third opens the tag.
    const struct
    {
        const char* Text;
        std::vector<TRunExpect> Runs;
    } cases[] = {
        {"[b]Fett[/b] normal", {{"Fett", 700, S::Upright}, {" normal", 400, S::Upright}}},
        {"[B]Fett[/B] normal", {{"Fett", 700, S::Upright}, {" normal", 400, S::Upright}}},
        {"[[b]Text", {{"[b]Text", 400, S::Upright}}},
        {"a[[[b]c", {{"a[", 400, S::Upright}, {"c", 700, S::Upright}}},
        {"[i]k[/i]u[i=oblique]o[i=upright]u", {{"k", 400, S::Italic}, {"u", 400, S::Upright}, {"o", 400, S::Oblique}, {"u", 400, S::Upright}}},
        {"[b=thin]a[b=extrablack]b[b=nonsense]c[]d", {{"a", 100, S::Upright}, {"b", 1000, S::Upright}, {"c", 1000, S::Upright}, {"d", 400, S::Upright}}},
        {"[i][b]x[]y", {{"x", 700, S::Italic}, {"y", 400, S::Upright}}},
        {"[unknown]a", {{"a", 400, S::Upright}}},
        {"offen [b ohne Ende", {{"offen [b ohne Ende", 400, S::Upright}}},
    };
    for (const auto& c : cases) {
        // A new state for each case, since styles set by one call can carry over into the next.
        TQyrPdfModule::TMarkupState state;
        // The 0 enables neither the size nor the spacing tag, and 5 is the spacing used when the
        // text sets none.
        const TQyrPdfParagraphText p = TQyrPdfModule::ApplyInlineMarkup(QString::fromUtf8(c.Text), state, 0, 5);
        // Asserted rather than expected, because the loop below indexes the runs by the expected
        // count.
        ASSERT_EQ(p.Runs.size(), c.Runs.size()) << c.Text;
        for (size_t i = 0; i < c.Runs.size(); ++i) {
            EXPECT_EQ(p.Runs[i].Text, QString::fromUtf8(c.Runs[i].Text)) << c.Text;
            EXPECT_EQ(p.Runs[i].Style.Weight, c.Runs[i].Weight) << c.Text << " run " << i;
            EXPECT_EQ(p.Runs[i].Style.Slant, c.Runs[i].Slant) << c.Text << " run " << i;
        }
    }
}

TEST(PdfMarkup, ColourSizeAndAlignmentCarryOverWeightDoesNot)
{
    TQyrPdfModule::TMarkupState state;
    state.Style.Size = 12;
    // The alignment tag is stored in the state and reaches the next call's paragraph, while colour
    // and size apply from the next character on. The trailing [d=3] makes no run but still changes
    // the spacing.
    auto p = TQyrPdfModule::ApplyInlineMarkup(QStringLiteral("[a=r][b][cl=red][s=14]x[s=zz]y[d=3]"), state,
                                              TQyrPdfModule::mtSize | TQyrPdfModule::mtSpacing, 5);
    EXPECT_EQ(p.Align, TQyrPdfTextAlign::Left);   // fixed when the paragraph began
    ASSERT_EQ(p.Runs.size(), 2u);
    EXPECT_EQ(p.Runs[0].Style.Color, 0xFFFF0000u);
    EXPECT_EQ(p.Runs[0].Style.Size, 14);
    EXPECT_EQ(p.Runs[1].Style.Size, 10);          // no number gives 10
    EXPECT_EQ(state.Spacing, 3);

    // The [b] above was never closed, yet weight starts again at 400. The unreadable [d=x] falls
    // back to the spacing argument, 5, not to the 3 left from the call before.
    p = TQyrPdfModule::ApplyInlineMarkup(QStringLiteral("next[d=x]"), state, TQyrPdfModule::mtSize | TQyrPdfModule::mtSpacing, 5);
    EXPECT_EQ(p.Align, TQyrPdfTextAlign::Right);
    ASSERT_EQ(p.Runs.size(), 1u);
    EXPECT_EQ(p.Runs[0].Style.Weight, 400);
    EXPECT_EQ(p.Runs[0].Style.Color, 0xFFFF0000u);
    EXPECT_EQ(p.Runs[0].Style.Size, 10);
    EXPECT_EQ(state.Spacing, 5);

    // Without the size and spacing tags they change nothing.
    TQyrPdfModule::TMarkupState plain;
    // Both tags are still removed from the text, but the size stays 10 and the spacing comes from
    // the last argument, 4.
    p = TQyrPdfModule::ApplyInlineMarkup(QStringLiteral("[s=30][d=9]z"), plain, 0, 4);
    EXPECT_EQ(p.Runs[0].Style.Size, 10);
    EXPECT_EQ(plain.Spacing, 4);
}

// ---------------------------------------------------------------------------
// Pages, columns and lines

TEST_F(Pdf, StartPagesColumnsAndLines)
{
    Start();
    EXPECT_EQ(M().PageSize(), QSizeF(595, 842));
    EXPECT_FLOAT_EQ(M().Y(), 15 * kZoom);
    EXPECT_EQ(Root->ReplaceFunctions(QStringLiteral("$PDF_YMM()/$PDF_PAGE()")), QStringLiteral("15,00/1"));

    Run(QStringLiteral("#pdf_checknewline"));
    // One line advance at the starting font size: 1.2 times 10 points.
    EXPECT_FLOAT_EQ(M().Y(), 15 * kZoom + 12);
    // With grp=1 the text is neither drawn nor does it move the position, even though the larger
    // font is already set.
    Run(QStringLiteral("#pdf_font s=20\n#pdf_text cn=x grp=1"));
    EXPECT_FLOAT_EQ(M().Y(), 15 * kZoom + 12);
    EXPECT_TRUE(Of(QStringLiteral("text")).empty());
    Run(QStringLiteral("#pdf_text cn=x d=2"));
    // For #pdf_text, d counts in millimetres: 2 mm on top of the 24 points that a line of size 20
    // needs.
    EXPECT_FLOAT_EQ(M().Y(), 15 * kZoom + 12 + 2 * kZoom + 24);

    Run(QStringLiteral("#pdf_sety y=100\n#pdf_coldef cc=2"));
    // Default margins of 18 mm and 15 mm and a gap of 7 mm take 40 mm, or 113.3 points, from 595.
    // Halving the rest gives columns about 240.8 points wide.
    const float width = (595 - 18 * kZoom - 15 * kZoom - 7 * kZoom) / 2;
    EXPECT_FLOAT_EQ(M().ColMargins(0).first, 18 * kZoom);
    EXPECT_FLOAT_EQ(M().ColMargins(1).first, 18 * kZoom + width + 7 * kZoom);
    EXPECT_FLOAT_EQ(M().ColMargins(1).second, 595 - 15 * kZoom);
    // The second column begins at 100 mm, where #pdf_coldef was run, and not at the height the
    // first column had reached.
    Run(QStringLiteral("#pdf_sety d=50\n#pdf_newcol"));
    EXPECT_EQ(M().ColNum(), 1);
    EXPECT_FLOAT_EQ(M().Y(), 100 * kZoom);
    // Leaving the last column begins a page, and there the position returns to the 15 mm top
    // margin instead of the column start.
    Run(QStringLiteral("#pdf_newcol"));
    EXPECT_EQ(M().Page(), 2);
    EXPECT_EQ(M().ColNum(), 0);
    EXPECT_FLOAT_EQ(M().Y(), 15 * kZoom);

    // A line advance past the reserve moves on; the last column begins a page.
    Run(QStringLiteral("#pdf_sety y=290\n#pdf_text cn=a mb=15"));
    EXPECT_EQ(M().ColNum(), 1);
    // With a single column each #pdf_newcol means a new page. The column now reaches the page edge
    // at 595, without the right margin that two columns had.
    Run(QStringLiteral("#pdf_coldef cc=1\n#pdf_newcol"));
    EXPECT_EQ(M().Page(), 3);
    EXPECT_FLOAT_EQ(M().ColMargins(0).second, 595);

    // A second document in the same module must start afresh: page 1, the top margin and its own
    // orientation.
    Run(QStringLiteral("#pdf_stop\n#pdf_start fn=%1/b.pdf pal=Y").arg(Dir.path()));
    EXPECT_EQ(M().PageSize(), QSizeF(842, 595));
    EXPECT_EQ(Root->ReplaceFunctions(QStringLiteral("$PDF_YMM()/$PDF_PAGE()")), QStringLiteral("15,00/1"));
}

TEST_F(Pdf, SingleLineAlignments)
{
    Start();
    // Width 595 - 10 mm - 0: glyphs 5 points wide.
    Run(QStringLiteral("#pdf_text cn=12,5 a=d2 l=0 r=10\n"
                       "#pdf_text cn=7 a=d2 l=0 r=10\n"
                       "#pdf_text cn=3,1415 a=d4 l=0 r=10\n"
                       "#pdf_text cn=abcd a=r l=0 r=10\n"
                       "#pdf_text cn=abcd a=c l=0 r=10\n"
                       "#pdf_text cn=abcd a=el l=5 r=10"));
    const auto texts = Of(QStringLiteral("text"));
    ASSERT_EQ(texts.size(), 6u);
    // The r=10 is a right margin, which leaves about 566.7 points. The decimal and right
    // alignments keep another 2 points free at that edge, the centred one does not.
    const double width = 595 - 10 * kZoom;
    // d2 reserves three glyphs, the comma and two decimals, to the right of the alignment point.
    // That point lies at 566.7 - 2 - 15 = 549.7, and as "12" is 10 points wide the text starts at
    // 539.7.
    EXPECT_NEAR(texts[0].Box.x() + 2 * 5, width - 2 - 3 * 5, 1e-3);   // comma of 12,5
    // A number without a comma is aligned by its end, so the units of 7 and 12,5 stand under each
    // other.
    EXPECT_NEAR(texts[1].Box.x() + 1 * 5, width - 2 - 3 * 5, 1e-3);   // end of 7
    // d4 reserves five glyphs, the comma and four decimals.
    EXPECT_NEAR(texts[2].Box.x() + 1 * 5, width - 2 - 5 * 5, 1e-3);
    EXPECT_NEAR(texts[3].Box.x(), width - 2 - 20, 1e-3);
    EXPECT_NEAR(texts[4].Box.x(), (width - 20) / 2, 1e-3);
    EXPECT_NEAR(texts[5].Box.x(), 5 * kZoom, 1e-3);
}

// ---------------------------------------------------------------------------
// Text blocks

TEST_F(Pdf, MultiSplitsLongParagraphsAndKeepsEveryWord)
{
    Start();
    QStringList words;
    // At most 119 glyphs of 5 points fit across the page, so 20 of these words to a line. That
    // makes at least 150 lines or 1800 points, far more than the roughly 743 points between the
    // top margin and mb=20.
    for (int i = 0; i < 3000; ++i)
        words << QStringLiteral("wort%1").arg(i % 10);
    Run(QStringLiteral("#pdf_multi cn=\"%1\" l=0 r=0 mb=20").arg(words.join(QLatin1Char(' '))));
    const auto paras = Of(QStringLiteral("para"));
    ASSERT_GE(paras.size(), 2u);
    EXPECT_GE(M().Page(), 2);
    QStringList joined;
    for (const TDrawn& p : paras) {
        EXPECT_LE(p.Box.bottom(), 842 - 20 * kZoom + 1e-3);
        // A split may leave a space at either end of a part. Trimming and joining with one space
        // makes the comparison below fail if a word is lost, doubled or cut at a page break.
        joined << p.Text.trimmed();
    }
    EXPECT_EQ(joined.join(QLatin1Char(' ')), words.join(QLatin1Char(' ')));
}

TEST_F(Pdf, MultiLinesAndSplitErrors)
{
    Start();
    // CR LF counts as one break, a lone CR or LF as one each, and a break at the very end does not
    // add a fourth, empty paragraph.
    Run(QStringLiteral("#pdf_multi cn=\"eins$CHR(13)$CHR(10)zwei$CHR(13)drei$CHR(10)\" s=10 d=2"));
    const auto paras = Of(QStringLiteral("para"));
    ASSERT_EQ(paras.size(), 3u);
    // Here d is in points, unlike the millimetres of #pdf_text.
    EXPECT_FLOAT_EQ(paras[1].Box.top(), paras[0].Box.top() + 12 + 2);
    // A single word offers no place to split, so the command fails instead of cutting it.
    EXPECT_EQ(RunError(QStringLiteral("#pdf_sety y=270\n#pdf_multi cn=Riesenwort s=40")), QStringLiteral("unable to split"));
    // At 290 mm the position is already past the limit of 297 - 20 = 277 mm, so not even the first
    // word has room.
    EXPECT_EQ(RunError(QStringLiteral("#pdf_sety y=290\n#pdf_multi cn=\"a b c\" mb=20")), QStringLiteral("unable to split"));
    // 1e38 mm is about 2.8e38 points, close to the largest float of about 3.4e38. Positions of
    // that size must end in the same error and not in an endless search for a split.
    EXPECT_EQ(RunError(QStringLiteral("#pdf_sety y=1e38\n#pdf_sety d=1e38\n#pdf_multi cn=\"a b c\"")), QStringLiteral("unable to split"));
}

TEST_F(Pdf, MultiBBAlignsTheNextLineAndMovesWholeParagraphs)
{
    Start();
    // The [a=r] in the first line takes effect from the second. The [d=7] at the end replaces d=1
    // for the space after the last line, which is why Y ends 7 points below it.
    Run(QStringLiteral("#pdf_multibb cn=\"[a=r]erste$CHR(10)zweite [d=7]\" d=1"));
    auto paras = Of(QStringLiteral("para"));
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(paras[0].Align, TQyrPdfTextAlign::Left);
    EXPECT_EQ(paras[1].Align, TQyrPdfTextAlign::Right);
    EXPECT_FLOAT_EQ(paras[1].Box.top(), paras[0].Box.top() + 12 + 1);
    EXPECT_FLOAT_EQ(M().Y(), paras[1].Box.top() + 12 + 7);
    // 280 mm is past the mbp limit of 277 mm. Where #pdf_multi reports an error, this command
    // moves the whole paragraph to the next page.
    Run(QStringLiteral("#pdf_sety y=280\n#pdf_multibb cn=\"ganz\" mbp=20"));
    paras = Of(QStringLiteral("para"));
    EXPECT_EQ(M().Page(), 2);
    EXPECT_FLOAT_EQ(paras.back().Box.top(), 15 * kZoom);
}

TEST_F(Pdf, TextMaxShrinksUntilTheBlockFits)
{
    Start();
    // At size 10 the 200 words need at least ten lines, 120 points, while h=10 allows about 28.3,
    // so the font has to shrink.
    Run(QStringLiteral("#pdf_textmax cn=\"%1\" h=10 s=10 l=0 r=0").arg(QString(QStringLiteral("wort ")).repeated(200)));
    const auto paras = Of(QStringLiteral("para"));
    // Exactly one entry, so the sizes that were tried and rejected have not been drawn.
    ASSERT_EQ(paras.size(), 1u);
    EXPECT_LE(paras[0].Box.height(), 10 * kZoom);
    const float size = paras[0].Runs.front().Style.Size;
    // Each step multiplies the size by 0.95, so the logarithm of size / 10 to that base is the
    // number of steps. It must be a whole number, and above 0.5 means at least one step was taken.
    const double steps = std::log(size / 10.0) / std::log(0.95);
    EXPECT_NEAR(steps, std::round(steps), 1e-3);
    EXPECT_GT(steps, 0.5);
    // One size step larger would not have fitted.
    EXPECT_TRUE(RunError(QStringLiteral("#pdf_textmax cn=x h=0")).contains(QStringLiteral("h must be above 0")));
    EXPECT_TRUE(RunError(QStringLiteral("#pdf_textmax cn=x h=-3")).contains(QStringLiteral("h must be above 0")));
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(Pdf, GridRowsSpansRulesAndAlignmentCarry)
{
    Start();
    // The column edges lie at 10, 30, 60 and 100 mm. Since cs1=2 below joins the first two cells,
    // no rule is expected at 30 mm and the next text is cn3.
    Run(QStringLiteral("#pdf_gdef cc=3 cw1=20 cw2=30 cw3=40 l=10 h=8"));
    const float top = M().Y();
    Run(QStringLiteral("#pdf_grow cs1=2 cn1=\"[a=c]links\" cn3=\"a$CHR(10)b$CHR(10)c\"\n#pdf_gend"));
    const auto lines = Of(QStringLiteral("line"));
    // Top rule, left rule, the rule after the spanned cell and the last one, bottom rule.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_FLOAT_EQ(lines[0].Box.left(), 10 * kZoom);
    EXPECT_FLOAT_EQ(lines[0].Box.right(), 100 * kZoom);
    EXPECT_FLOAT_EQ(lines[2].Box.left(), 60 * kZoom);
    EXPECT_FLOAT_EQ(lines[3].Box.left(), 100 * kZoom);
    // The row keeps its h=8, about 22.7 points, although the three lines in the last cell take 36.
    EXPECT_FLOAT_EQ(lines[4].Box.top(), top + 8 * kZoom);
    const auto paras = Of(QStringLiteral("para"));
    ASSERT_EQ(paras.size(), 4u);
    // Cells have 1 mm of padding on each side: the joined cell of 50 mm starts its text at 11 mm
    // and leaves 48 mm for it.
    EXPECT_FLOAT_EQ(paras[0].Box.left(), 11 * kZoom);
    EXPECT_FLOAT_EQ(paras[0].Box.width(), 48 * kZoom);
    // The first cell is not centred itself; its [a=c] applies from the next paragraph on, even
    // across the cell border.
    EXPECT_EQ(paras[1].Align, TQyrPdfTextAlign::Center);   // from the cell before
    EXPECT_FLOAT_EQ(paras[3].Box.top(), top + 1 * kZoom + 2 * 12);
    EXPECT_FLOAT_EQ(M().Y(), top + 8 * kZoom);
}

// A grid row that ends below the grid's bottom margin (mb of #pdf_gdef, or
// of the row itself) moves on to a new page; rows above it do not.
TEST_F(Pdf, GridRowsStopAtTheBottomMargin)
{
    Start();
    Run(QStringLiteral("#pdf_sety y=180\n#pdf_gdef cc=1 cw1=20 h=8 mb=100\n#pdf_grow cn1=a\n#pdf_grow cn1=b"));
    EXPECT_EQ(M().Page(), 1);   // ends at 196 of 297 - 100
    // The third row would end at 204 mm, past the limit of 197.
    Run(QStringLiteral("#pdf_grow cn1=c"));
    EXPECT_EQ(M().Page(), 2);
    // A row from 180 to 188 mm would fit the grid's own margin. The row's mb=120 lowers the limit
    // to 177 mm and so forces the page.
    Run(QStringLiteral("#pdf_sety y=180\n#pdf_grow cn1=d mb=120"));
    EXPECT_EQ(M().Page(), 3);
}

TEST_F(Pdf, PicturesAndBarcodesArePlaced)
{
    Start();
    Run(QStringLiteral("#pdf_insertpic fn=%1 w=40").arg(QStringLiteral(QYR_TEST_SOURCE)));
    auto pics = Of(QStringLiteral("picture"));
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0].Box, QRectF(0, 15 * kZoom, 40 * kZoom, 20 * kZoom));
    EXPECT_FLOAT_EQ(M().Y(), 35 * kZoom);
    // A given y places the picture freely and leaves the flow position at 35 mm, where the picture
    // before had moved it.
    Run(QStringLiteral("#pdf_insertpic fn=%1 h=10 x=5 y=50").arg(QStringLiteral(QYR_TEST_SOURCE)));
    EXPECT_EQ(Of(QStringLiteral("picture"))[1].Box, QRectF(5 * kZoom, 50 * kZoom, 20 * kZoom, 10 * kZoom));
    EXPECT_FLOAT_EQ(M().Y(), 35 * kZoom);
    // Flow placement below the reserve begins a page.
    Run(QStringLiteral("#pdf_sety y=250\n#pdf_insertpic fn=%1 w=100").arg(QStringLiteral(QYR_TEST_SOURCE)));
    EXPECT_EQ(M().Page(), 2);
    EXPECT_FLOAT_EQ(Of(QStringLiteral("picture"))[2].Box.top(), 15 * kZoom);

    Run(QStringLiteral("#pdf_createbarcode typ=qr z=abc w=30 x=10 d=5\n"
                       "#pdf_createbarcode z=rot sx=800 sy=200 rot=90 h=40 y=100"));
    const auto codes = Of(QStringLiteral("barcode"));
    ASSERT_EQ(codes.size(), 2u);
    // The picture on page 2 ended at 15 + 50 = 65 mm and d=5 adds 5. Given only a width, the QR
    // code becomes a square.
    EXPECT_EQ(codes[0].Box, QRectF(10 * kZoom, 70 * kZoom, 30 * kZoom, 30 * kZoom));
    // The 800 by 200 symbol is four times as wide as high. Turned by 90 degrees it is four times
    // as high, so h=40 gives a width of 10 mm.
    EXPECT_NEAR(codes[1].Box.width(), 10 * kZoom, 1e-3);
    EXPECT_NEAR(codes[1].Box.height(), 40 * kZoom, 1e-3);
    EXPECT_TRUE(RunError(QStringLiteral("#pdf_createbarcode z=")).contains(QStringLiteral("No input data")));
}

TEST_F(Pdf, StartWithoutFileNameAsksTheHostOrFails)
{
    // This has to run before UseScriptedUi: without a host to ask, the missing name is an error.
    EXPECT_TRUE(RunError(QStringLiteral("#pdf_start")).contains(QStringLiteral("no file name")));
    UseScriptedUi();
    Ui.Answer(QString());   // cancelled
    Run(QStringLiteral("#pdf_start"));
    EXPECT_FALSE(M().DocumentOpen());
    Ui.Answer(QStringLiteral(QYR_TEST_SOURCE));   // exists
    Run(QStringLiteral("#pdf_start"));
    EXPECT_FALSE(M().DocumentOpen());
    // The one message comes from the existing file; cancelling ends the command silently.
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("message")).size(), 1);
    Ui.Answer(Dir.filePath(QStringLiteral("chosen.pdf")));
    Run(QStringLiteral("#pdf_start"));
    EXPECT_TRUE(M().DocumentOpen());
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("file")).size(), 3);
}

TEST_F(Pdf, ExecSubWritesIntoTheSameDocument)
{
    Start();
    // The nested command shares the open document and its position, so the outer text lands one
    // line of 12 points below it.
    Run(QStringLiteral("#pdf_execsub cmd=\"#pdf_text cn=innen\"\n#pdf_text cn=aussen"));
    const auto texts = Of(QStringLiteral("text"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text, QStringLiteral("innen"));
    EXPECT_FLOAT_EQ(texts[1].Box.y(), texts[0].Box.y() + 12);
}

}  // namespace

// ---------------------------------------------------------------------------
// Page and segment exports

#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

namespace {
// A page with one category; AddGrid appends a grid segment.
struct TExportPage
{
    TQyrPage Page;
    // Points into the tree under Page and is valid only as long as this object lives.
    TQyrPageCategory* Cat;
    TExportPage() { Cat = Page.PrimaryDivs()->Add()->Categories()->Add(); }
    // Headers are named H0, H1 and so on, and cells by row and column, such as r2c1, so the tests
    // can tell from a text alone where it came from. Note that GetDataCells takes the column
    // first.
    TQyrPageSegment* AddGrid(int AColumns, float AWidth, int ARows, const QString& ALineP = QString(),
                             TQyrPageSegmentType AType = TQyrPageSegmentType::stGrid)
    {
        TQyrPageSegment* seg = Cat->Segments()->Add();
        seg->SetSegmentType(AType);
        seg->LineP = ALineP;
        for (int c = 0; c < AColumns; ++c)
            seg->Grid()->Columns()->AddColumn(QStringLiteral("f%1").arg(c), QStringLiteral("H%1").arg(c), QString(),
                                              false, true, AWidth, 0);
        for (int r = 0; r < ARows; ++r)
            for (int c = 0; c < AColumns; ++c)
                seg->Grid()->GetDataCells(c, r)->SetText(QStringLiteral("r%1c%2").arg(r).arg(c));
        return seg;
    }
};

using Col = TQyrPdfModule::TPdfGridColumn;
// "index page left-right" in whole millimetres.
QStringList Texts(const std::vector<Col>& AColumns)
{
    QStringList r;
    for (const Col& c : AColumns)
        r << QStringLiteral("%1 %2 %3-%4").arg(c.Index).arg(c.Page).arg(qRound(c.Left)).arg(qRound(c.Right));
    return r;
}
} // namespace

TEST(PdfExportColumns, PagesAcrossHiddenButtonsAndSpans)
{
    TExportPage p;
    TQyrSimpleGrid& g = *p.AddGrid(5, 200, 1)->Grid();
    int across = 0;
    // 200 units are 64 mm: two to a portrait page of 170 mm, three pages across.
    std::vector<Col> cols = TQyrPdfModule::LayoutExportColumns(g, false, across);
    EXPECT_EQ(across, 3);
    // The columns start at 25 mm and may reach 195. Two columns of 64 mm end at 153, and a third
    // would end at 217, so it opens the next page across.
    EXPECT_EQ(Texts(cols), QStringList({"0 1 25-89", "1 1 89-153", "2 2 25-89", "3 2 89-153", "4 3 25-89"}));
    // Landscape: 267 mm take four.
    cols = TQyrPdfModule::LayoutExportColumns(g, true, across);
    // Four columns take 256 of the 267 mm; the fifth needs a second page.
    EXPECT_EQ(across, 2);
    // A hidden column takes 6 mm, a button column none.
    g.Columns()->Item(1)->SetCellVisible(false);
    g.Columns()->Item(2)->SetCellType(QyrPageCellType::ctButton);
    cols = TQyrPdfModule::LayoutExportColumns(g, false, across);
    EXPECT_EQ(Texts(cols).at(1), "1 1 89-95");
    // The button column is left out of the result altogether, so from here on positions in the
    // list and column indexes differ.
    EXPECT_EQ(cols[2].Index, 3);
    // A header group of three that does not fit the rest moves whole.
    TExportPage q;
    TQyrSimpleGrid& h = *q.AddGrid(4, 150, 1)->Grid();   // 49.5 mm each
    // The group needs 148.5 mm and would fit a page by itself, but not the 120.5 mm left beside
    // column 0. Column 1 alone would have fitted there, so page 2 shows that the group is kept
    // together.
    h.GetCell(TQyrGridRowType::rtHeader, 1, 0)->SetColSpan(3);
    cols = TQyrPdfModule::LayoutExportColumns(h, false, across);
    EXPECT_EQ(cols[1].Page, 2);
    EXPECT_EQ(cols[3].Page, 2);
}

TEST_F(Pdf, PageExportOneDocumentSegmentsFromNewPagesBandsAndNumbers)
{
    UseScriptedUi();
    Ui.Answer(Dir.filePath("page.pdf"));
    TExportPage p;
    p.AddGrid(2, 100, 3);
    // pal=J turns this segment alone to landscape, where four of the 200-unit columns fit and the
    // fifth goes to a further page.
    p.AddGrid(5, 200, 2, QStringLiteral("pal=J"));
    TQyrPageSegment* sgrid = p.AddGrid(1, 100, 2, QString(), TQyrPageSegmentType::stSGrid);
    (void)sgrid;   // written only through a PDF command: nothing here
    M().ExportPage(&p.Page);
    const std::vector<TDrawn> pages = Of("page");
    // The first grid on a portrait page; the second from a new page on, in
    // landscape, over two pages across.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].Box.width(), 595);
    EXPECT_EQ(pages[1].Box.width(), 842);
    EXPECT_EQ(pages[2].Box.width(), 842);
    EXPECT_FALSE(M().DocumentOpen());
    // After closing the document the export asks the host once to open the file it wrote.
    EXPECT_EQ(Ui.ShownOf("open"), QStringList({"|" + Dir.filePath("page.pdf")}));
    // Header, page number and rows of page 1.
    QStringList texts;
    for (const TDrawn& d : Of("text"))
        texts << d.Text;
    // The order is part of the check: the header row, then the page number, then the data row by
    // row.
    EXPECT_EQ(texts.mid(0, 9), QStringList({"H0", "H1", "1", "r0c0", "r0c1", "r1c0", "r1c1", "r2c0", "r2c1"}));
    EXPECT_TRUE(texts.contains("H4"));
    EXPECT_TRUE(texts.contains("3"));   // the third page's number

    // A page with nothing to write, and a cancelled dialog, write nothing.
    Drawn.clear();
    TExportPage empty;
    empty.AddGrid(1, 100, 1, QString(), TQyrPageSegmentType::stSGrid);
    Ui.Answer(Dir.filePath("none.pdf"));
    M().ExportPage(&empty.Page);
    Ui.Answer(QString());
    M().ExportPage(&p.Page);
    EXPECT_TRUE(Drawn.empty());
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("none.pdf")));
    EXPECT_THROW(M().ExportPage(nullptr), EQyrError);
}

TEST_F(Pdf, LongGridsRepeatTheHeaderOnEveryPageDown)
{
    UseScriptedUi();
    Ui.Answer(Dir.filePath("long.pdf"));
    TExportPage p;
    p.AddGrid(2, 100, 120);
    M().ExportSegment(p.Cat->Segments()->Item(0));
    const std::vector<TDrawn> pages = Of("page");
    ASSERT_EQ(pages.size(), 2u);   // 61 rows of 12 points fit a portrait page
    int headers = 0, rows = 0;
    for (const TDrawn& d : Of("text")) {
        // The comparison adds 1 or 0. Counting just the first column, by H0 here and by the c0
        // ending below, gives one hit per header and per row.
        headers += d.Text == "H0";
        rows += d.Text.endsWith("c0") && d.Text.startsWith('r');
    }
    EXPECT_EQ(headers, int(pages.size()));
    EXPECT_EQ(rows, 120);   // every row once
}

// The real document, read back with poppler.
class PdfExportFile : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        // No canvas factory is passed, so the module uses its own canvas and writes a file that
        // the tools can read.
        StartRoot({[](TQyrInterpreterModuleList& AList) { QyrRegisterPdfModule(AList); }});
        UseScriptedUi();
    }
    TQyrPdfModule& M() const { return *dynamic_cast<TQyrPdfModule*>(Root->GetModule(QStringLiteral("pdf"))); }
    // Runs a command line tool and returns what it prints. If the tool cannot start or exceeds two
    // minutes the test is marked failed but continues with whatever output there is, so the checks
    // on the text fail as well.
    static QString Tool(const QString& AName, const QStringList& AArgs)
    {
        QProcess p;
        p.start(AName, AArgs);
        EXPECT_TRUE(p.waitForFinished(120000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The real canvas starts the graphical layer with the program's
    // arguments, and this test's end takes it down again.
    int Argc = 1;
    // A writable array, as argv strings are not const; nine characters hold the name and its
    // terminating zero.
    char Arg0[9] = "test_pdf";
    char* Argv[2] = {Arg0, nullptr};
    // Members are built in order of declaration and destroyed in reverse. Argc, Arg0 and Argv must
    // stay above this one so that they exist before it and outlive it.
    TQyrGuiScope Gui{Argc, Argv};
    QTemporaryDir Dir;
};

TEST_F(PdfExportFile, FiveWideColumnsGoThreePagesAcross)
{
    const QString file = Dir.filePath("grid.pdf");
    Ui.Answer(file);
    TExportPage p;
    p.AddGrid(5, 200, 3);
    M().ExportPage(&p.Page);
    ASSERT_TRUE(QFileInfo::exists(file));
    // The line break in the pattern makes sure the number is 3 and not one that merely begins with
    // 3.
    EXPECT_TRUE(Tool("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+3\\n")));
    // With -bbox each word is printed in an element of its own, so ">H0<" matches the whole word.
    // The -f and -l options limit the output to page 1, and the final dash sends it to standard
    // output.
    const QString html = Tool("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
    EXPECT_TRUE(html.contains(">H0<") && html.contains(">H1<") && html.contains(">r2c1<")) << html.toStdString();
    EXPECT_FALSE(html.contains(">H2<"));
    // The fifth column stands alone on the last page across, and r2c4 is its bottom cell.
    EXPECT_TRUE(Tool("pdftotext", {"-f", "3", "-l", "3", file, "-"}).contains("r2c4"));
    // The document is complete: no hidden temporary file stays beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"grid.pdf"}));
}
