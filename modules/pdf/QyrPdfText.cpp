// Text blocks of the "pdf" module: inline markup, #pdf_multi with its
// paragraph split across columns and pages, #pdf_multibb and #pdf_textmax.

#include "modules/pdf/QyrPdfModule.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest size #pdf_textmax shrinks a text to before it gives up.
constexpr float kMinTextMaxSize = 0.5f;

}  // namespace

// Matches one lower-case letter exactly, so callers must lower the value first: ReadBlockParams
// reads it in lower case and ApplyInlineMarkup lowers each tag. An empty or other value ends as
// Left.
TQyrPdfTextAlign TQyrPdfModule::BlockAlign(const QString& AValue)
{
    if (AValue == u"r")
        return TQyrPdfTextAlign::Right;
    if (AValue == u"c")
        return TQyrPdfTextAlign::Center;
    if (AValue == u"j")
        return TQyrPdfTextAlign::Justify;
    return TQyrPdfTextAlign::Left;
}

namespace {

// Returns 0 for a name outside the table. No entry has that weight, so ApplyTag can use 0 as
// "unknown".
int WeightOf(const QString& AName)
{
    static const std::pair<const char*, int> weights[] = {
        {"thin", 100},     {"extralight", 200}, {"light", 300}, {"normal", 400},     {"medium", 500},
        {"semibold", 600}, {"bold", 700},       {"extrabold", 800}, {"black", 900}, {"extrablack", 1000},
    };
    for (const auto& w : weights)
        if (AName == QLatin1String(w.first))
            return w.second;
    return 0;
}

}  // namespace

QStringList TQyrPdfModule::TextLines(const QString& AText)
{
    // Most texts are one line: kept as they are, without a copy.
    if (!AText.contains(QLatin1Char('\n')) && !AText.contains(QLatin1Char('\r')))
        return AText.isEmpty() ? QStringList() : QStringList{AText};
    QString text = AText;
    // The pair goes first: replacing the single CR before it would turn one CR LF into two line
    // breaks and add a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.isEmpty())
        return {};
    // A final break ends the last line instead of opening another. Text with two breaks after "a"
    // therefore gives "a" and one empty line, not two.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

namespace {

// A tag value read as a number with the locale's separator.
bool TagNumber(const QString& AValue, float& ANumber)
{
    double v = 0;
    // ANumber stays untouched on failure; the caller picks the replacement value.
    if (!TryStrToFloat(AValue, v))
        return false;
    ANumber = static_cast<float>(v);
    return true;
}

// Expects the tag without brackets and in lower case. An unknown tag, or a size or spacing tag
// whose bit is missing in ATags, changes nothing, yet it does not show up in the text because the
// caller has already stepped over it.
void ApplyTag(const QString& ATag, TQyrPdfModule::TMarkupState& AState, uint8_t ATags, float ADefaultSpacing)
{
    TQyrPdfTextStyle& style = AState.Style;
    // The empty tag resets weight and slant together, "/b" the weight alone. Size and colour
    // survive both.
    if (ATag.isEmpty() || ATag == u"/b") {
        style.Weight = 400;
        if (ATag.isEmpty())
            style.Slant = TQyrPdfSlant::Upright;
    } else if (ATag == u"b") {
        style.Weight = 700;
    } else if (ATag == u"i" || ATag == u"i=italic") {
        style.Slant = TQyrPdfSlant::Italic;
    } else if (ATag == u"/i" || ATag == u"i=upright") {
        style.Slant = TQyrPdfSlant::Upright;
    } else if (ATag == u"i=oblique") {
        style.Slant = TQyrPdfSlant::Oblique;
    } else if (ATag.startsWith(QLatin1String("b="))) {
        // An unknown weight name yields 0 and keeps the weight in force; "b=semibold" looks up
        // "semibold" and sets 600.
        if (const int w = WeightOf(ATag.mid(2)))
            style.Weight = w;
    } else if (ATag.size() == 3 && ATag.startsWith(QLatin1String("a=")) && QStringLiteral("lrcj").contains(ATag.at(2))) {
        // Only the four known letters get here, so another value keeps the current alignment
        // rather than dropping to BlockAlign's Left.
        AState.Align = TQyrPdfModule::BlockAlign(ATag.mid(2));
    } else if (ATag.startsWith(QLatin1String("s=")) && (ATags & TQyrPdfModule::mtSize)) {
        if (!TagNumber(ATag.mid(2), style.Size))
            style.Size = 10;
    } else if (ATag.startsWith(QLatin1String("d=")) && (ATags & TQyrPdfModule::mtSpacing)) {
        // An unreadable number returns to the block's own spacing, whereas an unreadable size
        // above becomes a fixed 10.
        if (!TagNumber(ATag.mid(2), AState.Spacing))
            AState.Spacing = ADefaultSpacing;
    } else if (ATag.startsWith(QLatin1String("cl="))) {
        style.Color = SwapRedBlue(ColorFromName(ATag.mid(3)));
    }
}

}  // namespace

// Collects text up to the next tag and closes it as a run with the style valid so far.
// "a[b]b[/b]c" gives three runs with weights 400, 700 and 400. Size, colour and alignment stay in
// AState for the caller's next paragraph; weight, slant and spacing start afresh with each call.
TQyrPdfParagraphText TQyrPdfModule::ApplyInlineMarkup(const QString& AText, TMarkupState& AState, uint8_t ATags,
                                                      float ADefaultSpacing)
{
    TQyrPdfParagraphText paragraph;
    // Copied before any tag is read, so an alignment tag changes AState but not the paragraph it
    // stands in.
    paragraph.Align = AState.Align;
    AState.Spacing = ADefaultSpacing;
    ApplyTag(QString(), AState, ATags, ADefaultSpacing);
    QString run;
    // Must run before ApplyTag, as the run takes the style at this moment. Empty runs are dropped,
    // so "[b][i]" side by side leaves nothing behind.
    const auto flush = [&] {
        if (!run.isEmpty())
            paragraph.Runs.push_back({run, AState.Style});
        run.clear();
    };
    const qsizetype n = AText.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = AText.indexOf(QLatin1Char('['), i);
        if (open < 0) {
            run += QStringView(AText).mid(i);
            break;
        }
        run += QStringView(AText).mid(i, open - i);
        // A doubled opening bracket writes one bracket: "[[b]" becomes the text "[b]". The closing
        // bracket needs no such form, since outside a tag it is ordinary text.
        if (open + 1 < n && AText.at(open + 1) == u'[') {
            run += QLatin1Char('[');
            i = open + 2;
            continue;
        }
        const qsizetype close = AText.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            // An unclosed tag is written as text.
            run += QStringView(AText).mid(open);
            break;
        }
        flush();
        ApplyTag(LowerCase(AText.mid(open + 1, close - open - 1)), AState, ATags, ADefaultSpacing);
        i = close + 1;
    }
    flush();
    return paragraph;
}

