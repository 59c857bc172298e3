#pragma once
// The database store: stations and saved schedules in a PostgreSQL database that a team
// shares, through libpq, one connection per store object. The same clash rule as the INI
// store (TClashIndex), checked with the choice of the smallest free number in one
// transaction under an advisory lock. Stations and saved schedules carry a version, who
// changed them and when: a write of a copy read at another version is refused. Routes and
// answered flags stay with this PC, in memory; places come from LongLat.Ini as in the INI
// store.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ProfileFile.h"
#include "stations/RouteBook.h"
#include "stations/StationStore.h"

class TPgConnection;
class TPgHistoryWriter;
class TPgResult;
class TPgChangeFeed;
class TPgStationCopy;
class TPgListenerRows;
struct TStationListener;

// The login name of this process's user, as the store records who changed what.
std::string LoginName();

class TIDataPg : public TStationStore {
public:
    // TCheckError kPgUnreachable when the server cannot be reached, kPgNotInitialised for a
    // database without tables. A database newer than this program is opened for reading only.
    TIDataPg(const std::string& connInfo, const std::string& folder,
             const std::string& placesFile = {}, const std::string& user = LoginName());
    ~TIDataPg() override;

    bool OpenQuery(TDataSet*& dataSet) override;
    void CloseQuery(TDataSet* dataSet) override;
    bool ExecSql(const std::string& statement) override;
    bool IsReady() const override;

    std::vector<TStationEntry> ListStations() const override;
    bool ReadStation(int number, TStoredStation& station) const override;
    bool FindStationByRoute(const std::string& address, int port, int& number) const override;
    bool FindStationByPhone(const std::string& phone, int& number,
                            TStoredStation& station) const override;
    bool FindStationByRtuAddress(int address, int& number,
                                 TStoredStation& station) const override;
    std::vector<std::pair<int, TStoredStation>> ReadAllStations() const override;
    int AddStation(const TStoredStation& station) override;
    bool UpdateStation(int number, const TStoredStation& station) override;
    int AddStation(const std::string& name, int linkKind, std::uint16_t loopsMask,
                   const std::string& phone, int address) override;
    bool UpdateStation(int number, const std::string& name, std::uint16_t loopsMask,
                       const std::string& phone, int address, int linkKind) override;
    std::vector<TListClash> AddStations(const std::vector<TStoredStation>& stations, bool dryRun,
                                        std::vector<int>* numbers = nullptr) override;
    bool DeleteStation(int number, std::int64_t readVersion = 0) override;
    bool SetAnswered(int number, bool answered) override;
    // The route stays with this PC; which PC hears the station is written behind.
    bool SetIpRoute(int number, const std::string& address, int port) override;
    // Writes which PC hears which station now (routes themselves are never saved here).
    void FlushRoutes() override;
    void ClearIpRoutes(const std::vector<int>& numbers) override;

    std::vector<std::string> ListSchedules() const override;
    bool LoadSchedule(const std::string& name, TDateTime& savedAt, TTheme& schedule,
                      std::int64_t* version = nullptr) const override;
    bool SaveSchedule(const std::string& name, const TTheme& schedule,
                      std::int64_t readVersion = 0) override;
    bool DeleteSchedule(const std::string& name, std::int64_t readVersion = 0) override;

    std::vector<std::string> ListPlaces() const override;
    bool ReadPlace(const std::string& number, double& longitude,
                   double& latitude) const override;

    // Readings and fleet jobs' outcomes go to their tables through a writer of their own.
    // A database opened for reading only has none: what it is handed is dropped, and the
    // first drop is told (ReportProblem).
    bool KeepsHistory() const override { return true; }
    void RecordReading(const TStationReading& reading) override;
    void RecordJobOutcome(const TJobOutcome& outcome) override;
    std::vector<TStationReading> ReadHistory(int station, TReadingKind kind, TDateTime from,
                                             TDateTime to) const override;
    bool FlushReadings(int timeoutMs) override;
    TPgHistoryWriter* HistoryWriter() const { return History_.get(); }

    // The schema version found when the store was opened.
    int SchemaVersion() const { return SchemaVersion_; }
    // The other engineers' changes as the database announces them.
    TPgChangeFeed& Changes() { return *Feed_; }
    // The server process this store writes through: its own changes come back from it.
    int WriterPid() const;
    // The PCs that heard the station, newest first; kPgUnreachable at once while the server
    // is away.
    std::vector<TStationListener> ReadListeners(int number) const;

private:
    // The stations with this PC's routes and answered flags.
    TStoredStation WithLocal(int number, TStoredStation station) const;
    // The stations `where` chooses, by number; the first of them alone when `firstOnly`.
    std::vector<std::pair<int, TStoredStation>> Stations(const std::string& where,
                                                         const std::vector<std::string>& params,
                                                         bool firstOnly = false) const;
    // The same as stored, without this PC's routes.
    std::vector<std::pair<int, TStoredStation>> StoredRows(
        const std::string& where, const std::vector<std::string>& params,
        bool firstOnly = false) const;
    // Runs `ask` on the server, unless it failed to answer a moment ago (kPgUnreachable at
    // once then); a server that does not answer is taken for away for a while.
    void AskServer(const std::function<void()>& ask) const;
    // The same; false where the server is away, for the reads that the copy answers then.
    bool TryServer(const std::function<void()>& ask) const;
    // All the stations, from the server or else the copy, with this PC's routes.
    std::vector<std::pair<int, TStoredStation>> AllStations() const;
    // The first station `where` chooses, asked of the server while the copy of the stations
    // is not current and found by `inCopy` in the copy otherwise (or when the server fails).
    using TCopyLookup = std::function<bool(const TPgStationCopy&, int&, TStoredStation&)>;
    bool FindFirst(const std::string& where, const std::string& value, const TCopyLookup& inCopy,
                   int& number, TStoredStation& station) const;
    bool Exists(int number) const;
    void CheckWritable() const;
    // Adds in one transaction under the station lock; the clashes, none written when any.
    std::vector<TListClash> AddList(const std::vector<TStoredStation>& stations, bool dryRun,
                                    std::vector<int>* numbers);
    bool WriteUpdate(int number, const TStoredStation& station, bool keepGroup);
    void ForgetLocal(int number);
    void DropUnrecordable();

    std::unique_ptr<TPgConnection> Db_;
    // One statement at a time on the connection, from whichever thread.
    mutable std::mutex DbLock_;
    // Until when (steady ms) the station reads go to the copy without asking the server.
    mutable std::atomic<std::int64_t> AwayUntilMs_{0};
    const std::string User_;
    TProfileFile Places_;
    int SchemaVersion_ = 0;
    mutable std::mutex LocalLock_;
    std::map<int, TRoute> Routes_;
    std::map<int, bool> Answered_;
    std::unique_ptr<TPgHistoryWriter> History_;
    std::atomic<bool> DropTold_{false};
    // After Db_: it reloads its copy through it.
    std::unique_ptr<TPgChangeFeed> Feed_;
    std::unique_ptr<TPgListenerRows> Heard_;
};
