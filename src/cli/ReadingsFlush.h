#pragma once
// Before rtu-cli ends, the readings its store still has queued for the database are written
// out; what cannot be written in time is given up, and every reading never written (given up,
// lost to a full queue, refused) is named on stderr and in the log.

#include <iosfwd>

class TStationStore;

inline constexpr int kExitFlushMs = 10000;

// Waits at most `timeoutMs` for the store's queued readings to be written; returns `code`
// whatever came of it.
int FlushReadingsOnExit(TStationStore* store, int code, std::ostream& err,
                        int timeoutMs = kExitFlushMs);
