// Plans made into each station's own item 50, the check codes that prove them (held against
// what the simulated controller reports for the same payload), and the decoded values of the
// status and energy reads.

#include <gtest/gtest.h>

#include "fleet/FleetCommand.h"
#include "fleet/FleetJob.h"
#include "fleet/FleetPlans.h"
#include "protocol/Catalogue.h"
#include "schedules/TimeTables.h"
#include "schedules/WorkingThemes.h"
#include "sim/ItemHandler.h"
#include "sim/StatusGenerator.h"
#include "stations/Station6Class.h"
#include "support/ControllerFrames.h"

using testing_frames::Hex;

namespace {

// Builds a used switching entry that turns on at onHour:00 and off at offHour:30, so Entry(18, 6)
// runs from 18:00 to 06:30; lampsMode stays 0 unless given.
TOnceOnOffInfo Entry(int onHour, int offHour, int lampsMode = 0) {
    TOnceOnOffInfo entry;
    entry.IsUsed = true;
    entry.OnTime = EncodeTime(onHour, 0, 0);
    entry.OffTime = EncodeTime(offHour, 30, 0);
    entry.LampsMode = lampsMode;
    return entry;
}

// Loops 1 and 2 switched on in the evening and off in the morning, as plain loops; the
// stations' street-lamp loops turn them into street-lamp schedules.
TTheme EveningPlan() {
    TTheme theme;
    theme.Loop(1).Entry(1) = Entry(18, 6);
    theme.Loop(2).Entry(1) = Entry(19, 5);
    return theme;
}

// LoopsMask holds one bit per street-lamp loop (bit 0 is loop 1); the name is built from the mask,
// so mask 3 gives "柜3".
TStoredStation StationWithLoops(std::uint16_t streetLampLoops) {
    TStoredStation station;
    station.Name = "柜" + std::to_string(streetLampLoops);
    station.RtuAddress = 1;
    station.LoopsMask = streetLampLoops;
    return station;
}

// A failed build fails the current test with the builder's error text, then yields empty bytes so
// the caller can go on.
TBytes PayloadFor(const TFleetPlans& plans, std::uint16_t streetLampLoops) {
    std::string error;
    const auto payload = FleetPlansPayload(plans, StationWithLoops(streetLampLoops), error);
    EXPECT_TRUE(payload) << error;
    return payload.value_or(TBytes());
}

// What the simulated controller reports in item 58 after taking `item50`.
std::optional<TBytes> ControllerPlanStatus(const TBytes& item50) {
    // Starts from the simulator's default state, so nothing from an earlier case carries over; a
    // rejected item-50 write gives nullopt rather than a status.
    TSimState state = TSimState::Defaults(Now());
    if (!TItemHandler::ApplyWrite(state, Item::FixedTimer, item50, Now())) return std::nullopt;
    const TItemHandler controller(state, true);
    return controller.ReadData(Item::RtuTime, {});
}

// The payload is loaded back with the same mask it was built for; the ordinary and weekend lists
// must match the sent plans after the mask's loop kinds are applied, and the untouched holiday and
// temporary plans must come back empty.
TEST(FleetPlans, EachStationGetsThePlansWithItsOwnLoopKinds) {
    TFleetPlans plans;
    plans.Ordinary = EveningPlan();
    plans.Weekend.Loop(2).Entry(1) = Entry(20, 4);
    // With 0x0000 both evening loops are plain, with 0x0001 loop 1 is a street-lamp loop, and with
    // 0x0003 loops 1 and 2 both are.
    for (const std::uint16_t mask : {0x0000, 0x0001, 0x0003}) {
        SCOPED_TRACE(mask);
        const TBytes payload = PayloadFor(plans, mask);
        TRtu6TimeTable read;
        ASSERT_TRUE(LoadFixedTimerItem(read, payload, mask));
        for (const auto& [sent, list] : {std::pair{plans.Ordinary, &read.OrdinaryPlan()},
                                         {plans.Weekend, &read.WeekendPlan()}}) {
            TTheme expected = sent;
            ApplyLoopKinds(expected, mask);
            const std::optional<TTheme> back = list->ToTheme(mask);
            ASSERT_TRUE(back);
            EXPECT_TRUE(SameTheme(*back, expected));
            EXPECT_EQ(back->Loop(1).IsStreetLamp, (mask & 1) != 0);
        }
        EXPECT_EQ(read.HolidayPlan().Count(), 0);
        EXPECT_EQ(read.TemporaryPlan().Count(), 0);
    }
    // The loop kinds are part of the bytes, so the same plans make different payloads for
    // different masks.
    EXPECT_NE(PayloadFor(plans, 0x0000), PayloadFor(plans, 0x0001));
}

TEST(FleetPlans, PlansThatMakeNoListsForAStationSayWhy) {
    // A street-lamp schedule without a lamp mode is no action on a street-lamp loop; on a
    // plain loop it is an ordinary switching.
    TFleetPlans noLampMode;
    noLampMode.Ordinary.Loop(3).IsStreetLamp = true;
    noLampMode.Ordinary.Loop(3).Entry(1) = Entry(18, 6, 0);
    // Sixteen loops switched at sixteen different times: more than a list holds.
    TFleetPlans tooMany;
    // Each loop gets on hour loop % 12 + 12 and off hour loop % 6, so loop 5 runs from 17:00 to
    // 05:30.
    for (int loop = 1; loop <= kThemeLoops; ++loop)
        tooMany.Ordinary.Loop(loop).Entry(1) = Entry(loop % 12 + 12, loop % 6);

    // Plans is a reference to the locals above, which outlive the loop over the cases.
    struct Case {
        const char* What;
        const TFleetPlans& Plans;
        std::uint16_t Mask;
        bool Made;
    };
    // Mask 0x0004 makes loop 3 a street-lamp loop, while 0x0001 leaves loop 3 plain; an error text
    // must be present exactly when no payload is made.
    for (const Case& c : {Case{"lamp mode 0, street-lamp loop", noLampMode, 0x0004, false},
                          Case{"lamp mode 0, plain loop", noLampMode, 0x0001, true},
                          Case{"too many switchings", tooMany, 0x0000, false}}) {
        std::string error;
        const auto payload = FleetPlansPayload(c.Plans, StationWithLoops(c.Mask), error);
        EXPECT_EQ(payload.has_value(), c.Made) << c.What;
        EXPECT_EQ(error.empty(), c.Made) << c.What << ": " << error;
    }
}

TEST(FleetPlans, ChecksOfAPayloadAreThoseTheControllerHoldingItReports) {
    TFleetPlans plans;
    plans.Ordinary = EveningPlan();
    plans.Holiday.Loop(5).Entry(1) = Entry(17, 7);
    // The temporary plan starts on today's date and reuses the evening entries, so its list is not
    // empty.
    plans.Temporary = {DateOf(Now()), 3, EveningPlan()};
    const TBytes full = PayloadFor(plans, 0x0002);
    // The byte at offset 3 is the temporary list's count; the cut-short cases in the next test
    // show its dates follow the lists.
    ASSERT_GT(ByteAt(full, 3), 0) << "the temporary plan goes with its dates";
    // Four zero bytes are four empty lists, the smallest item 50 the controller accepts.
    const TBytes payloads[] = {full, PayloadFor(plans, 0x0000), PayloadFor(TFleetPlans(), 0x0001),
                               Hex("00 00 00 00")};
    // For each payload, the checks computed from its own bytes must equal the ones the simulated
    // controller reports after storing it.
    for (const TBytes& payload : payloads) {
        SCOPED_TRACE(testing_frames::HexOf(payload));
        const auto status = ControllerPlanStatus(payload);
        ASSERT_TRUE(status);
        const auto reported = PlanChecksOfStatus(*status);
        ASSERT_TRUE(reported);
        EXPECT_EQ(PlanChecksOfPayload(payload), reported);
    }
    const auto checks = PlanChecksOfPayload(full);
    ASSERT_TRUE(checks);
    // The first check's length is the entry count in byte 0, and its list holds the evening
    // entries while the second list is empty, so their codes differ.
    EXPECT_EQ((*checks)[0].Length, ByteAt(full, 0));
    EXPECT_NE((*checks)[0].Code, (*checks)[1].Code);

    // A controller holding other plans does not prove the write; one holding these does.
    const TFleetCommand write = MakeFleetPlansCommand(std::make_shared<TFleetPlans>(plans));
    // The write is proved by reading item RtuTime, which carries the plan status.
    EXPECT_EQ(ReadBackItem(write), Item::RtuTime);
    const TBytes other = PayloadFor(plans, 0x0000);
    // Only a status reported for the same payload proves the write; the status for the mask-0
    // payload, or two bytes that do not decode, do not.
    EXPECT_TRUE(ProvesWrite(write, full, *ControllerPlanStatus(full), Now()));
    EXPECT_FALSE(ProvesWrite(write, full, *ControllerPlanStatus(other), Now()));
    EXPECT_FALSE(ProvesWrite(write, full, Hex("01 02"), Now()));
    // The value shows one count:code pair per list; four empty lists give four zero pairs.
    EXPECT_EQ(ReadValue(write, *ControllerPlanStatus(Hex("00 00 00 00")), Now()),
              "0:0000 0:0000 0:0000 0:0000");
}

TEST(FleetPlans, APayloadThatIsNoItem50HasNoChecks) {
    // Too short, a count above what a list holds, lists cut short (the temporary plan's
    // dates missing), bytes left over.
    for (const char* hex : {"", "00 00 00", "10 00 00 00", "01 00 00 00 11 22 33",
                            "00 00 00 01 11 22 33 44 55 66", "00 00 00 00 FF"})
        EXPECT_FALSE(PlanChecksOfPayload(Hex(hex))) << hex;
    // Neither an empty status nor a seven-byte one decodes into plan checks.
    EXPECT_FALSE(PlanChecksOfStatus(TBytes()));
    EXPECT_FALSE(PlanChecksOfStatus(Hex("20 26 12 13 20 00 00")));
}

TEST(FleetReadValue, EnergyAndStatusAreDecoded) {
    // A fixed PC time keeps the decoded values the same on every run.
    const TDateTime pc = EncodeDateTime(2026, 12, 13, 20, 0, 0);
    std::string error;
    const TFleetCommand energy = *MakeFleetCommand("energy", {}, error);
    const TFleetCommand status = *MakeFleetCommand("status", {}, error);
    const TStation6Test station;

    // Builds energy data as a meter count byte, a reply-size byte taken from a sample reply, then
    // one reply per meter; a meter without a reading gets a zero block of the same size, which
    // decodes as 无读数.
    const auto meters = [](bool layout2007, std::vector<std::optional<double>> readings) {
        const TBytes sample = TStatusGenerator::MeterReply(1, 0, layout2007);
        TBytes data;
        data += static_cast<char>(readings.size());
        data += static_cast<char>(sample.size());
        for (size_t k = 0; k < readings.size(); ++k)
            data += readings[k] ? TStatusGenerator::MeterReply(static_cast<int>(k + 1),
                                                               *readings[k], layout2007)
                                : TBytes(sample.size(), '\0');
        return data;
    };
    // Builds status data from big-endian words: the on-loop mask twice, a door byte, an all-ones
    // word, a zero lamp count, the channel count, then three voltages, with the remaining channels
    // zero.
    const auto loopStatus = [](std::uint16_t on, bool door, double a, double b, double c) {
        TBytes data;
        const auto word = [&data](int v) {
            data += static_cast<char>(v >> 8);
            data += static_cast<char>(v & 0xFF);
        };
        word(on);
        word(on);
        data += static_cast<char>(door ? 1 : 0);
        word(0xFFFF);
        data += '\0';  // no lamp bytes
        data += static_cast<char>(TStatusGenerator::kChannels);
        for (double volts : {a, b, c}) word(TStatusGenerator::VoltageRaw(volts));
        for (int k = 3; k < TStatusGenerator::kChannels; ++k) word(0);
        return data;
    };

    struct Case {
        const char* What;
        const TFleetCommand& Command;
        TBytes Data;
        std::string Value;
    };
    // Data that does not fit the expected layout, such as a wrong size or a status that is too
    // short, is shown as its plain hex digits; loop numbers follow the mask bits, so 0x0005 reads
    // as loops 1 and 3, and 0x8000 as loop 16.
    const Case cases[] = {
        {"two meters", energy, meters(false, {1234.56, 88}), "1: 1234.56 kWh, 2: 88.00 kWh"},
        {"three meters, 2007 layout", energy, meters(true, {1, 22.5, 300000}),
         "1: 1.00 kWh, 2: 22.50 kWh, 3: 300000.00 kWh"},
        {"a meter without reading", energy, meters(false, {7.25, std::nullopt}),
         "1: 7.25 kWh, 2: 无读数"},
        {"no meters", energy, Hex("00 00"), "没有电表"},
        {"energy data of a wrong size", energy, Hex("02 10 68"), "021068"},
        {"loops 1 and 3 on", status, loopStatus(0x0005, false, 220, 219.5, 221),
         "开启回路 1,3; 电压 220.0/219.5/221.0 V"},
        {"all off, door open", status, loopStatus(0, true, 230, 230, 0),
         "开启回路 无; 电压 230.0/230.0/0.0 V; 柜门打开"},
        {"loop 16 on", status, loopStatus(0x8000, false, 220, 220, 220),
         "开启回路 16; 电压 220.0/220.0/220.0 V"},
        {"status too short", status, Hex("01 0A FF"), "010AFF"},
    };
    // The station is passed so the status values can be decoded for a Station6 controller.
    for (const Case& c : cases)
        EXPECT_EQ(ReadValue(c.Command, c.Data, pc, &station), c.Value) << c.What;
}

}  // namespace
