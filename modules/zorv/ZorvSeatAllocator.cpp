/*
 * Walks the customers in list order and, for each, books free seats of the shared map in three
 * passes of falling comfort. Each search ends in Assign, which first makes sure the customer's
 * reservation or customer row is written, then sends the seat record to the writer and marks the
 * seat in the map, so that later searches and later customers see it as gone. The bus id and the
 * "soweit" setting have to be set before Run. One record object serves all writes, which makes the
 * order of steps inside Assign matter.
 */
#include "modules/zorv/ZorvSeatAllocator.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrTypes.h"

#include <algorithm>
#include <utility>

namespace {

const QString kAdditional = QStringLiteral("Additional");
const QString kData = QStringLiteral("Data");

// The neighbour of a position in its pair; 0 for the middle seat.
int Neighbour(int APosition)
{
    switch (APosition) {
    case 1: return 2;
    case 2: return 1;
    case 4: return 5;
    case 5: return 4;
    default: return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TZorvSeatMap

int TZorvSeatMap::PositionOfColumn(const QString& ASpalte)
{
    // Only the first character counts and the match is case-sensitive: "B2" gives 2, while "b" and
    // an empty text both give 3.
    const QChar c = ASpalte.isEmpty() ? QChar() : ASpalte.at(0);
    if (c == u'A')
        return 1;
    if (c == u'B')
        return 2;
    if (c == u'C')
        return 4;
    if (c == u'D')
        return 5;
    return 3;
}

bool TZorvSeatMap::Put(int ARow, int APosition, const TZorvSeat& ASeat)
{
    // At indexes the array without a check, so a bad row or position has to be stopped here.
    // Position 1 is stored at index 0.
    if (!ValidRow(ARow) || APosition < 1 || APosition > PositionCount)
        return false;
    At(ARow, APosition) = ASeat;
    return true;
}

// Does no range check, so callers must pass a row and position inside the map.
bool TZorvSeatMap::Usable(int ARow, int APosition, uint8_t AMark) const
{
    const TZorvSeat& seat = At(ARow, APosition);
    if (!seat.Reservable || seat.Taken)
        return false;
    const int neighbour = Neighbour(APosition);
    // A caller passing mark 0 does not care who sits beside, and the middle seat has nobody beside
    // it.
    if (AMark == 0 || neighbour == 0)
        return true;
    // A neighbour with mark 0 never blocks, whether that seat is empty or already taken. With mark
    // 2 on position 1, position 2 is usable for mark 2 but not for mark 1.
    const uint8_t other = At(ARow, neighbour).Mark;
    return other == 0 || other == AMark;
}

int TZorvSeatCustomer::CountOf(qint64 AAnztn, qint64 AAnzres)
{
    const qint64 count = AAnztn - AAnzres;
    // The difference is taken in 64 bits and capped before the cast, so it fits an int: 5 and 2
    // give 3, 2 and 5 give 0.
    return count > 0 ? static_cast<int>(std::min<qint64>(count, 1000000)) : 0;
}

// ---------------------------------------------------------------------------
// TZorvSeatAllocator

TZorvSeatAllocator::TZorvSeatAllocator(TZorvSeatMode AMode, TZorvSeatMap& AMap, THooks AHooks)
    : FMode(AMode), FMap(AMap), FHooks(std::move(AHooks))
{
    // Assign and EnsureReservation call NewId without testing it, so it must be filled from here
    // on.
    if (!FHooks.NewId)
        FHooks.NewId = [] { return NewGuidId(); };
}

void TZorvSeatAllocator::Trace(const QString& AText) const
{
    if (FHooks.Trace)
        FHooks.Trace(AText);
}

QString TZorvSeatAllocator::SeatTable() const
{
    return FMode == TZorvSeatMode::smReservation ? QStringLiteral("velkor.res_sitz2res")
                                                 : QStringLiteral("res_sitz2res");
}

QString TZorvSeatAllocator::NumberLabel() const
{
    return FMode == TZorvSeatMode::smReservation ? QStringLiteral("LAdrnr") : QStringLiteral("LPnrNumber");
}

void TZorvSeatAllocator::Run(const std::vector<TZorvSeatCustomer>& ACustomers)
{
    for (const TZorvSeatCustomer& customer : ACustomers)
        SeatCustomer(customer);
}

void TZorvSeatAllocator::SeatCustomer(const TZorvSeatCustomer& ACustomer)
{
    // Starts empty for a reservation, which tells EnsureReservation to create one at the first
    // seat; a customer who gets no seat therefore leaves no reservation row. In customer mode the
    // row already exists and its id is used.
    FReservationId = FMode == TZorvSeatMode::smReservation ? QString() : ACustomer.ResKundeId;
    int remaining = ACustomer.Count;
    Trace(QStringLiteral("5.1 Anzahl:") + IntToStr(remaining));
    FNumber = ACustomer.Number;
    FAnrede = ACustomer.Anrede;

    // The searches book what they find, so the count must be tested first. Five travellers take
    // two pairs here if the map has them, and the one left over goes on to the single search.
    while (remaining > 1 && FindPair())
        remaining -= 2;
    Trace(QStringLiteral("5.2 Anzahl:") + IntToStr(remaining));

    while (remaining > 0 && FindSingle()) {
        --remaining;
        Trace(QStringLiteral("5.3 Anzahl:") + IntToStr(remaining));
    }
    Trace(QStringLiteral("5.4 Anzahl:") + IntToStr(remaining));

    if (remaining <= 0)
        return;
    // The last step seats one more traveller at most.
    if (FindAny()) {
        --remaining;
        if (remaining > 0 && FHooks.Warning)
            FHooks.Warning(QStringLiteral("%1 %2 - %3 traveller(s) left without a seat")
                               .arg(NumberLabel())
                               .arg(FNumber)
                               .arg(remaining));
        return;
    }
    // Reached only when not even one seat is usable for anybody. Seats given out earlier in the
    // run have already gone to the writer by then.
    if (!FSoweit)
        throw EQyrError(QStringLiteral("Zu wenig reservierbare Plätze"));
    Trace(QStringLiteral("6.2"));
    if (FHooks.Output)
        FHooks.Output(QStringLiteral("Kunde konnte nicht einem Sitzplatz zugewiesen werden"));
}

// Takes the last row that has both seats of a side free, the left side before the right. Pairs are
// booked with mark 0, since both seats belong to the same customer.
bool TZorvSeatAllocator::FindPair()
{
    // Rows are searched from 17 down to 1; row 0 is left out of this search and of the other two,
    // so its seats are never given out.
    for (int row = TZorvSeatMap::RowCount - 1; row >= 1; --row) {
        for (int first : {1, 4}) {
            if (FMap.Usable(row, first, 0) && FMap.Usable(row, first + 1, 0)) {
                Assign(row, first, first + 1, 0);
                return true;
            }
        }
    }
    return false;
}

bool TZorvSeatAllocator::FindSingle()
{
    for (int row = TZorvSeatMap::RowCount - 1; row >= 1; --row) {
        // Position 3 is left out here and stays for the last search. A salutation of 0 makes
        // Usable ignore the neighbour.
        for (int position : {1, 2, 4, 5}) {
            if (!FMap.Usable(row, position, FAnrede))
                continue;
            Trace(QStringLiteral("4.1   LXvr: %1   LCol %2   LRow %3   LAnrede %4   %5 %6")
                      .arg(FReservationId)
                      .arg(position)
                      .arg(row)
                      .arg(FAnrede)
                      .arg(NumberLabel())
                      .arg(FNumber));
            Assign(row, position, 0, FAnrede);
            return true;
        }
    }
    return false;
}

bool TZorvSeatAllocator::FindAny()
{
    for (int row = TZorvSeatMap::RowCount - 1; row >= 1; --row) {
        // Mark 0 drops the salutation rule and the middle seat joins in, so a seat refused by the
        // single search can still be found here.
        for (int position = 1; position <= TZorvSeatMap::PositionCount; ++position) {
            if (!FMap.Usable(row, position, 0))
                continue;
            Trace(QStringLiteral("6.1   LXvr: %1   LCol %2   LRow %3   %4 %5")
                      .arg(FReservationId)
                      .arg(position)
                      .arg(row)
                      .arg(NumberLabel())
                      .arg(FNumber));
            Assign(row, position, 0, 0);
            return true;
        }
    }
    return false;
}

// Writes the record for one seat and then marks it. A pair is handled by one further call for the
// partner, which gets its own record under the same reservation.
void TZorvSeatAllocator::Assign(int ARow, int APosition, int APartner, uint8_t AMark)
{
    TZorvSeat& seat = FMap.At(ARow, APosition);
    const bool reservation = FMode == TZorvSeatMode::smReservation;
    // A seat that already has an assignment row gets that row updated under its old id (ins 0);
    // otherwise a row with a new id is inserted (ins 1), which also has to name the bus seat.
    if (seat.HasAssignment && !seat.AssignmentId.isEmpty()) {
        Trace(QStringLiteral("8.3a - LXvr: ") + FReservationId);
        // Must run before the seat record is begun: it clears and fills the same FRecord, and in
        // reservation mode it sets the id that the seat record refers to.
        EnsureReservation();
        Trace(QStringLiteral("8.4a - LXvr: ") + FReservationId);
        FRecord.Clear();
        FRecord.WriteString(kAdditional, QStringLiteral("t"), SeatTable());
        FRecord.WriteString(kAdditional, QStringLiteral("k"), QStringLiteral("res_sitz2res_id"));
        FRecord.WriteString(kAdditional, QStringLiteral("hst"), QStringLiteral("1"));
        FRecord.WriteString(kAdditional, QStringLiteral("ins"), QStringLiteral("0"));
        FRecord.WriteString(kAdditional, QStringLiteral("kv"), seat.AssignmentId);
        Trace(QStringLiteral("8.6a - LId: ") + seat.AssignmentId);
    } else {
        if (reservation)
            Trace(QStringLiteral("8.3b - LXvr: ") + FReservationId);
        // The same order holds for an insert: the reservation goes out first, then FRecord is
        // cleared for the seat.
        EnsureReservation();
        if (reservation)
            Trace(QStringLiteral("8.4b - LXvr: ") + FReservationId);
        const QString id = FHooks.NewId();
        FRecord.Clear();
        FRecord.WriteString(kAdditional, QStringLiteral("t"), SeatTable());
        FRecord.WriteString(kAdditional, QStringLiteral("k"), QStringLiteral("res_sitz2res_id"));
        FRecord.WriteString(kAdditional, QStringLiteral("hst"), QStringLiteral("1"));
        FRecord.WriteString(kAdditional, QStringLiteral("ins"), QStringLiteral("1"));
        FRecord.WriteString(kAdditional, QStringLiteral("kv"), id);
        FRecord.WriteString(kAdditional, QStringLiteral("Table"), SeatTable());
        FRecord.WriteString(kAdditional, QStringLiteral("Changed"), QStringLiteral("I"));
        FRecord.WriteString(kData, QStringLiteral("res_sitz2res_id"), id);
        FRecord.WriteString(kData, QStringLiteral("res_bus_sitz_id"), seat.BusSeatId);
        Trace(QStringLiteral("8.6b - LId: ") + id + QStringLiteral("  - xvs: ") + seat.BusSeatId);
    }
    FRecord.WriteString(kData, reservation ? QStringLiteral("res_reservierung_id") : QStringLiteral("res_kunde_id"),
                        FReservationId);
    FRecord.WriteString(kData, QStringLiteral("res_bus_id"), FBusId);
    FRecord.WriteString(kData, QStringLiteral("preis"), QStringLiteral("0"));
    FRecord.WriteString(kData, QStringLiteral("aktiv"), QStringLiteral("Y"));
    Write();
    Trace(QStringLiteral("8.7 "));
    // Marked only after the write, so a writer that raises leaves this seat free in the map.
    seat.Taken = true;
    seat.Mark = AMark;
    // The inner call passes 0 as partner, which ends the recursion after one step.
    if (APartner > 0)
        Assign(ARow, APartner, 0, AMark);
}

// In reservation mode this inserts one row per customer, at the first seat. In customer mode it
// sends the update of the customer row again for every seat.
void TZorvSeatAllocator::EnsureReservation()
{
    if (FMode == TZorvSeatMode::smReservation) {
        // The id is set from the customer's first seat on, so later seats share that reservation.
        if (!FReservationId.isEmpty())
            return;
        FReservationId = FHooks.NewId();
        FRecord.Clear();
        FRecord.WriteString(kAdditional, QStringLiteral("t"), QStringLiteral("velkor.res_reservierung"));
        FRecord.WriteString(kAdditional, QStringLiteral("k"), QStringLiteral("res_reservierung_id"));
        FRecord.WriteString(kAdditional, QStringLiteral("hst"), QStringLiteral("1"));
        FRecord.WriteString(kAdditional, QStringLiteral("ins"), QStringLiteral("1"));
        FRecord.WriteString(kAdditional, QStringLiteral("kv"), FReservationId);
        FRecord.WriteString(kData, QStringLiteral("res_reservierung_id"), FReservationId);
        FRecord.WriteString(kData, QStringLiteral("res_bus_id"), FBusId);
        FRecord.WriteString(kData, QStringLiteral("adrnr"), IntToStr(FNumber));
        FRecord.WriteString(kData, QStringLiteral("preis_gesamt"), QStringLiteral("0"));
        FRecord.WriteString(kData, QStringLiteral("status"), QStringLiteral("8"));
        Write();
        return;
    }
    // Without a customer row id there is no row to update.
    if (FReservationId.isEmpty())
        return;
    FRecord.Clear();
    FRecord.WriteString(kAdditional, QStringLiteral("t"), QStringLiteral("res_kunde"));
    FRecord.WriteString(kAdditional, QStringLiteral("k"), QStringLiteral("res_kunde_id"));
    FRecord.WriteString(kAdditional, QStringLiteral("hst"), QStringLiteral("1"));
    FRecord.WriteString(kAdditional, QStringLiteral("ins"), QStringLiteral("0"));
    FRecord.WriteString(kAdditional, QStringLiteral("kv"), FReservationId);
    FRecord.WriteString(kData, QStringLiteral("res_kunde_id"), FReservationId);
    FRecord.WriteString(kData, QStringLiteral("res_bus_id"), FBusId);
    FRecord.WriteString(kData, QStringLiteral("pnr_number"), IntToStr(FNumber));
    FRecord.WriteString(kData, QStringLiteral("preis_gesamt"), QStringLiteral("0"));
    FRecord.WriteString(kData, QStringLiteral("status"), QStringLiteral("42"));
    Write();
}

void TZorvSeatAllocator::Write()
{
    // The writer is tested at the first record and not at construction, so a run that seats nobody
    // gets by without one.
    if (!FHooks.Write)
        throw EQyrError(QStringLiteral("seat allocation: no record writer"));
    // The writer gets a reference to the shared record, which is cleared for the next one, so it
    // must take what it needs before it returns.
    FHooks.Write(FRecord);
}
