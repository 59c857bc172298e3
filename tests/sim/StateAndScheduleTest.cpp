// The state file, the plan the simulator runs and the command line.

#include <gtest/gtest.h>

#include <filesystem>

#include "SimFixture.h"
#include "protocol/Catalogue.h"
#include "sim/SimOptions.h"
#include "sim/SimSchedule.h"
#include "support/ControllerFrames.h"
#include "support/TempDir.h"

using namespace sim_test;
using testing_frames::Hex;

namespace {

// Tests the simulator's saved state, the schedule it works out from that state, and its
// command-line parser. TStateFile writes a TSimState to a path and reads it back as an optional,
// which is empty when nothing has been saved. StateFromJson lays a partial JSON text over a base
// state and throws runtime_error naming the bad key. TSimSchedule is built from a state and a
// moment, and gives the plan code in force, the switching points, sunrise and sunset, and the loop
// mask that is on at a time of day. ParseSimOptions turns an argument list into options, or
// returns no value and fills its error text.
TEST(StateFile, SavedStateLoadsBackWhole) {
    TempDir folder;
    const TStateFile file(folder / "state.json");
    // Before any save the file does not exist, so Load gives back no value rather than the base it
    // is handed.
    EXPECT_FALSE(file.Load(TSimState()).has_value());
    TSimState state = TSimState::Defaults(EncodeDateTime(2025, 3, 1, 7, 0, 0));
    state.LampStates = {{3, 0x01}};
    state.LampFaults = {{256, 0x0F}};
    state.Alarms.push_back({EncodeDateTime(2025, 3, 2, 23, 5, 0), 0x21});
    state.CenterPhoneNumber = "13800000000";
    state.ClockOffsetSeconds = -42.5;
    file.Save(state);
    // Once Save returns, no "state.json.tmp" is left beside the file; the test checks only that
    // this name is gone.
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.tmp"));
    const auto loaded = file.Load(TSimState());
    ASSERT_TRUE(loaded.has_value());
    // Comparing the two JSON texts checks every saved field at once; Alarms and Plans are also
    // compared as values, not only through their text.
    EXPECT_EQ(StateToJson(*loaded), StateToJson(state));
    EXPECT_EQ(loaded->Alarms, state.Alarms);
    EXPECT_EQ(loaded->Plans, state.Plans);
}

TEST(StateFile, AHandEditedFileNeedsToNameOnlyWhatItChanges) {
    const TSimState base = TSimState::Defaults(EncodeDateTime(2025, 3, 1, 7, 0, 0));
    // Only the address and the weekend plan are named, so every other field must come from base,
    // as the ordinary-plan and holiday checks show.
    const TSimState s =
        StateFromJson(R"({"address": 12, "plans": {"weekend": "01 A0 19 00 00 02 00"}})", base);
    EXPECT_EQ(s.Address, 12);
    EXPECT_EQ(s.Plans[kWeekend], Hex("01 A0 19 00 00 02 00"));
    EXPECT_EQ(s.Plans[kOrdinary], base.Plans[kOrdinary]);
    EXPECT_EQ(s.Holidays, base.Holidays);
}

TEST(StateFile, BadContentIsRefusedNamingTheKey) {
    const TSimState base;
    // Each pair is a bad text and a word that its error message must contain; a text that is not
    // JSON at all must be reported with "JSON", and an address of 300 must be refused.
    for (const auto& [text, key] : std::vector<std::pair<std::string, std::string>>{
             {"{", "JSON"},
             {R"({"address": 300})", "address"},
             {R"({"latitude": "north"})", "latitude"},
             {R"({"holidays": "0G"})", "holidays"},
             {R"({"lastStartTime": "yesterday"})", "lastStartTime"},
             {R"({"lampStates": {"0": 1}})", "lampStates"}}) {
        try {
            StateFromJson(text, base);
            // This line runs only if StateFromJson returned instead of throwing, and that counts
            // as a failure for this text.
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            // Only runtime_error is caught, and the message need only contain the key, not equal
            // it.
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
}

// Every accepted write reaches the file.
TEST(StateFile, WritesAreSavedAsTheyHappen) {
    PcSide pc(false);
    TempDir folder;
    const TStateFile file(folder / "state.json");
    TSimState state = TSimState::Defaults(kNow);
    state.Address = kAddress;
    // The handler gets a callback that saves the state, and the test relies on it running after
    // each accepted write so that a fresh Load sees the new mode.
    TItemHandler handler(state, false, [&] { file.Save(state); });
    // The state keeps the perform mode as one more than the PC sends, so 3 is stored as 4, as the
    // write-then-read tests also show.
    pc.Session().SendPerformMode(3);
    // Each write frame must get exactly one reply from Handle.
    for (const TBytes& frame : pc.TakeWrites()) ASSERT_EQ(handler.Handle(frame).size(), 1u);
    // Load gets a fresh TSimState as its base, so a PerformMode of 4 can only have come from the
    // file.
    EXPECT_EQ(file.Load(TSimState())->PerformMode, 4);
}

// ---- The plan in force and its switching times ----

const TDateTime kWednesday = EncodeDate(2025, 3, 5);
const TDateTime kSaturday = EncodeDate(2025, 3, 15);
const TDateTime kLabourDay = EncodeDate(2025, 5, 1);  // a Thursday

TEST(Schedule, PerformModeChoosesThePlan) {
    struct TCase {
        int Mode;
        TDateTime Day;
        int Plan;
    };
    // Each case is a mode, a day and the plan expected. Mode 1 keeps plan 1 even on a Saturday.
    // Mode 2 adds the weekend plan 2. Mode 3 adds the holiday plan 3 only. Mode 4 applies both, so
    // Labour Day gives 3 and a Saturday gives 2.
    for (const TCase& c : std::vector<TCase>{{1, kSaturday, 1},
                                             {2, kSaturday, 2},
                                             {2, kWednesday, 1},
                                             {3, kLabourDay, 3},
                                             {3, kSaturday, 1},
                                             {4, kLabourDay, 3},
                                             {4, kSaturday, 2}}) {
        TSimState state = TSimState::Defaults(kWednesday);
        state.PerformMode = static_cast<std::uint8_t>(c.Mode);
        // One day counts as 1.0 (20 minutes is 20/1440 below), so adding 0.5 asks about noon of
        // that day.
        EXPECT_EQ(TSimSchedule(state, c.Day + 0.5).PlanCode(), c.Plan)
            << "mode " << c.Mode << " on " << DateToText(c.Day);
    }
}

TEST(Schedule, TemporaryPlanRunsOnlyOnItsDays) {
    TSimState state = TSimState::Defaults(kWednesday);
    // The checks below show this plan in force on the Wednesday and on the day after, with the
    // ordinary plan 1 back on the third day.
    state.Plans[kTemporary] = Hex("01 20 25 03 05 20 25 03 06 A0 19 00 00 02 00");
    EXPECT_EQ(TSimSchedule(state, kWednesday + 0.5).PlanCode(), 4);
    // Adding 1.5 and 2.5 gives noon on the next day and on the day after that.
    EXPECT_EQ(TSimSchedule(state, kWednesday + 1.5).PlanCode(), 4);
    EXPECT_EQ(TSimSchedule(state, kWednesday + 2.5).PlanCode(), 1);
}

TEST(Schedule, LoopsFollowSunsetAndSunriseAcrossMidnight) {
    const TSimState state = TSimState::Defaults(kWednesday);  // loops 1-8, sunset to sunrise
    const TSimSchedule schedule(state, kWednesday + 0.5);
    // The default plan has two points, and the first one switches mask 0x00FF on at sunset.
    ASSERT_EQ(schedule.Points().size(), 2u);
    EXPECT_EQ(schedule.Points()[0].LoopsOn, 0x00FF);
    EXPECT_GT(schedule.Sunset(), EncodeTime(17, 0, 0));
    EXPECT_LT(schedule.Sunrise(), EncodeTime(8, 0, 0));
    // Noon and 09:00 fall between sunrise and sunset, so no loop is on. Both 22:00 and 03:00 give
    // 0x00FF, which shows that the on-span wraps past midnight.
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(12, 0, 0)), 0);
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(22, 0, 0)), 0x00FF);
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(3, 0, 0)), 0x00FF);
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(9, 0, 0)), 0);
}

