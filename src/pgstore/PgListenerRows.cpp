/*
 * Keeps the newest route heard on this PC for each station and writes the gathered routes to
 * station_listeners from a background thread. Note fills Notes_ under Lock_ and wakes the thread.
 * Run waits for a first note, lets more arrive for kGather, then calls Flush. Flush swaps the map
 * out and passes it to Write as one upsert; on failure it puts the notes back, and Run then waits
 * kRetry before trying again. The destructor sets Stopping_, wakes Run and joins it, and every way
 * out of Run comes after a call of Flush.
 */
#include "pgstore/PgListenerRows.h"

#include <unistd.h>

#include <chrono>
#include <climits>

#include "pgstore/PgConnection.h"
#include "platform/Clock.h"
#include "platform/ThreadName.h"

namespace {

// Registrations of a whole city come within moments of each other: they are gathered for
// this long and written together.
constexpr auto kGather = std::chrono::milliseconds(500);
// After a failed write, the next try.
constexpr auto kRetry = std::chrono::seconds(5);
// One small statement: a server that leaves it this long unanswered is not there, and the
// end of the program waits no longer for it.
constexpr int kAnswerMs = 3000;

}  // namespace

std::string PcName() {
    char name[HOST_NAME_MAX + 1] = {};
    // gethostname gets one byte less than the buffer, so the zeroed last byte still ends the
    // string when the name is cut short. A failure or an empty name is recorded as "?".
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "?";
    return name;
}

TPgListenerRows::TPgListenerRows(std::string connInfo, std::string pc)
    : ConnInfo_(std::move(connInfo)), Pc_(std::move(pc)), Thread_([this] { Run(); }) {
    NameProgramThread(Thread_, "rtu-listeners");
}

TPgListenerRows::~TPgListenerRows() {
    {
        std::lock_guard lock(Lock_);
        Stopping_ = true;
    }
    Wake_.notify_all();
    // join may wait while Run makes its last write, which can be held up to the server's answer
    // limit.
    Thread_.join();
}

void TPgListenerRows::Note(int station, const TRoute& route) {
    {
        std::lock_guard lock(Lock_);
        // Assigning over the key keeps only the newest route of a station. Its time is taken here,
        // when the route is heard, not when it is written.
        Notes_[station] = {route, DateTimeToText(Now())};
    }
    Wake_.notify_all();
}

void TPgListenerRows::Run() {
    std::unique_lock lock(Lock_);
    while (true) {
        // The first wait blocks until there is something to write or the object is ending. The
        // second lets other registrations gather for kGather and ends early only on Stopping_.
        Wake_.wait(lock, [this] { return Stopping_ || !Notes_.empty(); });
        if (!Stopping_) Wake_.wait_for(lock, kGather, [this] { return Stopping_; });
        // The lock is released around Flush, so Note never waits for the server.
        lock.unlock();
        const bool written = Flush();
        lock.lock();
        if (Stopping_) return;
        // Flush has already put the notes back, so without this wait the loop would retry at once.
        // The wait ends early for the destructor, and the Flush below gives the notes a last try.
        if (!written) Wake_.wait_for(lock, kRetry, [this] { return Stopping_; });
        if (Stopping_) {
            lock.unlock();
            Flush();
            return;
        }
    }
}

bool TPgListenerRows::Flush() {
    // Keeps a Flush called from outside and Run's own Flush from using Db_ at the same time.
    std::lock_guard writing(WriteLock_);
    std::map<int, TNote> notes;
    {
        std::lock_guard lock(Lock_);
        notes.swap(Notes_);
    }
    // Nothing noted counts as written, so Run does not wait kRetry.
    if (notes.empty()) return true;
    if (Write(notes)) return true;
    // Newer notes taken meanwhile win over the ones put back.
    std::lock_guard lock(Lock_);
    // try_emplace leaves in place any note taken for the same station since the swap.
    for (auto& [station, note] : notes) Notes_.try_emplace(station, std::move(note));
    return false;
}

bool TPgListenerRows::Write(const std::map<int, TNote>& notes) {
    // The four arrays run in parallel in the map's station order, and unnest joins them element by
    // element into rows.
    std::vector<std::string> stations, addresses, ports, times;
    for (const auto& [station, note] : notes) {
        stations.push_back(std::to_string(station));
        addresses.push_back(note.Route.Address);
        ports.push_back(std::to_string(note.Route.Port));
        times.push_back(note.HeardAt);
    }
    try {
        // Db_ is dropped after a failure, so the next round opens a new connection.
        if (!Db_) Db_ = std::make_unique<TPgConnection>(ConnInfo_, nullptr, kAnswerMs);
        // A station deleted meanwhile has no row to gain.
        Db_->Exec(
            "INSERT INTO station_listeners (station_id, pc, address, port, heard_at)"
            " SELECT u.station_id, $5, u.address, u.port, u.heard_at"
            " FROM unnest($1::integer[], $2::text[], $3::integer[], $4::timestamp[])"
            "  AS u(station_id, address, port, heard_at)"
            " WHERE EXISTS (SELECT 1 FROM stations s WHERE s.number = u.station_id)"
            " ON CONFLICT (station_id, pc) DO UPDATE SET address = EXCLUDED.address,"
            " port = EXCLUDED.port, heard_at = EXCLUDED.heard_at",
            {PgTextArray(stations), PgTextArray(addresses), PgTextArray(ports),
             PgTextArray(times), Pc_});
        return true;
    } catch (const std::exception&) {
        Db_.reset();
        return false;
    }
}

std::vector<TStationListener> ReadStationListeners(TPgConnection& db, int station) {
    const TPgResult rows = db.Exec(
        "SELECT pc, address, port, to_char(heard_at, 'YYYY-MM-DD HH24:MI:SS')"
        " FROM station_listeners WHERE station_id = $1 ORDER BY heard_at DESC, pc",
        {std::to_string(station)});
    std::vector<TStationListener> listeners;
    for (int row = 0; row < rows.Rows(); ++row)
        listeners.push_back({rows.Text(row, 0), rows.Text(row, 1),
                             static_cast<int>(rows.Int(row, 2)), rows.Text(row, 3)});
    return listeners;
}
