/*
 * Lets a person edit the filter of a grid in a small grid of its own and turns the entries back
 * into a filter statement. The constructor builds a page with one row per filterable column and
 * presets it from the target's present statement. ClearAll and Statement work on that grid alone;
 * the target changes only through Apply. The dialog keeps a plain pointer to the target segment,
 * which must therefore outlive it.
 */
#include "pages/QyrGridFilterDialog.h"

#include "base/StringIniFile.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

namespace {
// caption -> key, in the order the list shows them.
const std::pair<const char*, const char*> kOperators[] = {
    {"", ""},
    {"=", "Equal"},
    {"= CI (CaseInsensitive)", "EqualCi"},
    {"in Liste", "List"},
    {"in Liste CI", "ListCi"},
    {"Start", "Start"},
    {"Start CI", "StartCi"},
    {"Teilstring", "Part"},
    {"Teilstring CI", "PartCi"},
    {"leer", "empty"},
    {"nicht leer", "notempty"},
    {">", ">"},
    {">=", ">="},
    {"<", "<"},
    {"<=", "<="},
    {"zwischen", "Between"},
    {"Wert 1 oder Wert 2", "v1orv2"},
};
} // namespace

bool TQyrGridFilterDialog::CanFilter(const TQyrPageSegment* ASegment)
{
    using namespace QyrPageSegmentType;
    if (!ASegment || !ASegment->Grid())
        return false;
    const TQyrPageSegmentType t = ASegment->SegmentType();
    // Other kinds of segment are refused even when they have a grid.
    return t == stGrid || t == stXGrid || t == stXXGrid;
}

TQyrGridFilterDialog::TQyrGridFilterDialog(TQyrPageSegment* ASegment) : FSegment(ASegment)
{
    // The page and its grid are not built in this case, so the other methods test FFilterGrid
    // before they use it.
    if (!CanFilter(ASegment))
        return;
    // The list shows the caption while the cell holds the key. The keys must be spelled exactly as
    // TQyrGridFilter reads them, since an unknown operator fails the rows. The blank first entry
    // takes an operator away again.
    for (const auto& [caption, key] : kOperators)
        FFilterHelper.AddGuidItem(QString::fromUtf8(caption), QString::fromUtf8(key));

    FPage = std::make_unique<TQyrPage>();
    TQyrPagePrimaryDiv* div = FPage->PrimaryDivs()->Add();
    div->AutoSize = true;
    TQyrPageCategory* cat = div->Categories()->Add();
    cat->SetCaption(QStringLiteral("Filter"));
    cat->AutoSize = true;
    cat->SetSize(120);
    cat->SetOpened(true);
    FFgSegment = cat->Segments()->Add();
    FFgSegment->SetSegmentType(TQyrPageSegmentType::stGrid);
    FFgSegment->SetSegRight(TQyrRight::brWrite);
    FFilterGrid = FFgSegment->Grid();
    TQyrSgColumns* cols = FFilterGrid->Columns();
    cols->LineType = TQyrGridLineType::ltSingleStretch;
    struct TColumnDef
    {
        const char* Caption;
        const char* Field;
        float Width, Stretch;
        bool ReadOnly;
    };
    // The order must agree with the column constants, colNo to colWert2, by which the cells are
    // addressed further down.
    static constexpr TColumnDef defs[] = {{"No", "", 30, 0, true},
                                          {"Field", "", 100, 0, true},
                                          {"Operator", "op", 80, 200, false},
                                          {"Wert 1", "", 80, 200, false},
                                          {"Wert 2", "", 80, 200, false}};
    for (const TColumnDef& d : defs) {
        TQyrSgColumn* col = cols->AddColumn(QString::fromUtf8(d.Field), QString::fromUtf8(d.Caption), QString(),
                                            d.ReadOnly, true, d.Width, d.Stretch);
        col->Caption = QString::fromUtf8(d.Caption);
    }
    cols->Item(colOperator)->SetCellType(TQyrPageCellType::ctLookup);
    // The column only borrows the helper, so the list must live as long as the page uses it.
    cols->Item(colOperator)->CellLookupHelper = &FFilterHelper;

    // One row per shown, named column of the target, from its filter.
    TStringIniFile ini;
    TQyrSimpleGrid* target = ASegment->Grid();
    ini.SetAsString(target->FilterStatement());
    int row = 0;
    for (int c = 0; c < target->Columns()->Count(); ++c) {
        const TQyrSgColumn* col = target->Columns()->Item(c);
        const QString name = target->ColumnCaption(c);
        // A column at most 1 wide counts as hidden, and one without a name has no section to read.
        // Rows are therefore counted apart from columns: with column 1 hidden, columns 0 and 2
        // fill rows 0 and 1.
        if (col->Width() <= 1 || name.isEmpty())
            continue;
        FFilterGrid->GetDataCells(colNo, row)->SetText(QString::number(c));
        TQyrSgCell* field = FFilterGrid->GetDataCells(colField, row);
        field->SetText(name);
        // Statement uses this text as the section name, so an edited name would tie the condition
        // to another column or to none.
        field->SetReadOnly(true);
        TQyrSgCell* op = FFilterGrid->GetDataCells(colOperator, row);
        op->SetCellType(TQyrPageCellType::ctLookup);
        op->SetText(ini.ReadString(name, QStringLiteral("filter"), QString()));
        FFilterGrid->GetDataCells(colWert1, row)->SetText(ini.ReadString(name, QStringLiteral("wert_1"), QString()));
        FFilterGrid->GetDataCells(colWert2, row)->SetText(ini.ReadString(name, QStringLiteral("wert_2"), QString()));
        ++row;
    }
    FFgSegment->GridCalcHeight();
    FPage->SetAutoSize();
    FPage->RecalcCells();
}

