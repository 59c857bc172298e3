#pragma once
// The Gantt chart of one plan over one night, as data: a bar per switched-on stretch of each
// loop, with its label, and the time range the axis shows. The chart widget only paints it.

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "schedules/Themes.h"

// The room left before the earliest and after the latest bar: the schedule page and the
// preview of a saved plan.
inline constexpr int kPageChartMarginMinutes = 50;
inline constexpr int kPreviewChartMarginMinutes = 60;

struct TChartBar {
    int Row = 0;  // loop 1..16
    TDateTime Start = 0;
    TDateTime End = 0;
    std::string Label;
    bool Highlighted = false;

    bool operator==(const TChartBar&) const = default;
};

struct TThemeChart {
    std::vector<TChartBar> Bars;
    TDateTime AxisStart = 0;
    TDateTime AxisEnd = 0;
};

// The chart of `theme` on the night of `scheduleDate` with today's sunset and sunrise; the bars
// of `highlightLoop` (1..16, 0 for none) are highlighted. All times are date-times on that
// night's axis. A loop whose times cannot be worked out (a time mode outside 0..6) has no bar.
TThemeChart ThemeChartOf(const TTheme& theme, int highlightLoop, TDateTime scheduleDate,
                         int marginMinutes);

// "h:nn": the hour without a leading zero.
std::string ChartTimeText(TDateTime t);
