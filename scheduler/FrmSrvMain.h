#pragma once

// The scheduler's window: a view on the cycle (SrvCycle). It owns the shared
// settings file, the data module and the cycle, shows the state of the cycle
// and switches it, and drives it with its one-second timer.
//
// Components sit on pnlDesk, which fills the window and scales them by
// [FRM] Scale percent; the design size is 532 x 448.

#include "base/StringIniFile.h"
#include "scheduler/DmSrvMain.h"
#include "scheduler/SrvCycle.h"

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
    // FormCreate: the program folder (QyrProgramFolder unless ARoot is
    // given), the settings file, the log file name, the data module (connected
    // at once; a failed connect is logged and retried at the next reload) and
    // the cycle. ALauncher and AClock replace the real ones (tests).
    explicit TfrmSrvMain(const QString& ARoot = QString(), IQyrProcessLauncher* ALauncher = nullptr,
                         TQyrClock AClock = {});
    // FormDestroy: saves the bounds into [FRM] and writes the settings file.
    ~TfrmSrvMain() override;

    TStringIniFile* Ini() const { return FIni.get(); }
    const QString& Root() const { return FRoot; }
    const QString& ServerName() const { return FCycle->ServerName(); }
    int DoW() const { return FCycle->DoW(); }
    const QString& LogFileName() const { return FCycle->LogFileName(); }
    TSrvCycle* Cycle() const { return FCycle.get(); }
    TdmSrvMain* DataModule() const { return FDm.get(); }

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

    QString FRoot;
    std::unique_ptr<TStringIniFile> FIni;
    std::unique_ptr<IQyrProcessLauncher> FOwnLauncher;
    std::unique_ptr<TdmSrvMain> FDm;
    std::unique_ptr<TSrvCycle> FCycle;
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
