/*
 * Runs the history queue. Record appends entries keyed by this writer's random prefix and a
 * running number, and one thread takes them out up to 500 at a time and writes each batch through
 * WriteHistory on a connection of its own. The lock guards the queue, the counts and the flags,
 * and it is released while a batch is written. A batch whose connection was lost goes back to the
 * front of the queue and is tried again after a pause; a batch the server refused is dropped.
 */
#include "pgstore/PgHistoryWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "base/Logs.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgHistory.h"

namespace {

constexpr std::size_t kBatch = 500;
constexpr int kFirstRetryMs = 100;
constexpr int kLongestRetryMs = 2000;
// A full queue is logged at its first lost reading and then every so many.
constexpr std::uint64_t kDropLogEvery = 1000;

// 128 random bits in hex: no two writers, on whatever PC, share it.
std::string RandomKeyPrefix() {
    // Four draws, each printed as at least eight hex digits, then a dash before each entry's
    // number.
    std::random_device random;
    std::string prefix;
    char part[9];
    for (int k = 0; k < 4; ++k) {
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        prefix += part;
    }
    return prefix + "-";
}

}  // namespace

TPgHistoryWriter::TPgHistoryWriter(std::string connInfo, std::string operatorName,
                                   std::string pc, std::size_t bound)
    : ConnInfo_(std::move(connInfo)),
      Operator_(std::move(operatorName)),
      Pc_(std::move(pc)),
      Bound_(bound),
      KeyPrefix_(RandomKeyPrefix()) {
    // The zone is read here, before the writer's first local time: the writer's reads of it
    // then allocate nothing.
    tzset();
    Thread_ = std::thread([this] { Run(); });
}

TPgHistoryWriter::~TPgHistoryWriter() {
    {
        std::lock_guard lock(Lock_);
        Stop_ = true;
    }
    // Stop_ ends the loop at its next wait, and the interrupt makes a write in progress fail at
    // once; that batch goes back to the queue and is counted below among those left.
    Interrupt_.Raise();
    Wake_.notify_all();
    Thread_.join();
    // For the benchmark: what the writer did and the longest time a sender spent handing it
    // a reading.
    if (std::getenv("RTU_HISTORY_REPORT")) {
        const TStats stats = Stats();
        std::fprintf(stderr,
                     "history: recorded %llu, written %llu, dropped %llu, abandoned %llu, "
                     "refused %llu, longest RecordReading wait %.3f ms\n",
                     static_cast<unsigned long long>(stats.Recorded),
                     static_cast<unsigned long long>(stats.Written),
                     static_cast<unsigned long long>(stats.Dropped),
                     static_cast<unsigned long long>(stats.Abandoned),
                     static_cast<unsigned long long>(stats.Refused),
                     static_cast<double>(stats.LongestRecordNs) / 1e6);
    }
    if (const std::size_t left = Queue_.size())
        LogError("History", "Stop writer", std::to_string(left) + " readings queued",
                 "not written");
}

void TPgHistoryWriter::NoteLongestWait(std::int64_t ns) {
    std::int64_t longest = LongestRecordNs_.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads longest when it fails, so the loop ends once ns is no longer
    // the larger or has been stored.
    while (ns > longest &&
           !LongestRecordNs_.compare_exchange_weak(longest, ns, std::memory_order_relaxed)) {
    }
}

void TPgHistoryWriter::Record(THistoryEntry entry) {
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t dropped = 0;
    {
        std::lock_guard lock(Lock_);
        // The batch being written counts against the bound, so queued plus in flight stay at most
        // Bound_.
        if (Queue_.size() + InFlight_ >= Bound_) {
            dropped = ++Stats_.Dropped;
        } else {
            Queue_.push_back({KeyPrefix_ + std::to_string(++Sequence_), std::move(entry)});
            ++Stats_.Recorded;
        }
    }
    // Only a taken entry wakes the writer; the time measured includes waiting for the lock.
    if (dropped == 0) Wake_.notify_one();
    NoteLongestWait(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    // Logs the 1st, 1001st, 2001st... lost entry; a taken entry leaves dropped at 0, which does
    // not log.
    if (dropped % kDropLogEvery == 1)
        LogError("History", "Record reading",
                 "queue full (" + std::to_string(Bound_) + " readings)",
                 std::to_string(dropped) + " readings lost so far");
}

bool TPgHistoryWriter::Flush(int timeoutMs) {
    std::unique_lock lock(Lock_);
    // Hurry_ cuts short the writer's pause before a retry; a negative timeout only checks whether
    // everything is written.
    Hurry_ = true;
    Wake_.notify_all();
    return Written_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                             [this] { return Queue_.empty() && InFlight_ == 0; });
}

