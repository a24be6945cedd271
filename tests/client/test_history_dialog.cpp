// The change-history dialog offscreen: the header button H of a grid segment
// on a page view opens it, its own interpreter builds the history page on
// the dialog's panel through the widget views, and Close ends it; one
// screenshot is written to the build folder (history_dialog.png).

#include "tests/client/ClientTestApp.h"
#include "tests/client/WriteRights.h"

#include "client/QyrPageView.h"
#include "client/QyrPanel.h"
#include "client/frmQyrHistory.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrModuleServices.h"
#include "modules/frm/QyrFrmModule.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/interp/ScriptRoot.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace QyrInterType;

namespace {

// Runs a form script in one root and lets the history dialog build its page in a second root of
// its own. The dialog gets its root, its commands and its debug output from a static source which
// SetUp installs, so the test controls all three. A static hook drives the open dialog: it copies
// out what it sees and closes the dialog, and the checks follow after the click has returned.
class HistoryDialog : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        ClientApp();
        SetProcessInterType(itClient);
        StartRoot({QyrRegisterFrmModule, qyrtest::RegisterWriteRights}, itClient);
        UseScriptedUi();
        TQyrHistorySource source;
        source.NewRoot = [this] { return MakeRoot(QString(), itClient); };
        // An unknown name still sets ACode, to one empty line, so the return value alone tells
        // whether the command exists.
        source.GetCommand = [this](const QString& AName, QStringList& ACode) {
            ACode = Commands.value(AName).split(u'\n');
            return Commands.contains(AName);
        };
        source.DebugLine = [this](const QString& AText) { Debug << AText; };
        TfrmQyrHistory::SetSource(source);
    }
    // Source and hook are static and their lambdas capture the fixture or a test's locals, so both
    // are emptied before the root stops.
    void TearDown() override
    {
        TfrmQyrHistory::OnShown = nullptr;
        TfrmQyrHistory::SetSource({});
        StopRoot();
    }
    TQyrFrmModule* Frm() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    QStringList Debug;
};

TEST_F(HistoryDialog, HeaderButtonHOpensTheDialogWithTheHistoryPage)
{
    // Stands in for the stored command that the dialog asks for by this name. Its two #grd_add
    // lines are the two history rows counted below.
    Commands[QStringLiteral("_history_grid")] = QStringLiteral(
        "#frm y=page\n#page n=h\n#page_prim\n#page_cat c=History\n#grd_seg n=hist\n"
        "#grd_col c=Date z=01.03.2024 w=120\n#grd_col c=Table z=$HISTTABLE() w=120\n#grd_col c=Name z=Anna w=200\n"
        "#grd_add i=hist\n#grd_add i=hist f_x=1\n#page_ready");
    // The b=H gives the segment its single header button, and t= names the table.
    Root->Execute(QStringLiteral("#frm y=page\n#page n=p\n#page_prim\n#page_cat c=Orders\n#grd_seg n=g c=Orders b=H t=orders\n"
                                 "#grd_col f=name c=Name\n#grd_add i=g f_name=Anna"),
                  false);
    TQyrPageSegment* seg = Frm()->Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("g"));
    ASSERT_NE(seg, nullptr);
    QWidget host;
    host.resize(500, 300);
    TQyrPageView* view = TQyrPageView::Place(*Frm()->Page(), &host);
    QStringList errors;
    view->OnError = [&](const QString& AText) { errors << AText; };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_EQ(view->HeaderButtons(seg).size(), 1u);

    QString title, close;
    // Stays at -1 if the hook doesn't run or the dialog has no page, which can't be confused with
    // an empty grid.
    int historyRows = -1;
    QRect closeRect;
    QSize size;
    TfrmQyrHistory::OnShown = [&](TfrmQyrHistory& D) {
        title = D.windowTitle();
        close = D.BtnClose()->text();
        closeRect = D.BtnClose()->geometry();
        size = D.size();
        // Asks the dialog's own interpreter for its form module; Frm() would give the module of
        // the page behind it.
        auto* frm = dynamic_cast<TQyrFrmModule*>(D.Model().Inter()->GetModule(QStringLiteral("frm")));
        if (frm->Page())
            historyRows = frm->Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("hist"))->Grid()->RowCount(
                TQyrGridRowType::rtData);
        QTest::qWait(300);
        D.grab().save(QStringLiteral(QYR_SCREENSHOT_DIR "/history_dialog.png"));
        QTest::mouseClick(D.BtnClose(), Qt::LeftButton);
    };
    QTest::mouseClick(view->HeaderButtons(seg).at(0), Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join(u'\n'));
    EXPECT_EQ(title, QStringLiteral("History"));
    EXPECT_EQ(close, QStringLiteral("Close"));
    EXPECT_EQ(size, QSize(800, 600));
    // In the 800 by 600 dialog the button ends at 790 and 591, so it sits 10 pixels from the right
    // edge and 9 from the bottom.
    EXPECT_EQ(closeRect, QRect(710, 561, 80, 30));
    EXPECT_EQ(historyRows, 2);
    EXPECT_TRUE(Debug.isEmpty()) << qPrintable(Debug.join(u'\n'));
    // The first cell was selected for the history.
    EXPECT_EQ(seg->Grid()->SelectedRow, 0);

    // A missing command: an empty dialog and a debug line.
    Commands.clear();
    // The hook is replaced because the first one writes into the results already checked. Escape
    // has to close the dialog even without a page.
    TfrmQyrHistory::OnShown = [&](TfrmQyrHistory& D) { QTest::keyClick(&D, Qt::Key_Escape); };
    QTest::mouseClick(view->HeaderButtons(seg).at(0), Qt::LeftButton);
    // Debug was empty before, so the one missing command must leave exactly this one line.
    EXPECT_EQ(Debug, QStringList{QStringLiteral("Kommando nicht gefunden: _history_grid")});
    // Called while both the page and the host still exist: the host ends with this test, the
    // page's root only in TearDown.
    view->Detach();
}

}  // namespace
