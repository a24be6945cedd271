/*
 * Passes item and selection calls to a combo box held by a guarded pointer: once the box is
 * deleted, changes do nothing, Items is empty and ItemIndex is -1.
 */
#include "client/QyrComboBoxAdapter.h"

#include <QSignalBlocker>

void TQyrComboBoxAdapter::SetItems(const QStringList& AItems)
{
    if (!FCombo)
        return;
    const QSignalBlocker block(FCombo);
    FCombo->clear();
    FCombo->addItems(AItems);
    // Filling an empty box can select its first item; this returns it to no selection, still
    // without signals.
    FCombo->setCurrentIndex(-1);
}

QStringList TQyrComboBoxAdapter::Items() const
{
    QStringList items;
    if (FCombo)
        for (int i = 0; i < FCombo->count(); ++i)
            items << FCombo->itemText(i);
    return items;
}

int TQyrComboBoxAdapter::ItemIndex() const
{
    return FCombo ? FCombo->currentIndex() : -1;
}

void TQyrComboBoxAdapter::SetItemIndex(int AIndex)
{
    if (FCombo)
        FCombo->setCurrentIndex(AIndex >= 0 && AIndex < FCombo->count() ? AIndex : -1);
}
