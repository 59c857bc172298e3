#include "cli/CommandRunner.h"

#include <exception>
#include <ostream>

#include "base/Settings.h"
#include "app/SystemInit.h"
#include "cli/RecordJson.h"
#include "cli/StationSelect.h"
#include "comm/FrameTrace.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "comm/WindowMessages.h"
#include "comm/uthrdSender.h"
#include "session/Rtu6Class.h"
#include "stations/udiTest.h"

namespace {

constexpr int kSliceMs = 20;
// Time for a queued task to be taken by the sender on top of the reply time.
constexpr int kQueueAllowanceMs = 5000;

}  // namespace

TCommandRunner::TCommandRunner(const TCliOptions& options, std::ostream& out, std::ostream& err)
    : TCliRun(options, out, err) {
    Bridge_.SetMessageHandler(
        [this](int msg, std::intptr_t wParam, std::intptr_t) { OnMessage(msg, wParam); });
}

TCommandRunner::~TCommandRunner() {
    Shutdown();
    Bridge_.SetMessageHandler(nullptr);
}

int TCommandRunner::Run() {
    const int prepared = Prepare();
    if (prepared != kExitDone) return prepared;
    if (!StartLink()) return kExitNoLink;
    // With port 0 the terminals can only be told the port the system gave.
    if (Options_.Remote) Err_ << "rtu-cli: listening on UDP port " << UdpServerPort() << std::endl;
    // The store hands the session's tasks to this object, which passes them on.
    SetTaskSink(this);
    if (Options_.Remote && !AwaitRegistration()) return kExitNoLink;
    for (const TCliCommand& command : Options_.Commands) {
        Issue(command);
        AwaitCompletion();
        PrintOutcome();
    }
    return AnyFailed_ ? kExitFailed : kExitDone;
}

int TCommandRunner::Prepare() {
    if (!StartSystem()) return kExitNoLink;
    if (Options_.Remote) {
        UseRemoteRoad();
        const auto number = FindStoredStation(Options_.StationName);
        if (!number) {
            Err_ << "rtu-cli: no stored station is named \"" << Options_.StationName << "\"\n";
            return kExitUsage;
        }
        StationNumber_ = *number;
        // The terminal is reached where it registers during this run, not where it once was.
        ProgramStore()->SetIpRoute(StationNumber_, "", 0);
        SelectStoredStation(StationNumber_);
    } else {
        TSettings& settings = Settings();
        settings.ControlMode = 0;
        settings.PortName = Options_.PortName;
        settings.BaudRate = Options_.BaudRate;
        RemoteMode = false;
        UseDirectModeTiming();
        UseCableStation(Options_.Address, Options_.ShortMessageFormat);
        if (Options_.SendGapMs >= 0) SendGap = Options_.SendGapMs;
    }
    return kExitDone;
}

bool TCommandRunner::AwaitRegistration() {
    if (Bridge_.RunUntil([this] { return Registered_; }, Options_.WaitSeconds * 1000)) return true;
    Err_ << "rtu-cli: the terminal of " << Options_.StationName << " did not register within "
         << Options_.WaitSeconds << " s\n";
    return false;
}

void TCommandRunner::Issue(const TCliCommand& command) {
    TRtu6& rtu = *CurrentRtu();
    switch (command.Kind) {
        case TCliCommand::TKind::Read:
            rtu.ReadItemNow(command.Item, command.Data);
            break;
        case TCliCommand::TKind::Write:
            rtu.SendSetCommand(command.Item, command.Data, 0, 0);
            break;
        case TCliCommand::TKind::SetClock:
            rtu.SetClockNow();
            break;
    }
    if (Tracker_.Idle()) {
        // The session posted nothing: the data do not fit into a write.
        const bool write = command.Kind != TCliCommand::TKind::Read;
        Finish({{command.Item, "", write}, TTaskResult::TOutcome::NotSent, ""});
    }
}

void TCommandRunner::AwaitCompletion() {
    const TDateTime start = Now();
    const int limit = ReplyLimitMs() + SendGap + kQueueAllowanceMs;
    while (!Tracker_.Idle()) {
        Bridge_.RunUntil([this] { return Tracker_.Idle(); }, kSliceMs);
        WriteTrace();
        for (const TTaskResult& result : Tracker_.Expire(Now(), ReplyLimitMs())) {
            AddMessage(result.StatusLine);
            Finish(result);
            // Its line is the sender's own no-reply line, and ends the next task on its way
            // as that line would.
            if (const auto next = Tracker_.Ended({TTaskResult::TOutcome::NoReply, 0,
                                                  result.Task.Item, false, result.StatusLine}))
                Finish(*next);
        }
        // A task the sender never took (dropped as a duplicate of one still queued).
        if (MilliSecondsFrom(Now(), start) > limit)
            for (const TTaskResult& result : Tracker_.Abandon()) Finish(result);
    }
}

int TCommandRunner::ReplyLimitMs() const {
    // The sender tells when a reply is late on either road (item 71 waits longest): this
    // only guards against a sender that went silent.
    return kSlowReplyTimeout + ReplyTimeout.load();
}

void TCommandRunner::OnMessage(int msg, std::intptr_t wParam) {
    if (msg != WM_DATA_ITEM) return;
    if (const auto result = Tracker_.DataItem(static_cast<int>(wParam))) Finish(*result);
}

void TCommandRunner::Finish(const TTaskResult& result) {
    // The packets of a write end one by one: the command is told by its first failure, or
    // else by its last packet.
    if (Outcome_ && !Outcome_->Accepted) return;
    Outcome_ = TCommandOutcome{result.Accepted(), JsonLine(ResultJson(result))};
}

void TCommandRunner::PrintOutcome() {
    if (!Outcome_) return;
    if (!Outcome_->Accepted) AnyFailed_ = true;
    Out_ << Outcome_->Line << std::endl;
    Outcome_.reset();
}

void TCommandRunner::AddMessage(const std::string& line) {
    // A GPRS datagram sent is reported as an empty line.
    if (!line.empty()) Err_ << line << std::endl;
    Tracker_.StatusLine(line, Now());
}

void TCommandRunner::TaskEnded(const TTaskOutcome& outcome) {
    if (const auto result = Tracker_.Ended(outcome)) Finish(*result);
}

void TCommandRunner::StationRegistered(int stationNumber) {
    if (stationNumber != StationNumber_) return;
    // The route changed: the current station takes it over, as a selected station does.
    SelectStoredStation(stationNumber);
    Registered_ = true;
}

void TCommandRunner::AddTask(int item, const std::string& caption, bool waitReply, bool isWrite,
                             const TBytes& frameText) {
    TthrdSender* sender = Sender();
    if (sender == nullptr) return;
    Tracker_.Posted({item, caption, isWrite});
    sender->AddTask(item, caption, waitReply, isWrite, frameText);
}
