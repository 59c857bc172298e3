/*
 * Ties a headless command-line run to the core. The constructor installs the bridge as the main
 * thread and the run as comm view and dialogs, and the destructor removes them in reverse order
 * after Shutdown. StartSystem and Shutdown are paired through SystemUp_, so the system is stopped
 * at most once, and only if it started.
 */
#include "cli/CliRun.h"

#include <exception>
#include <ostream>

#include "app/SystemInit.h"
#include "base/Settings.h"
#include "comm/FrameTrace.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"

TCliRun::TCliRun(const TCliOptions& options, std::ostream& out, std::ostream& err)
    : Options_(options), Out_(out), Err_(err) {
    SetMainThread(&Bridge_);
    SetCommView(this);
    SetDialogs(this);
    FrameTraceQueue().SetEnabled(Options_.Trace);
}

TCliRun::~TCliRun() {
    Shutdown();
    FrameTraceQueue().SetEnabled(false);
    SetDialogs(nullptr);
    SetCommView(nullptr);
    SetMainThread(nullptr);
}

bool TCliRun::StartSystem() {
    try {
        InitSystem();
        SystemUp_ = true;
        return true;
    } catch (const std::exception& e) {
        Err_ << "rtu-cli: " << e.what() << "\n";
        return false;
    }
}

void TCliRun::Shutdown() {
    // A second call, or a call after a failed start, does nothing.
    if (!SystemUp_) return;
    SystemUp_ = false;
    // The reader's last frames are traced once it has ended.
    StopLinks();
    WriteTrace();
    DoneSystem();
}

void TCliRun::UseRemoteRoad() {
    TSettings& settings = Settings();
    settings.ControlMode = 1;
    settings.ServerPort = Options_.ServerPort;
    RemoteMode = true;
    UseRemoteModeTiming();
    // A negative send gap keeps the gap that the remote timing set.
    if (Options_.SendGapMs >= 0) SendGap = Options_.SendGapMs;
}

void TCliRun::WriteTrace() {
    if (!Options_.Trace) return;
    for (const TTraceLine& line : FlushFrameTrace(false)) Err_ << line.Text << "\n";
}

void TCliRun::ShowMessage(const std::string& text) {
    Err_ << "rtu-cli: " << text << std::endl;
}
