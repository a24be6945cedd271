// The page exports the form offers: #page_xls and #page_pdf, and the header
// buttons "X" and "Y" of a segment, with the real "xls" and "pdf" modules on a
// page built by script; also without them, and with a cancelled save dialog.

#include "modules/frm/QyrFrmModule.h"

#include "modules/pdf/QyrPdfModule.h"
#include "modules/xls/QyrXlsModule.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/modules/frm/FrmPageTest.h"
#include "tests/modules/xls/XlsReadBack.h"
#include "tests/platform/GuiTestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>


namespace {

// The PDF canvas draws through the graphical layer.
[[maybe_unused]] ::testing::Environment* const GuiEnvironment = qyrtest::AddGuiTestEnvironment("test_frm_exports");

// Every sheet by name, then its rows as "a|b|…".
const char* kDump = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print("sheet " + ws.title)
    for row in ws.iter_rows():
        print("|".join("" if c.value is None else str(c.value) for c in row))
)";

// A page with a grid, a memo and a diagram; the export modules are there
// unless a test says otherwise.
class FrmExports : public qyrtest::TFrmPageTest
{
protected:
    virtual bool WithExportModules() const { return true; }
    void SetUp() override
    {
        if (WithExportModules()) {
            QyrRegisterXlsModule(Runtime.Context().Modules());
            QyrRegisterPdfModule(Runtime.Context().Modules());
        }
        qyrtest::TFrmPageTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        MustRun(QStringLiteral("#grd_seg n=orders\n#grd_col f=id c1=Id w=60\n#grd_col f=name c1=Name w=120\n"
                               "#memo_seg n=notes q=none\n#dia_seg n=chart\n#dia_col f=a"));
        TQyrSimpleGrid* grid = Seg(QStringLiteral("orders"))->Grid();
        grid->GetDataCells(0, 0)->SetText(QStringLiteral("1"));
        grid->GetDataCells(1, 0)->SetText(QStringLiteral("alpha"));
        grid->GetDataCells(0, 1)->SetText(QStringLiteral("2"));
        grid->GetDataCells(1, 1)->SetText(QStringLiteral("beta"));
    }
    static QStringList Dump(const QString& AFile) { return qyrtest::XlsReadBack(kDump, AFile); }
    static bool IsPdf(const QString& AFile)
    {
        QFile f(AFile);
        return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
    }
    void Click(const QString& ASegment, QChar AButton)
    {
        TQyrPageParents p;
        p.Segment = Seg(ASegment);
        Frm()->PageHeaderButtonClicked(p, AButton);
    }
    QTemporaryDir Dir;
};

TEST_F(FrmExports, PageXlsWritesOneSheetForTheGridOnly)
{
    const QString file = Dir.filePath(QStringLiteral("page.xlsx"));
    Ui.Answer(file);
    MustRun(QStringLiteral("#page_xls"));
    // The memo and the diagram are not written.
    EXPECT_EQ(Dump(file), QStringList({"sheet orders", "Id|Name", "1|alpha", "2|beta"}));
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("open")), QStringList{QStringLiteral("|") + file});
}

TEST_F(FrmExports, PagePdfWritesTheDocumentAndOpensIt)
{
    const QString file = Dir.filePath(QStringLiteral("page.pdf"));
    Ui.Answer(file);
    MustRun(QStringLiteral("#page_pdf"));
    EXPECT_TRUE(IsPdf(file));
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("open")), QStringList{QStringLiteral("|") + file});
}

TEST_F(FrmExports, HeaderButtonsExportTheirSegment)
{
    MustRun(QStringLiteral("#grd_seg n=other\n#grd_col f=x c1=X"));
    const QString xlsx = Dir.filePath(QStringLiteral("seg.xlsx"));
    const QString pdf = Dir.filePath(QStringLiteral("seg.pdf"));
    Ui.Answer(xlsx);
    Click(QStringLiteral("orders"), u'X');
    EXPECT_EQ(Dump(xlsx), QStringList({"sheet orders", "Id|Name", "1|alpha", "2|beta"}));
    Ui.Answer(pdf);
    Click(QStringLiteral("orders"), u'Y');
    EXPECT_TRUE(IsPdf(pdf));
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("open")), QStringList({QStringLiteral("|") + xlsx, QStringLiteral("|") + pdf}));
    // Other letters, and a click without a segment, export nothing.
    Click(QStringLiteral("orders"), u'Q');
    TQyrPageParents none;
    Frm()->PageHeaderButtonClicked(none, u'X');
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("file")).size(), 2);
}

TEST_F(FrmExports, CancelledDialogsWriteNothingAndRaiseNoError)
{
    for (const char* line : {"#page_xls", "#page_pdf"}) {
        Ui.Answer(QString());
        MustRun(QString::fromLatin1(line));
    }
    Ui.Answer(QString());
    Click(QStringLiteral("orders"), u'X');
    Ui.Answer(QString());
    Click(QStringLiteral("orders"), u'Y');
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("file")).size(), 4);
    EXPECT_TRUE(Ui.ShownOf(QStringLiteral("open")).isEmpty());
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
}

class FrmExportsWithoutModules : public FrmExports
{
protected:
    bool WithExportModules() const override { return false; }
};

TEST_F(FrmExportsWithoutModules, ExportsWithoutTheirModuleDoNothing)
{
    MustRun(QStringLiteral("#page_xls\n#page_pdf"));
    Click(QStringLiteral("orders"), u'X');
    Click(QStringLiteral("orders"), u'Y');
    EXPECT_TRUE(Ui.Shown().isEmpty());
    EXPECT_TRUE(Of(QStringLiteral("E")).isEmpty());
}

}  // namespace
