// The export of one grid segment (even columns numbers, odd ones texts),
// timed in process from the export call to the saved file: a workbook for a
// FILE ending in .xlsx (100,000 × 10; bench/xls_raw writing the same cells
// gives the comparison, goal at least 0.5 × its rate), a PDF document for
// one ending in .pdf (5,000 × 8).
//   bench_grid_export FILE [ROWS] [ROUNDS]      prints the median seconds

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrRuntime.h"
#include "interp/QyrUserInterface.h"
#include "modules/pdf/QyrPdfModule.h"
#include "modules/xls/QyrXlsModule.h"
#include "platform/QyrGuiLoader.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    TQyrGuiScope gui(argc, argv);   // the PDF canvas starts the graphical layer
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_grid_export FILE [ROWS] [ROUNDS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const bool pdf = file.endsWith(QStringLiteral(".pdf"));
    const int rows = argc > 2 ? std::atoi(argv[2]) : pdf ? 5000 : 100000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const int cols = pdf ? 8 : 10;

    TQyrPage page;
    TQyrPageSegment* seg = page.PrimaryDivs()->Add()->Categories()->Add()->Segments()->Add();
    seg->SetSegmentType(TQyrPageSegmentType::stGrid);
    seg->SegmentName = QStringLiteral("Daten");
    TQyrSimpleGrid& grid = *seg->Grid();
    for (int c = 0; c < cols; ++c)
        grid.Columns()
            ->AddColumn(QStringLiteral("f%1").arg(c), QStringLiteral("Col %1").arg(c), QString(), false, true, 80, 0)
            ->SetCellType(c % 2 == 0 ? QyrPageCellType::ctInt : QyrPageCellType::ctText);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.GetDataCells(c, r)->SetText(c % 2 == 0 ? QStringLiteral("12345") : QStringLiteral("Text %1").arg(c));

    auto ui = std::make_unique<TQyrScriptedUserInterface>();
    TQyrScriptedUserInterface& answers = *ui;
    TQyrRuntime runtime(std::move(ui));
    QyrRegisterXlsModule(runtime.Context().Modules());
    QyrRegisterPdfModule(runtime.Context().Modules());
    TQyrInterpreter root(QyrInterType::itClient, &runtime.Context());
    TQyrInterpreterModuleList::CreateModule(&root);
    auto* exports = root.Service<IQyrPageExports>(pdf ? QStringLiteral("pdf") : QStringLiteral("xls"));
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        answers.Answer(file);
        QElapsedTimer timer;
        timer.start();
        exports->ExportSegment(seg);
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%s export %d x %d: median %.3f s (%d rounds)\n", pdf ? "PDF" : "workbook", rows, cols,
                seconds[seconds.size() / 2], rounds);
    return 0;
}
