// Every readable item: the simulator's reply, read by the PC's reply entry, gives the values
// of the simulator's state. Also the split of long replies into packets.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SimFixture.h"
#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "session/Rtu6Parameters.h"
#include "schedules/ActionTables.h"
#include "schedules/TimeTables.h"
#include "schedules/WorkTable.h"
#include "sim/SimSchedule.h"
#include "sim/StatusGenerator.h"
#include "status/Rtu6Status.h"
#include "support/ControllerFrames.h"

using namespace sim_test;
using testing_frames::Hex;

namespace {

// Shorthand for the PC's current parameter record. The checks below read it after a read has been
// parsed.
TRtu6Parameters& P() {
    return CurrentParameters();
}

// Loop 2 on at 19:00 and off at 23:30, fixed times.
const std::string kEvening = "A0 19 00 00 02 00 20 23 30 00 02 00";

// A state in which every value differs from what a fresh PC record holds.
void FillState(TSimState& s) {
    // The leading byte is the action count and the rest is the action list. kEvening holds two
    // 6-byte actions, so the count is 02. The PlanStatus check compares this first byte with the
    // PC's Length and a Crc16 of the rest with its Code.
    s.Plans[kWeekend] = Hex("02 " + kEvening);
    // The Temporary check expects this entry to give a start date of 5 March 2025, 3 days and 2
    // actions. kNow falls on 5 March, so this plan is the current one (theme 3) in the status
    // checks.
    s.Plans[kTemporary] = Hex("02 20 25 03 05 20 25 03 07 " + kEvening);
    // The TempTimer check expects one action and a start date of 6 March 2025 from this entry.
    s.Plans[kTempOnOff] = Hex("01 20 25 03 06 A0 20 00 00 02 00");
    // ControllerNow() derives the expected controller clock from this offset and the PC's manual
    // clock. The clock checks therefore compare against ControllerNow(), never against kNow.
    s.ClockOffsetSeconds = 95;
    // The PC holds the mode one lower than the simulator. The PerformMode check expects 4 - 1 = 3,
    // and the PlanStatus and Options checks hard-code that 3.
    s.PerformMode = 4;
    s.WeekendDays = 0x41;  // Monday and Sunday
    s.Holidays = Hex("01 01 05 01 10 01 00");
    s.StdOnCorrection = -7;
    s.StdOffCorrection = 12;
    s.SomeDaysStdOn = Hex("03 05 20 18 30");
    s.Longitude = -102.5;
    s.Latitude = 31.25;
    s.TimeZone = -5.5;
    s.OnHourAngle = 0.12;
    s.OffHourAngle = -0.05;
    // The loop and current fields are given distinct values so that a reply mixing up LoopsInUse,
    // LcuLoops and CurrentInUse fails a check.
    s.LoopsInUse = 0x00FF;
    s.LcuLoops = 0x0011;
    s.CurrentInUse = 0x007F;
    s.ICurrentP = 35;
    s.LightControl = 0x8A;
    s.CenterPhoneNumber = "13912345678";
    // Kept apart from kAddress (5), so that a reply putting the controller's own address in place
    // of the center's is caught.
    s.CenterAddress = 9;
    s.RouteAddressMap = Hex("03 07 0B");
    s.CommDevice = 1;
    s.AutoSaveInterval = 3;
    s.WarningMode = 1;
    s.WarningType = 0x1234;
    s.WarningParameters = Hex("31 D2 6E E5");
    // Item 184 expects this byte to decode to restart loop 5 in automatic mode. Item 119 compares
    // only the first byte the PC re-encodes with it.
    s.RestartPowerFlag = 0x12;
    // Two alarms, oldest first. Reading item 114 with 40 must return both in this order, and with
    // 01 only the 0x80 one.
    s.Alarms = {{EncodeDateTime(2025, 3, 4, 19, 45, 0), 0x05},
                {EncodeDateTime(2025, 3, 5, 6, 10, 0), 0x80}};
    s.WattMeterCommand = Hex("02 03 11 22 33 44 55 66");
    // The energy tests expect MeterCount() to follow this. ThreeMetersAnswerInTheOtherLayout
    // raises it to 3.
    s.WattMetersInUse = 2;
    // LampModeMasksReachTheStation expects standard entries 1 and 2 to arrive as masks 1 and 2.
    // The single custom entry numbered 1 must arrive as mask 16.
    s.StandardMasks = Hex("01 FF FF FF FF 02 AA AA AA AA");
    s.CustomMasks = Hex("01 0F 0F 0F 0F");
    s.KeepLcuStatusFlag = 1;
    s.PoleCountInUse = 40;
    s.MaskBitsForAPole = 3;
    s.LampsMaskLength = 12;
    // The PhaseTable check expects Phase(1) to be 2 after this table is read.
    s.LcuPhaseTable = Hex("80 40");
    s.GuardAddressTable = Hex("01 02 FF");
    // The ActiveLamps check expects addresses 1 and 9 to be present and 2 to be absent after this
    // table is read.
    s.OkLampTable = Hex("81 80");
    s.GuardMessages = Hex("01 02 03 04 05 06 07 08 09 0A");
    // Lamp 6 is left out on purpose: the LampStatesAll check expects kNoData for it. The listed
    // request for lamps 7 and 9 must give back only lamp 7, encoded as 01 07 01, because lamp 9
    // has no state here.
    s.LampStates = {{5, 0x03}, {7, 0x01}, {200, 0x00}};
    // Address 3 has no entry, so the LampFaults check expects Fault(3) to be 0.
    s.LampFaults = {{1, 0x0A}, {2, 0x05}, {9, 0x01}};
    // Contains non-ASCII characters, so the version text must survive the reply's encoding and the
    // PC's decoding intact.
    s.VersionInfo = "版本 6.2 sim";
    s.LastStartTime = EncodeDateTime(2025, 3, 3, 8, 15, 30);
}

using TCheck = std::function<void(const TSimState&, TDateTime controllerNow)>;

// One readable item. Name labels the failure trace, Item and Request are passed to Read(), and
// Check compares the PC's decoded data with the simulator state and the controller time.
struct TRead {
    std::string Name;
    int Item;
    TBytes Request;
    TCheck Check;
};

// The PC's decoded action list for a plan slot, as filled by the last plans reply.
const TRtu6ActionTable& Plan(int slot) {
    return CurrentTimeTable().List(slot);
}
// Drops the leading count byte, which leaves the bytes the PC's Encode() must reproduce for that
// slot.
TBytes ListOf(const TSimState& s, int slot) {
    return s.Plans[slot].substr(1);
}

// One entry per readable item, run in this order by EveryReadableItemGivesTheStatesValues. An
// entry with an empty Check, such as item 187, only requires the read to be answered and accepted.
std::vector<TRead> Reads() {
    return {
        {"AllPlans",
         49,
         {},
         [](const TSimState& s, TDateTime) {
             // Every slot from 0 to kPlanSlots - 1 must round-trip byte for byte. The trailing <<
             // k names the failing slot.
             for (int k = 0; k < kPlanSlots; ++k) EXPECT_EQ(Plan(k).Encode(), ListOf(s, k)) << k;
         }},
        {"FixedTimer",
         50,
         {},
         [](const TSimState& s, TDateTime) {
             // The fixed-timer item is checked on slots 0 to 3 only.
             for (int k = 0; k < 4; ++k) EXPECT_EQ(Plan(k).Encode(), ListOf(s, k)) << k;
         }},
        {"TempTimer",
         51,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(Plan(kTempOnOff).Encode(), ListOf(s, kTempOnOff));
             EXPECT_EQ(Plan(kTempOnOff).StartDate, EncodeDate(2025, 3, 6));
         }},
        {"Ordinary",
         52,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(Plan(0).Encode(), ListOf(s, 0)); }},
        {"Weekend",
         53,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(Plan(1).Encode(), ListOf(s, 1)); }},
        {"Holiday",
         54,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(Plan(2).Encode(), ListOf(s, 2)); }},
        {"Temporary",
         55,
         {},
         [](const TSimState&, TDateTime) {
             EXPECT_EQ(Plan(3).StartDate, EncodeDate(2025, 3, 5));
             EXPECT_EQ(Plan(3).Days, 3);
             EXPECT_EQ(Plan(3).Count(), 2);
         }},
        {"StdOnCorrection",
         56,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(CurrentPlanStatus().StdOnCorrection, s.StdOnCorrection);
         }},
        {"StdOffCorrection",
         57,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(CurrentPlanStatus().StdOffCorrection, s.StdOffCorrection);
         }},
        {"PlanStatus",
         58,
         {},
         [](const TSimState& s, TDateTime now) {
             const TRtu6ThemesCRC& st = CurrentPlanStatus();
             // Clocks are compared as text, which avoids exact floating-point TDateTime
             // comparison.
             EXPECT_EQ(DateTimeToText(st.RtuClock), DateTimeToText(now));
             // The weekday is computed from the controller time, not from the PC's clock.
             EXPECT_EQ(st.RtuWeek, IsoDayOfWeek(now));
             EXPECT_EQ(st.CurrentThemeId, 3);  // the temporary plan covers today
             EXPECT_EQ(st.PerformMode, 3);
             EXPECT_EQ(st.WeekendDays, s.WeekendDays);
             for (int k = 0; k < kPlanSlots; ++k) {
                 // Code is the Crc16 of the list without its count byte, and Length is that count
                 // byte.
                 EXPECT_EQ(st.Plans[k].Code, Crc16(ListOf(s, k))) << k;
                 EXPECT_EQ(st.Plans[k].Length, ByteAt(s.Plans[k], 0)) << k;
             }
             EXPECT_EQ(st.StdOnCorrection, s.StdOnCorrection);
             EXPECT_EQ(st.StdOffCorrection, s.StdOffCorrection);
         }},
        {"WorkTable",
         59,
         {},
         [](const TSimState& s, TDateTime now) {
             const TSimSchedule schedule(s, now);
             // On 5 March the temporary plan applies, and it holds kEvening. The work table
             // therefore has two entries: loop 2 (0x0002) switched on at 19:00, and no loops
             // (0x0000) in the 23:30 entry.
             ASSERT_EQ(CurrentWorkTable().Count(), 2);
             EXPECT_EQ(CurrentWorkTable().Get(1)->TimeOfDay(), EncodeTime(19, 0, 0));
             EXPECT_EQ(CurrentWorkTable().Get(1)->GetLoops(), 0x0002);
             EXPECT_EQ(CurrentWorkTable().Get(2)->GetLoops(), 0x0000);
         }},
        {"PerformMode",
         65,
         {},
         [](const TSimState& s, TDateTime) {
             // The simulator's 4 is read back as 3 (see FillState).
             EXPECT_EQ(CurrentPlanStatus().PerformMode, s.PerformMode - 1);
         }},
        {"WeekendDays",
         66,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(CurrentPlanStatus().WeekendDays, s.WeekendDays);
         }},
        {"Holidays",
         67,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().Holidays.Encode(), s.Holidays); }},
        {"CurrentPlan",
         70,
         {},
         [](const TSimState&, TDateTime) { EXPECT_EQ(CurrentPlanStatus().CurrentThemeId, 3); }},
        {"LampStatesAll", 71, Hex("01 00"),
         [](const TSimState&, TDateTime) {
             // With request 01 00 the reply carries every lamp in the state. Each address reads
             // back its own status byte.
             EXPECT_EQ(P().LcuStatus.LampStatus(5), 0x03);
             EXPECT_EQ(P().LcuStatus.LampStatus(7), 0x01);
             EXPECT_EQ(P().LcuStatus.LampStatus(200), 0x00);
             // An address the reply did not mention must read as kNoData, not 0.
             EXPECT_EQ(P().LcuStatus.LampStatus(6), TRtu6LCUStatus::kNoData);
         }},
        {"LampStatesListed", 71, Hex("02 07 09"),
         [](const TSimState&, TDateTime) { EXPECT_EQ(P().LcuStatus.Encode(), Hex("01 07 01")); }},
        {"PhaseTable",
         72,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().LcuPhaseTable.Encode(), s.LcuPhaseTable);
             // Expected from the 80 40 table set in FillState.
             EXPECT_EQ(P().LcuPhaseTable.Phase(1), 2);
         }},
        {"GuardAddresses",
         73,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().GuardAddressTable.Encode(), s.GuardAddressTable);
         }},
        {"ActiveLamps",
         80,
         {},
         [](const TSimState&, TDateTime) {
             EXPECT_TRUE(P().OkLampAddressTable.Contains(1));
             EXPECT_TRUE(P().OkLampAddressTable.Contains(9));
             EXPECT_FALSE(P().OkLampAddressTable.Contains(2));
         }},
        {"SomeDaysStdOn", 81, "03-05",
         [](const TSimState& s, TDateTime) {
             // This request is the text 03-05 rather than Hex bytes. The whole SomeDaysStdOn table
             // of the state must still come back.
             EXPECT_EQ(P().SomeDaysStdOn.Encode(), s.SomeDaysStdOn);
         }},
        {"Clock",
         82,
         {},
         [](const TSimState&, TDateTime now) {
             EXPECT_EQ(DateTimeToText(CurrentPlanStatus().RtuClock), DateTimeToText(now));
             // ControllerNow() is kNow (a Wednesday, 21:00) moved by the 95-second offset. That is
             // still Wednesday, so the ISO weekday is 3.
             EXPECT_EQ(CurrentPlanStatus().RtuWeek, 3);
         }},
        {"LampFaults",
         83,
         {},
         [](const TSimState&, TDateTime) {
             EXPECT_EQ(P().TimeOutLampAddressTable.Fault(1), 0x0A);
             EXPECT_EQ(P().TimeOutLampAddressTable.Fault(2), 0x05);
             EXPECT_EQ(P().TimeOutLampAddressTable.Fault(9), 0x01);
             // Address 3 is absent from LampFaults, so 0 is expected.
             EXPECT_EQ(P().TimeOutLampAddressTable.Fault(3), 0);
         }},
        {"LightControl",
         97,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().LightControl, s.LightControl); }},
        {"CenterPhone",
         98,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().CenterPhoneNumber, s.CenterPhoneNumber);
         }},
        {"Alarms", 114, Hex("40"),
         [](const TSimState& s, TDateTime) {
             const TRtu6Status& st = CurrentStatus();
             // With request 40 both stored alarms come back, in state order. Alarm(1) is the 4
             // March one with kinds 0x05.
             ASSERT_EQ(st.AlarmCount(), 2);
             EXPECT_EQ(st.Alarm(1)->Kinds, 0x05);
             EXPECT_EQ(st.Alarm(1)->Time, s.Alarms[0].Time);
             EXPECT_EQ(st.Alarm(2)->Time, s.Alarms[1].Time);
         }},
        {"LatestAlarm", 114, Hex("01"),
         [](const TSimState&, TDateTime) {
             // With request 01 only the most recent alarm comes back: the 5 March one with kinds
             // 0x80.
             ASSERT_EQ(CurrentStatus().AlarmCount(), 1);
             EXPECT_EQ(CurrentStatus().Alarm(1)->Kinds, 0x80);
         }},
        {"GuardMessages",
         117,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().GuardMessages.Encode(), s.GuardMessages);
         }},
        {"Options",
         118,
         {},
         [](const TSimState& s, TDateTime now) {
             // Item 118 bundles plan status, position, time zone, corrections and holiday data.
             // Each part is checked against the same state as its single item.
             EXPECT_EQ(CurrentPlanStatus().PerformMode, 3);
             EXPECT_EQ(CurrentPlanStatus().WeekendDays, s.WeekendDays);
             EXPECT_EQ(DateTimeToText(CurrentPlanStatus().RtuClock), DateTimeToText(now));
             EXPECT_DOUBLE_EQ(P().Longitude, s.Longitude);
             EXPECT_DOUBLE_EQ(P().Latitude, s.Latitude);
             EXPECT_DOUBLE_EQ(P().TimeZone, s.TimeZone);
             EXPECT_EQ(CurrentPlanStatus().StdOnCorrection, s.StdOnCorrection);
             EXPECT_EQ(CurrentPlanStatus().StdOffCorrection, s.StdOffCorrection);
             EXPECT_EQ(P().SomeDaysStdOn.Encode(), s.SomeDaysStdOn);
             EXPECT_EQ(P().Holidays.Encode(), s.Holidays);
         }},
        {"AdvancedOptions",
         119,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().LoopsInUse, s.LoopsInUse);
             EXPECT_EQ(P().LcuLoops, s.LcuLoops);
             EXPECT_EQ(P().KeepLcuStatusFlag, s.KeepLcuStatusFlag);
             EXPECT_EQ(P().AutoSaveInterval, s.AutoSaveInterval);
             EXPECT_EQ(P().WarningMode, s.WarningMode);
             EXPECT_EQ(P().LightControl, s.LightControl);
             EXPECT_EQ(P().WarningParameters.Encode(), s.WarningParameters);
             // Only the first byte is compared. It is cast to char because Encode() returns a byte
             // string.
             EXPECT_EQ(P().RestartPowerFlag.Encode()[0], static_cast<char>(s.RestartPowerFlag));
             EXPECT_EQ(P().CenterPhoneNumber, s.CenterPhoneNumber);
             EXPECT_EQ(P().CenterAddress, s.CenterAddress);
             EXPECT_EQ(P().RouteAddressMap, s.RouteAddressMap);
         }},
        {"Version",
         144,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().VersionInfo, s.VersionInfo); }},
        {"LastStart",
         152,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().LastStartTime, s.LastStartTime); }},
        {"Address",
         160,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().RtuAddress, s.Address); }},
        {"CenterAddress",
         161,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().CenterAddress, s.CenterAddress); }},
        {"RouteMap",
         162,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().RouteAddressMap, s.RouteAddressMap); }},
        {"CommDevice",
         163,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().CommFormat, s.CommDevice); }},
        {"WarningMode",
         164,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().WarningMode, s.WarningMode); }},
        {"WarningType",
         165,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().WarningType, s.WarningType); }},
        {"LoopsInUse",
         166,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().LoopsInUse, s.LoopsInUse); }},
        {"LcuLoops",
         167,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().LcuLoops, s.LcuLoops); }},
        {"Longitude",
         168,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_DOUBLE_EQ(P().Longitude, s.Longitude); }},
        {"Latitude",
         169,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_DOUBLE_EQ(P().Latitude, s.Latitude); }},
        {"MeterCommand",
         170,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().WattMeterCommand, s.WattMeterCommand);
         }},
        {"KeepLcuStatus",
         171,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().KeepLcuStatusFlag, s.KeepLcuStatusFlag);
         }},
        {"PoleCount",
         172,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().PoleCountInUse, s.PoleCountInUse); }},
        {"MaskBits",
         173,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().MaskBitsForAPole, s.MaskBitsForAPole);
         }},
        {"MaskLength",
         174,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().LampsMaskLength, s.LampsMaskLength); }},
        {"OnHourAngle",
         175,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_DOUBLE_EQ(P().OnHourAngle, s.OnHourAngle); }},
        {"OffHourAngle",
         176,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_DOUBLE_EQ(P().OffHourAngle, s.OffHourAngle); }},
        {"MetersInUse",
         177,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().WattMetersInUse, s.WattMetersInUse); }},
        {"TimeZone",
         180,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_DOUBLE_EQ(P().TimeZone, s.TimeZone); }},
        {"AutoSave",
         182,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().AutoSaveInterval, s.AutoSaveInterval);
         }},
        {"WarningParameters",
         183,
         {},
         [](const TSimState& s, TDateTime) {
             EXPECT_EQ(P().WarningParameters.Encode(), s.WarningParameters);
         }},
        {"RestartPower",
         184,
         {},
         [](const TSimState&, TDateTime) {
             // Both values are decoded from the 0x12 byte set in FillState.
             EXPECT_EQ(P().RestartPowerFlag.RestartLoop(), 5);
             EXPECT_EQ(P().RestartPowerFlag.RestartMode(), TRtu6RestartPowerFlag::kAutomatic);
         }},
        {"CurrentInUse",
         186,
         {},
         [](const TSimState& s, TDateTime) { EXPECT_EQ(P().CurrentInUse, s.CurrentInUse); }},
        {"CurrentChangeRate", 187, {}, [](const TSimState&, TDateTime) {}},
    };
}

