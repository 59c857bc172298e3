/*
 * Holds the reply time, send gap and mode as atomics that the main window sets and the sender
 * thread reads, and judges when a wait has run out.
 */
#include "comm/ModeTiming.h"

#include "protocol/Catalogue.h"

std::atomic<int> ReplyTimeout{kDirectReplyTimeout};
std::atomic<int> SendGap{kDirectSendGap};
std::atomic<bool> RemoteMode{false};

void UseDirectModeTiming() {
    ReplyTimeout = kDirectReplyTimeout;
    SendGap = kDirectSendGap;
    RemoteMode = false;
}

void UseRemoteModeTiming() {
    ReplyTimeout = kRemoteReplyTimeout;
    SendGap = kRemoteSendGap;
    RemoteMode = true;
}

int ReplyTimeoutFor(int item) {
    return item == Item::LcuStatus ? kSlowReplyTimeout : ReplyTimeout.load();
}

bool Expired(TDateTime now, TDateTime from, std::int64_t limitMs) {
    // Example: with a 5000 ms limit, 5001 ms elapsed is expired and 5000 ms is not.
    return now < from || MilliSecondsFrom(now, from) > limitMs;
}
