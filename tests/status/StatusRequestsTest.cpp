/*
 * Checks the byte requests the status and single-lamp pages build: one table of cases runs each
 * builder and compares either its bytes as spaced hexadecimal or the message of the TCheckError it
 * throws. Two smaller tables check how the flags byte is made from the head and saving boxes, and
 * which boxes each lamp type shows.
 */
#include "status/StatusRequests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/CheckError.h"

namespace {

using LcuRequest::TTarget;

// Copied so that expected messages can end with the general check text the range faults append.
const std::string kGeneral = kGeneralCheckMessage;

// Every request the status and single-lamp pages build, with the bytes it must give or the
// message that refuses it.
struct TRequestCase {
    const char* what;
    // Called inside the test's try block, so a builder that throws is caught there and not while
    // the table is built.
    std::function<TBytes()> build;
    // Empty when the case expects a refusal; the test then requires the builder to throw.
    std::string hex;    // expected bytes, spaced hexadecimal
    // Empty when the case expects bytes; a refusal is compared with the whole message.
    std::string error;  // or the check message
};

// Each history case measures its cut-off against this fixed moment, so no case depends on the
// clock.
const TDateTime kNow = EncodeDateTime(2026, 6, 1, 10, 0, 30);

// Builds the heads record in one call, so each flags case fits on one line.
LcuRequest::THeads Heads(std::array<bool, 4> onOff, std::array<bool, 2> saving, bool shown) {
    return {onOff, saving, shown};
}

// For history the expected bytes show the month, day, hour and minute with their decimal digits as
// hex digits, and the count in binary: 36 becomes 24 and the seconds are dropped. For a command
// each address is followed by the flags byte: with a broadcast 01 00 05, 01 is the count, 00 the
// address and 05 the flags.
const TRequestCase kCases[] = {
    // History: the cut-off decides between the records up to a moment and the latest ones.
    {"history, cut-off in the future", [] { return StatusRequest::History("5", kNow + 1, kNow); },
     "00 00 00 00 05", ""},
    {"history, 3 March 21:05 in the past",
     [] { return StatusRequest::History("36", EncodeDateTime(2026, 3, 3, 21, 5, 59), kNow); },
     "03 03 21 05 24", ""},
    {"history, cut-off earlier in the same minute counts as past",
     [] { return StatusRequest::History(" 1 ", kNow + 10 / kSecondsPerDay, kNow); },
     "06 01 10 00 01", ""},
    {"history, count 0", [] { return StatusRequest::History("0", kNow, kNow); }, "",
     "记录数应在1-36之间."},
    {"history, count 37", [] { return StatusRequest::History("37", kNow, kNow); }, "",
     "记录数应在1-36之间."},
    {"history, count not a number", [] { return StatusRequest::History("5x", kNow, kNow); }, "",
     "记录数应在1-36之间."},
    // Alarm records: one count byte.
    {"alarms, 0", [] { return StatusRequest::Alarms("0"); }, "00", ""},
    {"alarms, 64", [] { return StatusRequest::Alarms("64"); }, "40", ""},
    {"alarms, 65", [] { return StatusRequest::Alarms("65"); }, "", "记录数应在0-64之间."},
    {"alarms, -1", [] { return StatusRequest::Alarms("-1"); }, "", "记录数应在0-64之间."},
    {"alarms, empty", [] { return StatusRequest::Alarms(""); }, "", "记录数应在0-64之间."},
    // The command's targets and flags.
    {"command, broadcast", [] { return LcuRequest::Command(TTarget::All, "", 0x05); }, "01 00 05",
     ""},
    {"command, odd", [] { return LcuRequest::Command(TTarget::Odd, "", 0x01); }, "01 00 41", ""},
    {"command, even", [] { return LcuRequest::Command(TTarget::Even, "", 0x01); }, "01 00 51", ""},
    {"command, 1,$0A,#FF", [] { return LcuRequest::Command(TTarget::Listed, " 1,$0a,#FF ", 0x03); },
     "03 01 03 0A 03 FF 03", ""},
    {"command, 1,,3 stops at the empty field",
     [] { return LcuRequest::Command(TTarget::Listed, "1,,3", 0x01); }, "01 01 01", ""},
    {"command, 0", [] { return LcuRequest::Command(TTarget::Listed, "0", 1); }, "", "地址表错误."},
    {"command, 256", [] { return LcuRequest::Command(TTarget::Listed, "1,256", 1); }, "",
     "地址表错误."},
    {"command, #0A0", [] { return LcuRequest::Command(TTarget::Listed, "#0A0", 1); }, "",
     "地址表错误."},
    {"command, empty list", [] { return LcuRequest::Command(TTarget::Listed, "  ", 1); }, "",
     "地址表错误."},
    {"command, 32 addresses",
     [] {
         // Builds the list 1,2,…,32, one address past what the command accepts.
         std::string list = "1";
         for (int a = 2; a <= 32; ++a) list += "," + std::to_string(a);
         return LcuRequest::Command(TTarget::Listed, list, 1);
     },
     "", "地址表错误."},
    // The status read: only "$" marks hexadecimal, and no flags follow the addresses.
    {"status read, all", [] { return LcuRequest::StatusRead(true, "junk"); }, "01 00", ""},
    {"status read, 1,$0A,31", [] { return LcuRequest::StatusRead(false, "1,$0A,31"); },
     "03 01 0A 1F", ""},
    {"status read, 31 addresses",
     [] {
         std::string list = "1";
         for (int a = 2; a <= 31; ++a) list += "," + std::to_string(a);
         // Only the count byte is compared: 31 addresses give 1F.
         return TBytes(1, LcuRequest::StatusRead(false, list)[0]);
     },
     "1F", ""},
    {"status read, #0A", [] { return LcuRequest::StatusRead(false, "#0A"); }, "",
     "地址表错误.\"#0A\" 不是有效的整数."},
    // A "$" address is exactly one byte; more or fewer digits are a range fault.
    {"status read, $100", [] { return LcuRequest::StatusRead(false, "1,$100"); }, "",
     "地址表错误." + kGeneral},
    {"status read, $1", [] { return LcuRequest::StatusRead(false, "$1"); }, "",
     "地址表错误." + kGeneral},
    {"status read, $1G", [] { return LcuRequest::StatusRead(false, "$1G"); }, "",
     "地址表错误.\"$1G\" 不是有效的整数."},
    {"status read, 0", [] { return LcuRequest::StatusRead(false, "0"); }, "",
     "地址表错误." + kGeneral},
    {"status read, 32 addresses",
     [] {
         // The same 32 addresses are refused by the status read too, but with the general text
         // appended.
         std::string list = "1";
         for (int a = 2; a <= 32; ++a) list += "," + std::to_string(a);
         return LcuRequest::StatusRead(false, list);
     },
     "", "地址表错误." + kGeneral},
};

TEST(StatusRequests, BuildTheBytesOrRefuseWithTheUsersMessage) {
    for (const TRequestCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case runs in its own try block, so one refusal does not stop the loop over the
        // table.
        try {
            EXPECT_EQ(BytesToHexText(c.build()), c.hex);
            // Reached only when the builder did not throw, so a case that expects a refusal fails
            // here.
            EXPECT_EQ(c.error, "") << "accepted";
        } catch (const TCheckError& e) {
            // A case that expects bytes has an empty error, so any throw fails here with the
            // thrown message shown.
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

// The four on/off boxes give bits 0 to 3. The saving boxes add 04 and 08 only while shown:
// {1,1,0,0} with the second saving box ticked and shown gives 03 + 08 = 0B.
TEST(StatusRequests, TheFlagsByteCountsTheSavingBoxesOnlyWhileTheyShow) {
    const struct {
        LcuRequest::THeads heads;
        int flags;
    } cases[] = {
        {Heads({true, false, true, false}, {false, false}, false), 0x05},
        {Heads({true, true, true, true}, {false, false}, false), 0x0F},
        // A ticked saving box that is hidden does not switch anything.
        {Heads({true, false, false, false}, {true, true}, false), 0x01},
        {Heads({true, true, false, false}, {true, false}, true), 0x07},
        {Heads({true, true, false, false}, {false, true}, true), 0x0B},
        {Heads({false, false, false, false}, {false, false}, true), 0x00},
    };
    // The flags byte must depend only on the heads record, with no other state.
    for (const auto& c : cases) EXPECT_EQ(LcuRequest::FlagsByte(c.heads), c.flags);
}

}  // namespace

namespace {

// Head boxes shown grow with the lamp's head count. The lone flag is set only for the saving
// types, and the pair's second entry only for TwoSaving.
TEST(StatusRequests, TheLampTypeShowsItsHeadsAndSavingSwitches) {
    using LcuRequest::TLampType;
    using B = LcuRequest::TBoxesShown;
    const struct {
        TLampType type;
        B shown;
    } cases[] = {
        {TLampType::One, B{{true, false, false, false}, false, {true, false}}},
        {TLampType::OneSaving, B{{true, false, false, false}, true, {true, false}}},
        {TLampType::Two, B{{true, true, false, false}, false, {true, false}}},
        {TLampType::Three, B{{true, true, true, false}, false, {true, false}}},
        {TLampType::TwoSaving, B{{true, true, false, false}, true, {true, true}}},
        {TLampType::Four, B{{true, true, true, true}, false, {true, false}}},
    };
    for (const auto& c : cases) {
        // The type is traced by its number, so a failing case can be found.
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(LcuRequest::BoxesShown(c.type), c.shown);
    }
}

}  // namespace
