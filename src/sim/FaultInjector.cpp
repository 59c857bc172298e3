/*
 * Applies the configured faults with a Mersenne Twister seeded from the options, so the same seed
 * repeats the same drops and corruptions. ApplyFrameFaults works frame by frame: drop, then the
 * address change, then the CRC corruption. Stray bytes and transfer grouping are fixed choices
 * that draw no random numbers.
 */
#include "sim/FaultInjector.h"

#include "protocol/Frame.h"

namespace {

// Bytes a noisy line might put in front of a frame; none of them starts a frame.
const TBytes kStray("\x00\x55\xAA", 3);

}  // namespace

TFaultInjector::TFaultInjector(const TFaultOptions& options)
    : Options_(options), Random_(options.Seed) {}

bool TFaultInjector::Chance(double p) {
    // A probability of 0 or less returns false without drawing; 1 or more is always true, as every
    // draw is below 1.
    if (p <= 0) return false;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return uniform(Random_) < p;
}

TBytes TFaultInjector::CorruptCrc(const TBytes& frame) {
    TBytes bad = frame;
    // Inverting all 16 bits of the right CRC guarantees a wrong one, written high byte first over
    // the last two bytes.
    const std::uint16_t wrong =
        static_cast<std::uint16_t>(~Frame::ComputeCrc(frame.substr(0, frame.size() - 2)));
    bad[bad.size() - 2] = static_cast<char>(wrong >> 8);
    bad[bad.size() - 1] = static_cast<char>(wrong & 0xFF);
    return bad;
}

TBytes TFaultInjector::FromAddress(const TBytes& frame, int address) {
    TBytes moved = frame.substr(0, frame.size() - 2);
    moved[1] = static_cast<char>(address);
    Frame::AppendCrc(moved);
    return moved;
}

std::vector<TBytes> TFaultInjector::ApplyFrameFaults(const std::vector<TBytes>& frames) {
    std::vector<TBytes> out;
    for (const TBytes& frame : frames) {
        // Frames under 8 bytes are left out, and the drop is drawn only for longer ones.
        if (frame.size() < 8 || Chance(Options_.Drop)) continue;
        TBytes f = Options_.WrongAddress > 0 ? FromAddress(frame, Options_.WrongAddress) : frame;
        // The CRC is corrupted after any address change, so one frame can carry both faults.
        if (Chance(Options_.BadCrc)) f = CorruptCrc(f);
        out.push_back(std::move(f));
    }
    return out;
}

TBytes TFaultInjector::StrayBytes() const {
    return Options_.Stray ? kStray : TBytes();
}

std::vector<TBytes> TFaultInjector::Transfers(const std::vector<TBytes>& units) const {
    std::vector<TBytes> joined;
    if (Options_.Double && units.size() == 1) {
        joined.push_back(units[0] + units[0]);
    } else if (Options_.Double) {
        for (size_t k = 0; k < units.size(); k += 2)
            joined.push_back(k + 1 < units.size() ? units[k] + units[k + 1] : units[k]);
    } else {
        joined = units;
    }
    if (!Options_.Split) return joined;
    std::vector<TBytes> parts;
    for (const TBytes& unit : joined) {
        // The second half takes the odd byte, so 5 bytes go as 2 then 3; with double and split
        // both on, three units become four parts.
        const size_t half = unit.size() / 2;
        parts.push_back(unit.substr(0, half));
        parts.push_back(unit.substr(half));
    }
    return parts;
}
