/*
 * Finds stored stations by name and sets the current station up for a cable address; without a
 * program store or a current station these return nothing or do nothing.
 */
#include "cli/StationSelect.h"

#include "app/SystemInit.h"
#include "stations/Station6Class.h"
#include "stations/udiTest.h"

std::optional<int> FindStoredStation(const std::string& name) {
    const TStationStore* store = ProgramStore();
    if (store == nullptr) return std::nullopt;
    return FindStoredStation(*store, name);
}

// The first match in ListStations order wins; later stations with the same name are never
// returned.
std::optional<int> FindStoredStation(const TStationStore& store, const std::string& name) {
    for (const TStationEntry& entry : store.ListStations())
        if (entry.Name == name) return entry.Number;
    return std::nullopt;
}

void UseCableStation(int address, bool shortMessageFormat) {
    TStation6Test* station = CurrentStation();
    if (station == nullptr) return;
    station->SetLinkKind(shortMessageFormat ? kLinkSms : kLinkRadio);
    station->SetRtuAddress(1, address);
}
