#include "fleet/FleetJob.h"

#include <algorithm>
#include <chrono>

#include "comm/TerminalRequests.h"
#include "fleet/FleetPlans.h"
#include "platform/MainThread.h"
#include "platform/ThreadName.h"
#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "session/Rtu6Class.h"
#include "session/StationSession.h"
#include "stations/Station6Class.h"
#include "stations/StationStore.h"

namespace {

constexpr auto kPassWait = std::chrono::milliseconds(10);
// The value of a write its read-back disproves, before what was read back.
constexpr const char* kReadBackDiffers = "回读与写入不同: ";
constexpr std::int64_t kRateWindowMs = 1000;

// The program-wide pace of fleet frames: the send times within the last second.
class TFleetPace {
public:
    void SetRate(int rate) {
        std::lock_guard guard(Lock_);
        Rate_ = std::max(1, rate);
    }
    int Rate() const {
        std::lock_guard guard(Lock_);
        return Rate_;
    }
    // Takes a place for a frame about to be sent; false when the last second is full.
    bool Take(TDateTime now) {
        std::lock_guard guard(Lock_);
        // A clock set back empties the window rather than blocking for the step back.
        std::erase_if(Sent_, [now](TDateTime at) {
            return now < at || MilliSecondsFrom(now, at) >= kRateWindowMs;
        });
        if (Sent_.size() >= static_cast<size_t>(Rate_)) return false;
        Sent_.push_back(now);
        return true;
    }
    // The frame of the place taken at `taken` has left at `sent`: the second is counted from
    // then, so that no second on the wire holds more than the cap.
    void Sent(TDateTime taken, TDateTime sent) {
        std::lock_guard guard(Lock_);
        const auto place = std::find(Sent_.begin(), Sent_.end(), taken);
        if (place != Sent_.end()) *place = std::max(taken, sent);
    }

private:
    mutable std::mutex Lock_;
    int Rate_ = 10;
    std::deque<TDateTime> Sent_;
};

TFleetPace& Pace() {
    static TFleetPace pace;
    return pace;
}

// ms since `from`, the clock set back counting as long ago.
bool Passed(TDateTime now, TDateTime from, std::int64_t ms) {
    return now < from || MilliSecondsFrom(now, from) >= ms;
}

// A station's result as it starts.
TFleetResult ResultOf(const TFleetStation& station, TDateTime started) {
    TFleetResult result;
    result.Number = station.Number;
    result.Name = station.Stored.Name;
    result.DeviceId = station.Stored.PhoneNumber;
    result.Address = station.Stored.RtuAddress;
    result.Started = started;
    return result;
}

}  // namespace

std::unique_ptr<TStation6Test> FleetLaneStation(int number, const TStoredStation& stored) {
    auto station = std::make_unique<TStation6Test>();
    station->SetStationId(number);
    station->SetName(stored.Name);
    station->SetLinkKind(kLinkGprs);
    station->SetRtuAddress(1, stored.RtuAddress);
    station->SetPhoneNumber(stored.PhoneNumber);
    station->SetStreetLampMask(stored.LoopsMask);
    return station;
}

std::string FleetOutcomeName(TFleetOutcome outcome) {
    switch (outcome) {
        case TFleetOutcome::Verified:
            return "verified";
        case TFleetOutcome::Accepted:
            return "accepted";
        case TFleetOutcome::Refused:
            return "refused";
        case TFleetOutcome::NoReply:
            return "no reply";
        case TFleetOutcome::NotRegistered:
            return "not registered";
        case TFleetOutcome::Late:
            return "late";
        case TFleetOutcome::Cancelled:
            return "cancelled";
        case TFleetOutcome::Skipped:
            return "skipped";
    }
    return {};
}

std::optional<TFleetOutcome> FleetOutcomeFromName(std::string_view name) {
    for (TFleetOutcome outcome : kFleetOutcomes)
        if (FleetOutcomeName(outcome) == name) return outcome;
    return std::nullopt;
}

bool IsFleetFailure(TFleetOutcome outcome) {
    switch (outcome) {
        case TFleetOutcome::Refused:
        case TFleetOutcome::NoReply:
        case TFleetOutcome::NotRegistered:
        case TFleetOutcome::Late:
            return true;
        default:
            return false;
    }
}

void SetFleetRate(int framesPerSecond) {
    Pace().SetRate(framesPerSecond);
}

int FleetRate() {
    return Pace().Rate();
}

