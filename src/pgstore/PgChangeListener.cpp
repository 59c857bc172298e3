/*
 * Carries the database's change notices to the window and keeps a local copy of the stations
 * current. TPgChangeListener owns a LISTEN connection and drains its notices without blocking, and
 * ParsePgChange turns each payload into a TPgChange. TPgChangeFeed polls that listener under its
 * own lock whenever Current or Take is called. It reloads TPgStationCopy through its load callback
 * when station notices arrive or the copy is not current, and queues the changes for the window,
 * calling WhenPending with its lock released. Retry drives a reconnect in short steps and marks
 * the queue as reloaded, since notices sent while disconnected are lost.
 */
#include "pgstore/PgChangeListener.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace {

constexpr char kSeparator = '\x1f';
// More changes than this before the window takes them: it reloads everything instead.
constexpr std::size_t kMostPending = 1000;
// The longest a reconnect keeps its caller (the window's main thread) waiting for one answer of
// the server: a server that answers at all does so well within it.
constexpr int kReconnectStepMs = 50;

// Splits into at most `count` fields: after count - 1 separators the rest, separators included, is
// the last field. With count 5 and separators written as |, "a|b|c|d|e|f" gives a, b, c, d and
// "e|f". A text with no separator gives one field.
std::vector<std::string> Fields(const std::string& text, std::size_t count) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() + 1 < count) {
        const auto end = text.find(kSeparator, start);
        if (end == std::string::npos) break;
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

}  // namespace

std::optional<TPgChange> ParsePgChange(const std::string& payload, int sender) {
    const std::vector<std::string> f = Fields(payload, 5);
    // Kind, operation, user and key are required and the name is optional. An unknown kind or
    // operation also gives nullopt.
    if (f.size() < 4) return std::nullopt;
    TPgChange change;
    change.Sender = sender;
    if (f[0] == "station") {
        change.What = TPgChange::TWhat::Station;
    } else if (f[0] == "schedule") {
        change.What = TPgChange::TWhat::Schedule;
    } else {
        return std::nullopt;
    }
    if (f[1] == "insert") {
        change.Op = TPgChange::TOp::Added;
    } else if (f[1] == "update") {
        change.Op = TPgChange::TOp::Changed;
    } else if (f[1] == "delete") {
        change.Op = TPgChange::TOp::Deleted;
    } else {
        return std::nullopt;
    }
    change.User = f[2];
    change.Key = f[3];
    if (f.size() > 4) change.Name = f[4];
    return change;
}

std::string PgChangeLine(const TPgChange& change, const std::string& stationName) {
    // Any operation other than Added or Deleted reads as a change.
    const char* verb = change.Op == TPgChange::TOp::Added     ? "添加了"
                       : change.Op == TPgChange::TOp::Deleted ? "删除了"
                                                              : "修改了";
    if (change.What == TPgChange::TWhat::Schedule)
        return change.User + verb + "方案\"" + change.Name + "\".";
    // A station the caller has no name for is shown by its key followed by 号.
    const std::string name = stationName.empty() ? change.Key + "号" : stationName;
    return change.User + verb + "控制柜" + name + ".";
}

// --- The listening connection ------------------------------------------------------------

TPgChangeListener::TPgChangeListener(std::string connInfo) : ConnInfo_(std::move(connInfo)) {
    // A failed connect does not throw: Conn_ stays null and Connected is false until Reconnect
    // succeeds.
    Connect();
}

TPgChangeListener::~TPgChangeListener() {
    std::lock_guard lock(Lock_);
    Close();
}

void TPgChangeListener::Close() {
    if (Conn_) PQfinish(Conn_);
    Conn_ = nullptr;
}

bool TPgChangeListener::Connected() const {
    std::lock_guard lock(Lock_);
    return Conn_ != nullptr;
}

int TPgChangeListener::Socket() const {
    std::lock_guard lock(Lock_);
    return Conn_ ? PQsocket(Conn_) : -1;
}

