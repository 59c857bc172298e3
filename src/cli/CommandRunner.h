#pragma once
// Runs the client's commands on the core: starts the road of the control mode, waits for the
// station's terminal to register (remote), hands each command to the current session and
// waits until the sender has got it answered, refused or timed out. Every finished command
// (all the packets of a write together) is printed as one JSON line; the sender's status
// lines go to the error stream.

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/CliRun.h"
#include "cli/TaskTracker.h"
#include "stations/TaskSink.h"

class TCommandRunner : public TCliRun, public TTaskSink {
public:
    TCommandRunner(const TCliOptions& options, std::ostream& out, std::ostream& err);
    ~TCommandRunner() override;

    // The exit code.
    int Run();

    // --- The core's view of the client (main thread) -------------------------------------
    void AddMessage(const std::string& line) override;
    void TaskEnded(const TTaskOutcome& outcome) override;
    void StationRegistered(int stationNumber) override;
    // Tasks go to the sender, the tracker is told first.
    void AddTask(int item, const std::string& caption, bool waitReply, bool isWrite,
                 const TBytes& frameText) override;

private:
    int Prepare();
    bool AwaitRegistration();
    void Issue(const TCliCommand& command);
    // Serves the main thread until every task of the command has ended.
    void AwaitCompletion();
    void OnMessage(int msg, std::intptr_t wParam);
    // A task of the command being run has ended.
    void Finish(const TTaskResult& result);
    // One line for the command, once all its tasks have ended.
    void PrintOutcome();
    int ReplyLimitMs() const;

    TTaskTracker Tracker_;
    struct TCommandOutcome {
        bool Accepted = false;
        std::string Line;  // JSON
    };
    std::optional<TCommandOutcome> Outcome_;
    int StationNumber_ = 0;
    bool Registered_ = false;
    bool AnyFailed_ = false;
};
