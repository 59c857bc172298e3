/*
 * Checks the set of edited plans, the conversions between switching loops and street-lamp loops,
 * and the checks for temporary plans and switch-on records. Loop masks carry bit k−1 for loop k:
 * 0x0004 marks loop 3, 0x0100 loop 9 and 0x0010 loop 5.
 */
#include "schedules/WorkingThemes.h"

#include <gtest/gtest.h>

#include "schedules/ActionTables.h"
#include "schedules/ScheduleTestSupport.h"

namespace {

// Entries are filled from 1 upward in the given order; the rest stay default.
TOnOffInfo Pairs(std::initializer_list<TOnceOnOffInfo> entries) {
    TOnOffInfo loop;
    int k = 1;
    for (const TOnceOnOffInfo& entry : entries) loop.Entry(k++) = entry;
    return loop;
}

// A sun-bound street-lamp entry, then a fixed change at 23:00 to lamps mode 2.
TOnOffInfo StreetLamp(int lampsMode) {
    TOnOffInfo loop;
    loop.IsStreetLamp = true;
    loop.Entry(1) = Entry(kModeSun, 0, kModeSun, 0, lampsMode);
    loop.Entry(2) = Change(kModeFixed, Hm(23, 0), 2);
    return loop;
}

TEST(WorkingThemes, OnlyTheFourEditedPlanNumbersExist) {
    TWorkingThemes themes;
    for (int id : kEditedThemeIds) EXPECT_NE(themes.Find(id), nullptr) << id;
    EXPECT_NE(themes.Find(0), themes.Find(10));
    // Only the ids in kEditedThemeIds resolve, and 0 and 10 are distinct plans; neighbouring and
    // negative ids give nullptr.
    for (int id : {1, 4, 7, 11, -1}) EXPECT_EQ(themes.Find(id), nullptr) << id;
}

TEST(WorkingThemes, SecondStreetLampBoxCopiesTheFirstLoopInAllFourPlans) {
    TWorkingThemes themes;
    for (int id : kEditedThemeIds) {
        themes.Theme(id).Loop(3) = StreetLamp(id + 1);  // a different schedule per plan
        themes.Theme(id).Loop(9) = Pairs(
            {Entry(kModeFixed, Hm(19, 0), kModeSun, 0), Entry(kModeFixed, Hm(4, 0), kModeSun, 0)});
    }
    // Ticking loop 9 while loop 3 is also in the mask overwrites loop 9 of each plan with that
    // plan's own loop 3, replacing its pairs.
    themes.SyncLampLoop(9, true, 0x0004 | 0x0100);
    for (int id : kEditedThemeIds) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(SameLoop(themes.Theme(id).Loop(9), StreetLamp(id + 1)));
    }
}

TEST(WorkingThemes, FirstStreetLampBoxAndUntickingConvertTheLoop) {
    TWorkingThemes themes;
    const TOnOffInfo pairs = Pairs({Entry(kModeFixed, Hm(19, 0), kModeFixed, Hm(23, 0), 0, true),
                                    Entry(kModeFixed, Hm(4, 0), kModeSun, 0)});
    for (int id : kEditedThemeIds) themes.Theme(id).Loop(5) = pairs;

    // With only loop 5 in the mask, its pairs collapse into one street-lamp entry with lamps mode
    // 1, taking the off time and saving from the first pair.
    themes.SyncLampLoop(5, true, 0x0010);
    for (int id : kEditedThemeIds) {
        const TOnOffInfo& loop = themes.Theme(id).Loop(5);
        EXPECT_TRUE(loop.IsStreetLamp);
        EXPECT_EQ(loop.UsedCount(), 1);
        EXPECT_EQ(loop.Entry(1).LampsMode, 1);
        EXPECT_EQ(loop.Entry(1).OffTime, Hm(23, 0));
        EXPECT_TRUE(loop.Entry(1).Saving);
    }
    // Unticked while another loop is a street-lamp loop: converted back, nothing copied.
    themes.Theme(kNormalThemeId).Loop(2) = StreetLamp(3);
    // The entry keeps 19:00 as its on time through both conversions, and its lamps mode returns to
    // 0.
    themes.SyncLampLoop(5, false, 0x0002);
    EXPECT_FALSE(themes.Theme(kWeekendThemeId).Loop(5).IsStreetLamp);
    EXPECT_EQ(themes.Theme(kNormalThemeId).Loop(5).Entry(1).LampsMode, 0);
    EXPECT_EQ(themes.Theme(kNormalThemeId).Loop(5).Entry(1).OnTime, Hm(19, 0));
}

