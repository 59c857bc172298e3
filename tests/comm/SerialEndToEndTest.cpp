// One read over the cable from the session to the parsed record: the test is the controller
// on the master end of a pseudo-terminal; everything between is the program's own road.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/Settings.h"
#include "app/SystemInit.h"
#include "comm/CommSlots.h"
#include "comm/FrameTrace.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/WindowMessages.h"
#include "platform/MainThread.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "support/ControllerFrames.h"
#include "support/PtyPair.h"
#include "support/RecordingCommView.h"
#include "support/RecordingDialogs.h"
#include "support/TempDir.h"
#include "support/TracedLines.h"

namespace {

constexpr int kCenterAddress = 161;
constexpr int kRtuAddress = 1;  // of the store's first station
constexpr std::uint8_t kKey = kRtuAddress ^ 0xC5;

class SerialEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainThread(&Bridge_);
        Bridge_.SetMessageHandler([this](int msg, std::intptr_t w, std::intptr_t) {
            if (msg == WM_DATA_ITEM) DataItems_.push_back(static_cast<int>(w));
        });
        ResetCommSlots();
        InitSystem();
        UseDirectModeTiming();
        Settings().PortName = Pty_.SlavePath();
        ASSERT_TRUE(StartLink());
    }
    void TearDown() override {
        StopLinks();
        DoneSystem();
        ResetCommSlots();
        Bridge_.SetMessageHandler(nullptr);
        SetMainThread(nullptr);
    }

    // Serves the main thread (status lines, posted messages) until `done`; false after 60 s.
    bool Serve(const std::function<bool()>& done) {
        for (int waited = 0; waited < 60000; waited += 10)
            if (Bridge_.RunUntil(done, 10)) return true;
        return done();
    }

    THeadlessBridge Bridge_;
    TempDir Folder_;
    TScopedProgramFolder Program_{Folder_.Path()};
    RecordingDialogs Dialogs_;
    RecordingCommView View_;
    PtyPair Pty_;
    std::vector<int> DataItems_;
};

TEST_F(SerialEndToEnd, ReadOfTheCentreAddressComesBackIntoTheParameters) {
    ASSERT_NE(CurrentRtu(), nullptr);
    ASSERT_EQ(CurrentRtu()->Address, kRtuAddress);
    CurrentParameters().CenterAddress = 0;
    const TBytes request = CurrentRtu()->BuildReadFrame(kCenterAddress, {});
    ASSERT_GT(request.size(), 5u);

    CurrentRtu()->ReadItemNow(kCenterAddress);

    // On the cable: the read frame, scrambled from the 4th byte with the controller's key.
    const TBytes onWire = ScrambleFrom4th(request, kKey);
    TBytes received;
    ASSERT_TRUE(Serve([&] {
        received += Pty_.ReadAvailable();
        return received.size() >= onWire.size();
    }));
    EXPECT_EQ(testing_frames::HexOf(received), testing_frames::HexOf(onWire));
    EXPECT_EQ(received.substr(0, 3), TBytes("\xFA\x00\x01", 3));

    // The controller answers in three pieces.
    const TBytes reply =
        ScrambleFrom4th(testing_frames::ControllerReply(TBytes(1, static_cast<char>(kRtuAddress)),
                                                        0x47, kCenterAddress, "", 1, 1, "\x07"),
                        kKey);
    for (size_t at = 0; at < reply.size(); at += 4) {
        Pty_.Write(reply.substr(at, 4));
        Bridge_.RunUntil([] { return false; }, 30);
    }

    ASSERT_TRUE(Serve([&] { return !DataItems_.empty() && View_.Lines.size() >= 2; }));
    EXPECT_EQ(DataItems_, std::vector<int>{kCenterAddress});
    EXPECT_EQ(CurrentParameters().CenterAddress, 7);
    EXPECT_EQ(View_.Lines, (std::vector<std::string>{"读取测试站点的控制端地址码...",
                                                     "从测试站点收到了正确的控制端地址码数据."}));
    EXPECT_TRUE(Pty_.ReadAvailable().empty());  // nothing else was sent
}

// A read and a two-packet write over the cable: each frame that crossed the wire is one trace
// line naming the port, in the order of the wire; a frame that fails its check is marked.
TEST_F(SerialEndToEnd, TraceShowsEachFrameAsItCrossedTheWire) {
    using testing_trace::TExpectedLine;
    FrameTraceQueue().TakeAll();
    FrameTraceQueue().SetEnabled(true);
    const std::string road = Pty_.SlavePath() + " ";
    const TBytes address(1, static_cast<char>(kRtuAddress));
    // Takes the next command of `size` bytes off the cable, answers it with `reply` and
    // returns it plain.
    auto exchange = [&](size_t size, const TBytes& reply) {
        TBytes wire;
        EXPECT_TRUE(Serve([&] {
            wire += Pty_.ReadAvailable();
            return wire.size() >= size;
        }));
        Pty_.Write(ScrambleFrom4th(reply, kKey));
        return ScrambleFrom4th(wire, kKey);
    };
    auto reply = [&](int kind, int item, int n, const TBytes& data) {
        return testing_frames::ControllerReply(address, kind, item, "", n, n, data);
    };
    const TBytes readReply = reply(0x47, kCenterAddress, 1, "\x07");
    const TBytes firstAck = testing_frames::ControllerReply(address, 0x50, 170, "", 2, 1, "");
    const TBytes secondAck = reply(0x50, 170, 2, "");

    CurrentRtu()->ReadItemNow(kCenterAddress);
    const TBytes read = exchange(8, readReply);
    CurrentRtu()->SendSetCommand(170, TBytes(200, '\x33'), 0, 0);
    const TBytes first = exchange(140, firstAck);
    const TBytes second = exchange(80, secondAck);
    TBytes damaged = readReply;
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    Pty_.Write(ScrambleFrom4th(damaged, kKey));

    std::vector<std::string> lines;
    ASSERT_TRUE(Serve([&] {
        for (const TTraceLine& line : FlushFrameTrace(false)) lines.push_back(line.Text);
        return lines.size() >= 7;
    })) << testing::PrintToString(lines);
    FrameTraceQueue().SetEnabled(false);
    testing_trace::ExpectTraced(lines,
                                {
                                    TExpectedLine{"→ " + road + "161 控制端地址码 G -", read},
                                    {"← " + road + "161 控制端地址码 G 1/1", readReply},
                                    {"→ " + road + "170 抄表命令 P 2/1", first},
                                    {"← " + road + "170 抄表命令 P 2/1", firstAck},
                                    {"→ " + road + "170 抄表命令 P 2/2", second},
                                    {"← " + road + "170 抄表命令 P 2/2", secondAck},
                                    {"← " + road + "161 控制端地址码 G 1/1 [帧校验错]", damaged},
                                });
}

}  // namespace
