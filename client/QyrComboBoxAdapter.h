#pragma once
// A Qt combo box as the lookup list sees combo boxes (IQyrComboBox): the
// list fills its items and reads and sets its selected position.
//
// Errors: none. Threads: the user-interface thread.

#include "data/QyrComboHelper.h"

#include <QComboBox>
#include <QPointer>

class TQyrComboBoxAdapter : public IQyrComboBox
{
public:
    explicit TQyrComboBoxAdapter(QComboBox& ACombo) : FCombo(&ACombo) {}

    void SetItems(const QStringList& AItems) override;
    QStringList Items() const override;
    int ItemIndex() const override;
    void SetItemIndex(int AIndex) override;

private:
    QPointer<QComboBox> FCombo;
};
