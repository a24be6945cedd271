#pragma once
// The window of a script dialog (#dlg) over Qt widgets: a modal dialog
// ("Form1" at design, client area 424 by 536) with one panel, the desk,
// filling it with margins 4; the dialog's form is built on the desk through
// widget form views of its own. The desk is scaled by the main window's
// interface scale (percent): its font grows or shrinks with it and passes
// on to what is built on it, except controls whose style names a font size;
// the window's bounds are the kept ones.
//
// An unattended program (the client's automation mode, where nobody can
// press a button) shows the dialog once and goes on without waiting.
//
// Errors: none of its own. Threads: the user-interface thread.

#include "pages/QyrFormViews.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QWidget;
class TQyrPanel;
class TQyrWidgetFormViews;

class TQyrDialogWindow : public IQyrDialogWindow
{
public:
    TQyrDialogWindow(QWidget* AParent, const QString& ACaption, int AScale = 100);
    ~TQyrDialogWindow() override;

    // True: ShowModal never waits (set once by the program).
    static void SetUnattended(bool AUnattended);

    IQyrFormViews& DeskViews() override;
    void RestoreBounds(const TStringIniFile& AIni, const QString& ASection) override;
    void SaveBounds(TStringIniFile& AIni, const QString& ASection) const override;
    void ShowModal() override;
    void Close() override;
    std::unique_ptr<IQyrCommandTimer> NewCommandTimer() override;

    QDialog* Dialog() const { return FDialog.data(); }
    TQyrPanel* Desk() const { return FDesk; }

private:
    QPointer<QDialog> FDialog;
    TQyrPanel* FDesk = nullptr;
    std::unique_ptr<TQyrWidgetFormViews> FViews;
    bool FClosed = false;
};
