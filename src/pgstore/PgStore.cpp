/*
 * Implements TIDataPg on PostgreSQL. Stations, saved schedules and listener rows are read from and
 * written to the server through the one connection Db_, under DbLock_. Routes and answered flags
 * live only in this process's memory (Routes_, Answered_), and WithLocal merges them into every
 * station read. Reads go through AskServer or TryServer. Once the server is found unreachable,
 * they answer for kAwayMs from the copy that Feed_ holds, and that copy is reloaded after station
 * writes. Station and schedule writes lock the stored row and compare versions. Readings go to
 * History_, or are dropped with one notice when the schema is newer than known.
 */
#include "pgstore/PgStore.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "pgstore/PgChangeListener.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgHistory.h"
#include "pgstore/PgHistoryWriter.h"
#include "pgstore/PgListenerRows.h"
#include "pgstore/PgSchema.h"
#include "platform/CheckError.h"
#include "platform/Clock.h"
#include "schedules/NightAxis.h"

namespace {

// Taken by every write of stations, so that the clash check and the choice of the number see
// every station committed before and none can come between them.
constexpr const char* kStationLock = "SELECT pg_advisory_xact_lock(72040002)";

// Who deletes, for the notice the others hear (a deleted row names no one).
constexpr const char* kSetUser = "SELECT set_config('rtu.user', $1, true)";

constexpr const char* kStationColumns =
    "number, name, link_kind, rtu_address, phone_number, loops_mask, station_group, version";
constexpr const char* kStampFormat = "to_char(changed_at, 'YYYY-MM-DD HH24:MI:SS')";

// The station reads come from the window's thread and the receive path: a server that stops
// answering holds them this long at most before the copy as last loaded answers...
constexpr int kQuickAnswerMs = 2000;
// ...and for this long after, the copy answers without the server being asked again.
constexpr std::int64_t kAwayMs = 5000;

bool IsUnreachable(const TCheckError& e) {
    // An unreachable server is told apart from other errors only by comparing the message text
    // with kPgUnreachable.
    return e.what() == std::string(kPgUnreachable);
}

// steady_clock is used, so a change of the wall clock neither shortens nor stretches the away
// period.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Number(long long n) {
    return std::to_string(n);
}

// Every digit, so that a time reads back as the same double.
std::string Real(double value) {
    // 40 characters hold a sign, 17 digits, the point and an exponent with room to spare.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Stamp() {
    return DateTimeToText(Now());
}

// Column indexes follow kStationColumns. Column 0, the number, is left to callers, which pair it
// with the station.
TStoredStation StationOfRow(const TPgResult& rows, int row) {
    TStoredStation s;
    s.Name = rows.Text(row, 1);
    s.LinkKind = static_cast<int>(rows.Int(row, 2));
    s.RtuAddress = static_cast<int>(rows.Int(row, 3));
    s.PhoneNumber = rows.Text(row, 4);
    s.LoopsMask = static_cast<std::uint16_t>(rows.Int(row, 5));
    s.Group = rows.Text(row, 6);
    s.Version = rows.Int(row, 7);
    return s;
}

// The stored station's version, who changed it and when, locked until the transaction ends;
// no row when it is gone.
TPgResult LockedStation(TPgConnection& db, int number) {
    // FOR UPDATE holds the row until the transaction ends, so no other writer can change or delete
    // it between the version check and the write.
    return db.Exec(std::string("SELECT version, changed_by, ") + kStampFormat +
                       " FROM stations WHERE number = $1 FOR UPDATE",
                   {Number(number)});
}

// The same of a saved schedule, and its id.
TPgResult LockedSchedule(TPgConnection& db, const std::string& name) {
    return db.Exec(std::string("SELECT version, changed_by, ") + kStampFormat +
                       ", id FROM schedules WHERE lower(name) = lower($1) FOR UPDATE",
                   {name});
}

