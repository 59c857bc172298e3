/*
 * Turns received frames into delayed reply batches. Receive logs the frame, has the item handler
 * answer it, passes the replies through the frame faults and queues the survivors with a due time.
 * TakeDue first adds any requested alarm report, then releases queued batches from the front whose
 * time has come. MsUntilNext tells the caller how long it may wait.
 */
#include "sim/SimController.h"

#include <algorithm>
#include <chrono>

TSimController::TSimController(TItemHandler& handler, TFaultInjector& faults, TFrameLog& log,
                               TSteadyMs steadyMs)
    : Handler_(handler), Faults_(faults), Log_(log), SteadyMs_(std::move(steadyMs)) {}

std::int64_t TSimController::SystemSteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSimController::Receive(const TBytes& frame) {
    Log_.Received(frame);
    const std::vector<TBytes> replies = Handler_.Handle(frame);
    if (replies.empty()) return;
    std::vector<TBytes> frames = Faults_.ApplyFrameFaults(replies);
    // Fewer frames out than in means the faults dropped some, and the difference is logged as
    // their count.
    if (frames.size() < replies.size())
        Log_.Note("dropped " + std::to_string(replies.size() - frames.size()) + " reply frame(s)");
    if (frames.empty()) return;
    // The due time is the current steady time plus the configured delay: at 1000 ms with a 300 ms
    // delay, the batch is due at 1300.
    Pending_.push_back({SteadyMs_() + Faults_.Options().DelayMs, std::move(frames)});
}

std::vector<std::vector<TBytes>> TSimController::TakeDue() {
    std::vector<std::vector<TBytes>> due;
    // exchange reads and clears the flag in one step, so a request made after it stays set and is
    // raised on the next call.
    if (AlarmRequested_.exchange(false)) {
        constexpr std::uint8_t kLoopFault = 0x04;
        Log_.Note("alarm raised");
        // The alarm report is placed ahead of the queued replies and goes through neither the
        // frame faults nor the delay.
        due.push_back(Handler_.RaiseAlarm(kLoopFault));
    }
    const std::int64_t now = SteadyMs_();
    // Only the front is checked, so a batch is released only once every batch queued before it is
    // due.
    while (!Pending_.empty() && Pending_.front().DueMs <= now) {
        due.push_back(std::move(Pending_.front().Frames));
        Pending_.pop_front();
    }
    return due;
}

int TSimController::MsUntilNext(int idle) const {
    const auto due = NextDueMs();
    if (!due) return idle;
    // If the next batch is due at 1300, it is now 1250 and idle is 1000, the result is 50; an
    // overdue batch gives 0.
    return static_cast<int>(std::clamp<std::int64_t>(*due - SteadyMs_(), 0, idle));
}

std::optional<std::int64_t> TSimController::NextDueMs() const {
    if (Pending_.empty()) return std::nullopt;
    return Pending_.front().DueMs;
}
