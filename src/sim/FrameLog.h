#pragma once
// One line on the error stream for each frame received and sent, for the trainer watching a
// session and for the logs of the end-to-end tests:
//
//   2025-03-05 10:00:00.123 RX 回路状态 FA 00 05 47 03 71 ...
//
// A terminal among many names itself after the time ("2025-... 13800000001 RX ..."), and
// one whose lines are not wanted writes none. The frame is shown plain (unscrambled). Lines
// are written whole, under a lock. Frames are counted, and handed to the journal when one is
// kept, whether lines are written or not.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "protocol/ByteUtils.h"

class TJournal;

class TFrameLog {
public:
    explicit TFrameLog(std::ostream& out) : Out_(&out) {}
    // `who` goes before each line's text; a null `out` writes nothing.
    TFrameLog(std::ostream* out, std::string who) : Out_(out), Who_(std::move(who)) {}

    // Every frame from now on also goes to `journal` (not owned), as the terminal `deviceId`
    // on a link with or without time stamps.
    void KeepJournal(TJournal* journal, std::string deviceId, bool timeStamp);

    void Received(const TBytes& frame);
    void Sent(const TBytes& frame);
    // Anything else worth a line (registration, a probe, a fault at work).
    void Note(const std::string& text);

    std::uint64_t FramesIn() const { return FramesIn_.load(std::memory_order_relaxed); }
    std::uint64_t FramesOut() const { return FramesOut_.load(std::memory_order_relaxed); }

private:
    void Frame(const char* direction, const TBytes& frame, bool received);
    void Write(const std::string& text);

    std::ostream* Out_;
    std::string Who_;
    TJournal* Journal_ = nullptr;
    std::string DeviceId_;
    bool TimeStamp_ = false;
    std::atomic<std::uint64_t> FramesIn_{0}, FramesOut_{0};
    std::mutex Lock_;
};
