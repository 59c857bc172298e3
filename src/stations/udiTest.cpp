/*
 * Keeps stations, saved schedules and places in INI files of a data folder. StationsInfo.Ini holds
 * one section per station number; ThemesInfo.Ini holds a "Names" section plus one section per
 * schedule loop; a third file holds the place list. Reads go through an index of hash maps, built
 * once per parse of the station file and shared by pointer. Every station write passes through
 * UpdateStations, which marks a write in progress, writes the GPRS routes held only in memory,
 * applies the edit and rebuilds the index. Routes learned from replies live in Routes_ and are
 * laid over the file's values whenever a station is read.
 */
#include "stations/udiTest.h"

#include <charconv>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "base/Logs.h"
#include "platform/CheckError.h"
#include "platform/Encoding.h"
#include "protocol/ByteUtils.h"
#include "schedules/NightAxis.h"

namespace {

// The section of ThemesInfo.Ini whose keys are the schedule names, each valued with its save time.
constexpr const char* kNames = "Names";

// A station section is named by its number; anything else is not a station.
bool SectionNumber(const std::string& name, int& number) {
    const char* begin = name.data();
    const char* end = begin + name.size();
    if (begin != end && *begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, number);
    return begin != end && result.ec == std::errc() && result.ptr == end;
}

// Keys missing from the section read as empty, 0 or false; static_cast keeps the low 16 bits of
// the loop mask.
TStoredStation ReadStationKeys(const TProfileData& data, const std::string& section) {
    TStoredStation s;
    s.Name = data.ReadString(section, "Name");
    s.LinkKind = data.ReadInteger(section, "CommDevice", 0);
    s.RtuAddress = data.ReadInteger(section, "RtuAddress", 0);
    s.PhoneNumber = data.ReadString(section, "PhoneNumber");
    s.LoopsMask = static_cast<std::uint16_t>(data.ReadInteger(section, "LoopsAreStreetLamp", 0));
    s.IpAddress = data.ReadString(section, "IpAddress");
    s.IpPort = data.ReadInteger(section, "IpPort", 0);
    s.Answered = data.ReadBool(section, "Answered", false);
    s.Group = data.ReadString(section, "Group");
    return s;
}

// A station edited or added must register again before GPRS commands can reach it. A
// station without group has no Group key, so that files without groups stay as they were.
void WriteStationKeys(TProfileEdit& edit, const std::string& section, const TStoredStation& s,
                      bool keepGroup) {
    edit.WriteString(section, "Name", s.Name);
    edit.WriteInteger(section, "CommDevice", s.LinkKind);
    edit.WriteInteger(section, "RtuAddress", s.RtuAddress);
    edit.WriteString(section, "PhoneNumber", s.PhoneNumber);
    edit.WriteInteger(section, "LoopsAreStreetLamp", s.LoopsMask);
    // The route in the file is blanked here; the callers also forget the in-memory route before
    // this, so neither copy survives.
    edit.WriteString(section, "IpAddress", "");
    edit.WriteInteger(section, "IpPort", 0);
    edit.WriteBool(section, "Answered", false);
    // The editor's update leaves whatever Group key the section already has.
    if (keepGroup) return;
    if (s.Group.empty()) {
        edit.DeleteKey(section, "Group");
    } else {
        edit.WriteString(section, "Group", s.Group);
    }
}

// Every section in file order but the one of `ownNumber`, with its station keys.
template <typename Visit>
void ForOtherStations(const TProfileData& data, std::optional<int> ownNumber, Visit&& visit) {
    for (const std::string& section : data.ReadSections()) {
        int number = 0;
        const bool numbered = SectionNumber(section, number);
        // With ownNumber empty, no section is skipped, because no int equals nullopt; unnumbered
        // sections are visited as number 0.
        if (numbered && number == ownNumber) continue;
        visit(numbered ? number : 0, ReadStationKeys(data, section));
    }
}

// A schedule named "Winter" keeps its loop 3 in section "Winter_3".
std::string LoopSection(const std::string& name, int loop) {
    return name + "_" + std::to_string(loop);
}

// Joins the address and the port with ':' into one map key.
std::string RouteKey(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

// Key("OnTime", 3) gives "OnTime3"; entries are numbered from 1.
std::string Key(const char* stem, int k) {
    return stem + std::to_string(k);
}

// Times are cut to whole minutes on reading; a missing LampsMode reads as 1, and any other missing
// key reads as 0 or false.
void ReadLoop(const TProfileData& data, const std::string& section, TOnOffInfo& loop) {
    loop.IsStreetLamp = data.ReadBool(section, "IsStreetLamp", false);
    for (int k = 1; k <= kEntriesPerLoop; ++k) {
        TOnceOnOffInfo& e = loop.Entry(k);
        e.IsUsed = data.ReadBool(section, Key("IsUsed", k), false);
        e.OnTime = TruncToMinute(data.ReadTime(section, Key("OnTime", k), 0));
        e.OnTimeMode = data.ReadInteger(section, Key("OnTimeMode", k), 0);
        e.OffTime = TruncToMinute(data.ReadTime(section, Key("OffTime", k), 0));
        e.OffTimeMode = data.ReadInteger(section, Key("OffTimeMode", k), 0);
        e.LampsMode = data.ReadInteger(section, Key("LampsMode", k), 1);
        e.Saving = data.ReadBool(section, Key("Saving", k), false);
    }
}

// Writes every key of every entry up to kEntriesPerLoop, used or not, so no value from an earlier
// save remains in the section.
void WriteLoop(TProfileEdit& edit, const std::string& section, const TOnOffInfo& loop) {
    edit.WriteBool(section, "IsStreetLamp", loop.IsStreetLamp);
    for (int k = 1; k <= kEntriesPerLoop; ++k) {
        const TOnceOnOffInfo& e = loop.Entry(k);
        edit.WriteBool(section, Key("IsUsed", k), e.IsUsed);
        edit.WriteTime(section, Key("OnTime", k), TruncToMinute(e.OnTime));
        edit.WriteInteger(section, Key("OnTimeMode", k), e.OnTimeMode);
        edit.WriteTime(section, Key("OffTime", k), TruncToMinute(e.OffTime));
        edit.WriteInteger(section, Key("OffTimeMode", k), e.OffTimeMode);
        edit.WriteInteger(section, Key("LampsMode", k), e.LampsMode);
        edit.WriteBool(section, Key("Saving", k), e.Saving);
    }
}

}  // namespace

// Look-ups by phone, address and IP come from the GPRS server and the sender for every
// datagram and reply: they are answered from maps built once per parse of the file.
struct TIDataTest::TStationIndex {
    // The parsed file this index was built from; RefreshIndex compares it by pointer to tell
    // whether the file has changed.
    std::shared_ptr<const TProfileData> Data;
    // Holds the numbered sections up to the first unnumbered one, in file order, duplicates
    // included.
    std::vector<TStationEntry> Listed;
    // The listed stations, a number listed twice once.
    std::vector<std::pair<int, TStoredStation>> ListedStations;
    // The first section of each number wins; later duplicates add nothing to the maps.
    std::unordered_map<int, TStoredStation> Stations;
    std::unordered_map<std::string, int> ByPhone;
    std::unordered_map<std::string, int> ByRoute;
    std::unordered_map<int, int> ByAddress;

