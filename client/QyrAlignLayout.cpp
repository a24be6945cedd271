/*
 * Docks child widgets by cutting strips off one shrinking rectangle. AddWidget appends to a list
 * whose order decides the result, since setGeometry gives each docked item the edge of what
 * earlier ones left. A second pass hands the remainder to the client items. The layout owns the
 * item objects in the list, not the widgets they wrap.
 */
#include "client/QyrAlignLayout.h"

#include <QWidget>

TQyrAlignLayout::TQyrAlignLayout(QWidget* AParent) : QLayout(AParent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TQyrAlignLayout::~TQyrAlignLayout()
{
    // QLayout leaves its items to the subclass; deleting a QWidgetItem does not delete its widget.
    for (TItem& item : FItems)
        delete item.Item;
}

TQyrAlignLayout& TQyrAlignLayout::Of(QWidget& AParent)
{
    if (auto* layout = dynamic_cast<TQyrAlignLayout*>(AParent.layout()))
        return *layout;
    // For a widget without a layout, the QLayout constructor installs the new object, so the next
    // call finds it.
    return *new TQyrAlignLayout(&AParent);
}

void TQyrAlignLayout::AddWidget(QWidget* AWidget, TQyrAlign AAlign, const QMargins& AMargins)
{
    addChildWidget(AWidget);
    FItems.append({new QWidgetItem(AWidget), AAlign, AMargins});
    invalidate();
}

TQyrAlign TQyrAlignLayout::AlignOf(const QWidget* AWidget) const
{
    for (const TItem& item : FItems)
        if (item.Item->widget() == AWidget)
            return item.Align;
    return TQyrAlign::None;
}

// Remembers the latest match while walking: for Top A, Left B, Top C, the answer for C is A. An
// unlisted widget gives null.
QWidget* TQyrAlignLayout::Before(const QWidget* AWidget) const
{
    const TQyrAlign align = AlignOf(AWidget);
    QWidget* before = nullptr;
    for (const TItem& item : FItems) {
        if (item.Item->widget() == AWidget)
            return before;
        if (item.Align == align)
            before = item.Item->widget();
    }
    return nullptr;
}

void TQyrAlignLayout::addItem(QLayoutItem* AItem)
{
    FItems.append({AItem, TQyrAlign::None, QMargins()});
}

QLayoutItem* TQyrAlignLayout::itemAt(int AIndex) const
{
    return AIndex >= 0 && AIndex < FItems.size() ? FItems[AIndex].Item : nullptr;
}

QLayoutItem* TQyrAlignLayout::takeAt(int AIndex)
{
    if (AIndex < 0 || AIndex >= FItems.size())
        return nullptr;
    // The caller owns the item from here on; the destructor no longer sees it.
    return FItems.takeAt(AIndex).Item;
}

QSize TQyrAlignLayout::sizeHint() const
{
    return QSize(200, 100);
}

QSize TQyrAlignLayout::minimumSize() const
{
    return QSize(0, 0);
}

// The height or width a docked child keeps: a fixed or given size, else its hint.
static QSize KeptSize(const QLayoutItem& AItem)
{
    QWidget* w = AItem.widget();
    if (!w)
        return AItem.sizeHint();
    // Qt sets this attribute in setGeometry too, so the hint counts only until the first layout
    // pass.
    QSize size = w->testAttribute(Qt::WA_Resized) ? w->size() : w->sizeHint();
    if (w->minimumHeight() == w->maximumHeight())
        size.setHeight(w->minimumHeight());
    if (w->minimumWidth() == w->maximumWidth())
        size.setWidth(w->minimumWidth());
    return size;
}

void TQyrAlignLayout::setGeometry(const QRect& ARect)
{
    QLayout::setGeometry(ARect);
    QRect rest = contentsRect();
    for (const TItem& item : FItems) {
        // A hidden widget counts as empty and takes no strip.
        if (item.Item->isEmpty())
            continue;
        const QSize kept = KeptSize(*item.Item);
        const QMargins& m = item.Margins;
        QRect r;
        switch (item.Align) {
        case TQyrAlign::Top:
            r = QRect(rest.left(), rest.top(), rest.width(), kept.height() + m.top() + m.bottom());
            // QRect's bottom() is the last row inside: with rest at 0, height 30 and margins of 2,
            // the strip covers rows 0 to 33 and rest starts at 34.
            rest.setTop(r.bottom() + 1);
            break;
        case TQyrAlign::Bottom:
            r = QRect(rest.left(), rest.bottom() + 1 - kept.height() - m.top() - m.bottom(), rest.width(),
                      kept.height() + m.top() + m.bottom());
            rest.setBottom(r.top() - 1);
            break;
        case TQyrAlign::Left:
            r = QRect(rest.left(), rest.top(), kept.width() + m.left() + m.right(), rest.height());
            rest.setLeft(r.right() + 1);
            break;
        case TQyrAlign::Right:
            r = QRect(rest.right() + 1 - kept.width() - m.left() - m.right(), rest.top(),
                      kept.width() + m.left() + m.right(), rest.height());
            rest.setRight(r.left() - 1);
            break;
        case TQyrAlign::Client:
        // This continues the for loop, so the null r never reaches setGeometry.
        case TQyrAlign::None: continue;
        }
        item.Item->setGeometry(r.marginsRemoved(m));
    }
    // Client items wait until all strips are cut, wherever they stand in the list; several get the
    // same rectangle and overlap.
    for (const TItem& item : FItems)
        if (item.Align == TQyrAlign::Client && !item.Item->isEmpty())
            item.Item->setGeometry(rest.marginsRemoved(item.Margins));
}