// One lane: the station it works now, with a session of its own.
struct TFleetJob::TLane {
    enum class TStep { Write, ReadBack, Read };

    bool Active = false;
    TFleetResult Result;
    std::unique_ptr<TStation6Test> Station;
    std::unique_ptr<TStationSession> Session;
    TGprsRoute Route;
    TStep Step = TStep::Read;
    std::vector<TBytes> Packets;  // of the write
    size_t Packet = 0;            // the packet to send, or awaited
    size_t TimedOutPacket = 0;
    TBytes Data;     // the station's data of the write (a clock is put in at each send)
    TBytes Awaited;  // the request in flight, empty when none
    TDateTime WrittenAt = 0;  // the reply's time runs from here
    // When the request of the try being answered went out: the controller read its values
    // between then and its answer, a late one too.
    TDateTime AskedAt = 0;
    TBytes TimedOut;  // the request whose time ran out
    bool WaitingRetry = false;
    TDateTime TimedOutAt = 0;
    int RetryDelayMs = 0;
    bool Late = false;
    TDateTime LastWrite = 0;
    TDateTime LastReply = 0;

    TRtu6& Rtu() const { return *Session->Rtu(1); }
};

TFleetJob::TFleetJob(TFleetCommand command, std::vector<TFleetStation> stations,
                     TFleetSettings settings, TRoad& road, TReadStation readStation,
                     TBusyStation busyStation)
    : Command_(std::move(command)),
      Stations_(std::move(stations)),
      Settings_(std::move(settings)),
      Road_(road),
      ReadStation_(std::move(readStation)),
      BusyStation_(std::move(busyStation)) {
}

TFleetJob::~TFleetJob() {
    Stop_ = true;
    Wake_.notify_all();
    // The job thread may be waiting for the main thread (a send on the GPRS road): keep
    // serving it until the thread has ended.
    while (Running_) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Thread_.joinable()) Thread_.join();
    if (Registered_) RemoveFrameClaimer(this);
}

void TFleetJob::Start() {
    Started_ = Now();
    AddFrameClaimer(this);
    Registered_ = true;
    Running_ = true;
    Thread_ = std::thread(&TFleetJob::Run, this);
    NameProgramThread(Thread_, "fleet");
}

void TFleetJob::Cancel() {
    Cancelled_ = true;
    Wake_.notify_all();
}

void TFleetJob::Resume() {
    PauseSpent_ = true;
    Paused_ = false;
    Wake_.notify_all();
}

std::vector<TFleetResult> TFleetJob::TakeResults() {
    std::lock_guard guard(ResultLock_);
    std::vector<TFleetResult> fresh(All_.begin() + static_cast<std::ptrdiff_t>(Taken_), All_.end());
    Taken_ = All_.size();
    return fresh;
}

std::vector<TFleetResult> TFleetJob::Results() const {
    std::lock_guard guard(ResultLock_);
    return All_;
}

bool TFleetJob::Claim(const TRoutedFrame& received) {
    std::lock_guard guard(ClaimLock_);
    for (size_t k = 0; k < Keys_.size(); ++k) {
        TClaimKey& key = Keys_[k];
        // The terminal first (its identifier, then where it sends from), then the request.
        if (!key.Active || key.Route.DeviceId != received.Route.DeviceId) continue;
        if (key.Route.Address != received.Route.Address || key.Route.Port != received.Route.Port)
            continue;
        key.HeardAt = Now();
        // A damaged frame is left to the window's report of it.
        if (!TRtu6::CheckCrc(received.Frame)) return false;
        const auto answers = [&received](const TBytes& request) {
            return !request.empty() && TRtu6::ReplyMatchesRequest(request, received.Frame);
        };
        if (!answers(key.Awaited) && !answers(key.TimedOut)) return false;
        Inbox_.push_back({k, received.Frame});
        Wake_.notify_all();
        return true;
    }
    return false;
}

void TFleetJob::Run() {
    while (!Stop_) {
        Step();
        if (Finished_) break;
        std::unique_lock lock(ClaimLock_);
        Wake_.wait_for(lock, kPassWait, [this] { return !Inbox_.empty() || Stop_.load(); });
    }
    // Nothing is claimed for a job that has ended, and it holds no terminal.
    {
        std::lock_guard guard(ClaimLock_);
        for (TClaimKey& key : Keys_) key = TClaimKey();
    }
    for (const auto& lane : Lanes_) TerminalRequests().ReleaseAll(lane.get());
    Running_ = false;
}

