/*
 * Keeps six slot records in one function-local static array, reached by slot numbers 1..6. Each
 * record has separate locks for its device handle, its input lists, its output list and its write
 * listener. The reader and writer threads transfer through ReadCommPort and WriteCommPort.
 * Receivers append with DeliverInput or DeliverRoutedFrame, and QueueOutput feeds the writer and
 * wakes it through the shared TOutputWakeup. TPortThread runs a loop on its own thread, and
 * StartPortThread and StopPortThread manage one such thread held in a unique_ptr.
 */
#include "comm/CommSlots.h"

#include <array>
#include <chrono>
#include <stdexcept>

#include "base/Logs.h"
#include "platform/MainThread.h"
#include "platform/SerialDevice.h"
#include "platform/ThreadName.h"

namespace {

// The array is built on first use, so the slots exist before any caller reaches them.
std::array<TCommSlot, kSlotCount>& Slots() {
    static std::array<TCommSlot, kSlotCount> slots;
    return slots;
}

bool IsSlotNumber(int slot) {
    return slot >= 1 && slot <= kSlotCount;
}

}  // namespace

std::unique_lock<std::timed_mutex> LockSlotList(std::timed_mutex& lock) {
    return std::unique_lock(
        lock, std::chrono::system_clock::now() + std::chrono::milliseconds(kLockWaitMs));
}

TCommSlot& CommSlot(int slot) {
    if (!IsSlotNumber(slot)) throw std::out_of_range("port slot " + std::to_string(slot));
    // Slot numbers start at 1, so slot 1 is element 0.
    return Slots()[static_cast<size_t>(slot - 1)];
}

void ResetCommSlots() {
    const TDateTime now = Now();
    for (int i = 1; i <= kSlotCount; ++i) {
        CloseCommPort(i);
        TCommSlot& slot = CommSlot(i);
        {
            // Each list lock is released before the next is taken, which keeps the rule that no
            // code holds two list locks at once.
            std::lock_guard lock(slot.InputLock);
            slot.InputLines.clear();
            slot.RoutedInput.clear();
        }
        {
            std::lock_guard lock(slot.OutputLock);
            slot.OutputItems.clear();
        }
        slot.LastReceived = now;
        slot.LastWritten = now;
    }
}

void SetWriteListener(int slot, const void* owner, std::function<void(TDateTime)> listener) {
    TCommSlot& s = CommSlot(slot);
    std::lock_guard lock(s.ListenerLock);
    s.WriteListener = std::move(listener);
    s.ListenerOwner = owner;
}

void ClearWriteListener(int slot, const void* owner) {
    TCommSlot& s = CommSlot(slot);
    std::lock_guard lock(s.ListenerLock);
    // Another owner's listener has replaced this one, so it stays in place.
    if (s.ListenerOwner != owner) return;
    s.WriteListener = nullptr;
    s.ListenerOwner = nullptr;
}

void NotifyWritten(int slot, TDateTime at) {
    TCommSlot& s = CommSlot(slot);
    // The time is stored before the listener lock is taken. The listener then runs under
    // ListenerLock, so SetWriteListener and ClearWriteListener wait until it returns.
    s.LastWritten = at;
    std::lock_guard lock(s.ListenerLock);
    if (s.WriteListener) s.WriteListener(at);
}

bool OpenCommPort(int slot, const std::string& portName, int baudRate, int byteSize, int stopBits,
                  int parity) {
    if (!IsSlotNumber(slot)) return false;
    TCommSlot& commSlot = CommSlot(slot);
    // An open slot is left as it is, even when the port name or line settings differ.
    if (commSlot.IsOpen()) return true;
    SerialDevice device;
    if (!device.Open(portName, TSerialLine{baudRate, byteSize, stopBits, parity})) {
        LogError("系统", "打开端口", "COM" + std::to_string(slot), "失败");
        return false;
    }
    // The device is opened and configured outside HandleLock; only the handover of its descriptor
    // happens under the lock.
    std::lock_guard lock(commSlot.HandleLock);
    commSlot.Handle = device.Release();
    return true;
}

void CloseCommPort(int slot) {
    if (!IsSlotNumber(slot)) return;
    TCommSlot& commSlot = CommSlot(slot);
    std::lock_guard lock(commSlot.HandleLock);
    // exchange(-1) marks the slot closed in the same step that takes the old descriptor for
    // CloseSerialFd; a slot that is already closed passes -1.
    CloseSerialFd(commSlot.Handle.exchange(-1));
}

long ReadCommPort(int slot, void* buffer, size_t size) {
    TCommSlot& commSlot = CommSlot(slot);
    std::lock_guard lock(commSlot.HandleLock);
    return ReadSerial(commSlot.Handle, buffer, size);
}

long WriteCommPort(int slot, const void* bytes, size_t size) {
    TCommSlot& commSlot = CommSlot(slot);
    std::lock_guard lock(commSlot.HandleLock);
    return WriteSerial(commSlot.Handle, bytes, size);
}

