/*
 * Turns a job's station selection into a list of stored stations, and keeps a per-job copy of each
 * station that stands in while the store cannot be read. SelectFleetStations reads every stored
 * station once and filters it by link kind, group or name. FleetStationsByNumber reads the given
 * numbers again one by one. TLastKnownStations wraps the store: each successful read refreshes its
 * map, and a read that throws falls back to the last copy, with the map guarded by a mutex.
 */
#include "fleet/FleetStations.h"

#include <fstream>
#include <map>

#include "stations/StationBase.h"
#include "stations/StationStore.h"

namespace {

// Strips spaces, tabs, CR and LF at both ends. A text made only of those gives an empty string, so
// find_last_not_of below always finds a character at or after `first`.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs while start <= size so that the field after the last separator is taken. Blank parts
    // are dropped: "a,,b," gives a, b; the last pass has end = size, and start then passes the
    // size.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (std::string part = Trimmed(text.substr(start, end - start)); !part.empty())
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::optional<std::vector<TFleetStation>> SelectFleetStations(const TStationStore& store,
                                                              const std::string& selection,
                                                              std::string& error) {
    const auto all = store.ReadAllStations();
    std::vector<TFleetStation> chosen;
    // Only "all" filters by link kind (GPRS). Group and name selections keep stations of every
    // link kind.
    if (selection == "all") {
        for (const auto& [number, stored] : all)
            if (stored.LinkKind == kLinkGprs) chosen.push_back({number, stored});
        return chosen;
    }
    if (selection.starts_with("group:")) {
        // The text after "group:", compared exactly and untrimmed. A group that matches no station
        // gives an empty list, not an error.
        const std::string group = selection.substr(6);
        for (const auto& [number, stored] : all)
            if (stored.Group == group) chosen.push_back({number, stored});
        return chosen;
    }
    std::vector<std::string> names;
    if (selection.starts_with("@")) {
        // One name per line, trimmed, blank lines skipped; a CR left at a line's end is removed by
        // Trimmed.
        std::ifstream file(selection.substr(1), std::ios::binary);
        if (!file) {
            error = "cannot read " + selection.substr(1);
            return std::nullopt;
        }
        for (std::string line; std::getline(file, line);)
            if (std::string name = Trimmed(line); !name.empty()) names.push_back(name);
    } else {
        names = Split(selection, ',');
    }
    // Points into `all`, which outlives the map. emplace keeps the first entry of `all` under a
    // name, so a later station with the same name cannot be chosen by name.
    std::map<std::string, const std::pair<int, TStoredStation>*> byName;
    for (const auto& entry : all) byName.emplace(entry.second.Name, &entry);
    // Names keep their given order, and a name given twice adds its station twice. The first
    // unknown name fails the whole selection.
    for (const std::string& name : names) {
        const auto found = byName.find(name);
        if (found == byName.end()) {
            error = "no stored station is named \"" + name + "\"";
            return std::nullopt;
        }
        chosen.push_back({found->second->first, found->second->second});
    }
    return chosen;
}

std::vector<TFleetStation> FleetStationsByNumber(const TStationStore& store,
                                                 const std::vector<int>& numbers) {
    std::vector<TFleetStation> chosen;
    for (int number : numbers) {
        TStoredStation stored;
        // A number the store no longer has is skipped, not reported.
        if (store.ReadStation(number, stored)) chosen.push_back({number, stored});
    }
    return chosen;
}

TLastKnownStations::TLastKnownStations(const TStationStore& store,
                                       const std::vector<TFleetStation>& started)
    : Store_(store) {
    for (const TFleetStation& station : started) Known_[station.Number] = station.Stored;
}

// The store's answer is taken as it stands: found refreshes the copy, not found erases it, so a
// deleted station stays gone. Only an exception falls back to the copy, and a number neither read
// before nor in `started` then reads as absent. The lock covers only the map, not the store call.
bool TLastKnownStations::Read(int number, TStoredStation& stored) {
    try {
        const bool found = Store_.ReadStation(number, stored);
        std::lock_guard lock(Lock_);
        if (found)
            Known_[number] = stored;
        else
            Known_.erase(number);
        return found;
    } catch (const std::exception&) {
        std::lock_guard lock(Lock_);
        const auto known = Known_.find(number);
        if (known == Known_.end()) return false;
        stored = known->second;
        return true;
    }
}
