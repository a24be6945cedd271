// The seat allocator without a database: seat maps in, records, trace lines
// and seat marks out.

#include "base/QyrError.h"
#include "modules/zorv/ZorvSeatAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Tests the seat allocator alone, with hooks standing in for the database, the log and the id
// generator. A test fills the map, passes customers to Run and compares the records, the messages
// and the seats now marked as taken. The allocator changes the fixture's own map, so Taken() reads
// the result directly from it. Ids are counted up as ID1, ID2 and so on, which makes whole records
// comparable. Seats are filled from row 17 towards the front, and the order of customers decides
// who gets which.
inline void PrintTo(const QString& AText, std::ostream* AOs) { *AOs << '"' << AText.toStdString() << '"'; }

namespace {

// One written record, reduced to what the tests look at.
struct Record
{
    // Ins is "1" for a new row and "0" for an update of the row whose Key column holds KeyValue.
    QString Table, Key, KeyValue, Ins;
    QStringList Data;   // "column=value" in the order written
};

class SeatTest : public ::testing::Test
{
protected:
    // Every seat of rows 0..17 reservable and free, named S<row><column>.
    void EmptyBus()
    {
        // In the order of positions 1 to 5; M is the middle seat at position 3.
        static const char* columns[] = {"A", "B", "M", "C", "D"};
        for (int row = 0; row < TZorvSeatMap::RowCount; ++row)
            for (const char* col : columns)
                PutSeat(row, col, "R", "N");
    }
    void PutSeat(int row, const char* column, const char* status, const char* aktiv, const QString& id = {})
    {
        TZorvSeat seat;
        seat.BusSeatId = QStringLiteral("S%1%2").arg(row).arg(QLatin1String(column));
        // R and W both count as reservable, and the comparison respects case, so "r" does not.
        seat.Reservable = QLatin1String(status) == u"R" || QLatin1String(status) == u"W";
        seat.Taken = QLatin1String(aktiv) == u"Y";
        seat.AssignmentId = id;
        // An id means that the seat already has an assignment row, which the allocator then
        // updates instead of inserting one.
        seat.HasAssignment = !id.isEmpty();
        map.Put(row, TZorvSeatMap::PositionOfColumn(QLatin1String(column)), seat);
    }
    std::unique_ptr<TZorvSeatAllocator> Allocator(TZorvSeatMode mode = TZorvSeatMode::smReservation)
    {
        // The hooks capture the fixture, so the allocator must not outlive the test. The id
        // counter belongs to the fixture as well and runs on when a test creates a second
        // allocator.
        TZorvSeatAllocator::THooks hooks;
        hooks.Write = [this](TStringIniFile& ini) {
            // Copies the values out, because the hook only gets a reference to the ini object. The
            // section Additional says where and how to write, Data holds the columns.
            Record r;
            r.Table = ini.ReadString("Additional", "t", {});
            r.Key = ini.ReadString("Additional", "k", {});
            r.KeyValue = ini.ReadString("Additional", "kv", {});
            r.Ins = ini.ReadString("Additional", "ins", {});
            QStringList values;
            ini.ReadSectionValues("Data", values);
            r.Data = values;
            records.push_back(r);
        };
        hooks.Trace = [this](const QString& t) { trace << t; };
        hooks.Output = [this](const QString& t) { output << "O:" + t; };
        hooks.Warning = [this](const QString& t) { output << "W:" + t; };
        hooks.NewId = [this] { return QStringLiteral("ID%1").arg(++ids); };
        auto a = std::make_unique<TZorvSeatAllocator>(mode, map, hooks);
        a->SetBusId(QStringLiteral("BUS1"));
        return a;
    }
    static TZorvSeatCustomer Customer(int number, int anrede, int count, const QString& resKunde = {})
    {
        TZorvSeatCustomer c;
        c.Number = number;
        c.Anrede = static_cast<uint8_t>(anrede);
        c.Count = count;
        c.ResKundeId = resKunde;
        return c;
    }
    // "row/position:mark" of every seat given out, rows from the back.
    QStringList Taken() const
    {
        // Lists seats that were taken before the run as well; such a seat shows up with mark 0.
        QStringList out;
        for (int row = TZorvSeatMap::RowCount - 1; row >= 0; --row)
            for (int pos = 1; pos <= 5; ++pos)
                if (map.At(row, pos).Taken)
                    out << QStringLiteral("%1/%2:%3").arg(row).arg(pos).arg(map.At(row, pos).Mark);
        return out;
    }
    QStringList SeatIdsWritten() const
    {
        // The prefix res_bus_sitz_id= is 16 characters long, hence mid(16). Updates of an existing
        // assignment carry no such column and are left out.
        QStringList out;
        for (const Record& r : records)
            for (const QString& d : r.Data)
                if (d.startsWith("res_bus_sitz_id="))
                    out << d.mid(16);
        return out;
    }

