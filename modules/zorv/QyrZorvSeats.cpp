// #zorv_restplaetze and #zorv_restplaetze_pg: the seat map from SQL buffer 1,
// the customers from SQL buffer 2, and the allocator's records written in one
// transaction of the line's connection.

#include "modules/zorv/QyrZorvModule.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "data/QyrUpsert.h"
#include "modules/zorv/ZorvCalcValues.h"

namespace {

// One query name serves both the seat map and the customers, so the map has to be read to its end
// before the customer SQL is prepared.
const QString kQuery = QStringLiteral("restplaetze");
const QString kProg = QStringLiteral("QY3 - restplaetze");

QString Text(const TQyrDataSet* ADs, const char* AField)
{
    return ZorvValueText(ADs->Value(QString::fromLatin1(AField)));
}

qint64 Int(const TQyrDataSet* ADs, const char* AField)
{
    const QVariant v = ADs->Value(QString::fromLatin1(AField));
    bool ok = false;
    // A null or a text that is no whole number clears ok, and ZorvValueInt then decides on the
    // value.
    const qint64 i = v.toLongLong(&ok);
    return ok ? i : ZorvValueInt(v);
}

}  // namespace

void TQyrZorvModule::RunRestplaetze(TZorvSeatMode AMode)
{
    const QString keyword = ReaderInter()->LineF();
    const bool dbg = ParamBooleanReplaced(QStringLiteral("dbg"), false);
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QString());
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    TdataMain& dm = Dm();
    if (!dm.GetQyrDbCon(db))
        Fail(keyword + QStringLiteral(": connection not found: ") + db);

    TZorvSeatMap map;
    QString busId;
    ReadSeatMap(db, map, busId);

    QString customerSql;
    FInter->GetSqlAndClear(2, customerSql);
    // Only prepared here; ReadCustomers opens it later, inside the transaction.
    SqlAndParams(db, kQuery, customerSql);

    TZorvSeatAllocator::THooks hooks;
    // The captured references stay valid because the allocator is a local declared after dm and db
    // and is destroyed before them.
    hooks.Write = [&dm, &db](TStringIniFile& ARecord) {
        int rows = 0;
        UpsertIni(dm, ARecord, db, kProg, rows);
    };
    // Left unset without dbg, so the allocator must cope with an empty Trace hook.
    if (dbg)
        hooks.Trace = [this](const QString& AText) { Log(QStringLiteral("O"), AText); };
    hooks.Output = [this](const QString& AText) { Log(QStringLiteral("O"), AText); };
    hooks.Warning = [this, keyword](const QString& AText) { Log(QStringLiteral("W"), keyword + QStringLiteral(": ") + AText); };
    TZorvSeatAllocator allocator(AMode, map, std::move(hooks));
    allocator.SetBusId(busId);
    allocator.SetSoweit(y == QLatin1String("soweit"));

    dm.StartTransaction(db);
    try {
        // The customers are read inside the try block too, so an error while reading them rolls
        // back just like one while writing.
        allocator.Run(ReadCustomers(db, AMode));
        dm.Commit(db);
    } catch (...) {
        try {
            dm.Rollback(db);
        } catch (const EQyrError&) {
            // The first error is the one to report.
        }
        // Raises the original exception again, even when the rollback itself has failed with an
        // EQyrError.
        throw;
    }
    dm.QueryClose(db, kQuery);
}

void TQyrZorvModule::ReadSeatMap(const QString& AQyrConName, TZorvSeatMap& AMap, QString& ABusId)
{
    TdataMain& dm = Dm();
    QString sql;
    FInter->GetSqlAndClear(1, sql);
    SqlAndParams(AQyrConName, kQuery, sql);
    TQyrDataSet* ds = dm.QueryOpen(AQyrConName, kQuery);
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
        // Overwritten by each row: the last one decides, and with no rows the caller's value
        // stays.
        ABusId = Text(ds, "res_bus_id");
        const qint64 row = Int(ds, "reihe");
        TZorvSeat seat;
        seat.BusSeatId = Text(ds, "res_bus_sitz_id");
        const QString status = Text(ds, "status");
        // Exact letters count; any other status leaves the seat in the map but not reservable.
        seat.Reservable = status == u"R" || status == u"W";
        seat.Taken = Text(ds, "aktiv") == u"Y";
        seat.AssignmentId = Trim(Text(ds, "id"));
        // An id that is empty or blank after trimming means that the seat has no assignment.
        seat.HasAssignment = !seat.AssignmentId.isEmpty();
        // Tested on the 64-bit value, before the cast: 4294967296 cut to 32 bits would become 0
        // and pass for a real row. A seat that does not fit is skipped with a warning and the rest
        // of the map is still read.
        const bool inMap = row >= 0 && row < TZorvSeatMap::RowCount;
        if (!inMap || !AMap.Put(static_cast<int>(row), TZorvSeatMap::PositionOfColumn(Text(ds, "spalte")), seat))
            Log(QStringLiteral("W"), ReaderInter()->LineF() +
                                         QStringLiteral(": seat row %1 outside 0 to 17 skipped (res_bus_sitz_id %2)")
                                             .arg(row)
                                             .arg(seat.BusSeatId));
    }
}

// Relies on the customer SQL already being prepared under kQuery. The result stays open here;
// RunRestplaetze closes it after the commit.
std::vector<TZorvSeatCustomer> TQyrZorvModule::ReadCustomers(const QString& AQyrConName, TZorvSeatMode AMode)
{
    TQyrDataSet* ds = Dm().QueryOpen(AQyrConName, kQuery);
    std::vector<TZorvSeatCustomer> customers;
    const bool reservation = AMode == TZorvSeatMode::smReservation;
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
        TZorvSeatCustomer c;
        // Reservations are identified by adrnr, customers by pnr_number. The SQL in buffer 2 has
        // to deliver the column that suits the keyword, and for customers res_kunde_id as well.
        c.Number = static_cast<qint32>(Int(ds, reservation ? "adrnr" : "pnr_number"));
        c.Anrede = static_cast<uint8_t>(Int(ds, "anrede"));
        c.Count = TZorvSeatCustomer::CountOf(Int(ds, "anztn"), Int(ds, "anzres"));
        if (!reservation)
            c.ResKundeId = Text(ds, "res_kunde_id");
        customers.push_back(c);
    }
    return customers;
}
