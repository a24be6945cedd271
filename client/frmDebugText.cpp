/*
 * Shows a text for the user to confirm and turns the outcome into a bool and a box state. Show
 * keeps the dialog on the stack, so its widgets can still be read after exec returns.
 */
#include "client/frmDebugText.h"

#include "client/QyrTheme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDebugText::TfrmDebugText(const QString& ATitle, const QString& AText, bool AViewOn, QWidget* AParent)
    : QDialog(AParent)
{
    setWindowTitle(ATitle);
    resize(640, 480);
    Memo = new QPlainTextEdit(AText, this);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TQyrTheme::SetStyleName(*Memo, QStringLiteral("memotextstyle"));
    ViewOn = new QCheckBox(QStringLiteral("Show again"), this);
    ViewOn->setChecked(AViewOn);
    Execute = new QPushButton(QStringLiteral("Execute"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter presses Execute, unless the focus is on Cancel, which QDialog then treats as the
    // default.
    Execute->setDefault(true);
    connect(Execute, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Memo, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(ViewOn);
    bar->addStretch();
    bar->addWidget(Execute);
    bar->addWidget(Cancel);
    box->addLayout(bar);
}

bool TfrmDebugText::Show(const QString& ATitle, const QString& AText, bool& AViewOn, QWidget* AParent)
{
    TfrmDebugText dialog(ATitle, AText, AViewOn, AParent);
    const bool execute = dialog.exec() == QDialog::Accepted;
    // Written back after Cancel and Escape too, so a changed box counts even when the answer is
    // false.
    AViewOn = dialog.ViewOn->isChecked();
    return execute;
}
