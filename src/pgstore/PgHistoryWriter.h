#pragma once
// The database store's readings and fleet jobs' outcomes on their way to the server: a
// bounded queue that the sessions and the jobs fill without ever waiting for the server, and
// a thread with a connection of its own that writes it out in batches. While the server
// cannot be reached the queue is kept and the writer tries again, waiting longer each time up
// to a few seconds; an entry that finds the queue full is counted and logged, and lost. Each
// entry gets an identity of its own when recorded, so a batch written again after the answer
// to its COMMIT was lost adds no row twice. Stopping the writer cuts short its wait for a
// server that does not answer.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "pgstore/PgConnection.h"
#include "pgstore/PgHistory.h"

class TPgHistoryWriter {
public:
    static constexpr std::size_t kQueueBound = 10000;

    struct TStats {
        std::uint64_t Recorded = 0;  // taken into the queue
        std::uint64_t Written = 0;
        std::uint64_t Dropped = 0;         // found the queue full
        std::uint64_t Abandoned = 0;       // given up by Abandon
        std::uint64_t Refused = 0;         // in a batch the server refused
        std::int64_t LongestRecordNs = 0;  // the longest time a caller spent in Record

        // Every entry that will never be written, for whatever reason.
        std::uint64_t NotWritten() const { return Dropped + Abandoned + Refused; }
    };

    // `pc`: the PC the job outcomes are recorded as run on.
    TPgHistoryWriter(std::string connInfo, std::string operatorName, std::string pc,
                     std::size_t bound = kQueueBound);
    // Stops the writer; what is still queued is not written (Flush first).
    ~TPgHistoryWriter();
    TPgHistoryWriter(const TPgHistoryWriter&) = delete;
    TPgHistoryWriter& operator=(const TPgHistoryWriter&) = delete;

    // Any thread; never waits for the server.
    void Record(THistoryEntry entry);
    // Waits until everything recorded so far is written, at most `timeoutMs`; false when some
    // is still unwritten.
    bool Flush(int timeoutMs);
    // The readings not yet written (queued or in the batch being written).
    std::size_t Unwritten() const;
    // Gives up the unwritten readings (logged); how many.
    std::size_t Abandon();
    TStats Stats() const;

private:
    void Run();
    void NoteLongestWait(std::int64_t ns);

    const std::string ConnInfo_;
    const std::string Operator_;
    const std::string Pc_;
    const std::size_t Bound_;
    const std::string KeyPrefix_;  // this writer's, unique among all writers
    TPgInterrupt Interrupt_;       // raised when the writer stops

    mutable std::mutex Lock_;
    std::condition_variable Wake_;     // the writer: work, a flush or the end
    std::condition_variable Written_;  // the flushers: a batch is done
    std::deque<THistoryRecord> Queue_;
    std::uint64_t Sequence_ = 0;  // the last entry's number after KeyPrefix_
    std::size_t InFlight_ = 0;
    bool DropInFlight_ = false;  // Abandon came while the batch was on its way
    bool Hurry_ = false;         // a flush cuts the writer's wait before the next attempt short
    bool Stop_ = false;
    TStats Stats_;
    std::atomic<std::int64_t> LongestRecordNs_{0};

    std::thread Thread_;  // last: started once the rest is in place
};
