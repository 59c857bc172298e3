/*
 * Builds charts of one lighting plan for the night of 12 December 2026 and checks the bars,
 * labels, rows and axis span. Each case places loops into an otherwise empty TTheme and calls
 * ThemeChartOf with a margin. Each bar's start and end are then turned into whole minutes from
 * midnight of the schedule date. The expected bars put sunset at 1110 (18:30) and sunrise at 1800
 * (06:00 next day), and the night runs from noon (720) to the next noon (2160).
 */
#include "schedules/ThemeChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "schedules/ScheduleTestSupport.h"

namespace {

// A bar as minutes from midnight of the schedule date: 18:30 is 1110, 06:00 next day 1800.
struct TBarAt {
    // Start and End may pass 1440, since a bar running past midnight keeps counting from the
    // schedule date.
    int Start;
    int End;
    std::string Label;
    bool operator==(const TBarAt&) const = default;
};

void PrintTo(const TBarAt& bar, std::ostream* os) {
    *os << "[" << bar.Start << ", " << bar.End << "] " << bar.Label;
}

// Hours past 24 stand for the next morning: Night(30, 0) is 1800, the 06:00 after the schedule
// date.
constexpr int Night(int hour, int minute) {
    return hour * 60 + minute;
}

int MinutesFrom(TDateTime date, TDateTime t) {
    // lround keeps a time stored as a day fraction from losing a minute: 18:30 is about 0.77083 of
    // a day, and times 1440 it may land just under 1110, which truncation would cut to 1109.
    return static_cast<int>(std::lround((t - date) * kMinutesPerDay));
}

TOnceOnOffInfo StreetLampOn(int onMode, TDateTime on, int offMode, TDateTime off, int lampsMode,
                            bool saving = false) {
    return Entry(onMode, on, offMode, off, lampsMode, saving);
}

// The night of 12 December 2026.
class ThemeChartTest : public EveningSunTest {
protected:
    const TDateTime Date = EncodeDate(2026, 12, 12);