// The base constructor sets State_ to TSimState::Defaults with the address 5 first. FillState then
// overwrites most fields, so this order matters: reversed, Defaults would undo the fill. The
// address is not touched by FillState and stays kAddress.
class ReadReplies : public SimFixture {
protected:
    ReadReplies() { FillState(State_); }
};

TEST_P(ReadReplies, EveryReadableItemGivesTheStatesValues) {
    for (const TRead& read : Reads()) {
        SCOPED_TRACE(read.Name);
        ClearCurrentData();
        // Read() is true only when at least one reply came and the session accepted every one.
        // ASSERT ends the test at the first failing item, so the items after it are not checked.
        ASSERT_TRUE(Read(read.Item, read.Request));
        // ControllerNow() is taken from the same state the reply was built from, so clock checks
        // see the controller's time.
        read.Check(State_, ControllerNow());
    }
}

TEST_P(ReadReplies, LampModeMasksReachTheStation) {
    // Both mask items must be read before the station's mask table holds standard and custom
    // entries together.
    ASSERT_TRUE(Read(Item::FixedLampsModes));
    ASSERT_TRUE(Read(Item::CustomLampsModes));
    const TLampsMask& masks = Pc_.Station().LampsMask();
    EXPECT_EQ(masks.Mask(1), Hex("FF FF FF FF"));
    EXPECT_EQ(masks.Mask(2), Hex("AA AA AA AA"));
    // Custom entry 1 is stored as mask 16, after the standard numbers.
    EXPECT_EQ(masks.Mask(16), Hex("0F 0F 0F 0F"));
}

