// The workbook export of one grid segment, 100,000 rows × 10 columns (even
// columns numbers, odd ones texts), timed in process from the export call to
// the saved file; the same cells written by bench/xls_raw give the
// comparison (goal: at least 0.5 × its rate).
//   bench_grid_export FILE [ROWS] [ROUNDS]      prints the median seconds

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrRuntime.h"
#include "interp/QyrUserInterface.h"
#include "modules/xls/QyrXlsModule.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_grid_export FILE [ROWS] [ROUNDS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    constexpr int cols = 10;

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
    TQyrInterpreter root(QyrInterType::itClient, &runtime.Context());
    TQyrInterpreterModuleList::CreateModule(&root);
    auto* xls = dynamic_cast<TQyrXlsModule*>(root.GetModule(QStringLiteral("xls")));
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        answers.Answer(file);
        QElapsedTimer timer;
        timer.start();
        xls->ExportSegment(seg);
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("grid export %d x %d: median %.2f s (%d rounds)\n", rows, cols, seconds[seconds.size() / 2], rounds);
    return 0;
}
