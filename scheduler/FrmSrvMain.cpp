/*
 * Builds the scheduler's window and ties it to the cycle in both directions. Clicks and the timer
 * call into the cycle, and four callbacks bring its state back into the labels and the memo. The
 * panel keeps design rectangles and font sizes and works out real geometry from them whenever the
 * scale or the size changes. Settings are read at the first show, not in the constructor. The memo
 * mirrors the job list line by line, so a single move is edited in place and anything doubtful
 * falls back to a full refill.
 */
#include "scheduler/FrmSrvMain.h"

#include "base/QyrError.h"
#include "platform/OsStuff.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

// The panel that fills the window and scales its children: each child has a
// design rectangle, the memo fills the rest of the panel below y 200.
class TSrvDeskPanel : public QWidget
{
public:
    explicit TSrvDeskPanel(QWidget* AParent) : QWidget(AParent) {}

    // The font size is taken here, unscaled, so a widget must have its design font before it is
    // placed. The pointer does not own the widget.
    void Place(QWidget* AChild, const QRect& ADesign)
    {
        FItems.push_back({AChild, ADesign, AChild->font().pointSizeF()});
    }
    // Fills the panel with these margins (left, top, right, bottom).
    void Fill(QWidget* AChild, const QMargins& AMargins)
    {
        FFill = AChild;
        FFillMargins = AMargins;
        FFillFont = AChild->font().pointSizeF();
    }
    double Scale() const { return FScale; }
    // Fonts are set first, then Arrange applies the same factor to the rectangles.
    void SetScale(double AScale)
    {
        FScale = AScale;
        for (const Item& item : FItems)
            ScaleFont(item.Widget, item.FontSize);
        if (FFill)
            ScaleFont(FFill, FFillFont);
        Arrange();
    }
    void Arrange()
    {
        for (const Item& item : FItems)
            item.Widget->setGeometry(Scaled(item.Design));
        if (FFill) {
            // In design units the panel is its size divided by the scale.
            const double w = width() / FScale;
            const double h = height() / FScale;
            // Margins are design units too. At scale 1 a panel of 532 x 448 gives the memo 516 x
            // 240 at (8, 200). At scale 2 the same panel counts as 266 x 224, so the memo is 250 x
            // 16 in design units and 500 x 32 on screen. The clamp to 0 keeps a small window from
            // giving a negative size.
            const QRectF design(FFillMargins.left(), FFillMargins.top(),
                                std::max(0.0, w - FFillMargins.left() - FFillMargins.right()),
                                std::max(0.0, h - FFillMargins.top() - FFillMargins.bottom()));
            FFill->setGeometry(Scaled(design));
        }
    }

protected:
    void resizeEvent(QResizeEvent* AEvent) override
    {
        QWidget::resizeEvent(AEvent);
        Arrange();
    }

private:
    struct Item
    {
        QWidget* Widget;
        QRect Design;
        double FontSize;
    };
    // Position and size are rounded separately, halves away from zero: (16, 64, 112, 25) at 1.5
    // becomes (24, 96, 168, 38).
    QRect Scaled(const QRectF& ADesign) const
    {
        return QRect(int(std::lround(ADesign.x() * FScale)), int(std::lround(ADesign.y() * FScale)),
                     int(std::lround(ADesign.width() * FScale)), int(std::lround(ADesign.height() * FScale)));
    }
    void ScaleFont(QWidget* AWidget, double ASize) const
    {
        // Qt reports -1 as point size for a font set in pixels; such a font stays as it is.
        if (ASize <= 0)
            return;
        QFont font = AWidget->font();
        // Starts from the design size, not the current one, so repeated calls do not add up: 10 pt
        // at 1.5 and then at 2 ends at 20 pt, not 30.
        font.setPointSizeF(ASize * FScale);
        AWidget->setFont(font);
    }

    std::vector<Item> FItems;
    QWidget* FFill = nullptr;
    QMargins FFillMargins;
    double FFillFont = 0;
    double FScale = 1.0;
};

namespace {

QString ShortDateTimeText(const QDateTime& AValue)
{
    return DateTimeToStr(DateTimeFromQDateTime(AValue));
}

}  // namespace