TEST(WorkingThemes, LoadedPlanTakesTheStationsLoopKinds) {
    TTheme theme;
    theme.Loop(1) = StreetLamp(4);
    theme.Loop(2) = Pairs({Entry(kModeSun, 0, kModeSun, 0)});
    // The mask names loop 2 only, so loop 1 loses its street-lamp kind but keeps one used entry,
    // and loop 2 gains it.
    ApplyLoopKinds(theme, 0x0002);
    EXPECT_FALSE(theme.Loop(1).IsStreetLamp);
    EXPECT_EQ(theme.Loop(1).UsedCount(), 1);
    EXPECT_TRUE(theme.Loop(2).IsStreetLamp);
    EXPECT_FALSE(theme.Loop(3).IsStreetLamp);  // no schedule: unchanged
}

TEST(WorkingThemes, TemporaryPlanIsValidFromTodayForAtLeastOneDay) {
    const TDateTime today = EncodeDateTime(2026, 12, 12, 9, 30, 0);
    // Only the date part of Start is compared with today, so 08:00 on the same day stays valid
    // though it is before 09:30; zero days is refused.
    struct {
        TDateTime Start;
        int Days;
        bool Valid;
    } cases[] = {
        {EncodeDate(2026, 12, 12), 1, true},
        {EncodeDate(2026, 12, 31), 99, true},
        {EncodeDate(2026, 12, 12), 0, false},
        {EncodeDate(2026, 12, 11), 5, false},
        {EncodeDateTime(2026, 12, 12, 8, 0, 0), 2, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidTemporaryPlan(c.Start, c.Days, today), c.Valid)
            << c.Start << " " << c.Days;
}

TEST(WorkingThemes, TemporarySwitchOnRecord) {
    TTempOnInput input;
    input.Date = EncodeDateTime(2026, 12, 24, 10, 0, 0);
    input.Time = EncodeDateTime(2000, 1, 1, 18, 45, 37);
    input.Loops = 0x0005;
    input.LampsMode = 7;
    input.Saving = true;

    // Use is still false, so the record is a cancel whatever the other fields hold.
    const TTempTheme cancelled = TempSwitchOnRecord(input, 0x0004);
    EXPECT_FALSE(cancelled.OnUsed);
    EXPECT_FALSE(cancelled.OffUsed);
    EXPECT_EQ(cancelled.Loops, 0);

    input.Use = true;
    const TTempTheme withLamps = TempSwitchOnRecord(input, 0x0004);
    EXPECT_TRUE(withLamps.OnUsed);
    EXPECT_FALSE(withLamps.OffUsed);
    // The date comes from Date and the hour and minute from Time; the 37 seconds are dropped.
    EXPECT_EQ(withLamps.OnDateTime, EncodeDateTime(2026, 12, 24, 18, 45, 0));
    EXPECT_EQ(withLamps.Loops, 0x0005);
    EXPECT_EQ(withLamps.LampsMode, 7);
    EXPECT_TRUE(withLamps.Saving);

    // The input loops 0x0005 share no bit with 0x0002, and the lamps mode falls back to 1 and
    // saving to false. With 0x0004 they overlap and both are kept.
    const TTempTheme noStreetLamp = TempSwitchOnRecord(input, 0x0002);
    EXPECT_EQ(noStreetLamp.LampsMode, 1);
    EXPECT_FALSE(noStreetLamp.Saving);
}

}  // namespace