void TFleetJob::Step() {
    std::deque<TClaimed> inbox;
    {
        std::lock_guard guard(ClaimLock_);
        inbox.swap(Inbox_);
    }
    for (const TClaimed& claimed : inbox) HandleFrame(claimed.Lane, claimed.Frame, Now());
    for (size_t lane = 0; lane < Lanes_.size(); ++lane)
        if (Lanes_[lane]->Active) Advance(lane, Now());
    StartStations(Now());
    PublishRetriesDue();
    if (Ended_ == Stations_.size()) Finished_ = true;
}

void TFleetJob::StartStations(TDateTime now) {
    if (Cancelled_) {
        // The stations not started end at once.
        for (; Next_ < Stations_.size(); ++Next_) {
            TFleetResult result = ResultOf(Stations_[Next_], now);
            result.Outcome = TFleetOutcome::Cancelled;
            result.Status = "批量作业已取消.";
            result.Ended = now;
            Record(result);
        }
        return;
    }
    // A station that ends at once (skipped, not registered) leaves its lane free at once.
    while (Next_ < Stations_.size() && !Paused_ && Working() < LaneLimit())
        StartStation(FreeLane(), Stations_[Next_++], now);
}

size_t TFleetJob::LaneLimit() const {
    return static_cast<size_t>(std::max(1, Settings_.Lanes));
}

size_t TFleetJob::Working() const {
    return static_cast<size_t>(std::count_if(Lanes_.begin(), Lanes_.end(), [](const auto& lane) {
        return lane->Active && !lane->WaitingRetry;
    }));
}

size_t TFleetJob::FreeLane() {
    for (size_t index = 0; index < Lanes_.size(); ++index)
        if (!Lanes_[index]->Active) return index;
    Lanes_.push_back(std::make_unique<TLane>());
    std::lock_guard guard(ClaimLock_);
    Keys_.resize(Lanes_.size());
    return Lanes_.size() - 1;
}

void TFleetJob::StartStation(size_t index, const TFleetStation& station, TDateTime now) {
    TLane& lane = *Lanes_[index];
    // The session goes before the station it refers to.
    lane.Session.reset();
    lane = TLane();
    lane.Result = ResultOf(station, now);
    TFleetResult& result = lane.Result;
    lane.Active = true;

    if (station.Stored.LinkKind != kLinkGprs)
        return Finish(index, TFleetOutcome::Skipped, "不是GPRS控制柜");
    if (BusyStation_ && BusyStation_() == station.Number)
        return Finish(index, TFleetOutcome::Skipped, "主窗口正在使用该控制柜");
    TStoredStation stored;
    if (!ReadStation_ || !ReadStation_(station.Number, stored))
        return Finish(index, TFleetOutcome::Skipped, "该控制柜已被删除");
    if (stored.IpAddress.empty() || stored.IpPort <= 0) {
        lane.Result.Status = result.Name + "的GPRS终端尚未注册.";
        return Finish(index, TFleetOutcome::NotRegistered, "");
    }

    lane.Route = {stored.IpAddress, stored.IpPort, stored.PhoneNumber};
    lane.Station = FleetLaneStation(station.Number, stored);
    lane.Session = std::make_unique<TStationSession>(*lane.Station);
    result.Attempts = 1;
    if (Command_.Write) {
        lane.Data = Command_.Data;
        if (Command_.Plans) {
            // Each station its own lists, for its own street-lamp loops.
            std::string error;
            const std::optional<TBytes> payload = FleetPlansPayload(*Command_.Plans, stored, error);
            if (!payload) return Finish(index, TFleetOutcome::Refused, error);
            lane.Data = *payload;
        }
        const TBytes data = WriteData(index, now);
        const std::string problem = FleetWriteProblem(Command_.Item, data);
        if (!problem.empty()) return Finish(index, TFleetOutcome::Refused, problem);
        const int n = lane.Rtu().BuildWriteFrames(Command_.Item, data, lane.Packets);
        if (n == 0 || n > Frame::kMaxPackets)
            return Finish(index, TFleetOutcome::Refused, "数据无法写入");
        lane.Step = TLane::TStep::Write;
    } else {
        lane.Step = TLane::TStep::Read;
    }
    Publish(index);
}

