#pragma once

// The scheduler's window: a view on the cycle of the scheduler's runtime
// (SrvRuntime, which owns the settings file, the data module and the cycle
// and must outlive the window). It shows the state of the cycle, switches it
// and drives it with its one-second timer.
//
// Components sit on pnlDesk, which fills the window and scales them by
// [FRM] Scale percent; the design size is 532 x 448.

#include "scheduler/SrvRuntime.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TSrvDeskPanel;

class TfrmSrvMain : public QWidget
{
    Q_OBJECT
public:
    // FormCreate: the components, the cycle's view callbacks and the timer,
    // on the runtime's cycle.
    explicit TfrmSrvMain(TSrvRuntime& ARuntime);
    // FormDestroy: saves the bounds into [FRM] and writes the settings file.
    ~TfrmSrvMain() override;

    TStringIniFile* Ini() const { return &FRuntime.Ini(); }
    const QString& Root() const { return FRuntime.Root(); }
    const QString& ServerName() const { return FCycle->ServerName(); }
    int DoW() const { return FCycle->DoW(); }
    const QString& LogFileName() const { return FCycle->LogFileName(); }
    TSrvCycle* Cycle() const { return FCycle; }
    TdmSrvMain* DataModule() const { return &FRuntime.DataModule(); }

    void DoLog(const QString& ATyp, const QString& AText) { FCycle->DoLog(ATyp, AText); }

    // Components, for tests and the screenshot.
    QWidget* pnlDesk() const;
    QCheckBox* cbActive() const { return FcbActive; }
    QLabel* lblActive() const { return FlblActive; }
    QPushButton* btnLoadDef() const { return FbtnLoadDef; }
    QLabel* lblLoadDef() const { return FlblLoadDef; }
    QLabel* Label1() const { return FLabel1; }
    QCheckBox* cbDontStart() const { return FcbDontStart; }
    QCheckBox* cbHeavyLogging() const { return FcbHeavyLogging; }
    QPlainTextEdit* memCommand() const { return FmemCommand; }
    QTimer* Timer1() const { return FTimer1; }

    static constexpr int DesignWidth = 532;
    static constexpr int DesignHeight = 448;

public slots:
    void Timer1Timer();
    void btnLoadDefClick();
    void cbActiveClick();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void FormShow();
    void UpdateCommands();
    // One job line moved after a start: the memo changes only there.
    void MoveCommand(int AFrom, int ATo);

    TSrvRuntime& FRuntime;
    TSrvCycle* FCycle;   // the runtime's
    bool FShown = false;
    bool FCommandsDirty = false;

    TSrvDeskPanel* FpnlDesk = nullptr;
    QCheckBox* FcbActive = nullptr;
    QLabel* FlblActive = nullptr;
    QPushButton* FbtnLoadDef = nullptr;
    QLabel* FlblLoadDef = nullptr;
    QLabel* FLabel1 = nullptr;
    QCheckBox* FcbDontStart = nullptr;
    QCheckBox* FcbHeavyLogging = nullptr;
    QPlainTextEdit* FmemCommand = nullptr;
    QTimer* FTimer1 = nullptr;
};
