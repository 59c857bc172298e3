#include "stations/StationStore.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "base/Logs.h"
#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "platform/Encoding.h"
#include "platform/ProfileFile.h"
#include "protocol/ByteUtils.h"
#include "stations/TaskSink.h"

namespace {

constexpr const char* kItems = "Items";
constexpr auto kPostPause = std::chrono::milliseconds(150);
constexpr const char* kBadScheduleName =
    "方案名称不能为空, 不能有前后空格, 不能含有回车、换行、[、]、=, 也不能以;开头.";

// A name GBK cannot hold would be stored with '?' in its place, and then no longer be itself.
void CheckGbkName(const std::string& name) {
    RaiseIf(!GbkCanHold(name), kNameNotGbk + name);
}

// Reads a decimal number the way the place list writes it; false for anything else.
bool ParseDecimal(const std::string& text, double& value) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    const char* begin = trimmed.data();
    if (*begin == '+') ++begin;
    const char* end = trimmed.data() + trimmed.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

void TStationStore::SetProblemReport(std::function<void(const std::string&)> report) {
    std::lock_guard lock(ReportLock_);
    Report_ = std::move(report);
}

void TStationStore::ReportProblem(const std::string& problem) const {
    LogError("Store", "Problem", problem, "told");
    std::lock_guard lock(ReportLock_);
    if (Report_) Report_(problem);
}

void TStationStore::PostTask(int /*taskKind*/, int /*rtuAddress*/, TDateTime /*created*/,
                             TDateTime /*deadline*/, int item, bool isWrite,
                             const TBytes& frameText, bool waitReply, const std::string& caption) {
    TTaskSink* sender = CurrentTaskSink();
    if (sender == nullptr) return;  // no link: the command is dropped
    TWaitMessage wait(kWaitSending);
    sender->AddTask(item, caption, waitReply, isWrite, frameText);
    std::this_thread::sleep_for(kPostPause);
}

void CheckStoredStationTexts(const TStoredStation& station) {
    for (const std::string* text : {&station.Name, &station.Group})
        if (const auto problem = StoredTextProblem(*text)) RaiseError(*problem);
}

// A schedule's name is a key of "Names" and part of its loop sections' names: refuse what
// would not read back as itself or would break the file.
void CheckScheduleName(const std::string& name) {
    const bool bad = name.empty() || Trim(name) != name || name.front() == ';' ||
                     name.find_first_of("\r\n[]=") != std::string::npos;
    RaiseIf(bad, kBadScheduleName);
    CheckGbkName(name);
    // A schedule's name follows the stations' rule for texts: no control character, and no
    // longer than both stores (and the database's index on names) can hold.
    if (const auto problem = StoredTextProblem(name)) RaiseError(*problem);
}

TStoredStation EditorStation(const std::string& name, int linkKind, std::uint16_t loopsMask,
                             const std::string& phone, int address) {
    TStoredStation s;
    s.Name = name;
    s.LinkKind = linkKind;
    s.LoopsMask = loopsMask;
    s.PhoneNumber = phone;
    s.RtuAddress = address;
    return s;
}

std::vector<std::string> PlaceLines(const TProfileFile& places) {
    return places.Read()->ReadSectionLines(kItems);
}

bool ReadPlaceOf(const TProfileFile& places, const std::string& number, double& longitude,
                 double& latitude) {
    longitude = latitude = 0;
    const auto data = places.Read();
    if (!data->ValueExists(kItems, number)) return false;
    const std::string value = data->ReadString(kItems, number);
    double lon = 0, lat = 0;
    if (!ParseDecimal(GetField(value, 4, ','), lon)) return true;
    longitude = lon;
    if (ParseDecimal(GetField(value, 5, ','), lat)) latitude = lat;
    return true;
}

std::vector<TListClash> FindListClashes(
    const std::vector<std::pair<int, TStoredStation>>& stored,
    const std::vector<TStoredStation>& stations) {
    // Owners below the count of stored stations are stored ones, the rest the list's.
    TClashIndex index;
    for (std::size_t k = 0; k < stored.size(); ++k)
        index.Add(stored[k].second, static_cast<int>(k));
    std::vector<TListClash> clashes;
    for (std::size_t k = 0; k < stations.size(); ++k) {
        if (const auto clash = index.Find(stations[k])) {
            const auto owner = static_cast<std::size_t>(clash->Owner);
            if (owner < stored.size()) {
                clashes.push_back(
                    {k, clash->Field, true, stored[owner].first, 0, stored[owner].second.Name});
            } else {
                const std::size_t earlier = owner - stored.size();
                clashes.push_back({k, clash->Field, false, 0, earlier, stations[earlier].Name});
            }
        }
        index.Add(stations[k], static_cast<int>(stored.size() + k));
    }
    return clashes;
}
