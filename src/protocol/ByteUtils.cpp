/*
 * Holds stateless byte and text helpers. Scrambling XORs the tail of a frame, and Crc16 feeds each
 * byte through a 16-entry table one nibble at a time. The BCD, hex, padding, field and CSV helpers
 * each take a string and return a new one. Hex parsing fails either quietly with an empty result
 * or, in strict mode, by throwing THexTextError. CsvField and CsvCellText form a pair: the leading
 * apostrophe that one adds, the other removes.
 */
#include "protocol/ByteUtils.h"

#include <array>

namespace {

// Bytes before keep are copied as they are; XORing twice with the same key restores the input, so
// this one function both scrambles and unscrambles. A keep at or past the size returns an
// unchanged copy.
TBytes ScrambleFrom(const TBytes& data, size_t keep, std::uint8_t key) {
    TBytes result = data;
    for (size_t i = keep; i < result.size(); ++i)
        result[i] = static_cast<char>(ByteAt(result, i) ^ key);
    return result;
}

// One entry for each 4-bit value, so each byte costs two lookups.
constexpr std::array<std::uint16_t, 16> kCrcTable = {0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5,
                                                     0x60C6, 0x70E7, 0x8108, 0x9129, 0xA14A, 0xB16B,
                                                     0xC18C, 0xD1AD, 0xE1CE, 0xF1EF};

std::uint16_t CrcNibble(std::uint16_t crc, unsigned nibble) {
    // The top nibble of crc, mixed with the incoming nibble, picks the entry; the rest of crc
    // moves up four bits, and the cast drops what falls off the top.
    return static_cast<std::uint16_t>(kCrcTable[((crc >> 12) ^ nibble) & 0x0F] ^ (crc << 4));
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsHexFiller(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '-';
}

TBytes HexFailure(bool strict) {
    if (strict) throw THexTextError();
    return {};
}

// Position (0-based) of the n-th separator, or npos.
size_t NthSeparator(std::string_view text, int n, char sep) {
    size_t pos = std::string_view::npos;
    for (int found = 0; found < n; ++found) {
        pos = text.find(sep, pos == std::string_view::npos ? 0 : pos + 1);
        if (pos == std::string_view::npos) return pos;
    }
    return pos;
}

}  // namespace

TBytes ScrambleFrom4th(const TBytes& data, std::uint8_t key) {
    return ScrambleFrom(data, 3, key);
}
TBytes ScrambleFrom5th(const TBytes& data, std::uint8_t key) {
    return ScrambleFrom(data, 4, key);
}

std::uint16_t Crc16(std::string_view data) {
    std::uint16_t crc = 0;
    for (unsigned char c : data) {
        // High nibble first, which gives the unreflected, most-significant-bit-first CRC the
        // header names.
        crc = CrcNibble(crc, c >> 4);
        crc = CrcNibble(crc, c & 0x0F);
    }
    return crc;
}

std::uint8_t ToBcd(int v) {
    // Example: 42 gives 4*16+2 = 0x42; only 0..99 fit in the two digits.
    return static_cast<std::uint8_t>((v / 10) * 16 + v % 10);
}

int FromBcd(std::uint8_t b) {
    // Any nibble above 9 gives 0, the same as a real 0x00, so a zero result cannot tell bad input
    // from zero.
    if (b > 0x99 || (b & 0x0F) > 9) return 0;
    return (b >> 4) * 10 + (b & 0x0F);
}

bool IsBcdText(std::string_view data) {
    for (unsigned char c : data)
        if ((c >> 4) >= 0x0A && (c & 0x0F) <= 9) return false;
    return true;
}

bool IsBcdNumber(std::uint64_t v) {
    // The do/while tests the lowest nibble even for 0, so 0 counts as a BCD number.
    do {
        if ((v & 0x0F) > 9) return false;
        v >>= 4;
    } while (v != 0);
    return true;
}

TBytes HexTextToBytes(std::string_view text, bool strict) {
    std::string digits;
    for (char c : text) {
        if (IsHexFiller(c)) continue;
        // Filler characters are dropped wherever they stand and any other non-hex character ends
        // the parse, so "4 1-2F" gives the two bytes 0x41 and 0x2F.
        if (HexDigitValue(c) < 0) return HexFailure(strict);
        digits.push_back(c);
    }
    // An empty or odd digit count fails as well, so an empty or all-filler text gives the empty
    // result in lenient mode and throws in strict mode.
    if (digits.empty() || digits.size() % 2 != 0) return HexFailure(strict);
    TBytes result;
    result.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2)
        result.push_back(
            static_cast<char>(HexDigitValue(digits[i]) * 16 + HexDigitValue(digits[i + 1])));
    return result;
}

std::string BytesToHexText(std::string_view data, bool spaced, int perLine, bool midDash) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string result;
    result.reserve(data.size() * 3);
    for (size_t index = 0; index < data.size(); ++index) {
        // p counts bytes from 1. With perLine 16 and midDash, p 17 starts a new line and p 9 is
        // preceded by " - " when spaced.
        const int p = static_cast<int>(index) + 1;
        if (p > 1) {
            if (perLine > 0 && p % perLine == 1) {
                result += "\r\n";
            } else {
                if (midDash && perLine > 0 && p % perLine == perLine / 2 + 1)
                    result += spaced ? " -" : "-";
                if (spaced) result += ' ';
            }
        }
        const auto b = static_cast<unsigned char>(data[index]);
        result += kDigits[b >> 4];
        result += kDigits[b & 0x0F];
    }
    return result;
}

