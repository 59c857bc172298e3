/*
 * Tests how a controller session turns lighting plans, temporary switches, holiday lists and the
 * switch-on adjustment into posted write tasks, and how the station summarises a loop's on and off
 * times. The fixture pins the clock, points the program folder at a temporary directory whose
 * error log one test reads, and records each task posted to the store. The session over the test
 * station supplies the controller at address 1. Payloads are cut back out of the recorded frame
 * text and decoded with the same plan loaders, so the tests compare round trips as well as raw
 * bytes.
 */
#include <gtest/gtest.h>

#include "base/Logs.h"
#include "base/Paths.h"
#include "session/Rtu6Class.h"
#include "session/StationSession.h"
#include "support/RecordsInView.h"
#include "schedules/ActionTables.h"
#include "schedules/SunTimes.h"
#include "schedules/TimeTables.h"
#include "stations/Station6Class.h"
#include "stations/StationPlans.h"
#include "support/RecordingStore.h"
#include "support/TempDir.h"

namespace {

const TDateTime kNow = EncodeDateTime(2014, 4, 1, 20, 15, 0);
const TDateTime kMinute = 1 / kMinutesPerDay;

// Builds a used loop entry whose switch-on and switch-off times are both fixed clock times.
TOnceOnOffInfo FixedPair(int onHour, int onMinute, int offHour, int offMinute) {
    TOnceOnOffInfo e;
    e.IsUsed = true;
    e.OnTime = EncodeTime(onHour, onMinute, 0);
    e.OnTimeMode = kModeFixed;
    e.OffTime = EncodeTime(offHour, offMinute, 0);
    e.OffTimeMode = kModeFixed;
    return e;
}

class SessionPlansTest : public ::testing::Test {
protected:
    TScopedManualClock clock_{kNow};
    TempDir dir_;
    TScopedProgramFolder folder_{dir_.Path()};
    RecordingStore store_;
    TStation6Test station_;
    TStationSession session_{station_};

    TRtu6& Session() { return *session_.Rtu(1); }
    std::vector<int> PostedItems() const {
        std::vector<int> items;
        for (const auto& task : store_.Tasks) items.push_back(task.Item);
        return items;
    }
    // Uses the controller's own frame parser to cut the payload out of the k-th recorded task.
    TBytes Payload(size_t k) { return Session().PayloadOf(store_.Tasks.at(k).FrameText); }
};

}  // namespace

TEST_F(SessionPlansTest, OnePlanGoesAsItsItemAndDecodesBack) {
    TTheme theme;
    theme.Loop(1).Entry(1) = FixedPair(18, 30, 23, 0);
    // Loops 1 and 3 share both actions, so the plan needs two actions. The payload is one count
    // byte (2) followed by two six-byte actions, and each of the three senders posts its own item.
    theme.Loop(3).Entry(1) = FixedPair(18, 30, 23, 0);  // shares both actions with loop 1

    struct Case {
        void (TRtu6::*send)(const TTheme&);
        int item;
    } cases[] = {{&TRtu6::SendNormalTheme, 52},
                 {&TRtu6::SendWeekendTheme, 53},
                 {&TRtu6::SendHolidayTheme, 54}};
    for (const auto& c : cases) {
        store_.Tasks.clear();
        (Session().*c.send)(theme);
        ASSERT_EQ(PostedItems(), std::vector<int>{c.item});
        const TBytes payload = Payload(0);
        ASSERT_EQ(payload.size(), 1u + 2 * 6) << c.item;
        EXPECT_EQ(ByteAt(payload, 0), 2);
        TRtu6ActionTable list;
        // Decoding needs the station's street-lamp mask to turn the action loops back into a
        // theme.
        ASSERT_TRUE(LoadPlanItem(list, payload, station_.StreetLampMask()));
        const auto back = list.ToTheme(station_.StreetLampMask());
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(SameTheme(*back, theme)) << c.item;
    }
}