TQyrGridFilterDialog::~TQyrGridFilterDialog() = default;

void TQyrGridFilterDialog::ClearAll()
{
    if (!FFilterGrid)
        return;
    FFilterGrid->HideEdit(false);
    // The number and name of the column stay, so the rows can be filled in anew.
    for (int r = 0; r < FFilterGrid->RowCount(TQyrGridRowType::rtData); ++r)
        for (int c : {colOperator, colWert1, colWert2})
            FFilterGrid->GetDataCells(c, r)->SetText(QString());
    FFilterGrid->Repaint();
}

QString TQyrGridFilterDialog::Statement()
{
    // Starts from an empty ini and not from the target's statement, so the new filter holds just
    // what the rows say.
    TStringIniFile ini;
    for (int r = 0; FFilterGrid && r < FFilterGrid->RowCount(TQyrGridRowType::rtData); ++r) {
        const QString op = FFilterGrid->GetDataCells(colOperator, r)->Text();
        const QString first = FFilterGrid->GetDataCells(colWert1, r)->Text();
        const QString second = FFilterGrid->GetDataCells(colWert2, r)->Text();
        // Without a value only the two emptiness tests make sense.
        if (op.isEmpty() || (first.isEmpty() && op != QLatin1String("empty") && op != QLatin1String("notempty")))
            continue;
        // A row "Name" with operator Part and first value "abc" becomes section Name with
        // filter=Part, wert_1=abc and an empty wert_2. A row Between with only its second value
        // set never gets here.
        const QString section = FFilterGrid->GetDataCells(colField, r)->Text();
        ini.WriteString(section, QStringLiteral("filter"), op);
        ini.WriteString(section, QStringLiteral("wert_1"), first);
        ini.WriteString(section, QStringLiteral("wert_2"), second);
    }
    QStringList sections;
    ini.ReadSections(sections);
    // Without a single condition the result is the plain empty text, whatever an empty ini would
    // give.
    return sections.isEmpty() ? QString() : ini.AsString();
}

void TQyrGridFilterDialog::Apply()
{
    if (!FFilterGrid)
        return;
    // The editor has to be closed first, because Statement reads the cells and not an edit still
    // in progress.
    FFilterGrid->HideEdit(true);
    FSegment->Grid()->SetFilterStatement(Statement());
}
