// Pointing at loop labels of the schedule page with a full plan: each step highlights the next
// loop and repaints the page (chart, labels and description) before it ends. Every repetition
// is one hover, so the median and the max are those of single hovers. One display frame
// (16 ms) is the goal.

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

// The page with a full plan, shown once for every repetition.
class THoverPage {
public:
    THoverPage() {
        SetTodaySunTimes({EncodeTime(17, 5, 0), EncodeTime(7, 20, 0), DateOf(Now())});
        Page.resize(720, 420);
        Page.Themes().Theme(kNormalThemeId) = FullPlan();
        Page.ResetForFirstShow();
        Page.show();
        QApplication::processEvents();
        for (int n = 1; n <= kThemeLoops; ++n)
            Labels.push_back(Page.findChild<QLabel*>(QString("lblLoopMemo%1").arg(n)));
    }
    void HoverNext() {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(Labels[static_cast<size_t>(Next++ % kThemeLoops)], &enter);
        Page.repaint();
    }

private:
    TSetFixedTimerPage Page;
    std::vector<QLabel*> Labels;
    int Next = 0;
};

// Made after the application object and destroyed before it, in main.
THoverPage* HoverPage = nullptr;

void BM_HoverRepaint(benchmark::State& state) {
    for (auto _ : state) HoverPage->HoverNext();
}
BENCHMARK(BM_HoverRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("max", Max)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    THoverPage page;
    HoverPage = &page;
    benchmark::RunSpecifiedBenchmarks();
    HoverPage = nullptr;
    benchmark::Shutdown();
    return 0;
}
