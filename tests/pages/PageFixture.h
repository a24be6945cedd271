/*
 * Builds a small page top down in its constructor, since each level is added through the one above
 * it, and keeps plain pointers to the levels for the tests. Fill writes through the data cells and
 * DisplayTexts reads back through the display rows, so a test can compare what went in with what
 * is shown.
 */
#pragma once
// A page with one division, one category and one segment of a chosen type,
// for the page-model tests.

#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <QStringList>

struct TPageFixture
{
    TQyrPage Page;
    TQyrPagePrimaryDiv* Div = nullptr;
    TQyrPageCategory* Cat = nullptr;
    TQyrPageSegment* Seg = nullptr;

    explicit TPageFixture(TQyrPageSegmentType AType = TQyrPageSegmentType::stGrid, int AColumns = 3)
    {
        Page.Resize(800, 600);
        Div = Page.PrimaryDivs()->Add();
        Cat = Div->Categories()->Add();
        Seg = Cat->Segments()->Add();
        Seg->SetSegmentType(AType);
        // A segment type without a grid gets no columns, and the grid helpers below must not be
        // used with it.
        for (int c = 0; Seg->Grid() && c < AColumns; ++c)
            Grid()->Columns()->AddColumn(QStringLiteral("f%1").arg(c), QStringLiteral("Col %1").arg(c), QString(),
                                         false, true, 100, 0);
    }
    TQyrSimpleGrid* Grid() const { return Seg->Grid(); }
    TQyrSgColumn* Col(int AIndex) const { return Grid()->Columns()->Item(AIndex); }
    TQyrSgCell* Cell(int ACol, int ARow) const { return Grid()->GetDataCells(ACol, ARow); }
    // One data row per text, in column ACol.
    void Fill(int ACol, const QStringList& ATexts)
    {
        for (int r = 0; r < ATexts.size(); ++r)
            Cell(ACol, r)->SetText(ATexts[r]);
    }
    QStringList DisplayTexts(int ACol) const
    {
        QStringList r;
        for (int i = 0; i < Grid()->RowCount(TQyrGridRowType::rtDisplayData); ++i)
            r << Grid()->DisplayRow(i)->GetCell(ACol)->Text();
        return r;
    }
};
