/*
 * Tests TRtu6Status, which keeps a controller's state in one byte image along with a history list
 * and an update time. Loop status fills the start of the image, alarm entries begin at byte 77 and
 * meter readings at byte 398. DecodeLoopStatus, DecodeAlarms and DecodeEnergyData each fill their
 * own part from a reply; on refusal they zero that part and leave the rest of the image as it was.
 * The text methods render each part for display. The fixture pins the clock to 1 January 2025 at
 * 10:00 so dated alarms get a known year, and supplies a test station whose wiring and zero
 * readings the loop decoder uses.
 */
#include "status/Rtu6Status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "base/Logs.h"
#include "base/Paths.h"
#include "platform/Encoding.h"
#include "protocol/WireValues.h"
#include "stations/Station6Class.h"
#include "support/ControllerFrames.h"
#include "support/TempDir.h"

using testing_frames::Hex;

namespace {

constexpr size_t kLoopPart = 78;     // bytes 0..77 of the image
constexpr size_t kAlarmPart = 77;    // count byte and 320 alarm bytes
constexpr size_t kEnergyPart = 398;  // count byte and 32 meter bytes

// True when every byte in [from, to) equals value; an empty range counts as true.
bool AllBytes(const TRtu6Status& status, size_t from, size_t to, std::uint8_t value) {
    for (size_t i = from; i < to; ++i)
        if (status.Data[i] != value) return false;
    return true;
}

// A loop status reply: input word, output word, door, light level, then the single-lamp bytes
// and the analog channels (two bytes each, high first), counts filled in from the lists.
TBytes LoopReply(const std::string& head, const std::string& lamps,
                 const std::vector<std::uint16_t>& channels) {
    // Seven head bytes come first, then the lamp count and channel count, then the lamp bytes and
    // the channels.
    TBytes reply = Hex(head);
    const TBytes lampBytes = Hex(lamps);
    reply += static_cast<char>(lampBytes.size());
    reply += static_cast<char>(channels.size());
    reply += lampBytes;
    for (std::uint16_t v : channels) {
        // High byte first, so 0x0C10 is sent as 0C then 10.
        reply += static_cast<char>(v >> 8);
        reply += static_cast<char>(v & 0xFF);
    }
    return reply;
}

class Rtu6StatusTest : public testing::Test {
protected:
    // The decoders take the station by pointer; null is tested separately.
    const TStation* Station() const { return &Station_; }
    // Pins Now() for every test, which fixes the year given to month-day alarm stamps.
    TScopedManualClock Clock_{EncodeDateTime(2025, 1, 1, 10, 0, 0)};
    TStation6Test Station_;
    TRtu6Status Status_;
};

// --- Loop status ----------------------------------------------------------------------------

TEST_F(Rtu6StatusTest, ShowsAFullLoopStatus) {
    ASSERT_TRUE(Status_.DecodeLoopStatus(
        LoopReply("01 05 80 03 01 02 34", "5A C3",
                  {0x0C00, 0x0C10, 0x8BFF, 0x0400, 0x0028, 0x0800, 0x0000, 0x0FFF, 0x0100}),
        Station()));
    EXPECT_EQ(Status_.InputState(), 0x0105);
    EXPECT_EQ(Status_.LightLevel(), 0x234);
    // Each word is shown low byte first, with each byte's bits least significant first: input
    // 0x0105 prints 05 as 10100000, then 01 as 10000000. The light level 0x234 is 564. The two
    // lamp bytes are padded with 00 to four. The first three channels are the voltages, and each
    // current lands in the slot the test station wires it to, with blanks where no input goes.
    EXPECT_EQ(Status_.StatusText(),
              "输入状态: 10100000 10000000\r\n"
              "输出状态: 11000000 00000001\r\n"
              "单灯状态: 5A C3 00 00\r\n"
              "门状态: 开\r\n"
              "光照度: 564\r\n"
              "电压: Av: 219.65    Bv: 220.79    Cv: 219.58\r\n"
              "电流: \r\n"
              " 1:   1.13   2:          3:   2.27   4:          5:   4.54   6:   0.28  \r\n"
              " 7:          8:          9:         10:         11:         12:         \r\n"
              "13:         14:         15:         16:         17:         18:         \r\n"
              "19:         20:         21:         22:         23:         24:         \r\n"
              "25:         26:         27:         28:         29:         \r\n");
}

TEST_F(Rtu6StatusTest, ShowsClosedDoorAndUnmeasuredLight) {
    ASSERT_TRUE(
        Status_.DecodeLoopStatus(LoopReply("00 00 00 00 00 0F FF", "", {0, 0, 0}), Station()));
    EXPECT_FALSE(Status_.DoorOpen());
    // A light reading of 0FFF comes back as 0xFFFF and prints as -; with no lamp bytes, the text
    // still shows four 00s.
    EXPECT_EQ(Status_.LightLevel(), 0xFFFF);
    const std::string text = Status_.StatusText();
    EXPECT_NE(text.find("门状态: 关\r\n光照度: -\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("单灯状态: 00 00 00 00\r\n"), std::string::npos) << text;
}

TEST_F(Rtu6StatusTest, ClearsTheFlagBitOfAChannel) {
    ASSERT_TRUE(
        Status_.DecodeLoopStatus(LoopReply("00 00 00 00 00 00 00", "", {0x8FFF, 0, 0}), Station()));
    // The flag bit is dropped, so 0x8FFF is stored as 0F FF at bytes 13 and 14, where the A
    // voltage lives.
    EXPECT_EQ(Status_.Data[13], 0x0F);
    EXPECT_EQ(Status_.Data[14], 0xFF);
    EXPECT_NEAR(Status_.VoltageA(), 292.79, 0.005);
}

TEST_F(Rtu6StatusTest, PutsCurrentInputsWhereTheStationWiresThem) {
    Station_.Loop(2)->AmpIndexOfPhase[2] = 1;   // input 1 measures loop 2 phase C: slot 9
    Station_.Loop(16)->AmpIndexOfPhase[0] = 2;  // loop 16 has no place in the image
    ASSERT_TRUE(Status_.DecodeLoopStatus(
        LoopReply("00 00 00 00 00 00 00", "", {0, 0, 0, 0x0400, 0x0800, 0, 0, 0}), Station()));
    // The expected values are five times the decoded channel. Indexes 0 and 30 fall outside slots
    // 1 to 29 of the status text and read as 0.
    EXPECT_EQ(Status_.Current(1), 0);
    EXPECT_DOUBLE_EQ(Status_.Current(6), 5 * WireValue::Rtu6::DecodeCurrent(Hex("04 00")));
    EXPECT_DOUBLE_EQ(Status_.Current(2), 5 * WireValue::Rtu6::DecodeCurrent(Hex("08 00")))
        << "an input wired beyond the image stays in its own slot";
    EXPECT_EQ(Status_.Current(0), 0);
    EXPECT_EQ(Status_.Current(30), 0);
}

TEST_F(Rtu6StatusTest, SubtractsZeroReadings) {
    Station_.SetZeroI(1, 0x20);
    Station_.SetZeroI(2, 0x100);
    Station_.Loop(1)->ZeroI[0] = 0x50;
    Station_.Loop(2)->ZeroI[0] = 0x50;
    Station_.Loop(2)->InUse = false;
    ASSERT_TRUE(Status_.DecodeLoopStatus(
        LoopReply("00 00 00 00 00 00 00", "",
                  {0x0010, 0x0C10, 0x0C00, 0x0400, 0x0400, 0x0400, 0x0400}),
        Station()));
    // Reads a high-byte-first word from the image.
    const auto word = [&](size_t offset) {
        return Status_.Data[offset] * 256 + Status_.Data[offset + 1];
    };
    // Channel 1 reads 0x10 against a zero reading of 0x20 and is clamped to 0 rather than
    // wrapping. Channel 2 gives 0x0C10 - 0x100 = 0x0B10, and loop 1 phase A gives 0x0400 - 0x50 =
    // 0x03B0. Loop 2's zero reading is ignored because the loop is out of use.
    EXPECT_EQ(word(13), 0) << "a zero reading above the value gives 0";
    EXPECT_EQ(word(15), 0x0B10);
    EXPECT_EQ(word(17), 0x0C00);
    EXPECT_EQ(word(19), 0x03B0) << "loop 1 phase A";
    EXPECT_EQ(word(21), 0x0400) << "loop 1 phase B has no zero reading";
    EXPECT_EQ(word(25), 0x0400) << "loop 2 is not in use";
}

TEST_F(Rtu6StatusTest, RefusesBadLoopStatusAndClearsIt) {
    const TBytes good = LoopReply("00 00 00 00 00 00 00", "", {1, 2, 3});
    TBytes fiveLamps = LoopReply("00 00 00 00 00 00 00", "01 02 03 04 05", {1, 2, 3});
    TBytes shortLamps = Hex("00 00 00 00 00 00 00 04 03 01 02");
    struct Case {
        const char* name;
        TBytes data;
    };
    // Each case breaks one rule: more than four lamp bytes, a lamp count larger than the bytes
    // that follow, fewer than three or more than 32 channels, or a length other than the counts
    // demand.
    const Case cases[] = {
        {"empty", {}},
        {"header only in part", Hex("00 00 00 00 00 00 00 00")},
        {"five lamp bytes", fiveLamps},
        {"lamp bytes missing", shortLamps},
        {"two channels", LoopReply("00 00 00 00 00 00 00", "", {1, 2})},
        {"33 channels", LoopReply("00 00 00 00 00 00 00", "", std::vector<std::uint16_t>(33, 1))},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"one byte over", good + '\x00'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filling with 0xEE makes a refusal that zeroes too many or too few bytes visible.
        Status_.Data.fill(0xEE);
        EXPECT_FALSE(Status_.DecodeLoopStatus(c.data, Station()));
        EXPECT_TRUE(AllBytes(Status_, 0, kLoopPart, 0));
        EXPECT_TRUE(AllBytes(Status_, kLoopPart, TRtu6Status::kImageSize, 0xEE))
            << "alarm entries, meters and the rest stay";
    }
}

TEST_F(Rtu6StatusTest, NeedsAStation) {
    const TBytes good = LoopReply("12 34 00 00 00 00 00", "", {1, 2, 3});
    Status_.Data.fill(0xEE);
    // Without a station even a well-formed reply is refused, and the loop part is zeroed just as
    // for bad data.
    EXPECT_FALSE(Status_.DecodeLoopStatus(good, nullptr));
    EXPECT_TRUE(AllBytes(Status_, 0, kLoopPart, 0));
    EXPECT_TRUE(Status_.DecodeLoopStatus(good, Station()));
    EXPECT_EQ(Status_.InputState(), 0x1234);
}

// --- Alarms ---------------------------------------------------------------------------------

TEST_F(Rtu6StatusTest, ReadsAlarmsAsReportOrList) {
    const std::string ten = " 12 31 22 15 05 01 01 06 30 80";
    struct Case {
        TBytes data;
        bool accepted;
        bool report;
        int count;
    };
    // A first byte of 00 marks a report, and 02 marks a list whose count must match the five-byte
    // entries that follow; counts of 03 and 01 against two entries are refused. A list holds at
    // most 64 entries, which is 320 bytes. Longer data is refused either way, but a refused report
    // still leaves IsAlarmReport set.
    const Case cases[] = {
        {Hex("00" + ten), true, true, 2},
        {Hex("02" + ten), true, false, 2},
        {Hex("03" + ten), false, false, 0},
        {Hex("01" + ten), false, false, 0},
        {Hex("00"), true, true, 0},
        {{}, false, false, 0},
        {Hex("40") + TBytes(320, '\x01'), true, false, 64},
        {Hex("41") + TBytes(325, '\x01'), false, false, 0},
        {Hex("00") + TBytes(325, '\x01'), false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data.size() << " bytes, first "
                                        << (c.data.empty() ? -1 : ByteAt(c.data, 0)));
        // A 320-byte report of 0x77 before each case, so a refusal's zeroing of the 321 bytes from
        // byte 77 can be seen.
        ASSERT_TRUE(Status_.DecodeAlarms(Hex("00") + TBytes(320, '\x77')));
        EXPECT_EQ(Status_.DecodeAlarms(c.data), c.accepted);
        EXPECT_EQ(Status_.AlarmCount(), c.count);
        if (!c.data.empty()) {
            EXPECT_EQ(Status_.IsAlarmReport, c.report);
        }
        if (!c.accepted) {
            EXPECT_TRUE(AllBytes(Status_, kAlarmPart, kAlarmPart + 321, 0));
        }
    }
}

TEST_F(Rtu6StatusTest, ShowsAlarmsWithKindsAndYear) {
    TempDir folder;
    // Redirects the program folder so the error log is written inside the temporary folder.
    TScopedProgramFolder program(folder.Path());
    ASSERT_TRUE(
        Status_.DecodeAlarms(Hex("06"
                                 " 12 31 22 15 05"      // last year's New Year's Eve
                                 " 01 01 06 30 80"      // today
                                 " 02 30 10 00 01"      // no such date
                                 " 03 01 10 00 00"      // no kind
                                 " 13 01 00 00 02"      // no such month
                                 " 11 11 11 11 FF")));  // every kind the byte holds
    EXPECT_FALSE(Status_.IsAlarmReport);
    ASSERT_TRUE(Status_.Alarm(1).has_value());
    // With today on 1 January 2025, 12-31 is dated 2024 while 01-01 stays in 2025: a month and day
    // later in the year than today is read as last year's.
    EXPECT_EQ(Status_.Alarm(1)->Time, EncodeDateTime(2024, 12, 31, 22, 15, 0));
    EXPECT_EQ(Status_.Alarm(1)->Kinds, 0x05);
    EXPECT_EQ(Status_.Alarm(2)->Time, EncodeDateTime(2025, 1, 1, 6, 30, 0));
    // An invalid date, a zero kinds byte, and indexes 0 and 7 outside the six entries all give no
    // alarm.
    for (int k : {0, 3, 4, 5, 7}) EXPECT_FALSE(Status_.Alarm(k).has_value()) << k;

    const std::string blank(16, ' ');
    // Each row shows month-day and hour:minute, then the names of the set kind bits, lowest first:
    // 0x05 sets bits 0 and 2 and lists kinds 1 and 3. A rejected entry keeps its row as 16 spaces.
    EXPECT_EQ(Status_.AlarmText(),
              "报警信息: \r\n"
              " 1: 12-31 22:15 箱变门开,回路故障\r\n"
              " 2: 01-01 06:30 柜门开启\r\n"
              " 3: " +
                  blank +
                  "\r\n"
                  " 4: " +
                  blank +
                  "\r\n"
                  " 5: " +
                  blank +
                  "\r\n"
                  " 6: 11-11 11:11 箱变门开,线缆报警,回路故障,夜间灭灯,电压过低,电压过高,缺相故障,"
                  "柜门开启\r\n");
    // Rejected entries are logged; the log is read back through GbkToUtf8 before searching.
    const std::string log = GbkToUtf8(ReadWholeFile(ErrorLogFile(Now())));
    EXPECT_NE(log.find("Error data in GetWarnings."), std::string::npos) << log;
}

TEST_F(Rtu6StatusTest, ShowsReportedAlarmsForTheMessagePanel) {
    ASSERT_TRUE(Status_.DecodeAlarms(Hex("00 12 31 22 15 05 03 01 10 00 00 01 01 06 30 40")));
    EXPECT_TRUE(Status_.IsAlarmReport);
    // Report text drops the heading and the numbering and puts no break after the last entry; the
    // zero-kinds entry is 16 spaces, and 0x40 sets bit 6, the seventh name.
    EXPECT_EQ(Status_.NewAlarmText(), "12-31 22:15 箱变门开,回路故障\r\n" + std::string(16, ' ') +
                                          "\r\n01-01 06:30 缺相故障");
}

TEST_F(Rtu6StatusTest, AlarmTextWithoutAlarmsIsTheHeading) {
    // A fresh status and an empty report both show only the heading, while NewAlarmText stays
    // empty.
    EXPECT_EQ(Status_.AlarmText(), "报警信息: \r\n");
    EXPECT_EQ(Status_.NewAlarmText(), "");
    ASSERT_TRUE(Status_.DecodeAlarms(Hex("00")));
    EXPECT_EQ(Status_.AlarmText(), "报警信息: \r\n");
}

TEST(Rtu6StatusKinds, NamesTheTenKinds) {
    // Kinds run from 1 to 10; 0 and 11 give an empty name.
    EXPECT_EQ(TRtu6Status::AlarmKindName(1), "箱变门开");
    EXPECT_EQ(TRtu6Status::AlarmKindName(8), "柜门开启");
    EXPECT_EQ(TRtu6Status::AlarmKindName(9), "方案错误");
    EXPECT_EQ(TRtu6Status::AlarmKindName(10), "通讯故障");
    EXPECT_EQ(TRtu6Status::AlarmKindName(0), "");
    EXPECT_EQ(TRtu6Status::AlarmKindName(11), "");
}

// --- Energy ---------------------------------------------------------------------------------

// Meter frames: 68, address, 68, control, length, data (+0x33 each, least significant first),
// checksum, 16. `body` runs from the control code to the last data byte; `cs` adds to the
// right checksum (to break it) and `end` is the end byte.
std::string MeterFrameHex(const std::string& body, int cs = 0, const std::string& end = "16") {
    const std::string head = "68 11 22 33 44 55 66 68 " + body;
    unsigned sum = 0;
    // The checksum is the low byte of the sum of every byte from the first 68 through the last
    // data byte; cs shifts it to build broken frames.
    for (unsigned char b : Hex(head)) sum += b;
    char checksum[4];
    std::snprintf(checksum, sizeof checksum, "%02X", (sum + static_cast<unsigned>(cs)) & 0xFF);
    return " " + head + " " + checksum + " " + end;
}
std::string Reply1997(const std::string& energy) {
    // Control 81 with length 06: two identifier bytes and then four energy bytes, 18 bytes in all.
    return MeterFrameHex("81 06 43 C3 " + energy);
}
std::string Reply2007(const std::string& energy) {
    // Control 91 with length 08: four identifier bytes and then four energy bytes, 20 bytes in
    // all.
    return MeterFrameHex("91 08 33 33 34 33 " + energy);
}
const std::string kZeros18 = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

TEST_F(Rtu6StatusTest, ReadsMetersOf1997Layout) {
    // Count 5 with records of 0x14 = 20 bytes: each 18-byte frame gets two FE bytes before it or
    // two 00 bytes after it, and record 2 is all zeros. The energy bytes minus 0x33 read least
    // significant first, so 45 67 89 33 becomes 00 56 34 12, which is 5634.12.
    ASSERT_TRUE(Status_.DecodeEnergyData(
        Hex("05 14"
            " FE FE" +
            Reply1997("45 67 89 33") + " 00 00" + kZeros18 + " FE FE" + Reply1997("33 33 33 33") +
            Reply1997("34 33 33 33") + " 00 00" + " FE FE" + Reply1997("BC 9A 78 56"))));
    EXPECT_EQ(Status_.MeterCount(), 5);
    EXPECT_DOUBLE_EQ(Status_.Energy(1), 5634.12);
    EXPECT_EQ(Status_.MeterReading(2), std::nullopt);
    EXPECT_EQ(Status_.MeterReading(3), 0.0);
    EXPECT_DOUBLE_EQ(Status_.Energy(4), 0.01);
    EXPECT_DOUBLE_EQ(Status_.Energy(5), 234567.89);
    // Meter 6 is past the count of 5 and reads 0. Meter 3 reads a true 0.0, which is not the same
    // as meter 2's missing reading.
    EXPECT_EQ(Status_.Energy(6), 0);
    EXPECT_EQ(Status_.EnergyText(),
              "电表数据: \r\n"
              " 1: 5634.12    "
              " 2: 无读数     "
              " 3: 0.00       "
              " 4: 0.01       \r\n"
              " 5: 234567.89  ");
}

TEST_F(Rtu6StatusTest, ReadsThreeMetersOf2007Layout) {
    ASSERT_TRUE(
        Status_.DecodeEnergyData(Hex("03 18"
                                     " FE FE FE FE" +
                                     Reply2007("78 56 34 33") + " 00 00 00 00" + kZeros18 +
                                     " 00 00" + " FE FE FE FE" + Reply2007("45 67 89 33"))));
    EXPECT_EQ(Status_.MeterCount(), 3);
    EXPECT_DOUBLE_EQ(Status_.Energy(1), 123.45);
    EXPECT_EQ(Status_.MeterReading(2), std::nullopt);
    EXPECT_DOUBLE_EQ(Status_.Energy(3), 5634.12);
    EXPECT_EQ(Status_.EnergyText(),
              "电表数据: \r\n"
              " 1: 123.45     "
              " 2: 无读数     "
              " 3: 5634.12    ");
}

// Each meter's frame is checked on its own: one that is no total-energy reply has no reading,
// and the meters beside it keep theirs.
TEST_F(Rtu6StatusTest, AMeterWhoseFrameFailsHasNoReadingAndTheOthersKeepTheirs) {
    const std::string good1997 = Reply1997("45 67 89 33");  // 5634.12
    const std::string good2007 = Reply2007("78 56 34 33");  // 123.45
    struct Case {
        const char* name;
        bool layout2007;
        std::string record;
        std::optional<double> reading;
    };
    // The voltage replies carry other identifiers, one of them as long as an energy reply, so the
    // identifier itself must match. C1 is the meter's refusal, length 07 disagrees with the data,
    // and 3F - 33 = 0C is no BCD digit.
    const Case cases[] = {
        {"good 1997", false, good1997, 5634.12},
        {"good 2007", true, " FE FE" + good2007, 123.45},
        {"1997 voltage reply", false, MeterFrameHex("81 04 44 E9 33 55"), std::nullopt},
        {"2007 voltage reply", true, MeterFrameHex("91 06 33 34 34 35 33 55"), std::nullopt},
        {"2007 voltage block as long as an energy reply", true,
         MeterFrameHex("91 08 33 32 34 35 33 55 34 55"), std::nullopt},
        {"broken checksum", false, MeterFrameHex("81 06 43 C3 45 67 89 33", 1), std::nullopt},
        {"wrong end byte", false, MeterFrameHex("81 06 43 C3 45 67 89 33", 0, "17"), std::nullopt},
        {"short", false, good1997.substr(0, good1997.size() - 6), std::nullopt},
        {"no frame start", false, " 01 02 03", std::nullopt},
        {"meter refused the read", false, MeterFrameHex("C1 01 35"), std::nullopt},
        {"length disagrees", false, MeterFrameHex("81 07 43 C3 45 67 89 33 33"), std::nullopt},
        {"not BCD digits", false, Reply1997("45 67 89 3F"), std::nullopt},
        {"no reply at all", false, kZeros18, std::nullopt},
    };
    constexpr size_t kRecordSize = 24;
    const auto record = [&](const std::string& hex) {
        TBytes bytes = Hex(hex);
        // Pads with zeros, or cuts, to the fixed record size.
        bytes.resize(kRecordSize, '\0');
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int meters = c.layout2007 ? 3 : 2;
        TBytes data{static_cast<char>(meters), static_cast<char>(kRecordSize)};
        data += record(c.record);
        for (int k = 2; k <= meters; ++k) data += record(c.layout2007 ? good2007 : good1997);
        ASSERT_TRUE(Status_.DecodeEnergyData(data));
        EXPECT_EQ(Status_.MeterCount(), meters);
        const std::optional<double> reading = Status_.MeterReading(1);
        ASSERT_EQ(reading.has_value(), c.reading.has_value());
        if (reading) {
            EXPECT_NEAR(*reading, *c.reading, 0.001);
        }
        EXPECT_EQ(Status_.EnergyText().find(" 1: 无读数") != std::string::npos, !c.reading);
        for (int k = 2; k <= meters; ++k)
            EXPECT_EQ(Status_.MeterReading(k), c.layout2007 ? 123.45 : 5634.12) << k;
    }
}

// Each meter's own frame says its layout (81H and a 2-byte identifier for 1997, 91H and a
// 4-byte one for 2007), whatever the number of meters in the cabinet.
TEST_F(Rtu6StatusTest, EachMeterIsReadInTheLayoutOfItsOwnFrame) {
    const std::string of1997 = " FE FE" + Reply1997("45 67 89 33");  // 5634.12
    const std::string of2007 = Reply2007("78 56 34 33");             // 123.45
    struct Case {
        const char* name;
        std::vector<std::string> records;
        std::vector<double> readings;
    };
    const Case cases[] = {
        {"one meter of 2007", {of2007}, {123.45}},
        {"two meters of 2007", {of2007, of2007}, {123.45, 123.45}},
        {"three meters of 1997", {of1997, of1997, of1997}, {5634.12, 5634.12, 5634.12}},
        {"three meters of 2007", {of2007, of2007, of2007}, {123.45, 123.45, 123.45}},
        {"two meters, mixed", {of1997, of2007}, {5634.12, 123.45}},
        {"three meters, mixed", {of2007, of1997, of2007}, {123.45, 5634.12, 123.45}},
        {"four meters, mixed",
         {of2007, of2007, of1997, of1997},
         {123.45, 123.45, 5634.12, 5634.12}},
    };
    constexpr size_t kRecordSize = 22;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records of 22 bytes hold either layout: the 20-byte 2007 frame, or two FE bytes and the
        // 18-byte 1997 frame, padded with zeros.
        TBytes data{static_cast<char>(c.records.size()), static_cast<char>(kRecordSize)};
        for (const std::string& hex : c.records) {
            TBytes record = Hex(hex);
            record.resize(kRecordSize, '\0');
            data += record;
        }
        ASSERT_TRUE(Status_.DecodeEnergyData(data));
        ASSERT_EQ(Status_.MeterCount(), static_cast<int>(c.readings.size()));
        for (size_t k = 0; k < c.readings.size(); ++k) {
            const std::optional<double> reading = Status_.MeterReading(static_cast<int>(k + 1));
            ASSERT_TRUE(reading.has_value()) << "meter " << k + 1;
            EXPECT_NEAR(*reading, c.readings[k], 0.001) << "meter " << k + 1;
        }
        EXPECT_EQ(Status_.EnergyText().find("无读数"), std::string::npos);
    }
}

TEST_F(Rtu6StatusTest, RefusesBadEnergyDataAndClearsIt) {
    const std::string good1997 = Reply1997("45 67 89 33");
    struct Case {
        const char* name;
        std::string hex;
        bool accepted;
    };
    // The data must be exactly 2 + count × record length bytes. A count of 0 accepts any record
    // length byte, and nine meters are refused because eight four-byte readings fill the 32 bytes.
    const Case cases[] = {
        {"the one-meter example", "01 12" + good1997, true},
        {"no meters", "00 00", true},
        {"no meters, any record length", "00 07", true},
        {"empty", "", false},
        {"count only", "01", false},
        {"nine meters", "09 00", false},
        {"one byte short", ("01 12" + good1997).substr(0, 3 * 19 - 1), false},
        {"one byte over", "01 12" + good1997 + " 00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A two-meter record before each case, so a refusal's zeroing of the 33 bytes from byte
        // 398 can be seen.
        ASSERT_TRUE(Status_.DecodeEnergyData(Hex("02 12" + good1997 + good1997)));
        EXPECT_EQ(Status_.DecodeEnergyData(Hex(c.hex)), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(Status_.MeterCount(), 0);
            EXPECT_TRUE(AllBytes(Status_, kEnergyPart, kEnergyPart + 33, 0));
        }
    }
}

// --- The record as a whole ------------------------------------------------------------------

TEST_F(Rtu6StatusTest, CopiesAndClearsEverything) {
    ASSERT_TRUE(Status_.DecodeAlarms(Hex("00 12 31 22 15 05")));
    ASSERT_TRUE(Status_.DecodeEnergyData(Hex("01 12" + Reply1997("45 67 89 33"))));
    ASSERT_TRUE(Status_.History.LoadFromBytes(Hex("03 15 18 30 78 7A 00 10 20 02")));
    Status_.Updated = EncodeDateTime(2025, 1, 1, 9, 0, 0);

    TRtu6Status copy;
    // The copy takes the update time, the image, the history and the report flag.
    Status_.AssignTo(copy);
    EXPECT_EQ(copy.Updated, Status_.Updated);
    EXPECT_EQ(copy.Data, Status_.Data);
    EXPECT_EQ(copy.History.Raw(), Status_.History.Raw());
    EXPECT_TRUE(copy.IsAlarmReport);

    // Clear zeroes the time and the whole image and empties the history, leaving the original
    // untouched.
    copy.Clear();
    EXPECT_EQ(copy.Updated, 0);
    EXPECT_TRUE(AllBytes(copy, 0, TRtu6Status::kImageSize, 0));
    EXPECT_EQ(copy.History.Count(), 0);
    EXPECT_EQ(Status_.History.Count(), 1) << "the copy has its own history";
}

TEST_F(Rtu6StatusTest, StoresNothingWithoutADatabase) {
    // The tests connect no database, so both calls report failure.
    EXPECT_FALSE(Status_.SaveToDatabase(1));
    EXPECT_FALSE(Status_.LoadFromDatabase(1));
}

// Any byte string: the decoders answer without reading outside it, and a refusal leaves their
// part of the image as described.
TEST_F(Rtu6StatusTest, TakesAnyBytes) {
    // A fixed seed makes every run decode the same 3000 inputs.
    std::mt19937 random(116);
    for (int run = 0; run < 3000; ++run) {
        TBytes data(random() % 80, '\0');
        for (char& b : data) b = static_cast<char>(random() % 4 == 0 ? 0 : random());
        // Every third run makes byte 1 small, and every second run puts lamp and channel counts in
        // range at bytes 7 and 8, so some inputs pass the count checks and reach the deeper
        // parsing.
        if (data.size() >= 2 && run % 3 == 0) data[1] = static_cast<char>(random() % 20);
        if (data.size() >= 9 && run % 2 == 0) {
            data[7] = static_cast<char>(random() % 5);
            data[8] = static_cast<char>(3 + random() % 30);
        }
        if (!Status_.DecodeLoopStatus(data, Station())) {
            ASSERT_TRUE(AllBytes(Status_, 0, kLoopPart, 0));
        }
        if (!Status_.DecodeAlarms(data)) {
            ASSERT_TRUE(AllBytes(Status_, kAlarmPart, kAlarmPart + 321, 0));
        }
        if (!Status_.DecodeEnergyData(data)) {
            ASSERT_TRUE(AllBytes(Status_, kEnergyPart, kEnergyPart + 33, 0));
        }
        // History accepts exactly the lengths that are multiples of ten bytes, one record each,
        // empty data included.
        ASSERT_TRUE(Status_.History.LoadFromBytes(data) == (data.size() % 10 == 0));
        (void)Status_.StatusText();
        (void)Status_.AlarmText();
        (void)Status_.EnergyText();
        (void)Status_.History.AsText();
    }
}

}  // namespace
