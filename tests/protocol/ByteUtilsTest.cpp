/*
 * Checks the byte and text helpers the protocol code builds on: XOR scrambling past a kept header,
 * the CRC-16 that ends each frame, BCD conversions, hex text in and out, padding and field
 * splitting, spreadsheet-safe CSV cells and bit text. Each test feeds fixed inputs and compares
 * them with worked results, so any change to a helper's output shows up here. Bytes are written
 * with Hex and compared through HexOf, so a failure prints readable byte text.
 */
#include "protocol/ByteUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ControllerFrames.h"

using testing_frames::Hex;
using testing_frames::HexOf;

TEST(Scrambling, KeepsHeaderAndXorsTheRest) {
    // From4th keeps the first three bytes and XORs the rest with the key, so 0x47 ^ 0xC0 = 0x87
    // and 0x03 ^ 0xC0 = 0xC3. From5th keeps four bytes, so 0x03 ^ 0xFF = 0xFC.
    const TBytes frame = Hex("FA 00 05 47 03 52 1C 22");
    EXPECT_EQ(HexOf(ScrambleFrom4th(frame, 0xC0)), "FA 00 05 87 C3 92 DC E2");
    // XOR with the same key twice gives back the input, which is how a scrambled frame is read
    // back.
    EXPECT_EQ(ScrambleFrom4th(ScrambleFrom4th(frame, 0x3C), 0x3C), frame);
    EXPECT_EQ(HexOf(ScrambleFrom5th(frame, 0xFF)), "FA 00 05 47 FC AD E3 DD");
    // Input no longer than the kept header, empty input included, comes back unchanged.
    EXPECT_EQ(ScrambleFrom4th(Hex("01 02 03"), 0xC0), Hex("01 02 03"));
    EXPECT_EQ(ScrambleFrom5th(Hex("01 02 03 04"), 0xC0), Hex("01 02 03 04"));
    EXPECT_EQ(ScrambleFrom4th(TBytes(), 0xC0), TBytes());
}

TEST(Crc16, XmodemCheckValues) {
    EXPECT_EQ(Crc16(""), 0x0000);
    // Empty input leaves the initial value 0, and "123456789" gives the CRC-16/XMODEM check value.
    EXPECT_EQ(Crc16("123456789"), 0x31C3);
    // 0x1C22 is exactly what the frame FA 00 05 47 03 52 1C 22 carries in its last two bytes, high
    // byte first.
    EXPECT_EQ(Crc16(Hex("FA 00 05 47 03 52")), 0x1C22);
    // A NUL byte inside the data counts like any other.
    EXPECT_NE(Crc16(TBytes("1\0", 2)), Crc16("1"));
}

TEST(Bcd, ConversionsAndValidity) {
    struct Case {
        std::uint8_t byte;
        int value;
    } cases[] = {{0x00, 0}, {0x47, 47}, {0x99, 99}, {0x9A, 0}, {0xA0, 0}, {0x0F, 0}};
    // A byte with a nibble above 9, such as 0x9A or 0xA0, decodes to 0 rather than to a wrong
    // number.
    for (const auto& c : cases) EXPECT_EQ(FromBcd(c.byte), c.value) << int(c.byte);
    // ToBcd followed by FromBcd must give back every value from 0 to 99.
    for (int v = 0; v <= 99; ++v) EXPECT_EQ(FromBcd(ToBcd(v)), v);

    EXPECT_FALSE(IsBcdText(Hex("A5")));
    EXPECT_TRUE(IsBcdText(Hex("1A")));
    EXPECT_TRUE(IsBcdText(Hex("AA")));
    EXPECT_TRUE(IsBcdText(Hex("99")));
    // Empty text counts as BCD text.
    EXPECT_TRUE(IsBcdText(""));
    EXPECT_FALSE(IsBcdText(Hex("20 14 F3")));

    // Every nibble is checked, the top one too: 0xA000 fails although its three low nibbles are 0.
    EXPECT_TRUE(IsBcdNumber(0x1234));
    EXPECT_FALSE(IsBcdNumber(0x12A4));
    EXPECT_TRUE(IsBcdNumber(0));
    EXPECT_FALSE(IsBcdNumber(0xA000));
}

