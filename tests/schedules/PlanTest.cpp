/*
 * Tests how plans are built into the controller's action lists, how actions merge, how lists, plan
 * items and whole tables are decoded and re-encoded, how plans are compared and changed in kind,
 * and how the plan-status and switch-on adjustment records are read. The PlanTest fixture fixes
 * the program folder, a manual clock at 10:00 on kToday, sunset 18:00 and sunrise 06:00, and a
 * test station whose street-lamp mask starts at 0x0001. Build fills only the ordinary list of
 * Table_, and ReadBack sends that list as item 52 and turns it back into a plan. Expected bytes
 * are written as spaced hex text and compared through Hex.
 */
#include "schedules/ActionTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Logs.h"
#include "base/Paths.h"
#include "platform/CheckError.h"
#include "platform/Encoding.h"
#include "schedules/ScheduleTestSupport.h"
#include "schedules/TimeTables.h"
#include "stations/Station6Class.h"
#include "stations/StationPlans.h"
#include "support/TempDir.h"

namespace {

// The expected payload dates, the log checked by ErrorLog and the IsCurrent checks all depend on
// this date.
const TDateTime kToday = EncodeDate(2014, 3, 5);

// A plan of one loop.
TTheme OneLoop(int loop, std::initializer_list<TOnceOnOffInfo> entries) {
    // Entries are numbered from 1, so the first listed entry becomes entry 1. Every other loop
    // keeps its default state, which has no schedule.
    TTheme theme;
    int k = 1;
    for (const TOnceOnOffInfo& entry : entries) theme.Loop(loop).Entry(k++) = entry;
    return theme;
}

// Action lists written as hexadecimal text.
TBytes Actions(const char* hex) {
    // An empty string gives empty bytes, which the decoding cases use for an empty list.
    return HexTextToBytes(hex);
}

class PlanTest : public ::testing::Test {
protected:
    // Only loop 1 starts as a street-lamp loop. Tests that need other kinds set the mask before
    // they build, because the station, not the plan, decides a loop's kind.
    PlanTest() { Station_.SetStreetLampMask(0x0001); }

    bool Build(const TTheme& ordinary) {
        // Only the ordinary plan is passed; every other list is built from an empty argument. The
        // call returns false when the plan cannot be built, for example when it needs more than 15
        // actions.
        return BuildTimeTable(Station_, ordinary, {}, {}, {}, {}, Table_);
    }
    bool BuildTemp(const TTempTheme& temp) {
        // The temporary on/off is the last argument, so only that list gets content.
        return BuildTimeTable(Station_, {}, {}, {}, {}, temp, Table_);
    }
    std::string Ordinary() const { return Hex(Table_.OrdinaryPlan().Encode()); }
    // The ordinary list sent as item 52 and read back.
    std::optional<TTheme> ReadBack() const {
        // The mask is read at call time, so a mask set after Build is the one used both to load
        // the item and to turn it back into a plan. A refused item gives an empty optional rather
        // than a plan.
        TRtu6ActionTable list;
        const std::uint16_t mask = Station_.StreetLampMask();
        if (!LoadPlanItem(list, PlanItemPayload(Table_.OrdinaryPlan()), mask)) return {};
        return list.ToTheme(mask);
    }
    std::string ErrorLog() const {
        // The log is decoded from GBK to UTF-8, so the English message searched for below is found
        // as ordinary text.
        return GbkToUtf8(ReadWholeFile(Folder_ / "Log/Sr20140305.txt"));
    }

    TempDir Folder_;
    // Members are initialised in declaration order, so Folder_ must come before Program_, which
    // uses its path. Destruction runs in reverse, so the scoped clock and sun times are restored
    // before the folder goes.
    TScopedProgramFolder Program_{Folder_.Path()};
    TScopedManualClock Clock_{kToday + Hm(10, 0)};
    TScopedSunTimes Sun_{Hm(18, 0), Hm(6, 0)};
    TStation6Test Station_;
    TRtu6TimeTable Table_;
};

// ---- Building ----------------------------------------------------------------------------------

TEST_F(PlanTest, StreetLampLoopWithOneChangeBuildsThreeActionsAndReadsBack) {
    // The street-lamp loop switches on at sunset with lamp mode 1 and changes to lamp mode 2 at
    // 23:00. Its switch-off, which is kept in entry 1, is at sunrise. That gives three actions:
    // on, change and off.
    TTheme plan = OneLoop(1, {Entry(0, 0, 0, 0, 1), Change(1, Hm(23, 0), 2)});
    plan.Loop(1).IsStreetLamp = true;
    ASSERT_TRUE(Build(plan));
    EXPECT_EQ(Ordinary(), "80 00 00 00 01 81 A0 23 00 00 01 82 10 00 00 00 01 00");

    const std::optional<TTheme> back = ReadBack();
    ASSERT_TRUE(back);
    const TOnOffInfo& loop = back->Loop(1);
    EXPECT_TRUE(loop.IsStreetLamp);
    EXPECT_TRUE(loop.Entry(1).IsUsed);
    EXPECT_EQ(loop.Entry(1).OnTimeMode, 0);
    EXPECT_EQ(loop.Entry(1).OffTimeMode, 0);
    EXPECT_EQ(loop.Entry(1).LampsMode, 1);
    EXPECT_TRUE(loop.Entry(2).IsUsed);
    EXPECT_EQ(loop.Entry(2).OnTimeMode, 1);
    EXPECT_EQ(loop.Entry(2).OnTime, Hm(23, 0));
    EXPECT_EQ(loop.Entry(2).LampsMode, 2);
    EXPECT_FALSE(loop.Entry(3).IsUsed);
    // SameTheme is checked as well as the single fields, so any field the read-back fills
    // differently would fail here.
    EXPECT_TRUE(SameTheme(*back, plan));
}

TEST_F(PlanTest, IdenticalLoopsShareTheirActions) {
    // Loops 1 and 2 are both street-lamp loops here. Loop 2 is an exact copy of loop 1, so the
    // list keeps three actions covering both loops instead of six.
    Station_.SetStreetLampMask(0x0003);
    TTheme plan = OneLoop(1, {Entry(0, 0, 0, 0, 1), Change(1, Hm(23, 0), 2)});
    plan.Loop(2) = plan.Loop(1);
    ASSERT_TRUE(Build(plan));
    EXPECT_EQ(Ordinary(), "80 00 00 00 03 81 A0 23 00 00 03 82 10 00 00 00 03 00");
}

// A switch-on shared at sunset keeps each street-lamp loop's saving flag, whichever loop the
// list was built from first.
TEST_F(PlanTest, SharedSwitchOnKeepsEachLoopsSavingFlag) {
    TOnOffInfo saving;
    saving.IsStreetLamp = true;
    saving.Entry(1) = Entry(0, 0, 0, 0, 1, true);
    TOnOffInfo plain = saving;
    plain.Entry(1).Saving = false;
    TOnOffInfo pairs;
    pairs.Entry(1) = Entry(0, 0, 1, Hm(23, 0));
    const struct {
        const char* Name;
        std::uint16_t StreetLamps;
        TOnOffInfo Loop1, Loop3, Loop4;
        const char* Ordinary;
    } cases[] = {
        {"pairs loop built first",
         0x0004,
         pairs,
         saving,
         {},
         "80 00 00 00 05 A1 20 23 00 00 01 00 10 00 00 00 04 00"},
        {"street-lamp loop built first",
         0x0004,
         {},
         saving,
         pairs,
         "80 00 00 00 0C A1 10 00 00 00 04 00 20 23 00 00 08 00"},
        {"street-lamp loops with and without saving", 0x000C, pairs, saving, plain,
         "80 00 00 00 05 A1 20 23 00 00 01 00 10 00 00 00 0C 00 80 00 00 00 08 81"},
    };
    // Each case builds a fresh plan but reuses the fixture's table and station, so the mask is set
    // again before every build.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTheme plan;
        plan.Loop(1) = c.Loop1;
        plan.Loop(3) = c.Loop3;
        plan.Loop(4) = c.Loop4;
        Station_.SetStreetLampMask(c.StreetLamps);
        ASSERT_TRUE(Build(plan));
        EXPECT_EQ(Ordinary(), c.Ordinary);
        const std::optional<TTheme> back = ReadBack();
        ASSERT_TRUE(back);
        // Loop 3 always has saving on. This shows that merging with a pairs loop, or with a plain
        // street-lamp loop, never drops the flag.
        EXPECT_TRUE(back->Loop(3).Entry(1).Saving);
        EXPECT_TRUE(SameTheme(*back, plan));
    }
}

