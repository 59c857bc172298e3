/*
 * Keeps the session book and station store in atomic pointers, so the sender and UDP handler can
 * read what start-up handed over from other threads.
 */
#include "comm/RoadContext.h"

#include <atomic>

#include "session/SessionBook.h"

namespace {

std::atomic<TSessionBook*> gBook{nullptr};
std::atomic<TStationStore*> gStore{nullptr};

}  // namespace

void UseRoadContext(TSessionBook* book, TStationStore* store) {
    gBook = book;
    gStore = store;
}

TSessionBook* RoadSessions() {
    return gBook.load();
}

TStationStore* RoadStore() {
    return gStore.load();
}

TRtu6* RoadSession() {
    TSessionBook* book = gBook.load();
    // Both lookups go through the book's current session at the moment of the call.
    return book ? book->Current().Rtu(1) : nullptr;
}

TStation6Test* RoadStation() {
    TSessionBook* book = gBook.load();
    return book ? &book->CurrentStation() : nullptr;
}