void TFleetJob::Advance(size_t index, TDateTime now) {
    TLane& lane = *Lanes_[index];
    if (Cancelled_ && HandleCancel(index)) return;
    if (!lane.Awaited.empty()) {
        if (!Passed(now, lane.WrittenAt, ReplyTimeoutMs())) return;
        TimeOut(index, now);
        if (!lane.Active) return;
    }
    if (lane.WaitingRetry) {
        if (!Passed(now, lane.TimedOutAt, lane.RetryDelayMs)) return;
        // A station back from its wait is worked again before a new one starts (the lanes
        // are looked at before new stations are started).
        if (Working() >= LaneLimit()) return;
        SetWaitingRetry(index, false);
        lane.TimedOut.clear();
        ++lane.Result.Attempts;
        // The terminal may have registered anew meanwhile: the retry goes where it is now.
        TStoredStation stored;
        if (ReadStation_ && ReadStation_(lane.Result.Number, stored) && !stored.IpAddress.empty() &&
            stored.IpPort > 0)
            lane.Route = {stored.IpAddress, stored.IpPort, stored.PhoneNumber};
        Publish(index);
    }
    if (!QuietOver(index, now)) return;
    // The window's sender may have a request outstanding at the same controller.
    if (!TerminalRequests().Take(lane.Route, &lane, IncMilliSecond(now, ReplyTimeoutMs()))) return;
    if (!Pace().Take(now)) return;
    Send(index, now);
}

bool TFleetJob::HandleCancel(size_t index) {
    TLane& lane = *Lanes_[index];
    switch (lane.Step) {
        case TLane::TStep::Read:
            lane.Result.Status = "批量作业已取消.";
            Finish(index, TFleetOutcome::Cancelled, "");
            return true;
        case TLane::TStep::ReadBack:
            // The write was acknowledged; it is not proven.
            lane.Result.Status = "批量作业已取消, 写入的数据未回读.";
            Finish(index, TFleetOutcome::Accepted, "");
            return true;
        case TLane::TStep::Write:
            // A write under way is not cut: its packets keep going.
            if (lane.Packet > 0 || !lane.Awaited.empty()) return false;
            lane.Result.Status = "批量作业已取消.";
            Finish(index, TFleetOutcome::Cancelled, "");
            return true;
    }
    return false;
}

void TFleetJob::TimeOut(size_t index, TDateTime now) {
    TLane& lane = *Lanes_[index];
    lane.TimedOut = lane.Awaited;
    lane.TimedOutPacket = lane.Packet;
    lane.Awaited.clear();
    // A missing acknowledgement restarts the whole item.
    lane.Packet = 0;
    TerminalRequests().Release(lane.Route, &lane);
    const size_t retry = static_cast<size_t>(lane.Result.Attempts - 1);
    if (retry < Settings_.RetryDelaysMs.size()) {
        SetWaitingRetry(index, true);
        lane.TimedOutAt = now;
        lane.RetryDelayMs = Settings_.RetryDelaysMs[retry];
        Tell(index, "没有回答, " + std::to_string(lane.RetryDelayMs / 1000) + "秒后重试.");
        Publish(index);
        return;
    }
    Tell(index, "没有回答.");
    Finish(index,
           lane.Step == TLane::TStep::ReadBack ? TFleetOutcome::Accepted : TFleetOutcome::NoReply,
           "");
}

bool TFleetJob::QuietOver(size_t index, TDateTime now) {
    TLane& lane = *Lanes_[index];
    TDateTime heard = 0;
    {
        std::lock_guard guard(ClaimLock_);
        heard = Keys_[index].HeardAt;
    }
    const int gap = Settings_.SendGapMs;
    const auto quietSince = [now, gap](TDateTime at) { return at == 0 || Passed(now, at, gap); };
    return quietSince(lane.LastWrite) && quietSince(lane.LastReply) && quietSince(heard);
}

