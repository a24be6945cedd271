#pragma once
// Docking layout for the panels of the pages: children aligned to the top,
// bottom, left or right take their height (or width) from the edge of what
// is left, in the order they were added, and client-aligned children share
// the rest. A child keeps the height or width it was given (resize or fixed
// size); its margins keep space around it.
//
// Errors: none. Threads: the user-interface thread.

#include <QLayout>
#include <QList>
#include <QMargins>

enum class TQyrAlign : uint8_t { None, Top, Bottom, Left, Right, Client };

class TQyrAlignLayout : public QLayout
{
public:
    explicit TQyrAlignLayout(QWidget* AParent);
    ~TQyrAlignLayout() override;

    // The layout of AParent, made when it has none.
    static TQyrAlignLayout& Of(QWidget& AParent);

    void AddWidget(QWidget* AWidget, TQyrAlign AAlign, const QMargins& AMargins = QMargins());
    TQyrAlign AlignOf(const QWidget* AWidget) const;
    // The widget before AWidget with the same alignment, or none.
    QWidget* Before(const QWidget* AWidget) const;

    void addItem(QLayoutItem* AItem) override;
    QLayoutItem* itemAt(int AIndex) const override;
    QLayoutItem* takeAt(int AIndex) override;
    int count() const override { return int(FItems.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& ARect) override;

private:
    struct TItem
    {
        QLayoutItem* Item;
        TQyrAlign Align;
        QMargins Margins;
    };
    QList<TItem> FItems;
};
