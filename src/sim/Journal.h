#pragma once
// The frame journal: one JSON line for every controller frame a terminal received or sent,
// so that a test or a benchmark can check from outside how the PC paced its requests.
//
//   {"time": 1765600212.041, "device_id": "13800000001", "address": 1, "dir": "rx",
//    "item": 113, "packet": 0, "packets": 0, "write": false}
//
// time is Unix seconds with milliseconds; device_id the terminal's (empty on a serial line);
// address the controller address the frame carries (its destination when received, its
// source when sent); packet and packets the frame's packet number and count (0 and 0 for a
// read request, which carries none); write whether it is a write or its acknowledgement.
// Registrations and probes are no controller frames and are not journalled. Lines are
// written whole and flushed at once, so the file can be read while the simulator runs.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "protocol/ByteUtils.h"

struct TJournalEntry {
    double UnixTime = 0;
    std::string DeviceId;
    int Address = 0;
    bool Received = false;
    int Item = 0;
    int Packet = 0;
    int Packets = 0;
    bool Write = false;
};

class TJournal {
public:
    // Opens `path` for appending; raises std::runtime_error when it cannot.
    explicit TJournal(const std::string& path);
    ~TJournal();
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;

    void Write(const TJournalEntry& entry);

    // The entry for a plain frame received or sent now on a link with or without time stamps.
    static TJournalEntry EntryOf(const TBytes& frame, bool received, bool timeStamp,
                                 const std::string& deviceId);
    // The line, without its line break.
    static std::string Line(const TJournalEntry& entry);

private:
    std::FILE* File_ = nullptr;
    std::mutex Lock_;
};