std::string PadRight(std::string_view text, int width, char fill) {
    if (width <= 0) return {};
    // Longer text is cut on the right and shorter text is filled on the right; a width of 0 or
    // less gives an empty string.
    std::string result(text.substr(0, static_cast<size_t>(width)));
    result.append(static_cast<size_t>(width) - result.size(), fill);
    return result;
}

std::string PadLeft(std::string_view text, int width, char fill) {
    if (width <= 0) return {};
    const auto w = static_cast<size_t>(width);
    // Too-long text keeps its last width bytes, so "12345" at width 3 gives "345".
    if (text.size() >= w) return std::string(text.substr(text.size() - w));
    return std::string(w - text.size(), fill) + std::string(text);
}

std::string Replicate(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    // An empty pattern would match at every position, so the text comes back unchanged.
    if (oldText.empty()) return std::string(text);
    std::string result;
    size_t start = 0;
    for (size_t pos; (pos = text.find(oldText, start)) != std::string_view::npos;) {
        result.append(text.substr(start, pos - start));
        result.append(newText);
        // The search resumes after the match, so inserted text is never searched again: replacing
        // "a" with "aa" in "aa" gives "aaaa" and stops.
        start = pos + oldText.size();
    }
    result.append(text.substr(start));
    return result;
}

std::string SqlQuoted(std::string_view text) {
    // Each single quote inside is doubled and the whole is wrapped in quotes, so it's becomes
    // 'it''s'.
    return "'" + ReplaceAll(text, "'", "''") + "'";
}

std::string CsvCellText(std::string_view field) {
    // Takes off at most one mark, matching CsvField, which adds exactly one.
    if (field.starts_with('\'')) field.remove_prefix(1);
    return std::string(field);
}

std::string GetField(std::string_view text, int k, char sep) {
    // Example: "a,b,c" with k 2 finds separator 1 at position 1, begins at 2, ends at the next
    // comma and gives "b"; a k past the last field gives empty.
    if (k < 1) return {};
    // Field k lies between separators k-1 and k of the text with one separator added at
    // each end; so it starts after separator k-1 of the text itself (or at its start).
    size_t begin = 0;
    if (k > 1) {
        const size_t before = NthSeparator(text, k - 1, sep);
        if (before == std::string_view::npos) return {};
        begin = before + 1;
    }
    const size_t end = text.find(sep, begin);
    return std::string(text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

std::string GetFieldsFrom(std::string_view text, int k, char sep) {
    // Blank text or k below 1 gives empty, and k 1 gives the whole text untrimmed; "a,b,c" with k
    // 2 gives "b,c".
    if (Trim(text).empty() || k < 1) return {};
    if (k == 1) return std::string(text);
    const size_t before = NthSeparator(text, k - 1, sep);
    if (before == std::string_view::npos) return {};
    return std::string(text.substr(before + 1));
}

bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    // Bytes up to and including space, control characters among them, are cut from both ends.
    return std::string(text.substr(begin, end - begin));
}

std::uint8_t ReverseBits8(std::uint8_t b) {
    std::uint8_t result = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) result |= static_cast<std::uint8_t>(0x80u >> i);
    return result;
}

std::string BitsText(std::uint64_t v) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (v & 1)));
        v >>= 1;
    } while (v != 0);
    while (digits.size() % 8 != 0) digits.insert(digits.begin(), '0');
    std::string result;
    for (size_t i = 0; i < digits.size(); i += 8) {
        if (i > 0) result += ' ';
        result += digits.substr(i, 8);
    }
    return result;
}

namespace {

// "-120", "+3", "-1.5e3", "+.5": what a spreadsheet takes for a number, not for a formula.
bool IsPlainNumber(std::string_view text) {
    std::size_t at = 0;
    const auto sign = [&] {
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    };
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - from;
    };
    sign();
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    // At least one digit must stand before or after the point, so "+", "-" and "+." are not
    // numbers.
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        sign();
        // An exponent mark needs at least one digit after its optional sign, so "1e" and "1e+"
        // fail.
        if (digits() == 0) return false;
    }
    // Anything left after the number rejects it, so "-1+2" counts as a formula.
    return at == text.size();
}

bool RunsAsFormula(std::string_view text) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    // Example: "-120" is not marked, while "=1+2" and "-A1" start with a formula character and are
    // not plain numbers, so they get the mark.
    return !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos &&
           !IsPlainNumber(text);
}

}  // namespace

std::string CsvField(const std::string& text) {
    // The mark is doubled on a text that has one, so that reading always takes one off.
    const bool marked = RunsAsFormula(text) || text.starts_with('\'');
    const std::string cell = marked ? "'" + text : text;
    // The mark is added before quoting, so the quotes enclose the apostrophe as well.
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        // A double quote inside is written twice, so a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
