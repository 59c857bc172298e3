#pragma once
// What every store of stations and saved schedules offers, whatever keeps them: the INI files
// of the data folder (TIDataTest) or a database shared by a team.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "schedules/Themes.h"
#include "stations/DataIntf.h"
#include "stations/JobOutcome.h"
#include "stations/StationReading.h"
#include "stations/StoredStation.h"

struct TStationEntry {
    int Number;
    std::string Name;
};

// A station of a list to be added that clashes with a stored one or one before it in the list.
struct TListClash {
    std::size_t Index;  // in the list
    TClashField Field;
    // The station it clashes with: a stored one (its number, 0 for a section not named by a
    // number) or one earlier in the list (its index).
    bool WithStored;
    int WithNumber;
    std::size_t WithIndex;
    std::string WithName;
};

inline constexpr const char* kWaitSending = "正在发送命令, 请稍候...";

class TStationStore : public TIData {
public:
    // Hands the command to the sender of the current link (none: the command is dropped),
    // whatever keeps the stations.
    void PostTask(int taskKind, int rtuAddress, TDateTime created, TDateTime deadline, int item,
                  bool isWrite, const TBytes& frameText, bool waitReply,
                  const std::string& caption) override;

    // --- Stations ----------------------------------------------------------------------
    // In the store's order (the file's, or by number).
    virtual std::vector<TStationEntry> ListStations() const = 0;
    virtual bool ReadStation(int number, TStoredStation& station) const = 0;
    // The station whose terminal was last heard from this address and port.
    virtual bool FindStationByRoute(const std::string& address, int port, int& number) const = 0;
    virtual bool FindStationByPhone(const std::string& phone, int& number,
                                    TStoredStation& station) const = 0;
    virtual bool FindStationByRtuAddress(int address, int& number,
                                         TStoredStation& station) const = 0;
    // Every station listed (as ListStations lists them), with the routes in memory.
    virtual std::vector<std::pair<int, TStoredStation>> ReadAllStations() const = 0;
    // The new station's number (the smallest free one), or 0 when it clashes with a stored one
    // (TClashIndex). A name or group GBK cannot hold raises TCheckError before anything is
    // written. A station without group has none.
    virtual int AddStation(const TStoredStation& station) = 0;
    // False when the edited station clashes with another. A store that keeps versions refuses
    // with TCheckError an update whose station.Version is not the stored one (0: the caller
    // read no version, and the update is not checked).
    virtual bool UpdateStation(int number, const TStoredStation& station) = 0;
    // The same for the station editor, which knows nothing of groups: an update keeps the
    // station's group.
    virtual int AddStation(const std::string& name, int linkKind, std::uint16_t loopsMask,
                           const std::string& phone, int address) = 0;
    virtual bool UpdateStation(int number, const std::string& name, std::uint16_t loopsMask,
                               const std::string& phone, int address, int linkKind) = 0;
    // Adds the stations in list order, numbered as AddStation numbers them, all at once; none
    // of them when any clashes with a stored station or an earlier one of the list, or when
    // `dryRun`. The clashes, in list order (empty when the list was good); `numbers` gets the
    // numbers given (or that would be given).
    virtual std::vector<TListClash> AddStations(const std::vector<TStoredStation>& stations,
                                                bool dryRun,
                                                std::vector<int>* numbers = nullptr) = 0;
    // A store that keeps versions refuses with TCheckError a delete by a copy read at another
    // `readVersion` (0: not checked). A station already gone is no failure.
    virtual bool DeleteStation(int number, std::int64_t readVersion = 0) = 0;
    virtual bool SetAnswered(int number, bool answered) = 0;
    virtual bool SetIpRoute(int number, const std::string& address, int port) = 0;
    // Saves the routes that are only in memory now, where the store saves routes at all.
    virtual void FlushRoutes() = 0;
    // Forgets the GPRS address of each of these stations.
    virtual void ClearIpRoutes(const std::vector<int>& numbers) = 0;