TfrmSrvMain::TfrmSrvMain(TSrvRuntime& ARuntime)
    : QWidget(nullptr), FRuntime(ARuntime), FCycle(&ARuntime.Cycle())
{
    // FormCreate.
    setWindowTitle(QStringLiteral("QYR-Server 0.2"));
    resize(DesignWidth, DesignHeight);

    FpnlDesk = new TSrvDeskPanel(this);
    FpnlDesk->setObjectName(QStringLiteral("pnlDesk"));

    auto make = [this](auto* AWidget, const char* AName, const QRect& ADesign) {
        AWidget->setObjectName(QString::fromLatin1(AName));
        FpnlDesk->Place(AWidget, ADesign);
        return AWidget;
    };
    FcbActive = make(new QCheckBox(QStringLiteral("Active"), FpnlDesk), "cbActive", QRect(16, 24, 120, 19));
    FlblActive = make(new QLabel(FpnlDesk), "lblActive", QRect(144, 25, 220, 17));
    FbtnLoadDef = make(new QPushButton(QStringLiteral("Load sys_srv"), FpnlDesk), "btnLoadDef", QRect(16, 64, 112, 25));
    FlblLoadDef = make(new QLabel(FpnlDesk), "lblLoadDef", QRect(144, 68, 220, 17));
    FLabel1 = make(new QLabel(QStringLiteral("Debug"), FpnlDesk), "Label1", QRect(16, 112, 120, 17));
    FcbDontStart =
        make(new QCheckBox(QStringLiteral("Don't start QyrWorker"), FpnlDesk), "cbDontStart", QRect(16, 136, 220, 19));
    FcbDontStart->setToolTip(QStringLiteral(
        "Writes the run row into the database but does not start QyrWorker, so that the worker can then be "
        "started by hand (for example under a debugger) with the id of that row."));
    FcbHeavyLogging =
        make(new QCheckBox(QStringLiteral("Heavy Logging"), FpnlDesk), "cbHeavyLogging", QRect(16, 160, 220, 19));
    FmemCommand = new QPlainTextEdit(FpnlDesk);
    FmemCommand->setObjectName(QStringLiteral("memCommand"));
    FmemCommand->setReadOnly(true);
    FmemCommand->setLineWrapMode(QPlainTextEdit::NoWrap);
    FmemCommand->setUndoRedoEnabled(false);
    FpnlDesk->Fill(FmemCommand, QMargins(8, 200, 8, 8));

    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    FTimer1->setInterval(1000);
    FTimer1->setTimerType(Qt::PreciseTimer);

    // Clicks only: setting the boxes from the settings raises none.
    connect(FcbActive, &QCheckBox::clicked, this, &TfrmSrvMain::cbActiveClick);
    connect(FbtnLoadDef, &QPushButton::clicked, this, &TfrmSrvMain::btnLoadDefClick);
    connect(FcbDontStart, &QCheckBox::toggled, this, [this](bool AOn) { FCycle->SetDontStart(AOn); });
    connect(FcbHeavyLogging, &QCheckBox::toggled, this, [this](bool AOn) { FCycle->SetHeavyLogging(AOn); });
    connect(FTimer1, &QTimer::timeout, this, &TfrmSrvMain::Timer1Timer);

    FCycle->OnActiveTick = [this](const QDateTime& ANow) { FlblActive->setText(ShortDateTimeText(ANow)); };
    FCycle->OnReloaded = [this](const QDateTime& ANow) { FlblLoadDef->setText(ShortDateTimeText(ANow)); };
    // The memo is filled after the tick, so a start is not delayed by it.
    FCycle->OnCommandsChanged = [this]() {
        // Several changes before the event loop runs again lead to one refill. UpdateCommands
        // clears the flag.
        if (FCommandsDirty)
            return;
        FCommandsDirty = true;
        QTimer::singleShot(0, this, &TfrmSrvMain::UpdateCommands);
    };
    FCycle->OnCommandMoved = [this](int AFrom, int ATo) { MoveCommand(AFrom, ATo); };

    // The first tick waits for the phase after a whole second; the timer then
    // keeps it.
    FTimer1->start(TSrvCycle::MsecsToTickPhase(QDateTime::currentDateTime()));
}

TfrmSrvMain::~TfrmSrvMain()
{
    // FormDestroy.
    FTimer1->stop();
    // The cycle belongs to the runtime and outlives the window, so no callback holding this window
    // may stay behind.
    FCycle->OnActiveTick = nullptr;
    FCycle->OnReloaded = nullptr;
    FCycle->OnCommandsChanged = nullptr;
    FCycle->OnCommandMoved = nullptr;
    TStringIniFile& ini = FRuntime.Ini();
    SaveFormBounds(this, ini, QStringLiteral("FRM"));
    try {
        // Settings without a file name live in memory and are not written. A failed write is
        // printed, because an exception must not leave a destructor.
        if (!ini.FileName().isEmpty())
            ini.UpdateFile();
    } catch (const EQyrError& e) {
        fprintf(stderr, "%s\n", e.what());
    }
}

