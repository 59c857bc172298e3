/*
 * Checks the builders and checkers for electricity meter frames in two protocols, Dlt1997 and
 * Dlt2007. A 12-digit meter number becomes six address bytes, and a read-energy command is built
 * around them. A separate check accepts only well-formed total-energy read commands. Replies are
 * checked for control code, length and checksum before their four energy bytes are handed out, and
 * the same fields tell which protocol a reply belongs to.
 */
#include "protocol/MeterFrames.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/ControllerFrames.h"

using MeterFrame::TProtocol;
using testing_frames::Hex;
using testing_frames::HexOf;

namespace {

TEST(MeterFrames, MeterNumbersBecomeAddressBytesLowestDigitsFirst) {
    // Digits are taken in pairs from the right, so "112233445566" gives 66 55 44 33 22 11.
    EXPECT_EQ(HexOf(*MeterFrame::AddressBytes("112233445566")), "66 55 44 33 22 11");
    EXPECT_EQ(HexOf(*MeterFrame::AddressBytes("000000000001")), "01 00 00 00 00 00");
    // Only exactly 12 digits pass; a blank, a letter or a wrong length gives no address.
    for (const char* bad : {"", "11223344556", "1122334455667", "11223344556x", " 12345678901"})
        EXPECT_FALSE(MeterFrame::AddressBytes(bad).has_value()) << '"' << bad << '"';
}

TEST(MeterFrames, ReadCommandsOfBothProtocols) {
    const TBytes address = Hex("66 55 44 33 22 11");
    // The frame is four FE wake-up bytes, 68, the address, 68, the control code, the length, the
    // identifier with 0x33 added to each byte (10 90 becomes 43 C3), a checksum and 16. The
    // checksum is the low byte of the sum from the first 68 through the data: 0x33E here, so 3E.
    EXPECT_EQ(HexOf(MeterFrame::ReadEnergyCommand(address, TProtocol::Dlt1997)),
              "FE FE FE FE 68 66 55 44 33 22 11 68 01 02 43 C3 3E 16");
    // The 2007 form uses control code 11 and a four-byte identifier.
    EXPECT_EQ(HexOf(MeterFrame::ReadEnergyCommand(address, TProtocol::Dlt2007)),
              "FE FE FE FE 68 66 55 44 33 22 11 68 11 04 33 33 34 33 17 16");
    // The broadcast address, as meter makers print the example.
    EXPECT_EQ(HexOf(MeterFrame::ReadEnergyCommand(Hex("AA AA AA AA AA AA"), TProtocol::Dlt2007)),
              "FE FE FE FE 68 AA AA AA AA AA AA 68 11 04 33 33 34 33 AE 16");
}

TEST(MeterFrames, OnlyTotalEnergyReadFramesPassAsCommands) {
    const struct {
        const char* what;
        const char* hex;
        bool valid;
    } cases[] = {
        {"1997", "68 66 55 44 33 22 11 68 01 02 43 C3 3E 16", true},
        {"2007 with wake-up bytes", "FE FE 68 66 55 44 33 22 11 68 11 04 33 33 34 33 17 16", true},
        {"only wake-up bytes", "FE FE FE FE", false},
        {"empty", "", false},
        {"broken checksum", "68 66 55 44 33 22 11 68 01 02 43 C3 3F 16", false},
        {"wrong end byte", "68 66 55 44 33 22 11 68 01 02 43 C3 3E 17", false},
        {"no second start byte", "68 66 55 44 33 22 11 69 01 02 43 C3 3F 16", false},
        {"bytes after the end", "68 66 55 44 33 22 11 68 01 02 43 C3 3E 16 00", false},
        {"cut short", "68 66 55 44 33 22 11 68 01 02 43 C3 3E", false},
        {"length byte too long", "68 66 55 44 33 22 11 68 01 03 43 C3 3F 16", false},
        {"reply, not a read", "68 66 55 44 33 22 11 68 81 02 43 C3 BE 16", false},
        {"2007 voltage of phase A", "68 66 55 44 33 22 11 68 11 04 33 34 34 35 1A 16", false},
        {"1997 identifier without +33H", "68 66 55 44 33 22 11 68 01 02 10 90 D8 16", false},
        {"1997 identifier with a 2007 code", "68 66 55 44 33 22 11 68 11 02 43 C3 4E 16", false},
        {"not a frame", "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeterFrame::IsReadEnergyCommand(Hex(c.hex)), c.valid) << c.what;
}

TEST(MeterFrames, BuiltCommandsPassTheCheck) {
    for (TProtocol protocol : {TProtocol::Dlt1997, TProtocol::Dlt2007})
        EXPECT_TRUE(MeterFrame::IsReadEnergyCommand(
            MeterFrame::ReadEnergyCommand(*MeterFrame::AddressBytes("123456789012"), protocol)));
}

TEST(MeterFrames, RepliesGiveTheirEnergyBytesOnlyForTheirProtocol) {
    // 1997: 81, length 6, 10 90 + 33H, 5634.12 kWh; 2007: 91, length 8, 00 01 00 00 + 33H.
    const TBytes reply1997 = Hex("FE 68 66 55 44 33 22 11 68 81 06 43 C3 45 67 89 33 2A 16 00");
    const TBytes reply2007 = Hex("68 66 55 44 33 22 11 68 91 08 33 33 34 33 45 67 89 33 03 16");
    // The energy bytes come back as sent, with 0x33 still added to each byte.
    EXPECT_EQ(HexOf(*MeterFrame::ReplyEnergyBytes(reply1997, TProtocol::Dlt1997)), "45 67 89 33");
    EXPECT_EQ(HexOf(*MeterFrame::ReplyEnergyBytes(reply2007, TProtocol::Dlt2007)), "45 67 89 33");
    // A reply read with the other protocol gives nothing.
    EXPECT_FALSE(MeterFrame::ReplyEnergyBytes(reply1997, TProtocol::Dlt2007));
    EXPECT_FALSE(MeterFrame::ReplyEnergyBytes(reply2007, TProtocol::Dlt1997));
    // ReplySize counts a reply without wake-up bytes. For 1997 that is 1 + 6 + 1 + 1 + 1 + 6 + 1 +
    // 1 = 18 bytes, and 2007 has two more data bytes.
    EXPECT_EQ(MeterFrame::ReplySize(TProtocol::Dlt1997), 18u);
    EXPECT_EQ(MeterFrame::ReplySize(TProtocol::Dlt2007), 20u);
}

// A reply names its protocol by its control code and the length that goes with it; a frame
// that is no reply of either, or no whole frame, names none.
TEST(MeterFrames, RepliesNameTheirProtocol) {
    const struct {
        const char* what;
        const char* hex;
        std::optional<TProtocol> protocol;
    } cases[] = {
        {"1997 behind wake-up bytes", "FE 68 66 55 44 33 22 11 68 81 06 43 C3 45 67 89 33 2A 16 00",
         TProtocol::Dlt1997},
        {"2007", "68 66 55 44 33 22 11 68 91 08 33 33 34 33 45 67 89 33 03 16", TProtocol::Dlt2007},
        {"2007 code with a 1997 length", "68 66 55 44 33 22 11 68 91 06 43 C3 45 67 89 33 3A 16",
         std::nullopt},
        {"1997 refusal", "68 66 55 44 33 22 11 68 C1 01 35 2C 16", std::nullopt},
        {"broken checksum", "68 66 55 44 33 22 11 68 91 08 33 33 34 33 45 67 89 33 04 16",
         std::nullopt},
        {"no reply", "00 00 00 00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeterFrame::ReplyProtocol(Hex(c.hex)), c.protocol) << c.what;
}

}  // namespace
