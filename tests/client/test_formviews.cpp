// The form module building its layouts and controls through the widget
// views of a tab panel, offscreen.

#include "tests/client/ClientTestApp.h"

#include "base/StringIniFile.h"
#include "client/QyrDialogWindow.h"
#include "client/QyrPageView.h"
#include "client/QyrSplitterView.h"
#include "client/QyrTreeView.h"
#include "client/QyrWidgetFormViews.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrModuleServices.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/frm/QyrFrmModule.h"
#include "pages/QyrMemo.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace QyrInterType;

namespace {

// Every right is write.
class TWriteRights : public TQyrInterpreterCustomModule, public IQyrVariables
{
public:
    void GetVariable(const QString& AName, QString& AValue) override { AValue = Vars.value(AName); }
    void SetVariable(const QString& AName, const QString& AValue) override { Vars[AName] = AValue; }
    TQyrRight GetRightOfDef(const QString&) override { return QyrRight::brWrite; }
    void GetCode(bool, QString&) override {}
    void GetCmdCode(int, QString&) override {}
    QHash<QString, QString> Vars;
};

void RegisterRights(TQyrInterpreterModuleList& AList)
{
    AList.SetModuleFactory(QStringLiteral("var"), [](TQyrModuleContext&) { return std::make_unique<TWriteRights>(); });
}

class FormViews : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        ClientApp();
        SetProcessInterType(itClient);
        StartRoot({QyrRegisterFrmModule, RegisterRights}, itClient);
        UseScriptedUi();
        Panel.resize(900, 700);
        Panel.show();
        Views = std::make_unique<TQyrWidgetFormViews>(Panel);
        Frm()->SetFormViews(Views.get());
    }
    void TearDown() override
    {
        StopRoot();
        Views.reset();
    }
    TQyrFrmModule* Frm() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    void Run(const QString& ACode) { Root->Execute(ACode, false); }

    QWidget Panel;
    std::unique_ptr<TQyrWidgetFormViews> Views;
};

TEST_F(FormViews, TreePageLayoutShowsTheModulesModels)
{
    Run(QStringLiteral("#frm w=250\n#page\n#page_prim\n#page_cat c=Orders\n#page_ready"));
    ASSERT_NE(Views->Splitter(), nullptr);
    EXPECT_EQ(Views->Splitter()->Model().Panel1Size(), 250);
    ASSERT_NE(Views->TreeView(), nullptr);
    EXPECT_EQ(&Views->TreeView()->Model(), Frm()->Tree());
    EXPECT_EQ(&Views->PageView()->Model(), Frm()->Page());
    EXPECT_FALSE(Views->CheckEdit()->isVisible());
    // A new layout removes the widgets; the models of the old one go after them.
    Run(QStringLiteral("#frm y=page"));
    EXPECT_EQ(Views->TreeView(), nullptr);
    ASSERT_NE(Views->SingleSplitter(), nullptr);
    // The one-pane holder and the hidden hint panel.
    EXPECT_EQ(Panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2);
    EXPECT_EQ(&Views->PageView()->Model(), Frm()->Page());
}

TEST_F(FormViews, ConsoleAndLiveWindow)
{
    Ui.Answer(QStringLiteral("Y"));
    Run(QStringLiteral("#frm y=console\n#cout c=one wts=Y\n#cout c=two wts=Y"));
    ASSERT_NE(Views->ConsoleEdit(), nullptr);
    EXPECT_TRUE(Views->ConsoleEdit()->isReadOnly());
    Frm()->ConsoleMemo()->Changed();
    EXPECT_EQ(Views->ConsoleEdit()->toPlainText(), QStringLiteral("one\ntwo"));

    Run(QStringLiteral("#frm y=live"));
    ASSERT_NE(Views->CommandEdit(), nullptr);
    EXPECT_FALSE(Views->CommandEdit()->isReadOnly());
    Views->CommandEdit()->setPlainText(QStringLiteral("#coutl typed"));
    EXPECT_EQ(Frm()->CommandMemo()->Lines(), QStringList{QStringLiteral("#coutl typed")});
    QTest::mouseClick(Views->ExecuteButton(), Qt::LeftButton);
    EXPECT_EQ(Views->ConsoleEdit()->toPlainText(), QStringLiteral("typed"));
}

