// The commands of a fleet job, how a read-back proves a write, and the job's CSV file.

#include <gtest/gtest.h>

#include "fleet/FleetCommand.h"
#include "fleet/FleetCsv.h"
#include "protocol/Frame.h"
#include "protocol/ItemPayloads.h"
#include "support/ControllerFrames.h"

using testing_frames::Hex;

namespace {

// The table pairs each command name with its item number and whether it writes. "plans" appears
// twice because data turn the read into a write. "clock" and "set-clock" share item 82 and differ
// only in writing.
TEST(FleetCommand, NamesItemsAndWhetherTheyWrite) {
    struct Case {
        std::string Name;
        std::optional<TBytes> Data;
        int Item;
        bool Write;
    };
    const Case cases[] = {
        {"status", {}, 113, false},          {"energy", {}, 115, false},
        {"version", {}, 144, false},         {"clock", {}, 82, false},
        {"set-clock", {}, 82, true},         {"plans", {}, 50, false},
        {"plans", Hex("01 00 00 00 01 12 00 00 00 01"), 50, true},
        {"options", Hex("02 41 20 20 01 01 00 00 00 03 27 F6 09 C9 00 4B 01 02 00 00 00 00 00 00"),
         118, true},
        {"params", {}, 119, false},          {"alarms", Hex("00 E6 B4 00"), 183, true},
        {"meters", Hex("00 00"), 170, true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto command = MakeFleetCommand(c.Name, c.Data, error);
        ASSERT_TRUE(command) << c.Name << ": " << error;
        EXPECT_EQ(command->Item, c.Item) << c.Name;
        EXPECT_EQ(command->Write, c.Write) << c.Name;
        // A command made without data carries empty bytes, so value_or compares it against an
        // empty TBytes.
        EXPECT_EQ(command->Data, c.Data.value_or(TBytes())) << c.Name;
    }
    // The two refusals outside the table are data given to a command that takes none, and an
    // unknown name. Each fills in the error text.
    std::string error;
    EXPECT_FALSE(MakeFleetCommand("status", Hex("01"), error));
    EXPECT_EQ(error, "fleet status takes no data");
    EXPECT_FALSE(MakeFleetCommand("reboot", {}, error));
    EXPECT_EQ(error, "unknown fleet command: reboot");
}

// Each case is bad data for a write command. The expected error puts the command name and the
// data, as uppercase hex with no spaces (00 E6 B4 D8 becomes 00E6B4D8), ahead of the page's own
// message.
TEST(FleetCommand, WriteDataAreCheckedAsTheirPagesCheckThem) {
    struct Case {
        std::string Name;
        TBytes Data;
        std::string Error;
    };
    const Case cases[] = {
        {"alarms", Hex("00"), "fleet alarms 00: 报警设置应为4个字节, 不是1个."},
        {"alarms", Hex("20 FF B4 00"), "fleet alarms 20FFB400: 过压上限值错误."},
        {"alarms", Hex("10 E6 05 00"), "fleet alarms 10E60500: 欠压下限值错误."},
        {"alarms", Hex("00 E6 B4 D8"), "fleet alarms 00E6B4D8: 自动上报时间设置错误."},
        {"meters", Hex("02 03 01 02 03"), "fleet meters 0203010203: 读表命令格式错误."},
        {"options", Hex("01"), "fleet options 01: 数据不是有效的开关灯参数表."},
        {"params", Hex("00 00"), "fleet params 0000: 数据不是有效的RTU参数表."},
        {"plans", Hex("01 00 00 00"), "fleet plans 01000000: 数据不是有效的定时开关灯方案."},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(MakeFleetCommand(c.Name, c.Data, error)) << c.Error;
        EXPECT_EQ(error, c.Error);
    }
    // Item 118's clock part is the PC's when sent: what is typed there is not looked at.
    const TBytes options =
        Hex("02 41 00 00 00 00 00 00 00 00 27 F6 09 C9 00 4B 01 02 00 00 00 00 00 00");
    std::string error;
    EXPECT_TRUE(MakeFleetCommand("options", options, error)) << error;
}

TEST(FleetCommand, AReadBackProvesAWriteByEqualityOrByTheClock) {
    const TDateTime pc = EncodeDateTime(2026, 12, 13, 20, 0, 0);
    // Builds the clock bytes for a given moment. The dereference assumes the encoder accepts every
    // moment used in these cases.
    const auto clockAt = [](TDateTime t) { return *Payload::RtuClock(t); };
    std::string error;
    const TFleetCommand alarms = *MakeFleetCommand("alarms", Hex("00 E6 B4 00"), error);
    const TFleetCommand setClock = *MakeFleetCommand("set-clock", {}, error);
    const TBytes options =
        Hex("02 41") + clockAt(pc) + Hex("27 F6 09 C9 00 4B 01 02 00 00 00 00 00 00");
    const TFleetCommand optionsWrite = *MakeFleetCommand("options", options, error);
    // The options cases splice a clock in after the first two bytes and keep options.substr(10) as
    // the tail. They hold only while the clock part starts at offset 2 and runs eight bytes, to
    // offset 10.
    ASSERT_EQ(OptionsClockOffset(), 2u);

    struct Case {
        const char* What;
        const TFleetCommand& Command;
        TBytes ReadBack;
        bool Proven;
        int ReadTookSeconds = 0;  // from the read-back's request to its answer
    };
    TBytes otherCorrection = options;
    // Index 16 lies past the clock part (bytes 2 to 9). This read-back differs from the write only
    // in a byte that must match exactly.
    otherCorrection[16] = 9;
    // TDateTime counts days, so each seconds offset is divided by kSecondsPerDay. With an instant
    // read, 2 s behind passes and 3 s ahead fails. With a read that took 3 s, 4 s behind the
    // answer (1 s before the request) passes and 6 s behind (3 s before it) fails.
    const Case cases[] = {
        {"same alarm bytes", alarms, Hex("00 E6 B4 00"), true},
        {"other alarm bytes", alarms, Hex("00 E6 B4 01"), false},
        {"shorter", alarms, Hex("00 E6 B4"), false},
        {"clock 2 s behind", setClock, clockAt(pc - 2 / kSecondsPerDay), true},
        {"clock 3 s ahead", setClock, clockAt(pc + 3 / kSecondsPerDay), false},
        {"no clock", setClock, Hex("00 00"), false},
        // The controller read its clock while the answer was on its way.
        {"clock 4 s behind an answer 3 s on the way", setClock, clockAt(pc - 4 / kSecondsPerDay),
         true, 3},
        {"clock 6 s behind an answer 3 s on the way", setClock, clockAt(pc - 6 / kSecondsPerDay),
         false, 3},
        {"options, clock 4 s behind an answer 3 s on the way", optionsWrite,
         Hex("02 41") + clockAt(pc - 4 / kSecondsPerDay) + options.substr(10), true, 3},
        {"options, clock moved on 1 s", optionsWrite,
         Hex("02 41") + clockAt(pc + 1 / kSecondsPerDay) + options.substr(10), true},
        {"options, clock 5 s off", optionsWrite,
         Hex("02 41") + clockAt(pc + 5 / kSecondsPerDay) + options.substr(10), false},
        {"options, a correction differs", optionsWrite, otherCorrection, false},
    };
    // pc is the moment the read-back was answered, and pc minus ReadTookSeconds is when its
    // request went, as the field's comment says. The written data are always the command's own.
    for (const Case& c : cases)
        EXPECT_EQ(ProvesWrite(c.Command, c.Command.Data, c.ReadBack, pc,
                              pc - c.ReadTookSeconds / kSecondsPerDay),
                  c.Proven)
            << c.What;
}

TEST(FleetCommand, ReadValues) {
    const TDateTime pc = EncodeDateTime(2026, 12, 13, 20, 0, 0);
    std::string error;
    const TFleetCommand clock = *MakeFleetCommand("clock", {}, error);
    const TFleetCommand version = *MakeFleetCommand("version", {}, error);
    const TFleetCommand status = *MakeFleetCommand("status", {}, error);
    // A clock read gives the controller's clock minus the PC's, in signed whole seconds: "+3" when
    // ahead, "-120" when two minutes behind, and a bare "0" when equal.
    EXPECT_EQ(ReadValue(clock, *Payload::RtuClock(pc + 3 / kSecondsPerDay), pc), "+3");
    EXPECT_EQ(ReadValue(clock, *Payload::RtuClock(pc - 120 / kSecondsPerDay), pc), "-120");
    EXPECT_EQ(ReadValue(clock, *Payload::RtuClock(pc), pc), "0");
    // The controller's text is GBK, padded with zeros.
    EXPECT_EQ(ReadValue(version, TBytes("V6 \xB0\xE6\xB1\xBE\0\0", 9), pc), "V6 版本");
    // An item with no special reading comes back as its bytes in uppercase hex with no separators.
    EXPECT_EQ(ReadValue(status, Hex("01 0A FF"), pc), "010AFF");
}

// The device id is "1380000000" followed by the number, e.g. 13800000003 for number 3. The start
// time carries 345 ms so the CSV's millisecond field is exercised.
TFleetResult Row(const std::string& name, int number, TFleetOutcome outcome) {
    TFleetResult row;
    row.Name = name;
    row.Number = number;
    row.DeviceId = "1380000000" + std::to_string(number);
    row.Address = 1;
    row.Outcome = outcome;
    row.Attempts = 2;
    row.Started = EncodeDateTime(2026, 12, 13, 20, 1, 2, 345);
    row.Ended = EncodeDateTime(2026, 12, 13, 20, 1, 5, 6);
    return row;
}

// The first name holds a comma and quotes, and the first value a line break. Writing must quote
// them, and reading must undo that, or the round trip will not compare equal.
TEST(FleetCsv, WritesSpreadsheetCsvAndReadsItBack) {
    std::vector<TFleetResult> rows = {Row("东门, \"北\"", 3, TFleetOutcome::Verified),
                                      Row("西门", 7, TFleetOutcome::NoReply)};
    rows[0].Value = "V6\n版本";
    rows[0].Payload = "00E6B400";
    const std::string text = FleetCsv(rows);
    // The text opens with the UTF-8 byte order mark, then the header, with CRLF line ends.
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF" + std::string(kFleetCsvHeader) + "\r\n"));
    // Inner quotes are doubled and the whole field is wrapped in quotes. Outcomes are written by
    // name, as "verified" and "no reply".
    EXPECT_NE(text.find("\"东门, \"\"北\"\"\",3,13800000003,1,verified,2,"
                        "2026-12-13T20:01:02.345"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(",no reply,"), std::string::npos);
    std::string error;
    const auto back = ParseFleetCsv(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, rows);

    // Only the verified row is kept. The NoReply station, number 7, is the one to be worked again.
    const TFleetResume plan = PlanResume(*back);
    ASSERT_EQ(plan.Kept.size(), 1u);
    EXPECT_EQ(plan.Kept[0].Number, 3);
    EXPECT_EQ(plan.Again, std::vector<int>{7});
}

TEST(FleetCsv, RefusesWhatItDidNotWrite) {
    struct Case {
        std::string Text;
        std::string Error;
    };
    const std::string header = std::string(kFleetCsvHeader) + "\r\n";
    // In order, the cases are: empty text, some other file's header, a row of 3 fields where 10
    // are wanted, an unknown outcome name, and a start time without the T, milliseconds and
    // offset. Line numbers count from 1, header included.
    const Case cases[] = {
        {"", "line 1: no header"},
        {"名称,地址码\r\n", "line 1: not a fleet result file"},
        {header + "a,1,2\r\n", "line 2: wants 10 fields"},
        {header +
             "a,1,id,1,maybe,1,2026-12-13T20:01:02.345+08:00,2026-12-13T20:01:02.345+08:00,,\r\n",
         "line 2: a field is not what it should be"},
        {header + "a,1,id,1,late,1,2026-12-13 20:01:02,2026-12-13T20:01:02.345+08:00,,\r\n",
         "line 2: a field is not what it should be"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseFleetCsv(c.Text, error)) << c.Text;
        EXPECT_EQ(error, c.Error) << c.Text;
    }
}

}  // namespace