// A pair switched on in the morning and off in the afternoon wraps past noon: on the night
// axis its switch-off comes first, yet it reads back as the pair it was.
TEST_F(PlanTest, PairsWrappedPastNoonReadBackAsBuilt) {
    const struct {
        const char* Name;
        TOnOffInfo Loop;
    } cases[] = {
        {"one pair", OneLoop(2, {Entry(1, Hm(6, 0), 1, Hm(18, 0))}).Loop(2)},
        {"after an evening pair",
         OneLoop(2, {Entry(1, Hm(19, 0), 1, Hm(23, 0)), Entry(1, Hm(6, 0), 1, Hm(18, 0))}).Loop(2)},
        {"relative switch-off", OneLoop(2, {Entry(1, Hm(7, 0), 2, Hm(10, 0))}).Loop(2)},
        {"relative switch-on",
         OneLoop(2, {Entry(0, 0, 1, Hm(23, 0)), Entry(2, Hm(8, 0), 1, Hm(17, 0))}).Loop(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTheme plan;
        plan.Loop(2) = c.Loop;
        // Loop 3's sunset-to-sunrise pair puts ordinary night actions in the same list as the
        // wrapped pair.
        plan.Loop(3).Entry(1) = Entry(0, 0, 0, 0);  // an ordinary night beside it
        ASSERT_TRUE(Build(plan));
        const std::optional<TTheme> back = ReadBack();
        ASSERT_TRUE(back);
        EXPECT_TRUE(SameTheme(*back, plan));
    }
}

TEST_F(PlanTest, RelativeTimeRefersToThePositionOfTheLoopsPrecedingAction) {
    // Modes 2 are durations from the loop's preceding action. Off 4:00 after the 20:00 switch-on
    // is 00:00, and the second switch-on 0:30 after that is 00:30.
    TTheme plan = OneLoop(1, {Entry(0, 0, 0, 0, 1)});
    plan.Loop(1).IsStreetLamp = true;
    plan.Loop(2).Entry(1) = Entry(1, Hm(20, 0), 2, Hm(4, 0));
    plan.Loop(2).Entry(2) = Entry(2, Hm(0, 30), 0, 0);
    ASSERT_TRUE(Build(plan));
    // Loop 2's switch-off counts from its switch-on at position 3, its second switch-on from
    // that switch-off (4); its sunrise switch-off is loop 1's action 2.
    EXPECT_EQ(Ordinary(),
              "80 00 00 00 01 81 10 00 00 00 03 00 A0 20 00 00 02 00 "
              "33 04 00 00 02 00 B4 00 30 00 02 00");
    const std::optional<TTheme> back = ReadBack();
    ASSERT_TRUE(back);
    EXPECT_TRUE(SameTheme(*back, plan));
}

TEST_F(PlanTest, SwitchOnBeforeSunsetReadsBackAsMode3) {
    // Mode 3 holds a duration before sunset. With sunset at 18:00, 2:00 before is 16:00, and the
    // entry reads back as mode 3 with 2:00, not as a fixed 16:00.
    const TTheme plan = OneLoop(2, {Entry(3, Hm(2, 0), 1, Hm(23, 0))});
    ASSERT_TRUE(Build(plan));
    EXPECT_EQ(Ordinary(), "C0 02 00 00 02 00 20 23 00 00 02 00");
    const std::optional<TTheme> back = ReadBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Loop(2).Entry(1).OnTimeMode, 3);
    EXPECT_EQ(back->Loop(2).Entry(1).OnTime, Hm(2, 0));
}

TEST_F(PlanTest, FirstSwitchOnAfterThePreviousActionIsBuiltAsSunset) {
    // A first switch-on has no preceding action to count from, so the builder uses sunset and the
    // entry comes back as mode 0. The round-trip generator therefore never makes this case.
    const TTheme plan = OneLoop(2, {Entry(2, Hm(1, 0), 0, 0)});
    ASSERT_TRUE(Build(plan));
    EXPECT_EQ(Ordinary(), "80 00 00 00 02 00 10 00 00 00 02 00");
    const std::optional<TTheme> back = ReadBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Loop(2).Entry(1).OnTimeMode, 0);
}

TEST_F(PlanTest, OnlyLoopsOfTheStationThatAreInUseAndScheduledAreBuilt) {
    // Loop 3 stays in the station but is not in use, and loop 4 is removed altogether. Neither may
    // produce actions even though the plan schedules them.
    Station_.Loop(3)->InUse = false;
    Station_.Loops().Set(4, nullptr);
    TTheme plan;
    for (int s : {3, 4, 5, 6}) plan.Loop(s).Entry(1) = Entry(1, Hm(19, 0), 1, Hm(23, 0), 3);
    plan.Loop(5).Entry(1).IsUsed = false;  // entry 2 alone is no schedule
    plan.Loop(5).Entry(2) = Entry(1, Hm(20, 0), 1, Hm(22, 0));
    plan.Loop(6).IsStreetLamp = true;  // the station's loop decides, not the plan
    ASSERT_TRUE(Build(plan));
    // Only loop 6 produces actions: an on and an off for its single pair. It is built as a pairs
    // loop despite the plan's flag, because mask 0x0001 does not include it.
    EXPECT_EQ(Ordinary(), "A0 19 00 00 20 00 20 23 00 00 20 00");
}

TEST_F(PlanTest, StopsAtTheFirstUnusedEntry) {
    TTheme plan = OneLoop(2, {Entry(1, Hm(19, 0), 1, Hm(20, 0))});
    // Entry 2 stays unused, so building stops after entry 1. The later entry 3 adds no actions,
    // and the count is 2.
    plan.Loop(2).Entry(3) = Entry(1, Hm(22, 0), 1, Hm(23, 0));
    ASSERT_TRUE(Build(plan));
    EXPECT_EQ(Table_.OrdinaryPlan().Count(), 2);
}

