// The bars and axis of a full plan's chart, as the schedule page computes them whenever it
// redraws (every hover over a new loop).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "FullPlan.h"
#include "platform/Clock.h"
#include "schedules/NightAxis.h"
#include "schedules/SunTimes.h"
#include "schedules/ThemeChart.h"

namespace {

void BM_FullPlanBars(benchmark::State& state) {
    SetTodaySunTimes({EncodeTime(17, 5, 0), EncodeTime(7, 20, 0), DateOf(Now())});
    const TTheme theme = FullPlan();
    const TDateTime date = ScheduleDate(Now());
    int loop = 0;
    for (auto _ : state) {
        const TThemeChart chart =
            ThemeChartOf(theme, loop++ % 16 + 1, date, kPageChartMarginMinutes);
        benchmark::DoNotOptimize(chart.Bars.data());
    }
}
double Max(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// Every repetition is one computation, so the median and the max are those of single ones.
BENCHMARK(BM_FullPlanBars)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(500)
    ->ComputeStatistics("max", Max)
    ->DisplayAggregatesOnly(true);

}  // namespace