// The flag items hold nothing to read: a controller does not answer.
TEST_P(ReadReplies, FlagItemsAreNotAnswered) {
    // Each flag item must produce no reply frame at all. The trailing << item names the one that
    // did.
    for (int item : {Item::ResetFlag, Item::ClearFlag, Item::StopFlag, Item::RestartPowerData})
        EXPECT_TRUE(ReplyTo(Session().BuildReadFrame(item, {})).empty()) << item;
}

TEST_P(ReadReplies, RequestsForAnotherControllerOrWithABadCrcAreNotAnswered) {
    TBytes request = Session().BuildReadFrame(Item::RtuClock, {});
    // First shows that this exact request is answered. The empty replies that follow can then only
    // come from the changed address or the altered byte.
    ASSERT_FALSE(ReplyTo(request).empty());
    // The request was built for address 5. Moving the simulator to 6 makes it a request for
    // another controller.
    State_.Address = 6;
    EXPECT_TRUE(ReplyTo(request).empty());
    State_.Address = kAddress;
    // Restores the address, then flips the lowest bit of the request's last byte, which this test
    // treats as the CRC.
    request.back() = static_cast<char>(request.back() ^ 1);
    EXPECT_TRUE(ReplyTo(request).empty());
}

// The status items: what the PC decodes is what the generator made of the state at that time.
TEST_P(ReadReplies, LoopStatusShowsTheLoopsThePlanSwitchedOn) {
    ASSERT_TRUE(Read(Item::LoopStatus));
    const TRtu6Status& st = CurrentStatus();
    // 21:01 on the temporary plan's first day: loop 2 is on.
    EXPECT_EQ(st.OutputState(), 0x0002);
    EXPECT_EQ(st.InputState(), 0x0002);
    EXPECT_NEAR(st.VoltageA(), 220, 3);
    EXPECT_NEAR(st.VoltageC(), 220, 3);
    // Three currents per loop, so loop n owns indices 3n-2 to 3n. With only loop 2 on, exactly 4,
    // 5 and 6 are non-zero.
    for (int k = 1; k <= 24; ++k) EXPECT_EQ(st.Current(k) > 0, k >= 4 && k <= 6) << k;
    EXPECT_NEAR(st.Current(4), 2.2, 0.1);  // loop 2, phase A
    EXPECT_EQ(st.LightLevel(), 25);        // light meter in use, after dark
    EXPECT_EQ(st.LcuStatusBytes(), Hex("02 03 00 00"));
    // Only the acceptance of the timer report is checked.
    EXPECT_TRUE(Read(Item::TimerReport));
}

