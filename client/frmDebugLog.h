#pragma once
// The client's two debug windows: the debug log (one page per standard
// interpreter tab, with an "Aktiv" box that switches the tab's debug lines
// on, a "Clear log " button and the memo of lines) and the node view that
// shows the node record last shown by a script. A page leaves through
// RemoveDebugTab, which frees it after the current event has returned.
//
// Errors: none. Threads: the user-interface thread.

#include <QWidget>

#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// One tab's page of the debug-log window.
class TQyrDebugPage : public QWidget
{
public:
    TQyrDebugPage(std::function<void(bool AOn)> AOnActive, QWidget* AParent = nullptr);
    void Append(const QString& AText);

    QCheckBox* FCheckDebug;
    QPushButton* FButtonDebugClear;
    QPlainTextEdit* FMemoDebug;
};

class TfrmDebugLog : public QWidget
{
public:
    TfrmDebugLog();
    // A new page, made active; its text is ACaption.
    TQyrDebugPage* AddPage(const QString& ACaption, std::function<void(bool AOn)> AOnActive);
    void SetPageText(TQyrDebugPage* APage, const QString& AText);
    // Frees the page after the current event.
    void RemoveDebugTab(TQyrDebugPage* APage);
    QTabWidget* TabControl1() const { return FTabs; }

private:
    QTabWidget* FTabs;
};

class TfrmDebugNodeIni : public QWidget
{
public:
    TfrmDebugNodeIni();
    QPlainTextEdit* Memo() const { return FMemo; }

private:
    QPlainTextEdit* FMemo;
};