// Refuses the write or delete of a copy read at `readVersion` when the stored row is no longer
// that copy: changed since, or deleted and written again (a version never comes back, even
// under the same number or name). `changed` holds version, changed_by and the stamp of the
// stored row.
void CheckVersion(const TPgResult& changed, std::int64_t readVersion, const char* what) {
    // A readVersion of 0 skips the check. For example, a copy read at version 7 against a stored 8
    // is refused, and the message names changed_by and the stamp from columns 1 and 2.
    if (readVersion == 0 || changed.Int(0, 0) == readVersion) return;
    RaiseError(std::string("该") + what + "已被" + changed.Text(0, 1) + "于" + changed.Text(0, 2) +
               "修改, 您的修改未保存.");
}

}  // namespace

std::string LoginName() {
    // The passwd entry of the effective user is tried first, then USER from the environment, and
    // "?" is the last resort.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    return "?";
}

TIDataPg::TIDataPg(const std::string& connInfo, const std::string& folder,
                   const std::string& placesFile, const std::string& user)
    : Db_(std::make_unique<TPgConnection>(connInfo)),
      User_(user),
      Places_(placesFile.empty() ? folder + "/LongLat.Ini" : placesFile) {
    const auto version = PgSchemaVersion(*Db_);
    // A missing schema_version and one without rows both count as uninitialised, and an older
    // schema is refused too. Only a current or newer schema opens. A newer one leaves History_
    // null, and CheckWritable refuses the writes.
    if (!version || *version == 0) RaiseError(kPgNotInitialised);
    if (*version < KnownPgSchema()) RaiseError(kPgOlderSchema);
    SchemaVersion_ = *version;
    if (!NewerSchemaProblem(SchemaVersion_))
        History_ = std::make_unique<TPgHistoryWriter>(connInfo, User_, PcName());
    // The reload function reads all stations through AskServer, so during the away period it
    // raises kPgUnreachable without asking the server.
    Feed_ = std::make_unique<TPgChangeFeed>(connInfo, [this] {
        TPgStationCopy::TRows rows;
        AskServer([&] { rows = StoredRows("", {}); });
        return rows;
    });
    Heard_ = std::make_unique<TPgListenerRows>(connInfo, PcName());
    // The copy is there from the start: a server that goes away soon after still leaves the
    // stations to the reads.
    Feed_->Reload();
}

TIDataPg::~TIDataPg() = default;

bool TIDataPg::OpenQuery(TDataSet*& dataSet) {
    // No generic dataset is offered: the call always reports failure with a null dataSet.
    dataSet = nullptr;
    return false;
}

void TIDataPg::CloseQuery(TDataSet* /*dataSet*/) {}

