// Starting and stopping the links as the main window does, over a pseudo-terminal cable.

#include "comm/Links.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "base/Paths.h"
#include "base/Settings.h"
#include "app/SystemInit.h"
#include "comm/CommSlots.h"
#include "comm/ModeTiming.h"
#include "comm/ReaderThrd.h"
#include "comm/UdpServer.h"
#include "comm/WriterThrd.h"
#include "comm/uthrdSender.h"
#include "platform/MainThread.h"
#include "protocol/ByteUtils.h"
#include "support/ControllerFrames.h"
#include "support/ProgramThreads.h"
#include "support/PtyPair.h"
#include "support/RecordingCommView.h"
#include "support/RecordingDialogs.h"
#include "support/TempDir.h"

namespace {

// Each StopLinks shows this wait message and then hides it; ExpectEverythingStopped compares the
// whole list, so exactly one stop may have run since the list was last cleared.
const std::vector<std::string> kStopWaits = {"show 正在关闭 .. .", "hide"};

// Polls `done` every 5 ms against a 60 s steady-clock deadline and returns false once it passes.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Pumping the main thread's queue lets messages that the program's threads post be handled
        // while the test waits.
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Links : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainThread(&Bridge_);
        ResetCommSlots();
        InitSystem();
        UseDirectModeTiming();
        // The link opens the slave end; the test plays the controller on the other end through
        // Pty_.Write and ReadAvailable.
        Settings().PortName = Pty_.SlavePath();
        // A joined thread may stay listed by the kernel for a moment after its join.
        ASSERT_TRUE(WaitFor([] { return ProgramThreadCount() == 0; }));
    }
    void TearDown() override {
        // Runs again for tests that stop early, for example on a failed ASSERT, so no link
        // outlives the fixture.
        StopLinks();
        DoneSystem();
        ResetCommSlots();
        UseDirectModeTiming();
        SetMainThread(nullptr);
    }

    // Checks each thing StartLink can bring up: reader, writer, sender, UDP server and every slot
    // from 1 to kSlotCount. It also checks that the program's threads are gone, printing their
    // count on failure.
    void ExpectEverythingStopped() {
        EXPECT_FALSE(ReaderRunning());
        EXPECT_FALSE(WriterRunning());
        EXPECT_EQ(Writer(), nullptr);
        EXPECT_EQ(Sender(), nullptr);
        EXPECT_FALSE(UdpServerActive());
        for (int slot = 1; slot <= kSlotCount; ++slot) EXPECT_FALSE(CommSlot(slot).IsOpen());
        EXPECT_TRUE(WaitFor([] { return ProgramThreadCount() == 0; })) << ProgramThreadCount();
        EXPECT_EQ(Dialogs_.Waits, kStopWaits);
    }

    // StopLinks, with the time it took shown in the test log (the figure is reported, never
    // judged: machines differ).
    void StopAndReport(const std::string& state) {
        const auto start = std::chrono::steady_clock::now();
        StopLinks();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        std::cout << "[ stop time ] StopLinks, " << state << ": " << ms << " ms\n";
        // RecordProperty adds the figure to the test's XML report, so timings can be compared
        // across runs without failing any.
        RecordProperty("StopLinksMs", static_cast<int>(ms));
    }

    THeadlessBridge Bridge_;
    TempDir Folder_;
    TScopedProgramFolder Program_{Folder_.Path()};
    RecordingDialogs Dialogs_;
    RecordingCommView View_;
    PtyPair Pty_;
};

TEST_F(Links, SerialLinkStartsTheThreadsAndStopsThemWhenIdle) {
    ASSERT_TRUE(StartLink());
    EXPECT_TRUE(CommSlot(1).IsOpen());
    EXPECT_TRUE(ReaderRunning());
    EXPECT_TRUE(WriterRunning());
    ASSERT_NE(Sender(), nullptr);
    EXPECT_TRUE(Sender()->Running());
    // Reader, writer and sender: the serial link's three threads.
    EXPECT_EQ(ProgramThreadCount(), 3);
    EXPECT_TRUE(Dialogs_.Messages.empty());
    // The unchanged thread count shows that the second call starts nothing new.
    EXPECT_TRUE(StartLink());  // a second start finds everything there
    EXPECT_EQ(ProgramThreadCount(), 3);

    StopAndReport("idle");
    ExpectEverythingStopped();
}

