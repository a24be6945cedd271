#pragma once
// What the grid tests of the form module share: a column as #grd_col leaves
// it, and the data rows read back as texts. Test threads only.

#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"

#include <QString>
#include <QStringList>

namespace qyrtest {

// A column bound to field AField (none: a value or command column) with
// data source AQuelle, in no cross-grid group, the line text kept for z.
inline TQyrSgColumn* AddGridColumn(TQyrSimpleGrid& AGrid, const QString& AField, TQyrDataQuelle AQuelle,
                                   TQyrPageCellType AType, const QString& ALineP = QString())
{
    TQyrSgColumn* col = AGrid.Columns()->Add();
    col->SetWidth(100);
    col->SetCellFieldName(AField);
    col->CellDataQuelle = AQuelle;
    col->SetCellType(AType);
    col->LineP = ALineP;
    col->XGridIndex = -1;
    col->XXGridIndex = -1;
    return col;
}

// The text of a data cell; "<none>" when the row or cell was never made.
inline QString GridCellText(const TQyrSimpleGrid& AGrid, int ACol, int ARow)
{
    TQyrSgRow* row = AGrid.PeekRow(QyrGridRowType::rtData, ARow);
    TQyrSgCell* cell = row ? row->PeekCell(ACol) : nullptr;
    return cell ? cell->Text() : QStringLiteral("<none>");
}

// Every data row as its cells joined by "|".
inline QStringList GridRowTexts(const TQyrSimpleGrid& AGrid)
{
    QStringList rows;
    for (int r = 0; r < AGrid.RowCount(QyrGridRowType::rtData); ++r) {
        QStringList cells;
        for (int c = 0; c < AGrid.Columns()->Count(); ++c)
            cells << GridCellText(AGrid, c, r);
        rows << cells.join(u'|');
    }
    return rows;
}

}  // namespace qyrtest