TEST_F(PlanTest, FifteenDistinctActionsFitSixteenFailAndAreLogged) {
    TTheme plan;
    // Loops 2 to 8 each get their own switch-on at 17:0s and their own switch-off at 23:0s, which
    // makes 14 distinct actions.
    for (int s = 2; s <= 8; ++s) plan.Loop(s).Entry(1) = Entry(1, Hm(17, s), 1, Hm(23, s));
    // Because loop 9 shares loop 2's switch-on, only its 22:00 switch-off is new, which makes 15
    // actions in all.
    plan.Loop(9).Entry(1) = Entry(1, Hm(17, 2), 1, Hm(22, 0));  // shares loop 2's switch-on
    ASSERT_TRUE(Build(plan));
    EXPECT_EQ(Table_.OrdinaryPlan().Count(), 15);

    // A switch-on at 16:00 no longer merges with anything, so the plan needs 16 actions and the
    // build fails.
    plan.Loop(9).Entry(1).OnTime = Hm(16, 0);
    // The theme id is set beforehand so that the failed build can be seen resetting it to
    // kNoTheme.
    Table_.CurrentThemeId = 2;
    EXPECT_FALSE(Build(plan));
    EXPECT_EQ(Table_.OrdinaryPlan().Count(), 0);
    EXPECT_EQ(Table_.CurrentThemeId, kNoTheme) << "the target is cleared";
    EXPECT_NE(ErrorLog().find("Unable MakeTimeTable."), std::string::npos) << ErrorLog();
}

TEST_F(PlanTest, EntryThatMakesNoActionFailsTheBuild) {
    // The successful build first fills the list, so the failed build that follows can be seen
    // emptying it.
    ASSERT_TRUE(Build(OneLoop(2, {Entry(1, Hm(19, 0), 1, Hm(20, 0))})));
    // Off mode 7 gives no action for the switch-off, which is enough to fail the whole build.
    EXPECT_FALSE(Build(OneLoop(2, {Entry(1, Hm(19, 0), 7, Hm(20, 0))})));
    EXPECT_EQ(Table_.OrdinaryPlan().Count(), 0);
    EXPECT_NE(ErrorLog().find("Unable MakeTimeTable."), std::string::npos);
}

TEST_F(PlanTest, StreetLampEntryWithoutLampModeRaisesAndLeavesTheTargetCleared) {
    ASSERT_TRUE(Build(OneLoop(2, {Entry(1, Hm(19, 0), 1, Hm(20, 0))})));
    // A street-lamp entry with lamp mode 0 raises TCheckError instead of returning false. The list
    // still ends up empty.
    EXPECT_THROW(Build(OneLoop(1, {Entry(0, 0, 0, 0, 0)})), TCheckError);
    EXPECT_EQ(Table_.OrdinaryPlan().Count(), 0);
}

TEST_F(PlanTest, TemporaryPlanCarriesItsDatesInItem55) {
    TCustomTheme temporary;
    temporary.StartDate = kToday;
    temporary.Days = 3;
    temporary.Theme = OneLoop(2, {Entry(1, Hm(19, 0), 0, 0)});
    ASSERT_TRUE(BuildTimeTable(Station_, {}, {}, {}, temporary, {}, Table_));
    const TBytes payload = PlanItemPayload(Table_.TemporaryPlan());
    // The payload starts with the action count, then the start and end dates. Start 05 March with
    // 3 days gives an end of 07 March, because both days count.
    EXPECT_EQ(Hex(payload), "02 20 14 03 05 20 14 03 07 A0 19 00 00 02 00 10 00 00 00 02 00");

    TRtu6CustomActionTable back;
    // LoadPlanItem reads the dates back into the temporary table, and SameAs also compares those
    // dates with the built list.
    ASSERT_TRUE(LoadPlanItem(back, payload, 0x0001));
    EXPECT_EQ(back.StartDate, kToday);
    EXPECT_EQ(back.Days, 3);
    EXPECT_TRUE(back.SameAs(Table_.TemporaryPlan()));
}

TEST_F(PlanTest, TemporaryOnOffSharesOneSwitchOnBetweenStreetLampAndOtherLoops) {
    // Loop 2 is the street-lamp loop, and loops 0x0006 are loops 2 and 3 (bit s-1 for loop s). One
    // switch-on serves both kinds of loop.
    Station_.SetStreetLampMask(0x0002);
    TTempTheme temp;
    temp.OnUsed = temp.OffUsed = true;
    // The 40 seconds are not carried, so the switch-on reads back as 19:30.
    temp.OnDateTime = kToday + EncodeTime(19, 30, 40);
    temp.OffDateTime = IncDay(kToday, 1) + Hm(5, 0);
    temp.LampsMode = 3;
    temp.Saving = true;
    temp.Loops = 0x0006;
    ASSERT_TRUE(BuildTemp(temp));
    const TBytes payload = PlanItemPayload(Table_.TemporaryOnOff());
    EXPECT_EQ(Hex(payload), "02 20 14 03 05 A0 19 30 00 06 A3 20 05 00 00 06 00");

    TRtu6TempActionTable back;
    ASSERT_TRUE(LoadPlanItem(back, payload, 0x0002));
    const std::optional<TTempTheme> read = back.ToTempTheme(0x0002);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->OnUsed && read->OffUsed);
    EXPECT_EQ(read->OnDateTime, kToday + Hm(19, 30));
    // The list has one date: a switch-off on the next morning reads back on the same date.
    EXPECT_EQ(read->OffDateTime, kToday + Hm(5, 0));
    EXPECT_EQ(read->LampsMode, 3);
    EXPECT_TRUE(read->Saving);
    EXPECT_EQ(read->Loops, 0x0006);
}

TEST_F(PlanTest, TemporaryOnOffAroundNoonReadsBack) {
    TTempTheme temp;
    temp.OnUsed = temp.OffUsed = true;
    temp.OnDateTime = kToday + Hm(11, 0);
    temp.OffDateTime = kToday + Hm(13, 0);
    temp.LampsMode = 2;
    temp.Loops = 0x0001;
    // The switch-on at 11:00 and the switch-off at 13:00 sit on either side of noon. Both survive,
    // so the count is 2.
    ASSERT_TRUE(BuildTemp(temp));
    TRtu6TempActionTable back;
    ASSERT_TRUE(LoadPlanItem(back, PlanItemPayload(Table_.TemporaryOnOff()), 0x0001));
    EXPECT_EQ(back.Count(), 2);
}

TEST_F(PlanTest, TemporaryOnOffOfOnlyASwitchOffTakesItsDate) {
    TTempTheme temp;
    temp.OffUsed = true;
    // With no switch-on, the list takes its single date from the switch-off, two days ahead.
    temp.OffDateTime = IncDay(kToday, 2) + Hm(1, 0);
    temp.Loops = 0x0004;
    ASSERT_TRUE(BuildTemp(temp));
    EXPECT_EQ(Hex(Table_.TemporaryOnOff().Encode()), "20 14 03 07 20 01 00 00 04 00");

    // With no loops there are no actions. The payload is then just a count of 0, with no date.
    temp.Loops = 0;
    ASSERT_TRUE(BuildTemp(temp));
    EXPECT_EQ(Table_.TemporaryOnOff().Count(), 0);
    EXPECT_EQ(Hex(PlanItemPayload(Table_.TemporaryOnOff())), "00");
}

// ---- Merging -----------------------------------------------------------------------------------

struct TMergeCase {
    // The test names for the cases that follow.
    const char* Name;
    const char* Stored;
    const char* Added;
    // A Position of 1 means the added action merged into the stored one, and 2 means it was
    // appended as a new slot.
    int Position;        // of Add
    const char* Result;  // slot 1 after Add
};

