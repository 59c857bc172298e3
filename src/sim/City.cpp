/*
 * Builds the simulated city from a plan and drives it from one thread. The plan derives each
 * terminal's device ID, address, state file, fault seed and jitter seed from its index alone, so
 * the station list and the running terminals agree. One epoll instance watches every terminal's
 * socket, tagged by index, and an eventfd under the wake tag. Run waits no longer than the next
 * timer, the next summary or a second. Serving a terminal always reschedules it, and Queued_ lets
 * ServeDueTimers skip the stale entries the timer heap keeps.
 */
#include "sim/City.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/Clock.h"
#include "sim/Journal.h"
#include "stations/StationBase.h"

namespace {

constexpr int kIdWidth = 11;
constexpr int kNameDigits = 4;
constexpr int kGroupSize = 100;
constexpr int kMaxWaitMs = 1000;
constexpr std::int64_t kSummaryMs = 60000;
constexpr int kSpareFiles = 64;  // journal, state files, standard streams, epoll, eventfd
// Terminal tags are indices counted from 0, so this tag stays apart from them for any city smaller
// than it.
const std::uint32_t kWakeTag = 0xFFFFFFFF;

// Far-apart seeds for neighbouring indices (the golden ratio's 64-bit multiple).
constexpr std::uint64_t kSeedStep = 0x9E3779B97F4A7C15ULL;

// A 64-bit mix (splitmix64's finaliser), so that jitter seeds share nothing with fault seeds.
std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A thousand sockets are more than the usual soft limit of open files allows.
void RaiseFileLimit(rlim_t need) {
    rlimit limit{};
    // A failed query, or a soft limit already high enough, leaves the limit as it is.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= need) return;
    // Only the soft limit is raised: 1,000 terminals need 1,064 files, so a finite hard limit of
    // 1,024 throws here.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < need)
        throw std::runtime_error("the open-file limit (" + std::to_string(limit.rlim_max) +
                                 ") is too low for " + std::to_string(need) + " files");
    limit.rlim_cur = need;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw std::runtime_error(std::string("cannot raise the open-file limit: ") +
                                 std::strerror(errno));
}

[[noreturn]] void RaiseErrno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

// ---- The plan ----

TCityPlan TCityPlan::Of(const TSimOptions& o) {
    TCityPlan plan;
    plan.Terminals = o.Terminals;
    plan.FirstDeviceId = o.FirstDeviceId;
    plan.FirstAddress = o.FirstAddress;
    plan.LastAddress = o.LastAddress;
    plan.StateDir = o.StateFile;
    plan.Host = o.UdpHost;
    plan.Port = o.UdpPort;
    plan.SpreadSec = o.SpreadSec;
    plan.RegisterEverySec = o.RegisterEverySec;
    plan.Faults = o.Faults;
    plan.FrameLines = o.Log || o.Terminals == 1;
    return plan;
}

std::string TCityPlan::DeviceId(int k) const {
    // The first ID is read as a number, so k = 2 on "13800000001" gives "13800000003", padded with
    // leading zeros back to 11 digits.
    return PadLeft(std::to_string(std::stoull(FirstDeviceId) + static_cast<unsigned>(k)), kIdWidth,
                   '0');
}

int TCityPlan::Address(int k) const {
    // Addresses repeat through the range: with 1..10, terminals 0 and 10 both get 1 and terminal
    // 12 gets 3.
    return FirstAddress + k % (LastAddress - FirstAddress + 1);
}

std::string TCityPlan::StateFile(int k) const {
    return StateDir.empty() ? std::string() : StateDir + "/" + DeviceId(k) + ".json";
}

TFaultOptions TCityPlan::FaultsOf(int k) const {
    TFaultOptions faults = Faults;
    faults.Seed = Faults.Seed + kSeedStep * static_cast<std::uint64_t>(k);
    return faults;
}

std::uint64_t TCityPlan::JitterSeed(int k) const {
    return Mix(Mix(Faults.Seed) ^ static_cast<std::uint64_t>(k));
}

TSimState TCityPlan::InitialState(int k) const {
    TSimState state = TSimState::Defaults(Now());
    if (!StateDir.empty()) {
        // When Load gives no value, the fresh defaults made at Now() stay.
        if (auto loaded = TStateFile(StateFile(k)).Load(state)) state = *loaded;
    }
    state.Address = Address(k);
    return state;
}

TStoredStation TCityPlan::Station(int k, const TSimState& state) const {
    // Numbers get at least four digits, and more when the city's size has more: 12,000 terminals
    // give five, so terminal 0 is numbered "00001".
    const int digits = std::max<int>(kNameDigits, std::to_string(Terminals).size());
    TStoredStation station;
    station.Name = "模拟控制柜" + PadLeft(std::to_string(k + 1), digits, '0');
    station.LinkKind = kLinkGprs;
    station.RtuAddress = state.Address;
    station.PhoneNumber = DeviceId(k);
    station.LoopsMask = state.LcuLoops;
    // Indices 0..99 fall in district 1 and index 100 in district 2.
    station.Group = "模拟片区" + std::to_string(k / kGroupSize + 1);
    return station;
}

std::vector<TStoredStation> CityStations(const TCityPlan& plan) {
    std::vector<TStoredStation> stations;
    for (int k = 0; k < plan.Terminals; ++k)
        stations.push_back(plan.Station(k, plan.InitialState(k)));
    return stations;
}

// ---- A terminal ----

TSimTerminal::TSimTerminal(const TCityPlan& plan, int index, const std::string& host,
                           std::ostream* frameLines, TFrameLog& cityLog, TJournal* journal)
    : Index_(index),
      State_(plan.InitialState(index)),
      File_(plan.StateFile(index)),
      CityLog_(cityLog),
      Handler_(State_, true, [this] { Save(); }),
      Faults_(plan.FaultsOf(index)),
      Log_(frameLines, plan.DeviceId(index)),
      Controller_(Handler_, Faults_, Log_, TSimController::SystemSteadyMs),
      Road_(host, plan.Port, plan.DeviceId(index), plan.RegisterEverySec, Controller_) {
    // Frames go to the journal under the road's device ID with time stamps, matching the handler,
    // which was made for a time-stamped link.
    Log_.KeepJournal(journal, Road_.DeviceId(), true);
    // The start state is written at once, so a terminal's file exists with its range address
    // before any write arrives.
    Save();
}

void TSimTerminal::Save() {
    if (File_.Path().empty()) return;
    // A failed save is reported and swallowed, so the item handler that called it still returns
    // its reply.
    try {
        File_.Save(State_);
    } catch (const std::exception& e) {
        // Not only in the terminal's own lines, which are mostly off.
        CityLog_.Note(Road_.DeviceId() + ": " + e.what());
    }
}

// ---- The city ----

TCity::TCity(const TCityPlan& plan, std::ostream& log, TJournal* journal)
    : Plan_(plan), Log_(&log, "") {
    // One file per terminal socket plus the spare ones, raised before any socket is opened.
    RaiseFileLimit(static_cast<rlim_t>(plan.Terminals) + kSpareFiles);
    std::ostream* lines = plan.FrameLines ? &log : nullptr;
    std::string host = plan.Host;
    for (int k = 0; k < plan.Terminals; ++k) {
        Terminals_.push_back(std::make_unique<TSimTerminal>(plan, k, host, lines, Log_, journal));
        // After the first terminal, each is given the host the first one resolved rather than the
        // plan's.
        host = Terminals_.front()->Road().Host();  // found once, not a thousand times
    }
    Queued_.assign(Terminals_.size(), 0);
    Epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (Epoll_ < 0) RaiseErrno("epoll");
    WakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const auto watch = [this](int fd, std::uint32_t tag) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = tag;
        return ::epoll_ctl(Epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
    };
    // An eventfd failure leaves WakeFd_ negative and stops the watching before any socket is
    // added, with errno still that of eventfd.
    bool watching = WakeFd_ >= 0 && watch(WakeFd_, kWakeTag);
    for (int k = 0; watching && k < Size(); ++k)
        watching = watch(Terminal(k).Road().Fd(), static_cast<std::uint32_t>(k));
    if (!watching) {
        // A constructor that throws gets no destructor call, so both descriptors are closed here;
        // errno is saved around the closes so that the message names the first failure.
        const int error = errno;
        ::close(Epoll_);
        if (WakeFd_ >= 0) ::close(WakeFd_);
        errno = error;
        RaiseErrno("cannot watch the terminals' sockets");
    }
}

TCity::~TCity() {
    ::close(Epoll_);
    ::close(WakeFd_);
}

std::vector<TStoredStation> TCity::Stations() const {
    std::vector<TStoredStation> stations;
    for (const auto& terminal : Terminals_)
        stations.push_back(Plan_.Station(terminal->Index(), terminal->State()));
    return stations;
}

void TCity::Wake() {
    const std::uint64_t one = 1;
    // The descriptor is non-blocking, so a wake never stalls the caller; each write adds to the
    // counter that TakeWake reads.
    if (::write(WakeFd_, &one, sizeof one) < 0) {
        // Full only when a wake is already waiting.
    }
}

void TCity::RequestAlarm() {
    // The flag is set before the wake, so the pass that reads the eventfd finds it.
    AlarmWanted_ = true;
    Wake();
}

void TCity::Schedule(int k) {
    const auto due = Terminal(k).Road().NextDueMs();
    std::int64_t& queued = Queued_[static_cast<size_t>(k)];
    // Nothing is queued when the road has nothing due, or when a time no later than the new one is
    // already waiting; a later due is queued when that earlier timer is served and Serve
    // reschedules.
    if (!due || (queued != 0 && queued <= *due)) return;
    queued = *due;
    // A replaced entry stays in the heap: queuing 3,000 over a queued 5,000 leaves both, and the
    // 5,000 entry is skipped when it pops because Queued_ no longer holds it.
    Timers_.push({*due, k});
}

void TCity::Serve(int k) {
    Terminal(k).Road().Serve();
    Schedule(k);
}

void TCity::ServeDueTimers() {
    // Read once, so timers that Serve queues for this time or earlier are served in the same pass.
    const std::int64_t now = TSimController::SystemSteadyMs();
    while (!Timers_.empty() && Timers_.top().first <= now) {
        const auto [at, k] = Timers_.top();
        Timers_.pop();
        std::int64_t& queued = Queued_[static_cast<size_t>(k)];
        if (queued != at) continue;  // replaced by an earlier one, already served
        queued = 0;
        Serve(k);
    }
}

void TCity::TakeWake() {
    // Reading resets the eventfd's counter, so all wakes since the last pass are taken at once.
    std::uint64_t count = 0;
    if (::read(WakeFd_, &count, sizeof count) < 0) {
        // Nothing waited: another pass took it.
    }
    // exchange clears the flag as it reads it, so several requests before one pass raise one
    // alarm.
    if (!AlarmWanted_.exchange(false) || Terminals_.empty()) return;
    const int k = NextAlarm_;
    // Alarms go round the terminals in turn: in a city of 3, the fourth request falls on terminal
    // 0 again.
    NextAlarm_ = (NextAlarm_ + 1) % Size();
    Terminal(k).Controller().RequestAlarm();
    Serve(k);
}

void TCity::WriteSummary() {
    std::uint64_t registrations = 0, in = 0, out = 0, failures = 0;
    for (const auto& terminal : Terminals_) {
        registrations += terminal->Road().Registrations();
        in += terminal->Log().FramesIn();
        out += terminal->Log().FramesOut();
        failures += terminal->Road().SendFailures();
    }
    // The terminals' own lines, which would tell of a failed send, are mostly off.
    const std::string failed =
        failures > SendFailures_
            ? ", " + std::to_string(failures - SendFailures_) + " datagrams not sent"
            : "";
    Log_.Note("last minute: " + std::to_string(registrations - Registrations_) +
              " registrations, " + std::to_string(in - FramesIn_) + " frames in, " +
              std::to_string(out - FramesOut_) + " frames out" + failed + " (" +
              std::to_string(Size()) + " terminals)");
    Registrations_ = registrations;
    FramesIn_ = in;
    FramesOut_ = out;
    SendFailures_ = failures;
}

void TCity::Run(const std::atomic<bool>& stop) {
    const std::int64_t start = TSimController::SystemSteadyMs();
    const std::int64_t spreadMs = Plan_.SpreadSec * 1000LL;
    for (int k = 0; k < Size(); ++k) {
        // First registrations are spread evenly: with 10 s and 1,000 terminals, terminal 500
        // starts at start + 5,000 ms.
        Terminal(k).Road().PlanRegistrations(start + spreadMs * k / Size(), Plan_.JitterSeed(k));
        Schedule(k);
    }
    Log_.Note(std::to_string(Size()) + " terminals " + Plan_.DeviceId(0) + ".." +
              Plan_.DeviceId(Size() - 1) + " at addresses " + std::to_string(Plan_.FirstAddress) +
              ".." + std::to_string(Plan_.LastAddress) + " registering with " +
              Terminal(0).Road().Host() + ":" + std::to_string(Plan_.Port) + " over " +
              std::to_string(Plan_.SpreadSec) + " s");
    std::int64_t nextSummary = start + kSummaryMs;
    // At most 64 events per pass; epoll reports any ready sockets left over again on the next
    // wait.
    std::array<epoll_event, 64> events{};
    while (!stop.load()) {
        const std::int64_t now = TSimController::SystemSteadyMs();
        // The wait is clamped to 0 when a timer or the summary is already past, so due work never
        // waits for a datagram.
        std::int64_t wait = std::min<std::int64_t>(kMaxWaitMs, nextSummary - now);
        if (!Timers_.empty()) wait = std::min(wait, Timers_.top().first - now);
        const int n = ::epoll_wait(Epoll_, events.data(), static_cast<int>(events.size()),
                                   static_cast<int>(std::max<std::int64_t>(wait, 0)));
        // A failed wait, such as one cut short by a signal, gives a negative n and no events; the
        // pass goes on to the timers and the stop flag.
        for (int e = 0; e < n; ++e) {
            const std::uint32_t tag = events[static_cast<size_t>(e)].data.u32;
            if (tag == kWakeTag) {
                TakeWake();
                continue;
            }
            const int k = static_cast<int>(tag);
            // Datagrams are taken before Serve, so the terminal answers them and is rescheduled on
            // its new due time.
            Terminal(k).Road().TakeDatagrams();
            Serve(k);
        }
        ServeDueTimers();
        if (const std::int64_t after = TSimController::SystemSteadyMs(); after >= nextSummary) {
            WriteSummary();
            nextSummary = after + kSummaryMs;
        }
    }
}
