/*
 * Puts together a tabbed window of log pages and a second window with one read-only memo. AddPage
 * creates a page and returns its pointer, which the caller then passes to SetPageText and
 * RemoveDebugTab and uses for Append. The page's box reports each toggle through the callback
 * given at creation; Append does not look at the box, so whoever calls it decides whether a line
 * is written.
 */
#include "client/frmDebugLog.h"

#include "client/QyrTheme.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TQyrDebugPage::TQyrDebugPage(std::function<void(bool AOn)> AOnActive, QWidget* AParent) : QWidget(AParent)
{
    auto* top = new QWidget(this);
    top->setFixedHeight(37);
    FCheckDebug = new QCheckBox(QStringLiteral("Aktiv"), top);
    FCheckDebug->setGeometry(8, 8, 80, 24);
    FButtonDebugClear = new QPushButton(QStringLiteral("Clear log "), top);
    FButtonDebugClear->setGeometry(100, 8, 80, 24);
    FMemoDebug = new QPlainTextEdit(this);
    FMemoDebug->setReadOnly(true);
    FMemoDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    TQyrTheme::SetStyleName(*FMemoDebug, QStringLiteral("memotextstyle"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(top);
    auto* memoBox = new QVBoxLayout;
    memoBox->setContentsMargins(8, 8, 8, 8);
    memoBox->addWidget(FMemoDebug);
    box->addLayout(memoBox, 1);
    // The connection owns the callback from here on. The test matters because calling an empty
    // std::function throws.
    connect(FCheckDebug, &QCheckBox::toggled, this, [AOnActive = std::move(AOnActive)](bool AOn) {
        if (AOnActive)
            AOnActive(AOn);
    });
    connect(FButtonDebugClear, &QPushButton::clicked, FMemoDebug, &QPlainTextEdit::clear);
}

void TQyrDebugPage::Append(const QString& AText)
{
    FMemoDebug->appendPlainText(AText);
    // Brings the newest line into view even when the reader had scrolled up.
    FMemoDebug->verticalScrollBar()->setValue(FMemoDebug->verticalScrollBar()->maximum());
}

TfrmDebugLog::TfrmDebugLog() : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(QStringLiteral("Debug log"));
    resize(640, 480);
    FTabs = new QTabWidget(this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(FTabs);
}

TQyrDebugPage* TfrmDebugLog::AddPage(const QString& ACaption, std::function<void(bool AOn)> AOnActive)
{
    auto* page = new TQyrDebugPage(std::move(AOnActive));
    // The page is created without a parent; addTab hands it to the tab widget and returns the
    // index to select.
    FTabs->setCurrentIndex(FTabs->addTab(page, ACaption));
    return page;
}

void TfrmDebugLog::SetPageText(TQyrDebugPage* APage, const QString& AText)
{
    // The index is -1 for a page whose tab has been removed, and the call then changes nothing.
    const int index = FTabs->indexOf(APage);
    if (index >= 0)
        FTabs->setTabText(index, AText);
}

void TfrmDebugLog::RemoveDebugTab(TQyrDebugPage* APage)
{
    if (!APage)
        return;
    const int index = FTabs->indexOf(APage);
    if (index >= 0)
        FTabs->removeTab(index);
    // removeTab takes the page out of the tabs without deleting it. The QPointer turns null if the
    // page is freed before the timer fires: after two calls in one event, the first timer deletes
    // the page and the second deletes null.
    QPointer<TQyrDebugPage> page(APage);
    QTimer::singleShot(0, this, [page] { delete page.data(); });
}

TfrmDebugNodeIni::TfrmDebugNodeIni() : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(QStringLiteral("Node"));
    resize(480, 480);
    FMemo = new QPlainTextEdit(this);
    FMemo->setReadOnly(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    box->addWidget(FMemo);
}
