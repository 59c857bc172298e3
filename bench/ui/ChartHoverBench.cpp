// Pointing at loop labels of the schedule page with a full plan: each step highlights a new
// loop and repaints the page (chart, labels and description) before it ends. One display
// frame (16 ms) is the goal.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <vector>

#include "../FullPlan.h"
#include "platform/Clock.h"
#include "schedules/SunTimes.h"
#include "ui/SetFixedTimerPage.h"

namespace {

double Max(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void BM_HoverRepaint(benchmark::State& state) {
    SetTodaySunTimes({EncodeTime(17, 5, 0), EncodeTime(7, 20, 0), DateOf(Now())});
    TSetFixedTimerPage page;
    page.resize(720, 420);
    page.Themes().Theme(kNormalThemeId) = FullPlan();
    page.ResetForFirstShow();
    page.show();
    QApplication::processEvents();
    std::vector<QLabel*> labels;
    for (int n = 1; n <= kThemeLoops; ++n)
        labels.push_back(page.findChild<QLabel*>(QString("lblLoopMemo%1").arg(n)));
    int n = 0;
    for (auto _ : state) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(labels[static_cast<size_t>(n++ % kThemeLoops)], &enter);
        page.repaint();
    }
}
BENCHMARK(BM_HoverRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ComputeStatistics("max", Max)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
