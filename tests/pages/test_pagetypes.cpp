/*
 * Checks the enumerations of the page model and the functions that turn short text codes into
 * them. The first two tests fix ordinals and the groups built on them; the others go from a code,
 * or from a name=value line holding one, to an enumeration value. Unknown codes do not raise: they
 * fall back to a fixed value or to the default passed in.
 */
#include "pages/QyrPageParams.h"
#include "pages/QyrPageTypes.h"

#include <gtest/gtest.h>

// Inserting or reordering enumerators shifts these numbers and would silently change such
// comparisons, so new ones belong behind the existing ones.
TEST(PageEnumerations, OrdinalsThatCodeComparesAsNumbers)
{
    static_assert(sizeof(TQyrPageCellType) == 1 && sizeof(TQyrAlignment) == 1);
    EXPECT_EQ(TQyrPageCellType::ctCurr, 3);
    EXPECT_EQ(TQyrPageCellType::ctDate, 14);
    EXPECT_EQ(TQyrPageCellType::ctMultiLine, 17);
    EXPECT_EQ(TQyrPageCellType::ctCurrInt, 27);
    EXPECT_EQ(TQyrPageSegmentType::stSGrid, 11);
    EXPECT_EQ(TQyrCheckType::ctAutomatic, 3);
    EXPECT_EQ(TQyrDiaColumnType::dtDate, 1);
    EXPECT_EQ(TQyrGridDiaType::dtCake, 5);
}

TEST(PageEnumerations, CellTypeGroups)
{
    using namespace QyrPageCellType;
    // Runs through all ordinals from 0 to 27, so an enumerator wrongly added to a group is noticed
    // as well as one left out.
    for (int i = 0; i <= ctCurrInt; ++i) {
        const auto t = static_cast<TQyrPageCellType>(i);
        EXPECT_EQ(IsNumericCellType(t), t == ctCurr || t == ctCurr4 || t == ctInt || t == ctCurrInt) << i;
        EXPECT_EQ(IsDateCellType(t), t == ctDate || t == ctDateMin || t == ctDateSek) << i;
    }
}

TEST(PageEnumerations, FromNameConverters)
{
    using namespace QyrPageCellType;
    EXPECT_EQ(CellTypeFromName("date"), ctDate);
    // Cell type names are case-sensitive, and an unknown one becomes ctText.
    EXPECT_EQ(CellTypeFromName("Date"), ctText);
    EXPECT_EQ(CellTypeFromName("curr2"), ctCurr);
    EXPECT_EQ(CellTypeFromName("datesec"), ctDateSek);
    EXPECT_EQ(CellTypeFromName("currint"), ctCurrInt);
    EXPECT_EQ(CellTypeFromName("iban"), ctIBAN);
    EXPECT_EQ(CellTypeFromName("multiline"), ctText);

    EXPECT_EQ(AlignmentFromName("L", TQyrAlignment::taCenter), TQyrAlignment::taExplicitLeft);
    EXPECT_EQ(AlignmentFromName("EL", TQyrAlignment::taCenter), TQyrAlignment::taExplicitLeft);
    EXPECT_EQ(AlignmentFromName("D4", TQyrAlignment::taCenter), TQyrAlignment::taDecimal4);
    EXPECT_EQ(AlignmentFromName("", TQyrAlignment::taRightJustify), TQyrAlignment::taRightJustify);
    EXPECT_EQ(AlignmentFromName("x", TQyrAlignment::taLeftJustify), TQyrAlignment::taLeftJustify);

    EXPECT_EQ(GridLineTypeFromName("MS"), TQyrGridLineType::ltMultiStretch);
    EXPECT_EQ(GridLineTypeFromName("ss"), TQyrGridLineType::ltSingleStretch);
    EXPECT_EQ(GridLineTypeFromName("mf"), TQyrGridLineType::ltMulti);
    EXPECT_EQ(GridLineTypeFromName("zz"), TQyrGridLineType::ltSingle);

    // Codes are matched in lower case only: "OC" is not recognised and falls back to ocOnlyOpen.
    EXPECT_EQ(OpenCloseTypeFromName("c"), TQyrOpenCloseType::ocOnlyClose);
    EXPECT_EQ(OpenCloseTypeFromName("oc"), TQyrOpenCloseType::ocOpenAndClose);
    EXPECT_EQ(OpenCloseTypeFromName("OC"), TQyrOpenCloseType::ocOnlyOpen);

}

TEST(PageEnumerations, ParamReaders)
{
    // "Curr" is found although the plain converter rejects capitals, so the reader has to ignore
    // the case of the value.
    const QString line = QStringLiteral("ct=Curr al=R x=1");
    EXPECT_EQ(FindParamCelltype(line, QStringLiteral("ct")), TQyrPageCellType::ctCurr);
    EXPECT_EQ(FindParamCelltype(line, QStringLiteral("none")), TQyrPageCellType::ctText);
    EXPECT_EQ(FindParamAlignment(line, QStringLiteral("al"), TQyrAlignment::taCenter), TQyrAlignment::taRightJustify);
    EXPECT_EQ(FindParamAlignment(line, QStringLiteral("none"), TQyrAlignment::taCenter), TQyrAlignment::taCenter);
}
