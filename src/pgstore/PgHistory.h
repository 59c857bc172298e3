#pragma once
// The readings' tables (schema step 2): one table per kind of reading, written in batches by
// the store's writer and read back a station and a kind at a time.

#include <string>
#include <vector>

#include "stations/StationReading.h"

class TPgConnection;

// "status_history", "energy_history", ...
const char* HistoryTable(TReadingKind kind);

// Writes the readings in one transaction, recorded as run by `operatorName`. TCheckError
// (kPgUnreachable when the server is gone) when nothing was written.
void WriteReadings(TPgConnection& db, const std::vector<TStationReading>& readings,
                   const std::string& operatorName);

// The station's readings of `kind` received in [from, to], oldest first.
std::vector<TStationReading> ReadReadings(TPgConnection& db, int station, TReadingKind kind,
                                          TDateTime from, TDateTime to);

// The PC's local time as seconds since 1970 (UTC), and back: the tables hold instants, the
// program local times.
double LocalTimeToEpoch(TDateTime t);
TDateTime EpochToLocalTime(double seconds);
