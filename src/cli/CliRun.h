#pragma once
// What the client's runs on the core share: a headless main thread, the run as the core's view
// and its (silent) dialogs, the frame trace when asked for, and the system started and
// stopped. A derived run calls Shutdown first in its own destructor, so that the links stop
// while all of it is still there to hear their last words.

#include <iosfwd>

#include "base/UserDialogs.h"
#include "cli/CliOptions.h"
#include "comm/CommView.h"
#include "platform/MainThread.h"

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoLink = 3;

class TCliRun : public TCommView, public TSilentDialogs {
public:
    TCliRun(const TCliRun&) = delete;
    TCliRun& operator=(const TCliRun&) = delete;

    // Messages go to standard error; questions are declined.
    void ShowMessage(const std::string& text) override;

protected:
    TCliRun(const TCliOptions& options, std::ostream& out, std::ostream& err);
    ~TCliRun() override;

    // Starts the system; false, told on the error stream, when it cannot be.
    bool StartSystem();
    // Stops the links and the system (once); the frames traced meanwhile are written.
    void Shutdown();
    // The remote road as the options set it: the port, the remote timing, the send gap.
    void UseRemoteRoad();
    // --trace: the lines of the frames traced since the last call, to the error stream.
    void WriteTrace();

    TCliOptions Options_;
    std::ostream& Out_;
    std::ostream& Err_;
    THeadlessBridge Bridge_;

private:
    bool SystemUp_ = false;
};