    explicit TStationIndex(std::shared_ptr<const TProfileData> data) : Data(std::move(data)) {
        // Listing stops at the first section not named by a number, but the look-ups still take
        // every numbered section after it.
        bool listing = true;
        for (const std::string& section : Data->ReadSections()) {
            int number = 0;
            if (!SectionNumber(section, number)) {
                listing = false;
                continue;
            }
            const TStoredStation station = ReadStationKeys(*Data, section);
            if (listing) Listed.push_back({number, station.Name});
            if (!Stations.emplace(number, station).second) continue;  // "01" after "1"
            if (listing) ListedStations.emplace_back(number, station);
            // emplace keeps the first station filed under each phone, route and address.
            ByPhone.emplace(station.PhoneNumber, number);
            // Only a route the file holds goes into ByRoute; FindStationByRoute asks the routes in
            // memory before it.
            if (!station.IpAddress.empty())
                ByRoute.emplace(RouteKey(station.IpAddress, station.IpPort), number);
            ByAddress.emplace(station.RtuAddress, number);
        }
    }

    // Copies the number and the station from a Stations iterator; false at end().
    bool Find(const std::unordered_map<int, TStoredStation>::const_iterator& it, int& number,
              TStoredStation& station) const {
        if (it == Stations.end()) return false;
        number = it->first;
        station = it->second;
        return true;
    }
};

// An empty placesFile means the place list of the data folder.
TIDataTest::TIDataTest(const std::string& folder, const std::string& placesFile)
    : Stations_(folder + "/StationsInfo.Ini"),
      Themes_(folder + "/ThemesInfo.Ini"),
      Places_(placesFile.empty() ? folder + "/LongLat.Ini" : placesFile) {}

// Routes still only in memory are written once more on the way out; WriteRoutesBehind catches and
// shows a failure, since a destructor must not throw.
TIDataTest::~TIDataTest() {
    Routes_.StopWriter();
    WriteRoutesBehind();
}

// The INI store has no SQL: it gives no data set and answers false.
bool TIDataTest::OpenQuery(TDataSet*& dataSet) {
    dataSet = nullptr;
    return false;
}

void TIDataTest::CloseQuery(TDataSet* /*dataSet*/) {}

bool TIDataTest::ExecSql(const std::string& /*statement*/) {
    return false;
}

std::shared_ptr<const TIDataTest::TStationIndex> TIDataTest::Index() const {
    {
        // While this process writes the station file, reading it would wait for the whole
        // write and its flush to disk (thousands of stations take tens of milliseconds): the
        // index of the file before the write serves meanwhile, as it would have served a
        // moment earlier. The routes, which change most, are in memory anyway.
        std::lock_guard lock(IndexLock_);
        if (Writing_ > 0 && Index_) return Index_;
    }
    // Otherwise the file is read again; RefreshIndex keeps the current index when Read hands back
    // the same parsed data.
    RefreshIndex();
    std::lock_guard lock(IndexLock_);
    return Index_;
}

void TIDataTest::RefreshIndex() const {
    // One build at a time, so that an index never replaces one of a later state of the file.
    std::lock_guard build(BuildLock_);
    std::shared_ptr<const TProfileData> data = Stations_.Read();
    {
        std::lock_guard lock(IndexLock_);
        // The parsed data is the same, so the index is too: nothing to build.
        if (Index_ && Index_->Data == data) return;
    }
    // Built outside the lock, so that other readers keep the old index in the meantime.
    auto index = std::make_shared<const TStationIndex>(std::move(data));
    std::lock_guard lock(IndexLock_);
    Index_ = std::move(index);
}

// A route heard since the last write replaces the file's address and port; a station without one
// keeps what the file says.
TStoredStation TIDataTest::WithRoute(int number, TStoredStation station) const {
    if (const auto route = Routes_.Find(number)) {
        station.IpAddress = route->Address;
        station.IpPort = route->Port;
    }
    return station;
}

// Writing_ counts the writes in progress, even across an exception, so that Index hands out the
// previous index meanwhile.
void TIDataTest::UpdateStations(const std::function<void(TProfileEdit&)>& edits) {
    struct TWritingMark {
        std::atomic<int>& Count;
        explicit TWritingMark(std::atomic<int>& count) : Count(count) { ++Count; }
        ~TWritingMark() { --Count; }
    } mark(Writing_);
    std::map<int, TRoute> routes;
    Stations_.Update([&](TProfileEdit& edit) {
        // The unsaved routes are taken inside the update, so the routes learned up to the write go
        // out with it; only the routes taken here are marked saved afterwards.
        routes = Routes_.Unsaved();
        for (const auto& [number, route] : routes) {
            const std::string section = std::to_string(number);
            if (!edit.SectionExists(section)) {
                Routes_.Forget(number);  // the station is gone
                continue;
            }
            edit.WriteString(section, "IpAddress", route.Address);
            edit.WriteInteger(section, "IpPort", route.Port);
        }
        // The caller's edits run after the routes, so an edit that clears or rewrites a station's
        // route wins over the one in memory.
        edits(edit);
    });
    // Marked saved only once Update returns; if it throws, the routes stay unsaved and the next
    // write tries again.
    Routes_.Saved(routes);
    // Rebuilt at once, so every read after the write sees the new file.
    RefreshIndex();
}

void TIDataTest::FlushRoutes() {
    // With no route only in memory, the file is not written at all.
    if (Routes_.Unsaved().empty()) return;
    UpdateStations([](TProfileEdit&) {});
}

void TIDataTest::WriteRoutesBehind() noexcept {
    try {
        FlushRoutes();
    } catch (const std::exception& e) {
        // Kept in memory: the next write tries again.
        ShowError("StationsInfo", e.what());
    }
}

// The stations in file order, up to the first section not named by a number.
std::vector<TStationEntry> TIDataTest::ListStations() const {
    return Index()->Listed;
}

std::vector<std::pair<int, TStoredStation>> TIDataTest::ReadAllStations() const {
    // Copied from the index, then each station is overlaid with its route in memory.
    std::vector<std::pair<int, TStoredStation>> stations = Index()->ListedStations;
    for (auto& [number, station] : stations) station = WithRoute(number, std::move(station));
    return stations;
}

bool TIDataTest::ReadStation(int number, TStoredStation& station) const {
    const auto index = Index();
    int found = 0;
    // Reset first, so a missing station leaves the caller with an empty one.
    station = TStoredStation();
    if (!index->Find(index->Stations.find(number), found, station)) return false;
    station = WithRoute(number, station);
    return true;
}

bool TIDataTest::FindStationByRoute(const std::string& address, int port, int& number) const {
    // The routes in memory are asked first, since they are the newest.
    if (const auto known = Routes_.NumberOf({address, port})) {
        number = *known;
        return true;
    }
    const auto index = Index();
    const auto it = index->ByRoute.find(RouteKey(address, port));
    // A station heard from elsewhere since the file was written has moved away.
    if (it == index->ByRoute.end() || Routes_.Find(it->second)) return false;
    number = it->second;
    return true;
}

bool TIDataTest::FindStationByPhone(const std::string& phone, int& number,
                                    TStoredStation& station) const {
    const auto index = Index();
    const auto it = index->ByPhone.find(phone);
    if (it == index->ByPhone.end() ||
        !index->Find(index->Stations.find(it->second), number, station))
        return false;
    station = WithRoute(number, station);
    return true;
}

bool TIDataTest::FindStationByRtuAddress(int address, int& number, TStoredStation& station) const {
    const auto index = Index();
    const auto it = index->ByAddress.find(address);
    if (it == index->ByAddress.end() ||
        !index->Find(index->Stations.find(it->second), number, station))
        return false;
    station = WithRoute(number, station);
    return true;
}

// Builds a fresh index of all the other stations on each call, so a station never clashes with
// itself; unnumbered sections take part as owner 0.
bool TIDataTest::Clashes(const TProfileData& data, int ownNumber,
                         const TStoredStation& station) const {
    TClashIndex others;
    ForOtherStations(data, ownNumber,
                     [&](int number, const TStoredStation& other) { others.Add(other, number); });
    return others.Find(station).has_value();
}

// The texts are checked before the file is touched. The station goes through AddList as a list of
// one, so a clash answers 0 and writes only the routes held in memory.
int TIDataTest::AddStation(const TStoredStation& station) {
    std::vector<int> numbers;
    const std::vector<TStoredStation> one{station};
    CheckStoredStationTexts(station);
    int added = 0;
    UpdateStations([&](TProfileEdit& edit) {
        if (AddList(edit, &edit, one, &numbers).empty()) added = numbers.front();
    });
    return added;
}

int TIDataTest::AddStation(const std::string& name, int linkKind, std::uint16_t loopsMask,
                           const std::string& phone, int address) {
    // The editor's station has no group, so no Group key is written.
    return AddStation(EditorStation(name, linkKind, loopsMask, phone, address));
}

bool TIDataTest::UpdateStation(int number, const TStoredStation& station) {
    return WriteUpdate(number, station, false);
}

bool TIDataTest::UpdateStation(int number, const std::string& name, std::uint16_t loopsMask,
                               const std::string& phone, int address, int linkKind) {
    // Passes true so that the section keeps its Group key.
    return WriteUpdate(number, EditorStation(name, linkKind, loopsMask, phone, address), true);
}

// On a clash, the section stays as it was, though the unsaved routes are still written.
bool TIDataTest::WriteUpdate(int number, const TStoredStation& station, bool keepGroup) {
    CheckStoredStationTexts(station);
    bool updated = false;
    UpdateStations([&](TProfileEdit& edit) {
        if (Clashes(edit, number, station)) return;
        // The in-memory route is dropped together with the file's, which WriteStationKeys blanks.
        Routes_.Forget(number);
        WriteStationKeys(edit, std::to_string(number), station, keepGroup);
        updated = true;
    });
    return updated;
}

std::vector<TListClash> TIDataTest::AddStations(const std::vector<TStoredStation>& stations,
                                                bool dryRun, std::vector<int>* numbers) {
    for (const TStoredStation& station : stations) CheckStoredStationTexts(station);
    // A dry run reads the file as it is now and writes nothing; numbers still gets what an add
    // would give.
    if (dryRun) return AddList(*Stations_.Read(), nullptr, stations, numbers);
    std::vector<TListClash> clashes;
    UpdateStations([&](TProfileEdit& edit) { clashes = AddList(edit, &edit, stations, numbers); });
    return clashes;
}

// With edit null, only the clashes and the numbers come out. Numbers are found by counting up from
// 1 past the sections that exist: with 1, 2 and 4 taken, three new stations get 3, 5 and 6.
std::vector<TListClash> TIDataTest::AddList(const TProfileData& data, TProfileEdit* edit,
                                            const std::vector<TStoredStation>& stations,
                                            std::vector<int>* numbers) {
    std::vector<std::pair<int, TStoredStation>> stored;
    ForOtherStations(data, std::nullopt, [&](int number, TStoredStation station) {
        stored.emplace_back(number, std::move(station));
    });
    const std::vector<TListClash> clashes = FindListClashes(stored, stations);
    // The numbers AddStation would give one after the other: the smallest free ones.
    if (numbers) numbers->clear();
    int n = 1;
    for (const TStoredStation& station : stations) {
        while (data.SectionExists(std::to_string(n))) ++n;
        if (numbers) numbers->push_back(n);
        // Nothing is written unless the whole list is free of clashes.
        if (edit && clashes.empty()) {
            // Otherwise a leftover route in memory for this number would be laid over the new
            // station.
            Routes_.Forget(n);
            WriteStationKeys(*edit, std::to_string(n), station, false);
        }
        // Stepping on keeps the numbers apart in a dry run or a clashing list, where the section
        // just given is never written.
        ++n;
    }
    return clashes;
}

// readVersion goes unchecked here; the answer is true whether or not the section was there.
bool TIDataTest::DeleteStation(int number, std::int64_t /*readVersion*/) {
    UpdateStations([&](TProfileEdit& edit) {
        Routes_.Forget(number);
        edit.EraseSection(std::to_string(number));
    });
    return true;
}

// False when the station's section is gone.
bool TIDataTest::SetAnswered(int number, bool answered) {
    bool done = false;
    UpdateStations([&](TProfileEdit& edit) {
        const std::string section = std::to_string(number);
        if (!edit.SectionExists(section)) return;
        edit.WriteBool(section, "Answered", answered);
        done = true;
    });
    return done;
}

bool TIDataTest::SetIpRoute(int number, const std::string& address, int port) {
    // Only the in-memory route is set, and the file gets it at the next write or FlushRoutes; a
    // number the index does not know is refused.
    if (!Index()->Stations.contains(number)) return false;
    Routes_.Set(number, {address, port});
    return true;
}

void TIDataTest::ClearIpRoutes(const std::vector<int>& numbers) {
    UpdateStations([&](TProfileEdit& edit) {
        for (int number : numbers) {
            // Forgotten in memory even for a station no longer in the file.
            Routes_.Forget(number);
            const std::string section = std::to_string(number);
            // Only a route that is there is cleared: writing the keys would add them.
            if (!edit.SectionExists(section) || (edit.ReadString(section, "IpAddress").empty() &&
                                                 edit.ReadInteger(section, "IpPort", 0) == 0))
                continue;
            edit.WriteString(section, "IpAddress", "");
            edit.WriteInteger(section, "IpPort", 0);
        }
    });
}

std::vector<std::string> TIDataTest::ListSchedules() const {
    return Themes_.Read()->ReadSection(kNames);
}

bool TIDataTest::LoadSchedule(const std::string& name, TDateTime& savedAt, TTheme& schedule,
                              std::int64_t* version) const {
    if (version) *version = 0;
    const auto data = Themes_.Read();
    if (!data->ValueExists(kNames, name)) return false;
    // Now() is the value taken when the save time cannot be read.
    savedAt = data->ReadDateTime(kNames, name, Now());
    schedule.Clear();
    for (int loop = 1; loop <= kThemeLoops; ++loop) {
        const std::string section = LoopSection(name, loop);
        // A loop is read only when its section marks entry 1 as used; the other loops stay as
        // Clear left them.
        if (data->SectionExists(section) && data->ReadBool(section, "IsUsed1", false))
            ReadLoop(*data, section, schedule.Loop(loop));
    }
    return true;
}

bool TIDataTest::SaveSchedule(const std::string& name, const TTheme& schedule,
                              std::int64_t /*readVersion*/) {
    // A bad name raises before the file is opened for writing.
    CheckScheduleName(name);
    bool written = false;
    Themes_.Update([&](TProfileEdit& edit) {
        // The save time is written even when no loop has a schedule, so the name is listed
        // although the call answers false.
        edit.WriteDateTime(kNames, name, Now());
        for (int loop = 1; loop <= kThemeLoops; ++loop) {
            const std::string section = LoopSection(name, loop);
            if (schedule.Loop(loop).HasSchedule()) {
                WriteLoop(edit, section, schedule.Loop(loop));
                written = true;
            } else {
                // A loop without a schedule loses its section, so a later load leaves that loop
                // cleared.
                edit.EraseSection(section);
            }
        }
    });
    return written;
}

bool TIDataTest::DeleteSchedule(const std::string& name, std::int64_t /*readVersion*/) {
    Themes_.Update([&](TProfileEdit& edit) {
        // Erases every loop section and the name whether or not they existed, and answers true
        // either way.
        for (int loop = 1; loop <= kThemeLoops; ++loop) edit.EraseSection(LoopSection(name, loop));
        edit.DeleteKey(kNames, name);
    });
    return true;
}

// Read through the helpers shared with the other store, so both stores read the place list alike.
std::vector<std::string> TIDataTest::ListPlaces() const {
    return PlaceLines(Places_);
}

bool TIDataTest::ReadPlace(const std::string& number, double& longitude, double& latitude) const {
    return ReadPlaceOf(Places_, number, longitude, latitude);
}
