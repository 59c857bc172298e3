#pragma once
// The request bytes that the status and single-lamp pages build from what the user typed:
// the alarm and history reads, the single-lamp command and the single-lamp status read.
// A refused input raises TCheckError with the text the user is shown; nothing is sent then.

#include <array>
#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

namespace StatusRequest {

inline constexpr int kMaxAlarms = 64;
inline constexpr int kMaxHistory = 36;

// Item 114: the record count 0..64 as one byte.
TBytes Alarms(const std::string& countText);
// Item 116: the cut-off's month, day, hour and minute in BCD when it lies before now (the
// records up to that moment), else four zero bytes (the latest records); then the count 1..36.
// The cut-off counts to the minute.
TBytes History(const std::string& countText, TDateTime cutOff, TDateTime now);

}  // namespace StatusRequest

namespace LcuRequest {

// Which lamps the command or the status read reaches.
enum class TTarget { All, Odd, Even, Listed };

// The ticks of the command's boxes: on/off of heads 1..4, and the two saving boxes, which
// count only while their panel is shown.
struct THeads {
    std::array<bool, 4> OnOff{};
    std::array<bool, 2> Saving{};
    bool SavingShown = false;
};

std::uint8_t FlagsByte(const THeads& heads);
// Item 71 write. A listed target takes the addresses of `listText`; any fault in it raises
// "地址表错误.".
TBytes Command(TTarget target, const std::string& listText, std::uint8_t flags);
// Item 71 read request: all lamps, or the addresses of `listText` ("$" marks hexadecimal);
// a fault raises "地址表错误." followed by what was wrong.
TBytes StatusRead(bool all, const std::string& listText);

}  // namespace LcuRequest

namespace LcuRequest {

// The lamp types of the command, in the order of their buttons.
enum class TLampType { One, OneSaving, Two, Three, TwoSaving, Four };

// Which boxes of the command the lamp type shows.
struct TBoxesShown {
    std::array<bool, 4> OnOff{};
    bool SavingPanel = false;
    std::array<bool, 2> Saving{};  // inside the saving panel

    bool operator==(const TBoxesShown&) const = default;
};

TBoxesShown BoxesShown(TLampType type);

}  // namespace LcuRequest