void TFleetJob::Send(size_t index, TDateTime now) {
    TLane& lane = *Lanes_[index];
    TRtu6& rtu = lane.Rtu();
    const bool write = lane.Step == TLane::TStep::Write;
    if (write && lane.Packet == 0) {
        // The write starts (again): the clock it carries is the PC's of now.
        rtu.BuildWriteFrames(Command_.Item, WriteData(index, now), lane.Packets);
    }
    // The time stamp is taken right before the send.
    const TBytes frame = write ? rtu.RefreshTimeStamp(Command_.Item, lane.Packets[lane.Packet])
                               : rtu.BuildReadFrame(ReadItem(index), {});
    if (write) {
        // The payload kept is what the packets carry as sent: a clock write's own clock is
        // made at the send, without the weekday.
        lane.Packets[lane.Packet] = frame;
        TBytes sent;
        for (const TBytes& packet : lane.Packets) sent += rtu.PayloadOf(packet);
        lane.Result.Payload = BytesToHexText(sent, false);
    }
    lane.Awaited = frame;
    lane.Result.Status = "已向" + lane.Result.Name + "发送" + (write ? "写入" : "读取") +
                         TRtu6::ItemName(write ? Command_.Item : ReadItem(index)) + "数据的命令.";
    Publish(index);
    // The reply's time runs from the moment the frame is handed to the road (a reply may be
    // back before the road returns); the quiet time and the rate from when it has left.
    lane.WrittenAt = Now();
    lane.AskedAt = lane.WrittenAt;
    // A failed send is told by the missing reply: the time-out and the retries handle it.
    Road_.Send(lane.Route, frame, rtu.ProtocolKind);
    const TDateTime written = Now();
    Pace().Sent(now, written);
    lane.LastWrite = written;
    TDateTime none = 0;
    FirstSent_.compare_exchange_strong(none, written);
}

void TFleetJob::HandleFrame(size_t index, const TBytes& frame, TDateTime now) {
    TLane& lane = *Lanes_[index];
    if (!lane.Active) return;
    const bool current = !lane.Awaited.empty() && TRtu6::ReplyMatchesRequest(lane.Awaited, frame);
    const bool late = !current && lane.WaitingRetry && !lane.TimedOut.empty() &&
                      TRtu6::ReplyMatchesRequest(lane.TimedOut, frame);
    if (!current && !late) return;
    lane.LastReply = now;
    if (late) {
        // The answer to the request whose time ran out: it stands, and no retry goes out.
        lane.Late = true;
        SetWaitingRetry(index, false);
        lane.Awaited = lane.TimedOut;
        lane.Packet = lane.TimedOutPacket;
        // The packets that follow get their own time; the answer is timed from its request.
        lane.WrittenAt = now;
        lane.TimedOut.clear();
    }
    if (lane.Step == TLane::TStep::Write) {
        HandleAck(index, frame);
    } else {
        HandleData(index, frame, now);
    }
    if (!lane.Active) return;
    // Answered: the controller is free for others, except between the packets of a write.
    if (lane.Awaited.empty() && (lane.Step != TLane::TStep::Write || lane.Packet == 0))
        TerminalRequests().Release(lane.Route, &lane);
    Publish(index);
}

void TFleetJob::HandleAck(size_t index, const TBytes& frame) {
    TLane& lane = *Lanes_[index];
    int n = 0, i = 0;
    // The acknowledgement of another packet is no acknowledgement of this one: the time-out
    // restarts the item.
    if (!lane.Rtu().GetPacketNumbers(frame, n, i) || static_cast<size_t>(i) != lane.Packet + 1)
        return;
    lane.Awaited.clear();
    lane.Result.Status = "从" + lane.Result.Name + "收到了写入" + TRtu6::ItemName(Command_.Item) +
                         "数据成功的回应.";
    if (++lane.Packet < lane.Packets.size()) return;
    lane.Step = TLane::TStep::ReadBack;
    lane.Late = false;
}

void TFleetJob::HandleData(size_t index, const TBytes& frame, TDateTime now) {
    TLane& lane = *Lanes_[index];
    TRtu6& rtu = lane.Rtu();
    bool parsed = false;
    try {
        parsed = rtu.ParseReply(frame);
    } catch (...) {
        parsed = false;
    }
    if (!parsed) {
        lane.Result.Status = "从" + lane.Result.Name + "收到了错误的数据.";
        return Finish(index, TFleetOutcome::Refused, BytesToHexText(rtu.PayloadOf(frame), false));
    }
    if (!rtu.IsLastPacket(frame)) return;  // more packets follow
    lane.Awaited.clear();
    lane.Result.Status = "从" + lane.Result.Name + "收到了" + (lane.Late ? "迟到的" : "正确的") +
                         TRtu6::ItemName(ReadItem(index)) + "数据.";
    int n = 0, i = 0;
    rtu.GetPacketNumbers(frame, n, i);
    const TBytes data = rtu.PayloadOf(n > 1 ? rtu.PendingPackets : frame);
    // The controller read its clock somewhere between the request and the answer: its
    // difference from the PC is taken at the middle of that time.
    const TDateTime middle = lane.AskedAt + (now - lane.AskedAt) / 2;
    const std::string value = ReadValue(Command_, data, middle, lane.Station.get());
    if (lane.Step == TLane::TStep::Read)
        return Finish(index, lane.Late ? TFleetOutcome::Late : TFleetOutcome::Verified, value);
    const TBytes written = Command_.SetClock ? TBytes() : lane.Data;
    if (ProvesWrite(Command_, written, data, now, lane.AskedAt))
        return Finish(index, TFleetOutcome::Verified, value);
    // The controller holds something else than was written: the write failed.
    lane.Result.Status = "从" + lane.Result.Name + "回读的" + TRtu6::ItemName(ReadItem(index)) +
                         "数据与写入的不同.";
    Finish(index, TFleetOutcome::Refused, kReadBackDiffers + value);
}