TEST_P(ReadReplies, MeterReadingsGrowWithTime) {
    ASSERT_TRUE(Read(Item::Energy));
    const double first = CurrentStatus().Energy(1);
    // Built after the read from the same state and controller time, so its MeterReading values are
    // what the reply should carry, within 0.006.
    const TStatusGenerator status(State_, ControllerNow());
    EXPECT_EQ(CurrentStatus().MeterCount(), 2);
    EXPECT_NEAR(first, status.MeterReading(1), 0.006);
    EXPECT_NEAR(CurrentStatus().Energy(2), status.MeterReading(2), 0.006);
    // Moves the controller clock one hour ahead without touching the PC's manual clock. Meter 1 is
    // then expected to have grown by 2.0 in that hour.
    State_.ClockOffsetSeconds += 3600;
    ASSERT_TRUE(Read(Item::Energy));
    EXPECT_NEAR(CurrentStatus().Energy(1) - first, 2.0, 0.01);
}

TEST_P(ReadReplies, ThreeMetersAnswerInTheOtherLayout) {
    State_.WattMetersInUse = 3;
    // Each of the three meters gets its own base reading before the read.
    State_.MeterBase = {10, 20, 30};
    ASSERT_TRUE(Read(Item::Energy));
    const TStatusGenerator status(State_, ControllerNow());
    ASSERT_EQ(CurrentStatus().MeterCount(), 3);
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(CurrentStatus().Energy(k), status.MeterReading(k), 0.006) << k;
}