TQyrPdfModule::TBlockParams TQyrPdfModule::ReadBlockParams()
{
    TBlockParams p;
    p.Text = LineText();
    p.Align = BlockAlign(ParamStringLower(QStringLiteral("a"), QString()));
    p.Left = Mm(QStringLiteral("l"), 18);
    // Needs Left to be read already. A column 500 units wide with margins of 50 left and 40 right
    // leaves 410 for the text.
    p.Width = ColRight() - ColLeft() - Mm(QStringLiteral("r"), 15) - p.Left;
    p.Size = ParamSingleReplaced(QStringLiteral("s"), 10);
    p.Color = SwapRedBlue(ParamColor(QStringLiteral("cl"), 0));
    // The default depends on the size read above: size 10 gives a spacing of 5.
    p.Spacing = ParamSingleReplaced(QStringLiteral("d"), p.Size / 2);
    p.Reserve = Mm(QStringLiteral("mb"), 20);
    p.ParagraphReserve = Mm(QStringLiteral("mbp"), 20);
    return p;
}

// Puts the whole text into one run, so brackets in #pdf_multi are printed as they are.
TQyrPdfParagraphText TQyrPdfModule::PlainParagraph(const TBlockParams& AParams, const QString& AText) const
{
    TQyrPdfParagraphText paragraph;
    paragraph.Align = AParams.Align;
    TQyrPdfTextStyle style;
    style.Size = AParams.Size;
    style.Color = AParams.Color;
    paragraph.Runs.push_back({AText, style});
    return paragraph;
}

void TQyrPdfModule::KwMulti()
{
    Canvas();
    const TBlockParams p = ReadBlockParams();
    for (const QString& line : TextLines(p.Text)) {
        WriteParagraph(p, line);
        // Checked after drawing, so the break prepares the place for the next line. With a page
        // height of 800, a reserve of 60 and FY at 750, 810 exceeds the page and a new column
        // starts.
        if (FPageSize.height() < FY + p.ParagraphReserve)
            PdfNewCol();
    }
}

void TQyrPdfModule::WriteParagraph(const TBlockParams& AParams, const QString& ALine)
{
    const auto paragraph = FCanvas->LayoutParagraph(PlainParagraph(AParams, ALine), AParams.Width);
    const float h = paragraph->Height();
    if (FPageSize.height() < h + FY + AParams.Reserve) {
        // SplitParagraph breaks at blanks only; the added one makes the end of the last word a
        // possible break too.
        SplitParagraph(AParams, ALine + QLatin1Char(' '));
        return;
    }
    paragraph->Draw(ColLeft() + AParams.Left, FY);
    FY += h + AParams.Spacing;
}

