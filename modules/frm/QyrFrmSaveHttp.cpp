// Saving segments whose rows came from JSON or XML: JSON grids and value
// lists send each changed record to a peer as a JSON body through the "web"
// module, or run the row command sc instead; XML grids run sc once per
// changed row. The parameters come from the line that filled the segment,
// read with their functions replaced; the URLs and commands of a grid are
// read per row, so their functions see the row through saverow.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "interp/QyrJsonDocuments.h"
#include "interp/QyrModuleServices.h"
#include "modules/frm/QyrFrmLoadScopes.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"

#include <QScopeGuard>

#include <cstring>

using namespace QyrPageCellType;
using TRecordField = IQyrJsonDocuments::TRecordField;

namespace {

// Cell types whose text a body types (number, date) instead of quoting it;
// ctCurrInt only where ACurrIntTyped (update bodies of grid rows send it as
// a string).
bool TypedInBody(TQyrPageCellType AType, bool ACurrIntTyped)
{
    switch (AType) {
    case ctCurr:
    case ctCurr4:
    case ctInt:
    case ctDate:
    case ctDateMin:
    case ctDateSek:
        return true;
    case ctCurrInt:
        return ACurrIntTyped;
    default:
        return false;
    }
}

// A URL as it may go on the wire: blanks, control and non-ASCII characters
// and the few others no URL may hold, such as a cell's text brings in
// through a function, are percent-encoded (as UTF-8); delimiters and escapes
// already there stay.
QString UrlOnTheWire(const QString& AUrl)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = AUrl.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return QString::fromLatin1(out);
}

// A row the peer or its command took: it is neither new nor changed now.
void MarkRowSaved(TQyrSgRow& ARow)
{
    for (int c = 0; c < ARow.CellCount(); ++c) {
        TQyrSgCell* cell = ARow.PeekCell(c);
        cell->SetHasChanged(false);
        cell->SetInserted(false);
    }
    ARow.SetRowInserted(false);
    ARow.SetHasChanged(false);
}

// While the rows of a grid are saved: the page (and the pages it retired)
// stays alive for row commands that rebuild it, and the grid's selection is
// -1, so no selection logic runs, and comes back however the save ends,
// unless the page is gone.
class TGridSaveScope
{
public:
    TGridSaveScope(TQyrSimpleGrid& AGrid, TQyrPage* APage, int& APageEventDepth)
        : Watch(APage), FDepth(APageEventDepth), FGrid(AGrid), FSelected(std::exchange(AGrid.SelectedRow, -1))
    {
        ++FDepth;
    }
    ~TGridSaveScope()
    {
        if (Watch.Alive())
            FGrid.SelectedRow = FSelected;
        --FDepth;
    }
    TGridSaveScope(const TGridSaveScope&) = delete;
    TGridSaveScope& operator=(const TGridSaveScope&) = delete;

    const QyrFrm::TPageWatch Watch;

private:
    int& FDepth;
    TQyrSimpleGrid& FGrid;
    int FSelected;
};

}  // namespace

void TQyrFrmModule::RunSaveCommand(const QString& ACommand, const QyrFrm::TPageWatch& AWatch)
{
    RunInNewLevel(ACommand);
    // Nothing of a page the command cleared or rebuilt may be touched, and
    // the page save cannot go on.
    if (!AWatch.Alive())
        throw EQyrError(QStringLiteral("#save: the save command cleared or rebuilt the page, the save stopped"));
}

void TQyrFrmModule::RunRowCommand(TQyrSimpleGrid& AGrid, int ARow, const QString& ACommand,
                                  const QyrFrm::TPageWatch& AWatch)
{
    const TQyrSgRow* before = AGrid.PeekRow(TQyrGridRowType::rtData, ARow);
    RunSaveCommand(ACommand, AWatch);
    // The command may have taken the row away: only the row it saved is marked.
    TQyrSgRow* row = AGrid.PeekRow(TQyrGridRowType::rtData, ARow);
    if (row && row == before)
        MarkRowSaved(*row);
}

