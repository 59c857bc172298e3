/*
 * Turns plain controller frames into journal entries and appends them to a file as JSON lines.
 * EntryOf reads the address, item, kind and packet numbers at fixed offsets, reading 0 wherever a
 * frame is too short. Line formats an entry, and Write appends it and flushes under a mutex. The
 * constructor opens the file and the destructor closes it, so a TJournal exists only with an open
 * file.
 */
#include "sim/Journal.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "protocol/Frame.h"

namespace {

constexpr size_t kItemAt = 5;

double UnixNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

// A byte of a frame that may be cut short; 0 past its end.
int At(const TBytes& frame, size_t offset) {
    return offset < frame.size() ? ByteAt(frame, offset) : 0;
}

// Device identifiers are digits; anything else is dropped rather than escaped.
std::string Digits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

}  // namespace

TJournal::TJournal(const std::string& path) : File_(std::fopen(path.c_str(), "ae")) {
    if (File_ == nullptr)
        throw std::runtime_error("cannot open the journal " + path + ": " + std::strerror(errno));
}

TJournal::~TJournal() {
    std::fclose(File_);
}

void TJournal::Write(const TJournalEntry& entry) {
    const std::string line = Line(entry) + '\n';
    // The line is built before the lock is taken, so only the write and the flush are serialized,
    // and lines from concurrent callers never interleave.
    std::lock_guard<std::mutex> lock(Lock_);
    std::fwrite(line.data(), 1, line.size(), File_);
    std::fflush(File_);
}

TJournalEntry TJournal::EntryOf(const TBytes& frame, bool received, bool timeStamp,
                                const std::string& deviceId) {
    TJournalEntry entry;
    entry.UnixTime = UnixNow();
    entry.DeviceId = deviceId;
    entry.Received = received;
    // A received frame carries its destination at offset 2, while a sent frame carries its source
    // at offset 1.
    entry.Address = At(frame, received ? 2 : 1);
    entry.Item = At(frame, kItemAt);
    entry.Write = At(frame, 3) == Frame::kWriteKind;
    // A read request carries no packet numbers; every other frame has them after the stamp.
    if (received && !entry.Write) return entry;
    // Packet numbers follow the item byte and any time stamp: without a stamp at is 6, and the
    // frame must then have at least 10 bytes, the two packet bytes plus two after them; otherwise
    // both stay 0.
    const size_t at = kItemAt + 1 + (timeStamp ? Frame::kTimeStampSize : 0);
    if (frame.size() >= at + 2 + 2) {
        entry.Packets = At(frame, at);
        entry.Packet = At(frame, at + 1);
    }
    return entry;
}

std::string TJournal::Line(const TJournalEntry& e) {
    char time[32];
    // Three decimals keep the milliseconds of the Unix time.
    std::snprintf(time, sizeof time, "%.3f", e.UnixTime);
    // Only the device identifier comes from outside, and since Digits leaves nothing but digits,
    // no JSON escaping is needed.
    return std::string("{\"time\": ") + time + ", \"device_id\": \"" + Digits(e.DeviceId) +
           "\", \"address\": " + std::to_string(e.Address) + ", \"dir\": \"" +
           (e.Received ? "rx" : "tx") + "\", \"item\": " + std::to_string(e.Item) +
           ", \"packet\": " + std::to_string(e.Packet) +
           ", \"packets\": " + std::to_string(e.Packets) +
           ", \"write\": " + (e.Write ? "true" : "false") + "}";
}