TEST_P(ReadReplies, HistoryEndsAtTheRequestedMoment) {
    // Ten records up to 05 March 20:00.
    ASSERT_TRUE(Read(Item::History, Hex("03 05 20 00 0A")));
    const TRtu6StatusList& history = CurrentStatus().History;
    ASSERT_EQ(history.Count(), 10);
    EXPECT_EQ(history.Get(10).Time, EncodeDateTime(2025, 3, 5, 20, 0, 0));
    // Ten records ending at 20:00 span nine intervals. The first at 17:45 gives 135 minutes / 9 =
    // 15 minutes between records.
    EXPECT_EQ(history.Get(1).Time, EncodeDateTime(2025, 3, 5, 17, 45, 0));
    EXPECT_NEAR(history.Get(10).Voltage[0], 220, 3);
    EXPECT_GT(history.Get(10).Current[0], 0);  // loop 2 on
    // 17:45 is before the 19:00 switch-on of loop 2, so its current is 0, while the 20:00 record
    // shows current.
    EXPECT_EQ(history.Get(1).Current[0], 0);   // before 19:00 nothing is on
    // An all-zero moment with a count of 3. Only the number of records is checked.
    ASSERT_TRUE(Read(Item::History, Hex("00 00 00 00 03")));
    EXPECT_EQ(CurrentStatus().History.Count(), 3);
}

