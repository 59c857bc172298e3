/*
 * Decodes the small fields of controller replies: big-endian words, signed bytes, 0/1 flags, phone
 * numbers, perform modes, BCD clocks and week-day bit masks. Each of these gives nullopt when its
 * size or range check fails. A second group turns measured readings into volts, amps, kWh and raw
 * counts. Pre-6 generations, generation 6 and meter energy each have their own scale, and a bad
 * reading gives 0 or 0xFFFF. The functions keep no state; most reuse Word, ByteAt and the BCD
 * helpers.
 */
#include "protocol/WireValues.h"

#include <algorithm>

#include "protocol/Frame.h"

namespace WireValue {

std::uint16_t Word(const TBytes& two) {
    // The first byte is the high one: bytes 0x01 0x2C give 300.
    return static_cast<std::uint16_t>(ByteAt(two, 0) << 8 | ByteAt(two, 1));
}

int SignedByte(const TBytes& one) {
    return static_cast<std::int8_t>(ByteAt(one, 0));
}

std::optional<double> Scaled(const TBytes& two, double scale, double low, double high) {
    if (two.size() != 2) return std::nullopt;
    // The word is read as signed before scaling: 0xFF 0x9C is -100, and with scale 10 that gives
    // -10.0, which must still lie within low..high.
    const double v = static_cast<std::int16_t>(Word(two)) / scale;
    if (v < low || v > high) return std::nullopt;
    return v;
}

std::optional<std::uint8_t> Flag(const TBytes& one) {
    if (one.size() != 1 || ByteAt(one, 0) > 1) return std::nullopt;
    return ByteAt(one, 0);
}

std::optional<std::string> PhoneNumber(const TBytes& text) {
    // Both blank patterns count as a valid empty number, not as a failure; any other text must be
    // digits once leading blanks are dropped.
    if (text == TBytes(11, '\0') || text == TBytes(11, ' ')) return std::string();
    const size_t first = text.find_first_not_of(' ');
    const std::string digits = first == TBytes::npos ? std::string() : text.substr(first);
    if (!IsDigits(digits)) return std::nullopt;
    return digits;
}

std::optional<std::uint8_t> PerformMode(const TBytes& one) {
    if (one.size() != 1) return std::nullopt;
    const int wire = ByteAt(one, 0) & 7;
    if (wire > 4) return std::nullopt;
    // Only the low three bits count. Wire 3 gives mode 2, wire 0 gives 4, and 0x0A (low bits 2)
    // gives mode 1; low bits 5..7 are refused.
    return static_cast<std::uint8_t>(wire == 0 ? 4 : wire - 1);
}

bool IsWeekDayByte(std::uint8_t day) {
    return day >= 1 && day <= 7;
}

std::optional<TDateTime> Clock(const TBytes& eight) {
    if (eight.size() != 8 || !IsWeekDayByte(ByteAt(eight, 7))) return std::nullopt;
    const TDateTime t = Frame::DecodeBcdDateTime(eight.substr(0, 7));
    // A zero result from the BCD decoder is taken as a clock that is no date.
    if (t == 0) return std::nullopt;
    return t;
}

std::set<int> WeekDays(std::uint8_t bits) {
    std::set<int> days;
    for (int d = 1; d <= 7; ++d)
        if (bits & (1 << (d - 1))) days.insert(d);
    return days;
}

}  // namespace WireValue

namespace WireValue {

int DecodeRaw12(const TBytes& bytes) {
    if (bytes.size() != 2) return 0xFFFF;
    return Word(bytes);
}

double DecodeEnergy(const TBytes& bytes) {
    if (bytes.size() != 3 || !IsBcdText(bytes)) return 0;
    // Bytes 0x12 0x34 0x56 give 12*1000 + 34*10 + 56*0.1 = 12345.6 kWh.
    return FromBcd(ByteAt(bytes, 0)) * 1000.0 + FromBcd(ByteAt(bytes, 1)) * 10.0 +
           FromBcd(ByteAt(bytes, 2)) * 0.1;
}

double DecodeVoltage(const TBytes& bytes) {
    if (bytes.size() != 2) return 0;
    // The whole word is scaled, so a word above 4095 would pass 292 V; the clamp caps it there.
    // 2048 gives about 146 V.
    const double v = Word(bytes) / 4095.0 * 292;
    return std::clamp(v, 0.0, 292.0);
}

double DecodeCurrent(const TBytes& bytes) {
    if (bytes.size() != 2) return 0;
    int v = std::min<int>(Word(bytes), 4094);
    // Readings of 40 or less count as no current; the cap at 4094 keeps the result just below 1.
    if (v <= 40) v = 0;
    return v / 4095.0;
}

}  // namespace WireValue

namespace WireValue::Rtu6 {

namespace {

// Twelve-bit reading: the high nibble of the first byte is not part of the value.
int Raw12(const TBytes& bytes) {
    return (ByteAt(bytes, 0) & 0x0F) * 256 + ByteAt(bytes, 1);
}

}  // namespace

int DecodeRaw12(const TBytes& bytes) {
    if (bytes.size() != 2) return 0xFFFF;
    const int v = Raw12(bytes);
    // 0xFFF marks no reading and is reported as 0xFFFF, the same as a reading of the wrong size.
    return v == 0xFFF ? 0xFFFF : v;
}

double DecodeVoltage(const TBytes& bytes) {
    if (bytes.size() != 2) return 0;
    // 1000 counts give 71.5 V; results below 20 V become 0, and results above 380 V are capped at
    // 380.
    const double volts = Raw12(bytes) * 0.0715;
    if (volts > 380) return 380;
    return volts < 20 ? 0 : volts;
}

double DecodeCurrent(const TBytes& bytes) {
    if (bytes.size() != 2) return 0;
    // The whole 16-bit reading against the limit: a reading above the range is full scale.
    const int v = std::min<int>(Word(bytes), 4095);
    // 2100 counts give 2100*0.002327/2.1/5 = 0.4654 A.
    return v <= 40 ? 0 : v * 0.002327 / 2.1 / 5;
}

}  // namespace WireValue::Rtu6

namespace WireValue::Meter {

double DecodeEnergy(const TBytes& bytes) {
    return TryDecodeEnergy(bytes).value_or(0);
}

std::optional<double> TryDecodeEnergy(const TBytes& bytes) {
    if (bytes.size() != 4) return std::nullopt;
    TBytes digits;
    // 0x33 is taken off each byte modulo 256 before the BCD check.
    for (unsigned char b : bytes) digits.push_back(static_cast<char>((b - 0x33) & 0xFF));
    if (!IsBcdText(digits)) return std::nullopt;
    const auto d = [&](size_t k) { return FromBcd(ByteAt(digits, k)); };
    // The bytes are least significant first: after the offset, 0x45 0x23 0x01 0x00 give 0*10000 +
    // 1*100 + 23 + 0.45 = 123.45 kWh.
    return d(3) * 10000.0 + d(2) * 100.0 + d(1) + d(0) / 100.0;
}

}  // namespace WireValue::Meter
