#pragma once
// A fleet job: one command over a list of stations, worked in parallel lanes. Each lane holds
// one station at a time with a controller session and reply records of its own (not the
// window's), and keeps the rules a controller and its terminal need: one command outstanding
// per controller, the quiet time after the terminal's last write and last reply, the packets
// of a write in order (a missing acknowledgement restarts the item), a fresh time stamp right
// before each send. All jobs together keep to one program-wide cap of frames per second.
//
// Frames go out through the GPRS road to the route the store holds for the station; replies
// come back through the sender, which offers every GPRS frame to the job first (Claim): a
// lane takes a frame from its own terminal (identifier, then address and port) that answers
// its request. Everything else goes where it went before.
//
// The job runs on its own thread and tells its results by being polled (TakeResults): the
// front end never gets a call from that thread. Time is the program's clock.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "comm/FrameClaim.h"
#include "comm/Roads.h"
#include "fleet/FleetCommand.h"
#include "platform/Clock.h"
#include "stations/JobOutcome.h"
#include "stations/StoredStation.h"

enum class TFleetOutcome {
    Verified,       // a read answered; a write proven by reading it back
    Accepted,       // a write acknowledged, not proven
    Refused,        // no valid reply, data that make no write, or a read-back disproving it
    NoReply,        // no answer after the retries
    NotRegistered,  // the station's terminal has no route
    Late,           // a read answered only after its time-out (the value is given)
    Cancelled,      // the job was cancelled first
    Skipped,        // not a GPRS station, or the window's own station
};
inline constexpr TFleetOutcome kFleetOutcomes[] = {
    TFleetOutcome::Verified,  TFleetOutcome::Accepted,      TFleetOutcome::Refused,
    TFleetOutcome::NoReply,   TFleetOutcome::NotRegistered, TFleetOutcome::Late,
    TFleetOutcome::Cancelled, TFleetOutcome::Skipped,
};
// "verified", "accepted", "refused", "no reply", "not registered", "late", "cancelled",
// "skipped".
std::string FleetOutcomeName(TFleetOutcome outcome);
std::optional<TFleetOutcome> FleetOutcomeFromName(std::string_view name);
// The outcomes a write job's pause counts: the station was tried and did not answer right.
bool IsFleetFailure(TFleetOutcome outcome);

struct TFleetStation {
    int Number = 0;
    TStoredStation Stored;
};

struct TFleetResult {
    int Number = 0;
    std::string Name;
    std::string DeviceId;
    int Address = 0;
    TFleetOutcome Outcome = TFleetOutcome::Cancelled;
    int Attempts = 0;
    TDateTime Started = 0;
    TDateTime Ended = 0;
    std::string Value;    // what was read (or read back)
    std::string Payload;  // the data written, in hex
    // The last status line of the station's exchange, as the window's sender words its own
    // ("从<名称>收到了正确的<数据项>数据." ...); not kept in the job's CSV.
    std::string Status;

    bool operator==(const TFleetResult&) const = default;
};

struct TFleetSettings {
    int Lanes = 32;
    int SendGapMs = 3000;
    int ReplyTimeoutMs = 15000;
    int SlowReplyTimeoutMs = 30000;  // item 71
    // The waits before each automatic retry after a time-out; their count is the retries.
    std::vector<int> RetryDelaysMs{30000, 120000};
};

class TStation6Test;
class TStationStore;

// The station a lane talks to, set up from the stored one. It carries no route: its session
// builds bare frames, the lane sends them to the route itself.
std::unique_ptr<TStation6Test> FleetLaneStation(int number, const TStoredStation& stored);

// The cap on frames all fleet jobs together send per second (default 10); the window's own
// traffic and the registrations are not counted. Any thread.
void SetFleetRate(int framesPerSecond);
int FleetRate();

class TFleetJob : public TFrameClaimer {
public:
    // Reads a station's stored values with the route it has now.
    using TReadStation = std::function<bool(int number, TStoredStation& station)>;
    // The number of the station the window's sender works with (0: none). A lane never talks
    // to that station: it is skipped, not waited for, so that a job never stalls behind the
    // window.
    using TBusyStation = std::function<int()>;

    TFleetJob(TFleetCommand command, std::vector<TFleetStation> stations, TFleetSettings settings,
              TRoad& road, TReadStation readStation, TBusyStation busyStation = {});
    ~TFleetJob() override;
    TFleetJob(const TFleetJob&) = delete;
    TFleetJob& operator=(const TFleetJob&) = delete;