    TZorvSeatMap map;
    std::vector<Record> records;
    QStringList trace, output;
    int ids = 0;
};

TEST(SeatMapTest, ColumnLettersAndReservableStatuses)
{
    // Only the first letter counts, so "Dx" is position 5. An empty text and a lower-case letter
    // fall back to the middle, position 3.
    const struct { const char* col; int pos; } cols[] = {{"A", 1}, {"B", 2}, {"C", 4}, {"D", 5}, {"M", 3},
                                                         {"", 3},  {"a", 3}, {"Dx", 5}};
    for (const auto& c : cols)
        EXPECT_EQ(TZorvSeatMap::PositionOfColumn(QLatin1String(c.col)), c.pos) << c.col;
    EXPECT_EQ(TZorvSeatCustomer::CountOf(5, 2), 3);
    // More places reserved than travellers gives 0, never a negative count.
    EXPECT_EQ(TZorvSeatCustomer::CountOf(2, 5), 0);

    TZorvSeatMap m;
    EXPECT_FALSE(m.Put(18, 1, TZorvSeat{}));
    EXPECT_FALSE(m.Put(-1, 1, TZorvSeat{}));
    EXPECT_TRUE(m.Put(17, 1, TZorvSeat{}));
}

TEST_F(SeatTest, OnlyReservableFreeSeatsAreUsable)
{
    const struct { const char* status; const char* aktiv; bool usable; } cases[] = {
        {"W", "N", true}, {"R", "N", true}, {"R", "Y", false}, {"W", "Y", false}, {"X", "N", false}, {"r", "N", false},
    };
    for (const auto& c : cases) {
        // Overwrites the same seat in each round, so one position serves for all six cases.
        PutSeat(5, "A", c.status, c.aktiv);
        EXPECT_EQ(map.Usable(5, 1, 0), c.usable) << c.status << c.aktiv;
    }
}

TEST_F(SeatTest, ThreeTravellersGetAPairAndASingleInTheLastRow)
{
    EmptyBus();
    Allocator()->Run({Customer(4711, 1, 3)});
    // Three travellers split into 2 + 1. The pair fills positions 1 and 2 with mark 0; the single
    // moves across to position 4 and leaves the salutation 1 as mark, by which later singles are
    // matched.
    EXPECT_EQ(Taken(), (QStringList{"17/1:0", "17/2:0", "17/4:1"}));
    // One reservation and three seats make four records.
    ASSERT_EQ(records.size(), 4u);
    // The reservation comes with the first seat, and every seat points to it.
    EXPECT_EQ(records[0].Table, "velkor.res_reservierung");
    EXPECT_EQ(records[0].Ins, "1");
    EXPECT_EQ(records[0].Data, (QStringList{"res_reservierung_id=ID1", "res_bus_id=BUS1", "adrnr=4711",
                                            "preis_gesamt=0", "status=8"}));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(records[i].Table, "velkor.res_sitz2res");
        EXPECT_EQ(records[i].Key, "res_sitz2res_id");
        EXPECT_EQ(records[i].Ins, "1");
        EXPECT_TRUE(records[i].Data.contains("res_reservierung_id=ID1"));
        EXPECT_TRUE(records[i].Data.contains("aktiv=Y"));
        EXPECT_TRUE(records[i].Data.contains("preis=0"));
        EXPECT_TRUE(records[i].Data.contains("res_sitz2res_id=" + records[i].KeyValue));
    }
    EXPECT_EQ(SeatIdsWritten(), (QStringList{"S17A", "S17B", "S17C"}));
}

TEST_F(SeatTest, SinglesSitBesideTheSameSalutationOnly)
{
    EmptyBus();
    // Customer 1 opens the left side and customer 2, with the other salutation, the right side.
    // Customers 3 and 4 then fill the places beside them, so one row is enough for four.
    Allocator()->Run({Customer(1, 1, 1), Customer(2, 2, 1), Customer(3, 1, 1), Customer(4, 2, 1)});
    // 2 may not sit beside 1 in row 17; the second 1 joins the first one, the
    // second 2 joins the first 2.
    EXPECT_EQ(Taken(), (QStringList{"17/1:1", "17/2:1", "17/4:2", "17/5:2"}));
    // Each customer has a reservation of its own.
    int reservations = 0;
    for (const Record& r : records)
        reservations += r.Table == "velkor.res_reservierung";
    EXPECT_EQ(reservations, 4);
}

TEST_F(SeatTest, PairsNeedTwoFreeSeatsWithoutMarksAndRowZeroIsNeverGiven)
{
    // Row 0 is all free; row 9 has its left pair half taken.
    for (const char* col : {"A", "B", "C", "D"})
        PutSeat(0, col, "R", "N");
    // With A taken, B cannot be half of a pair. The pair goes to C and D, and B remains for the
    // single traveller.
    PutSeat(9, "A", "R", "Y");
    PutSeat(9, "B", "W", "N");
    PutSeat(9, "C", "W", "N");
    PutSeat(9, "D", "W", "N");
    Allocator()->Run({Customer(1, 1, 2), Customer(2, 1, 1)});
    EXPECT_EQ(Taken(), (QStringList{"9/1:0", "9/2:1", "9/4:0", "9/5:0"}));
    EXPECT_TRUE(output.isEmpty()) << qPrintable(output.join('\n'));
}