TEST_F(SessionPlansTest, APlanOfSixteenActionsIsLoggedAndNotSent) {
    TTheme theme;
    // Each loop gets its own on and off minute, so eight loops need sixteen actions. That is too
    // many: the check fails, nothing is posted and the error log records the failure.
    for (int loop = 1; loop <= 8; ++loop) theme.Loop(loop).Entry(1) = FixedPair(17, loop, 23, loop);
    EXPECT_FALSE(Session().CanBuildTimeTable(theme, {}, {}, {}, {}));
    Session().SendNormalTheme(theme);
    Session().SendFixedTimer(theme, {}, {}, {});
    EXPECT_TRUE(store_.Tasks.empty());
    const std::string log = ReadWholeFile(ErrorLogFile(kNow));
    EXPECT_NE(log.find("Unable MakeTimeTable."), std::string::npos) << log;

    // Giving loop 8 the same times as loop 7 merges two actions each way, bringing the count to
    // fourteen, which fits.
    theme.Loop(8).Entry(1) = FixedPair(17, 7, 23, 7);  // now loop 7 and 8 share: 14 actions
    EXPECT_TRUE(Session().CanBuildTimeTable(theme, {}, {}, {}, {}));
    EXPECT_TRUE(store_.Tasks.empty());
}

TEST_F(SessionPlansTest, NormalThemeAtKeepsTheCallersTimes) {
    TTheme theme;
    theme.Loop(1).Entry(1) = FixedPair(18, 0, 23, 0);
    const TDateTime created = kNow - 1;
    // A deadline earlier than ten minutes after creation is raised to ten minutes, and a later one
    // is kept. A zero creation time and deadline fall back to the clock.
    Session().SendNormalThemeAt(theme, created + kMinute, created);
    Session().SendNormalThemeAt(theme, created + 1, created);
    Session().SendNormalThemeAt(theme, 0, 0);
    ASSERT_EQ(store_.Tasks.size(), 3u);
    EXPECT_EQ(store_.Tasks[0].Deadline, created + 10 * kMinute);
    EXPECT_EQ(store_.Tasks[1].Deadline, created + 1);
    EXPECT_EQ(store_.Tasks[2].Created, kNow);
    EXPECT_EQ(store_.Tasks[2].Deadline, kNow + 10 * kMinute);
}

TEST_F(SessionPlansTest, FixedTimerSendsTheTemporaryPlanOnlyWhenCurrent) {
    TTheme theme;
    theme.Loop(2).Entry(1) = FixedPair(19, 0, 22, 0);
    // The first call's temporary plan starts ten days back and is over, so its temporary count is
    // 0. The second is current, so the temporary part adds eight more bytes plus one action.
    Session().SendFixedThemes(theme, theme, {}, theme, DateOf(kNow) - 10, 5);  // over
    Session().SendFixedThemes(theme, {}, {}, theme, DateOf(kNow), 3);          // current
    ASSERT_EQ(PostedItems(), (std::vector<int>{50, 50}));
    EXPECT_EQ(Payload(0).substr(0, 4), TBytes("\x02\x02\x00\x00", 4));
    EXPECT_EQ(Payload(0).size(), 4u + 12 + 12);
    EXPECT_EQ(Payload(1).substr(0, 4), TBytes("\x02\x00\x00\x02", 4));
    EXPECT_EQ(Payload(1).size(), 4u + 12 + 8 + 12);
}

TEST_F(SessionPlansTest, TemporarySwitchOnAndOff) {
    TTempTheme on;
    on.OnUsed = true;
    on.OnDateTime = kNow;
    on.OffUsed = true;
    on.OffDateTime = kNow + 1.0 / 24;
    on.Loops = 0x0005;
    Session().SendTemporarySwitch(on);
    ASSERT_EQ(PostedItems(), std::vector<int>{51});
    TRtu6TempActionTable list;
    ASSERT_TRUE(LoadPlanItem(list, Payload(0), station_.StreetLampMask()));
    // A temporary theme posts only its switch-on action. That action carries loops 1 and 3 from
    // mask 0x0005.
    ASSERT_EQ(list.Count(), 1);  // the switch-off part was dropped
    EXPECT_TRUE(list.Get(1)->IsOn());
    EXPECT_EQ(list.Get(1)->GetLoops(), 0x0005);

    store_.Tasks.clear();
    // An empty temporary theme still posts both items: four zero bytes for the plan counts and one
    // zero byte for the temporary list.
    Session().SendTemporarySwitch(TTempTheme{});
    ASSERT_EQ(PostedItems(), (std::vector<int>{50, 51}));
    EXPECT_EQ(Payload(0), TBytes(4, '\0'));
    EXPECT_EQ(Payload(1), TBytes(1, '\0'));
}

