/*
 * Tests the byte encoders and decoders of the controller parameter records: the four-byte warning
 * settings, the one-byte restart flag, the option block, the advanced option block and the
 * aggregate record. LoadFromBytes returns whether the bytes passed the record's checks, and Encode
 * writes the record back, so each test compares both against hand-built hex. The two small records
 * keep refused bytes of the right length. The two option blocks store their parts in order and
 * stop at the first bad one. The fixture pins the clock because some parts read the current day.
 */
#include "session/Rtu6Parameters.h"

#include <gtest/gtest.h>

#include <random>

#include "support/ParameterSamples.h"

namespace {

TBytes Hex(const char* text) {
    return HexTextToBytes(text);
}

// The holiday list and the switch-on adjustment read "today".
class Rtu6ParametersTest : public ::testing::Test {
protected:
    TScopedManualClock Clock_{EncodeDateTime(2026, 3, 14, 10, 0, 0)};
};

// ---- item 183 ----

struct TWarningCase {
    const char* Bytes;
    bool Accepted;
};

// Each row is loaded into a fresh record. The second check shows that a refused four-byte input is
// still kept, so Encode returns it unchanged whatever the verdict.
TEST(WarningParameters, LoadStoresTheBytesAndChecksReportTimeAndThresholds) {
    const TWarningCase cases[] = {
        {"31 D2 6E E5", true},   // weekly, weekday 5, slot 0; both thresholds in range
        {"20 C8 00 00", true},   // under-voltage off, so its threshold 0 is allowed
        {"10 C8 00 00", false},  // under-voltage on with threshold 0
        {"20 C7 00 00", false},  // over-voltage on with 199 V
        {"20 FF 00 00", false}, {"10 00 B4 00", true},   // 180 V is the highest under-voltage
        {"10 00 B5 00", false}, {"00 00 00 D8", false},  // daily at hour 24
        {"00 00 00 D7", true},                           // daily at hour 23
        {"00 00 00 E8", false},                          // weekly, weekday 0
        {"00 00 00 9F", true},                           // hourly: the time bits do not matter
        {"00 00 00 1F", true},                           // report off
    };
    for (const auto& c : cases) {
        TRtu6WarningParameters w;
        EXPECT_EQ(w.LoadFromBytes(Hex(c.Bytes)), c.Accepted) << c.Bytes;
        EXPECT_EQ(w.Encode(), Hex(c.Bytes)) << c.Bytes;  // stored either way
    }
}

// The bytes trace as follows: 0x31 sets bits 0, 4 and 5, which read back as kinds 1, 5 and 6, with
// kind 1 also being the log flag. 0xD2 is 210 V and 0x6E is 110 V. In 0xE5 the low three bits of
// the report time give weekday 5, and the bits above them give slot 0.
TEST(WarningParameters, WorkedExampleDecodes) {
    TRtu6WarningParameters w;
    ASSERT_TRUE(w.LoadFromBytes(Hex("31 D2 6E E5")));
    EXPECT_TRUE(w.LogAlarms());
    EXPECT_EQ(w.AlarmSet(), (std::set<int>{1, 5, 6}));
    EXPECT_EQ(w.OverVoltage(), 210);
    EXPECT_EQ(w.LowVoltage(), 110);
    EXPECT_EQ(w.ReportPeriod(), TRtu6WarningParameters::kWeekly);
    EXPECT_EQ(w.ReportTime() & 7, 5);
    EXPECT_EQ(w.ReportTime() >> 3, 0);
}

// Any length other than four is refused before anything is stored, so the earlier load survives
// each attempt.
TEST(WarningParameters, WrongLengthIsRefusedAndChangesNothing) {
    TRtu6WarningParameters w;
    ASSERT_TRUE(w.LoadFromBytes(Hex("31 D2 6E E5")));
    for (const char* bytes : {"", "31", "31 D2 6E", "31 D2 6E E5 00"}) {
        EXPECT_FALSE(w.LoadFromBytes(Hex(bytes))) << bytes;
        EXPECT_EQ(w.Encode(), Hex("31 D2 6E E5"));
    }
}

TEST(WarningParameters, SettersKeepTheOtherBitsAndIgnoreValuesOutOfRange) {
    TRtu6WarningParameters w;
    w.SetLogAlarms(true);
    // Kind 9 is dropped, and kind 1 is owned by SetLogAlarms. That is why clearing the kinds still
    // leaves {1}.
    w.SetAlarmKinds({1, 2, 8, 9});  // 1 is the log flag, 9 does not exist
    EXPECT_EQ(w.AlarmSet(), (std::set<int>{1, 2, 8}));
    w.SetAlarmKinds({});
    EXPECT_EQ(w.AlarmSet(), (std::set<int>{1}));

    // Values outside a threshold's range leave the stored value alone: 199 and 255 are rejected
    // for over-voltage, so 254 stays, and 19 and 181 are rejected for under-voltage, so 20 stays.
    w.SetOverVoltage(254);
    w.SetOverVoltage(199);
    w.SetOverVoltage(255);
    EXPECT_EQ(w.OverVoltage(), 254);
    w.SetLowVoltage(20);
    w.SetLowVoltage(19);
    w.SetLowVoltage(181);
    EXPECT_EQ(w.LowVoltage(), 20);

    // 0x35 & 0x1F = 0x15.
    w.SetReportTime(0x35);  // low five bits only
    EXPECT_EQ(w.ReportTime(), 0x15);
    w.SetReportPeriod(3);
    // 0xD5 = 0x80 | 0x40 | 0x15. Period 0 removes only 0x80 and leaves 0x55. Period 1 gives 0x80 |
    // 0x15 = 0x95, so the period bits are rewritten whenever the report is on.
    EXPECT_EQ(w.Encode(), Hex("01 FE 14 D5"));
    w.SetReportPeriod(5);  // ignored
    w.SetReportPeriod(-1);
    EXPECT_EQ(w.Encode(), Hex("01 FE 14 D5"));
    w.SetReportPeriod(0);  // only the "on" bit goes
    EXPECT_EQ(w.ReportPeriod(), 0);
    EXPECT_EQ(w.Encode(), Hex("01 FE 14 55"));
    w.SetReportPeriod(1);
    EXPECT_EQ(w.Encode(), Hex("01 FE 14 95"));

    // Copy assignment carries all four bytes, and Clear zeroes every one of them.
    TRtu6WarningParameters copy;
    copy = w;
    EXPECT_EQ(copy.Encode(), w.Encode());
    w.Clear();
    EXPECT_EQ(w.Encode(), Hex("00 00 00 00"));
}

// ---- item 184 ----

struct TRestartCase {
    const char* Byte;
    bool Accepted;
    int Mode, Loop;
};

// Mode and loop are read back per byte. "12" gives mode 1 and loop 5. "32" sets two loop bits and
// is refused with loop 0. "0C" names mode 2 with no loop bit and is refused. Every byte is stored
// whatever the verdict.
TEST(RestartPowerFlag, LoadTable) {
    const TRestartCase cases[] = {
        {"12", true, 1, 5},  {"32", false, 1, 0}, {"00", true, 0, 0},
        {"30", true, 0, 0},  {"84", true, 2, 8},  {"46", true, 0, 7},  // mode bits 11: off
        {"0C", false, 2, 0}, {"29", true, 0, 6},
    };
    for (const auto& c : cases) {
        TRtu6RestartPowerFlag f;
        EXPECT_EQ(f.LoadFromBytes(Hex(c.Byte)), c.Accepted) << c.Byte;
        EXPECT_EQ(f.RestartMode(), c.Mode) << c.Byte;
        EXPECT_EQ(f.RestartLoop(), c.Loop) << c.Byte;
        EXPECT_EQ(f.Encode(), Hex(c.Byte));
    }
    // Empty and two-byte inputs are refused and leave the default byte 00.
    TRtu6RestartPowerFlag f;
    EXPECT_FALSE(f.LoadFromBytes(""));
    EXPECT_FALSE(f.LoadFromBytes(Hex("12 00")));
    EXPECT_EQ(f.Encode(), Hex("00"));
}

TEST(RestartPowerFlag, SettersKeepBitsZeroAndThreeAndIgnoreBadValues) {
    TRtu6RestartPowerFlag f;
    // Traced from the expectations: SetRestartLoop(7) turns 0xF9 into 0x49, replacing the high
    // nibble F with 4 while the low nibble 9 stays.
    EXPECT_TRUE(f.LoadFromBytes(Hex("F9")));  // bits 0 and 3 set, mode off, nibble F
    f.SetRestartLoop(7);
    EXPECT_EQ(f.Encode(), Hex("49"));
    // Loops 9 and 4 both leave 0x49 as it was.
    f.SetRestartLoop(9);
    f.SetRestartLoop(4);
    EXPECT_EQ(f.Encode(), Hex("49"));
    // Modes rewrite bits 1 and 2 of the low nibble: 9 (1001) becomes D (1101) for mode 2 and B
    // (1011) for mode 1. Mode 3 changes nothing, and mode 0 restores 9.
    f.SetRestartMode(2);
    EXPECT_EQ(f.Encode(), Hex("4D"));
    f.SetRestartMode(3);
    EXPECT_EQ(f.Encode(), Hex("4D"));
    f.SetRestartMode(1);
    EXPECT_EQ(f.Encode(), Hex("4B"));
    f.SetRestartMode(0);
    EXPECT_EQ(f.Encode(), Hex("49"));
}

// ---- item 118 ----

TRtu6Options SampleOptions() {
    // The clock is a Saturday, so the weekday byte reads 06. Both lists are cleared, so the
    // adjustment and holiday bytes are zero.
    TRtu6Options o;
    o.PerformMode = 2;
    o.WeekendDays = {6, 7};
    o.RtuClock = EncodeDateTime(2026, 3, 14, 15, 9, 26);  // a Saturday
    o.SetLongitude(116.4);
    o.SetLatitude(39.9);
    o.SetTimeZone(8);
    o.StdOnCorrection = -5;
    o.StdOffCorrection = 10;
    o.SomeDaysStdOn.Clear();
    o.Holidays.Clear();
    return o;
}

TEST_F(Rtu6ParametersTest, OptionsEncodeByteForByte) {
    TRtu6Options o = SampleOptions();
    // Byte by byte: the mode byte, then 0x60 from days 6 and 7 as bits 5 and 6, then eight BCD
    // clock bytes ending in weekday 06. Next come 0x2D78 = 11640 hundredths of longitude, 0x0F96 =
    // 3990 of latitude, 0x0050 = 80 tenths of an hour of zone, FB = -5 and 0A = 10, then five
    // adjustment bytes and the holiday list.
    EXPECT_EQ(o.Encode(), Hex("03 60 20 26 03 14 15 09 26 06 2D 78 0F 96 00 50 FB 0A "
                              "00 00 00 00 00 00"));
    // Rounding goes to even: 0.125 is 12.5 hundredths, giving 12 (00 0C), and -0.375 is -37.5,
    // giving -38 (FF DA). The zone -3.5 is -35 tenths (FF DD). Of {0, 1, 8} only day 1 is kept,
    // giving 0x01.
    o.PerformMode = 7;
    o.WeekendDays = {0, 1, 8};  // only real weekdays count
    o.SetLongitude(0.125);      // 12.5 goes to the even 12
    o.SetLatitude(-0.375);      // no range check on this write
    o.SetTimeZone(-3.5);
    o.Holidays.Add(EncodeDate(2026, 10, 1));
    const TBytes data = o.Encode();
    EXPECT_EQ(data.substr(0, 2), Hex("01 01"));
    EXPECT_EQ(data.substr(10, 6), Hex("00 0C FF DA FF DD"));
    EXPECT_EQ(data.substr(23), Hex("10 01 00"));
}

TEST_F(Rtu6ParametersTest, OptionsRoundTrip) {
    TRtu6Options o = SampleOptions();
    o.SomeDaysStdOn = TSomeDaysStdOn::ForChoice(TSomeDaysStdOn::kNewTime, EncodeTime(18, 30, 0));
    o.Holidays.Add(EncodeDate(2026, 5, 1));
    o.Holidays.Add(EncodeDate(2026, 10, 1));
    // Every perform mode from 0 to 3 survives the round trip together with all the other parts.
    for (int mode = 0; mode <= 3; ++mode) {
        o.PerformMode = static_cast<std::uint8_t>(mode);
        TRtu6Options back;
        ASSERT_TRUE(back.LoadFromBytes(o.Encode()));
        EXPECT_EQ(back.PerformMode, mode);
        EXPECT_EQ(back.WeekendDays, o.WeekendDays);
        EXPECT_EQ(back.RtuClock, o.RtuClock);
        EXPECT_DOUBLE_EQ(back.Longitude(), 116.4);
        EXPECT_DOUBLE_EQ(back.Latitude(), 39.9);
        EXPECT_DOUBLE_EQ(back.TimeZone(), 8);
        EXPECT_EQ(back.StdOnCorrection, -5);
        EXPECT_EQ(back.StdOffCorrection, 10);
        EXPECT_EQ(back.SomeDaysStdOn.Encode(), o.SomeDaysStdOn.Encode());
        EXPECT_EQ(back.Holidays.Encode(), o.Holidays.Encode());
        EXPECT_EQ(back.Encode(), o.Encode());
    }
}

TEST_F(Rtu6ParametersTest, OptionsLoadStopsAtTheFirstBadPart) {
    const TBytes good = SampleOptions().Encode();
    // Every strict prefix of a good block is refused, including the one that lacks only the
    // holiday list.
    for (size_t n = 0; n < good.size(); ++n) {
        TRtu6Options o;
        EXPECT_FALSE(o.LoadFromBytes(good.substr(0, n))) << n;  // the holiday list is missing
    }

    TBytes badClock = good;
    // Byte 4 is the month byte of the BCD clock.
    badClock[4] = '\x13';  // month 13
    TRtu6Options o;
    o.StdOnCorrection = 99;
    EXPECT_FALSE(o.LoadFromBytes(badClock));
    EXPECT_EQ(o.PerformMode, 2);  // stored before the clock
    EXPECT_EQ(o.WeekendDays, (std::set<int>{6, 7}));
    EXPECT_EQ(o.StdOnCorrection, 99);  // after it: untouched

    TRtu6Options p;
    // A wire mode byte of 5 is refused. 0xF8, whose low bits are 0, is accepted and reads as mode
    // 4.
    EXPECT_FALSE(p.LoadFromBytes(Hex("05") + good.substr(1)));  // wire mode 5
    EXPECT_TRUE(p.LoadFromBytes(Hex("F8") + good.substr(1)));   // low bits 0: mode unknown
    EXPECT_EQ(p.PerformMode, 4);

    TBytes badLatitude = good;
    // 0x2329 = 9001 hundredths, one step above 90 degrees.
    badLatitude[12] = '\x23';  // 90.01 degrees
    badLatitude[13] = '\x29';
    EXPECT_FALSE(p.LoadFromBytes(badLatitude));
    TBytes badWeekday = good;
    // Byte 9 is the clock's weekday byte.
    badWeekday[9] = '\x08';
    EXPECT_FALSE(p.LoadFromBytes(badWeekday));
}

// ---- item 119 ----


TEST(AdvancedOptions, EncodeByteForByte) {
    // The phone number sits at bytes 13 to 23 and the route count at byte 25, followed by the
    // route table. Bytes 8 to 11 carry the warning settings and byte 12 the restart flag.
    TRtu6AdvancedOptions a = SampleAdvancedOptions();
    EXPECT_EQ(a.Encode(),
              Hex("00 FF 01 03 01 03 01 A5 31 D2 6E E5 12") + "13912345678" + Hex("FE 02 07 09"));
    a.CenterPhoneNumber = "123";
    // The number is right-aligned in eleven spaces. Only the low byte of the warning mode is
    // written, so 0x101 goes out as 01.
    a.WarningMode = 0x101;  // low byte only
    a.RouteAddressMap.clear();
    const TBytes data = a.Encode();
    ASSERT_EQ(data.size(), 26u);
    EXPECT_EQ(data.substr(13, 11), "        123");
    EXPECT_EQ(ByteAt(data, 6), 0x01);
    EXPECT_EQ(ByteAt(data, 25), 0x00);
}

TEST(AdvancedOptions, RoundTrip) {
    const TRtu6AdvancedOptions a = SampleAdvancedOptions();
    TRtu6AdvancedOptions back;
    ASSERT_TRUE(back.LoadFromBytes(a.Encode()));
    EXPECT_EQ(back.LoopsInUse, a.LoopsInUse);
    EXPECT_EQ(back.LcuLoops, a.LcuLoops);
    EXPECT_EQ(back.KeepLcuStatusFlag, a.KeepLcuStatusFlag);
    EXPECT_EQ(back.AutoSaveInterval, a.AutoSaveInterval);
    EXPECT_EQ(back.WarningMode, a.WarningMode);
    EXPECT_EQ(back.LightControl, a.LightControl);
    EXPECT_EQ(back.WarningParameters.Encode(), a.WarningParameters.Encode());
    EXPECT_EQ(back.RestartPowerFlag.Encode(), a.RestartPowerFlag.Encode());
    EXPECT_EQ(back.CenterPhoneNumber, a.CenterPhoneNumber);
    EXPECT_EQ(back.CenterAddress, a.CenterAddress);
    EXPECT_EQ(back.RouteAddressMap, a.RouteAddressMap);
}

TEST(AdvancedOptions, LoadRefusesBadParts) {
    const TBytes good = SampleAdvancedOptions().Encode();
    for (size_t n = 0; n < good.size(); ++n) {
        TRtu6AdvancedOptions a;
        EXPECT_FALSE(a.LoadFromBytes(good.substr(0, n))) << n;
    }
    TRtu6AdvancedOptions a;
    // Twenty-five bytes stop just before the route count, but the parts decoded up to that point
    // are already stored. Adding a zero count makes the block complete, with an empty map.
    EXPECT_FALSE(a.LoadFromBytes(good.substr(0, 25)));  // no route table byte
    EXPECT_EQ(a.CenterAddress, 0xFE);                   // the first ten parts are stored
    EXPECT_EQ(a.CenterPhoneNumber, "13912345678");
    EXPECT_TRUE(a.LoadFromBytes(good.substr(0, 25) + Hex("00")));
    EXPECT_TRUE(a.RouteAddressMap.empty());

    // A phone field made entirely of spaces or of NULs decodes as an empty number and replaces the
    // earlier "x".
    TBytes spaces = good.substr(0, 13) + std::string(11, ' ') + Hex("01 00");
    TBytes nuls = good.substr(0, 13) + std::string(11, '\0') + Hex("01 00");
    for (const TBytes& blank : {spaces, nuls}) {
        TRtu6AdvancedOptions b;
        b.CenterPhoneNumber = "x";
        EXPECT_TRUE(b.LoadFromBytes(blank));
        EXPECT_EQ(b.CenterPhoneNumber, "");
    }

    struct TBadByte {
        size_t At;
        char Value;
    };
    const TBadByte bad[] = {
        {4, '\x02'},   // keep-status flag
        {6, '\x02'},   // warning mode
        {9, '\xC7'},   // over-voltage threshold 199 with the kind on
        {12, '\x32'},  // restart loop not single
        {20, ' '},     // padded phone number
        {25, '\x03'},  // route count larger than the table
    };
    for (const auto& b : bad) {
        TBytes data = good;
        data[b.At] = b.Value;
        TRtu6AdvancedOptions c;
        EXPECT_FALSE(c.LoadFromBytes(data)) << b.At;
    }
}

// Any bytes at all: no decoder reads past its data, and the small records keep what they got.
TEST_F(Rtu6ParametersTest, ArbitraryBytesAreSafe) {
    // The fixed seed makes the run repeatable.
    std::mt19937 random(12345);
    for (int i = 0; i < 3000; ++i) {
        TBytes data(random() % 64, '\0');
        for (char& c : data) c = static_cast<char>(random() % 256);
        // On every third input longer than 24 bytes, byte 9 is forced to a weekday from 1 to 7 so
        // that more random blocks get past the clock check.
        if (i % 3 == 0 && data.size() > 24) data[9] = static_cast<char>(1 + i % 7);
        TRtu6WarningParameters w;
        const bool warningLoaded = w.LoadFromBytes(data);
        // Any four-byte input is kept byte for byte. Every other length is refused.
        if (data.size() == 4) {
            EXPECT_EQ(w.Encode(), data);
        } else {
            EXPECT_FALSE(warningLoaded);
        }
        TRtu6RestartPowerFlag f;
        const bool restartLoaded = f.LoadFromBytes(data);
        if (data.size() == 1) {
            EXPECT_EQ(f.Encode(), data);
        } else {
            EXPECT_FALSE(restartLoaded);
        }
        TRtu6Options o;
        if (o.LoadFromBytes(data)) {
            EXPECT_GE(data.size(), 24u);
        }
        TRtu6AdvancedOptions a;
        // An accepted advanced block re-encodes to exactly the length it was read from.
        if (a.LoadFromBytes(data)) {
            EXPECT_EQ(a.Encode().size(), data.size());
        }
    }
}

// A fresh aggregate record starts at zero, and its embedded records encode as all-zero bytes.
TEST_F(Rtu6ParametersTest, ParametersStartEmptyAndOwnTheirRecords) {
    TRtu6Parameters p;
    EXPECT_EQ(p.LightControl, 0);
    EXPECT_EQ(p.Longitude, 0);
    EXPECT_TRUE(p.VersionInfo.empty());
    EXPECT_TRUE(p.RouteAddressMap.empty());
    EXPECT_EQ(p.WarningParameters.Encode(), Hex("00 00 00 00"));
    EXPECT_EQ(p.RestartPowerFlag.Encode(), Hex("00"));
    EXPECT_EQ(p.SomeDaysStdOn.Encode(), TBytes(5, '\0'));
}

}  // namespace
