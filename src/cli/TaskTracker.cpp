/*
 * Moves each posted task through two first-in-first-out lists under one mutex. Posted appends to
 * the queue. StatusLine moves the first queued task whose caption plus ".." equals the line onto
 * the on-the-way list, stamped with its time. Ended, DataItem, Expire and Abandon then take tasks
 * off as results. Removals from the on-the-way list go oldest first among the tasks that fit.
 */
#include "cli/TaskTracker.h"

void TTaskTracker::Posted(const TPostedTask& task) {
    std::lock_guard lock(Lock_);
    Queued_.push_back(task);
}

void TTaskTracker::StatusLine(const std::string& line, TDateTime now) {
    std::lock_guard lock(Lock_);
    for (auto it = Queued_.begin(); it != Queued_.end(); ++it) {
        // A task with the caption "Read clock" is put on its way only by the exact line "Read
        // clock.."; a line matching no queued task changes nothing, and of two tasks with one
        // caption the older goes first.
        if (it->Caption + ".." != line) continue;
        OnTheWay_.push_back({*it, now});
        Queued_.erase(it);
        return;
    }
}

// Each public caller already holds Lock_, so End does not lock again.
template <class TFits>
std::optional<TTaskResult> TTaskTracker::End(TFits fits, TTaskResult::TOutcome outcome,
                                             const std::string& line) {
    for (auto it = OnTheWay_.begin(); it != OnTheWay_.end(); ++it) {
        if (!fits(it->Task)) continue;
        TTaskResult result{it->Task, outcome, line};
        OnTheWay_.erase(it);
        return result;
    }
    return std::nullopt;
}

std::optional<TTaskResult> TTaskTracker::Ended(const TTaskOutcome& outcome) {
    using TOutcome = TTaskResult::TOutcome;
    std::lock_guard lock(Lock_);
    // Any outcome other than Accepted ends the oldest task on its way, whatever its kind or item.
    if (outcome.Kind != TOutcome::Accepted)
        return End([](const TPostedTask&) { return true; }, outcome.Kind, outcome.Line);
    // An accepted read stays on its way until DataItem sees its item, so nothing ends here.
    if (!outcome.IsWrite) return std::nullopt;
    return End([&](const TPostedTask& t) { return t.IsWrite && t.Item == outcome.Item; },
               TOutcome::Accepted, outcome.Line);
}

std::optional<TTaskResult> TTaskTracker::DataItem(int item) {
    std::lock_guard lock(Lock_);
    // The empty line marks a result ended by data rather than by a sender line.
    return End([item](const TPostedTask& t) { return !t.IsWrite && t.Item == item; },
               TTaskResult::TOutcome::Accepted, "");
}

std::vector<TTaskResult> TTaskTracker::Expire(TDateTime now, int timeoutMs) {
    std::lock_guard lock(Lock_);
    std::vector<TTaskResult> expired;
    // The list is in the order the tasks got under way, so the scan stops at the first task still
    // within the timeout; with timeoutMs 5000, a task 6000 ms old expires, while one 4000 ms old
    // and every task after it stay.
    while (!OnTheWay_.empty() && MilliSecondsFrom(now, OnTheWay_.front().SentAt) > timeoutMs) {
        expired.push_back({OnTheWay_.front().Task, TTaskResult::TOutcome::NoReply, kNoReplyLine});
        OnTheWay_.pop_front();
    }
    return expired;
}

std::vector<TTaskResult> TTaskTracker::Abandon() {
    std::lock_guard lock(Lock_);
    std::vector<TTaskResult> open;
    // Tasks on their way come first with NoReply and kNoReplyLine; queued tasks were never sent
    // and get NotSent with an empty line.
    for (const TInFlight& task : OnTheWay_)
        open.push_back({task.Task, TTaskResult::TOutcome::NoReply, kNoReplyLine});
    for (const TPostedTask& task : Queued_)
        open.push_back({task, TTaskResult::TOutcome::NotSent, ""});
    OnTheWay_.clear();
    Queued_.clear();
    return open;
}

bool TTaskTracker::Idle() const {
    std::lock_guard lock(Lock_);
    return Queued_.empty() && OnTheWay_.empty();
}