TEST_F(SessionPlansTest, HolidaysAndStandardOnAdjustment) {
    THolidaysList holidays;
    Session().SendHolidaysList(holidays);
    const TSomeDaysStdOn adjustment =
        TSomeDaysStdOn::ForChoice(TSomeDaysStdOn::kEarlier, EncodeTime(0, 20, 0));
    Session().SendSomeDaysStdOn(adjustment);
    // The holiday list and the adjustment go as items 67 and 81, each carrying exactly its own
    // Encode bytes.
    ASSERT_EQ(PostedItems(), (std::vector<int>{67, 81}));
    EXPECT_EQ(Payload(0), holidays.Encode());
    EXPECT_EQ(Payload(1), adjustment.Encode());
    EXPECT_EQ(Payload(1).size(), 5u);
}

TEST_F(SessionPlansTest, StationSwitchesLoopsOnNowAndReadsTheStatus) {
    std::array<TOnceOnOffInfo, kMaxLoops> entries{};
    entries[0].IsUsed = true;
    entries[15].IsUsed = true;
    // Entries 0 and 15 become loops 1 and 16, giving mask 0x8001. One temporary switch-on is
    // posted, followed by the status reads.
    session_.TempSwitchOn(entries);
    ASSERT_EQ(PostedItems(), (std::vector<int>{51, 58, 59, 113, 71, 114}));
    TRtu6TempActionTable list;
    ASSERT_TRUE(LoadPlanItem(list, Payload(0), station_.StreetLampMask()));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(1)->GetLoops(), 0x8001);
    // The switch-on time is set two minutes before now, dated today, and the first status read is
    // given a twenty-minute deadline.
    EXPECT_NEAR(list.Get(1)->TimeOfDay(), TimeOf(kNow) - 2 * kMinute, 1e-9);
    EXPECT_DOUBLE_EQ(DateOf(list.StartDate), DateOf(kNow));
    EXPECT_EQ(store_.Tasks[1].Deadline, kNow + 20 * kMinute);

    store_.Tasks.clear();
    std::array<bool, kMaxLoops> off{};
    off[1] = true;
    session_.TempSwitchOff(off);
    // Switching loops off first posts the item 50 plans, then the same sequence as switching on.
    EXPECT_EQ(PostedItems(), (std::vector<int>{50, 51, 58, 59, 113, 71, 114}));
}

TEST_F(SessionPlansTest, LoopOnOffSummary) {
    // Sunset is 18:40 and sunrise is 06:10 for today, so sunset and sunrise actions describe as
    // these clock times.
    SetTodaySunTimes({EncodeTime(18, 40, 0), EncodeTime(6, 10, 0), DateOf(kNow)});
    TRtu6TimeTable table;
    table.CurrentThemeId = 1;  // the weekend plan runs
    TRtu6Action on, off, late;
    on.SetOn(true);
    on.AtSunset();
    on.SetLoops(0x0001);
    late.AtTime(EncodeTime(23, 30, 0));
    late.SetLoops(0x0003);
    off.AtSunrise();
    off.SetLoops(0x0001);
    table.WeekendPlan().Put(1, off);
    table.WeekendPlan().Put(2, on);
    table.WeekendPlan().Put(3, late);
    TRtu6Action tempOn;
    tempOn.SetOn(true);
    tempOn.AtTime(EncodeTime(21, 5, 0));
    tempOn.SetLoops(0x0001);
    table.TemporaryOnOff().StartDate = DateOf(kNow);
    table.TemporaryOnOff().Put(1, tempOn);

    auto texts = station_.DescribeLoopTimes(1, table);
    EXPECT_EQ(texts.On, "18:40");
    // Loop 1 is switched off twice, once by the 23:30 action, which covers mask 0x0003 and is not
    // marked as on, and once at sunrise. The two times are joined with '*'.
    EXPECT_EQ(texts.Off, "23:30*06:10");
    EXPECT_EQ(texts.Temporary, "04-01 21:05 ---");
    texts = station_.DescribeLoopTimes(2, table);
    EXPECT_EQ(texts.On, "");
    EXPECT_EQ(texts.Off, "23:30");
    EXPECT_EQ(texts.Temporary, "");

    // A relative time that points forward is an error: nothing is described.
    TRtu6Action forward;
    forward.SetOn(true);
    forward.AfterAction(5, EncodeTime(1, 0, 0));
    forward.SetLoops(0x0001);
    table.WeekendPlan().Put(4, forward);
    texts = station_.DescribeLoopTimes(1, table);
    // When any action's time cannot be resolved, the whole description is empty. Loop 17 is beyond
    // the loops and also describes as empty.
    EXPECT_EQ(texts.On + texts.Off + texts.Temporary, "");
    EXPECT_EQ(station_.DescribeLoopTimes(17, table).On, "");
}
