/*
 * Checks with GoogleTest the station model: each loop's phase, meter and current-input settings,
 * the table of loop slots, the lamp-mode masks with their default patterns, and the station's own
 * fields. TStation6Test supplies a default station with 16 loops. A TStationSession built on that
 * station exposes RTU objects, and the station's address and routing changes show up in them. Lamp
 * masks live in the station's TLampsMask, and LampsMaskOf returns a defined mask or else the
 * date-rotated pattern from DefaultLampsMask. Records pass both ways through Assign and Info, and
 * one test reads the street-lamp mask from a second thread while the first changes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "session/Rtu6Class.h"
#include "session/StationSession.h"
#include "stations/Station6Class.h"
#include "support/ControllerFrames.h"

using testing_frames::Hex;
using testing_frames::HexOf;

namespace {

// 2024-01-01 18:00: its whole-day number 45292 is a multiple of 4.
constexpr TDateTime kDayMultipleOf4 = 45292.75;

// --- Loops ---------------------------------------------------------------------------

TEST(StationLoopTest, PhasesAndMeterDigitsFollowTheUsedPhases) {
    TLoop loop;
    // PhaseUsed counts phases from 1, so here phase 1 is A and phase 3 is C; 0 and 4 fall outside
    // the three phases and report false.
    loop.Used = {true, false, true};
    EXPECT_EQ(loop.Phases(), "AC");
    EXPECT_TRUE(loop.PhaseUsed(3));
    EXPECT_FALSE(loop.PhaseUsed(2));
    EXPECT_FALSE(loop.PhaseUsed(0));
    EXPECT_FALSE(loop.PhaseUsed(4));

    // The text gives one digit per used phase, in order. With A and C used, "13" puts 1 on phase A
    // and 3 on phase C and leaves B at 0. WattMeterNumbers then reads the used digits back as the
    // number 13.
    loop.SetWattMeterNumbers("13");
    EXPECT_EQ(loop.WattMeter, (std::array<std::int32_t, 3>{1, 0, 3}));
    EXPECT_EQ(loop.WattMeterNumbers(), 13);

    // Wrong length or a non-digit leaves the meters as they are.
    for (const char* text : {"", "1", "123", "1x"}) {
        loop.SetWattMeterNumbers(text);
        EXPECT_EQ(loop.WattMeterNumbers(), 13) << text;
    }

    // A leading zero is an ordinary digit: "05" gives phase A meter 0 and phase C meter 5, and the
    // number reads back as 5.
    loop.SetWattMeterNumbers("05");
    EXPECT_EQ(loop.WattMeter, (std::array<std::int32_t, 3>{0, 0, 5}));
    EXPECT_EQ(loop.WattMeterNumbers(), 5);
}

TEST(StationLoopTest, SetWattMeterNumbersClearsUnusedPhases) {
    // Only B is used, so the text is one digit long. The old 7 and 9 on the unused phases are
    // cleared to 0, not kept.
    TLoop loop;
    loop.WattMeter = {7, 8, 9};
    loop.Used = {false, true, false};
    loop.SetWattMeterNumbers("4");
    EXPECT_EQ(loop.WattMeter, (std::array<std::int32_t, 3>{0, 4, 0}));
}

TEST(StationLoopTest, AmpIndexOnlyWithinTheControllerInputs) {
    TLoop loop;
    // AmpIndex takes a 1-based phase. Value 27 is returned as it is while 28 gives -1, so the
    // accepted range for AmpIndex ends at 27.
    loop.AmpIndexOfPhase = {1, 27, 28};
    EXPECT_EQ(loop.AmpIndex(1), 1);
    EXPECT_EQ(loop.AmpIndex(2), 27);
    EXPECT_EQ(loop.AmpIndex(3), -1);
    // Zero marks a phase with no configured input and also reads as -1, as do the phase numbers 0
    // and 4.
    loop.AmpIndexOfPhase[0] = 0;
    EXPECT_EQ(loop.AmpIndex(1), -1);
    EXPECT_EQ(loop.AmpIndex(0), -1);
    EXPECT_EQ(loop.AmpIndex(4), -1);
}

TEST(StationLoopTest, InfoRoundTrip) {
    // Every field gets a value that differs from a fresh TLoopInfo, so a field dropped by the
    // TLoop constructor or by Info() shows as a mismatch. Leading starts at 0 to prove it is not
    // copied through.
    TLoopInfo info;
    info.Leading = 0;
    info.Memo = "东路";
    info.InUse = false;
    info.KindId = 3;
    info.IsStreetLamp = true;
    info.IRate = {1, 2, 3};
    info.RateCurrent = {1.5, 2.5, 3.5};
    info.WattMeter = {4, 5, 6};
    info.Used = {true, false, true};
    info.AmpIndexOfPhase = {7, 8, 9};
    info.ZeroI = {10, 11, 12};
    info.LCUAddress = {"1,2", "3", ""};

    const TLoopInfo back = TLoop(info).Info();
    EXPECT_EQ(back.Leading, 1);  // a copy from a loop always leads with 1
    EXPECT_EQ(back.Memo, info.Memo);
    EXPECT_EQ(back.InUse, info.InUse);
    EXPECT_EQ(back.KindId, info.KindId);
    EXPECT_EQ(back.IsStreetLamp, info.IsStreetLamp);
    EXPECT_EQ(back.IRate, info.IRate);
    EXPECT_EQ(back.RateCurrent, info.RateCurrent);
    EXPECT_EQ(back.WattMeter, info.WattMeter);
    EXPECT_EQ(back.Used, info.Used);
    EXPECT_EQ(back.AmpIndexOfPhase, info.AmpIndexOfPhase);
    EXPECT_EQ(back.ZeroI, info.ZeroI);
    EXPECT_EQ(back.LCUAddress, info.LCUAddress);
}

TEST(StationLoopsTest, OutOfRangeSlotsAreNoneAndIgnored) {
    // The loops are built with nullptr. Set on slot 0 or 17 is dropped, and Get on those slots
    // returns null.
    TLoops loops(nullptr);
    for (int i : {0, 17}) {
        loops.Set(i, std::make_unique<TLoop>());
        EXPECT_EQ(loops.Get(i), nullptr) << i;
    }
    // Slot 16 starts empty and holds the loop after Set, so 16 is the last slot accepted.
    EXPECT_EQ(loops.Get(16), nullptr);
    loops.Set(16, std::make_unique<TLoop>());
    EXPECT_NE(loops.Get(16), nullptr);
}

// --- Lamp-mode masks -----------------------------------------------------------------

class StationLampsMaskTest : public ::testing::Test {
protected:
    // Masks refers into Station, and it can only be bound once Station exists; members are
    // initialised in declaration order, so Station must stay declared first.
    TStation6Test Station;
    TLampsMask& Masks = Station.LampsMask();
};

TEST_F(StationLampsMaskTest, MasksAreFittedToTheWidthAndZeroMeansUndefined) {
    // Masks are fitted to the station's 4-byte width: a shorter mask is padded with zeros, and a
    // longer one is cut to its first four bytes.
    Masks.SetMask(2, Hex("01"));
    EXPECT_EQ(HexOf(Masks.Mask(2)), HexOf(Hex("01 00 00 00")));
    Masks.SetMask(16, Hex("01 02 03 04 05"));
    EXPECT_EQ(HexOf(Masks.Mask(16)), HexOf(Hex("01 02 03 04")));
    EXPECT_TRUE(Station.IsLampModeDefined(16));

    // An all-zero mask is stored as empty, which marks the mode undefined. LampsMaskOf then falls
    // back to DefaultLampsMask for that mode and date at width 4.
    Masks.SetMask(3, Hex("00 00"));
    EXPECT_TRUE(Masks.Mask(3).empty());
    EXPECT_FALSE(Station.IsLampModeDefined(3));
    EXPECT_EQ(Station.LampsMaskOf(3, 0), TStation::DefaultLampsMask(3, 0, 4));

    // A defined mask wins over the default; clearing it brings the default back.
    Masks.SetMask(1, Hex("12 34"));
    // At kDayMultipleOf4 + 1 the default for mode 1 is C0 repeated, as in the default-mask table
    // below, so C0 C0 C0 C0 after the clear proves the default came back.
    EXPECT_EQ(HexOf(Station.LampsMaskOf(1, kDayMultipleOf4 + 1)), HexOf(Hex("12 34 00 00")));
    Masks.SetMask(1, Hex("00 00 00 00"));
    EXPECT_EQ(HexOf(Station.LampsMaskOf(1, kDayMultipleOf4 + 1)), HexOf(Hex("C0 C0 C0 C0")));

    // Modes 0 and 31 lie outside 1 to 30, so SetMask leaves them empty and undefined.
    for (int mode : {0, 31}) {
        Masks.SetMask(mode, Hex("FF"));
        EXPECT_TRUE(Masks.Mask(mode).empty()) << mode;
        EXPECT_FALSE(Station.IsLampModeDefined(mode)) << mode;
    }
}

TEST_F(StationLampsMaskTest, StandardMasksRoundTrip) {
    Masks.SetMask(1, Hex("11 22 33 44"));
    Masks.SetMask(15, Hex("AA"));
    // The standard data holds one 5-byte record for each of the modes 1 to 15: the mode number,
    // then the 4-byte mask, so 15 × 5 = 75 bytes. An undefined mode such as 2 is written with a
    // zero mask, and mode 15 starts at 14 × 5 = 70.
    const TBytes data = Masks.StandardMasksData();
    ASSERT_EQ(data.size(), 75u);
    EXPECT_EQ(HexOf(data.substr(0, 5)), HexOf(Hex("01 11 22 33 44")));
    EXPECT_EQ(HexOf(data.substr(5, 5)), HexOf(Hex("02 00 00 00 00")));
    EXPECT_EQ(HexOf(data.substr(70, 5)), HexOf(Hex("0F AA 00 00 00")));

    TStation6Test other;
    // Loading into a fresh station restores every standard mode, and writing the data again gives
    // the same bytes.
    ASSERT_TRUE(other.LampsMask().LoadStandardMasks(data));
    for (int mode = 1; mode <= 15; ++mode)
        EXPECT_EQ(other.LampsMask().Mask(mode), Masks.Mask(mode)) << mode;
    EXPECT_EQ(other.LampsMask().StandardMasksData(), data);
}

TEST_F(StationLampsMaskTest, CustomMasksRoundTrip) {
    // The custom data uses the same 75-byte layout, but record number k stands for mode 15 + k. So
    // mode 16 is written as 01 and mode 30 as 0F at offset 70.
    Masks.SetMask(16, Hex("01"));
    Masks.SetMask(30, Hex("0A 0B 0C 0D"));
    Masks.SetMask(1, Hex("77"));  // a standard mode is not part of the custom data
    const TBytes data = Masks.CustomMasksData();
    ASSERT_EQ(data.size(), 75u);
    EXPECT_EQ(HexOf(data.substr(0, 5)), HexOf(Hex("01 01 00 00 00")));
    EXPECT_EQ(HexOf(data.substr(70, 5)), HexOf(Hex("0F 0A 0B 0C 0D")));

    TStation6Test other;
    // Mode 1 is defined before the load to show that LoadCustomMasks changes only modes 16 to 30.
    // Mode 17's record carries a zero mask, so mode 17 comes back empty.
    other.LampsMask().SetMask(1, Hex("55"));
    ASSERT_TRUE(other.LampsMask().LoadCustomMasks(data));
    EXPECT_EQ(HexOf(other.LampsMask().Mask(16)), HexOf(Hex("01 00 00 00")));
    EXPECT_EQ(HexOf(other.LampsMask().Mask(30)), HexOf(Hex("0A 0B 0C 0D")));
    EXPECT_TRUE(other.LampsMask().Mask(17).empty());
    EXPECT_EQ(HexOf(other.LampsMask().Mask(1)), HexOf(Hex("55 00 00 00")));  // untouched
}

TEST_F(StationLampsMaskTest, LoadRejectsBadInputAfterClearingItsModes) {
    // Counts the defined modes among 1 to 15; each bool adds 0 or 1.
    const auto definedStandardModes = [&] {
        int count = 0;
        for (int mode = 1; mode <= 15; ++mode) count += Station.IsLampModeDefined(mode);
        return count;
    };
    // Defines all 30 modes before each load, so the clearing done by a load can be seen.
    const auto fill = [&] {
        for (int mode = 1; mode <= 30; ++mode) Masks.SetMask(mode, Hex("01"));
    };

    fill();
    // The 7 bytes do not make whole 5-byte records and are rejected. The standard modes are
    // cleared first, while custom mode 16 keeps its mask.
    EXPECT_FALSE(Masks.LoadStandardMasks(Hex("01 11 22 33 44 02 55")));  // 7 bytes
    EXPECT_EQ(definedStandardModes(), 0);
    EXPECT_TRUE(Station.IsLampModeDefined(16));

    // The record of mode 16 stops the reading: what came before stays, nothing after.
    fill();
    // The first record sets mode 2 to 11. The second names 0x10 = 16, which is not a standard
    // mode, so the load fails and the record for mode 3 is never read.
    EXPECT_FALSE(Masks.LoadStandardMasks(Hex("02 11 00 00 00 10 22 00 00 00 03 33 00 00 00")));
    EXPECT_EQ(HexOf(Masks.Mask(2)), HexOf(Hex("11 00 00 00")));
    EXPECT_EQ(definedStandardModes(), 1);

    fill();
    // Record number 0 is out of range, so the load fails after modes 16 to 30 have been cleared.
    // The standard modes keep their masks.
    EXPECT_FALSE(Masks.LoadCustomMasks(Hex("00 01 02 03 04")));  // k must be 1..15
    EXPECT_TRUE(Masks.Mask(16).empty());
    EXPECT_TRUE(Masks.Mask(30).empty());
    EXPECT_EQ(definedStandardModes(), 15);

    fill();
    // Empty data loads successfully and only clears the custom modes; Clear then leaves mode 1
    // undefined too.
    EXPECT_TRUE(Masks.LoadCustomMasks({}));
    EXPECT_FALSE(Station.IsLampModeDefined(16));
    EXPECT_TRUE(Station.IsLampModeDefined(1));
    Masks.Clear();
    EXPECT_FALSE(Station.IsLampModeDefined(1));
}

// --- Default masks -------------------------------------------------------------------

struct DefaultMaskCase {
    // One row of the table: the lamp mode, the date given to DefaultLampsMask, the mask width in
    // bytes, and the expected bytes as hex text.
    int Mode;
    TDateTime Date;
    int Width;
    const char* Expected;
};

// GoogleTest calls PrintTo to show the parameter of a failing case, instead of printing its raw
// bytes.
void PrintTo(const DefaultMaskCase& c, std::ostream* os) {
    *os << "mode " << c.Mode << " date " << c.Date << " width " << c.Width;
}

// The row index keeps test names unique where one mode has several rows.
std::string CaseName(const ::testing::TestParamInfo<DefaultMaskCase>& info) {
    return "Mode" + std::to_string(info.param.Mode) + "Case" + std::to_string(info.index);
}

class StationDefaultMaskTest : public ::testing::TestWithParam<DefaultMaskCase> {};

// Each row calls DefaultLampsMask directly, with no station involved.
TEST_P(StationDefaultMaskTest, PatternRotatedByDayAndRepeated) {
    const DefaultMaskCase& c = GetParam();
    EXPECT_EQ(HexOf(TStation::DefaultLampsMask(c.Mode, c.Date, c.Width)), HexOf(Hex(c.Expected)))
        << "mode " << c.Mode << " date " << c.Date;
}

// Only the whole day counts, rounded down: 1.5 is day 1, and -1.5 is day -2, which is 2 modulo 4
// and so gives the pattern 30. Mode 1 rotates its byte right by two bits a day: 03, C0, 30, 0C,
// then 03 again on day 4. Longer patterns repeat up to the width, so the 3-byte cycle of mode 14
// gives 82 90 A0 82 90 at width 5. Modes 0 and 16 fill every byte with FF.
INSTANTIATE_TEST_SUITE_P(
    Modes, StationDefaultMaskTest,
    ::testing::Values(
        // One-byte patterns move by one lamp position per day with period 4.
        DefaultMaskCase{1, kDayMultipleOf4, 4, "03 03 03 03"},
        DefaultMaskCase{1, kDayMultipleOf4 + 1, 4, "C0 C0 C0 C0"},
        DefaultMaskCase{1, kDayMultipleOf4 + 2, 4, "30 30 30 30"},
        DefaultMaskCase{1, kDayMultipleOf4 + 3, 4, "0C 0C 0C 0C"},
        DefaultMaskCase{1, kDayMultipleOf4 + 4, 4, "03 03 03 03"},
        DefaultMaskCase{1, 0, 4, "03 03 03 03"},  // no date: unrotated
        DefaultMaskCase{1, 1.5, 4, "C0 C0 C0 C0"},
        DefaultMaskCase{1, -1.5, 4, "30 30 30 30"},  // day -2 before 1899-12-30
        DefaultMaskCase{3, kDayMultipleOf4 + 1, 4, "40 40 40 40"},
        DefaultMaskCase{7, kDayMultipleOf4 + 3, 4, "08 08 08 08"},
        // Longer patterns never come back within six steps and stay as they are.
        DefaultMaskCase{2, kDayMultipleOf4, 4, "43 50 43 50"},
        DefaultMaskCase{2, kDayMultipleOf4 + 1, 4, "43 50 43 50"},
        DefaultMaskCase{6, kDayMultipleOf4 + 1, 4, "C1 D0 E2 F0"},
        DefaultMaskCase{9, kDayMultipleOf4 + 2, 4, "83 90 A0 83"},
        DefaultMaskCase{14, kDayMultipleOf4 + 3, 5, "82 90 A0 82 90"},
        DefaultMaskCase{15, kDayMultipleOf4 + 1, 4, "00 00 00 00"},
        DefaultMaskCase{10, 0, 2, "C3 D0"}, DefaultMaskCase{16, kDayMultipleOf4, 4, "FF FF FF FF"},
        DefaultMaskCase{0, kDayMultipleOf4, 3, "FF FF FF"}),
    CaseName);

// An undefined custom mode gives FF in every byte, while standard mode 2 falls back to its fixed
// default.
TEST(StationLampsMaskOfTest, UndefinedCustomModeIsAllOn) {
    TStation6Test station;
    EXPECT_EQ(HexOf(station.LampsMaskOf(16, kDayMultipleOf4)), HexOf(Hex("FF FF FF FF")));
    EXPECT_EQ(HexOf(station.LampsMaskOf(2, kDayMultipleOf4 + 1)), HexOf(Hex("43 50 43 50")));
}

// --- Station -------------------------------------------------------------------------

TEST(StationTest, FrameFormatFollowsTheLinkKind) {
    // Link kinds 0 and 1 give frame formats 1 and 5, and kind 2 and a higher kind such as 7 both
    // give 6. The TStationInfo constructor and SetLinkKind must apply the same mapping.
    struct Case {
        int LinkKind;
        int FrameFormat;
    };
    for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 6}, Case{7, 6}}) {
        TStationInfo info;
        info.LinkKind = static_cast<std::uint8_t>(c.LinkKind);
        EXPECT_EQ(TStation(info).FrameFormat(), c.FrameFormat) << c.LinkKind;

        TStation6Test station;
        station.SetLinkKind(c.LinkKind);
        EXPECT_EQ(station.LinkKind(), c.LinkKind);
        EXPECT_EQ(station.FrameFormat(), c.FrameFormat) << c.LinkKind;
    }
}

TEST(StationTest, DefaultStationOfThisProgram) {
    TStation6Test station;
    // The session is created from the station and holds a pointer back to it, as the check on
    // Station shows.
    TStationSession session(station);
    EXPECT_EQ(station.StationId(), 1);
    EXPECT_EQ(station.Name(), "测试站点");
    EXPECT_EQ(station.RtuKind(), 5);
    EXPECT_EQ(station.MaskWidth(), 4);
    EXPECT_EQ(station.LoopCount(), 16);
    EXPECT_EQ(station.IpPort(), 0);
    EXPECT_TRUE(station.IpAddress().empty());
    EXPECT_TRUE(station.IsGeneration6());
    EXPECT_EQ(station.StreetLampMask(), 0);
    // Loops are numbered 1 to LoopCount, so 0 and 17 return null. Each default loop is in use on
    // all three phases and has no meter digits.
    for (int i = 1; i <= 16; ++i) {
        const TLoop* loop = station.Loop(i);
        ASSERT_NE(loop, nullptr) << i;
        EXPECT_TRUE(loop->InUse);
        EXPECT_EQ(loop->Phases(), "ABC");
        EXPECT_EQ(loop->WattMeterNumbers(), 0);
    }
    EXPECT_EQ(station.Loop(0), nullptr);
    EXPECT_EQ(station.Loop(17), nullptr);
    for (int mode = 1; mode <= 30; ++mode) EXPECT_FALSE(station.IsLampModeDefined(mode));

    // RTUs are numbered from 1. With a single RTU, numbers 0 and 2 give null, and the RTU's
    // display name comes from the station name.
    ASSERT_EQ(session.RtuCount(), 1);
    ASSERT_NE(session.Rtu(1), nullptr);
    EXPECT_EQ(session.Rtu(2), nullptr);
    EXPECT_EQ(session.Rtu(0), nullptr);
    EXPECT_EQ(session.Rtu(1)->Address, 1);
    EXPECT_EQ(session.Rtu(1)->Station, &station);
    EXPECT_TRUE(session.HasRtu());
    EXPECT_EQ(session.Rtu(1)->RtuDisplayName(), "测试站点");
}

TEST(StationTest, PlainStationsHaveNoSessionAndEightLoops) {
    // A TStation6 built from a default record has eight loops and no session. A plain TStation
    // built the same way does not count as generation 6.
    TStation6 station{TStationInfo()};
    EXPECT_EQ(station.LoopCount(), 8);
    EXPECT_FALSE(TStation(TStationInfo()).IsGeneration6());

    // Loops beyond the loop count do not count as loops of the station.
    station.Loops().Set(9, std::make_unique<TLoop>());
    EXPECT_EQ(station.Loop(9), nullptr);
    // HasLoop(1) is false as well, so slot 1 of this default station is empty.
    EXPECT_FALSE(station.HasLoop(9));
    EXPECT_FALSE(station.HasLoop(1));
}

TEST(StationTest, SetRtuAddressReachesTheSession) {
    TStation6Test station;
    TStationSession session(station);
    // A change to RTU number 1 is passed to the session's RTU 1 and leaves its display name as it
    // was.
    station.SetRtuAddress(1, 42);
    EXPECT_EQ(station.RtuAddress(1), 42);
    EXPECT_EQ(session.Rtu(1)->Address, 42);
    EXPECT_EQ(session.Rtu(1)->RtuDisplayName(), "测试站点");

    station.SetRtuAddress(2, 43);  // no session 2: only the field changes
    EXPECT_EQ(station.RtuAddress(2), 43);
    EXPECT_EQ(session.Rtu(1)->Address, 42);

    // Numbers 3 and 0 are out of range, so nothing is stored and RtuAddress(3) reads 0.
    station.SetRtuAddress(3, 44);
    station.SetRtuAddress(0, 44);
    EXPECT_EQ(station.RtuAddress(1), 42);
    EXPECT_EQ(station.RtuAddress(2), 43);
    EXPECT_EQ(station.RtuAddress(3), 0);
}

TEST(StationTest, PhoneNumberTakesDigitsOnly) {
    TStation6Test station;
    // Only text made of digits alone is accepted; letters, a leading space and a plus sign are
    // refused, and the previous number stays.
    station.SetPhoneNumber("13800138000");
    EXPECT_EQ(station.PhoneNumber(), "13800138000");
    for (const char* bad : {"1380x", " 138", "+8613800138000"}) {
        station.SetPhoneNumber(bad);
        EXPECT_EQ(station.PhoneNumber(), "13800138000") << bad;
    }
    // Empty text is accepted and clears the number.
    station.SetPhoneNumber("");
    EXPECT_EQ(station.PhoneNumber(), "");

    TStationInfo info;
    // The constructor applies the same rule: an invalid number in the record leaves the number
    // empty.
    info.PhoneNumber = "12a";
    EXPECT_EQ(TStation(info).PhoneNumber(), "");
}

TEST(StationTest, ZeroIOnlyForPhasesAndTwelveBitValues) {
    struct Case {
        int Phase;
        int Value;
        bool Taken;
    };
    // ZeroI accepts phases 1 to 3 and values 0 to 4095, the range of 12 bits. A refused case
    // leaves all three phases at 0.
    for (const Case c :
         {Case{1, 0, true}, Case{2, 4095, true}, Case{3, 100, true}, Case{0, 5, false},
          Case{4, 5, false}, Case{1, 4096, false}, Case{2, -1, false}}) {
        TStation6Test station;
        station.SetZeroI(c.Phase, c.Value);
        for (int p = 1; p <= 3; ++p) {
            // Only the phase that was set may change; the other phases must still read 0.
            const int expected = c.Taken && p == c.Phase ? c.Value : 0;
            EXPECT_EQ(station.ZeroI(p), expected) << c.Phase << " " << c.Value;
        }
    }
}

TEST(StationTest, StreetLampMaskMapsBitsToLoops) {
    TStation6Test station;
    station.Loop(5)->IsStreetLamp = true;
    // Bit i-1 of the mask belongs to loop i, so 0x8001 sets loops 1 and 16. The whole mask is
    // applied, so loop 5's earlier flag is cleared.
    station.SetStreetLampMask(0x8001);
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(station.Loop(i)->IsStreetLamp, i == 1 || i == 16) << i;
    EXPECT_EQ(station.StreetLampMask(), 0x8001);

    // A loop that does not exist neither takes nor gives its bit.
    station.Loops().Set(1, nullptr);
    // With slot 1 empty, bit 0 drops out of the read-back, and setting 0xFFFF cannot store it,
    // which gives 0xFFFE.
    EXPECT_EQ(station.StreetLampMask(), 0x8000);
    station.SetStreetLampMask(0xFFFF);
    EXPECT_EQ(station.StreetLampMask(), 0xFFFE);

    // One loop's flag alone; a loop that does not exist is left out.
    station.SetStreetLampLoop(16, false);
    station.SetStreetLampLoop(1, false);
    // Clearing loop 16 removes bit 15, and clearing the missing loop 1 changes nothing: 0xFFFE
    // becomes 0x7FFE.
    EXPECT_EQ(station.StreetLampMask(), 0x7FFE);
}

// The window flips single loops while the sender thread builds plans from the mask; the
// flips hold the station's lock, so a reader sees whole values (and ThreadSanitizer no race).
TEST(StationTest, StreetLampLoopFlipsWhileAnotherThreadReadsTheMask) {
    TStation6Test station;
    station.SetStreetLampMask(0x0001);
    // done and strayMasks are atomic because both threads touch them.
    std::atomic<bool> done{false};
    std::atomic<int> strayMasks{0};
    std::thread reader([&] {
        while (!done) {
            const std::uint16_t mask = station.StreetLampMask();
            // Loop 1's bit stays set and only loop 3's bit (0x0004) flips, so every mask read must
            // be 0x0001 with or without that bit.
            if ((mask & ~0x0004) != 0x0001) ++strayMasks;
        }
    });
    // The last call, at i = 1999, passes false, so loop 3 ends cleared and the final mask is
    // 0x0001.
    for (int i = 0; i < 2000; ++i) station.SetStreetLampLoop(3, i % 2 == 0);
    done = true;
    reader.join();
    EXPECT_EQ(strayMasks, 0);
    EXPECT_EQ(station.StreetLampMask(), 0x0001);
}

TEST(StationTest, FindPhaseOfAmpIndex) {
    TStation6Test station;
    struct Case {
        int Index;
        bool Found;
        int Loop;
        int Phase;
    };
    // By default input n sits at loop (n-1)/3+1, phase (n-1)%3+1: 27 gives loop 9, phase 3.
    // Sixteen loops end at input 48, so 49 and 0 are not found.
    for (const Case c : {Case{1, true, 1, 1}, Case{4, true, 2, 1}, Case{27, true, 9, 3},
                         Case{48, true, 16, 3}, Case{49, false, 0, 0}, Case{0, false, 0, 0}}) {
        int loop = 0;
        int phase = 0;
        EXPECT_EQ(station.FindPhaseOfAmpIndex(c.Index, loop, phase), c.Found) << c.Index;
        if (c.Found) {
            EXPECT_EQ(loop, c.Loop) << c.Index;
            EXPECT_EQ(phase, c.Phase) << c.Index;
        }
    }

    // A configured input wins over the default place, the first loop in order first.
    station.Loop(7)->AmpIndexOfPhase = {0, 4, 0};
    station.Loop(9)->AmpIndexOfPhase = {4, 0, 0};
    int loop = 0;
    int phase = 0;
    // Loop 7, phase 2 claims input 4 and comes before loop 9, and the configured input also wins
    // over the default place of input 4 at loop 2, phase 1.
    EXPECT_TRUE(station.FindPhaseOfAmpIndex(4, loop, phase));
    EXPECT_EQ(loop, 7);
    EXPECT_EQ(phase, 2);

    // On an eight-loop station the inputs end at 24.
    TStation6 small{TStationInfo()};
    // Eight loops × three phases = 24 inputs.
    EXPECT_TRUE(small.FindPhaseOfAmpIndex(24, loop, phase));
    EXPECT_FALSE(small.FindPhaseOfAmpIndex(25, loop, phase));
}

TEST(StationTest, WattMeterNumbersDependOnTheGeneration) {
    TStation6Test station6;
    TStation plain{TStationInfo()};
    plain.Loops().Set(1, std::make_unique<TLoop>());
    // Generation-6 stations accept meter numbers 1 to 8 and plain stations 4 to 8. So digit 3
    // gives a loop a meter on station6 but not on plain, while 5 counts on both.
    for (int n : {0, 1, 3, 4, 8, 9}) {
        EXPECT_EQ(station6.IsWattMeterNumber(n), n >= 1 && n <= 8) << n;
        EXPECT_EQ(plain.IsWattMeterNumber(n), n >= 4 && n <= 8) << n;
    }

    station6.Loop(2)->WattMeter = {0, 0, 3};
    plain.Loop(1)->WattMeter = {0, 0, 3};
    EXPECT_TRUE(station6.LoopHasWattMeter(2));
    EXPECT_FALSE(plain.LoopHasWattMeter(1));
    // Loop 1 of station6 still has all-zero meters, and loop 17 does not exist.
    EXPECT_FALSE(station6.LoopHasWattMeter(1));
    EXPECT_FALSE(station6.LoopHasWattMeter(17));
    plain.Loop(1)->WattMeter = {0, 5, 0};
    EXPECT_TRUE(plain.LoopHasWattMeter(1));
    EXPECT_EQ(station6.RtuLoop(5), 5);
}

TEST(StationTest, RtuKind6) {
    // Of the kinds 0 to 8, only 3, 5 and 6 count as RTU kind 6.
    for (int kind = 0; kind <= 8; ++kind) {
        TStationInfo info;
        info.RtuKind = static_cast<std::uint8_t>(kind);
        EXPECT_EQ(TStation(info).IsRtuKind6(), kind == 3 || kind == 5 || kind == 6) << kind;
    }
}

TStationInfo SampleRecord() {
    // Every field differs from a fresh record, and Carried.Block is set at index 0 and index 31,
    // so a dropped or shifted field shows up in ExpectSameRecord.
    TStationInfo info;
    info.RtuKind = 6;
    info.StationId = 1;
    info.Name = "北门";
    info.RtuAddress = {12, 13};
    info.LinkKind = kLinkGprs;
    info.DeviceId = "ID7";
    info.PhoneNumber = "13912345678";
    info.ZeroI = {100, 200, 4095};
    info.Carried.Texts = {"a", "b", "c"};
    info.Carried.Bytes = {9, 8};
    info.Carried.Values = {1.25, -2.5};
    info.Carried.Numbers = {1, 2, 3, 4, 5, 6, 7, 8};
    info.Carried.Block[0] = 0x5A;
    info.Carried.Block[31] = 0xA5;
    return info;
}

// Carried's parts are compared one by one, so a failure names the part that differs.
void ExpectSameRecord(const TStationInfo& a, const TStationInfo& b) {
    EXPECT_EQ(a.RtuKind, b.RtuKind);
    EXPECT_EQ(a.StationId, b.StationId);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.RtuAddress, b.RtuAddress);
    EXPECT_EQ(a.LinkKind, b.LinkKind);
    EXPECT_EQ(a.DeviceId, b.DeviceId);
    EXPECT_EQ(a.PhoneNumber, b.PhoneNumber);
    EXPECT_EQ(a.ZeroI, b.ZeroI);
    EXPECT_EQ(a.Carried.Texts, b.Carried.Texts);
    EXPECT_EQ(a.Carried.Bytes, b.Carried.Bytes);
    EXPECT_EQ(a.Carried.Values, b.Carried.Values);
    EXPECT_EQ(a.Carried.Numbers, b.Carried.Numbers);
    EXPECT_EQ(a.Carried.Block, b.Carried.Block);
}

TEST(StationTest, AssignAndInfoRoundTrip) {
    TStation6Test station;
    TStationSession session(station);
    const TStationInfo record = SampleRecord();
    // Assign passes RTU address 12 of number 1 on to the session, and the GPRS link kind in the
    // record gives frame format 6.
    station.Assign(record);
    ExpectSameRecord(station.Info(), record);
    EXPECT_EQ(station.FrameFormat(), 6);
    EXPECT_EQ(session.Rtu(1)->Address, 12);
    EXPECT_EQ(station.Carried().Block[31], 0xA5);

    // The record a station gives builds a station with the same record.
    ExpectSameRecord(TStation(station.Info()).Info(), record);
}

TEST(StationTest, AssignNeedsTheSameStationNumber) {
    TStation6Test station;
    TStationSession session(station);
    const TStationInfo before = station.Info();
    TStationInfo other = SampleRecord();
    other.StationId = 2;
    // Assign ignores a record whose StationId differs: every field and the session's address stay
    // as they were.
    station.Assign(other);
    ExpectSameRecord(station.Info(), before);
    EXPECT_EQ(session.Rtu(1)->Address, 1);

    // After selection has renumbered the station, that record applies.
    station.SetStationId(2);
    station.Assign(other);
    EXPECT_EQ(station.Name(), "北门");
}

TEST(StationTest, AssignKeepsValuesThatTheSettersRefuse) {
    TStation6Test station;
    station.Assign(SampleRecord());
    TStationInfo bad = SampleRecord();
    bad.PhoneNumber = "1380x";
    // Assign puts each field through the setters' checks. The bad phone number and the zero
    // currents 5000 and -1 are refused and keep their old values, while 7 is in range and replaces
    // 4095.
    bad.ZeroI = {5000, -1, 7};
    station.Assign(bad);
    EXPECT_EQ(station.PhoneNumber(), "13912345678");
    EXPECT_EQ(station.ZeroI(1), 100);
    EXPECT_EQ(station.ZeroI(2), 200);
    EXPECT_EQ(station.ZeroI(3), 7);
}

TEST(StationTest, RoutingFieldsReachTheSession) {
    TStation6Test station;
    TStationSession session(station);
    // Each routing setter is passed on to the session's RTU 1, which reads back the same values;
    // after these settings the RTU does not wait for a reply.
    station.SetLinkKind(kLinkGprs);
    station.SetIpAddress("10.1.2.3");
    station.SetIpPort(6000);
    station.SetDeviceId("ID7");
    station.SetPhoneNumber("13800138000");
    const TRtu6& rtu = *session.Rtu(1);
    EXPECT_EQ(rtu.LinkKind(), kLinkGprs);
    EXPECT_EQ(rtu.IpAddress(), "10.1.2.3");
    EXPECT_EQ(rtu.IpPort(), 6000);
    EXPECT_EQ(rtu.DeviceId(), "ID7");
    EXPECT_EQ(rtu.StationPhoneNumber(), "13800138000");
    EXPECT_FALSE(rtu.WaitsForReply());
}

}  // namespace