int TPgChangeListener::BackendPid() const {
    std::lock_guard lock(Lock_);
    return Conn_ ? PQbackendPID(Conn_) : 0;
}

bool TPgChangeListener::Connect() {
    // Drops any stepwise reconnect under way, then blocks in PgConnect.
    Attempt_.reset();
    return Listen(PgConnect(ConnInfo_));
}

bool TPgChangeListener::Reconnect() {
    if (!Attempt_) Attempt_ = std::make_unique<TPgConnectAttempt>(ConnInfo_);
    // Each call steps the kept attempt for at most kReconnectStepMs. A failed attempt is dropped,
    // so the next call starts a new one; only a connected one hands its connection to Listen.
    switch (Attempt_->Step(kReconnectStepMs)) {
        case TPgConnectAttempt::TState::Waiting:
            return false;
        case TPgConnectAttempt::TState::Failed:
            Attempt_.reset();
            return false;
        case TPgConnectAttempt::TState::Connected:
            break;
    }
    pg_conn* conn = Attempt_->Take();
    Attempt_.reset();
    return Listen(conn);
}

// Takes ownership of `conn` whatever happens: on any failure it is finished and Conn_ becomes
// null. Closing the old connection and storing the new one happen under one lock, so other threads
// see one or the other.
bool TPgChangeListener::Listen(pg_conn* conn) {
    // UTF-8 was asked for with the connection (PgConnect).
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        PGresult* listen = PQexec(conn, (std::string("LISTEN ") + kPgChangeChannel).c_str());
        ok = PQresultStatus(listen) == PGRES_COMMAND_OK;
        PQclear(listen);
        // Reads never wait: the socket's readiness says when there is something.
        ok = ok && PQsetnonblocking(conn, 1) == 0;
    }
    if (!ok) {
        PQfinish(conn);
        conn = nullptr;
    }
    std::lock_guard lock(Lock_);
    Close();
    Conn_ = conn;
    return ok;
}

std::vector<TPgChange> TPgChangeListener::Take(bool& lost) {
    std::lock_guard lock(Lock_);
    std::vector<TPgChange> changes;
    lost = false;
    if (!Conn_) return changes;
    // A read failure or a bad status closes the connection and reports it lost, with no changes.
    if (PQconsumeInput(Conn_) == 0 || PQstatus(Conn_) != CONNECTION_OK) {
        Close();
        lost = true;
        return changes;
    }
    while (PGnotify* notice = PQnotifies(Conn_)) {
        // Notices that ParsePgChange rejects are dropped; each notice is freed either way. be_pid
        // becomes Sender.
        if (auto change = ParsePgChange(notice->extra ? notice->extra : "", notice->be_pid))
            changes.push_back(std::move(*change));
        PQfreemem(notice);
    }
    return changes;
}

// --- The copy of the stations ----------------------------------------------------------

void TPgStationCopy::Replace(const TRows& rows) {
    // Built before the lock is taken, so lookups wait only for the swap. A number repeated in
    // `rows` keeps its first row.
    std::map<int, TStoredStation> stations(rows.begin(), rows.end());
    std::lock_guard lock(Lock_);
    Stations_.swap(stations);
}

bool TPgStationCopy::FindFirst(const std::function<bool(const TStoredStation&)>& match,
                               int& number, TStoredStation& station) const {
    std::lock_guard lock(Lock_);
    // Walks in ascending number order, so with several matches the lowest number wins. `match`
    // runs under the lock.
    for (const auto& [n, s] : Stations_) {
        if (!match(s)) continue;
        number = n;
        station = s;
        return true;
    }
    return false;
}

bool TPgStationCopy::FindByPhone(const std::string& phone, int& number,
                                 TStoredStation& station) const {
    return FindFirst([&](const TStoredStation& s) { return s.PhoneNumber == phone; }, number,
                     station);
}

bool TPgStationCopy::FindByRtuAddress(int address, int& number, TStoredStation& station) const {
    return FindFirst([&](const TStoredStation& s) { return s.RtuAddress == address; }, number,
                     station);
}

