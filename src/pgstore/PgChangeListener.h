#pragma once
// How one PC hears of the others' changes: a connection of its own that LISTENs on the
// channel the database's triggers notify (rtu_changes), read without blocking whenever its
// socket is readable. Beside it the copy of the stations that the receive path looks
// terminals up in, kept current by the notices, so a datagram costs no round trip to the
// server.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pgstore/PgConnection.h"
#include "stations/StoredStation.h"

struct pg_conn;

struct TPgChange {
    enum class TWhat { Station, Schedule };
    enum class TOp { Added, Changed, Deleted };
    TWhat What = TWhat::Station;
    TOp Op = TOp::Changed;
    std::string User;
    std::string Key;   // the station's number, the schedule's id
    std::string Name;  // the name's beginning, as the notice tells it for the panel
    int Sender = 0;   // the server process of the connection that wrote it

    int Station() const { return What == TWhat::Station ? std::atoi(Key.c_str()) : 0; }
};

// A notice's text as the triggers write it; nullopt for one that is not theirs.
std::optional<TPgChange> ParsePgChange(const std::string& payload, int sender);
// The panel's line for a change another engineer made: "张三修改了控制柜东门."
std::string PgChangeLine(const TPgChange& change, const std::string& stationName);

inline constexpr const char* kPgChangeChannel = "rtu_changes";

class TPgChangeListener {
public:
    // Connects at once; a server that cannot be reached leaves it lost (Reconnect later).
    explicit TPgChangeListener(std::string connInfo);
    ~TPgChangeListener();
    TPgChangeListener(const TPgChangeListener&) = delete;
    TPgChangeListener& operator=(const TPgChangeListener&) = delete;

    bool Connected() const;
    // The descriptor to watch for readability; -1 while lost.
    int Socket() const;
    // The server process of the listening connection (0 while lost).
    int BackendPid() const;
    // Reads what has arrived without waiting. A broken connection is closed: `lost` is set
    // and the changes sent meanwhile are missed (a reconnect must reload everything).
    std::vector<TPgChange> Take(bool& lost);
    // Connects and listens at once, waiting for the server (at most the connect time-out).
    // True when listening.
    bool Connect();
    // Connects and listens again without keeping the caller waiting for a server that does
    // not answer: each call takes the attempt further, waiting a moment at most. True once
    // listening.
    bool Reconnect();

private:
    void Close();
    // Listens on a connection just made; false (the connection closed) when it cannot.
    bool Listen(pg_conn* conn);

    const std::string ConnInfo_;
    mutable std::mutex Lock_;
    pg_conn* Conn_ = nullptr;
    std::unique_ptr<TPgConnectAttempt> Attempt_;  // the reconnect under way
};

// The stations as stored (no routes), by number; any thread.
class TPgStationCopy {
public:
    using TRows = std::vector<std::pair<int, TStoredStation>>;
    void Replace(const TRows& rows);
    bool FindByPhone(const std::string& phone, int& number, TStoredStation& station) const;
    bool FindByRtuAddress(int address, int& number, TStoredStation& station) const;
    bool Contains(int number) const;
    bool Find(int number, TStoredStation& station) const;
    TRows All() const;

private:
    bool FindFirst(const std::function<bool(const TStoredStation&)>& match, int& number,
                   TStoredStation& station) const;

    mutable std::mutex Lock_;
    std::map<int, TStoredStation> Stations_;
};

// The listener, the copy and the changes not yet taken by the window, for one store. While
// the listener is connected the copy is current (reloaded on every batch of station notices
// and on reconnect); while it is lost the store asks the server instead.
class TPgChangeFeed {
public:
    using TLoad = std::function<TPgStationCopy::TRows()>;
    TPgChangeFeed(const std::string& connInfo, TLoad load);

    // Reads the notices that have arrived (no waiting) and brings the copy up to date. True
    // when the copy may be used. Any thread; calls `whenPending` when it queued changes.
    bool Current();
    const TPgStationCopy& Copy() const { return Copy_; }
    // After a write of this process: the copy is reloaded at once.
    void Reload();

    struct TTaken {
        std::vector<TPgChange> Changes;
        bool Lost = false;      // the listener lost its connection
        bool Reloaded = false;  // it connected again: what was missed is unknown
    };
    // The changes since the last call (the window's).
    TTaken Take();
    // Reconnects a lost listener. True when it listens (again).
    bool Retry();
    int Socket() const { return Listener_.Socket(); }
    int ListenerPid() const { return Listener_.BackendPid(); }
    // Called from whichever thread queued changes the window has not taken.
    void WhenPending(std::function<void()> call);

private:
    void Poll(std::unique_lock<std::mutex>& lock);
    void Notify(std::unique_lock<std::mutex>& lock);

    TPgChangeListener Listener_;
    TLoad Load_;
    TPgStationCopy Copy_;
    std::mutex Lock_;
    bool Current_ = false;
    TTaken Pending_;
    std::function<void()> WhenPending_;
};
