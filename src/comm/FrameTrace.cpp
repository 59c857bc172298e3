/*
 * Turns raw frames into trace lines and collects frames from any thread in a lock-free stack. Push
 * adds a node with a compare-and-swap. TakeAll detaches the whole stack and reverses it into push
 * order. FlushFrameTrace formats the taken frames, naming serial frames after the configured port,
 * and can append them to the trace file. FormatTraceLine reads the address, item and kind from
 * fixed byte offsets, and TraceLineMatches filters the formatted lines by item and station.
 */
#include "comm/FrameTrace.h"

#include <algorithm>

#include "base/Logs.h"
#include "base/Settings.h"
#include "protocol/Catalogue.h"
#include "protocol/Frame.h"

namespace {

// The program's sessions all use one-byte controller addresses on the receive path.
constexpr int kExtra = Frame::kOneByteAddress;
constexpr size_t kItemOffset = 5;
constexpr size_t kSourceOffset = 1;
constexpr size_t kDestinationOffset = 2;
constexpr size_t kKindOffset = 3;

// 0 past the end: a damaged frame may be short.
std::uint8_t ByteOrZero(const TBytes& frame, size_t offset) {
    return offset < frame.size() ? ByteAt(frame, offset) : 0;
}

std::string KindText(const TBytes& frame) {
    const std::uint8_t kind = ByteOrZero(frame, kKindOffset);
    // Only the write and read kinds print as their own character; any other byte, or a frame too
    // short to hold one, prints "?".
    if (kind == Frame::kWriteKind || kind == Frame::kReadKind) return std::string(1, char(kind));
    return "?";
}

// A read request carries no packet numbers; every other frame does.
std::string PacketText(const TTracedFrame& traced, bool timeStamp) {
    const bool readRequest =
        traced.Outgoing && ByteOrZero(traced.Frame, kKindOffset) == Frame::kReadKind;
    int n = 0;
    int i = 0;
    // When the packet numbers cannot be read, the column shows "-", the same as for a read
    // request.
    if (readRequest || !Frame::GetPacketNumbers(traced.Frame, kExtra, timeStamp, n, i)) return "-";
    return std::to_string(n) + "/" + std::to_string(i);
}

}  // namespace

TTraceLine FormatTraceLine(const TTracedFrame& traced, bool timeStamp) {
    const TBytes& frame = traced.Frame;
    TTraceLine line;
    line.Road = traced.Road;
    // An outgoing frame is named by its destination, an incoming one by its source.
    line.Address = ByteOrZero(frame, traced.Outgoing ? kDestinationOffset : kSourceOffset);
    // -1 marks a frame too short to hold an item byte; it prints as "-" followed by
    // kUnknownItemName.
    line.Item = frame.size() > kItemOffset ? ByteOrZero(frame, kItemOffset) : -1;
    // A frame counts as bad when it does not parse as a frame or when its CRC fails.
    line.Bad = Frame::ReplyItem(frame, kExtra) == Frame::kNotAFrame || !Frame::CheckCrc(frame);
    std::string text = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", traced.At);
    text += traced.Outgoing ? " → " : " ← ";
    text += traced.Road + " ";
    text += line.Item < 0 ? std::string("- ") + kUnknownItemName
                          : std::to_string(line.Item) + " " + CatalogueName(line.Item);
    text += " " + KindText(frame) + " " + PacketText(traced, timeStamp);
    if (line.Bad) text += std::string(" ") + kTraceBadMark;
    text += " " + BytesToHexText(frame);
    line.Text = std::move(text);
    return line;
}

bool TraceLineMatches(const TTraceLine& line, const std::string& station, int item) {
    // A negative item matches every item; an empty station matches every road.
    if (item >= 0 && line.Item != item) return false;
    if (station.empty() || station == line.Road || station == std::to_string(line.Address))
        return true;
    // A whole part of a GPRS road: the address, address:port, the port or the device id.
    const std::string& road = line.Road;
    return road.starts_with(station + ":") || road.ends_with(":" + station) ||
           road.find(":" + station + ":") != std::string::npos;
}

std::string GprsRoad(const std::string& address, int port, const std::string& deviceId) {
    return address + ":" + std::to_string(port) + ":" + deviceId;
}

TFrameTraceQueue::~TFrameTraceQueue() {
    // Taking every pending frame frees the nodes still on the stack.
    TakeAll();
}

void TFrameTraceQueue::Push(bool outgoing, bool gprs, std::string road, TBytes frame,
                            TDateTime at) {
    if (!Enabled()) return;
    // The count is reserved before the push and given back when it exceeds kMaxPending, so
    // concurrent pushers cannot pass the limit together; a frame turned away is only counted in
    // Dropped_.
    if (Pending_.fetch_add(1) >= kMaxPending) {
        Pending_.fetch_sub(1);
        ++Dropped_;
        return;
    }
    // A time of 0 means the frame is stamped with the time of the push.
    if (at == 0) at = Now();
    // GPRS frames are always treated as time-stamped; serial frames follow the setting.
    const bool timeStamp = gprs || SerialTimeStamp_.load();
    auto* node =
        new TNode{{at, outgoing, gprs, std::move(road), std::move(frame), timeStamp}, nullptr};
    // On a failed exchange, compare_exchange_weak reloads the current head into node->Next and the
    // loop retries. The release store makes the node's contents visible to the acquire exchange in
    // TakeAll.
    node->Next = Head_.load(std::memory_order_relaxed);
    while (!Head_.compare_exchange_weak(node->Next, node, std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
}

std::vector<TTracedFrame> TFrameTraceQueue::TakeAll() {
    // The whole list at once: no node is ever taken alone, so a pusher never sees a node
    // come back (no ABA).
    TNode* node = Head_.exchange(nullptr, std::memory_order_acquire);
    std::vector<TTracedFrame> frames;
    while (node != nullptr) {
        frames.push_back(std::move(node->Frame));
        TNode* next = node->Next;
        delete node;
        node = next;
    }
    Pending_.fetch_sub(static_cast<std::int64_t>(frames.size()));
    // The stack yields frames newest first; reversing them gives the order they were pushed.
    std::reverse(frames.begin(), frames.end());
    return frames;
}

TFrameTraceQueue& FrameTraceQueue() {
    static TFrameTraceQueue queue;
    return queue;
}

std::vector<TTraceLine> FlushFrameTrace(bool toFile) {
    std::vector<TTracedFrame> frames = FrameTraceQueue().TakeAll();
    if (frames.empty()) return {};
    const std::string portName = Settings().PortName;
    std::vector<TTraceLine> lines;
    lines.reserve(frames.size());
    std::vector<std::pair<double, std::string>> fileLines;
    for (TTracedFrame& frame : frames) {
        // Serial frames are named after the port in the settings at flush time, not at push time.
        if (!frame.Gprs) frame.Road = portName;
        lines.push_back(FormatTraceLine(frame, frame.TimeStamp));
        // The file gets each line together with its frame's time.
        if (toFile) fileLines.emplace_back(frame.At, lines.back().Text);
    }
    if (toFile) AppendTraceLines(fileLines);
    return lines;
}
