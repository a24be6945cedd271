/*
 * Looks up the icon character for a header button letter and the family name for a page font, and
 * puts that family on a canvas. The lookups keep no state beyond the constant names.
 */
#include "pages/QyrPageUtils.h"

// FamilyOf returns references to these strings, so they must outlive every use of its result.
const QString TQyrPageUtils::FamilyNormal = QStringLiteral("Arial");
const QString TQyrPageUtils::FamilyIcons = QStringLiteral("Font Awesome 5 Free Regular");
const QString TQyrPageUtils::FamilyFixed = QStringLiteral("Courier New");

QString TQyrPageUtils::GetButtonText(QChar AChar, TQyrPageSegmentType ASegmentType)
{
    struct TGlyph
    {
        char16_t Letter;
        char16_t Glyph;
    };
    // Letters in upper case; lower case letters give the same glyph.
    static constexpr TGlyph table[] = {
        {u'-', 0xF146}, {u'?', 0xF059}, {u'A', 0xF14A}, {u'C', 0xF0C5}, {u'D', 0xF07C},
        {u'E', 0xF06E}, {u'O', 0xF06E}, {u'F', 0xF022}, {u'H', 0xF017}, {u'I', 0xF0C8},
        {u'L', 0xF14D}, {u'M', 0xF279}, {u'P', 0xF328}, {u'X', 0xF1C3}, {u'Y', 0xF1C1},
    };
    // Handled before the table because this glyph alone depends on the segment type.
    if (AChar == u'+')
        return QString(QChar(ASegmentType == QyrPageSegmentType::stMap ? 0xF0FE : 0xF055));
    // Only ASCII letters fold: "ÿ" is no "Y".
    const char16_t letter = AChar >= u'a' && AChar <= u'z' ? AChar.unicode() - 32 : AChar.unicode();
    for (const TGlyph& g : table)
        if (g.Letter == letter)
            return QString(QChar(g.Glyph));
    return QString();
}

const QString& TQyrPageUtils::FamilyOf(TQyrFont AFont)
{
    switch (AFont) {
    case QyrFont::fnIcons: return FamilyIcons;
    case QyrFont::fnFixed: return FamilyFixed;
    case QyrFont::fnNormal: break;
    }
    return FamilyNormal;
}

void TQyrPageUtils::SetFont(IQyrCanvas& ACan, TQyrFont AFont)
{
    const QString& family = FamilyOf(AFont);
    if (ACan.Font().Family == family)
        return;
    // Changes a copy of the current font, so that size, style and other attributes carry over.
    TQyrCanvasFont font = ACan.Font();
    font.Family = family;
    ACan.SetFont(font);
}
