/*
 * Holds the mask editor's eight poles as one lamp byte each and converts between that grid and
 * mask bytes. Set and SetRepeated write lamp bits through LampBit. PatternLength finds the
 * shortest repetition of the poles, and Encode packs one byte per position of that repetition.
 * Decode checks the header fields of each byte before spreading the pattern over all eight poles.
 * LampShown and LampsModeEntryText serve the editor's display.
 */
#include "stations/LampsGrid.h"

#include "platform/Encoding.h"
#include "schedules/Rtu6Action.h"
#include "stations/StationBase.h"

namespace {

constexpr int kEntryNameWidth = 12;
// Decode keeps only these low four bits of each mask byte, dropping the length and position
// fields.
constexpr std::uint8_t kLampBits = 0x0F;

// Bit of lamp 1..4 in a mask byte; 0 for any other lamp.
std::uint8_t LampBit(int lamp) {
    switch (lamp) {
        case 1:
            return 0x01;
        case 4:
            return 0x02;
        case 2:
            return 0x04;
        case 3:
            return 0x08;
        default:
            return 0;
    }
}

bool IsPole(int pole) {
    return pole >= 1 && pole <= kGridPoles;
}

// Poles 1..n form the pattern; each later pole must equal the pole n places before it.
bool RepeatsEvery(const std::array<std::uint8_t, kGridPoles>& poles, int n) {
    for (int p = n; p < kGridPoles; ++p)
        if (poles[static_cast<size_t>(p)] != poles[static_cast<size_t>(p - n)]) return false;
    return true;
}

}  // namespace

bool TLampsGrid::IsOn(int pole, int lamp) const {
    return (PoleLamps(pole) & LampBit(lamp)) != 0;
}

void TLampsGrid::Set(int pole, int lamp, bool on) {
    if (!IsPole(pole)) return;
    std::uint8_t& lamps = Poles_[static_cast<size_t>(pole - 1)];
    // An unknown lamp gives bit 0, so the pole is left as it was.
    lamps = static_cast<std::uint8_t>(on ? lamps | LampBit(lamp) : lamps & ~LampBit(lamp));
}

void TLampsGrid::SetRepeated(int pole, int lamp, bool on, int period) {
    if (!IsPole(pole)) return;
    if (period <= 0) period = kGridPoles;
    for (int p = 1; p <= kGridPoles; ++p)
        if ((p - pole) % period == 0) Set(p, lamp, on);
}

std::uint8_t TLampsGrid::PoleLamps(int pole) const {
    return IsPole(pole) ? Poles_[static_cast<size_t>(pole - 1)] : 0;
}

int TLampsGrid::PatternLength() const {
    for (int n = 1; n <= kMaxPatternLength; ++n)
        if (RepeatsEvery(Poles_, n)) return n;
    return 0;
}

std::optional<TBytes> TLampsGrid::Encode() const {
    const int n = PatternLength();
    if (n == 0) return std::nullopt;
    TBytes mask;
    for (int position = 0; position < n; ++position) {
        // Example: n = 2, position 1, lamps 0x05 gives 0x05 + 64 + 16 = 0x55.
        const int byte = Poles_[static_cast<size_t>(position)] + (n - 1) * 64 + (position % 4) * 16;
        mask.push_back(static_cast<char>(byte));
    }
    return mask;
}

std::optional<TLampsGrid> TLampsGrid::Decode(const TBytes& mask) {
    TBytes bytes = mask;
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    // An empty or all-zero mask becomes one zero byte, which passes as a one-pole pattern with
    // every lamp off.
    if (bytes.empty()) bytes.push_back('\0');
    const int n = static_cast<int>(bytes.size());
    if (n > kMaxPatternLength) return std::nullopt;
    for (int position = 0; position < n; ++position) {
        const std::uint8_t byte = ByteAt(bytes, static_cast<size_t>(position));
        if ((byte >> 6) != n - 1 || ((byte >> 4) & 3) != position) return std::nullopt;
    }
    TLampsGrid grid;
    for (int p = 0; p < kGridPoles; ++p)
        grid.Poles_[static_cast<size_t>(p)] = ByteAt(bytes, static_cast<size_t>(p % n)) & kLampBits;
    return grid;
}

bool LampShown(int poleType, int lamp) {
    switch (lamp) {
        case 1:
            return poleType >= 1;
        case 4:
            return poleType >= 2;
        case 2:
            return poleType >= 3;
        case 3:
            return poleType >= 4;
        default:
            return false;
    }
}

std::string LampsModeEntryText(int mode, const TBytes& mask) {
    if (mode < 1 || mode > kLampModeCount) return {};
    const std::string name =
        PadToGbkWidth(LampsModeNames[static_cast<size_t>(mode)], kEntryNameWidth);
    if (!IsAllZero(mask)) return name + "(" + BytesToHexText(mask) + ")";
    return name + (mode <= kStandardLampModes ? "(使用缺省值)" : "(未定义)");
}
