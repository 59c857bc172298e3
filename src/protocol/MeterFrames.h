#pragma once
// DL/T 645 frames of the energy meters behind a controller. The controller forwards the meter
// read commands of item 170 to its meters as they are and hands back each meter's reply inside
// item 115, so the program builds and checks both ends itself: a command the meters cannot
// take, or a reply that is not a total-energy reading, must not pass as one.
//
// Frame: 68, address (6 bytes, BCD, lowest digits first), 68, control code, length L, L data
// bytes each sent +33H, checksum (sum of all bytes before it, modulo 256), 16. A command may
// be preceded by FE bytes that wake the meter's line up.

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/ByteUtils.h"

namespace MeterFrame {

enum class TProtocol { Dlt1997, Dlt2007 };

inline constexpr std::uint8_t kStart = 0x68;
inline constexpr std::uint8_t kEnd = 0x16;
inline constexpr std::uint8_t kWakeUp = 0xFE;
inline constexpr std::uint8_t kDataOffset = 0x33;
inline constexpr size_t kAddressSize = 6;
inline constexpr size_t kAddressDigits = 12;
inline constexpr size_t kEnergySize = 4;
// Wake-up bytes the builder puts in front of a command.
inline constexpr size_t kCommandWakeUps = 4;

// The address bytes of a meter number of exactly twelve decimal digits (as printed on the
// meter, highest digits first); none for any other text.
std::optional<TBytes> AddressBytes(const std::string& digits);

// A whole frame around plain data (the +33H offset is applied here).
TBytes Frame(const TBytes& address, std::uint8_t control, const TBytes& data);

// The command that reads a meter's total active energy, with wake-up bytes in front.
TBytes ReadEnergyCommand(const TBytes& address, TProtocol protocol);

// Whether the bytes are one read command of either protocol for total active energy, with
// nothing after the end byte. Wake-up bytes in front are allowed.
bool IsReadEnergyCommand(const TBytes& command);

// The meter's reply to a total-energy read taken from its first start byte on: its four energy
// bytes as sent (each still +33H), when the frame holds the protocol's reply control code,
// length and identifier, a right checksum and end byte, and BCD digits. None otherwise.
std::optional<TBytes> ReplyEnergyBytes(const TBytes& record, TProtocol protocol);

// The protocol a meter's reply, taken from its first start byte on, is written in, as its
// frame says: the reply control code and the data length that goes with it (81H and a 2-byte
// identifier for 1997, 91H and a 4-byte one for 2007). None when the frame cannot tell: no
// whole frame, another control code, or a length that fits neither.
std::optional<TProtocol> ReplyProtocol(const TBytes& record);

// The length of a reply to a total-energy read, start byte to end byte.
size_t ReplySize(TProtocol protocol);

}  // namespace MeterFrame