    // --- Saved schedules ---------------------------------------------------------------
    virtual std::vector<std::string> ListSchedules() const = 0;
    // False when there is no schedule of the name. The schedule is reset first; loops whose
    // first pair is stored as used are read, times cut to whole minutes. `version` gets the
    // stored version where the store keeps one (0 otherwise).
    virtual bool LoadSchedule(const std::string& name, TDateTime& savedAt, TTheme& schedule,
                              std::int64_t* version = nullptr) const = 0;
    // True when at least one loop has a schedule. A name the store cannot hold raises
    // TCheckError; so does, in a store that keeps versions, a `readVersion` (not 0) that is no
    // longer the stored one.
    virtual bool SaveSchedule(const std::string& name, const TTheme& schedule,
                              std::int64_t readVersion = 0) = 0;
    // Checks `readVersion` as SaveSchedule does.
    virtual bool DeleteSchedule(const std::string& name, std::int64_t readVersion = 0) = 0;

    // --- Places ------------------------------------------------------------------------
    // The name=value lines of the place list.
    virtual std::vector<std::string> ListPlaces() const = 0;
    virtual bool ReadPlace(const std::string& number, double& longitude,
                           double& latitude) const = 0;

    // --- Readings over time ------------------------------------------------------------
    // Whether the store keeps the readings it is handed (the INI store keeps none).
    virtual bool KeepsHistory() const { return false; }
    // Takes a decoded reading and returns at once, whatever the server is doing: a store that
    // keeps history queues it for its own writer. Any thread.
    virtual void RecordReading(const TStationReading& /*reading*/) {}
    // The same for a station's outcome in a fleet job.
    virtual void RecordJobOutcome(const TJobOutcome& /*outcome*/) {}
    // The station's readings of one kind received in [from, to], oldest first.
    virtual std::vector<TStationReading> ReadHistory(int /*station*/, TReadingKind /*kind*/,
                                                     TDateTime /*from*/,
                                                     TDateTime /*to*/) const {
        return {};
    }
    // Writes out what is queued (readings and job outcomes), waiting at most `timeoutMs`;
    // false when some is still queued.
    virtual bool FlushReadings(int /*timeoutMs*/) { return true; }

    // --- Problems no call raised -------------------------------------------------------
    // Where the store tells of a problem the user should hear of although no call of theirs
    // failed (readings it cannot keep): the window's message panel. Called from any thread;
    // whoever sets it sets it again to nothing before it goes.
    void SetProblemReport(std::function<void(const std::string&)> report);

protected:
    // Logs the problem and hands it to the report, if one is set.
    void ReportProblem(const std::string& problem) const;

private:
    mutable std::mutex ReportLock_;
    std::function<void(const std::string&)> Report_;
};

// --- Shared by the stores ---------------------------------------------------------------
class TProfileFile;

// Every store keeps what the station file can hold, so that stations move between the stores.
// TCheckError for a name or group GBK cannot hold.
void CheckStoredStationTexts(const TStoredStation& station);
// TCheckError for a schedule name that would not read back as itself from the file.
void CheckScheduleName(const std::string& name);
// The station the editor's add and update overloads describe (no group).
TStoredStation EditorStation(const std::string& name, int linkKind, std::uint16_t loopsMask,
                             const std::string& phone, int address);
// The place list (LongLat.Ini) as both stores read it.
std::vector<std::string> PlaceLines(const TProfileFile& places);
bool ReadPlaceOf(const TProfileFile& places, const std::string& number, double& longitude,
                 double& latitude);
// The clashes of a list of stations to add with the stored ones (number, station; 0 for one
// not named by a number) and with those before it in the list, in list order, by TClashIndex.
std::vector<TListClash> FindListClashes(
    const std::vector<std::pair<int, TStoredStation>>& stored,
    const std::vector<TStoredStation>& stations);
