#include "comm/WriterThrd.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "comm/FrameTrace.h"
#include "protocol/WireScrambling.h"

namespace {

std::unique_ptr<TPortThread>& WriterRef() {
    static std::unique_ptr<TPortThread> writer;
    return writer;
}

}  // namespace

TthrdWriter::TthrdWriter() : TPortThread("Writer") {}

TthrdWriter::~TthrdWriter() {
    Terminate();
    Resume();
    EndThread();
}

void TthrdWriter::Resume() {
    OutputWakeup().Raise();
}

void TthrdWriter::Execute() {
    // A day back: the sender's quiet time after the last write is over at once.
    const TDateTime longAgo = IncMilliSecond(Now(), -kMilliSecondsPerDay);
    for (int slot = 1; slot <= kSlotCount; ++slot) CommSlot(slot).LastWritten = longAgo;
    while (!Terminated()) {
        // Output queued from here on keeps the writer awake after this cycle.
        OutputWakeup().Clear();
        int idleVisits = 0;
        for (int slot = 1; slot <= kSlotCount && !Terminated(); ++slot) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kWriterVisitSleepMs));
            if (!CommSlot(slot).IsOpen()) continue;
            if (!VisitSlot(slot)) ++idleVisits;
        }
        // Closed slots are not idle visits: with only slot 1 open the writer keeps polling.
        if (idleVisits == kSlotCount && !Terminated()) {
            Suspended_ = true;
            OutputWakeup().Wait();
            Suspended_ = false;
        }
    }
}

bool TthrdWriter::VisitSlot(int slot) {
    if (!TakeNextItem(slot)) return false;
    TSlotState& state = State(slot);
    state.Count = 0;
    const long n = WriteCommPort(slot, state.Buffer.data(), state.Length);
    if (n < 0) return true;  // the device failed: the item is lost
    state.Count = static_cast<size_t>(n);
    if (state.Count > 0 && !state.Continues) TraceWritten(slot);
    FinishWrite(slot);
    return true;
}

void TthrdWriter::TraceWritten(int slot) {
    if (!FrameTraceQueue().Enabled()) return;
    const TSlotState& state = State(slot);
    TraceSerialFrame(true, UnscrambleSent(TBytes(state.Buffer.data(), state.Length)), Now());
}

bool TthrdWriter::TakeNextItem(int slot) {
    TCommSlot& commSlot = CommSlot(slot);
    TSlotState& state = State(slot);
    state.Length = 0;
    const std::unique_lock lock = LockSlotList(commSlot.OutputLock);
    if (!lock.owns_lock()) return false;
    std::deque<TBytes>& items = commSlot.OutputItems;
    while (!items.empty() && items.front().empty()) items.pop_front();
    if (items.empty()) return false;
    // Frames are far shorter than the buffer; a longer item goes out in buffer-sized pieces,
    // its rest staying first in the list for the next visit.
    TBytes& item = items.front();
    state.Length = std::min(item.size(), state.Buffer.size());
    std::copy_n(item.data(), state.Length, state.Buffer.data());
    state.Continues = state.NextContinues;
    state.NextContinues = state.Length < item.size();
    if (state.NextContinues)
        item.erase(0, state.Length);
    else
        items.pop_front();
    return true;
}

void TthrdWriter::FinishWrite(int slot) {
    TSlotState& state = State(slot);
    const TBytes unwritten(state.Buffer.data() + state.Count, state.Length - state.Count);
    if (state.Count == 0) {
        WriteStalled(slot, unwritten);
        return;
    }
    if (!unwritten.empty()) {
        QueueOutput(slot, unwritten, true);
        state.NextContinues = true;
    }
    NotifyWritten(slot, Now());
    // Last: whoever sees the stall over sees the write done as well.
    state.StalledItem.clear();
    state.Stalled = false;
}

void TthrdWriter::WriteStalled(int slot, const TBytes& item) {
    TSlotState& state = State(slot);
    const TDateTime now = Now();
    // The same item again (nothing came before it in the list): its time-out runs on.
    if (state.StalledItem != item) {
        state.StalledItem = item;
        state.StalledUntil = IncMilliSecond(
            now, kWriteTimeOutMs + kWriteTimeOutPerByteMs * static_cast<std::int64_t>(item.size()));
    }
    if (now < state.StalledUntil) {
        // The device takes nothing now (its buffer is full, the line is stopped): the item
        // waits for the next visit, and the write has not happened yet.
        QueueOutput(slot, item, true);
        state.NextContinues = state.Continues;
        state.Stalled = true;
        return;
    }
    state.StalledItem.clear();
    state.Stalled = false;
}

bool StartWriter() {
    return StartPortThread(
        WriterRef(), [] { return std::make_unique<TthrdWriter>(); }, "写端口线程");
}

void StopWriter() {
    if (WriterRef()) {
        WriterRef()->Terminate();
        TthrdWriter::Resume();
    }
    StopPortThread(WriterRef());
}

bool WriterRunning() {
    return WriterRef() && WriterRef()->Running();
}

TthrdWriter* Writer() {
    return static_cast<TthrdWriter*>(WriterRef().get());
}