TEST(HexText, ReadingTolerantAndStrict) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: empty result / error when strict
    } cases[] = {
        {"FA 00 05", "\xFA\x00\x05"},
        {"fa-00 05", "\xFA\x00\x05"},
        {"FA\r\n0005", "\xFA\x00\x05"},
        {"FA0", nullptr},
        {"FAG0", nullptr},
        {"", nullptr},
        {" - ", nullptr},
    };
    for (const auto& c : cases) {
        // The expected bytes take an explicit length of 3 because the literal holds a 0x00 byte,
        // which would end a plain C string early.
        const TBytes expected = c.bytes ? TBytes(c.bytes, 3) : TBytes();
        // The tolerant reader skips blanks, dashes and line breaks and accepts lower case. An odd
        // digit count or a non-hex character gives an empty result. The strict reader throws
        // THexTextError in those cases, and also for text with no digits at all.
        EXPECT_EQ(HexTextToBytes(c.text, false), expected) << c.text;
        if (c.bytes) {
            EXPECT_EQ(HexTextToBytes(c.text, true), expected) << c.text;
        } else {
            EXPECT_THROW(HexTextToBytes(c.text, true), THexTextError) << c.text;
        }
    }
}

TEST(HexText, Writing) {
    TBytes sixteen;
    for (int b = 0; b < 16; ++b) sixteen.push_back(static_cast<char>(b));
    // With 16 bytes per line and the dash flag set, " - " goes between the eighth and the ninth
    // byte.
    EXPECT_EQ(BytesToHexText(sixteen, true, 16, true),
              "00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F");
    // Without blanks the dash still halves each line of 8 bytes. The second line holds only 4
    // bytes, so it gets no dash, and lines are joined by CR LF.
    EXPECT_EQ(BytesToHexText(sixteen.substr(0, 12), false, 8, true),
              "00010203-04050607\r\n08090A0B");
    EXPECT_EQ(BytesToHexText(sixteen.substr(0, 5), true, 2, false), "00 01\r\n02 03\r\n04");
    // A line length of 0 means no line breaks, and no dash even when one is asked for.
    EXPECT_EQ(BytesToHexText(Hex("FA 00 0F"), false, 0, false), "FA000F");
    EXPECT_EQ(BytesToHexText(Hex("FA 00 0F"), true, 0, true), "FA 00 0F");
    EXPECT_EQ(BytesToHexText("", true, 16, true), "");
}

TEST(Texts, PaddingAndReplacing) {
    // PadLeft cuts longer text down to its rightmost characters, here 12 digits to the last 11;
    // PadRight keeps the leftmost ones instead.
    EXPECT_EQ(PadLeft("138123456789", 11, ' '), "38123456789");
    EXPECT_EQ(PadLeft("", 11, '0'), "00000000000");
    EXPECT_EQ(PadLeft("123", 5, '0'), "00123");
    EXPECT_EQ(PadRight("abcdef", 3, '.'), "abc");
    EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
    EXPECT_EQ(Replicate("ab", 3), "ababab");
    EXPECT_EQ(Replicate("ab", 0), "");
    // A count of zero or below yields empty text.
    EXPECT_EQ(Replicate("ab", -2), "");
    // Replacement scans left to right without overlap, so "aaa" yields "ba" and not "bb"; matching
    // is case-sensitive.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("Abc abc", "abc", "x"), "Abc x");
    EXPECT_EQ(ReplaceAll("abc", "z", "x"), "abc");
    // Each single quote is doubled and the whole text is wrapped in single quotes.
    EXPECT_EQ(SqlQuoted("it's"), "'it''s'");
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits(""));
    EXPECT_FALSE(IsDigits("12a"));
}

