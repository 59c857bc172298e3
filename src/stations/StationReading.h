#pragma once
// A reading a controller gave, as the session hands it to the store after decoding the reply.
// A store that keeps history appends it to the station's history; the INI store keeps none.

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

enum class TReadingKind {
    Status,     // loop status (item 113, and the timer report 112) and alarms (114)
    Energy,     // energy meters (115)
    Lamps,      // single-lamp status (71)
    PlanCodes,  // the plans' check codes (58 and 59)
    ClockSkew,  // the controller's clock against the PC's (82)
};

struct TStationReading {
    TReadingKind Kind = TReadingKind::Status;
    int Station = 0;            // the stored station's number; 0 when it is none
    std::string DeviceId;       // its GPRS terminal's, empty for a cable station
    int Item = 0;               // the data item the reading came in
    TDateTime Received = 0;     // when the reply arrived, PC time
    TBytes Data;                // the item's payload as the controller sent it
    // Named decoded values ("A相电压(V)", "电表1电能(kWh)", "时钟偏差(s)", ...); a value the
    // controller did not give is empty.
    std::vector<std::pair<std::string, std::optional<double>>> Values;
};
