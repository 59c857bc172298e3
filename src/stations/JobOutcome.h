#pragma once
// One station's outcome in a fleet job, as a store that keeps history keeps it: the job is
// told apart by the PC that ran it and when it started.

#include <string>

#include "platform/Clock.h"

struct TJobOutcome {
    TDateTime JobStarted = 0;  // PC time
    std::string Command;       // "status", "set-clock", ...
    int Station = 0;           // the stored station's number
    std::string Name;
    std::string DeviceId;
    int Address = 0;
    std::string Outcome;  // "verified", "no reply", ...
    int Attempts = 0;
    TDateTime Started = 0;  // 0: the station was never tried
    TDateTime Ended = 0;
    std::string Value;
    std::string Payload;  // the data written, in hex
};