bool TQyrFrmModule::SendSaveBody(const QString& AUrl, const QString& AMethod, const QString& ABody,
                                 const QString& AEncoding, bool AIgnoreServerCertificate)
{
    auto* http = FInter ? FInter->Service<IQyrHttpExchange>(QStringLiteral("web")) : nullptr;
    if (!http)
        FailLine(QStringLiteral("#save: no module \"web\" for the requests"));
    QString response;
    return http->SendSaveRequest(UrlOnTheWire(AUrl), AMethod, ABody, AEncoding, QStringLiteral("application/json"),
                                 AIgnoreServerCertificate, FInter, response);
}

QString TQyrFrmModule::SaveBodyJson(const QString& ABase, const std::vector<TRecordField>& AFields,
                                    const QString& ASep, bool AAddMissing)
{
    auto* json = FInter ? FInter->Service<IQyrJsonDocuments>(QStringLiteral("json")) : nullptr;
    if (!json)
        FailLine(QStringLiteral("#save: no module \"json\" for the bodies"));
    return json->RecordJson(ABase, AFields, ASep, AAddMissing);
}

// ---------------------------------------------------------------------------
// JSON grids: one request (or one run of sc) per changed row

void TQyrFrmModule::SaveGridJson(TQyrPageSegment& ASeg)
{
    const QString lineP = ASeg.DataLineP;
    const bool byCommand = !TextParamStringReplaced(lineP, QStringLiteral("sc"), QString()).isEmpty();
    const QString sep = TextParamStringReplaced(lineP, QStringLiteral("sep"), QStringLiteral("."));
    const bool isc = TextParamBooleanReplaced(lineP, QStringLiteral("isc"), false);
    const QString encoding = TextParamStringReplacedLower(lineP, QStringLiteral("e_req"), QStringLiteral("utf8"));
    TQyrSimpleGrid& grid = *ASeg.Grid();
    const TQyrSgColumns& cols = *grid.Columns();
    const TGridSaveScope scope(grid, FPage.get(), FPageEventDepth);
    const QyrFrm::TPageWatch& watch = scope.Watch;
    std::vector<TRecordField> fields;
    for (int r = 0; r < grid.RowCount(TQyrGridRowType::rtData); ++r) {
        FGridSaveRow = r;
        TQyrSgRow* row = grid.PeekRow(TQyrGridRowType::rtData, r);
        if (!row || !row->HasChanged())
            continue;
        if (byCommand) {
            RunRowCommand(grid, r, TextParamStringReplaced(lineP, QStringLiteral("sc"), QString()), watch);
            continue;
        }
        // A new row is posted whole. An existing one sends its changed fields
        // with patch; with put or any other method its whole record, as a
        // new row does, since a body without fields would empty the record
        // at the peer.
        const bool insert = row->RowInserted();
        const QString url =
            TextParamStringReplaced(lineP, insert ? QStringLiteral("iurl") : QStringLiteral("uurl"), QString());
        const QString method = TextParamStringReplacedLower(lineP, insert ? QStringLiteral("mi") : QStringLiteral("mu"),
                                                            insert ? QStringLiteral("post") : QStringLiteral("put"));
        const bool changedOnly = !insert && method == u"patch";
        fields.clear();
        for (int c = 0; c < cols.Count(); ++c) {
            const TQyrSgColumn& col = *cols.Item(c);
            if (col.CellYFieldName().isEmpty() || col.CellNoData)
                continue;
            const TQyrSgCell* cell = row->PeekCell(c);
            if (changedOnly && !(cell && cell->HasChanged()))
                continue;
            fields.push_back({col.CellFieldName(), cell ? cell->Text() : QString(), !TypedInBody(col.CellType(), insert)});
        }
        if (SendSaveBody(url, method, SaveBodyJson(QString(), fields, sep, true), encoding, isc))
            MarkRowSaved(*row);
        else
            FSaveRowsUnsent = true;
    }
}

