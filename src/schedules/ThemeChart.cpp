#include "schedules/ThemeChart.h"

#include <algorithm>
#include <stdexcept>

#include "schedules/NightAxis.h"
#include "schedules/Rtu6Action.h"
#include "schedules/SunTimes.h"

namespace {

const TDateTime kNoon = 0.5;  // exact in binary
const TDateTime kMinute = 1.0 / (24 * 60);

// The bars of one loop, built on the night axis of one schedule date (times are night times,
// 12:00 to 36:00, shifted onto the date when a bar is added).
class TLoopBars {
public:
    TLoopBars(int row, bool highlighted, TDateTime scheduleDate)
        : Row_(row), Highlighted_(highlighted), Date_(scheduleDate) {}

    void Add(TDateTime start, TDateTime end, std::string label) {
        Bars_.push_back({Row_, Date_ + start, Date_ + end, std::move(label), Highlighted_});
    }
    std::vector<TChartBar> Take() { return std::move(Bars_); }

private:
    int Row_;
    bool Highlighted_;
    TDateTime Date_;
    std::vector<TChartBar> Bars_;
};

// "日落前", "日落后", "日出前" or "日出后": the head of a time taken from the sun.
std::string SunRelativeHead(int mode) {
    const bool sunset = mode == kModeBeforeSunset || mode == kModeAfterSunset;
    const bool before = mode == kModeBeforeSunset || mode == kModeBeforeSunrise;
    return std::string(sunset ? "日落" : "日出") + (before ? "前" : "后");
}

std::string OnText(const TOnceOnOffInfo& entry, bool first) {
    const std::string d = DurationText(entry.OnTime);
    switch (entry.OnTimeMode) {
        case kModeFixed:
            return ChartTimeText(entry.OnTime) + "开";
        case kModeAfterPrevious:
            return first ? "日落开" : "关灯" + d + "后再开";
        case kModeBeforeSunset:
        case kModeAfterSunset:
        case kModeBeforeSunrise:
        case kModeAfterSunrise:
            return SunRelativeHead(entry.OnTimeMode) + d + "开";
        default:
            return "日落开";
    }
}

std::string OffText(const TOnceOnOffInfo& entry) {
    const std::string d = DurationText(entry.OffTime);
    switch (entry.OffTimeMode) {
        case kModeFixed:
            return ChartTimeText(entry.OffTime) + "关";
        case kModeAfterPrevious:
            return d + "后关";
        case kModeBeforeSunset:
        case kModeAfterSunset:
        case kModeBeforeSunrise:
        case kModeAfterSunrise:
            return SunRelativeHead(entry.OffTimeMode) + d + "关";
        default:
            return "日出关";
    }
}

// On/off pairs: one bar per pair, or two when the pair wraps across the night (switched off
// before it is switched on): the morning part from noon, the evening part up to next noon.
void AddPairBars(const TOnOffInfo& loop, TLoopBars& bars) {
    TDateTime prevOff = 0;
    for (int k = 1; k <= kEntriesPerLoop && loop.Entry(k).IsUsed; ++k) {
        const TOnceOnOffInfo& entry = loop.Entry(k);
        const TDateTime on = OnTimeOf(loop, k, prevOff);
        const TDateTime off = OffTimeOf(loop, k, on);
        const std::string onText = OnText(entry, k == 1);
        const std::string offText = OffText(entry);
        if (off > on) {
            bars.Add(on, off, onText + "--" + offText);
        } else {
            bars.Add(kNoon, off, "--" + offText);
            bars.Add(on, 1 + kNoon, onText + "--");
        }
        prevOff = off;
    }
}

// A street-lamp loop: one bar per lamp mode, from the switch-on through each change to the
// switch-off. A loop without changes names its on and off times on its one bar.
void AddStreetLampBars(const TOnOffInfo& loop, TLoopBars& bars) {
    const TOnceOnOffInfo& first = loop.Entry(1);
    const bool atSunset = first.OnTimeMode == kModeSun;
    TDateTime previous = atSunset ? NightTime(TodaySunset()) : NightTime(first.OnTime);
    const std::string startText = atSunset ? "日落" : ChartTimeText(first.OnTime);
    int mode = first.LampsMode;
    bool saving = first.Saving;
    for (int k = 2; k <= kEntriesPerLoop && loop.Entry(k).IsUsed; ++k) {
        const TOnceOnOffInfo& change = loop.Entry(k);
        const TDateTime at = change.OnTimeMode == kModeFixed
                                 ? NightTime(change.OnTime)
                                 : NightTime(previous + TruncToMinute(change.OnTime));
        bars.Add(previous, at, LampModeText(mode, saving));
        previous = at;
        mode = change.LampsMode;
        saving = change.Saving;
    }
    const bool atSunrise = first.OffTimeMode == kModeSun;
    const TDateTime end = atSunrise ? NightTime(TodaySunrise()) : NightTime(first.OffTime);
    const std::string endText = atSunrise ? "日出" : ChartTimeText(first.OffTime);
    const std::string prefix = loop.Entry(2).IsUsed ? "" : startText + "--" + endText + ":";
    bars.Add(previous, end, prefix + LampModeText(mode, saving));
}

std::vector<TChartBar> LoopBars(const TOnOffInfo& loop, int row, bool highlighted,
                                TDateTime scheduleDate) {
    TLoopBars bars(row, highlighted, scheduleDate);
    try {
        if (loop.IsStreetLamp)
            AddStreetLampBars(loop, bars);
        else
            AddPairBars(loop, bars);
    } catch (const std::exception&) {
        // A time mode the controller cannot run: the description names the fault, the chart
        // leaves the row empty.
        return {};
    }
    return bars.Take();
}

}  // namespace

std::string ChartTimeText(TDateTime t) {
    const TTimeParts parts = DecodeTime(TruncToMinute(t));
    const std::string minutes = std::to_string(parts.Minute);
    return std::to_string(parts.Hour) + ":" + (parts.Minute < 10 ? "0" : "") + minutes;
}

TThemeChart ThemeChartOf(const TTheme& theme, int highlightLoop, TDateTime scheduleDate,
                         int marginMinutes) {
    const TDateTime date = DateOf(scheduleDate);
    TThemeChart chart;
    TDateTime start = date + NightTime(TodaySunset());
    TDateTime end = date + NightTime(TodaySunrise());
    for (int n = 1; n <= kThemeLoops; ++n) {
        const TOnOffInfo& loop = theme.Loop(n);
        if (!loop.HasSchedule()) continue;
        for (TChartBar& bar : LoopBars(loop, n, n == highlightLoop, date)) {
            start = std::min(start, bar.Start);
            end = std::max(end, bar.End);
            chart.Bars.push_back(std::move(bar));
        }
    }
    chart.AxisStart = start - marginMinutes * kMinute;
    chart.AxisEnd = end + marginMinutes * kMinute;
    return chart;
}
