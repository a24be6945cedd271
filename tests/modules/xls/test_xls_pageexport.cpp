// The page and segment exports into workbooks, read back with openpyxl.

#include "XlsModuleFixture.h"
#include "XlsReadBack.h"

#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "interp/QyrModuleServices.h"

#include <QDir>
#include <QTemporaryDir>

namespace {
using namespace QyrPageCellType;

// Every sheet as "name", then per row the cells as value/fill, and the widths.
const char* kDump = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print("sheet " + ws.title)
    for row in ws.iter_rows():
        out = []
        for c in row:
            fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else "-"
            out.append("%s/%s" % ("" if c.value is None else c.value, fill))
        print("row " + " | ".join(out))
    for rng in ws.merged_cells.ranges:
        print("merged " + str(rng))
    for k, d in sorted(ws.column_dimensions.items()):
        if d.width:
            print("width %s %.1f" % (k, d.width))
)";

// The form module as the spreadsheet keywords see it: the page of the form.
class TStandInForms : public TQyrInterpreterCustomModule, public IQyrForms
{
public:
    // The pointer is copied as it stands when the module is built and may be null; a module
    // already built does not notice a later change of PageForKeywords.
    explicit TStandInForms(TQyrPage* APage) : FPage(APage) {}
    TQyrFormComponent* GetFormObject(TQyrFrmObject AObject) override
    {
        // Any request other than foPage gets null, and a null FPage is passed on unchanged, which
        // is how the last test plays a form module without a page.
        return AObject == TQyrFrmObject::foPage ? FPage : nullptr;
    }
    TQyrFormComponent* GetFrmComponent(const QString&) override { return nullptr; }
    void AddGridObjectList(std::shared_ptr<TQyrComboHelper>) override {}
    void WriteSrvLog(const QString&) override {}
    TQyrPage* FPage;
};

class XlsPageExport : public qyrtest::XlsModule
{
protected:
    void SetUp() override
    {
        // Set before StartRoot, so that the root and its modules are built under the client type.
        SetProcessInterType(QyrInterType::itClient);
        StartRoot({QyrRegisterXlsModule, [this](TQyrInterpreterModuleList& AList) {
                       // The factory captures the fixture, not the page. It reads PageForKeywords
                       // each time it runs, so a test that swaps the pointer has to start a new
                       // root to get a module with the new value.
                       AList.SetModuleFactory(QStringLiteral("frm"), [this](TQyrModuleContext&) {
                           return std::make_unique<TStandInForms>(PageForKeywords);
                       });
                   }});
        UseScriptedUi();
        // Segments hang below a category and a category below a primary div, so one of each is
        // made here. Cat points into Page, and the tests do not delete it.
        Cat = Page.PrimaryDivs()->Add()->Categories()->Add();
    }
    TQyrPageSegment* AddSegment(TQyrPageSegmentType AType, const QString& AName)
    {
        TQyrPageSegment* seg = Cat->Segments()->Add();
        seg->SetSegmentType(AType);
        seg->SegmentName = AName;
        return seg;
    }
    // Each returned string is one line printed by the script. Its first word (sheet, row, merged,
    // width) lets a test filter for one kind of line.
    static QStringList Dump(const QString& AFile) { return qyrtest::XlsReadBack(kDump, AFile); }
    TQyrPage Page;
    TQyrPage* PageForKeywords = &Page;
    TQyrPageCategory* Cat = nullptr;
    QTemporaryDir Dir;
};

