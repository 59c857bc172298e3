#pragma once
// The mask editor's picture of a lamp mode: eight poles of up to four lamps each, and the mask
// bytes it stands for. A mask has one byte per pole of a pattern that repeats every 1 to 4
// poles; each byte holds the pattern length minus 1 (bits 7-6), the pole's position in the
// pattern (bits 5-4) and its lamps (bit 0 lamp 1, bit 1 lamp 4, bit 2 lamp 2, bit 3 lamp 3).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/ByteUtils.h"

inline constexpr int kGridPoles = 8;
inline constexpr int kLampsPerPole = 4;
inline constexpr int kMaxPatternLength = 4;

class TLampsGrid {
public:
    // Pole 1..8, lamp 1..4; anything else reads as off and is not stored.
    bool IsOn(int pole, int lamp) const;
    void Set(int pole, int lamp, bool on);
    // Sets the lamp in `pole` and in every pole whose distance from it is a multiple of
    // `period`, in both directions (period 0 or less: that pole only).
    void SetRepeated(int pole, int lamp, bool on, int period);
    // The lamp bits of one pole (bits 0-3 of its mask byte).
    std::uint8_t PoleLamps(int pole) const;

    // The smallest n (1..4) with which all eight poles repeat; 0 when there is none.
    int PatternLength() const;
    // PatternLength bytes, pole p at position p-1; nullopt when the poles do not repeat
    // within four.
    std::optional<TBytes> Encode() const;
    // The grid a mask shows: trailing zero bytes are dropped (nothing left counts as one zero
    // byte); 1..4 bytes must remain, each with the length field equal to the mask's length and
    // the position field equal to its own place. Pole p shows byte (p-1) modulo the length.
    // nullopt for any other mask.
    static std::optional<TLampsGrid> Decode(const TBytes& mask);

    bool operator==(const TLampsGrid& other) const { return Poles_ == other.Poles_; }

private:
    std::array<std::uint8_t, kGridPoles> Poles_{};
};

// Pole types 1..4 ("单灯头" .. "四灯头"): lamp 1; lamps 1 and 4; lamps 1, 2 and 4; all four.
bool LampShown(int poleType, int lamp);

// The mask editor's list entry of mode 1..30: the mode name padded with blanks to 12
// single-byte units, then "(" + the mask in hexadecimal + ")" when the mask is defined, else
// "(使用缺省值)" for a standard mode and "(未定义)" for a custom one.
std::string LampsModeEntryText(int mode, const TBytes& mask);
