/*
 * Keeps one station and its session for each station number. Open makes both on first use, and
 * Select also stores that session in the atomic current pointer. The constructor opens the default
 * station's number, so Current has a session from the start.
 */
#include "session/SessionBook.h"

TSessionBook::TSessionBook() {
    Current_ = &Open(TStationInfo().StationId);
}

TSessionBook::~TSessionBook() = default;

TStationSession& TSessionBook::Open(int number) {
    auto found = Entries_.find(number);
    if (found == Entries_.end()) {
        TEntry entry;
        // The station is made first because the session is built from it.
        entry.Station = std::make_unique<TStation6Test>(TStationInfo());
        entry.Station->SetStationId(number);
        entry.Session = std::make_unique<TStationSession>(*entry.Station);
        found = Entries_.emplace(number, std::move(entry)).first;
    }
    return *found->second.Session;
}

TStationSession* TSessionBook::Find(int number) const {
    const auto found = Entries_.find(number);
    return found == Entries_.end() ? nullptr : found->second.Session.get();
}

TStationSession& TSessionBook::Select(int number) {
    TStationSession& session = Open(number);
    Current_ = &session;
    return session;
}

TStation6Test& TSessionBook::CurrentStation() const {
    return static_cast<TStation6Test&>(Current().Station());
}
