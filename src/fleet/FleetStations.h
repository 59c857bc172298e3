#pragma once
// Which stations a fleet job works: every GPRS station, a group, names, or a list in a file
// (one name a line). Stations of other link kinds named in a group or list stay in it and end
// "skipped".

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
