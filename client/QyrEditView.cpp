/*
 * Runs key presses and releases of a line edit through a model, copying the widget's text into the
 * model before the call and writing it back after only if the model changed it.
 */
#include "client/QyrEditView.h"

#include "client/QyrTheme.h"

#include <QKeyEvent>

TQyrEditView::TQyrEditView(QWidget* AParent) : QLineEdit(AParent)
{
    TQyrTheme::SetStyleName(*this, QStringLiteral("editstyle"));
}

void TQyrEditView::keyPressEvent(QKeyEvent* AEvent)
{
    const QString typed = AEvent->text();
    QChar ch = typed.size() == 1 ? typed.at(0) : QChar();
    FModel.Text = text();
    FModel.KeyDown(AEvent->key(), ch);
    // Writing back only a changed text matters because setText moves the cursor to the end.
    if (FModel.Text != text())
        setText(FModel.Text);
    // The model refuses a character by nulling it.
    if (typed.size() == 1 && ch.isNull()) {
        AEvent->accept();  // swallowed
        return;
    }
    QLineEdit::keyPressEvent(AEvent);
}

void TQyrEditView::keyReleaseEvent(QKeyEvent* AEvent)
{
    QLineEdit::keyReleaseEvent(AEvent);
    if (AEvent->isAutoRepeat())
        return;
    FModel.Text = text();
    FModel.KeyUp(AEvent->key());
    if (FModel.Text != text())
        setText(FModel.Text);
}