bool TIDataPg::ExecSql(const std::string& statement) {
    // CheckWritable may raise before the lock is taken. Any failure of the statement itself
    // becomes false.
    CheckWritable();
    std::lock_guard lock(DbLock_);
    try {
        Db_->Exec(statement);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TIDataPg::IsReady() const {
    std::lock_guard lock(DbLock_);
    return Db_->IsOk();
}

void TIDataPg::CheckWritable() const {
    if (const auto problem = NewerSchemaProblem(SchemaVersion_)) RaiseError(*problem);
}

TStoredStation TIDataPg::WithLocal(int number, TStoredStation station) const {
    std::lock_guard lock(LocalLock_);
    // The in-memory route and answered flag override IpAddress, IpPort and Answered of the stored
    // row, which this process never writes.
    if (const auto route = Routes_.find(number); route != Routes_.end()) {
        station.IpAddress = route->second.Address;
        station.IpPort = route->second.Port;
    }
    if (const auto answered = Answered_.find(number); answered != Answered_.end())
        station.Answered = answered->second;
    return station;
}

void TIDataPg::ForgetLocal(int number) {
    std::lock_guard lock(LocalLock_);
    Routes_.erase(number);
    Answered_.erase(number);
}

void TIDataPg::AskServer(const std::function<void()>& ask) const {
    // Inside the away window the call raises kPgUnreachable at once, so callers do not each wait
    // kQuickAnswerMs on a server known to be gone. Only an unreachable error opens the window; any
    // other error passes through unchanged.
    if (SteadyMs() < AwayUntilMs_) RaiseError(kPgUnreachable);
    try {
        ask();
    } catch (const TCheckError& e) {
        if (IsUnreachable(e)) AwayUntilMs_ = SteadyMs() + kAwayMs;
        throw;
    }
}

bool TIDataPg::TryServer(const std::function<void()>& ask) const {
    try {
        AskServer(ask);
        return true;
    } catch (const TCheckError& e) {
        if (!IsUnreachable(e)) throw;  // a server that is there and refuses is heard
        return false;
    }
}

std::vector<std::pair<int, TStoredStation>> TIDataPg::StoredRows(
    const std::string& where, const std::vector<std::string>& params, bool firstOnly) const {
    TPgConnection::TParams values(params.begin(), params.end());
    std::vector<std::pair<int, TStoredStation>> stations;
    std::lock_guard lock(DbLock_);
    // kQuickAnswerMs bounds this statement, as the window's thread and the receive path both come
    // here.
    const TPgAnswerLimit quick(*Db_, kQuickAnswerMs);
    // where is pasted in as SQL with $n placeholders taken from params, for example "WHERE number
    // = $1" with {"12"}. Because LIMIT 1 comes after ORDER BY, the lowest matching number wins.
    const TPgResult rows = Db_->Exec(std::string("SELECT ") + kStationColumns +
                                         " FROM stations " + where + " ORDER BY number" +
                                         (firstOnly ? " LIMIT 1" : ""),
                                     values);
    for (int row = 0; row < rows.Rows(); ++row)
        stations.emplace_back(static_cast<int>(rows.Int(row, 0)), StationOfRow(rows, row));
    return stations;
}

std::vector<std::pair<int, TStoredStation>> TIDataPg::Stations(
    const std::string& where, const std::vector<std::string>& params, bool firstOnly) const {
    auto stations = StoredRows(where, params, firstOnly);
    for (auto& [number, station] : stations) station = WithLocal(number, std::move(station));
    return stations;
}

// The window's reads: while the server does not answer, the stations as last loaded.
std::vector<std::pair<int, TStoredStation>> TIDataPg::AllStations() const {
    std::vector<std::pair<int, TStoredStation>> stations;
    // Only an unreachable server falls back to the copy; any other server error leaves TryServer
    // and reaches the caller.
    if (!TryServer([&] { stations = StoredRows("", {}); })) stations = Feed_->Copy().All();
    for (auto& [number, station] : stations) station = WithLocal(number, std::move(station));
    return stations;
}

std::vector<TStationEntry> TIDataPg::ListStations() const {
    std::vector<TStationEntry> entries;
    for (auto& [number, station] : AllStations())
        entries.push_back({number, std::move(station.Name)});
    return entries;
}

std::vector<std::pair<int, TStoredStation>> TIDataPg::ReadAllStations() const {
    return AllStations();
}

bool TIDataPg::ReadStation(int number, TStoredStation& station) const {
    station = TStoredStation();
    std::vector<std::pair<int, TStoredStation>> found;
    // An answering server is final, even when it has no such row. The copy is asked only when the
    // server cannot be reached.
    if (TryServer([&] { found = StoredRows("WHERE number = $1", {Number(number)}); })) {
        if (found.empty()) return false;
        station = std::move(found.front().second);
    } else if (!Feed_->Copy().Find(number, station)) {
        return false;
    }
    station = WithLocal(number, std::move(station));
    return true;
}

// Every datagram asks these: while the copy is current they cost no round trip. While the
// listener is lost the server is asked; while the server is away as well, the copy as last
// loaded answers, so that a database outage does not cost the cabinets' replies.
bool TIDataPg::FindFirst(const std::string& where, const std::string& value,
                         const TCopyLookup& inCopy, int& number, TStoredStation& station) const {
    std::vector<std::pair<int, TStoredStation>> found;
    bool asked = false;
    try {
        // Current() is checked first, so with a current copy the server is not asked at all.
        // Stations already merges the local state, which is why the asked branch skips WithLocal.
        // The catch sends the lookup to the copy even when a present server refuses.
        asked = !Feed_->Current() && TryServer([&] { found = Stations(where, {value}, true); });
    } catch (const TCheckError&) {
        // Whatever the server said, the receive path goes on with the copy.
    }
    if (asked) {
        if (found.empty()) return false;
        number = found.front().first;
        station = std::move(found.front().second);
        return true;
    }
    // inCopy matches the same column as where, so both paths find the same kind of station.
    if (!inCopy(Feed_->Copy(), number, station)) return false;
    station = WithLocal(number, std::move(station));
    return true;
}

bool TIDataPg::FindStationByPhone(const std::string& phone, int& number,
                                  TStoredStation& station) const {
    return FindFirst(
        "WHERE phone_number = $1", phone,
        [&](const TPgStationCopy& copy, int& n, TStoredStation& s) {
            return copy.FindByPhone(phone, n, s);
        },
        number, station);
}

bool TIDataPg::FindStationByRtuAddress(int address, int& number, TStoredStation& station) const {
    return FindFirst(
        "WHERE rtu_address = $1", Number(address),
        [&](const TPgStationCopy& copy, int& n, TStoredStation& s) {
            return copy.FindByRtuAddress(address, n, s);
        },
        number, station);
}

bool TIDataPg::FindStationByRoute(const std::string& address, int port, int& number) const {
    std::lock_guard lock(LocalLock_);
    // Only the in-memory routes are searched; the first match found wins.
    for (const auto& [n, route] : Routes_) {
        if (route.Address == address && route.Port == port) {
            number = n;
            return true;
        }
    }
    return false;
}

bool TIDataPg::Exists(int number) const {
    bool found = false;
    // As in FindFirst, the server is asked only while the copy is not current. Here, though, an
    // error from a server that refuses reaches the caller.
    if (!Feed_->Current() && TryServer([&] {
            std::lock_guard lock(DbLock_);
            const TPgAnswerLimit quick(*Db_, kQuickAnswerMs);
            found =
                Db_->Exec("SELECT 1 FROM stations WHERE number = $1", {Number(number)}).Rows() > 0;
        }))
        return found;
    return Feed_->Copy().Contains(number);
}

bool TIDataPg::SetIpRoute(int number, const std::string& address, int port) {
    // A route is kept only for a known station. An empty address is stored in memory but never
    // noted for station_listeners.
    if (!Exists(number)) return false;
    {
        std::lock_guard lock(LocalLock_);
        Routes_[number] = {address, port};
    }
    if (!address.empty()) Heard_->Note(number, {address, port});
    return true;
}

void TIDataPg::FlushRoutes() {
    // The result is dropped: notes that were not written stay for the background thread's next
    // round.
    Heard_->Flush();
}

int TIDataPg::WriterPid() const {
    std::lock_guard lock(DbLock_);
    return Db_->BackendPid();
}

std::vector<TStationListener> TIDataPg::ReadListeners(int number) const {
    std::vector<TStationListener> listeners;
    AskServer([&] {
        std::lock_guard lock(DbLock_);
        const TPgAnswerLimit quick(*Db_, kQuickAnswerMs);
        listeners = ReadStationListeners(*Db_, number);
    });
    return listeners;
}

bool TIDataPg::SetAnswered(int number, bool answered) {
    if (!Exists(number)) return false;
    std::lock_guard lock(LocalLock_);
    Answered_[number] = answered;
    return true;
}

void TIDataPg::ClearIpRoutes(const std::vector<int>& numbers) {
    std::lock_guard lock(LocalLock_);
    for (int number : numbers) Routes_.erase(number);
}

int TIDataPg::AddStation(const TStoredStation& station) {
    std::vector<int> numbers;
    CheckStoredStationTexts(station);
    // No clashes means the station was written and numbers holds its one given number; otherwise
    // the result is 0.
    return AddList({station}, false, &numbers).empty() ? numbers.front() : 0;
}

int TIDataPg::AddStation(const std::string& name, int linkKind, std::uint16_t loopsMask,
                         const std::string& phone, int address) {
    return AddStation(EditorStation(name, linkKind, loopsMask, phone, address));
}

std::vector<TListClash> TIDataPg::AddStations(const std::vector<TStoredStation>& stations,
                                              bool dryRun, std::vector<int>* numbers) {
    for (const TStoredStation& station : stations) CheckStoredStationTexts(station);
    return AddList(stations, dryRun, numbers);
}

std::vector<TListClash> TIDataPg::AddList(const std::vector<TStoredStation>& stations,
                                          bool dryRun, std::vector<int>* numbers) {
    // A dry run skips the writable check and the lock, writes nothing, and only reports clashes
    // and the numbers that would be given.
    if (!dryRun) CheckWritable();
    std::vector<TListClash> clashes;
    std::vector<int> given;
    std::unique_lock lock(DbLock_);
    try {
        Db_->Transact([&] {
            // The lock comes before the SELECT, so no other station write can commit between
            // reading the stored stations and inserting new ones.
            if (!dryRun) Db_->Exec(kStationLock);
            const TPgResult rows = Db_->Exec(std::string("SELECT ") + kStationColumns +
                                             " FROM stations ORDER BY number");
            std::vector<std::pair<int, TStoredStation>> stored;
            std::set<int> taken;
            for (int row = 0; row < rows.Rows(); ++row) {
                const int number = static_cast<int>(rows.Int(row, 0));
                stored.emplace_back(number, StationOfRow(rows, row));
                taken.insert(number);
            }
            clashes = FindListClashes(stored, stations);
            // The smallest free numbers, one after the other.
            int n = 1;
            for (std::size_t k = 0; k < stations.size(); ++k, ++n) {
                while (taken.contains(n)) ++n;
                given.push_back(n);
            }
            // The numbers are reported even when a dry run or a clash stops the insert.
            if (dryRun || !clashes.empty()) return;
            // All rows of one call share one changed_at stamp.
            const std::string stamp = Stamp();
            for (std::size_t k = 0; k < stations.size(); ++k) {
                const TStoredStation& s = stations[k];
                Db_->Exec(
                    "INSERT INTO stations (number, name, link_kind, rtu_address, phone_number,"
                    " loops_mask, station_group, changed_by, changed_at)"
                    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                    {Number(given[k]), s.Name, Number(s.LinkKind), Number(s.RtuAddress),
                     s.PhoneNumber, Number(s.LoopsMask), s.Group, User_, stamp});
            }
        });
    } catch (const TPgUniqueViolation&) {
        // A writer that did not take the lock came first: the constraints refuse the clash.
        clashes.push_back({0, TClashField::Name, true, 0, 0, {}});
    }
    lock.unlock();
    if (numbers) *numbers = given;
    if (!dryRun && clashes.empty()) {
        // Clears any in-memory route or answered flag still kept under a number now given to a new
        // station.
        for (int number : given) ForgetLocal(number);
        Feed_->Reload();
    }
    return clashes;
}

bool TIDataPg::UpdateStation(int number, const TStoredStation& station) {
    return WriteUpdate(number, station, false);
}

bool TIDataPg::UpdateStation(int number, const std::string& name, std::uint16_t loopsMask,
                             const std::string& phone, int address, int linkKind) {
    // keepGroup makes the CASE keep the stored station_group; $8 is still passed but not used.
    return WriteUpdate(number, EditorStation(name, linkKind, loopsMask, phone, address), true);
}

bool TIDataPg::WriteUpdate(int number, const TStoredStation& station, bool keepGroup) {
    CheckStoredStationTexts(station);
    CheckWritable();
    bool updated = false;
    std::unique_lock lock(DbLock_);
    try {
        Db_->Transact([&] {
            // The lock keeps the clash check against the other stations and the update from
            // interleaving with another station write.
            Db_->Exec(kStationLock);
            const TPgResult own = LockedStation(*Db_, number);
            // A row that is gone leaves updated false, so the call returns false without raising.
            if (own.Rows() == 0) return;  // deleted meanwhile
            CheckVersion(own, station.Version, "控制柜");
            const TPgResult rows =
                Db_->Exec(std::string("SELECT ") + kStationColumns +
                              " FROM stations WHERE number <> $1 ORDER BY number",
                          {Number(number)});
            TClashIndex others;
            for (int row = 0; row < rows.Rows(); ++row)
                others.Add(StationOfRow(rows, row), static_cast<int>(rows.Int(row, 0)));
            // A clash with any other station ends the transaction without a write, and the call
            // returns false.
            if (others.Find(station)) return;
            Db_->Exec(
                "UPDATE stations SET name = $2, link_kind = $3, rtu_address = $4,"
                " phone_number = $5, loops_mask = $6,"
                " station_group = CASE WHEN $7 THEN station_group ELSE $8 END,"
                " changed_by = $9, changed_at = $10 WHERE number = $1",
                {Number(number), station.Name, Number(station.LinkKind),
                 Number(station.RtuAddress), station.PhoneNumber, Number(station.LoopsMask),
                 keepGroup ? "true" : "false", station.Group, User_, Stamp()});
            updated = true;
        });
    } catch (const TPgUniqueViolation&) {
        return false;
    }
    lock.unlock();
    // An edited station must register again before GPRS commands can reach it.
    if (updated) {
        ForgetLocal(number);
        Feed_->Reload();
    }
    return updated;
}

bool TIDataPg::DeleteStation(int number, std::int64_t readVersion) {
    // A version mismatch raises; a row already gone still counts as success.
    CheckWritable();
    {
        std::lock_guard lock(DbLock_);
        Db_->Transact([&] {
            // The third argument true makes the setting local to this transaction.
            Db_->Exec(kSetUser, {User_});
            const TPgResult own = LockedStation(*Db_, number);
            if (own.Rows() == 0) return;  // gone already
            CheckVersion(own, readVersion, "控制柜");
            Db_->Exec("DELETE FROM stations WHERE number = $1", {Number(number)});
        });
    }
    ForgetLocal(number);
    Feed_->Reload();
    return true;
}

std::vector<std::string> TIDataPg::ListSchedules() const {
    std::lock_guard lock(DbLock_);
    // The names come in id order.
    const TPgResult rows = Db_->Exec("SELECT name FROM schedules ORDER BY id");
    std::vector<std::string> names;
    for (int row = 0; row < rows.Rows(); ++row) names.push_back(rows.Text(row, 0));
    return names;
}

bool TIDataPg::LoadSchedule(const std::string& name, TDateTime& savedAt, TTheme& schedule,
                            std::int64_t* version) const {
    std::lock_guard lock(DbLock_);
    // Names are compared case-insensitively, with lower() on both sides, as in LockedSchedule.
    const TPgResult head = Db_->Exec(
        "SELECT id, to_char(saved_at, 'YYYY-MM-DD HH24:MI:SS'), version FROM schedules"
        " WHERE lower(name) = lower($1)",
        {name});
    if (head.Rows() == 0) return false;
    // A saved_at that does not parse falls back to the current time.
    savedAt = TextToDateTime(head.Text(0, 1)).value_or(Now());
    if (version) *version = head.Int(0, 2);
    schedule.Clear();
    // The EXISTS keeps only loops whose entry 1 is used. Other loops get no rows and stay as Clear
    // left them.
    const TPgResult rows = Db_->Exec(
        "SELECT loop, entry, is_street_lamp, is_used, on_time, on_mode, off_time, off_mode,"
        " lamps_mode, saving FROM schedule_entries e WHERE schedule_id = $1"
        " AND EXISTS (SELECT 1 FROM schedule_entries f WHERE f.schedule_id = e.schedule_id"
        " AND f.loop = e.loop AND f.entry = 1 AND f.is_used)",
        {head.Text(0, 0)});
    for (int row = 0; row < rows.Rows(); ++row) {
        const int loop = static_cast<int>(rows.Int(row, 0));
        const int entry = static_cast<int>(rows.Int(row, 1));
        // Rows outside the theme's loop and entry ranges are skipped rather than indexed.
        if (loop < 1 || loop > kThemeLoops || entry < 1 || entry > kEntriesPerLoop) continue;
        TOnOffInfo& lamps = schedule.Loop(loop);
        lamps.IsStreetLamp = rows.Bool(row, 2);
        TOnceOnOffInfo& e = lamps.Entry(entry);
        e.IsUsed = rows.Bool(row, 3);
        e.OnTime = TruncToMinute(rows.Real(row, 4));
        e.OnTimeMode = static_cast<int>(rows.Int(row, 5));
        e.OffTime = TruncToMinute(rows.Real(row, 6));
        e.OffTimeMode = static_cast<int>(rows.Int(row, 7));
        e.LampsMode = static_cast<int>(rows.Int(row, 8));
        e.Saving = rows.Bool(row, 9);
    }
    return true;
}

bool TIDataPg::SaveSchedule(const std::string& name, const TTheme& schedule,
                            std::int64_t readVersion) {
    CheckScheduleName(name);
    CheckWritable();
    bool written = false;
    std::lock_guard lock(DbLock_);
    Db_->Transact([&] {
        const std::string stamp = Stamp();
        const TPgResult own = LockedSchedule(*Db_, name);
        std::string id;
        // An existing schedule has its version checked, its header restamped, and all its entries
        // deleted before they are written again. A new name gets a header row, and the returned id
        // is used for its entries.
        if (own.Rows() > 0) {
            CheckVersion(own, readVersion, "方案");
            id = own.Text(0, 3);
            Db_->Exec(
                "UPDATE schedules SET saved_at = $2, changed_by = $3, changed_at = $2"
                " WHERE id = $1",
                {id, stamp, User_});
            Db_->Exec("DELETE FROM schedule_entries WHERE schedule_id = $1", {id});
        } else {
            id = Db_->Exec(
                        "INSERT INTO schedules (name, saved_at, changed_by, changed_at)"
                        " VALUES ($1, $2, $3, $2) RETURNING id",
                        {name, stamp, User_})
                     .Text(0, 0);
        }
        for (int loop = 1; loop <= kThemeLoops; ++loop) {
            const TOnOffInfo& lamps = schedule.Loop(loop);
            // Loops without a schedule get no rows. written becomes true only when at least one
            // loop is stored, so a schedule with none still keeps its header row but the call
            // returns false.
            if (!lamps.HasSchedule()) continue;
            written = true;
            for (int k = 1; k <= kEntriesPerLoop; ++k) {
                const TOnceOnOffInfo& e = lamps.Entry(k);
                Db_->Exec(
                    "INSERT INTO schedule_entries (schedule_id, loop, entry, is_street_lamp,"
                    " is_used, on_time, on_mode, off_time, off_mode, lamps_mode, saving)"
                    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                    {id, Number(loop), Number(k), lamps.IsStreetLamp ? "t" : "f",
                     e.IsUsed ? "t" : "f", Real(TruncToMinute(e.OnTime)),
                     Number(e.OnTimeMode), Real(TruncToMinute(e.OffTime)),
                     Number(e.OffTimeMode), Number(e.LampsMode), e.Saving ? "t" : "f"});
            }
        }
    });
    return written;
}

bool TIDataPg::DeleteSchedule(const std::string& name, std::int64_t readVersion) {
    CheckWritable();
    std::lock_guard lock(DbLock_);
    Db_->Transact([&] {
        Db_->Exec(kSetUser, {User_});
        const TPgResult own = LockedSchedule(*Db_, name);
        if (own.Rows() == 0) return;
        CheckVersion(own, readVersion, "方案");
        Db_->Exec("DELETE FROM schedules WHERE id = $1", {own.Text(0, 3)});
    });
    // The call reports true also when no schedule of that name existed.
    return true;
}

std::vector<std::string> TIDataPg::ListPlaces() const {
    return PlaceLines(Places_);
}

bool TIDataPg::ReadPlace(const std::string& number, double& longitude, double& latitude) const {
    return ReadPlaceOf(Places_, number, longitude, latitude);
}

void TIDataPg::RecordReading(const TStationReading& reading) {
    // History_ is null only for a schema newer than known; DropUnrecordable then tells the user
    // once.
    if (History_) {
        History_->Record(reading);
    } else {
        DropUnrecordable();
    }
}

void TIDataPg::RecordJobOutcome(const TJobOutcome& outcome) {
    if (History_) {
        History_->Record(outcome);
    } else {
        DropUnrecordable();
    }
}

void TIDataPg::DropUnrecordable() {
    // exchange returns the flag's old value, so only the first dropped record raises the report.
    if (!DropTold_.exchange(true)) ReportProblem(NewerSchemaDropsReadings(SchemaVersion_));
}

std::vector<TStationReading> TIDataPg::ReadHistory(int station, TReadingKind kind, TDateTime from,
                                                   TDateTime to) const {
    std::lock_guard lock(DbLock_);
    return ReadReadings(*Db_, station, kind, from, to);
}

bool TIDataPg::FlushReadings(int timeoutMs) {
    // Without History_ there is nothing pending, which counts as flushed.
    return !History_ || History_->Flush(timeoutMs);
}