// Draws as much as fits, starts a new column and repeats with the rest until that fits whole.
// Pieces drawn before an error stay on the page.
void TQyrPdfModule::SplitParagraph(const TBlockParams& AParams, QString AText)
{
    const auto layout = [&](const QString& AT) { return FCanvas->LayoutParagraph(PlainParagraph(AParams, AT), AParams.Width); };
    for (;;) {
        const float room = static_cast<float>(FPageSize.height()) - FY - AParams.Reserve;
        // The lower bound keeps the division below from dividing by zero.
        const float whole = std::max(layout(AText)->Height(), 1e-3f);
        // Estimates the fitting characters from the share of the height, plus a tenth because the
        // search below only moves backwards. 1000 characters of height 400 with room for 100 start
        // at 275.
        const double candidate = std::nearbyint(AText.size() * 1.1 * room / whole);
        if (!(candidate >= 1))   // also no room at all, or no number
            throw EQyrError(QStringLiteral("unable to split"));
        // Compared as double before the cast, since a very large estimate would not fit the
        // integer type.
        const qsizetype first = candidate >= static_cast<double>(AText.size()) ? AText.size()
                                                                                : static_cast<qsizetype>(candidate);
        bool placed = false;
        for (qsizetype pos = first; pos >= 1 && !placed; --pos) {
            if (AText.at(pos - 1) != u' ')
                continue;
            // The blank at pos - 1 belongs to neither piece: for "ab cd" and pos 3 the piece is
            // "ab", and removing three characters leaves "cd".
            const auto part = layout(AText.left(pos - 1));
            if (part->Height() > room)
                continue;
            part->Draw(ColLeft() + AParams.Left, FY);
            PdfNewCol();
            AText.remove(0, pos);
            placed = true;
        }
        if (!placed)
            throw EQyrError(QStringLiteral("unable to split"));
        // Measured after the column change, because the room is now counted from the new FY.
        const auto rest = layout(AText);
        if (rest->Height() <= static_cast<float>(FPageSize.height()) - FY - AParams.Reserve) {
            rest->Draw(ColLeft() + AParams.Left, FY);
            FY += rest->Height() + AParams.Spacing;
            return;
        }
    }
}

// Unlike #pdf_multi, a paragraph is never split here: if it does not fit with its reserve, it
// moves whole to the next column. One state serves all lines, so a size or colour tag holds for
// the following lines too.
void TQyrPdfModule::KwMultiBB()
{
    IQyrPdfCanvas& canvas = Canvas();
    const TBlockParams p = ReadBlockParams();
    TMarkupState state;
    state.Style.Size = p.Size;
    state.Style.Color = p.Color;
    state.Align = p.Align;
    for (const QString& line : TextLines(p.Text)) {
        const auto paragraph = canvas.LayoutParagraph(ApplyInlineMarkup(line, state, mtSize | mtSpacing, p.Spacing), p.Width);
        if (FPageSize.height() < FY + paragraph->Height() + p.ParagraphReserve)
            PdfNewCol();
        paragraph->Draw(ColLeft() + p.Left, FY);
        // Takes the state's spacing, which a tag in this line may have changed, not the block's.
        FY += paragraph->Height() + state.Spacing;
    }
}

// Lays the text out again and again, 5 percent smaller each time, until it is no higher than h.
void TQyrPdfModule::KwTextMax()
{
    IQyrPdfCanvas& canvas = Canvas();
    const TBlockParams p = ReadBlockParams();
    const float maxHeight = Mm(QStringLiteral("h"), 10);
    if (maxHeight <= 0)
        Fail(QStringLiteral("#pdf_textmax: the height h must be above 0"));
    TQyrPdfTextAlign align = p.Align;
    float size = p.Size;
    for (;;) {
        // Built anew in each pass, so colour tags met in the last pass do not colour the start of
        // this one.
        TMarkupState state;
        state.Style.Size = size;
        state.Style.Color = p.Color;
        state.Align = align;
        // The mask 0 switches size and spacing tags off; a fixed size in the text would not shrink
        // with the loop.
        const auto paragraph = canvas.LayoutParagraph(ApplyInlineMarkup(p.Text, state, 0, p.Spacing), p.Width);
        align = state.Align;   // an alignment tag takes effect from the next build
        const float height = paragraph->Height();
        if (height <= maxHeight) {
            if (FPageSize.height() < FY + height + p.ParagraphReserve)
                PdfNewCol();
            paragraph->Draw(ColLeft() + p.Left, FY);
            FY += height + p.Spacing;
            return;
        }
        // From size 10 the passes use 10, 9.5, 9.025 and so on; the limit is crossed after 59
        // layouts. It is tested only after shrinking, so the given size always gets one try.
        size *= 0.95f;
        if (size < kMinTextMaxSize)
            Fail(QStringLiteral("#pdf_textmax: the text does not fit into a height of %1 mm")
                     .arg(FormatFloat(QStringLiteral("0.##"), maxHeight / FZoom)));
    }
}
