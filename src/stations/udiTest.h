#pragma once
// The INI store: stations in StationsInfo.Ini, saved schedules in ThemesInfo.Ini and the
// read-only place list LongLat.Ini, all in the program folder. The database operations of
// the store interface do nothing here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ProfileFile.h"
#include "schedules/Themes.h"
#include "stations/RouteBook.h"
#include "stations/StationStore.h"

class TIDataTest : public TStationStore {
public:
    // The place list is folder/LongLat.Ini unless its file is given.
    explicit TIDataTest(const std::string& folder, const std::string& placesFile = {});
    ~TIDataTest() override;

    bool OpenQuery(TDataSet*& dataSet) override;
    void CloseQuery(TDataSet* dataSet) override;
    bool ExecSql(const std::string& statement) override;
    bool IsReady() const override { return true; }

    // --- Stations ----------------------------------------------------------------------
    // In file order; a section whose name is not a number ends the list.
    std::vector<TStationEntry> ListStations() const override;
    bool ReadStation(int number, TStoredStation& station) const override;
    // The station whose terminal was last heard from this address and port.
    bool FindStationByRoute(const std::string& address, int port, int& number) const override;
    bool FindStationByPhone(const std::string& phone, int& number,
                            TStoredStation& station) const override;
    bool FindStationByRtuAddress(int address, int& number,
                                 TStoredStation& station) const override;
    // Every station listed (as ListStations lists them, a number listed twice once), with
    // the routes in memory, from one parse of the file.
    std::vector<std::pair<int, TStoredStation>> ReadAllStations() const override;
    // Versions are not kept: stations read with Version 0, and the last write wins.
    // The new station's number, or 0 when it clashes with a stored one (TClashIndex). A name
    // or group GBK cannot hold raises TCheckError (here, in UpdateStation, AddStations and
    // SaveSchedule) before anything is written. Uses Name, LinkKind, LoopsMask, PhoneNumber,
    // RtuAddress and Group of `station`; a station without group has no Group key.
    int AddStation(const TStoredStation& station) override;
    bool UpdateStation(int number, const TStoredStation& station) override;
    // The same for the station editor, which knows nothing of groups: an update keeps the
    // station's group.
    int AddStation(const std::string& name, int linkKind, std::uint16_t loopsMask,
                   const std::string& phone, int address) override;
    bool UpdateStation(int number, const std::string& name, std::uint16_t loopsMask,
                       const std::string& phone, int address, int linkKind) override;
    // Adds the stations in list order, numbered as AddStation numbers them, in one write of
    // the file under its lock; none of them when any clashes with a stored station or an
    // earlier one of the list, or when `dryRun`. The clashes, in list order (empty when the
    // list was good); `numbers` gets the numbers given (or that would be given).
    std::vector<TListClash> AddStations(const std::vector<TStoredStation>& stations, bool dryRun,
                                        std::vector<int>* numbers = nullptr) override;
    // No versions: `readVersion` is not looked at.
    bool DeleteStation(int number, std::int64_t readVersion = 0) override;
    bool SetAnswered(int number, bool answered) override;
    // Look-ups see the new route at once; the file gets it within a second (FlushRoutes) or
    // with the next write of the store, whichever comes first, and at the latest when the
    // store ends.
    bool SetIpRoute(int number, const std::string& address, int port) override;
    // Writes the routes that are only in memory now, in one write of the file.
    void FlushRoutes() override;
    // Forgets the GPRS address of each of these stations, in one write of the file (none when
    // no station had one).
    void ClearIpRoutes(const std::vector<int>& numbers) override;

    // --- Saved schedules ---------------------------------------------------------------
    // The names of the saved schedules in file order.
    std::vector<std::string> ListSchedules() const override;
    // False when there is no schedule of the name. The schedule is reset first; loops whose
    // first pair is stored as used are read, times cut to whole minutes. The file keeps no
    // versions: `version` gets 0.
    bool LoadSchedule(const std::string& name, TDateTime& savedAt, TTheme& schedule,
                      std::int64_t* version = nullptr) const override;
    // One write of the file. True when at least one loop has a schedule. A name the file
    // cannot hold raises TCheckError. The last save wins (`readVersion` is not looked at).
    bool SaveSchedule(const std::string& name, const TTheme& schedule,
                      std::int64_t readVersion = 0) override;
    bool DeleteSchedule(const std::string& name, std::int64_t readVersion = 0) override;

    // --- Places ------------------------------------------------------------------------
    // The name=value lines of the place list.
    std::vector<std::string> ListPlaces() const override;
    bool ReadPlace(const std::string& number, double& longitude,
                   double& latitude) const override;

    const TProfileFile& StationsFile() const { return Stations_; }
    const TProfileFile& ThemesFile() const { return Themes_; }

private:
    struct TStationIndex;
    std::shared_ptr<const TStationIndex> Index() const;
    void RefreshIndex() const;
    // The station as stored, with the route it has in memory.
    TStoredStation WithRoute(int number, TStoredStation station) const;
    // Every write of the station file: the routes waiting in memory go with it.
    void UpdateStations(const std::function<void(TProfileEdit&)>& edits);
    void WriteRoutesBehind() noexcept;
    bool Clashes(const TProfileData& data, int ownNumber, const TStoredStation& station) const;
    bool WriteUpdate(int number, const TStoredStation& station, bool keepGroup);
    // AddStations on a parse of the file; writes through `edit` unless it is null.
    std::vector<TListClash> AddList(const TProfileData& data, TProfileEdit* edit,
                                    const std::vector<TStoredStation>& stations,
                                    std::vector<int>* numbers);

    TProfileFile Stations_;
    TProfileFile Themes_;
    TProfileFile Places_;
    mutable std::mutex BuildLock_;
    mutable std::mutex IndexLock_;
    mutable std::shared_ptr<const TStationIndex> Index_;
    // Writes of the station file under way (this process).
    mutable std::atomic<int> Writing_{0};
    TRouteBook Routes_{[this] { WriteRoutesBehind(); }};
};