    // Hands each station's outcome to the store as it becomes known (a store that keeps
    // history writes it behind; the job never waits for it). Before Start; the store outlives
    // the job.
    void KeepOutcomesIn(TStationStore& store) { OutcomeStore_ = &store; }
    // Registers the job for received frames and starts its thread.
    void Start();
    // Starts no new station; reads in flight end "cancelled", a write whose first packet has
    // gone out is finished (every packet), and ends "accepted" when acknowledged.
    void Cancel();
    // A write job pauses (starts no new station) once more than 20 % of at least 10 finished
    // stations have failed; the front end goes on with Resume or ends with Cancel. After a
    // Resume the job does not pause again.
    bool Paused() const { return Paused_.load(); }
    void Resume();
    // Every station has its result.
    bool Finished() const { return Finished_.load(); }
    // The results finished since the last call, in the order they finished.
    std::vector<TFleetResult> TakeResults();
    // Every result so far, in the order they finished.
    std::vector<TFleetResult> Results() const;
    // Lanes waiting to send a retry after a time-out.
    int RetriesPending() const { return RetryWaits_.load(); }
    // When the last of the waits for a retry is over (0: no station waits).
    TDateTime RetriesDueAt() const { return RetriesDue_.load(); }
    // When the job sent its first frame (0: none yet).
    TDateTime FirstSentAt() const { return FirstSent_.load(); }

    bool Claim(const TRoutedFrame& frame) override;

private:
    struct TLane;
    // What Claim may look at of a lane, under ClaimLock_.
    struct TClaimKey {
        bool Active = false;
        TGprsRoute Route;
        TBytes Awaited;   // the request in flight
        TBytes TimedOut;  // the request whose time ran out, until it is sent again
        TDateTime HeardAt = 0;
    };
    struct TClaimed {
        size_t Lane;
        TBytes Frame;
    };

    void Run();
    void Step();
    void StartStations(TDateTime now);
    // Up to Settings_.Lanes stations are worked at once; a station waiting for its retry is
    // not worked, and its lane is kept (its late answer is still taken) while another starts.
    size_t LaneLimit() const;
    size_t Working() const;
    // An idle lane, or a new one.
    size_t FreeLane();
    // Sets a lane up for the station, or ends the station at once (skipped, not registered).
    void StartStation(size_t lane, const TFleetStation& station, TDateTime now);
    void Advance(size_t lane, TDateTime now);
    // Cancel in force: true when the lane is done with.
    bool HandleCancel(size_t lane);
    void TimeOut(size_t lane, TDateTime now);
    void Send(size_t lane, TDateTime now);
    void HandleFrame(size_t lane, const TBytes& frame, TDateTime now);
    void HandleAck(size_t lane, const TBytes& frame);
    void HandleData(size_t lane, const TBytes& frame, TDateTime now);
    void Finish(size_t lane, TFleetOutcome outcome, const std::string& value);
    void SetWaitingRetry(size_t lane, bool waiting);
    void PublishRetriesDue();
    // The lane's status line: its station's name before `text`, or `text` alone.
    void Tell(size_t lane, const std::string& text);
    // The lane's data of the write as sent now: the clock items carry the PC's clock of the
    // moment.
    TBytes WriteData(size_t lane, TDateTime now) const;
    // The item read: the command's, or after a write the one that proves it.
    int ReadItem(size_t lane) const;
    void Record(TFleetResult result);
    TJobOutcome OutcomeOf(const TFleetResult& result) const;
    void Publish(size_t lane);
    int ReplyTimeoutMs() const;
    bool QuietOver(size_t lane, TDateTime now);

    const TFleetCommand Command_;
    const std::vector<TFleetStation> Stations_;
    const TFleetSettings Settings_;
    TRoad& Road_;
    TReadStation ReadStation_;
    TBusyStation BusyStation_;
    TStationStore* OutcomeStore_ = nullptr;
    TDateTime Started_ = 0;

    // Job thread only. More lanes than Settings_.Lanes while stations wait for retries.
    std::vector<std::unique_ptr<TLane>> Lanes_;
    size_t Next_ = 0;  // the next station to start
    size_t Ended_ = 0;
    size_t Failed_ = 0;

    mutable std::mutex ClaimLock_;
    std::vector<TClaimKey> Keys_;
    std::deque<TClaimed> Inbox_;
    std::condition_variable Wake_;

    mutable std::mutex ResultLock_;
    std::vector<TFleetResult> All_;
    size_t Taken_ = 0;

    std::atomic<bool> Cancelled_{false};
    std::atomic<bool> Paused_{false};
    std::atomic<bool> PauseSpent_{false};
    std::atomic<bool> Finished_{false};
    std::atomic<bool> Stop_{false};
    std::atomic<bool> Running_{false};
    std::atomic<TDateTime> FirstSent_{0};
    std::atomic<int> RetryWaits_{0};
    std::atomic<TDateTime> RetriesDue_{0};
    bool Registered_ = false;
    std::thread Thread_;
};