TEST(Schedule, DaytimeSwitchingAndRelativeTimes) {
    TSimState state = TSimState::Defaults(kWednesday);
    // Loop 3 on at 08:00, off 9 hours after that.
    state.Plans[kOrdinary] = Hex("02 A0 08 00 00 04 00 31 09 00 00 04 00");
    const TSimSchedule schedule(state, kWednesday + 0.5);
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(7, 59, 0)), 0);
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(13, 0, 0)), 0x0004);
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(16, 59, 0)), 0x0004);
    // At exactly 17:00, which is 08:00 plus 9 hours, the loop is already off, while at 16:59 it is
    // still on.
    EXPECT_EQ(schedule.LoopsOnAt(EncodeTime(17, 0, 0)), 0);
}

TEST(Schedule, CorrectionsMoveTheSunsetSwitchOn) {
    TSimState state = TSimState::Defaults(kWednesday);
    // This is the sunset switch-on time with no correction, kept to measure the shift against.
    const TDateTime plain = TSimSchedule(state, kWednesday + 0.5).Points()[0].Time;
    state.StdOnCorrection = 20;
    // A StdOnCorrection of 20 moves that point 20 minutes later, which is 20/1440 of a day.
    EXPECT_NEAR(TSimSchedule(state, kWednesday + 0.5).Points()[0].Time - plain, 20 / 1440.0, 1e-6);
    state.SomeDaysStdOn = Hex("03 05 20 18 30");  // today at 18:30
    // The setting for today replaces the sunset time outright: the point is exactly 18:30 even
    // though StdOnCorrection is still 20.
    EXPECT_EQ(TSimSchedule(state, kWednesday + 0.5).Points()[0].Time, EncodeTime(18, 30, 0));
}

