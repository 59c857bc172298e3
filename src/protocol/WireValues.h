#pragma once
// The small values controllers send inside replies and composite items, with the checks a
// reply must pass. Each answers nothing (nullopt) for bytes that are not such a value.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

namespace WireValue {

// 16 bits, high byte first.
std::uint16_t Word(const TBytes& two);
int SignedByte(const TBytes& one);
// A signed 16-bit value divided by `scale`, when it lies within low..high.
std::optional<double> Scaled(const TBytes& two, double scale, double low, double high);
// A byte that is 0 or 1.
std::optional<std::uint8_t> Flag(const TBytes& one);
// Eleven blanks or eleven NUL bytes are no number; otherwise digits, which may be padded
// with leading blanks (the way the composite item writes a short number).
std::optional<std::string> PhoneNumber(const TBytes& text);
// Wire modes 1..4 are the modes 0..3; wire 0 is a mode the controller does not report (4).
std::optional<std::uint8_t> PerformMode(const TBytes& one);
// Seven BCD clock bytes and a week day 1..7; nullopt also when the clock is no date.
std::optional<TDateTime> Clock(const TBytes& eight);
bool IsWeekDayByte(std::uint8_t day);
std::set<int> WeekDays(std::uint8_t bits);

}  // namespace WireValue

// The measured values of the status replies. Each decodes two (or three, or four) reply bytes
// and gives 0 (0xFFFF for raw readings) for bytes that are not such a value.
namespace WireValue {

// Generations before 6: the whole 16 bits against the 12-bit scale.
int DecodeRaw12(const TBytes& bytes);
double DecodeEnergy(const TBytes& bytes);  // three BCD bytes: kWh with one decimal
double DecodeVoltage(const TBytes& bytes);
double DecodeCurrent(const TBytes& bytes);

}  // namespace WireValue

// Generation 6: twelve-bit readings of the measuring inputs.
namespace WireValue::Rtu6 {

int DecodeRaw12(const TBytes& bytes);  // 0xFFF (no reading) gives 0xFFFF too
double DecodeVoltage(const TBytes& bytes);
double DecodeCurrent(const TBytes& bytes);

}  // namespace WireValue::Rtu6

// Generations 4 to 6: energy as the meter gives it.
namespace WireValue::Meter {

// Four bytes, least significant first, each offset by 0x33, BCD: kWh with two decimals.
double DecodeEnergy(const TBytes& bytes);
// The same reading, or none when the bytes are not one (where DecodeEnergy gives 0).
std::optional<double> TryDecodeEnergy(const TBytes& bytes);

}  // namespace WireValue::Meter