TEST_F(XlsPageExport, OneSheetPerGridWithTheColumnsParametersAndTheDisplayRows)
{
    TQyrPageSegment* grid = AddSegment(TQyrPageSegmentType::stGrid, "Orders");
    AddSegment(TQyrPageSegmentType::stMemo, "notes");
    TQyrSimpleGrid& g = *grid->Grid();
    TQyrSgColumns* cols = g.Columns();
    cols->AddColumn("id", "Id", "", false, true, 60, 0)->SetCellType(ctGuid);
    // The span holds for header row 1 alone: row 2 still shows h2-0, h2-1 and h2-2 in cells of
    // their own, and the merge reads back as A1:C1.
    cols->Item(0)->LineP = "xcs1=3";
    cols->AddColumn("name", "Name", "", false, true, 120, 0);
    cols->AddColumn("sum", "Sum", "", false, true, 80, 0)->SetCellType(ctCurr);
    // The red of xhcl is seen as FFFF0000 behind h2-2. In row 1 this column lies under the span of
    // the first one, so no red is expected there.
    cols->Item(2)->LineP = "xop=n xhcl=red";
    cols->AddColumn("hidden", "Hidden", "", false, false, 0, 0);
    // Same visibility and width as the column before it; only the xw option set next makes the
    // difference. With index 3 left out, index 4 lands in sheet column D.
    cols->AddColumn("wide", "Wide", "", false, false, 0, 0);
    cols->Item(4)->LineP = "xw=80";
    // Row 0 of the header carries the captions given to AddColumn; the second row has to exist
    // before the loop writes to index 1.
    g.SetRowCount(TQyrGridRowType::rtHeader, 2);
    // The hidden column gets its text too, so a missing h2-3 in the dump comes from the export and
    // not from an empty cell.
    for (int c = 0; c < 5; ++c)
        g.GetCell(TQyrGridRowType::rtHeader, c, 1)->SetText(QStringLiteral("h2-%1").arg(c));
    const char* names[] = {"beta", "alpha", "gamma"};
    for (int r = 0; r < 3; ++r) {
        g.GetDataCells(0, r)->SetText(QStringLiteral("GUID-%1").arg(r));
        g.GetDataCells(1, r)->SetText(QString::fromLatin1(names[r]));
        // Rows 0 and 2 hold "0,5" and "2,5" with a decimal comma and read back with a point, as
        // 0.5 and 2.5.
        g.GetDataCells(2, r)->SetText(r == 1 ? QString() : QStringLiteral("%1,5").arg(r));
        g.GetDataCells(4, r)->SetText(QStringLiteral("w%1").arg(r));
    }
    // The colour is set on stored row 0 (beta) and must travel with it: after sorting, the red
    // cell is in the second display row.
    g.GetDataCells(1, 0)->SetCellColorString("RED");
    // All three names are filled, so the filter drops no row; the order GUID-1, GUID-0, GUID-2
    // comes from sorting alpha, beta, gamma.
    g.SetFilterStatement("[Name]\nfilter=notempty\n");
    cols->Item(1)->ToggleSort();   // ascending by name

    const QString file = Dir.filePath("page.xlsx");
    // The answer has to be queued before the export starts, because the export asks for the file
    // name while it runs.
    Ui.Answer(file);
    Module()->ExportPage(&Page);
    // A direct export leaves no workbook open in the module, unlike #xls_start, which keeps one
    // for the keywords that follow.
    EXPECT_EQ(Book(), nullptr);
    EXPECT_EQ(Ui.ShownOf("open"), QStringList({"|" + file}));
    const QStringList d = Dump(file);
    const QStringList expected = {
        "sheet Orders",
        // header row 1: "Id" spans three sheet columns (Name and Sum get none), light blue
        "row Id/FFBBCCFF | /- | /- | Wide/FFBBCCFF",
        "row h2-0/FFBBCCFF | h2-1/FFBBCCFF | h2-2/FFFF0000 | h2-4/FFBBCCFF",
        // display rows after filter and sort; the key raw; xop=n keeps the empty sum empty
        "row GUID-1/- | alpha/- | /- | w1/-",
        "row GUID-0/- | beta/FFFF0000 | 0.5/- | w0/-",
        "row GUID-2/- | gamma/- | 2.5/- | w2/-",
        "merged A1:C1",
    };
    // Only the first seven lines are compared in order, since the width lines come after them. A
    // mismatch prints the whole dump.
    EXPECT_EQ(d.mid(0, expected.size()), expected) << d.join('\n').toStdString();
    // xw=80 exports the invisible column 80 pixels wide; the plain hidden one is left out.
    EXPECT_EQ(d.filter("width").size(), 4);
    EXPECT_TRUE(d.contains("width D 11.4"));
}

TEST_F(XlsPageExport, CancelledDialogAndMissingPage)
{
    AddSegment(TQyrPageSegmentType::stGrid, "g")->Grid()->Columns()->AddColumn("a", "A", "", false, true, 50, 0);
    // An empty file name stands for a cancelled dialog: the export then returns without an error,
    // a file or an open workbook.
    Ui.Answer(QString());
    Module()->ExportSegment(Cat->Segments()->Item(0));
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Book(), nullptr);
    EXPECT_THROW(Module()->ExportPage(nullptr), EQyrError);
}
TEST_F(XlsPageExport, XlsGridFindsTheSegmentInAnyCaseAndNeedsAnOpenWorkbook)
{
    TQyrPageSegment* seg = AddSegment(TQyrPageSegmentType::stGrid, "Kunden");
    seg->Grid()->Columns()->AddColumn("a", "A", "", false, true, 50, 0);
    seg->Grid()->GetDataCells(0, 0)->SetText("x");
    const QString file = Dir.filePath("grid.xlsx");
    // The same segment is exported twice. Without n= the sheet is named as i= is written, KUNDEN
    // and not the segment's own Kunden; with n= it takes the given name.
    Run("#xls_start\n#xls_grid i=KUNDEN\n#xls_grid i=kunden n=Zweite\n#xls_stop fn=" + file + " o=N");
    EXPECT_EQ(Dump(file).filter("sheet"), QStringList({"sheet KUNDEN", "sheet Zweite"}));
    const struct
    {
        // Each script misses one condition: the first has no #xls_start before it, the second has
        // a workbook but no segment of that name.
        QString Code, Error;
    } bad[] = {{"#xls_grid i=kunden", "#xls_grid - no workbook"},
               {"#xls_start\n#xls_grid i=nobody", "#xls_grid - no grid segment named \"nobody\""}};
    // Gives the message of an EQyrError, or an empty string if the script runs through, so a
    // missing error fails the contains checks below. Other exceptions are not caught here.
    auto errorOf = [this](const QString& ACode) {
        try {
            Run(ACode);
        } catch (const EQyrError& e) {
            return e.message();
        }
        return QString();
    };
    for (const auto& b : bad)
        EXPECT_TRUE(errorOf(b.Code).contains(b.Error)) << b.Code.toStdString();
    // Without a page (as in the worker) both keywords name what is missing.
    PageForKeywords = nullptr;
    // The old root may hold a form module with the old page, so a new one is started after the
    // pointer is cleared.
    StartRoot({QyrRegisterXlsModule, [this](TQyrInterpreterModuleList& AList) {
                   AList.SetModuleFactory(QStringLiteral("frm"), [this](TQyrModuleContext&) {
                       return std::make_unique<TStandInForms>(PageForKeywords);
                   });
               }});
    EXPECT_TRUE(errorOf("#xls_page").contains("#xls_page - no interactive page"));
}
} // namespace
