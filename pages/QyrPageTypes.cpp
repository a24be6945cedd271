/*
 * Maps short texts to the page enumerations and tells which cell types count as numbers or dates.
 * The converters are plain lookups with a fallback instead of an error, so a misspelled text
 * passes unnoticed as the default. The two group tests compare ordinals and therefore depend on
 * the declared order of the cell types.
 */
#include "pages/QyrPageTypes.h"

#include "base/QyrText.h"

#include <QHash>

bool IsNumericCellType(TQyrPageCellType t)
{
    using namespace QyrPageCellType;
    // The range covers ordinals 3 to 5; ctCurrInt is 27, at the end of the enumeration, and needs
    // its own test.
    return (t >= ctCurr && t <= ctInt) || t == ctCurrInt;
}

bool IsDateCellType(TQyrPageCellType t)
{
    using namespace QyrPageCellType;
    // Ordinals 14 to 16; ctMultiLine follows at 17 and must stay outside.
    return t >= ctDate && t <= ctDateSek;
}

TQyrPageCellType CellTypeFromName(const QString& AName)
{
    using namespace QyrPageCellType;
    // Built on the first call, which C++ makes thread-safe, and only read afterwards.
    static const QHash<QString, TQyrPageCellType> names = {
        {QStringLiteral("header"), ctHeader},
        {QStringLiteral("lookup"), ctLookup},
        {QStringLiteral("curr"), ctCurr},
        {QStringLiteral("curr2"), ctCurr},
        {QStringLiteral("curr4"), ctCurr4},
        {QStringLiteral("int"), ctInt},
        {QStringLiteral("bool"), ctBool},
        {QStringLiteral("boolinv"), ctBoolInv},
        {QStringLiteral("bool2"), ctBool2},
        {QStringLiteral("guid"), ctGuid},
        {QStringLiteral("link"), ctLink},
        {QStringLiteral("lookuplive"), ctLookupLive},
        {QStringLiteral("lookupstatus"), ctLookupStatus},
        {QStringLiteral("button"), ctButton},
        {QStringLiteral("iban"), ctIBAN},
        {QStringLiteral("date"), ctDate},
        {QStringLiteral("datemin"), ctDateMin},
        {QStringLiteral("datesek"), ctDateSek},
        {QStringLiteral("datesec"), ctDateSek},
        {QStringLiteral("color"), ctColor},
        {QStringLiteral("colorhex"), ctColorHex},
        {QStringLiteral("todo"), ctTodo},
        {QStringLiteral("memo"), ctMemo},
        {QStringLiteral("radio"), ctRadio},
        {QStringLiteral("triplus"), ctTriPlus},
        {QStringLiteral("triex"), ctTriEx},
        {QStringLiteral("lookuptext"), ctLookupText},
        {QStringLiteral("currint"), ctCurrInt},
    };
    // "text" has no entry and gets its type from this fallback.
    return names.value(AName, ctText);
}

TQyrAlignment AlignmentFromName(const QString& AName, TQyrAlignment ADefault)
{
    using namespace QyrAlignment;
    const QString n = LowerCase(AName);
    // taLeftJustify has no text of its own and can come back only as ADefault.
    if (n == QLatin1String("l") || n == QLatin1String("el"))
        return taExplicitLeft;
    if (n == QLatin1String("r"))
        return taRightJustify;
    if (n == QLatin1String("c"))
        return taCenter;
    if (n == QLatin1String("d2"))
        return taDecimal2;
    if (n == QLatin1String("d4"))
        return taDecimal4;
    return ADefault;
}

TQyrGridLineType GridLineTypeFromName(const QString& AName)
{
    using namespace QyrGridLineType;
    QString n(AName);
    for (QChar& c : n)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    // "sf" needs no test, since the last return already gives ltSingle.
    if (n == QLatin1String("ss"))
        return ltSingleStretch;
    if (n == QLatin1String("mf"))
        return ltMulti;
    if (n == QLatin1String("ms"))
        return ltMultiStretch;
    return ltSingle;
}

TQyrOpenCloseType OpenCloseTypeFromName(const QString& AName)
{
    using namespace QyrOpenCloseType;
    // Case counts here: "OC" gives ocOnlyOpen.
    if (AName == QLatin1String("c"))
        return ocOnlyClose;
    if (AName == QLatin1String("oc"))
        return ocOpenAndClose;
    return ocOnlyOpen;
}