TEST(ActionListTest, AddMergesActionsThatAreTheSameForMerging) {
    const TMergeCase cases[] = {
        {"loops joined", "A0 19 00 00 01 81", "A0 19 00 01 02 81", 1, "A0 19 00 01 03 81"},
        {"other saving", "A0 19 00 00 01 A1", "A0 19 00 00 02 81", 2, "A0 19 00 00 01 A1"},
        {"lamp mode and saving taken over", "A0 19 00 00 01 00", "A0 19 00 00 02 A4", 1,
         "A0 19 00 00 03 A4"},
        {"custom mode taken over", "A0 19 00 00 01 00", "A0 19 00 00 02 C4", 1,
         "A0 19 00 00 03 C4"},
        {"no lamp mode added", "A0 19 00 00 01 E4", "A0 19 00 00 02 00", 1, "A0 19 00 00 03 E4"},
        {"other mode number", "A0 19 00 00 01 81", "A0 19 00 00 02 82", 2, "A0 19 00 00 01 81"},
        {"other bank", "A0 19 00 00 01 81", "A0 19 00 00 02 C1", 2, "A0 19 00 00 01 81"},
        {"on and off", "A0 19 00 00 01 00", "20 19 00 00 02 00", 2, "A0 19 00 00 01 00"},
        {"other kind", "A0 19 00 00 01 00", "C0 19 00 00 02 00", 2, "A0 19 00 00 01 00"},
        {"other minute", "A0 19 00 00 01 00", "A0 19 01 00 02 00", 2, "A0 19 00 00 01 00"},
        {"other reference", "B1 01 00 00 01 00", "B2 01 00 00 02 00", 2, "B1 01 00 00 01 00"},
    };
    for (const TMergeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRtu6Action stored, added;
        ASSERT_TRUE(stored.LoadFromBytes(Actions(c.Stored)));
        ASSERT_TRUE(added.LoadFromBytes(Actions(c.Added)));
        TRtu6ActionTable list;
        // The stored action goes into an empty list, so it always lands in slot 1.
        ASSERT_EQ(list.Add(stored), 1);
        // IndexOf finds the stored action only in the cases that merge. Otherwise it answers -1,
        // while Add still places the action in slot 2.
        EXPECT_EQ(list.IndexOf(added), c.Position == 1 ? 1 : -1);
        EXPECT_EQ(list.Add(added), c.Position);
        // Slot 1 shows what the merge kept. When nothing merges, the stored action is left exactly
        // as it was.
        EXPECT_EQ(Hex(list.Get(1)->Encode()), c.Result);
    }
}

TEST(ActionListTest, AddAnswersMinusOneWhenTheListIsFull) {
    // This temporary list holds two actions, so the third distinct action at 19:02 is refused with
    // -1.
    TRtu6TempActionTable list;
    TRtu6Action action;
    for (int minute = 0; minute < 2; ++minute) {
        action.AtTime(Hm(19, minute));
        EXPECT_EQ(list.Add(action), minute + 1);
    }
    action.AtTime(Hm(19, 2));
    EXPECT_EQ(list.Add(action), -1);
    action.AtTime(Hm(19, 1));
    // An action equal to the one in slot 2 merges even in a full list, because merging finds the
    // slot before any free slot is needed.
    EXPECT_EQ(list.Add(action), 2) << "merging still works";
}

TEST(ActionListTest, CountStopsAtTheFirstEmptySlotOrInvalidAction) {
    TRtu6ActionTable list;
    TRtu6Action action;
    list.Put(1, action);
    list.Put(3, action);
    // Only slots 1 to 15 are valid, so slot 0 and slot 16 are silently ignored.
    list.Put(0, action);   // ignored
    list.Put(16, action);  // ignored
    // Count runs from slot 1 up to the first empty slot. With slot 2 empty, the action stored in
    // slot 3 is not counted.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(3)->Encode(), action.Encode());
    EXPECT_EQ(list.Get(16), nullptr);
}

TEST(ActionListTest, SameAsComparesTheSlotsOfThisListAndTheDatesOfTemporaryLists) {
    TRtu6ActionTable a, b;
    ASSERT_TRUE(a.LoadFromBytes(Actions("A0 19 00 00 02 00 20 23 00 00 02 00"), 0));
    ASSERT_TRUE(b.LoadFromBytes(Actions("A0 19 00 00 02 00"), 0));
    // b has one action, so only that slot is compared, and it matches slot 1 of a.
    EXPECT_TRUE(b.SameAs(a)) << "slots beyond this list's count are not compared";
    EXPECT_FALSE(a.SameAs(b));

    TRtu6CustomActionTable c, d;
    a.AssignTo(c);
    a.AssignTo(d);
    c.StartDate = d.StartDate = kToday;
    c.Days = 3;
    d.Days = 2;
    // A plain list compared with a temporary plan looks only at the slots. The temporary plan also
    // needs equal dates and a temporary partner.
    EXPECT_TRUE(a.SameAs(c));
    EXPECT_FALSE(c.SameAs(a)) << "needs a temporary plan";
    EXPECT_FALSE(c.SameAs(d));
    d.Days = 3;
    EXPECT_TRUE(c.SameAs(d));

    TRtu6TempActionTable e, f;
    e.StartDate = kToday;
    // For the temporary on/off, the start date alone already makes two empty lists differ. A
    // temporary plan is never equal to one.
    EXPECT_FALSE(e.SameAs(f));
    f.StartDate = kToday;
    EXPECT_TRUE(e.SameAs(f));
    EXPECT_FALSE(e.SameAs(c));
}

// ---- Decoding ----------------------------------------------------------------------------------

struct TDecodeCase {
    const char* Name;
    // Spaced hex text for the list. The empty string stands for an empty list.
    const char* Bytes;
    // Whether the whole list must be accepted.
    bool Ok;
};

TEST(ActionListTest, DecodingRefusesWhatTheEditingModelCannotExpress) {
    // Loop 1 is a street-lamp loop, loop 2 is not.
    const TDecodeCase cases[] = {
        {"empty list", "", true},
        {"13 bytes", "A0 19 00 00 02 00 20 23 00 00 02 00 00", false},
        {"invalid second action", "A0 19 00 00 02 00 20 24 00 00 02 00", false},
        {"pairs at sunset and sunrise", "80 00 00 00 02 00 10 00 00 00 02 00", true},
        {"switch-on after sunset", "D0 01 00 00 02 00 10 00 00 00 02 00", false},
        {"switch-on before sunrise", "E0 01 00 00 02 00 10 00 00 00 02 00", false},
        {"switch-off after sunrise", "80 00 00 00 02 00 70 01 00 00 02 00", false},
        {"switch-on at sunrise", "90 00 00 00 02 00", false},
        {"switch-off at sunset", "A0 17 00 00 02 00 00 00 00 00 02 00", false},
        {"switch-off before sunset", "A0 17 00 00 02 00 40 00 30 00 02 00", false},
        {"two switch-offs in a row", "A0 19 00 00 02 00 20 22 00 00 02 00 20 23 00 00 02 00",
         false},
        {"two switch-ons in a row", "A0 19 00 00 02 00 A0 20 00 00 02 00 20 23 00 00 02 00", false},
        {"switch-off with a lamp mode", "A0 19 00 00 02 00 20 23 00 00 02 81", false},
        {"lamp mode for no street-lamp loop", "A0 19 00 00 02 81 20 23 00 00 02 00", false},
        {"lamp mode with a street-lamp loop", "A0 19 00 00 03 81 20 23 00 00 03 00", true},
        {"street lamp switched on after its switch-off",
         "80 00 00 00 01 81 20 23 00 00 01 00 A0 23 30 00 01 82", false},
        {"street lamp switched on without lamp mode", "80 00 00 00 01 00 10 00 00 00 01 00", true},
        {"street lamp with five changes",
         "80 00 00 00 01 81 A0 19 00 00 01 82 A0 20 00 00 01 83 A0 21 00 00 01 84 "
         "A0 22 00 00 01 85 A0 23 00 00 01 8F 10 00 00 00 01 00",
         true},
        {"seven pairs",
         "A0 13 00 00 02 00 20 13 30 00 02 00 A0 14 00 00 02 00 20 14 30 00 02 00 "
         "A0 15 00 00 02 00 20 15 30 00 02 00 A0 16 00 00 02 00 20 16 30 00 02 00 "
         "A0 17 00 00 02 00 20 17 30 00 02 00 A0 18 00 00 02 00 20 18 30 00 02 00 "
         "A0 19 00 00 02 00 20 19 30 00 02 00",
         false},
        {"list order is not time order", "20 02 00 00 02 00 A0 19 00 00 02 00", true},
        {"pair wrapped past noon", "A0 06 00 00 02 00 20 18 00 00 02 00", true},
        {"switch-off alone", "20 18 00 00 02 00", false},
        {"street lamp wrapped past noon", "A0 06 00 00 01 81 20 18 00 00 01 00", false},
        {"actions for no loop", "A0 19 00 00 00 00 A0 19 00 00 00 00", true},
    };
    // All cases decode under the same 18:00 sunset and 06:00 sunrise as the PlanTest fixture.
    TScopedSunTimes sun(Hm(18, 0), Hm(6, 0));
    for (const TDecodeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRtu6ActionTable list;
        // The list is preloaded with one action, so a refused load must visibly empty it. An
        // accepted load must re-encode to exactly the bytes given.
        ASSERT_TRUE(list.LoadFromBytes(Actions("A0 19 00 00 02 00"), 0x0001));
        EXPECT_EQ(list.LoadFromBytes(Actions(c.Bytes), 0x0001), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(Hex(list.Encode()), Hex(Actions(c.Bytes)));
        } else {
            EXPECT_EQ(list.Count(), 0);
            EXPECT_EQ(list.Get(1), nullptr);
        }
    }
}