TEST_F(SeatTest, OnlyMiddleSeatsLeftSeatsOneTravellerInTheLastStep)
{
    // Two usable seats for two travellers pass the check on the total, so the run starts. Middle
    // seats form no pair and only one of them is given out, the one further back.
    PutSeat(5, "M", "R", "N");
    PutSeat(6, "M", "R", "N");
    Allocator()->Run({Customer(77, 1, 2)});
    EXPECT_EQ(Taken(), (QStringList{"6/3:0"}));
    // The run goes on; the traveller without a seat is named in a warning.
    EXPECT_EQ(output, (QStringList{"W:LAdrnr 77 - 1 traveller(s) left without a seat"}));
}

TEST_F(SeatTest, TooFewSeatsFailsUnlessSoweit)
{
    PutSeat(17, "A", "R", "N");
    {
        // The inner block ends the first allocator before the map is replaced for the second run.
        auto a = Allocator();
        try {
            a->Run({Customer(1, 1, 1), Customer(2, 1, 1)});
            FAIL() << "no error";
        } catch (const EQyrError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Zu wenig reservierbare Plätze"));
        }
    }
    // Starts again from an empty map, and the lists are cleared because the hooks only append.
    map = TZorvSeatMap();
    PutSeat(17, "A", "R", "N");
    records.clear();
    trace.clear();
    auto a = Allocator();
    a->SetSoweit(true);
    // One seat for three customers: the first gets it, the second causes the message, the third
    // has no travellers and passes without one.
    a->Run({Customer(1, 1, 1), Customer(2, 1, 1), Customer(3, 0, 0)});
    EXPECT_EQ(output, (QStringList{"O:Kunde konnte nicht einem Sitzplatz zugewiesen werden"}));
    EXPECT_TRUE(trace.contains("6.2"));
    // Customer 3 has nobody to seat and gets no reservation.
    EXPECT_EQ(records.size(), 2u);
}

TEST_F(SeatTest, AnExistingAssignmentRowIsUpdated)
{
    PutSeat(17, "A", "R", "N", QStringLiteral("OLD1"));
    Allocator()->Run({Customer(5, 1, 1)});
    // The reservation is still inserted as a new record; only the seat record turns into an
    // update.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Table, "velkor.res_sitz2res");
    EXPECT_EQ(records[1].Ins, "0");
    EXPECT_EQ(records[1].KeyValue, "OLD1");
    // Compared as a whole: the update leaves out the row's own id and the seat id, which an
    // inserted row carries.
    EXPECT_EQ(records[1].Data, (QStringList{"res_reservierung_id=ID1", "res_bus_id=BUS1", "preis=0", "aktiv=Y"}));
    // LXvr is empty until the first seat is written and then holds ID1, which shows that the
    // reservation is created only at that point. The counts fall from 1 to 0.
    EXPECT_EQ(trace, (QStringList{"5.1 Anzahl:1", "5.2 Anzahl:1",
                                  "4.1   LXvr:    LCol 1   LRow 17   LAnrede 1   LAdrnr 5", "8.3a - LXvr: ",
                                  "8.4a - LXvr: ID1", "8.6a - LId: OLD1", "8.7 ", "5.3 Anzahl:0", "5.4 Anzahl:0"}));
}

TEST_F(SeatTest, CustomerRowsAreUpdatedBeforeEverySeat)
{
    EmptyBus();
    // The pair writes customer row and seat twice, four records; the single without res_kunde_id
    // adds only a seat, which makes five.
    Allocator(TZorvSeatMode::smCustomer)->Run({Customer(900, 2, 2, QStringLiteral("K1")), Customer(901, 1, 1)});
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].Table, "res_kunde");
    EXPECT_EQ(records[0].Ins, "0");
    EXPECT_EQ(records[0].KeyValue, "K1");
    EXPECT_EQ(records[0].Data, (QStringList{"res_kunde_id=K1", "res_bus_id=BUS1", "pnr_number=900",
                                            "preis_gesamt=0", "status=42"}));
    EXPECT_EQ(records[1].Table, "res_sitz2res");
    EXPECT_TRUE(records[1].Data.contains("res_kunde_id=K1"));
    EXPECT_EQ(records[2].Table, "res_kunde");
    // Without res_kunde_id nothing is updated and the seat carries an empty id.
    EXPECT_EQ(records[3].Table, "res_sitz2res");
    EXPECT_EQ(records[4].Table, "res_sitz2res");
    EXPECT_TRUE(records[4].Data.contains("res_kunde_id="));
    EXPECT_FALSE(trace.contains("8.3b - LXvr: K1"));
    // The pair occupies positions 1 and 2, so the single sits at 4. In this mode the trace names
    // the number LPnrNumber instead of LAdrnr.
    EXPECT_TRUE(trace.contains("4.1   LXvr:    LCol 4   LRow 17   LAnrede 1   LPnrNumber 901"));
}

}  // namespace