void TFleetJob::Finish(size_t index, TFleetOutcome outcome, const std::string& value) {
    TLane& lane = *Lanes_[index];
    SetWaitingRetry(index, false);
    lane.Result.Outcome = outcome;
    lane.Result.Value = value;
    // A station that ends before anything is sent says why.
    if (lane.Result.Status.empty() && !value.empty()) lane.Result.Status = value + ", 未发送.";
    lane.Result.Ended = Now();
    lane.Active = false;
    TerminalRequests().Release(lane.Route, &lane);
    {
        std::lock_guard guard(ClaimLock_);
        Keys_[index] = TClaimKey();
    }
    Record(lane.Result);
    lane.Session.reset();
    lane.Station.reset();
}

void TFleetJob::Tell(size_t index, const std::string& text) {
    Lanes_[index]->Result.Status = Lanes_[index]->Result.Name + text;
}

void TFleetJob::SetWaitingRetry(size_t index, bool waiting) {
    TLane& lane = *Lanes_[index];
    if (lane.WaitingRetry != waiting) RetryWaits_ += waiting ? 1 : -1;
    lane.WaitingRetry = waiting;
}

void TFleetJob::PublishRetriesDue() {
    TDateTime due = 0;
    for (const auto& lane : Lanes_)
        if (lane->Active && lane->WaitingRetry)
            due = std::max(due, IncMilliSecond(lane->TimedOutAt, lane->RetryDelayMs));
    RetriesDue_ = due;
}

TBytes TFleetJob::WriteData(size_t index, TDateTime now) const {
    return FleetWriteData(Command_, Lanes_[index]->Data, now);
}

TJobOutcome TFleetJob::OutcomeOf(const TFleetResult& result) const {
    TJobOutcome outcome;
    outcome.JobStarted = Started_;
    outcome.Command = Command_.Name;
    outcome.Station = result.Number;
    outcome.Name = result.Name;
    outcome.DeviceId = result.DeviceId;
    outcome.Address = result.Address;
    outcome.Outcome = FleetOutcomeName(result.Outcome);
    outcome.Attempts = result.Attempts;
    outcome.Started = result.Started;
    outcome.Ended = result.Ended;
    outcome.Value = result.Value;
    outcome.Payload = result.Payload;
    return outcome;
}

void TFleetJob::Record(TFleetResult result) {
    ++Ended_;
    if (IsFleetFailure(result.Outcome)) ++Failed_;
    if (OutcomeStore_) OutcomeStore_->RecordJobOutcome(OutcomeOf(result));
    {
        std::lock_guard guard(ResultLock_);
        All_.push_back(std::move(result));
    }
    // A write going wrong at many stations stops for a look before it goes on.
    if (Command_.Write && !PauseSpent_ && !Cancelled_ && Ended_ >= 10 && Failed_ * 5 > Ended_)
        Paused_ = true;
}

void TFleetJob::Publish(size_t index) {
    const TLane& lane = *Lanes_[index];
    std::lock_guard guard(ClaimLock_);
    TClaimKey& key = Keys_[index];
    const TDateTime heard = key.Active && key.Route == lane.Route ? key.HeardAt : 0;
    key.Active = lane.Active;
    key.Route = lane.Route;
    key.Awaited = lane.Awaited;
    key.TimedOut = lane.TimedOut;
    key.HeardAt = heard;
}

int TFleetJob::ReadItem(size_t index) const {
    return Lanes_[index]->Step == TLane::TStep::ReadBack ? ReadBackItem(Command_) : Command_.Item;
}

int TFleetJob::ReplyTimeoutMs() const {
    return Command_.Item == Item::LcuStatus ? Settings_.SlowReplyTimeoutMs
                                            : Settings_.ReplyTimeoutMs;
}
