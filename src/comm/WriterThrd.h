#pragma once
// The writer thread of the serial road: drains each open slot's output list onto its port,
// one item per visit, and suspends itself while every slot is open and has nothing to write.

#include <array>
#include <atomic>
#include <cstddef>

#include "comm/CommSlots.h"

inline constexpr size_t kWriteBufferSize = 4097;
inline constexpr int kWriterVisitSleepMs = 100;
// A write the device takes nothing of for 10 s plus 10 ms a byte fails and is not retried: the
// sender has long reported the command failed, so it must not reach the controller later.
inline constexpr int kWriteTimeOutMs = 10000;
inline constexpr int kWriteTimeOutPerByteMs = 10;

class TthrdWriter : public TPortThread {
public:
    TthrdWriter();
    ~TthrdWriter() override;

    // Waiting for QueueOutput (tests, the stop).
    bool Suspended() const { return Suspended_.load(); }
    // The slot's device took nothing of the item now first in its list (tests).
    bool Stalled(int slot) const { return SlotState(slot).Stalled.load(); }
    // Wakes a suspended writer (the stop does this before it waits).
    static void Resume();

private:
    struct TSlotState {
        std::array<char, kWriteBufferSize> Buffer{};
        size_t Length = 0;  // of the item in the buffer
        size_t Count = 0;   // written by the last write
        // The item the device took nothing of, waiting first in the list until its write
        // time-out; empty when the last write got bytes out.
        TBytes StalledItem;
        TDateTime StalledUntil = 0;
        std::atomic<bool> Stalled{false};
        // The item in the buffer is the rest of one whose first bytes went out before (it
        // is traced once, when its first bytes cross the wire); and so is the next one.
        bool Continues = false;
        bool NextContinues = false;
    };

    void Execute() override;
    // One visit of an open slot; false when it had nothing to write.
    bool VisitSlot(int slot);
    bool TakeNextItem(int slot);
    void FinishWrite(int slot);
    // The frame trace's "→" line, stamped as the item's first bytes were written.
    void TraceWritten(int slot);
    // A write the device took nothing of: waits first in the list, or fails after its time-out.
    void WriteStalled(int slot, const TBytes& item);
    TSlotState& State(int slot) { return Slots_[static_cast<size_t>(slot - 1)]; }
    const TSlotState& SlotState(int slot) const { return Slots_.at(static_cast<size_t>(slot - 1)); }

    // Six buffers of 4097 bytes, part of the object: nothing is allocated per write.
    std::array<TSlotState, kSlotCount> Slots_;
    std::atomic<bool> Suspended_{false};
};

// Main thread. True when the writer runs (started now or before).
bool StartWriter();
void StopWriter();
bool WriterRunning();
// The writer in force, or nullptr (tests).
TthrdWriter* Writer();
