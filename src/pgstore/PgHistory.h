#pragma once
// The readings' tables, one per kind of reading, and the fleet jobs' outcomes: written in
// batches by the store's writer; the readings are read back a station and a kind at a time.

#include <string>
#include <variant>
#include <vector>

#include "stations/JobOutcome.h"
#include "stations/StationReading.h"

class TPgConnection;

// "status_history", "energy_history", ...
const char* HistoryTable(TReadingKind kind);

// What the writer takes: a reading, or a station's outcome in a fleet job.
using THistoryEntry = std::variant<TStationReading, TJobOutcome>;

// An entry with the identity its writer gave it, unique among all writers: an entry written
// again (the answer to its COMMIT lost) is still one row.
struct THistoryRecord {
    std::string Key;
    THistoryEntry Entry;
};

// Writes the records in one transaction, recorded as run by `operatorName` on the PC `pc`;
// a record whose key is already there is left as it is. TCheckError (kPgUnreachable when the
// server is gone) when nothing was written.
void WriteHistory(TPgConnection& db, const std::vector<THistoryRecord>& records,
                  const std::string& operatorName, const std::string& pc);

// The station's readings of `kind` received in [from, to], oldest first.
std::vector<TStationReading> ReadReadings(TPgConnection& db, int station, TReadingKind kind,
                                          TDateTime from, TDateTime to);

// The PC's local time as seconds since 1970 (UTC), and back: the tables hold instants, the
// program local times.
double LocalTimeToEpoch(TDateTime t);
TDateTime EpochToLocalTime(double seconds);