bool TPgStationCopy::Contains(int number) const {
    std::lock_guard lock(Lock_);
    return Stations_.contains(number);
}

bool TPgStationCopy::Find(int number, TStoredStation& station) const {
    std::lock_guard lock(Lock_);
    const auto found = Stations_.find(number);
    if (found == Stations_.end()) return false;
    station = found->second;
    return true;
}

TPgStationCopy::TRows TPgStationCopy::All() const {
    std::lock_guard lock(Lock_);
    return TRows(Stations_.begin(), Stations_.end());
}

// --- The feed ----------------------------------------------------------------------------

TPgChangeFeed::TPgChangeFeed(const std::string& connInfo, TLoad load)
    : Listener_(connInfo), Load_(std::move(load)) {}

// Called with Lock_ held. A listener that is not connected leaves the copy not current, so callers
// ask the server directly. A lost connection queues Lost and notifies. Otherwise the copy is
// reloaded when it was not current or when any station notice arrived; schedule notices alone do
// not reload it. A failing load keeps the old rows but marks them not current.
void TPgChangeFeed::Poll(std::unique_lock<std::mutex>& lock) {
    if (!Listener_.Connected()) {
        Current_ = false;
        return;
    }
    bool lost = false;
    std::vector<TPgChange> changes = Listener_.Take(lost);
    if (lost) {
        Current_ = false;
        Pending_.Lost = true;
        Notify(lock);
        return;
    }
    bool stations = !Current_;
    for (const TPgChange& change : changes)
        stations = stations || change.What == TPgChange::TWhat::Station;
    if (stations) {
        try {
            Copy_.Replace(Load_());
            Current_ = true;
        } catch (const std::exception&) {
            Current_ = false;  // the server went away: asked directly until it is back
        }
    }
    // Without notices nothing is queued and no call is made, even just after a reload.
    if (changes.empty()) return;
    // Beyond kMostPending the queue is emptied and Reloaded set instead: 990 queued plus 20 new
    // clears all 1010.
    if (Pending_.Changes.size() + changes.size() > kMostPending) {
        Pending_.Changes.clear();
        Pending_.Reloaded = true;
    } else {
        for (TPgChange& change : changes) Pending_.Changes.push_back(std::move(change));
    }
    Notify(lock);
}

// Copies the callback and runs it with the lock released, so it may call Take or Current without
// deadlock; the lock is held again on return.
void TPgChangeFeed::Notify(std::unique_lock<std::mutex>& lock) {
    if (!WhenPending_) return;
    const auto call = WhenPending_;
    lock.unlock();
    call();
    lock.lock();
}

bool TPgChangeFeed::Current() {
    std::unique_lock lock(Lock_);
    Poll(lock);
    return Current_;
}

void TPgChangeFeed::Reload() {
    std::unique_lock lock(Lock_);
    // While the listener is lost the copy is not used, so nothing is loaded.
    if (!Listener_.Connected()) return;
    try {
        Copy_.Replace(Load_());
        Current_ = true;
    } catch (const std::exception&) {
        Current_ = false;
    }
}

TPgChangeFeed::TTaken TPgChangeFeed::Take() {
    std::unique_lock lock(Lock_);
    Poll(lock);
    return std::exchange(Pending_, {});
}

// The lock is released during Reconnect, so Current and Take are not held up while it waits. Once
// listening, the copy is marked not current and Reloaded queued, and Poll then reloads the copy;
// Reloaded reaches the window with its next Take.
bool TPgChangeFeed::Retry() {
    std::unique_lock lock(Lock_);
    if (Listener_.Connected()) return true;
    lock.unlock();
    const bool listening = Listener_.Reconnect();
    lock.lock();
    if (!listening) return false;
    Current_ = false;
    Pending_.Reloaded = true;
    Poll(lock);
    return true;
}

void TPgChangeFeed::WhenPending(std::function<void()> call) {
    std::lock_guard lock(Lock_);
    WhenPending_ = std::move(call);
}
