#pragma once
// Which stations a fleet job works: every GPRS station, a group, names, or a list in a file
// (one name a line). Stations of other link kinds named in a group or list stay in it and end
// "skipped".

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fleet/FleetJob.h"

class TStationStore;

// `selection`: "all", "group:G", "NAME,NAME,...", or "@FILE". nullopt, with `error`, for a
// name no station has or a file that cannot be read; a group with no station gives an empty
// list.
std::optional<std::vector<TFleetStation>> SelectFleetStations(const TStationStore& store,
                                                              const std::string& selection,
                                                              std::string& error);
// The stored stations of these numbers, in this order (numbers no longer stored are left out).
std::vector<TFleetStation> FleetStationsByNumber(const TStationStore& store,
                                                 const std::vector<int>& numbers);

// The stations as a job reads them, on the job's thread as well: while the database cannot be
// reached, the copy last read (its route included) stands in, so that a server outage costs
// replies and retries rather than the job. A station is gone only when the store says so.
class TLastKnownStations {
public:
    explicit TLastKnownStations(const TStationStore& store) : Store_(store) {}
    // `started`: the stations as the job starts with them, the copy until each is read anew.
    TLastKnownStations(const TStationStore& store, const std::vector<TFleetStation>& started);
    bool Read(int number, TStoredStation& stored);

private:
    const TStationStore& Store_;
    std::mutex Lock_;
    std::map<int, TStoredStation> Known_;
};
