/*
 * Writes grids and trees out as plain lines of text and gives each grid of a page a distinct name.
 * Grid and tree texts both pass through the same escape, so a tab or line break inside a text
 * can't be taken for a separator. The grid pointers handed out stay with their segments and end
 * when a segment drops its grid.
 */
#include "pages/QyrPageDump.h"

#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"

#include <QSet>

namespace {

// Both flags must hold: the segment's SetColumnsOpenClose switches the cell flag off for columns
// hidden by the open state or without width.
bool ColumnShown(const TQyrSgColumn& AColumn)
{
    return AColumn.Visible() && AColumn.CellVisible();
}

QString FileSafe(const QString& AName)
{
    QString r = AName;
    for (QChar& c : r)
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-')
            c = u'_';
    return r;
}

} // namespace

QString QyrDumpEscape(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'\\':
            r += QStringLiteral("\\\\");
            break;
        case u'\t':
            r += QStringLiteral("\\t");
            break;
        case u'\n':
            r += QStringLiteral("\\n");
            break;
        case u'\r':
            r += QStringLiteral("\\r");
            break;
        default:
            r += c;
        }
    }
    return r;
}

QStringList QyrGridDumpLines(TQyrSimpleGrid& AGrid)
{
    const TQyrSgColumns& columns = *AGrid.Columns();
    QList<int> shown;
    QStringList cells;
    for (int c = 0; c < columns.Count(); ++c)
        if (ColumnShown(*columns.Item(c))) {
            shown << c;
            cells << QyrDumpEscape(AGrid.ColumnCaption(c));
        }
    QStringList lines{cells.join(u'\t')};
    for (int r = 0; r < AGrid.DisplayCount(); ++r) {
        const TQyrSgRow* row = AGrid.DisplayRow(r);
        cells.clear();
        for (const int c : std::as_const(shown)) {
            const TQyrSgCell* cell = row->PeekCell(c);
            // A missing cell still gives an empty field, so the later ones stay under their
            // captions.
            cells << (cell ? QyrDumpEscape(cell->GetDisplayText(true)) : QString());
        }
        lines << cells.join(u'\t');
    }
    return lines;
}

QStringList QyrTreeDumpLines(TQyrTree& ATree)
{
    QStringList lines;
    const int n = ATree.VisibleNodesCount();
    for (int i = 0; i < n; ++i) {
        const TQyrTreeNode* node = ATree.GetVisibleNodes(i);
        lines << QString(2 * node->Level(), u' ') + QyrDumpEscape(node->Text());
    }
    return lines;
}

std::vector<TQyrNamedGrid> QyrPageGrids(TQyrPage& APage)
{
    std::vector<TQyrNamedGrid> grids;
    QSet<QString> taken;
    int position = 0;
    APage.AllSegFunction([&](TQyrPageSegment* ASegment) {
        // Counted before the grid test: a nameless grid behind two other segments is seg3.
        ++position;
        if (!ASegment->Grid())
            return true;
        const QString base =
            ASegment->SegmentName.isEmpty() ? QStringLiteral("seg%1").arg(position) : FileSafe(ASegment->SegmentName);
        QString name = base;
        // The suffix is always put on the base: Orders, orders and ORDERS become Orders, orders_2
        // and ORDERS_3.
        for (int k = 2; taken.contains(name.toLower()); ++k)
            name = base + QStringLiteral("_%1").arg(k);
        taken.insert(name.toLower());
        grids.push_back({name, ASegment->Grid()});
        return true;
    });
    return grids;
}
