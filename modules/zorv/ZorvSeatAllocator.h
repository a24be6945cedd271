#pragma once
// The seat allocation of #zorv_restplaetze and #zorv_restplaetze_pg without
// a database: the seat map of one bus (18 rows of 5 positions), the customer
// list, and the allocator that gives the customers' travellers the remaining
// seats: pairs first, then singles beside travellers of the same salutation,
// then one more seat anywhere. Every row it wants written comes out as an
// ini record (sections Additional and Data) through a writer callback; the
// caller turns the records into upserts inside its transaction.
//
// Errors: Run raises EQyrError "Zu wenig reservierbare Plätze" when a
// traveller finds no seat and the mode is not "soweit"; whatever the writer
// callback raises passes through. Main thread only; one instance per run.

#include "base/StringIniFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One seat of the map.
struct TZorvSeat
{
    QString BusSeatId;       // res_bus_sitz_id
    bool Reservable = false; // status "R" or "W"
    bool Taken = false;      // aktiv "Y", or given out in this run
    QString AssignmentId;    // id of an existing seat-to-reservation row, trimmed
    bool HasAssignment = false;
    uint8_t Mark = 0;        // salutation of the single traveller placed here; 0 for none
};

// 18 rows (0..17) of 5 positions (1..5): 1 and 2 the left pair, 4 and 5 the
// right pair, 3 the seat between them.
class TZorvSeatMap
{
public:
    static constexpr int RowCount = 18;
    static constexpr int PositionCount = 5;

    // The position of a column letter: "A" 1, "B" 2, "C" 4, "D" 5, anything else 3.
    static int PositionOfColumn(const QString& ASpalte);
    static bool ValidRow(int ARow) { return ARow >= 0 && ARow < RowCount; }

    // Puts a seat row at its place (a later row for the same place wins).
    // False, and nothing stored, for a row outside 0..17.
    bool Put(int ARow, int APosition, const TZorvSeat& ASeat);
    TZorvSeat& At(int ARow, int APosition) { return FSeats[ARow][APosition - 1]; }
    const TZorvSeat& At(int ARow, int APosition) const { return FSeats[ARow][APosition - 1]; }
    // Reservable and not taken; with a mark of 1 or more the neighbour (1-2,
    // 4-5) must carry mark 0 or the same mark. Position 3 has no neighbour.
    bool Usable(int ARow, int APosition, uint8_t AMark) const;

private:
    std::array<std::array<TZorvSeat, PositionCount>, RowCount> FSeats{};
};

// One customer of the customer query. Number is the address number
// (reservations) or the booking number (customer rows).
struct TZorvSeatCustomer
{
    qint32 Number = 0;
    uint8_t Anrede = 0;
    int Count = 0;        // travellers to seat, never below 0
    QString ResKundeId;   // customer rows only

    // anztn minus anzres, 0 when that is negative.
    static int CountOf(qint64 AAnztn, qint64 AAnzres);
};

// Reservations write velkor.res_reservierung and velkor.res_sitz2res;
// customer rows update res_kunde and write res_sitz2res.
enum class TZorvSeatMode { smReservation, smCustomer };

class TZorvSeatAllocator
{
public:
    using TWriter = std::function<void(TStringIniFile& ARecord)>;
    using TLine = std::function<void(const QString& AText)>;
    using TNewId = std::function<QString()>;

    struct THooks
    {
        TWriter Write;   // one record to upsert (required)
        TLine Trace;     // trace lines ("O" with dbg); may be empty
        TLine Output;    // the "O" line of a customer without a seat
        TLine Warning;   // travellers left without a seat after the last step
        TNewId NewId;    // new GUID ids; NewGuidId when empty
    };

    TZorvSeatAllocator(TZorvSeatMode AMode, TZorvSeatMap& AMap, THooks AHooks);

    // The bus id written into every record.
    void SetBusId(const QString& ABusId) { FBusId = ABusId; }
    // "soweit": seat as far as possible; otherwise a traveller without a seat fails.
    void SetSoweit(bool ASoweit) { FSoweit = ASoweit; }

    // Seats the customers in list order.
    void Run(const std::vector<TZorvSeatCustomer>& ACustomers);

private:
    void SeatCustomer(const TZorvSeatCustomer& ACustomer);
    bool FindPair();
    bool FindSingle();
    bool FindAny();
    void Assign(int ARow, int APosition, int APartner, uint8_t AMark);
    void EnsureReservation();
    void Write();
    void Trace(const QString& AText) const;
    QString SeatTable() const;
    QString NumberLabel() const;

    TZorvSeatMode FMode;
    TZorvSeatMap& FMap;
    THooks FHooks;
    QString FBusId;
    bool FSoweit = false;
    // The customer being seated.
    qint32 FNumber = 0;
    uint8_t FAnrede = 0;
    QString FReservationId;
    TStringIniFile FRecord;
};