TEST(ActionListTest, SixteenActionsAreTooManyForAList) {
    TBytes bytes;
    // Each action is six bytes and belongs to no loop, which is accepted. Sixteen of them come to
    // 96 bytes.
    for (int i = 0; i < 16; ++i) bytes += Actions("A0 19 00 00 00 00");
    TRtu6ActionTable list;
    EXPECT_FALSE(list.LoadFromBytes(bytes, 0));
    // Dropping the first six bytes leaves 15 actions, which fit the list.
    EXPECT_TRUE(list.LoadFromBytes(bytes.substr(6), 0));
    EXPECT_EQ(list.Count(), 15);
}

TEST(ActionListTest, StreetLampLoopWithFiveChangesReadsBackAsSixEntries) {
    TScopedSunTimes sun(Hm(18, 0), Hm(6, 0));
    TRtu6ActionTable list;
    // Loop 1 has seven actions: a sunset switch-on, five lamp-mode changes and a switch-off. That
    // is six on-entries, with the switch-off stored in entry 1.
    ASSERT_TRUE(list.LoadFromBytes(Actions("80 00 00 00 01 81 A0 19 00 00 01 82 B2 01 00 00 01 83 "
                                           "A0 21 00 00 01 84 A0 22 00 00 01 85 "
                                           "A0 23 00 00 01 AF 36 00 30 00 01 00"),
                                   0x0001));
    const std::optional<TTheme> theme = list.ToTheme(0x0001);
    ASSERT_TRUE(theme);
    const TOnOffInfo& loop = theme->Loop(1);
    EXPECT_EQ(loop.UsedCount(), 6);
    EXPECT_EQ(loop.Entry(3).OnTimeMode, 2);
    // Entry 3 is relative: 1:00 after the 19:00 change is 20:00.
    EXPECT_EQ(loop.Entry(3).OnTime, Hm(1, 0));
    EXPECT_EQ(loop.Entry(6).LampsMode, 15);
    EXPECT_TRUE(loop.Entry(6).Saving);
    EXPECT_EQ(loop.Entry(1).OffTimeMode, 2);
    // The switch-off is 0:30 after the last change at 23:00, that is 23:30.
    EXPECT_EQ(loop.Entry(1).OffTime, Hm(0, 30));
}

TEST(ActionListTest, TimeOrderDecidesTheEntries) {
    TScopedSunTimes sun(Hm(18, 0), Hm(6, 0));
    TRtu6ActionTable list;
    // Off at 02:00, on at 19:00, on at 04:00 (after the night's first switch-off), off at
    // sunrise, in list order mixed up.
    ASSERT_TRUE(list.LoadFromBytes(Actions("20 02 00 00 02 00 A0 04 00 00 02 00 "
                                           "A0 19 00 00 02 00 10 00 00 00 02 00"),
                                   0));
    // A mask of 0 makes loop 2 a pairs loop, so the four actions pair up into two on/off entries.
    const std::optional<TTheme> theme = list.ToTheme(0);
    ASSERT_TRUE(theme);
    // The 04:00 switch-on comes back as a fixed time, mode 1, and the sunrise switch-off as mode
    // 0.
    TTheme expected = OneLoop(2, {Entry(1, Hm(19, 0), 1, Hm(2, 0)), Entry(1, Hm(4, 0), 0, 0)});
    EXPECT_TRUE(SameTheme(*theme, expected));
}

struct TDatedCase {
    const char* Name;
    const char* Bytes;
    bool Ok;
    // Expected after the load, including after a refusal, which leaves 0.
    TDateTime StartDate;
    // Counts both the start and end dates. Equal dates give 1, an end before the start gives 0,
    // and 31 December to 2 January gives 3.
    int Days;
};

TEST(ActionListTest, TemporaryPlanDates) {
    const TDatedCase cases[] = {
        {"empty", "", true, 0, 0},
        {"three days", "20 14 03 05 20 14 03 07 A0 19 00 00 02 00", true, kToday, 3},
        {"dates alone", "20 14 03 05 20 14 03 05", true, kToday, 1},
        {"end before start", "20 14 03 05 20 14 03 03 A0 19 00 00 02 00", true, kToday, 0},
        {"over a year end", "20 13 12 31 20 14 01 02", true, EncodeDate(2013, 12, 31), 3},
        {"no action part", "20 14 03 05 20 14 03", false, 0, 0},
        {"short action", "20 14 03 05 20 14 03 07 A0 19 00 00 02", false, 0, 0},
        {"not BCD", "20 14 A3 05 20 14 03 07", false, 0, 0},
        {"month 13", "20 14 13 05 20 14 03 07", false, 0, 0},
        {"30 February", "20 14 02 30 20 14 03 07", false, 0, 0},
        {"bad action", "20 14 03 05 20 14 03 07 A0 24 00 00 02 00", false, 0, 0},
    };
    for (const TDatedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRtu6CustomActionTable list;
        // The list is preloaded with other dates and an action, so each case shows what a load
        // sets or resets.
        ASSERT_TRUE(list.LoadFromBytes(Actions("20 14 01 01 20 14 01 09 A0 18 00 00 02 00"), 0));
        EXPECT_EQ(list.LoadFromBytes(Actions(c.Bytes), 0), c.Ok);
        EXPECT_EQ(list.StartDate, c.StartDate);
        EXPECT_EQ(list.Days, c.Days);
        // A refused load also clears the dates and the days. The expected 0 values in the cases
        // check this.
        if (!c.Ok) {
            EXPECT_EQ(list.Get(1), nullptr);
        }
    }
}

