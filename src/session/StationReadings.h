#pragma once
// The readings a decoded reply gives the store's history: loop status (112, 113), energy
// (115), single lamps (71), the plans' check codes (58, 59) and the clock's skew (82).

#include <optional>

#include "protocol/ByteUtils.h"
#include "stations/StationReading.h"

class TRtu6;
struct TReplyRecords;

// The reading of an item whose reply `records` now hold decoded, received at `received`;
// none for an item that is no reading.
std::optional<TStationReading> ReadingOfReply(const TRtu6& session, const TReplyRecords& records,
                                              int item, const TBytes& data, TDateTime received);

// Hands the reading of a decoded reply to the program's store when it keeps history.
void HandReadingToStore(const TRtu6& session, const TReplyRecords& records, int item,
                        const TBytes& data);
