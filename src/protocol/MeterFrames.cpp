/*
 * Builds and checks DL/T 645 meter frames for the one total-energy read the program uses. Frame
 * adds the header, the +33H offset on the data, the checksum and the end byte. ParseFrame does the
 * reverse: it checks both start bytes, the length, the checksum and the end byte, then takes the
 * offset off. Each protocol has a TLayout holding its read and reply control codes and the energy
 * identifier. The public checks compare parsed frames against one layout or both. Replies are read
 * from their first start byte, so bytes before it are skipped.
 */
#include "protocol/MeterFrames.h"

#include <string_view>

namespace MeterFrame {
namespace {

// Start, address, start again, control code and length come before the data.
constexpr size_t kHeaderSize = 2 + kAddressSize + 2;
// With the 6-byte address, the second start byte is at 7, the control code at 8, the length at 9
// and the data from 10.
constexpr size_t kSecondStartAt = 1 + kAddressSize;
constexpr size_t kControlAt = kSecondStartAt + 1;
constexpr size_t kLengthAt = kControlAt + 1;
constexpr size_t kTrailerSize = 2;  // checksum and end byte

// What a total-energy read looks like in each protocol. The identifier is the one of the
// forward active total energy, lowest byte first as it is sent.
struct TLayout {
    std::uint8_t ReadControl;
    std::uint8_t ReplyControl;
    std::string_view EnergyId;
};

const TLayout& LayoutOf(TProtocol protocol) {
    static const TLayout k1997{0x01, 0x81, std::string_view("\x10\x90", 2)};
    static const TLayout k2007{0x11, 0x91, std::string_view("\x00\x00\x01\x00", 4)};
    // Any protocol other than Dlt2007 gets the 1997 layout.
    return protocol == TProtocol::Dlt2007 ? k2007 : k1997;
}

std::uint8_t Checksum(std::string_view bytes) {
    unsigned sum = 0;
    // The cast keeps the low byte, which is the sum modulo 256 the frame carries.
    for (unsigned char b : bytes) sum += b;
    return static_cast<std::uint8_t>(sum);
}

// Every nibble a decimal digit: a reading with any other digit is no reading.
bool IsDecimalBcd(std::string_view bytes) {
    for (unsigned char b : bytes)
        if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
    return true;
}

std::uint8_t At(std::string_view bytes, size_t k) {
    return static_cast<std::uint8_t>(bytes[k]);
}

// One frame from its first byte on, its data back without the +33H offset.
struct TParsedFrame {
    std::uint8_t Control = 0;
    TBytes Data;
    size_t Size = 0;
};

std::optional<TParsedFrame> ParseFrame(std::string_view bytes) {
    if (bytes.size() < kHeaderSize + kTrailerSize || At(bytes, 0) != kStart ||
        At(bytes, kSecondStartAt) != kStart)
        return std::nullopt;
    const size_t length = At(bytes, kLengthAt);
    const size_t size = kHeaderSize + length + kTrailerSize;
    // The length byte decides the frame's size: L 4 means 10+4+2 = 16 bytes. Fewer bytes than that
    // is no frame, while bytes past it are left alone and Size tells where the frame ended.
    if (bytes.size() < size) return std::nullopt;
    if (At(bytes, size - 2) != Checksum(bytes.substr(0, size - 2)) || At(bytes, size - 1) != kEnd)
        return std::nullopt;
    TParsedFrame frame{At(bytes, kControlAt), {}, size};
    for (unsigned char b : bytes.substr(kHeaderSize, length))
        frame.Data.push_back(static_cast<char>(b - kDataOffset));
    return frame;
}

bool IsEnergyRead(const TParsedFrame& frame, const TLayout& layout) {
    return frame.Control == layout.ReadControl && frame.Data == layout.EnergyId;
}

// A reply to a total-energy read in the layout: its control code and data length.
bool IsEnergyReply(const TParsedFrame& frame, const TLayout& layout) {
    // The data must be the identifier plus four energy bytes: 6 bytes for 1997, 8 for 2007.
    return frame.Control == layout.ReplyControl &&
           frame.Data.size() == layout.EnergyId.size() + kEnergySize;
}

// The record from its first start byte on; empty when it has none.
std::string_view FromFirstStart(const TBytes& record) {
    const size_t start = record.find(static_cast<char>(kStart));
    return start == TBytes::npos ? std::string_view() : std::string_view(record).substr(start);
}

}  // namespace

std::optional<TBytes> AddressBytes(const std::string& digits) {
    if (digits.size() != kAddressDigits || !IsDigits(digits)) return std::nullopt;
    TBytes address;
    // Digit pairs are taken from the right end, so the lowest digits go first: "123456789012"
    // gives BCD 12, 90, 78, 56, 34, 12.
    for (size_t k = kAddressDigits; k > 0; k -= 2)
        address.push_back(static_cast<char>(ToBcd(std::stoi(digits.substr(k - 2, 2)))));
    return address;
}

TBytes Frame(const TBytes& address, std::uint8_t control, const TBytes& data) {
    TBytes frame;
    frame.push_back(static_cast<char>(kStart));
    frame += address;
    frame.push_back(static_cast<char>(kStart));
    frame.push_back(static_cast<char>(control));
    frame.push_back(static_cast<char>(data.size()));
    for (unsigned char b : data) frame.push_back(static_cast<char>(b + kDataOffset));
    // The checksum covers every byte pushed so far, from the first start byte through the offset
    // data.
    frame.push_back(static_cast<char>(Checksum(frame)));
    frame.push_back(static_cast<char>(kEnd));
    return frame;
}

TBytes ReadEnergyCommand(const TBytes& address, TProtocol protocol) {
    const TLayout& layout = LayoutOf(protocol);
    return TBytes(kCommandWakeUps, static_cast<char>(kWakeUp)) +
           Frame(address, layout.ReadControl, TBytes(layout.EnergyId));
}

bool IsReadEnergyCommand(const TBytes& command) {
    // Leading wake-up bytes are skipped; an empty command or one made only of FE bytes is no
    // command.
    const size_t start = command.find_first_not_of(static_cast<char>(kWakeUp));
    if (start == TBytes::npos) return false;
    const std::string_view rest = std::string_view(command).substr(start);
    const std::optional<TParsedFrame> frame = ParseFrame(rest);
    // Size must equal the rest, so any byte after the end byte rejects the command.
    if (!frame || frame->Size != rest.size()) return false;
    return IsEnergyRead(*frame, LayoutOf(TProtocol::Dlt1997)) ||
           IsEnergyRead(*frame, LayoutOf(TProtocol::Dlt2007));
}

std::optional<TBytes> ReplyEnergyBytes(const TBytes& record, TProtocol protocol) {
    const std::string_view frameBytes = FromFirstStart(record);
    const std::optional<TParsedFrame> frame = ParseFrame(frameBytes);
    const TLayout& layout = LayoutOf(protocol);
    if (!frame || !IsEnergyReply(*frame, layout) ||
        frame->Data.compare(0, layout.EnergyId.size(), layout.EnergyId) != 0)
        return std::nullopt;
    const TBytes digits = frame->Data.substr(layout.EnergyId.size());
    if (!IsDecimalBcd(digits)) return std::nullopt;
    // Returned from the raw frame bytes, still carrying +33H; the digits were checked on the
    // decoded copy.
    return TBytes(frameBytes.substr(kHeaderSize + layout.EnergyId.size(), kEnergySize));
}

std::optional<TProtocol> ReplyProtocol(const TBytes& record) {
    const std::optional<TParsedFrame> frame = ParseFrame(FromFirstStart(record));
    if (!frame) return std::nullopt;
    // Only the control code and data length decide here; the identifier is not compared.
    for (TProtocol protocol : {TProtocol::Dlt1997, TProtocol::Dlt2007})
        if (IsEnergyReply(*frame, LayoutOf(protocol))) return protocol;
    return std::nullopt;
}

size_t ReplySize(TProtocol protocol) {
    // 1997 gives 10+2+4+2 = 18 bytes; 2007 gives 10+4+4+2 = 20.
    return kHeaderSize + LayoutOf(protocol).EnergyId.size() + kEnergySize + kTrailerSize;
}

}  // namespace MeterFrame