TEST(ActionListTest, TemporaryOnOffDecoding) {
    const TDatedCase cases[] = {
        {"empty", "", true, 0, 0},
        {"on and off at fixed times", "20 14 03 05 A0 19 30 00 03 82 20 23 00 00 03 00", true,
         kToday, 0},
        {"date alone", "20 14 03 05", true, kToday, 0},
        {"switch-on at sunset", "20 14 03 05 80 00 00 00 03 82", false, 0, 0},
        {"timed action for no loop", "20 14 03 05 80 00 00 00 00 82", true, kToday, 0},
        {"lamp mode without a street-lamp loop", "20 14 03 05 A0 19 30 00 02 82", false, 0, 0},
        {"three actions", "20 14 03 05 A0 19 30 00 01 82 20 23 00 00 01 00 20 23 30 00 01 00",
         false, 0, 0},
        {"short date", "20 14 03", false, 0, 0},
        {"not a date", "20 14 03 32 A0 19 30 00 01 82", false, 0, 0},
    };
    for (const TDatedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRtu6TempActionTable list;
        // The temporary on/off carries one date, and in the cases that follow at most two actions.
        // Loop 1 is its street-lamp loop.
        ASSERT_TRUE(list.LoadFromBytes(Actions("20 14 01 01 A0 18 00 00 01 00"), 0x0001));
        EXPECT_EQ(list.LoadFromBytes(Actions(c.Bytes), 0x0001), c.Ok);
        // A refused load resets the date to 0. An accepted one takes the date even when no action
        // follows.
        EXPECT_EQ(list.StartDate, c.StartDate);
        if (!c.Ok) {
            EXPECT_EQ(list.Get(1), nullptr);
        }
    }
}

TEST(ActionListTest, TemporaryOnOffWithoutLampModeReadsAsModeOne) {
    TRtu6TempActionTable list;
    // The action is for loop 2, which is not a street-lamp loop under mask 0x0001, and it has no
    // lamp mode.
    ASSERT_TRUE(list.LoadFromBytes(Actions("20 14 03 05 A0 19 30 00 02 20"), 0x0001));
    const std::optional<TTempTheme> temp = list.ToTempTheme(0x0001);
    ASSERT_TRUE(temp);
    EXPECT_TRUE(temp->OnUsed);
    EXPECT_FALSE(temp->OffUsed);
    // Lamp mode 1 is filled in when the list has none.
    EXPECT_EQ(temp->LampsMode, 1);
    EXPECT_FALSE(temp->Saving) << "the saving bit counts only with a lamp mode";
}

// ---- Plan items --------------------------------------------------------------------------------

TEST(PlanItemTest, ListItemsTakeTheirCountAndIgnoreTrailingBytes) {
    TRtu6ActionTable list;
    // An empty payload has no count byte, so it is refused.
    EXPECT_FALSE(LoadPlanItem(list, "", 0));
    // A count of 0 ignores the bytes after it.
    EXPECT_TRUE(LoadPlanItem(list, Actions("00 A0 19"), 0));
    EXPECT_EQ(list.Count(), 0);
    // Only the counted action is read, and the second action's bytes are ignored.
    EXPECT_TRUE(LoadPlanItem(list, Actions("01 A0 19 00 00 02 00 20 23 00 00 02 00"), 0));
    EXPECT_EQ(list.Count(), 1) << "one action counted";
    // Two actions are counted but the second is one byte short, so the load fails and leaves the
    // list empty.
    EXPECT_FALSE(LoadPlanItem(list, Actions("02 A0 19 00 00 02 00 20 23 00 00 02"), 0));
    EXPECT_EQ(list.Count(), 0);
    ASSERT_TRUE(LoadPlanItem(list, Actions("01 A0 19 00 00 02 00"), 0));
    EXPECT_FALSE(LoadPlanItem(list, Actions("02 A0 19 00 00 02 00"), 0)) << "an action missing";
    EXPECT_EQ(list.Count(), 0);
}

class WholeTableTest : public PlanTest {
protected:
    void FillAllLists() {
        // A mask of 0 makes every loop a pairs loop. Each of the three plan lists then holds
        // exactly one on/off pair, which is 12 bytes.
        Station_.SetStreetLampMask(0);
        const TTheme plan = OneLoop(2, {Entry(1, Hm(19, 0), 1, Hm(23, 0))});
        TCustomTheme temporary{kToday, 2, plan};
        TTempTheme temp;
        temp.OnUsed = true;
        temp.OnDateTime = kToday + Hm(20, 0);
        temp.Loops = 0x0004;
        // The ordinary, weekend and third plan lists share one plan. The temporary plan runs two
        // days from today, and the temporary on/off has only a 20:00 switch-on for loop 3.
        ASSERT_TRUE(BuildTimeTable(Station_, plan, plan, plan, temporary, temp, Table_));
    }
};

TEST_F(WholeTableTest, Item49RoundTripAndLayout) {
    FillAllLists();
    const TBytes bytes = Table_.Encode();
    EXPECT_EQ(Hex(bytes.substr(0, 5)), "02 02 02 02 01");
    // Five count bytes come first. Then follow three 12-byte lists, the temporary plan's 8 date
    // bytes and 12 action bytes, and the on/off's 4-byte date and single 6-byte action:
    // 5+36+8+12+4+6 = 71.
    EXPECT_EQ(bytes.size(), 5u + 3 * 12 + 8 + 12 + 4 + 6);

    TRtu6TimeTable back;
    ASSERT_TRUE(back.LoadFromBytes(bytes, 0));
    // Every list is compared in turn with SameAs, so the dates of both temporary lists are
    // compared as well.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(back.List(i).SameAs(Table_.List(i))) << i;
}

TEST_F(WholeTableTest, Item49WithFiveZeroBytesIsFiveEmptyLists) {
    FillAllLists();
    // Five zero counts are a complete item, so every list is emptied and both dates are cleared.
    ASSERT_TRUE(Table_.LoadFromBytes(TBytes(5, '\0'), 0));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Table_.List(i).Count(), 0) << i;
    EXPECT_EQ(Table_.TemporaryPlan().StartDate, 0);
    EXPECT_EQ(Table_.TemporaryOnOff().StartDate, 0);
}

TEST_F(WholeTableTest, Item49StopsAtTheFirstListThatFails) {
    // Ordinary one action, temporary plan count 1 but its dates (or all of it) missing.
    for (const char* bytes : {"01 00 00 01 00 A0 19 00 00 02 00 A0 18 00 00 02 00",
                              "01 00 00 01 01 A0 19 00 00 02 00"}) {
        SCOPED_TRACE(bytes);
        // The ordinary list loads first and keeps its action. Loading then stops at the temporary
        // plan, which stays empty.
        EXPECT_FALSE(Table_.LoadFromBytes(Actions(bytes), 0));
        EXPECT_EQ(Table_.OrdinaryPlan().Count(), 1);
        EXPECT_EQ(Table_.TemporaryPlan().Count(), 0);
    }

    FillAllLists();
    // A reply shorter than the five count bytes is refused before anything is touched, so
    // FillAllLists' two ordinary actions remain.
    EXPECT_FALSE(Table_.LoadFromBytes(Actions("00 00 00 00"), 0)) << "shorter than 5 bytes";
    EXPECT_EQ(Table_.OrdinaryPlan().Count(), 2) << "nothing changed";
}

