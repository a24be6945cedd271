/*
 * Sizes and styles a push button whose model decides when it is enabled.
 */
#include "client/QyrButtonView.h"

#include "client/QyrTheme.h"

TQyrButtonView::TQyrButtonView(QWidget* AParent) : QPushButton(AParent)
{
    setFixedHeight(int(TQyrButton::DefaultHeight));
    TQyrTheme::SetStyleName(*this, QStringLiteral("donetoolbutton"));
}

bool TQyrButtonView::OpEnabled(TQyrGridStatus AGridStatus)
{
    setEnabled(FModel.OpEnabled(AGridStatus));
    // Also false while a parent widget is disabled, whatever the model answered.
    return isEnabled();
}
