#pragma once
// The station sessions of a run, by station number, and the one the window works with (its
// current station). Sessions are made on first use and kept until the book ends, so a thread
// that holds one (the sender) never sees it go. Made, found and selected on one thread (the
// main thread); the current session may be read from any thread.

#include <atomic>
#include <map>
#include <memory>

#include "session/StationSession.h"
#include "stations/Station6Class.h"

class TSessionBook {
public:
    // Starts with the session of a station of default values (the station the program works
    // with before one is chosen) as the current one.
    TSessionBook();
    ~TSessionBook();
    TSessionBook(const TSessionBook&) = delete;
    TSessionBook& operator=(const TSessionBook&) = delete;

    // The session of station `number`, made (with a station of default values and that
    // number) when there is none yet.
    TStationSession& Open(int number);
    // The session of station `number`; nullptr when none was made.
    TStationSession* Find(int number) const;
    // Makes the session of station `number` the current one (made when there is none).
    TStationSession& Select(int number);

    TStationSession& Current() const { return *Current_.load(); }
    TStation6Test& CurrentStation() const;
    size_t Count() const { return Entries_.size(); }

private:
    struct TEntry {
        std::unique_ptr<TStation6Test> Station;
        std::unique_ptr<TStationSession> Session;
    };

    std::map<int, TEntry> Entries_;
    std::atomic<TStationSession*> Current_{nullptr};
};