TEST_F(WholeTableTest, Item50SendsTheTemporaryPlanOnlyWhenCurrent) {
    FillAllLists();
    TRtu6TimeTable sent = Table_;
    // Item 50 carries four counts and no temporary on/off. A current temporary plan adds its 8
    // date bytes and 12 action bytes: 4+36+8+12 = 60.
    const TBytes current = FixedTimerPayload(sent);
    EXPECT_EQ(Hex(current.substr(0, 4)), "02 02 02 02");
    EXPECT_EQ(current.size(), 4u + 3 * 12 + 8 + 12);
    TRtu6TimeTable back;
    ASSERT_TRUE(LoadFixedTimerItem(back, current, 0));
    EXPECT_TRUE(back.TemporaryPlan().SameAs(sent.TemporaryPlan()));

    sent.TemporaryPlan().StartDate = IncDay(kToday, -1);  // started yesterday
    // A temporary plan that started yesterday is not current, so its count is sent as 0 and it
    // adds no bytes, leaving 4+36 = 40.
    EXPECT_FALSE(sent.TemporaryPlan().IsCurrent());
    const TBytes stale = FixedTimerPayload(sent);
    EXPECT_EQ(Hex(stale.substr(0, 4)), "02 02 02 00");
    EXPECT_EQ(stale.size(), 4u + 3 * 12);
    ASSERT_TRUE(LoadFixedTimerItem(back, stale, 0));
    EXPECT_EQ(back.TemporaryPlan().Count(), 0);
    EXPECT_EQ(back.TemporaryOnOff().Count(), 0) << "item 50 leaves the temporary on/off alone";
    // Three bytes cannot even hold the four counts.
    EXPECT_FALSE(LoadFixedTimerItem(back, Actions("00 00 00"), 0));
}

TEST_F(PlanTest, CurrentListsFollowToday) {
    TRtu6CustomActionTable temporary;
    TRtu6TempActionTable temp;
    // An ordinary list is always current, but both temporary lists start out not current.
    EXPECT_TRUE(TRtu6ActionTable().IsCurrent());
    EXPECT_FALSE(temporary.IsCurrent());
    EXPECT_FALSE(temp.IsCurrent());
    // The 20:00 on the start date does not stop either list being current at 10:00 on that day.
    temporary.StartDate = temp.StartDate = kToday + Hm(20, 0);
    EXPECT_FALSE(temporary.IsCurrent()) << "no days";
    temporary.Days = 1;
    EXPECT_TRUE(temporary.IsCurrent());
    EXPECT_TRUE(temp.IsCurrent());
    // Moving the fixture's manual clock to the next day ends both lists.
    Clock_.Clock().Set(IncDay(kToday, 1));
    EXPECT_FALSE(temporary.IsCurrent());
    EXPECT_FALSE(temp.IsCurrent());
}

// ---- Plan equality and loop kinds --------------------------------------------------------------

