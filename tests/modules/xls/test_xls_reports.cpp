// The order rules of the flight table, on the model alone: weeks of both
// tables in the same week of a month, and airports by their cheapest block.

#include "modules/xls/QyrXlsReports.h"

#include <gtest/gtest.h>

namespace {

TQyrFlightRow Row(const char* AName, const char* AZuschlag, const char* ADate)
{
    TQyrFlightRow row;
    row.Name = QString::fromUtf8(AName);
    row.FlhZuschlag = QString::fromUtf8(AZuschlag);
    row.Ft = StrToDateDef(QString::fromLatin1(ADate), -1);
    return row;
}

TEST(XlsFlightTable, WeeksOfBothTablesGoByTheirDaysElseFirstTableFirst)
{
    const struct
    {
        const char* FirstDays[2];
        const char* SecondDays[2];
        const char* Order;
    } cases[] = {
        {{"08.05.2024", "09.05.2024"}, {"06.05.2024", "07.05.2024"}, "24-05-2K 24-05-2A"},
        {{"06.05.2024", "07.05.2024"}, {"08.05.2024", "09.05.2024"}, "24-05-2A 24-05-2K"},
        // Overlapping days: the first table first.
        {{"06.05.2024", "09.05.2024"}, {"07.05.2024", "08.05.2024"}, "24-05-2A 24-05-2K"},
        {{"07.05.2024", "08.05.2024"}, {"06.05.2024", "09.05.2024"}, "24-05-2A 24-05-2K"},
    };
    for (const auto& c : cases) {
        TQyrFlugtabelle table(QString(), QStringLiteral("*"));
        for (const char* d : c.SecondDays)
            table.Add(Row("X", "0", d), u'K');
        for (const char* d : c.FirstDays)
            table.Add(Row("X", "0", d), u'A');
        table.Add(Row("X", "0", "30.04.2024"), u'K');
        EXPECT_EQ(table.OrderedWeeks().join(u' '), QStringLiteral("24-04-5K ") + QString::fromLatin1(c.Order))
            << c.FirstDays[0];
    }
}

TEST(XlsFlightTable, AirportsGoByTheirCheapestBlockThenByKey)
{
    TQyrFlugtabelle table(QString(), QStringLiteral("*"));
    for (const auto& [name, zuschlag] : {std::pair{"Hamburg", "30"}, std::pair{"Berlin", "40,50"},
                                         std::pair{"berlin", "unklar"}, std::pair{"Hamburg", "20000"},
                                         std::pair{"Dresden", "30,004"}})
        table.Add(Row(name, zuschlag, "06.05.2024"), u'A');
    // "unklar" reads as 0; names compare exactly, so berlin and Berlin are two
    // airports. Hamburg's cheapest block is 30, and Dresden's 30,004 counts as equal.
    EXPECT_EQ(table.OrderedAirports().join(u' '),
              QStringLiteral("berlin|unklar Dresden|30,004 Hamburg|20000 Hamburg|30 Berlin|40,50"));
}

}  // namespace