    // Bars are converted in their order, so the comparison also checks the order ThemeChartOf
    // gives them.
    std::vector<TBarAt> BarsAt(const TThemeChart& chart) const {
        std::vector<TBarAt> bars;
        for (const TChartBar& bar : chart.Bars)
            bars.push_back({MinutesFrom(Date, bar.Start), MinutesFrom(Date, bar.End), bar.Label});
        return bars;
    }
    TThemeChart ChartOfLoop(const TOnOffInfo& loop, int row = 1) const {
        TTheme theme;
        theme.Loop(row) = loop;
        return ThemeChartOf(theme, 0, Date, kPageChartMarginMinutes);
    }
};

struct TLoopCase {
    const char* Name;
    TOnOffInfo Loop;
    std::vector<TBarAt> Bars;
};

TEST_F(ThemeChartTest, BarsAndLabelsOfEachKindOfLoop) {
    // In the two-pair case, on 30 minutes before sunset is 1080, off 4 hours later is 1320, the
    // second pair turns on 1 hour after that at 1380 and goes off 1 hour before sunrise at 1740. A
    // pair whose on time falls after its off time within the noon-to-noon night is split at the
    // night's edges, as 720–1080 and 1800–2160. A relative on time in the first pair has no
    // earlier off, so its bar starts at sunset.
    const TLoopCase cases[] = {
        {"sunset to sunrise",
         Loop(false, {Entry(kModeSun, 0, kModeSun, 0)}),
         {{Night(18, 30), Night(30, 0), "日落开--日出关"}}},
        {"relative on in the first pair counts from sunset",
         Loop(false, {Entry(kModeAfterPrevious, Hm(1, 0), kModeFixed, Hm(23, 5))}),
         {{Night(18, 30), Night(23, 5), "日落开--23:05关"}}},
        {"pair wrapping at noon",
         Loop(false, {Entry(kModeFixed, Hm(6, 0), kModeFixed, Hm(18, 0))}),
         {{Night(12, 0), Night(18, 0), "--18:00关"}, {Night(30, 0), Night(36, 0), "6:00开--"}}},
        {"relative and sun-bound times over two pairs",
         Loop(false, {Entry(kModeBeforeSunset, Hm(0, 30), kModeAfterPrevious, Hm(4, 0)),
                      Entry(kModeAfterPrevious, Hm(1, 0), kModeBeforeSunrise, Hm(1, 0))}),
         {{Night(18, 0), Night(22, 0), "日落前30分钟开--4小时后关"},
          {Night(23, 0), Night(29, 0), "关灯1小时后再开--日出前1小时关"}}},
        {"after sunset, after sunrise",
         Loop(false, {Entry(kModeAfterSunset, Hm(1, 30), kModeAfterSunrise, Hm(0, 20))}),
         {{Night(20, 0), Night(30, 20), "日落后1小时30分开--日出后20分钟关"}}},
        {"before sunrise on, before sunset off wraps",
         Loop(false, {Entry(kModeBeforeSunrise, Hm(2, 0), kModeBeforeSunset, Hm(2, 0))}),
         {{Night(12, 0), Night(16, 30), "--日落前2小时关"},
          {Night(28, 0), Night(36, 0), "日出前2小时开--"}}},
        {"street lamp without changes",
         Loop(true, {StreetLampOn(kModeSun, 0, kModeSun, 0, 1, true)}),
         {{Night(18, 30), Night(30, 0), "日落--日出:全亮(节能)"}}},
        {"street lamp without changes at fixed times",
         Loop(true, {StreetLampOn(kModeFixed, Hm(19, 0), kModeFixed, Hm(5, 30), 3)}),
         {{Night(19, 0), Night(29, 30), "19:00--5:30:大灯"}}},
        {"street lamp with a fixed and a relative change",
         Loop(true,
              {StreetLampOn(kModeSun, 0, kModeSun, 0, 1), Change(kModeFixed, Hm(23, 0), 2, true),
               Change(kModeAfterPrevious, Hm(2, 0), 15)}),
         {{Night(18, 30), Night(23, 0), "全亮"},
          {Night(23, 0), Night(25, 0), "隔杆亮(节能)"},
          {Night(25, 0), Night(30, 0), "全灭"}}},
        {"street lamp mode outside 1..30 shows as all on",
         Loop(true, {StreetLampOn(kModeSun, 0, kModeSun, 0, 0)}),
         {{Night(18, 30), Night(30, 0), "日落--日出:全亮"}}},
        {"a time mode outside 0..6 draws nothing",
         Loop(false, {Entry(9, Hm(1, 0), kModeSun, 0)}),
         {}},
    };
    for (const TLoopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(BarsAt(ChartOfLoop(c.Loop)), c.Bars);
    }
}

// The page margin widens an empty plan by 50 minutes each side, from 1060 (17:40) to 1850 (30:50),
// and the preview margin by 60. A bar beyond the sun times moves that edge instead: the wrapped
// pair reaches 720 and 2160, giving 11:10 and 36:50.
TEST_F(ThemeChartTest, AxisSpansSunTimesAndBarsWithTheMargin) {
    struct TAxisCase {
        const char* Name;
        TOnOffInfo Loop;
        int Margin;
        int Start;
        int End;
    };
    const TAxisCase cases[] = {
        {"empty plan", TOnOffInfo{}, kPageChartMarginMinutes, Night(17, 40), Night(30, 50)},
        {"empty plan in the preview", TOnOffInfo{}, kPreviewChartMarginMinutes, Night(17, 30),
         Night(31, 0)},
        {"bar before sunset lowers the start",
         Loop(false, {Entry(kModeBeforeSunset, Hm(1, 0), kModeBeforeSunrise, Hm(1, 0))}),
         kPageChartMarginMinutes, Night(16, 40), Night(30, 50)},
        {"bar after sunrise raises the end",
         Loop(false, {Entry(kModeSun, 0, kModeFixed, Hm(8, 0))}), kPageChartMarginMinutes,
         Night(17, 40), Night(32, 50)},
        {"wrapped pair widens to both noons",
         Loop(false, {Entry(kModeFixed, Hm(6, 0), kModeFixed, Hm(18, 0))}), kPageChartMarginMinutes,
         Night(11, 10), Night(36, 50)},
    };
    for (const TAxisCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTheme theme;
        theme.Loop(4) = c.Loop;
        const TThemeChart chart = ThemeChartOf(theme, 0, Date, c.Margin);
        EXPECT_EQ(MinutesFrom(Date, chart.AxisStart), c.Start);
        EXPECT_EQ(MinutesFrom(Date, chart.AxisEnd), c.End);
    }
}

// Bars come out ordered by row although loop 16 is set before loop 7. Loop 3, the wrapped pair,
// gives two bars, and only those carry the highlight because 3 is the loop passed.
TEST_F(ThemeChartTest, RowsFollowLoopsAndOnlyTheHighlightedLoopIsMarked) {
    TTheme theme;
    theme.Loop(2) = Loop(false, {Entry(kModeSun, 0, kModeFixed, Hm(23, 0)),
                                 Entry(kModeFixed, Hm(4, 0), kModeSun, 0)});
    theme.Loop(3) = Loop(false, {Entry(kModeFixed, Hm(6, 0), kModeFixed, Hm(18, 0))});
    theme.Loop(16) = Loop(true, {StreetLampOn(kModeSun, 0, kModeSun, 0, 1)});
    // The expected rows hold no 7, so a filled entry 2 is ignored while entry 1 is unused.
    theme.Loop(7) = Loop(false, {});  // entry 1 unused: no bar
    theme.Loop(7).Entry(2) = Entry(kModeSun, 0, kModeSun, 0);

    const TThemeChart chart = ThemeChartOf(theme, 3, Date, kPageChartMarginMinutes);
    std::vector<std::pair<int, bool>> rows;
    for (const TChartBar& bar : chart.Bars) rows.push_back({bar.Row, bar.Highlighted});
    const std::vector<std::pair<int, bool>> expected = {
        {2, false}, {2, false}, {3, true}, {3, true}, {16, false}};
    EXPECT_EQ(rows, expected);
}

// The 23:59:30 case shows that seconds are dropped, not rounded up to the next minute.
TEST(ChartTimeText, HourWithoutLeadingZeroMinutesWithTwoDigits) {
    EXPECT_EQ(ChartTimeText(Hm(6, 0)), "6:00");
    EXPECT_EQ(ChartTimeText(Hm(0, 5)), "0:05");
    EXPECT_EQ(ChartTimeText(Hm(23, 59) + 30.0 / kSecondsPerDay), "23:59");
}

}  // namespace
