#pragma once
// The sender thread: every controller command leaves the program through its queue. It takes
// one task at a time, sends it on the road of the control mode (serial slot 1, or GPRS through
// the UDP server), waits for the reply, lets the session parse what comes back, and reports
// each step as a line of the message panel. It also keeps today's sun times current and
// guards against the system clock being set back.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "base/Settings.h"
#include "comm/Exchange.h"
#include "comm/ReplyWatch.h"
#include "comm/Roads.h"
#include "comm/TaskOutcome.h"
#include "stations/TaskSink.h"
#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

inline constexpr size_t kMaxTasks = 300;

struct TReplyOwner;

// A received unit as the sender takes it from a slot: a bare frame of the cable, or a frame
// of a GPRS terminal with its route.
struct TReceivedInput {
    int Slot = 0;
    TBytes Frame;
    std::optional<TGprsRoute> Route;
};

// One queued command.
struct TTestTask {
    int ItemId = 0;
    std::string Caption;
    TBytes FrameText;  // route prefix and plain frame
    bool IsWrite = false;
    bool WaitReply = false;
};

class TthrdSender : public TTaskSink {
public:
    // `settings`: the place and sun adjustments for the sun refresh, copied (the main thread's
    // settings object is not read from the sender thread).
    explicit TthrdSender(const TSettings& settings);
    ~TthrdSender() override;

    // Main thread. Same frame text already queued: dropped; more than 300: oldest dropped.
    void AddTask(int item, const std::string& caption, bool waitReply, bool isWrite,
                 const TBytes& frameText) override;
    // Main thread: a new copy of the place settings for the sun refresh.
    void UpdateSettings(const TSettings& settings);
    // The road GPRS commands leave by (the UDP server's, wired in by who starts the link);
    // without one they are not sent. Any thread.
    void UseGprsRoad(TRoad* road) { GprsRoad_ = road; }

    void Start();
    void Terminate() { Terminated_ = true; }
    bool Running() const { return Running_.load(); }
    // Joins the thread once Running is false.
    void Join();

    // Queue inspection (tests, the window's count).
    size_t TaskCount() const;

    // One pass of each step of the loop, for the loop and for tests that drive the steps.
    bool TakeInput(TReceivedInput& input);
    void HandleInput(const TReceivedInput& input);
    void CheckTimeouts();
    void TrySend();
    bool PopTask(TTestTask& task);
    // A task taken but not sent goes back to the front of the queue.
    void PutBack(TTestTask task);
    void SendTask(const TBytes& frameText, bool waitReply);
    void ReportStatus();

    std::string StatusText() const;
    void SetStatusText(const std::string& text);
    // The window's request in flight.
    const TExchange& Exchange() const { return Exchange_; }

private:
    void Execute();
    void LoopPass();
    void RefreshSun(TDateTime now);
    void GuardClock(TDateTime now);
    void HandleOwnReply(const TBytes& lastCommand, const TBytes& frame, int item);
    // Ends the task in flight when its write or its reply is overdue; true when it ended.
    bool CheckExchangeTimeout(TDateTime now);
    // Sets the status line, shows it, and tells the view how the task ended.
    void EndTask(TTaskOutcome::TKind kind, int station, int item, const std::string& line,
                 bool isWrite = false);
    void HandleOtherReply(const TGprsRoute& route, const TBytes& frame, const TReplyOwner& owner);
    // The store's answered flag of a station and its mark in the station list.
    void MarkStation(int number, bool answered);
    void SendByGprs(const TBytes& frameText, bool waitReply);
    // A GPRS task's terminal is taken in the program's table of outstanding requests before
    // the task is sent; false while another's request is outstanding there (the task waits).
    bool TakeTerminal(const TTestTask& task, TDateTime now);
    // Gives the terminal of `route` back once the window awaits nothing more from it.
    void ReleaseTerminal(const TGprsRoute& route);

    mutable std::timed_mutex QueueLock_;
    std::deque<TTestTask> Queue_;
    std::unordered_set<std::string> QueuedKeys_;  // BytesToHexText of each queued frame text
    mutable std::mutex SettingsLock_;
    TSettings Settings_;
    mutable std::mutex StatusLock_;
    std::string StatusText_;
    TReplyWatch Watch_;  // sender thread only
    TExchange Exchange_;
    TSerialRoad SerialRoad_{1};
    // The end of the task told with the next status line shown; sender thread only.
    std::optional<TTaskOutcome> Ended_;
    std::atomic<TRoad*> GprsRoad_{nullptr};
    std::atomic<TDateTime> LastLoopTime_{0};
    std::atomic<TDateTime> LastSendAttempt_{0};
    std::atomic<bool> Terminated_{false};
    std::atomic<bool> Running_{false};
    std::thread Thread_;
};

// The sender in force, or nullptr.
TthrdSender* Sender();
// Creates and starts the sender (with a copy of the main thread's settings) unless one
// exists, and makes it the store's task sink; `gprsRoad`, when given, becomes its GPRS road.
// False when it could not be created.
bool StartSender(TRoad* gprsRoad = nullptr);
// Asks the sender to end, processes messages until it has, and forgets it.
void StopSender();
