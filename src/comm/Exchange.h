#pragma once
// One controller's request in flight, as the sender keeps it: the command last handed to the
// road, when, for which station, whether a reply is awaited, and whether its bytes have left
// the PC. A controller answers one command at a time, so nothing new is sent while a reply is
// awaited. The sender thread drives it; the writer thread only marks the write; the flags and
// times may be read from any thread.

#include <atomic>
#include <string>

#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

class TExchange {
public:
    explicit TExchange(TDateTime now = Now()) { Reset(now); }
    TExchange(const TExchange&) = delete;
    TExchange& operator=(const TExchange&) = delete;

    // A new command handed to the road at `now` for the station `station` (shown as `name`);
    // the write is not done yet.
    void Begin(const TBytes& command, int station, const std::string& name, bool awaitReply,
               TDateTime now);
    // The reply is awaited after all (the cable answers every command).
    void AwaitReply() { Awaiting_ = true; }
    // The command's bytes have left (the writer, or the GPRS road at once).
    void MarkWritten(TDateTime at);
    // The reply came, the wait ran out, or the sender gave up.
    void EndWait() { Awaiting_ = false; }
    // Nothing in flight, times `now`.
    void Reset(TDateTime now);
    // The clock went back: times after `now` move to `dayBack`, so that no wait lasts a day.
    void PullBackTimes(TDateTime now, TDateTime dayBack);

    bool Awaiting() const { return Awaiting_.load(); }
    bool WriteDone() const { return WriteDone_.load(); }
    TDateTime SentAt() const { return SentAt_.load(); }
    TDateTime WrittenAt() const { return WrittenAt_.load(); }
    // Sender thread only.
    const TBytes& Command() const { return Command_; }
    int Station() const { return Station_; }
    const std::string& StationName() const { return StationName_; }

private:
    std::atomic<bool> Awaiting_{false};
    std::atomic<bool> WriteDone_{false};
    std::atomic<TDateTime> SentAt_{0};
    std::atomic<TDateTime> WrittenAt_{0};
    TBytes Command_;
    int Station_ = 0;
    std::string StationName_;
};