TEST(Texts, SeparatedFields) {
    struct Case {
        const char* text;
        int k;
        const char* field;
        const char* from;
    } cases[] = {
        {"a:b:c", 1, "a", "a:b:c"},
        {"a:b:c", 2, "b", "b:c"},
        {"a:b:c", 3, "c", "c"},
        {"a:b", 3, "", ""},
        {"a:b", 4, "", ""},
        {"1.2.3.4:5:ID:xx:yy", 4, "xx", "xx:yy"},
        {"::", 2, "", ":"},
        {"   ", 1, "   ", ""},
        {"", 1, "", ""},
    };
    for (const auto& c : cases) {
        // Fields count from 1, and asking past the last field gives empty text from both calls.
        // GetFieldsFrom returns the rest of the text from field k on, separators included. Blank
        // fields are kept as they are, not trimmed.
        EXPECT_EQ(GetField(c.text, c.k, ':'), c.field) << c.text << " " << c.k;
        EXPECT_EQ(GetFieldsFrom(c.text, c.k, ':'), c.from) << c.text << " " << c.k;
    }
    // A frame after the route may hold the separator byte itself.
    const TBytes text = "10.1.2.3:6000:ID7:" + Hex("FA 3A 00 3A");
    // GetFieldsFrom splits no further after field k, so 0x3A bytes inside the frame stay in it.
    EXPECT_EQ(GetFieldsFrom(text, 4, ':'), Hex("FA 3A 00 3A"));
}

// A cell a spreadsheet would run as a formula or a link goes out as text (a leading '), and
// comes back in as it was; a plain number stays a number.
TEST(Texts, CsvFieldsCannotBecomeFormulas) {
    struct Case {
        std::string text;
        std::string field;
    } cases[] = {
        {"东门", "东门"},
        {"", ""},
        {"a=b", "a=b"},
        {"1+1", "1+1"},
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+3", "+3"},
        {"-120", "-120"},
        {"-1.5e3", "-1.5e3"},
        {"+.5", "+.5"},
        {"-7.", "-7."},
        {"+8613800000001", "+8613800000001"},
        {"-", "'-"},
        {"+", "'+"},
        {"-abc", "'-abc"},
        {"-1+2", "'-1+2"},
        {"+1e", "'+1e"},
        {"-inf", "'-inf"},
        {"--1", "'--1"},
        {"- 1", "'- 1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"'quoted", "''quoted"},  // the mark is doubled, so that reading takes one off
        {"a,b", "\"a,b\""},
        {"=a,b", "\"'=a,b\""},
    };
    for (const Case& c : cases) {
        // A leading =, @, tab or CR gets a ' mark. A leading + or - gets one unless the rest reads
        // as a plain number, so "+3", "-1.5e3", "+.5" and a phone number pass while "-inf" and
        // "-1+2" are marked. A leading ' is doubled. A field holding a comma, a quote or a CR is
        // wrapped in double quotes, with inner quotes doubled.
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
        // What a reader gets back once the quotes are gone.
        std::string unquoted = c.field;
        // Strip the outer double quotes and halve the doubled ones, as a CSV reader would, before
        // CsvCellText takes the mark off.
        if (unquoted.size() >= 2 && unquoted.front() == '"')
            unquoted = ReplaceAll(unquoted.substr(1, unquoted.size() - 2), "\"\"", "\"");
        EXPECT_EQ(CsvCellText(unquoted), c.text) << c.field;
    }
}

TEST(Bits, ReverseAndText) {
    EXPECT_EQ(ReverseBits8(0x01), 0x80);
    // The bit order is mirrored: 0xA0 is 10100000, which read backwards is 00000101, or 0x05.
    EXPECT_EQ(ReverseBits8(0xA0), 0x05);
    EXPECT_EQ(ReverseBits8(0xFF), 0xFF);
    EXPECT_EQ(BitsText(0), "00000000");
    EXPECT_EQ(BitsText(5), "00000101");
    // Each byte becomes eight digits and the groups are joined by a blank. Only as many bytes are
    // shown as the value needs, with at least one for 0.
    EXPECT_EQ(BitsText(0x1FF), "00000001 11111111");
    EXPECT_EQ(BitsText(~0ull),
              "11111111 11111111 11111111 11111111 11111111 11111111 11111111 11111111");
}
