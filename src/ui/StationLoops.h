#pragma once
// The street-lamp loops of the current station, as the schedule pages use them.

#include <cstdint>

#include "app/SystemInit.h"
#include "stations/Station6Class.h"

// Bit n-1 for loop n; none without a current station.
inline std::uint16_t CurrentStreetLampLoops() {
    const TStation6Test* station = CurrentStation();
    return station ? station->StreetLampMask() : 0;
}

inline bool IsStreetLampLoop(int n) {
    return (CurrentStreetLampLoops() >> (n - 1)) & 1u;
}