TEST_F(Links, StopEndsASuspendedWriter) {
    // Owning the pairs here keeps each slot's pseudo-terminal alive until the test ends.
    std::vector<std::unique_ptr<PtyPair>> others;
    for (int slot = 2; slot <= kSlotCount; ++slot) {
        others.push_back(std::make_unique<PtyPair>());
        ASSERT_TRUE(OpenCommPort(slot, others.back()->SlavePath(), 9600, 8, 0, 0));
    }
    ASSERT_TRUE(StartLink());
    // The stop begins only once the writer reports itself suspended, so the test covers ending a
    // writer in that state.
    ASSERT_TRUE(WaitFor([] { return Writer() && Writer()->Suspended(); }));

    StopAndReport("writer suspended");
    ExpectEverythingStopped();
}

TEST_F(Links, StopEndsTheThreadsWhileDataFlows) {
    ASSERT_TRUE(StartLink());
    // The controller talks without pause and reads whatever comes; the sender has commands
    // to send and replies to handle, so that it reports to the main thread as the stop waits.
    std::atomic<bool> talking{true};
    // A one-packet read reply for item 161, scrambled from the fourth byte with the same key the
    // GPRS tests use to unscramble commands.
    const TBytes reply = ScrambleFrom4th(
        testing_frames::ControllerReply(TBytes(1, '\x01'), 0x47, 161, "", 1, 1, "\x01"),
        0x01 ^ 0xC5);
    std::thread controller([&] {
        while (talking) {
            // Writing every 2 ms while draining what arrives keeps replies coming in and output
            // going out for the whole stop.
            Pty_.Write(reply);
            Pty_.ReadAvailable();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Fifty queued outputs on slot 1 and five sender tasks make sure both writer and sender still
    // have work when the stop starts.
    for (int i = 0; i < 50; ++i) QueueOutput(1, "output " + std::to_string(i), false);
    for (int i = 0; i < 5; ++i)
        Sender()->AddTask(161, "读取中心号", true, false, "frame " + std::to_string(i));
    ASSERT_TRUE(WaitFor([&] { return View_.Lines.size() >= 2; }));  // sending and receiving

    StopAndReport("data flowing");
    // The controller keeps talking through the stop and is ended and joined only before the final
    // checks.
    talking = false;
    controller.join();
    ExpectEverythingStopped();
}

TEST_F(Links, SerialLinkRefusesAMissingOrUnusablePort) {
    Settings().PortName = "";
    EXPECT_FALSE(StartLink());
    EXPECT_EQ(Dialogs_.Messages, std::vector<std::string>{"端口参数错误."});
    ExpectEverythingStopped();  // StopLinks ran: the wait message came and went

    // Cleared so that the second ExpectEverythingStopped sees only the second stop's show/hide
    // pair.
    Dialogs_.Messages.clear();
    Dialogs_.Waits.clear();
    // A path inside the temporary folder that does not exist; the refusal message quotes it whole.
    Settings().PortName = Folder_ / "no-such-port";
    EXPECT_FALSE(StartLink());
    EXPECT_EQ(Dialogs_.Messages,
              std::vector<std::string>{"不能打开端口: " + Folder_ / "no-such-port" + "."});
    ExpectEverythingStopped();
}

TEST_F(Links, RemoteModeStartsTheUdpServerAndNoSerialThreads) {
    // With remote-mode timing, the same StartLink takes the UDP route instead of the serial one.
    UseRemoteModeTiming();
    Settings().ServerPort = 0;
    ASSERT_TRUE(StartLink());
    EXPECT_TRUE(UdpServerActive());
    EXPECT_NE(Sender(), nullptr);
    EXPECT_FALSE(ReaderRunning());
    EXPECT_FALSE(WriterRunning());
    EXPECT_FALSE(CommSlot(1).IsOpen());

    StopAndReport("remote, idle");
    ExpectEverythingStopped();
}

}  // namespace