// Long replies go in packets of the link's size; the PC joins them.
TEST_P(ReadReplies, LongRepliesAreSplitIntoPacketsThePcJoins) {
    std::string actions;
    // Two actions per loop for loops 1 to 7. The on time is 18:0n and the off time 23:0n, with
    // loop mask 1 << (n - 1), from 0x01 for loop 1 to 0x40 for loop 7. Each action is 6 bytes, so
    // the list is 14 × 6 = 84 bytes.
    for (int loop = 1; loop <= 7; ++loop) {
        const TBytes loops(1, static_cast<char>(1 << (loop - 1)));
        actions += Hex("A0 18 0" + std::to_string(loop) + " 00") + loops + TBytes(1, '\0');
        actions += Hex("20 23 0" + std::to_string(loop) + " 00") + loops + TBytes(1, '\0');
    }
    // Count byte 14 before each list. The temporary and temp on/off slots keep their FillState
    // contents.
    for (int slot : {kOrdinary, kWeekend, kHoliday}) State_.Plans[slot] = TBytes(1, 14) + actions;
    const std::vector<TBytes> replies = ReplyTo(Session().BuildReadFrame(Item::AllPlans, {}));
    // The packet data size depends on the link kind, so the expected packet count differs between
    // the two parameter values.
    const size_t size = static_cast<size_t>(Frame::PacketDataSize(Stamped()));
    // 8 + 6 * 2 and 4 + 6 are the temporary plan (dates and two actions) and the temp on/off plan
    // (date and one action). With 84-byte lists the total is 5 + 252 + 8 + 12 + 4 + 6 = 287. The
    // packet count is that total divided by the size, rounded up.
    const size_t total = 5 + 3 * actions.size() + 8 + 6 * 2 + 4 + 6;
    ASSERT_EQ(replies.size(), (total + size - 1) / size);
    for (size_t i = 0; i < replies.size(); ++i) {
        int n = 0, k = 0;
        // Every packet must carry the total packet count n and its own 1-based index k.
        ASSERT_TRUE(Session().GetPacketNumbers(replies[i], n, k));
        EXPECT_EQ(n, static_cast<int>(replies.size()));
        EXPECT_EQ(k, static_cast<int>(i) + 1);
        // The packets are parsed in order. The PC joins them, and only then do the plan counts
        // below hold.
        EXPECT_TRUE(Session().ParseReply(replies[i]));
    }
    for (int slot : {kOrdinary, kWeekend, kHoliday}) EXPECT_EQ(Plan(slot).Count(), 14);
    EXPECT_EQ(Plan(kTemporary).Count(), 2);
}