std::size_t TPgHistoryWriter::Unwritten() const {
    std::lock_guard lock(Lock_);
    return Queue_.size() + InFlight_;
}

std::size_t TPgHistoryWriter::Abandon() {
    std::size_t given = 0;
    {
        std::lock_guard lock(Lock_);
        given = Queue_.size() + InFlight_;
        Queue_.clear();
        // The batch on its way cannot be taken back: it is counted as abandoned now, and
        // DropInFlight_ tells Run not to requeue it if it fails.
        DropInFlight_ = InFlight_ > 0;
        Stats_.Abandoned += given;
    }
    if (given)
        LogError("History", "Abandon readings", std::to_string(given) + " readings", "not written");
    return given;
}

TPgHistoryWriter::TStats TPgHistoryWriter::Stats() const {
    std::lock_guard lock(Lock_);
    TStats stats = Stats_;
    stats.LongestRecordNs = LongestRecordNs_.load(std::memory_order_relaxed);
    return stats;
}

void TPgHistoryWriter::Run() {
    std::unique_ptr<TPgConnection> db;
    int retryMs = kFirstRetryMs;
    bool failing = false;
    std::unique_lock lock(Lock_);
    for (;;) {
        Wake_.wait(lock, [this] { return Stop_ || !Queue_.empty(); });
        if (Stop_) return;
        const std::size_t count = std::min(Queue_.size(), kBatch);
        // The oldest entries first; InFlight_ keeps them counted by Record's bound, Unwritten and
        // Flush while the lock is released.
        std::vector<THistoryRecord> batch(std::make_move_iterator(Queue_.begin()),
                                           std::make_move_iterator(Queue_.begin() + count));
        Queue_.erase(Queue_.begin(), Queue_.begin() + count);
        InFlight_ = count;
        Hurry_ = false;
        lock.unlock();

        bool done = false;
        std::string problem;
        try {
            // Made on this thread, on first use and after a loss, watching Interrupt_.
            if (!db) db = std::make_unique<TPgConnection>(ConnInfo_, &Interrupt_);
            WriteHistory(*db, batch, Operator_, Pc_);
            done = true;
        } catch (const std::exception& e) {
            problem = e.what();
            // A refusal by a server that is there would come again: the batch is dropped
            // rather than holding up the rest.
            if (db && db->IsOk()) {
                LogError("History", "Write readings", problem,
                         std::to_string(count) + " readings dropped");
                done = true;
            } else {
                // No connection, or a lost one: reset, so the next try connects again, and the
                // batch is kept.
                db.reset();
            }
        }
        // Logged only when failing starts and when it ends, so a long outage gives two lines.
        if (!done && !failing)
            LogError("History", "Write readings", problem,
                     "kept queued, trying again while the server is away");
        if (done && failing)
            LogError("History", "Write readings", "server back", "writing the queue");
        failing = !done;

        lock.lock();
        // Example: Abandon with 300 queued and 500 in flight adds 800; if the batch is then
        // written, Written gains 500 and Abandoned falls back to 300. A refused batch counts as
        // Refused, since problem holds its error.
        if (done) {
            (problem.empty() ? Stats_.Written : Stats_.Refused) += count;
            // Given up while on its way, it counts as what became of it after all.
            if (DropInFlight_) Stats_.Abandoned -= count;
        } else if (!DropInFlight_) {
            // Back at the front, ahead of entries recorded meanwhile, so the order is kept.
            Queue_.insert(Queue_.begin(), std::make_move_iterator(batch.begin()),
                          std::make_move_iterator(batch.end()));
        }
        InFlight_ = 0;
        DropInFlight_ = false;
        Written_.notify_all();
        if (done) {
            retryMs = kFirstRetryMs;
            continue;
        }
        // Pauses of 100, 200, 400, 800 and 1600 ms, then 2000 each time; only Stop_ or a Flush
        // ends a pause early, new entries do not.
        Wake_.wait_for(lock, std::chrono::milliseconds(retryMs),
                       [this] { return Stop_ || Hurry_; });
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
    }
}
