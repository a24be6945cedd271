/*
 * Passes keys on the open list through the model before Qt handles them, and draws the field in
 * two steps, the frame by the style and the text by hand.
 */
#include "client/QyrComboBoxView.h"

#include "client/QyrTheme.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStylePainter>

TQyrComboBoxView::TQyrComboBoxView(QWidget* AParent) : QComboBox(AParent)
{
    TQyrTheme::SetStyleName(*this, QStringLiteral("comboboxstyle"));
    view()->setContentsMargins(1, 1, 1, 1);
    view()->installEventFilter(this);
}

void TQyrComboBoxView::showPopup()
{
    // Read before the popup opens, because the open list can take the focus away.
    FFocusedWhenDropped = hasFocus();
    QComboBox::showPopup();
}

bool TQyrComboBoxView::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == view() && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const bool dropped = view()->isVisible();
        // A Return answer takes the highlighted row and closes the list; with no valid row the
        // selection stays. Other answers leave the key to Qt.
        if (FModel.DialogKey(key->key(), FFocusedWhenDropped, dropped) == Qt::Key_Return) {
            const QModelIndex current = view()->currentIndex();
            if (current.isValid())
                setCurrentIndex(current.row());
            hidePopup();
            return true;
        }
    }
    return QComboBox::eventFilter(AWatched, AEvent);
}

void TQyrComboBoxView::paintEvent(QPaintEvent* AEvent)
{
    (void)AEvent;
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are blanked so that the style cannot draw them beneath the text painted below.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0)
        return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(Qt::black);
    // With the field's right edge at 100 the text starts at 4 and is 96 wide, so long text is cut
    // off before the arrow.
    painter.drawText(QRect(4, 0, field.right() - 4, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     currentText());
}