TEST_F(FormViews, ControlsGoIntoTheDocks)
{
    Run(QStringLiteral("#frm\n#btn y=pdf s=\"#edt n=made z=1\"\n#edt n=Name z=Anna\n#chk n=Paid c=Paid z=Y"));
    auto* pdf = qobject_cast<QPushButton*>(Views->ControlWidget(0));
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->text(), QString(QChar(0xF1C1)));
    EXPECT_EQ(pdf->width(), 30);
    EXPECT_EQ(pdf->parentWidget(), Views->Splitter()->Dock2());
    EXPECT_EQ(Views->ControlWidget(1)->parentWidget(), Views->Splitter()->Dock1());
    auto* edit = qobject_cast<QLineEdit*>(Views->ControlWidget(1));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Bert"));
    EXPECT_EQ(Root->ReplaceFunctions(QStringLiteral("$EDT(name)")), QStringLiteral("Bert"));
    auto* box = qobject_cast<QCheckBox*>(Views->ControlWidget(2));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    EXPECT_EQ(Root->ReplaceFunctions(QStringLiteral("$EDT(Paid)")), QStringLiteral("N"));
    // The mouse over a control shows its hint.
    Run(QStringLiteral("#btn c=Save h=\"Saves the rows\""));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(Views->ControlWidget(3), &enter);
    EXPECT_EQ(Frm()->HintText(), QStringLiteral("Saves the rows"));
    EXPECT_TRUE(Views->HintPanel()->isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Views->ControlWidget(3), &leave);
    EXPECT_FALSE(Views->HintPanel()->isVisible());
    QTest::mouseClick(pdf, Qt::LeftButton);
    EXPECT_EQ(Frm()->ControlCount(), 5);
    Frm()->PageStatus(Frm()->Page(), TQyrGridStatus::gsChanged);
    EXPECT_FALSE(edit->isEnabled());
}

}  // namespace

TEST_F(FormViews, DialogWaitsUntilItsButtonClosesIt)
{
    TStringIniFile settings;
    Frm()->SetUserSettings(&settings);
    Commands.insert(QStringLiteral("ask"), QStringLiteral("#frm y=page\n#btn c=OK s=\"#dlg_close z=OK\""));
    // While the dialog waits, a person presses its button.
    QString shownTitle;
    QTimer::singleShot(0, [&shownTitle] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownTitle = dialog->windowTitle();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("OK"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    Run(QStringLiteral("#frm\n#dlg title=Ask cmd=ask n=res d=DlgAsk"));
    EXPECT_EQ(shownTitle, QStringLiteral("Ask"));
    EXPECT_EQ(ModuleOf<TWriteRights>(QStringLiteral("var")).Vars.value(QStringLiteral("res")), QStringLiteral("OK"));
    // The bounds of the shown dialog are kept under d: the defaults here.
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("DlgAsk"), QStringLiteral("Width"), 0), 300);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("DlgAsk"), QStringLiteral("Height"), 0), 400);
    // A dialog closed by its own command is never waited for; the tab's
    // form stays as it was.
    Commands.insert(QStringLiteral("quick"), QStringLiteral("#frm y=page\n#dlg_close z=Fast"));
    Run(QStringLiteral("#dlg cmd=quick n=res"));
    EXPECT_EQ(ModuleOf<TWriteRights>(QStringLiteral("var")).Vars.value(QStringLiteral("res")), QStringLiteral("Fast"));
    ASSERT_NE(Views->Splitter(), nullptr);
}