// ---------------------------------------------------------------------------
// JSON value lists: one record, one request (or one run of sc)

void TQyrFrmModule::SaveValueListJson(TQyrPageSegment& ASeg)
{
    const QString lineP = ASeg.DataLineP;
    const QString command = TextParamStringReplaced(lineP, QStringLiteral("sc"), QString());
    if (!command.isEmpty()) {
        TPageEventScope events(FPageEventDepth);
        RunSaveCommand(command, QyrFrm::TPageWatch(FPage.get()));
        return;
    }
    const QString sep = TextParamStringReplaced(lineP, QStringLiteral("sep"), QStringLiteral("."));
    const bool isc = TextParamBooleanReplaced(lineP, QStringLiteral("isc"), false);
    const QString encoding = TextParamStringReplacedLower(lineP, QStringLiteral("e_req"), QStringLiteral("utf8"));
    TQyrSimpleGrid& grid = *ASeg.Grid();
    // The data cells that carry a field, row by row.
    std::vector<const TQyrSgCell*> cells;
    bool inserted = false;
    for (int r = 0, n = grid.RowCount(TQyrGridRowType::rtData); r < n; ++r) {
        const TQyrSgRow* row = grid.PeekRow(TQyrGridRowType::rtData, r);
        for (int c = 0; row && c < row->CellCount(); ++c) {
            const TQyrSgCell* cell = row->PeekCell(c);
            inserted = inserted || cell->Inserted();
            if (!cell->NoData() && !cell->DataFieldName().isEmpty())
                cells.push_back(cell);
        }
    }
    const QString url =
        TextParamStringReplaced(lineP, inserted ? QStringLiteral("iurl") : QStringLiteral("uurl"), QString());
    const QString method = TextParamStringReplacedLower(lineP, inserted ? QStringLiteral("mi") : QStringLiteral("mu"),
                                                        inserted ? QStringLiteral("post") : QStringLiteral("put"));
    // Put sends the document the list was loaded from with the changed
    // values in place (no field added), patch the changed fields, any other
    // update method an empty object.
    const bool put = !inserted && method == u"put";
    const bool patch = !inserted && method == u"patch";
    std::vector<TRecordField> fields;
    for (const TQyrSgCell* cell : cells)
        if (inserted || ((put || patch) && cell->HasChanged()))
            fields.push_back({cell->DataFieldName(), cell->Text(), !TypedInBody(cell->GetCellType(false), true)});
    const QString body = SaveBodyJson(put ? grid.GridJson : QString(), fields, sep, !put);
    if (!SendSaveBody(url, method, body, encoding, isc))
        FSaveRowsUnsent = true;
}

// ---------------------------------------------------------------------------
// XML grids: the row command per changed row, with the grid's row loop on it

void TQyrFrmModule::SaveGridXml(TQyrPageSegment& ASeg)
{
    const QString lineP = ASeg.DataLineP;
    if (TextParamStringReplaced(lineP, QStringLiteral("sc"), QString()).isEmpty())
        FailLine(QStringLiteral("#save, XML, sc not set"));
    TQyrSimpleGrid& grid = *ASeg.Grid();
    const TGridSaveScope scope(grid, FPage.get(), FPageEventDepth);
    const QyrFrm::TPageWatch& watch = scope.Watch;
    // The row loop that runs owns LoopRow: it is left alone.
    if (grid.LoopRow != -1)
        throw EQyrError(QStringLiteral("#save, XML, LoopRow is not -1"));
    const auto endLoop = qScopeGuard([&grid, &watch] {
        if (watch.Alive())
            grid.LoopRow = -1;
    });
    for (int r = 0; r < grid.RowCount(TQyrGridRowType::rtData); ++r) {
        grid.LoopRow = r;
        FGridSaveRow = r;
        const TQyrSgRow* row = grid.PeekRow(TQyrGridRowType::rtData, r);
        if (row && row->HasChanged())
            RunRowCommand(grid, r, TextParamStringReplaced(lineP, QStringLiteral("sc"), QString()), watch);
    }
}