TEST(ThemeTest, SameThemeComparesWhatTheUserSees) {
    const TTheme base = OneLoop(1, {Entry(0, Hm(1, 0), 1, Hm(23, 0), 1)});
    struct TCase {
        const char* Name;
        void (*Change)(TTheme&);
        bool Same;
    };
    const TCase cases[] = {
        {"unchanged", [](TTheme&) {}, true},
        {"time of mode 0", [](TTheme& t) { t.Loop(1).Entry(1).OnTime = Hm(2, 0); }, true},
        {"fixed time", [](TTheme& t) { t.Loop(1).Entry(1).OffTime = Hm(23, 1); }, false},
        {"mode", [](TTheme& t) { t.Loop(1).Entry(1).OffTimeMode = 2; }, false},
        {"lamp mode", [](TTheme& t) { t.Loop(1).Entry(1).LampsMode = 2; }, false},
        {"saving", [](TTheme& t) { t.Loop(1).Entry(1).Saving = true; }, false},
        {"kind of loop", [](TTheme& t) { t.Loop(1).IsStreetLamp = true; }, false},
        {"unused entry", [](TTheme& t) { t.Loop(1).Entry(4).OnTimeMode = 3; }, false},
        {"no schedule in another loop",
         [](TTheme& t) {
             t.Loop(2).IsStreetLamp = true;
             t.Loop(2).Entry(2) = Entry(1, Hm(3, 0), 1, Hm(4, 0));
         },
         true},
        {"schedule in another loop",
         [](TTheme& t) { t.Loop(2).Entry(1) = Entry(1, Hm(3, 0), 1, Hm(4, 0)); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTheme changed = base;
        c.Change(changed);
        EXPECT_EQ(SameTheme(base, changed), c.Same);
        // Both argument orders are checked, so the comparison must be symmetric.
        EXPECT_EQ(SameTheme(changed, base), c.Same);
    }
    EXPECT_FALSE(IsEmptyTheme(base));
    TTheme empty;
    // An entry 2 used without entry 1 is still no schedule, so the plan counts as empty.
    empty.Loop(3).Entry(2).IsUsed = true;
    EXPECT_TRUE(IsEmptyTheme(empty));
}

TEST(ThemeTest, SetLoopKindKeepsTheFirstEntrysTimes) {
    TOnOffInfo pairs;
    pairs.Entry(1) = Entry(3, Hm(0, 20), 2, Hm(5, 0), 0, true);
    pairs.Entry(2) = Entry(1, Hm(3, 0), 0, 0);

    TOnOffInfo street = pairs;
    // Turning the loop into a street-lamp loop keeps only entry 1 with its times and saving. The
    // lamp mode goes from 0 to 1.
    SetLoopKind(true, street);
    EXPECT_TRUE(street.IsStreetLamp);
    EXPECT_EQ(street.UsedCount(), 1);
    EXPECT_TRUE(SameEntry(street.Entry(1), Entry(3, Hm(0, 20), 2, Hm(5, 0), 1, true)));

    TOnOffInfo back = street;
    // Turning it back into a pairs loop clears the lamp mode to 0.
    SetLoopKind(false, back);
    EXPECT_FALSE(back.IsStreetLamp);
    EXPECT_EQ(back.Entry(1).LampsMode, 0);

    TOnOffInfo same = pairs;
    SetLoopKind(false, same);  // already that kind
    EXPECT_EQ(same.UsedCount(), 2);
    TOnOffInfo unscheduled;
    // This loop has no schedule, since only entry 2 is used, so SetLoopKind changes neither its
    // kind nor its entries.
    unscheduled.Entry(2).IsUsed = true;
    SetLoopKind(true, unscheduled);
    EXPECT_FALSE(unscheduled.IsStreetLamp) << "a loop without schedule keeps its kind";
    EXPECT_TRUE(unscheduled.Entry(2).IsUsed);
}

// ---- Plan status
// ---------------------------------------------------------------------------------

TBytes PlanStatusBytes() {
    // A full item 58 reply. The test that follows maps its fields, and the refusal cases patch
    // single bytes by index.
    return Actions(
        "20 14 03 05 18 30 05 03 02 02 41 "  // clock, week, plan code, perform mode, weekend
        "0C 1A 2B 00 00 00 05 FF 01 06 00 10 12 AB CD "
        "01 02 03 04 05 06 07 "
        "FB 0A");
}

TEST(PlanStatusTest, Item58Fields) {
    TRtu6ThemesCRC status;
    ASSERT_TRUE(status.LoadFromBytes(PlanStatusBytes()));
    EXPECT_EQ(status.RtuClock, EncodeDateTime(2014, 3, 5, 18, 30, 5));
    EXPECT_EQ(status.RtuWeek, 3);
    EXPECT_EQ(status.CurrentThemeId, 1);
    EXPECT_EQ(status.PerformMode, 1);
    EXPECT_TRUE(status.IsWeekendDay(1));
    EXPECT_TRUE(status.IsWeekendDay(7));
    EXPECT_FALSE(status.IsWeekendDay(6));
    EXPECT_EQ(status.Plans[4].Length, 0x12);
    EXPECT_EQ(status.Plans[4].Code, 0xABCD);
    EXPECT_EQ(status.Reserved1, 0x0102);
    EXPECT_EQ(status.Reserved4, 0x0607);
    EXPECT_EQ(status.StdOnCorrection, -5);
    EXPECT_EQ(status.StdOffCorrection, 10);
    // The text reports each plan's length in decimal and its code in lowercase hex, one line per
    // plan, ending without a line break.
    EXPECT_EQ(status.AsText(),
              "普通方案长度:12,校验码:1a2b\r\n"
              "周末方案长度: 0,校验码:0000\r\n"
              "节日方案长度: 5,校验码:ff01\r\n"
              "临时方案长度: 6,校验码:0010\r\n"
              "临时开关灯设置表长度:18,校验码:abcd");

    // CopyTo stamps Updated with this clock time, not with the controller's own clock.
    TScopedManualClock clock(EncodeDateTime(2014, 3, 5, 18, 31, 0));
    TRtu6TimeTable table;
    status.CopyTo(table);
    EXPECT_EQ(table.Updated, EncodeDateTime(2014, 3, 5, 18, 31, 0));
    EXPECT_EQ(table.CurrentDateTime, status.RtuClock);
    EXPECT_EQ(table.RtuWeek, 3);
    EXPECT_EQ(table.CurrentThemeId, 1);
}

TEST(PlanStatusTest, Item58RefusalsClearTheRecord) {
    struct TCase {
        const char* Name;
        // Index of the byte to patch in the reply.
        size_t At;
        int Byte;
    };
    const TCase cases[] = {
        {"no clock", 0, 0x00},  // with the rest of the clock bytes made zero below
        {"clock not BCD", 4, 0xA8}, {"plan code 5", 8, 0x05},
        {"plan code 7", 8, 0x0F},   {"perform mode 5", 9, 0x05},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytes bytes = PlanStatusBytes();
        // For the clock case, all seven clock bytes are cleared before byte 0 is set.
        if (c.At == 0) bytes.replace(0, 7, 7, '\0');
        bytes[c.At] = static_cast<char>(c.Byte);
        TRtu6ThemesCRC status;
        // Status is first loaded from a good reply, so each refusal must visibly reset the clock,
        // theme, perform mode and codes.
        ASSERT_TRUE(status.LoadFromBytes(PlanStatusBytes()));
        EXPECT_FALSE(status.LoadFromBytes(bytes));
        EXPECT_EQ(status.RtuClock, 0);
        EXPECT_EQ(status.CurrentThemeId, kNoTheme);
        EXPECT_EQ(status.PerformMode, 4);
        EXPECT_EQ(status.Plans[0].Code, 0);
    }
    TRtu6ThemesCRC status;
    // The length must be exact, so both one byte short and one byte too many are refused.
    EXPECT_FALSE(status.LoadFromBytes(PlanStatusBytes().substr(1)));
    EXPECT_FALSE(status.LoadFromBytes(PlanStatusBytes() + '\0'));
    EXPECT_TRUE(status.LoadFromBytes("")) << "an empty reply is a cleared record";
}

TEST(PlanStatusTest, PlanCodesAndItem70) {
    const std::pair<int, std::optional<int>> codes[] = {
        {0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, std::nullopt}, {7, std::nullopt}};
    for (const auto& [code, id] : codes) EXPECT_EQ(ThemeIdOfCode(code), id) << code;

    TRtu6ThemesCRC status;
    // The reply must be exactly one byte.
    ASSERT_TRUE(status.LoadCurrentPlanCode(Actions("02")));
    EXPECT_EQ(status.CurrentThemeId, 1);
    EXPECT_FALSE(status.LoadCurrentPlanCode(Actions("05")));
    EXPECT_FALSE(status.LoadCurrentPlanCode(Actions("02 00")));
    EXPECT_FALSE(status.LoadCurrentPlanCode(""));
    // The three refusals before this line all leave the id set by the earlier reply.
    EXPECT_EQ(status.CurrentThemeId, 1) << "a refused reply changes nothing";
    ASSERT_TRUE(status.LoadCurrentPlanCode(Actions("F8")));  // low three bits only
    EXPECT_EQ(status.CurrentThemeId, kNoTheme);
}

// ---- Today's switch-on adjustment
// ----------------------------------------------------------------

struct TAdjustCase {
    const char* Name;
    const char* Bytes;
    bool Ok;
    // The adjustment kind after the load. A refusal resets it to 0.
    int Kind;
    TDateTime Date;
    TDateTime Time;
};

TEST(SomeDaysStdOnTest, DecodingItem81) {
    // The reply has only a month and a day. The expected dates are in the year of this fixed
    // clock.
    TScopedManualClock clock(kToday + Hm(9, 0));
    const TAdjustCase cases[] = {
        {"new time", "03 15 20 18 30", true, 2, EncodeDate(2014, 3, 15), Hm(18, 30)},
        {"earlier by 1:30", "03 15 40 01 30", true, 4, EncodeDate(2014, 3, 15), Hm(1, 30)},
        {"no adjustment", "00 00 00 00 00", true, 0, 0, 0},
        {"kind 0 with other bytes", "03 15 00 99 99", true, 0, EncodeDate(2014, 3, 15), 0},
        {"earlier by 0:30 has hour 0", "03 15 40 00 30", false, 0, 0, 0},
        {"kind 3", "03 15 30 18 30", false, 0, 0, 0},
        {"no date", "02 30 20 18 30", false, 0, 0, 0},
        {"four bytes", "03 15 20 18", false, 0, 0, 0},
        {"six bytes", "03 15 20 18 30 00", false, 0, 0, 0},
    };
    for (const TAdjustCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSomeDaysStdOn record;
        // The record is preloaded, so a refused reply must visibly reset it to five zero bytes and
        // zero fields.
        ASSERT_TRUE(record.LoadFromBytes(Actions("03 15 20 18 30")));
        EXPECT_EQ(record.LoadFromBytes(Actions(c.Bytes)), c.Ok);
        // An accepted record re-encodes to exactly the bytes given.
        EXPECT_EQ(Hex(record.Encode()), c.Ok ? Hex(Actions(c.Bytes)) : "00 00 00 00 00");
        EXPECT_EQ(record.AdjustKind(), c.Kind);
        EXPECT_EQ(record.AdjustDate(), c.Date);
        EXPECT_EQ(record.AdjustTime(), c.Time);
    }
}

TEST(SomeDaysStdOnTest, RecordForTheUsersChoice) {
    TScopedManualClock clock(kToday + Hm(9, 0));
    // The record is dated today, and the seconds of 18:45:50 are dropped.
    EXPECT_EQ(
        Hex(TSomeDaysStdOn::ForChoice(TSomeDaysStdOn::kNewTime, EncodeTime(18, 45, 50)).Encode()),
        "03 05 20 18 45");
    EXPECT_EQ(Hex(TSomeDaysStdOn::ForChoice(TSomeDaysStdOn::kEarlier, Hm(1, 10)).Encode()),
              "03 05 40 01 10");
    // With no adjustment the time is ignored, and the record is all zeros.
    EXPECT_EQ(Hex(TSomeDaysStdOn::ForChoice(TSomeDaysStdOn::kNoAdjustment, Hm(1, 10)).Encode()),
              "00 00 00 00 00");
}

}  // namespace
