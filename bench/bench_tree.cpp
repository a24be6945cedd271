// The tree control on 100,000 nodes (100 × 100 × 10) against QTreeView over
// a QStandardItemModel of the same nodes, offscreen, in the same run:
//   open:  every node opened inside one BeginUpdate/EndUpdate, the visible
//          rows rebuilt; against QTreeView::expandAll (which lays out all rows);
//   paint: one screen (640 × 480) grabbed from the widget, all nodes open;
// and our painting time with 1,000 nodes (10 × 10 × 10) against 100,000.
// Goals: both ratios against QTreeView at most 1, painting within 10 %
// between the two sizes. The ratios compare median CPU times of 7 runs.
// Runs offscreen unless QT_QPA_PLATFORM names another platform.

#include "client/QyrFonts.h"
#include "client/QyrTreeView.h"

#include "bench/QyrBenchMedians.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr QSize Screen(640, 480);

void FillTree(TQyrTree& ATree, int A, int B, int C)
{
    ATree.BeginUpdate();
    for (int i = 0; i < A; ++i) {
        TQyrTreeNode* a = TQyrTreeNode::CreateInsertItem(ATree, nullptr, QStringLiteral("Group %1").arg(i));
        for (int j = 0; j < B; ++j) {
            TQyrTreeNode* b = TQyrTreeNode::CreateInsertItem(ATree, a, QStringLiteral("Item %1.%2").arg(i).arg(j));
            for (int k = 0; k < C; ++k)
                TQyrTreeNode::CreateInsertItem(ATree, b, QStringLiteral("Detail %1.%2.%3").arg(i).arg(j).arg(k));
        }
    }
    ATree.EndUpdate();
}

void SetAllOpened(TQyrTree& ATree, bool AOpened)
{
    ATree.BeginUpdate();
    for (int i = 0; i < ATree.Root().ChildCount(); ++i) {
        TQyrTreeNode* a = ATree.Root().GetChilds(i);
        a->SetOpened(AOpened);
        for (int j = 0; j < a->ChildCount(); ++j)
            a->GetChilds(j)->SetOpened(AOpened);
    }
    ATree.EndUpdate();
}

void FillModel(QStandardItemModel& AModel, int A, int B, int C)
{
    for (int i = 0; i < A; ++i) {
        auto* a = new QStandardItem(QStringLiteral("Group %1").arg(i));
        for (int j = 0; j < B; ++j) {
            auto* b = new QStandardItem(QStringLiteral("Item %1.%2").arg(i).arg(j));
            for (int k = 0; k < C; ++k)
                b->appendRow(new QStandardItem(QStringLiteral("Detail %1.%2.%3").arg(i).arg(j).arg(k)));
            a->appendRow(b);
        }
        AModel.appendRow(a);
    }
}

void BM_TreeOpen(benchmark::State& AState)
{
    TQyrTreeView view;
    view.resize(Screen);
    FillTree(view.Model(), 100, 100, 10);
    for (auto _ : AState) {
        SetAllOpened(view.Model(), true);
        benchmark::DoNotOptimize(view.Model().VisibleNodesCount());
        AState.PauseTiming();
        SetAllOpened(view.Model(), false);
        AState.ResumeTiming();
    }
}

// A QTreeView of one screen over the 100,000 nodes, all closed.
struct TQtTree
{
    QStandardItemModel Model;
    QTreeView View;

    TQtTree()
    {
        FillModel(Model, 100, 100, 10);
        View.setHeaderHidden(true);
        View.setUniformRowHeights(true);
        View.setModel(&Model);
        View.resize(Screen);
    }
};

void BM_QTreeViewOpen(benchmark::State& AState)
{
    TQtTree tree;
    for (auto _ : AState) {
        tree.View.expandAll();
        benchmark::DoNotOptimize(tree.View.indexBelow(tree.Model.index(0, 0)));
        AState.PauseTiming();
        tree.View.collapseAll();
        AState.ResumeTiming();
    }
}

void BM_TreePaint(benchmark::State& AState)
{
    const int top = int(AState.range(0));
    TQyrTreeView view;
    view.resize(Screen);
    FillTree(view.Model(), top, top == 100 ? 100 : 10, 10);
    SetAllOpened(view.Model(), true);
    view.grab();
    for (auto _ : AState)
        benchmark::DoNotOptimize(view.grab());
}

void BM_QTreeViewPaint(benchmark::State& AState)
{
    TQtTree tree;
    tree.View.expandAll();
    tree.View.grab();
    for (auto _ : AState)
        benchmark::DoNotOptimize(tree.View.grab());
}

// Medians of 7 runs each: the machine is shared.
BENCHMARK(BM_TreeOpen)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QTreeViewOpen)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
// 10 gives 1,000 nodes (10 × 10 × 10), 100 gives 100,000.
BENCHMARK(BM_TreePaint)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QTreeViewPaint)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    QyrBenchClientEnvironment(QYR_BUILD_ICON_FONT_DIR);
    QApplication app(argc, argv);
    TQyrFonts::Load();
    return QyrRunMedianBenchmarks(argc, argv, [](const TQyrMedianReporter& reporter) {
        std::printf("\nopen  ratio (tree / QTreeView, 100,000 nodes): %.3f  (goal <= 1)\n",
                    reporter.Ratio("BM_TreeOpen", "BM_QTreeViewOpen"));
        std::printf("paint ratio (tree / QTreeView, one screen):    %.3f  (goal <= 1)\n",
                    reporter.Ratio("BM_TreePaint/100", "BM_QTreeViewPaint"));
        std::printf("paint ratio (tree 100,000 / 1,000 nodes):      %.3f  (goal within 0.9 .. 1.1)\n",
                    reporter.Ratio("BM_TreePaint/100", "BM_TreePaint/10"));
    });
}
