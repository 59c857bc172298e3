/*
 * Checks the conversions from typed parameter texts to controller values and back to display
 * texts, and the builder of meter reading commands. A refused text raises TCheckError with a fixed
 * message, and a focus target passed in is told to take focus once, so the user lands on the bad
 * field. MessageOf and TCountingFocus capture both. Some converters also rewrite the field text in
 * place, and the cases check what is left there on success and refusal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/CheckError.h"
#include "session/MeterCommandTable.h"
#include "session/ParameterInput.h"
#include "support/ControllerFrames.h"

using testing_frames::Hex;
using testing_frames::HexOf;

namespace {

// Counts TakeFocus calls, so a case can check that a refusal focuses the field exactly once and a
// success not at all.
class TCountingFocus : public TFocusTarget {
public:
    void TakeFocus() override { ++Count; }
    int Count = 0;
};

// The message a conversion raised, or "" when it passed.
std::string MessageOf(const std::function<void()>& convert) {
    // Only TCheckError is caught; any other exception escapes and fails the test, and a conversion
    // that returns normally gives "".
    try {
        convert();
    } catch (const TCheckError& e) {
        return e.what();
    }
    return {};
}

// A single character is padded with 0 in the field before parsing, so "G" is left as "0G" even
// when refused. Longer texts, empty text and blanks are refused and left unchanged.
TEST(ParameterInputTest, CenterAddressIsOneHexByteAndASingleDigitGetsItsZero) {
    const struct {
        const char* typed;
        const char* field;  // the text left in the field
        int byte;           // -1: refused
    } cases[] = {
        {"A", "0A", 0x0A}, {"7f", "7f", 0x7F}, {"0", "00", 0},         {"ABC", "ABC", -1},
        {"", "", -1},      {"G", "0G", -1},    {"01 02", "01 02", -1},
    };
    for (const auto& c : cases) {
        std::string text = c.typed;
        TCountingFocus focus;
        int byte = -1;
        const std::string message = MessageOf([&] { byte = CenterAddressOfText(text, &focus); });
        EXPECT_EQ(text, c.field) << c.typed;
        EXPECT_EQ(byte, c.byte) << c.typed;
        EXPECT_EQ(message, c.byte < 0 ? "控制方地址码错误." : "") << c.typed;
        EXPECT_EQ(focus.Count, c.byte < 0 ? 1 : 0) << c.typed;
    }
}

TEST(ParameterInputTest, RouteTableHoldsAtMost64BytesAndIsRewrittenWithoutBlanks) {
    std::string bytes64;
    // Builds the 64 bytes 1..64, each as two hex digits separated by blanks.
    for (int k = 0; k < 64; ++k) bytes64 += (k ? " " : "") + HexOf(TBytes(1, char(k + 1)));
    std::string text = bytes64;
    EXPECT_EQ(RouteTableOfText(text).size(), 64u);
    // The accepted table is written back without blanks: 64 bytes of 2 digits each give 128
    // characters.
    EXPECT_EQ(text.size(), 128u);
    EXPECT_EQ(text.substr(0, 6), "010203");

    text = bytes64 + " 41";
    TCountingFocus focus;
    EXPECT_EQ(MessageOf([&] { RouteTableOfText(text, &focus); }), "路由地址表输入错误.");
    EXPECT_EQ(focus.Count, 1);
    EXPECT_EQ(text, bytes64 + " 41") << "a refused table stays as typed";

    text = "5";
    EXPECT_EQ(HexOf(RouteTableOfText(text)), "05");
    EXPECT_EQ(text, "05");
    text = "";
    // Empty text gives an empty table rather than a refusal.
    EXPECT_EQ(RouteTableOfText(text), "");
    // Text that is no hexadecimal is refused, not written as an empty table.
    text = "12 3";
    EXPECT_EQ(MessageOf([&] { RouteTableOfText(text); }), "路由地址表输入错误.");
}

// A light value of 1..127 comes back with the top bit set: 127 gives 0xFF and 1 gives 0x81.
// Without a light meter the text is ignored and 0 returned. Voltage limits are checked against the
// given inclusive range. The weekly report needs a day 1..7 and an hour index of 0 or more, the
// daily one an hour 0..23, and the hourly one reads no text.
TEST(ParameterInputTest, FieldChecksGiveTheirValueOrTheirMessage) {
    const struct {
        const char* what;
        std::function<int()> convert;
        int value;
        const char* message;
    } cases[] = {
        {"lux 127", [] { return LightControlOfText(true, "127"); }, 0xFF, ""},
        {"lux 1", [] { return LightControlOfText(true, " 1 "); }, 0x81, ""},
        {"lux 128", [] { return LightControlOfText(true, "128"); }, 0, "照度数值错误."},
        {"lux 0", [] { return LightControlOfText(true, "0"); }, 0, "照度数值错误."},
        {"lux text", [] { return LightControlOfText(true, "5x"); }, 0, "照度数值错误."},
        {"no light meter", [] { return LightControlOfText(false, "junk"); }, 0, ""},
        {"over 199", [] { return VoltageLimitOfText("199", 200, 254, "过压上限值错误."); }, 0,
         "过压上限值错误."},
        {"over 254", [] { return VoltageLimitOfText("254", 200, 254, "过压上限值错误."); }, 254,
         ""},
        {"under 181", [] { return VoltageLimitOfText("181", 20, 180, "欠压下限值错误."); }, 0,
         "欠压下限值错误."},
        {"under 20", [] { return VoltageLimitOfText(" 20", 20, 180, "欠压下限值错误."); }, 20, ""},
        {"weekly 7 at 18", [] { return ReportTimeOfText(4, "7", 3); }, 31, ""},
        {"weekly 1 at 0", [] { return ReportTimeOfText(4, "1", 0); }, 1, ""},
        {"weekly 0", [] { return ReportTimeOfText(4, "0", 3); }, 0, "自动上报时间设置错误."},
        {"weekly 8", [] { return ReportTimeOfText(4, "8", 3); }, 0, "自动上报时间设置错误."},
        {"weekly no hour", [] { return ReportTimeOfText(4, "3", -1); }, 0, "自动上报时间设置错误."},
        {"daily 23", [] { return ReportTimeOfText(3, "23", -1); }, 23, ""},
        {"daily 24", [] { return ReportTimeOfText(3, "24", 0); }, 0, "自动上报时间设置错误."},
        {"hourly", [] { return ReportTimeOfText(2, "junk", -1); }, 0, ""},
        {"rate 100", [] { return CurrentDropRateOfText("100"); }, 100, ""},
        {"rate 0", [] { return CurrentDropRateOfText("0"); }, 0, ""},
        // 356 has the low byte 100: refused whole all the same.
        {"rate 356", [] { return CurrentDropRateOfText("356"); }, 0,
         "电流变率过小或上升设定，继续设定将禁止此项功能."},
        {"rate -1", [] { return CurrentDropRateOfText("-1"); }, 0,
         "电流变率过小或上升设定，继续设定将禁止此项功能."},
        {"rate text", [] { return CurrentDropRateOfText("a"); }, 0,
         "电流变率过小或上升设定，继续设定将禁止此项功能."},
        {"sim digits", [] { return int(CenterPhoneOfText(" 13812345678 ").size()); }, 11, ""},
        {"sim empty", [] { return int(CenterPhoneOfText("  ").size()); }, 0, ""},
        {"sim letters", [] { return int(CenterPhoneOfText("1381234567a").size()); }, 0,
         "SIM卡号码错误."},
    };
    for (const auto& c : cases) {
        int value = 0;
        // value stays 0 when the conversion throws, which is why refused cases expect 0.
        EXPECT_EQ(MessageOf([&] { value = c.convert(); }), c.message) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

// Blanks around the number are trimmed and one sign is allowed. Fractions, hex prefixes, empty
// text and values beyond int are refused, and on refusal the value is not checked.
TEST(ParameterInputTest, IntegersAreWholeTrimmedDecimalTexts) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{" 12 ", true, 12}, {"+7", true, 7},          {"-3", true, -3},
                 {"+-3", false, 0},  {"1.5", false, 0},        {"0x1F", false, 0},
                 {"", false, 0},     {"99999999999", false, 0}};
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(IntOfText(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ParameterInputTest, MeterCommandTablesMustAddUp) {
    // A table is a count byte and a length byte followed by count × length bytes, with lines and
    // blanks as separators; blank text gives the empty table 00 00.
    EXPECT_EQ(HexOf(MeterCommandsOfText(" \r\n")), "00 00");
    EXPECT_EQ(HexOf(MeterCommandsOfText("02 03\r\n01 02 03\r\n04 05 06")),
              "02 03 01 02 03 04 05 06");
    // "05" is refused for lacking the length byte, and "00 00 01" for one byte past the declared
    // zero commands.
    const char* refused[] = {
        // 3 commands of 4 bytes need 14 bytes; 13 are given.
        "03 04 01 02 03 04 05 06 07 08 09 0A 0B",
        "05",
        "zz",  // no hexadecimal at all: not "no commands"
        "00 00 01",
    };
    for (const char* text : refused) {
        TCountingFocus focus;
        EXPECT_EQ(MessageOf([&] { MeterCommandsOfText(text, &focus); }), "读表命令格式错误.")
            << text;
        EXPECT_EQ(focus.Count, 1) << text;
    }
}

TEST(ParameterInputTest, MeterCommandLinesShowTheHeadThenOneCommandEach) {
    using Lines = std::vector<std::string>;
    // An empty or short table, or one whose commands fall short of count × length, gives the
    // single error line. Zero commands of length 5 show only the head.
    EXPECT_EQ(MeterCommandLines(Hex("02 03 01 02 03 04 05 06")),
              (Lines{"02 03", "01 02 03", "04 05 06"}));
    EXPECT_EQ(MeterCommandLines(Hex("00 00")), (Lines{"00 00"}));
    EXPECT_EQ(MeterCommandLines(Hex("00 05")), (Lines{"00 05"}));
    for (const char* broken : {"", "01", "02 03 01 02 03"})
        EXPECT_EQ(MeterCommandLines(Hex(broken)), (Lines{"数据格式错误."})) << broken;
}

TEST(ParameterInputTest, HolidaysAreDatesOfTheYearWrittenAsMonthAndDay) {
    // Month and day are padded to two digits, and the day is checked against the given year, so
    // 2-29 passes for 2028 but is refused for 2026.
    EXPECT_EQ(HolidayEntryOfText("1-5", 2026), "01-05");
    EXPECT_EQ(HolidayEntryOfText(" 12-31 ", 2026), "12-31");
    EXPECT_EQ(HolidayEntryOfText("2-29", 2028), "02-29");
    for (const char* bad : {"2-30", "2-29", "13-1", "0-1", "1", "a-b", "1--5", ""})
        EXPECT_EQ(MessageOf([&] { HolidayEntryOfText(bad, 2026); }), "日期格式错误.") << bad;
}

TEST(ParameterInputTest, ZoneAndClockTexts) {
    // Fractional hours become minutes: 5.75 gives 45 and −5.5 gives −05:30.
    EXPECT_EQ(TimeZoneText(8), "GMT+08:00");
    EXPECT_EQ(TimeZoneText(0), "GMT+00:00");
    EXPECT_EQ(TimeZoneText(-5.5), "GMT-05:30");
    EXPECT_EQ(TimeZoneText(5.75), "GMT+05:45");
    EXPECT_EQ(ControllerClockText(EncodeDateTime(2026, 3, 1, 18, 5, 9, 0), 7),
              "2026-03-01 18:05:09 (星期日)");
    EXPECT_EQ(ControllerClockText(EncodeDateTime(2026, 3, 2, 0, 0, 0, 0), 1),
              "2026-03-02 00:00:00 (星期一)");
}

}  // namespace

namespace {

using MeterFrame::TProtocol;

// k1997Read is 18 bytes and k2007Read 20 bytes: the frames the builder is expected to produce for
// address 112233445566 under each protocol.
constexpr const char* k1997Read = "FE FE FE FE 68 66 55 44 33 22 11 68 01 02 43 C3 3E 16";
constexpr const char* k2007Read = "FE FE FE FE 68 66 55 44 33 22 11 68 11 04 33 33 34 33 17 16";

TEST(MeterCommandTableTest, CommandsThatReadNoEnergyAreNamedByNumber) {
    // Three commands of 18 bytes: a good one, a voltage read, a good one.
    const TBytes table = Hex(std::string("03 12 ") + k1997Read +
                             " FE FE 68 66 55 44 33 22 11 68 11 04 33 34 34 35 1A 16 " + k1997Read);
    // Indexes are 1-based; only the middle command differs from an energy read.
    EXPECT_EQ(MeterCommandTable::CommandsNotReadingEnergy(table), std::vector<int>{2});
    EXPECT_TRUE(MeterCommandTable::CommandsNotReadingEnergy(Hex("00 00")).empty());
    // "02 01 16 68" is two one-byte commands, neither of them an energy read.
    EXPECT_EQ(MeterCommandTable::CommandsNotReadingEnergy(Hex("02 01 16 68")),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(MeterCommandTable::NotReadingEnergyQuestion(2),
              "第2条命令不是有效的电表读数命令, 仍然写入?");
}

TEST(MeterCommandTableTest, TheBuilderAppendsCommandsOfOneLength) {
    // A blank box starts a new table: one command of 0x12 = 18 bytes, with the head on its own
    // line. The second call shows that blanks around the address are trimmed.
    std::string box = MeterCommandTable::AppendReadEnergy(" ", "112233445566", TProtocol::Dlt1997);
    EXPECT_EQ(box, std::string("01 12\n") + k1997Read);
    // A 2007 command is two bytes longer: the 1997 one gets two more wake-up bytes.
    box = MeterCommandTable::AppendReadEnergy(box, " 112233445566 ", TProtocol::Dlt2007);
    EXPECT_EQ(box, std::string("02 14\nFE FE ") + k1997Read + "\n" + k2007Read);
    // The built text parses back through MeterCommandsOfText, so its newline-separated lines and
    // padded lengths add up.
    const TBytes table = MeterCommandsOfText(box);
    EXPECT_TRUE(MeterCommandTable::CommandsNotReadingEnergy(table).empty());
}

TEST(MeterCommandTableTest, TheBuilderRefusesBadNumbersBrokenBoxesAndAFullTable) {
    // Fills the table to kMaxCommands, so the last case's append is refused.
    std::string full;
    for (int k = 0; k < MeterCommandTable::kMaxCommands; ++k)
        full = MeterCommandTable::AppendReadEnergy(full, "000000000001", TProtocol::Dlt2007);
    const struct {
        const char* box;
        const char* address;
        const char* message;
    } cases[] = {
        {"", "11223344556", "电表地址应为12位数字."},
        {"", "1122334455aa", "电表地址应为12位数字."},
        {"01 05 00", "112233445566", "读表命令格式错误."},
        {full.c_str(), "112233445566", "最多可设置8条读表命令."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf([&] {
                      MeterCommandTable::AppendReadEnergy(c.box, c.address, TProtocol::Dlt1997);
                  }),
                  c.message)
            << c.box << " / " << c.address;
}

}  // namespace
