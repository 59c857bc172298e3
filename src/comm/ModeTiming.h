#pragma once
// How long the sender waits for a reply and how long it keeps quiet between commands: short
// on the cable, long over GPRS. Read by the sender thread, set by the main window.

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

inline constexpr int kDirectReplyTimeout = 5000;  // ms
inline constexpr int kRemoteReplyTimeout = 15000;
inline constexpr int kDirectSendGap = 0;
inline constexpr int kRemoteSendGap = 3000;
// The lamp units answer item 71 slowly: its reply is awaited this long on either road.
inline constexpr int kSlowReplyTimeout = 30000;

extern std::atomic<int> ReplyTimeout;  // ms
extern std::atomic<int> SendGap;       // ms

// The control mode the communications work in (remote: GPRS through the UDP server); set
// together with the timings when the window changes the mode.
extern std::atomic<bool> RemoteMode;
inline bool IsRemoteMode() {
    return RemoteMode.load();
}

// The time allowed for the reply to a command for `item`, in ms.
int ReplyTimeoutFor(int item);

// The time since `from` has run out: more than `limitMs` passed, or the clock reads earlier
// than `from` (it was set back, and the wait would otherwise last as long as the step back).
bool Expired(TDateTime now, TDateTime from, std::int64_t limitMs);

void UseDirectModeTiming();
void UseRemoteModeTiming();