// A raised alarm reaches the PC of its own accord as a report, and stays in the list a read
// gives back.
TEST_P(ReadReplies, ARaisedAlarmIsReportedAndKept) {
    // Raising an alarm returns a report without any request; exactly one frame is expected.
    const std::vector<TBytes> report = Handler_.RaiseAlarm(0x04);
    ASSERT_EQ(report.size(), 1u);
    ASSERT_TRUE(Session().ParseReply(report[0]));
    const TRtu6Status& status = CurrentStatus();
    EXPECT_TRUE(status.IsAlarmReport);
    ASSERT_EQ(status.AlarmCount(), 1);
    EXPECT_EQ(status.Alarm(1)->Kinds, 0x04);
    // The controller keeps the minute of the alarm.
    EXPECT_EQ(DateTimeToText(status.Alarm(1)->Time),
              FormatDateTime("yyyy-mm-dd hh:nn:00", ControllerNow()));

    // status is a reference to CurrentStatus(), so after this read it shows the read's data and no
    // longer the report.
    ASSERT_TRUE(Read(Item::Alarms, Hex("40")));
    EXPECT_FALSE(status.IsAlarmReport);
    // The raised alarm was appended to the state's alarm list, so the read gives back the two
    // filled alarms plus this one. It comes last.
    EXPECT_EQ(status.AlarmCount(), static_cast<int>(State_.Alarms.size()));
    EXPECT_EQ(status.Alarm(status.AlarmCount())->Kinds, 0x04);
}

// Runs every test once per link kind. true gives the SMS link with time stamps, and StampName
// names the runs WithTimeStamp and WithoutTimeStamp.
INSTANTIATE_TEST_SUITE_P(Links, ReadReplies, testing::Bool(), StampName);

}  // namespace