// ---- The command line ----

TEST(Options, RoadsAndFaults) {
    std::string error;
    // The UDP road gives host and port, split at the colon, together with every fault option.
    const auto o =
        ParseSimOptions({"--udp", "10.0.0.2:5000", "--device-id", "123", "--drop", "0.25",
                         "--delay", "300", "--wrong-address", "9", "--split", "--seed", "4"},
                        error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->Road, TSimOptions::TRoad::Udp);
    EXPECT_EQ(o->UdpHost, "10.0.0.2");
    EXPECT_EQ(o->UdpPort, 5000);
    EXPECT_TRUE(o->TimeStamp);  // GPRS always stamps
    EXPECT_DOUBLE_EQ(o->Faults.Drop, 0.25);
    EXPECT_EQ(o->Faults.DelayMs, 300);
    EXPECT_EQ(o->Faults.WrongAddress, 9);
    EXPECT_TRUE(o->Faults.Split);
    EXPECT_EQ(o->Faults.Seed, 4u);
    // The pty road takes --address, and here time stamps are asked for with --time-stamp.
    const auto pty = ParseSimOptions({"--pty", "--address", "17", "--time-stamp"}, error);
    ASSERT_TRUE(pty.has_value()) << error;
    EXPECT_EQ(pty->Road, TSimOptions::TRoad::Pty);
    EXPECT_EQ(pty->Address, 17);
    EXPECT_TRUE(pty->TimeStamp);
}

TEST(Options, ACity) {
    std::string error;
    // For many terminals, --addresses takes an inclusive range written "3..7", which is split into
    // FirstAddress and LastAddress.
    const auto o = ParseSimOptions({"--udp", "127.0.0.1:1024", "--terminals", "1000",
                                    "--first-device-id", "13900000000", "--addresses", "3..7",
                                    "--spread", "0", "--state", "city", "--journal", "j.jsonl",
                                    "--export-stations", "city.csv", "--log"},
                                   error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->Terminals, 1000);
    EXPECT_EQ(o->FirstDeviceId, "13900000000");
    EXPECT_EQ(o->FirstAddress, 3);
    EXPECT_EQ(o->LastAddress, 7);
    EXPECT_EQ(o->SpreadSec, 0);
    EXPECT_EQ(o->StateFile, "city");
    EXPECT_EQ(o->JournalFile, "j.jsonl");
    EXPECT_EQ(o->ExportStations, "city.csv");
    EXPECT_TRUE(o->Log);
    // TimeStamp is set even though --time-stamp is not given, just as over UDP in the first
    // options test.
    EXPECT_TRUE(o->TimeStamp);
    // Only the station list, no terminals to play.
    const auto list = ParseSimOptions({"--terminals", "5", "--export-stations", "c.csv"}, error);
    ASSERT_TRUE(list.has_value()) << error;
    EXPECT_EQ(list->Road, TSimOptions::TRoad::None);
    // Without --spread, SpreadSec is 10, and without --first-device-id the first ID is
    // 13800000001.
    EXPECT_EQ(list->SpreadSec, 10);
    EXPECT_EQ(list->FirstDeviceId, "13800000001");
}

TEST(Options, BadCommandLinesAreRefused) {
    // Each argument list must be refused with a non-empty error. The lists cover no road, two
    // roads, UDP without a device ID or a port, address 255, a drop above 1, an option with no
    // value, a device ID containing a letter, an unknown option, terminals with no road, with pty
    // or with a count of 0, single-terminal options mixed with --terminals, a reversed or
    // zero-based address range, --spread without --terminals, and --export-stations without
    // --terminals.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--pty", "--serial", "/dev/ttyS0"},
                                               {"--udp", "10.0.0.2:5000"},
                                               {"--udp", "10.0.0.2", "--device-id", "1"},
                                               {"--pty", "--address", "255"},
                                               {"--pty", "--drop", "1.5"},
                                               {"--pty", "--delay"},
                                               {"--pty", "--device-id", "12a"},
                                               {"--pty", "--verbose"},
                                               {"--terminals", "2"},
                                               {"--terminals", "0", "--udp", "h:1"},
                                               {"--terminals", "2", "--pty"},
                                               {"--terminals", "2", "--udp", "h:1",
                                                "--device-id", "1"},
                                               {"--terminals", "2", "--udp", "h:1",
                                                "--address", "1"},
                                               {"--terminals", "2", "--udp", "h:1",
                                                "--first-device-id", "99999999999"},
                                               {"--terminals", "2", "--udp", "h:1",
                                                "--addresses", "5..3"},
                                               {"--terminals", "2", "--udp", "h:1",
                                                "--addresses", "0..3"},
                                               {"--udp", "h:1", "--device-id", "1",
                                                "--spread", "3"},
                                               {"--pty", "--export-stations", "c.csv"}}) {
        std::string error;
        EXPECT_FALSE(ParseSimOptions(args, error).has_value()) << testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