QWidget* TfrmSrvMain::pnlDesk() const
{
    return FpnlDesk;
}

void TfrmSrvMain::showEvent(QShowEvent* AEvent)
{
    // A window that is hidden and shown again keeps its bounds and the state of the cycle; the
    // settings are not read a second time.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QWidget::showEvent(AEvent);
}

void TfrmSrvMain::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // No layout manages the panel, so it follows the window here, and its own resize event then
    // arranges the children.
    FpnlDesk->setGeometry(rect());
}

void TfrmSrvMain::FormShow()
{
    RestoreSrvFormBounds(this, FRuntime.Ini(), QStringLiteral("FRM"), 10, 10, 300, 200);
    // Must come before the lines below, which show what it has read.
    FCycle->ReadSettings();
    FpnlDesk->setGeometry(rect());
    FpnlDesk->SetScale(FCycle->Scale() / 100.0);
    // When this changes the box it raises toggled, which hands the cycle the value it already has.
    FcbDontStart->setChecked(FCycle->DontStart());
    FcbActive->setChecked(FCycle->Active());
    setWindowTitle(QStringLiteral("QYR-Server 0.2 - ") + FCycle->ServerName() + QStringLiteral(" - ") +
                   FRuntime.DataModule().DBName());
    DoLog(QStringLiteral("I"), QStringLiteral("End FormShow, ServerName: ") + FCycle->ServerName());
}

void TfrmSrvMain::Timer1Timer()
{
    // Only the first shot has the odd length that reaches the tick phase. The switch to 1000 ms
    // comes before Tick, so the time the tick takes does not shift the phase.
    if (FTimer1->interval() != 1000)
        FTimer1->setInterval(1000);
    FCycle->Tick();
}

void TfrmSrvMain::btnLoadDefClick()
{
    FCycle->LoadDef();
}

void TfrmSrvMain::cbActiveClick()
{
    FCycle->ActiveClicked(FcbActive->isChecked());
}

void TfrmSrvMain::MoveCommand(int AFrom, int ATo)
{
    // A full refresh that is still to come covers the move.
    if (FCommandsDirty)
        return;
    QTextDocument* doc = FmemCommand->document();
    const int count = int(FCycle->CmdItemList().size());
    // The edit is only right while the memo has one line per job. An empty document still counts
    // one block, hence the extra test for a single job. In doubt the whole memo is refilled.
    if (doc->blockCount() != count || AFrom < 0 || AFrom >= count || ATo < 0 || ATo >= count ||
        (count == 1 && doc->isEmpty())) {
        FCycle->OnCommandsChanged();
        return;
    }
    // The cycle has already moved the job, so it is found at ATo, and its text carries the new
    // next run.
    const QString line = TSrvCycle::CommandLine(*FCycle->CmdItemList()[size_t(ATo)]);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (count == 1) {
        cursor.select(QTextCursor::Document);
        cursor.insertText(line);
        cursor.endEditBlock();
        return;
    }
    // Take the line out with one of its line breaks ...
    const QTextBlock block = doc->findBlockByNumber(AFrom);
    // A line before the last goes with the break after it. The last one has none, so it goes with
    // the break that ends the line before it.
    if (AFrom < count - 1) {
        cursor.setPosition(block.position());
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(block.previous().position() + block.previous().length() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    // ... and put it in at its new place.
    if (ATo < count - 1) {
        // Line numbers here are those after the removal. In A, B, C, D a move from 1 to 2 leaves
        // A, C, D, and B goes in front of block 2, giving A, C, B, D. A move to 3 appends B after
        // D instead.
        cursor.setPosition(doc->findBlockByNumber(ATo).position());
        cursor.insertText(line + QLatin1Char('\n'));
    } else {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QLatin1Char('\n') + line);
    }
    cursor.endEditBlock();
}

void TfrmSrvMain::UpdateCommands()
{
    // Cleared before the memo is filled, so a later change queues a new refill.
    FCommandsDirty = false;
    FmemCommand->setPlainText(FCycle->CommandLines().join(QLatin1Char('\n')));
}
