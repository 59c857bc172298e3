#pragma once
// Which PC hears which cabinet, written behind the receive path: a registration only notes
// the route here, and a thread of its own writes what has gathered, a short while later, in
// one statement on a connection of its own. A server that cannot be reached keeps the notes
// for the next round.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stations/RouteBook.h"

class TPgConnection;

// One row of station_listeners.
struct TStationListener {
    std::string Pc;
    std::string Address;
    int Port = 0;
    std::string HeardAt;  // yyyy-mm-dd hh:nn:ss
};

// The host name this PC is recorded under.
std::string PcName();

class TPgListenerRows {
public:
    TPgListenerRows(std::string connInfo, std::string pc);
    // Writes what is noted (waiting a little for the server), then ends the thread.
    ~TPgListenerRows();
    TPgListenerRows(const TPgListenerRows&) = delete;
    TPgListenerRows& operator=(const TPgListenerRows&) = delete;

    // Any thread, never waits for the server: the newest route of a station wins.
    void Note(int station, const TRoute& route);
    // Writes what is noted now; false when the server refused or could not be reached (the
    // notes stay).
    bool Flush();

private:
    struct TNote {
        TRoute Route;
        std::string HeardAt;
    };
    void Run();
    bool Write(const std::map<int, TNote>& notes);

    const std::string ConnInfo_;
    const std::string Pc_;
    std::unique_ptr<TPgConnection> Db_;  // the writer's; opened when first needed
    std::mutex WriteLock_;               // one write at a time
    std::mutex Lock_;
    std::condition_variable Wake_;
    std::map<int, TNote> Notes_;
    bool Stopping_ = false;
    std::thread Thread_;
};

// The rows of one station, newest first.
std::vector<TStationListener> ReadStationListeners(TPgConnection& db, int station);
