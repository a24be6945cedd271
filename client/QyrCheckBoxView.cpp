/*
 * Shows a check box whose text value is translated by a short-lived model, so the checked state
 * lives in the widget alone.
 */
#include "client/QyrCheckBoxView.h"

#include "client/QyrTheme.h"

TQyrCheckBoxView::TQyrCheckBoxView(QWidget* AParent) : QCheckBox(AParent)
{
    setFixedHeight(int(TQyrCheckBox::DefaultHeight));
    TQyrTheme::SetStyleName(*this, QStringLiteral("checkboxstyle"));
}

QString TQyrCheckBoxView::Value() const
{
    TQyrCheckBox model;
    model.Checked = isChecked();
    return model.Value();
}

void TQyrCheckBoxView::SetValue(const QString& AValue)
{
    TQyrCheckBox model;
    model.SetValue(AValue);
    setChecked(model.Checked);
}
