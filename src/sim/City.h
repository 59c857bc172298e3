#pragma once
// A city of simulated GPRS terminals in one process. Each terminal has its own UDP socket (so
// its own source port, as terminals behind a carrier's NAT have), its own device ID, its own
// controller with its own state and fault choices, and registers on its own schedule. One
// thread serves them all: it waits on every socket at once and keeps a timer queue of the
// registrations and delayed replies that fall due, so an idle city costs next to nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <queue>
#include <string>
#include <vector>

#include "sim/FaultInjector.h"
#include "sim/FrameLog.h"
#include "sim/ItemHandler.h"
#include "sim/SimController.h"
#include "sim/SimOptions.h"
#include "sim/SimState.h"
#include "sim/UdpRoad.h"
#include "stations/udiTest.h"

class TJournal;

// What the city is made of; terminal k (from 0) is the k-th of everything.
struct TCityPlan {
    int Terminals = 1;
    std::string FirstDeviceId = "13800000001";
    int FirstAddress = 1, LastAddress = 10;
    std::string StateDir;  // empty: the states live in memory only
    std::string Host;      // the PC's UDP server
    int Port = 0;
    int SpreadSec = 10;  // the first registrations spread evenly over this time
    int RegisterEverySec = 60;
    TFaultOptions Faults;     // for every terminal, each drawing from its own seed
    bool FrameLines = false;  // every terminal logs its frames

    static TCityPlan Of(const TSimOptions& options);

    // 11 digits, counting up from the first.
    std::string DeviceId(int k) const;
    // Repeating over the address range.
    int Address(int k) const;
    // The terminal's state file, named after its device ID; empty without a folder.
    std::string StateFile(int k) const;
    // The fault options of terminal k: the city's, with a seed of its own from the city's seed
    // and its index (terminal 0 keeps the city's seed).
    TFaultOptions FaultsOf(int k) const;
    // Seeds the terminal's registration jitter, apart from its fault choices.
    std::uint64_t JitterSeed(int k) const;
    // The terminal's state at start: its file's when there is one, else a fresh controller's;
    // the address always from the range.
    TSimState InitialState(int k) const;
    // Its entry in the PC's station list: "模拟控制柜0001", a GPRS station with the terminal's
    // address and device ID and the controller's street-lamp loops, grouped a hundred to a
    // district ("模拟片区1").
    TStoredStation Station(int k, const TSimState& state) const;
};

// The station list of the city as its terminals would start (states read from their files).
std::vector<TStoredStation> CityStations(const TCityPlan& plan);

// One terminal of the city with its controller.
class TSimTerminal {
public:
    // Raises std::runtime_error when its socket cannot be opened. `frameLines` null: no lines.
    TSimTerminal(const TCityPlan& plan, int index, const std::string& host,
                 std::ostream* frameLines, TFrameLog& cityLog, TJournal* journal);

    int Index() const { return Index_; }
    const TSimState& State() const { return State_; }
    TSimController& Controller() { return Controller_; }
    TFrameLog& Log() { return Log_; }
    TUdpRoad& Road() { return Road_; }

private:
    void Save();

    int Index_;
    TSimState State_;
    TStateFile File_;
    TFrameLog& CityLog_;
    TItemHandler Handler_;
    TFaultInjector Faults_;
    TFrameLog Log_;
    TSimController Controller_;
    TUdpRoad Road_;
};

class TCity {
public:
    // Makes the terminals and opens their sockets (raising the open-file limit when a large
    // city needs it); raises std::runtime_error when that fails. The city's own lines (the
    // minute's summary) and, when the plan wants them, the terminals' frame lines go to `log`;
    // every frame goes to `journal` when one is given.
    TCity(const TCityPlan& plan, std::ostream& log, TJournal* journal);
    ~TCity();
    TCity(const TCity&) = delete;
    TCity& operator=(const TCity&) = delete;

    int Size() const { return static_cast<int>(Terminals_.size()); }
    TSimTerminal& Terminal(int k) { return *Terminals_[static_cast<size_t>(k)]; }
    std::vector<TStoredStation> Stations() const;

    // Registers every terminal on its schedule and serves them all until `stop` is set (seen
    // at once after Wake, and at least once a second without).
    void Run(const std::atomic<bool>& stop);
    // Both safe from a signal handler and from another thread.
    void Wake();
    // The next terminal in turn raises a loop-fault alarm and reports it.
    void RequestAlarm();

private:
    using TTimer = std::pair<std::int64_t, int>;  // due time, terminal

    // Puts terminal k's next due time in the timer queue unless an earlier wake is queued.
    void Schedule(int k);
    void Serve(int k);
    void ServeDueTimers();
    void TakeWake();
    void WriteSummary();

    TCityPlan Plan_;
    TFrameLog Log_;
    std::vector<std::unique_ptr<TSimTerminal>> Terminals_;
    int Epoll_ = -1;
    int WakeFd_ = -1;
    std::priority_queue<TTimer, std::vector<TTimer>, std::greater<>> Timers_;
    std::vector<std::int64_t> Queued_;  // per terminal: the due time queued, 0 for none
    std::atomic<bool> AlarmWanted_{false};
    int NextAlarm_ = 0;
    // Totals at the last summary.
    std::uint64_t Registrations_ = 0, FramesIn_ = 0, FramesOut_ = 0, SendFailures_ = 0;
};