void QueueOutput(int slot, const TBytes& bytes, bool atFront) {
    if (!IsSlotNumber(slot)) return;
    TCommSlot& commSlot = CommSlot(slot);
    if (!commSlot.IsOpen()) return;
    {
        std::lock_guard lock(commSlot.OutputLock);
        // The check runs before the push, so after it the list holds at most 301 items. The
        // dropped item is always the front one, even when the new item goes to the front.
        if (commSlot.OutputItems.size() > kMaxOutputItems) commSlot.OutputItems.pop_front();
        if (atFront)
            commSlot.OutputItems.push_front(bytes);
        else
            commSlot.OutputItems.push_back(bytes);
    }
    // The wakeup is raised after OutputLock is released, so a woken writer can take that lock at
    // once.
    OutputWakeup().Raise();
}

namespace {

// Both input lists go through this one function via a pointer to member, so byte units and routed
// frames follow the same lock and cap rules.
template <class TUnit>
bool Append(int slot, std::deque<TUnit> TCommSlot::*list, const TUnit& unit) {
    if (!IsSlotNumber(slot)) return false;
    TCommSlot& commSlot = CommSlot(slot);
    // The wait for the lock is limited to kLockWaitMs; when the lock stays busy, the unit is not
    // appended and false is returned rather than blocking the receiver.
    const std::unique_lock lock = LockSlotList(commSlot.InputLock);
    if (!lock.owns_lock()) return false;
    std::deque<TUnit>& units = commSlot.*list;
    units.push_back(unit);
    // The push comes first, so the list holds at most 500 units afterwards.
    if (units.size() > kMaxInputUnits) units.pop_front();
    return true;
}

}  // namespace

bool DeliverInput(int slot, const TBytes& unit) {
    return Append(slot, &TCommSlot::InputLines, unit);
}

bool DeliverRoutedFrame(int slot, const TRoutedFrame& frame) {
    return Append(slot, &TCommSlot::RoutedInput, frame);
}

int ListComPorts(std::vector<std::string>& names) {
    names = ListSerialDevices();
    return static_cast<int>(names.size());
}

void TOutputWakeup::Raise() {
    {
        std::lock_guard lock(Lock_);
        // The flag is set under Lock_ so that a Wait checking it cannot miss it; the notify
        // follows outside the lock.
        IsRaised_ = true;
    }
    Raised_.notify_all();
}

void TOutputWakeup::Clear() {
    std::lock_guard lock(Lock_);
    IsRaised_ = false;
}

void TOutputWakeup::Wait() {
    std::unique_lock lock(Lock_);
    // The predicate guards against spurious wake-ups and returns at once when the flag was raised
    // before Wait began.
    Raised_.wait(lock, [this] { return IsRaised_; });
    IsRaised_ = false;
}

TOutputWakeup& OutputWakeup() {
    static TOutputWakeup wakeup;
    return wakeup;
}

TPortThread::~TPortThread() {
    EndThread();
}

void TPortThread::EndThread() {
    Terminate();
    if (Thread_.joinable()) Thread_.join();
}

void TPortThread::Start() {
    // Running_ is set before the thread exists, so a Join or StartPortThread right after Start
    // sees the thread as running; a failed thread creation clears it again before rethrowing.
    Terminated_ = false;
    Running_ = true;
    try {
        Thread_ = std::thread(&TPortThread::Run, this);
        NameProgramThread(Thread_, Name_);
    } catch (...) {
        Running_ = false;
        throw;
    }
}

void TPortThread::Join() {
    // Join polls every millisecond and serves the main thread's messages meanwhile; it joins only
    // after Run has cleared Running_.
    while (Running()) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Thread_.joinable()) Thread_.join();
}

void TPortThread::Run() {
    try {
        Execute();
    } catch (const std::exception& error) {
        ShowError(Name_, error.what());
    }
    // Running_ is cleared whether Execute returned or threw, so a loop that ended on an error
    // reads as not running.
    Running_ = false;
}

bool StartPortThread(std::unique_ptr<TPortThread>& thread,
                     const std::function<std::unique_ptr<TPortThread>()>& make,
                     const std::string& logName) {
    // A thread whose loop ended on an error is gone in all but name.
    if (thread && !thread->Running()) StopPortThread(thread);
    if (thread) return true;
    try {
        std::unique_ptr<TPortThread> made = make();
        made->Start();
        // The pointer is set only after Start succeeded; when make or Start throws, `thread` stays
        // empty and the result is false.
        thread = std::move(made);
    } catch (...) {
        LogError("系统", "启动线程", logName, "失败");
    }
    return thread != nullptr;
}

void StopPortThread(std::unique_ptr<TPortThread>& thread) {
    if (!thread) return;
    thread->Terminate();
    thread->Join();
    thread.reset();
}
