#pragma once
// The frame trace: every controller frame that leaves or arrives on either road, as one line.
//
// The transports call TraceFrame where the bytes cross the wire (the sender and the reader
// thread on the cable, the main thread's UDP handler and send on GPRS). They only push the
// plain frame onto a lock-free list: no lock of the program is taken, and the formatting and
// the file are the main thread's work, done in batches by FlushFrameTrace.
//
// A line: local time to the millisecond, → (sent) or ← (received), the road (the serial port,
// or "address:port:device id" of the GPRS peer), item number and name, kind P/G, packet n/i
// ("-" when the frame carries none), a mark for a frame that fails the frame check, and the
// plain frame in hex.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

// One frame as the transport saw it.
struct TTracedFrame {
    TDateTime At = 0;
    bool Outgoing = false;
    bool Gprs = false;
    // The GPRS peer ("address:port:device id"). The serial port's name is filled in by the
    // main thread, which owns the settings.
    std::string Road;
    TBytes Frame;  // plain (unscrambled)
    // The frame carries a time stamp (where its packet numbers are): decided when it is
    // pushed, so a station selected later does not change how it reads.
    bool TimeStamp = false;
};

// A finished line with what the trace panel filters on.
struct TTraceLine {
    std::string Road;
    int Address = 0;  // the controller's: destination of a sent frame, source of a received one
    int Item = -1;    // the item byte, -1 when the frame is too short to hold one
    bool Bad = false;
    std::string Text;
};

inline constexpr const char* kTraceBadMark = "[帧校验错]";

// `timeStamp`: the session's time-stamp rule, which says where the packet numbers are.
TTraceLine FormatTraceLine(const TTracedFrame& frame, bool timeStamp);

// The panel's filter: `station` (empty: any) is the controller address in decimal, the road,
// or a whole part of a GPRS road (address, address:port, port, device id); `item` (-1: any)
// is the item byte.
bool TraceLineMatches(const TTraceLine& line, const std::string& station, int item);

// The road text of a GPRS peer.
std::string GprsRoad(const std::string& address, int port, const std::string& deviceId);

// The list the transports push onto and the main thread takes from.
class TFrameTraceQueue {
public:
    ~TFrameTraceQueue();
    // Nothing is kept while tracing is off (the default).
    void SetEnabled(bool enabled) { Enabled_ = enabled; }
    // Any thread (the sender, as it sends): whether serial frames pushed from now on carry a
    // time stamp, the rule of the station the cable talks to. GPRS frames always do.
    void SetSerialTimeStamp(bool timeStamp) { SerialTimeStamp_ = timeStamp; }
    bool Enabled() const { return Enabled_.load(std::memory_order_relaxed); }
    // Any thread. `at`: when the frame crossed the wire (0: now). Beyond kMaxPending untaken
    // frames the newest are dropped and counted: a main thread that stopped taking must not
    // let the list eat the memory.
    void Push(bool outgoing, bool gprs, std::string road, TBytes frame, TDateTime at = 0);
    // Everything pushed since the last call, oldest first.
    std::vector<TTracedFrame> TakeAll();
    std::uint64_t Dropped() const { return Dropped_.load(); }
    // Frames pushed and not yet taken.
    std::int64_t Pending() const { return Pending_.load(); }

    static constexpr std::int64_t kMaxPending = 100000;

private:
    struct TNode {
        TTracedFrame Frame;
        TNode* Next = nullptr;
    };
    std::atomic<bool> Enabled_{false};
    std::atomic<bool> SerialTimeStamp_{false};
    std::atomic<TNode*> Head_{nullptr};
    std::atomic<std::int64_t> Pending_{0};
    std::atomic<std::uint64_t> Dropped_{0};
};

TFrameTraceQueue& FrameTraceQueue();

// The transports' hooks. The cable's reader and writer give the moment the frame's first
// byte crossed the wire: the reader delivers a frame only after its silence.
inline void TraceSerialFrame(bool outgoing, const TBytes& frame, TDateTime at) {
    if (FrameTraceQueue().Enabled()) FrameTraceQueue().Push(outgoing, false, {}, frame, at);
}
inline void TraceGprsFrame(bool outgoing, const std::string& address, int port,
                           const std::string& deviceId, const TBytes& frame) {
    if (FrameTraceQueue().Enabled())
        FrameTraceQueue().Push(outgoing, true, GprsRoad(address, port, deviceId), frame);
}

// Main thread: formats what was traced since the last call, appends it to the daily trace
// file when `toFile`, and returns the lines. Each frame is read with the time-stamp rule it
// was pushed with; serial frames are named by the port of the settings.
std::vector<TTraceLine> FlushFrameTrace(bool toFile);
