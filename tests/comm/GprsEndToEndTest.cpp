// The GPRS road as a whole over 127.0.0.1: terminals that test the path and register, a
// command that leaves through the sender thread and the server, the terminal's answer parsed
// back into the current records, and a reply from another cabinet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "app/SystemInit.h"
#include "comm/CommSlots.h"
#include "comm/FrameTrace.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "comm/WindowMessages.h"
#include "comm/uthrdSender.h"
#include "platform/MainThread.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "stations/Station6Class.h"
#include "stations/udiTest.h"
#include "support/ControllerFrames.h"
#include "support/RecordingCommView.h"
#include "support/TempDir.h"
#include "support/TracedLines.h"
#include "support/UdpTerminal.h"

using namespace testing_frames;
using namespace testing_udp;

namespace {

constexpr int kWaitMs = 60000;  // steady-time guard, never reached when all is well
constexpr int kRead = 0x47;
constexpr int kCenterAddress = 161;
constexpr const char* kOwnId = "13800000001";
constexpr const char* kOtherId = "13800000002";

struct TPosted {
    int Msg;
    std::intptr_t WParam, LParam;
    bool operator==(const TPosted&) const = default;
};

TBytes CenterAddressReply(int address, std::uint8_t value) {
    return ControllerReply(TBytes(1, static_cast<char>(address)), kRead, kCenterAddress,
                           BcdStamp(2024, 5, 6, 7, 8, 9), 1, 1,
                           TBytes(1, static_cast<char>(value)));
}

class GprsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        WriteWholeFile(SettingsFile(), "[System]\r\nServerPort=0\r\n");
        SetMainThread(&Bridge);
        Bridge.SetMessageHandler([this](int msg, std::intptr_t w, std::intptr_t l) {
            Posted.push_back({msg, w, l});
        });
        InitSystem();
        ResetCommSlots();
        RemoteMode = true;
        UseRemoteModeTiming();
        SendGap = 0;  // the quiet time between commands is the sender's business, not ours
        Own = LocalStore()->AddStation("一号柜", kLinkGprs, 1, kOwnId, 1);
        Other = LocalStore()->AddStation("二号柜", kLinkGprs, 1, kOtherId, 9);
        ASSERT_GT(Own, 0);
        ASSERT_GT(Other, 0);
        ASSERT_TRUE(StartUdpLink());
        ASSERT_NE(Sender(), nullptr);
    }
    void TearDown() override {
        StopSender();
        StopUdpServer();
        SetMainThread(nullptr);
        DoneSystem();
        RemoteMode = false;
        UseDirectModeTiming();
    }

    // Runs the main thread until the terminal has received `count` datagrams.
    std::vector<TBytes> Await(UdpTerminal& terminal, size_t count) {
        std::vector<TBytes> got;
        Bridge.RunUntil(
            [&] {
                TBytes bytes;
                while (terminal.Receive(bytes, 0)) got.push_back(bytes);
                return got.size() >= count;
            },
            kWaitMs);
        return got;
    }
    bool HasLine(const std::string& line) const {
        return std::find(View.Lines.begin(), View.Lines.end(), line) != View.Lines.end();
    }
    bool HasPosted(const TPosted& p) const {
        return std::find(Posted.begin(), Posted.end(), p) != Posted.end();
    }
    void Register(UdpTerminal& terminal, const std::string& id) {
        ASSERT_TRUE(terminal.SendTo(UdpServerPort(), Registration(id)));
        EXPECT_EQ(Await(terminal, 2), std::vector<TBytes>(2, RegistrationReply(id)));
    }
    // What the window does when the user selects the registered station.
    void SelectOwnStation(int port) {
        TStation6Test& station = *CurrentStation();
        station.SetStationId(Own);
        station.SetName("一号柜");
        station.SetLinkKind(kLinkGprs);
        station.SetDeviceId(kOwnId);
        station.SetIpAddress(kLoopback);
        station.SetIpPort(port);
    }

    TempDir Dir;
    TScopedProgramFolder Folder{Dir.Path()};
    RecordingCommView View;
    THeadlessBridge Bridge;
    std::vector<TPosted> Posted;
    int Own = 0, Other = 0;
};

TEST_F(GprsEndToEnd, TestRegisterCommandReplyAndAReplyFromAnotherCabinet) {
    UdpTerminal terminal;
    ASSERT_TRUE(terminal.SendTo(UdpServerPort(), "GPRS Test..."));
    EXPECT_EQ(Await(terminal, 1), std::vector<TBytes>{"GPRS Ok."});

    Register(terminal, kOwnId);
    TStoredStation stored;
    ASSERT_TRUE(LocalStore()->ReadStation(Own, stored));
    EXPECT_EQ(stored.IpAddress, kLoopback);
    EXPECT_EQ(stored.IpPort, terminal.Port());
    EXPECT_TRUE(HasLine("控制点一号柜注册成功."));
    EXPECT_EQ(View.Registered, std::vector<int>{Own});

    // The command arrives in the data envelope, scrambled with the controller's key.
    SelectOwnStation(terminal.Port());
    CurrentRtu()->ReadItemNow(kCenterAddress);
    const std::vector<TBytes> command = Await(terminal, 1);
    ASSERT_EQ(command.size(), 1u);
    const TBytes header = TBytes("\x7B\x89\x00\x10", 4) + kOwnId + "\x7B";
    ASSERT_EQ(command[0].substr(0, header.size()), header);
    const TBytes frame = XorFrom4th(command[0].substr(header.size()), 0x01 ^ 0xC5);
    EXPECT_EQ(TRtu6::ReplyItem(frame), kCenterAddress);
    EXPECT_EQ(TRtu6::ReplyKind(frame), kRead);
    EXPECT_TRUE(TRtu6::CheckCrc(frame));
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, Own, 0}); }, kWaitMs));

    ASSERT_TRUE(terminal.SendTo(UdpServerPort(),
                                DataEnvelope(kOwnId, OnTheWire(CenterAddressReply(1, 7)))));
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, Own, 1}); }, kWaitMs));
    EXPECT_TRUE(HasPosted({WM_DATA_ITEM, kCenterAddress, 0}));
    EXPECT_EQ(CurrentParameters().CenterAddress, 7);
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从一号柜收到了正确的控制端地址码数据."); }, kWaitMs));

    // Another cabinet registers and sends data nobody asked it for.
    UdpTerminal second;
    Register(second, kOtherId);
    EXPECT_TRUE(HasLine("控制点二号柜注册成功."));
    ASSERT_TRUE(second.SendTo(UdpServerPort(),
                              DataEnvelope(kOtherId, OnTheWire(CenterAddressReply(9, 3)))));
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, Other, 1}); }, kWaitMs));
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从控制点二号柜收到了控制端地址码数据."); }, kWaitMs));
    EXPECT_EQ(CurrentParameters().CenterAddress, 7);
}

// The window selects stored stations on the main thread (also when the selected station
// registers again) while the sender thread sends and parses replies: the station's name, route
// and the session's address change under the sender's reads, which must stay whole.
TEST_F(GprsEndToEnd, SelectingStationsWhileTheSenderSendsAndRepliesArrive) {
    UdpTerminal own, other;
    Register(own, kOwnId);
    Register(other, kOtherId);
    constexpr int kCommands = 6;
    int answered = 0, selections = 0;
    bool commandOut = false;
    auto answer = [&](UdpTerminal& terminal, int address) {
        TBytes command;
        while (terminal.Receive(command, 0)) {
            if (command.size() <= 22 || command[1] != '\x89') continue;
            ++answered;
            commandOut = false;
            const TBytes reply = CenterAddressReply(address, static_cast<std::uint8_t>(answered));
            const std::string id = address == 1 ? kOwnId : kOtherId;
            ASSERT_TRUE(terminal.SendTo(UdpServerPort(), DataEnvelope(id, OnTheWire(reply))));
        }
    };
    // Answers reach the panel under one of the two names, whichever is selected then.
    auto answersShown = [&] {
        return std::count_if(View.Lines.begin(), View.Lines.end(), [](const std::string& line) {
            return line.find("收到了") != std::string::npos &&
                   (line.find("一号柜") != std::string::npos ||
                    line.find("二号柜") != std::string::npos);
        });
    };
    const bool done = Bridge.RunUntil(
        [&] {
            answer(own, 1);
            answer(other, 9);
            EXPECT_TRUE(SelectStoredStation(++selections % 2 ? Own : Other));
            if (!commandOut && answered < kCommands) {
                CurrentRtu()->ReadItemNow(kCenterAddress);
                commandOut = true;
            }
            return answered >= kCommands && answersShown() >= kCommands;
        },
        kWaitMs);
    EXPECT_TRUE(done) << answered << " commands answered, " << answersShown() << " shown";
}

// Two cabinets behind one carrier NAT address: their terminals differ only by port, and a
// frame that names this controller is this station's reply only when it comes through this
// station's terminal.
TEST_F(GprsEndToEnd, TerminalsBehindOneAddressAreToldApartByPort) {
    UdpTerminal own, other;
    Register(other, kOtherId);
    Register(own, kOwnId);
    SelectOwnStation(own.Port());
    CurrentRtu()->ReadItemNow(kCenterAddress);
    ASSERT_EQ(Await(own, 1).size(), 1u);
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, Own, 0}); }, kWaitMs));
    EXPECT_FALSE(HasPosted({WM_STATION_MARK, Other, 0}));

    // The other cabinet's terminal brings a frame naming controller 1: reported as data of
    // that cabinet, whose terminal brought it, not taken as the answer nor marking this one.
    // The records outlive a test: the foreign value differs from whatever they hold.
    const std::uint8_t before = CurrentParameters().CenterAddress;
    const auto foreign = static_cast<std::uint8_t>(before + 100);
    ASSERT_TRUE(other.SendTo(UdpServerPort(),
                             DataEnvelope(kOtherId, OnTheWire(CenterAddressReply(1, foreign)))));
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从控制点二号柜收到了控制端地址码数据."); }, kWaitMs));
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, Other, 1}); }, kWaitMs));
    EXPECT_FALSE(HasLine("从控制点一号柜收到了控制端地址码数据."));
    EXPECT_FALSE(HasPosted({WM_STATION_MARK, Own, 1}));
    EXPECT_FALSE(HasPosted({WM_DATA_ITEM, kCenterAddress, 0}));
    EXPECT_EQ(CurrentParameters().CenterAddress, before);

    ASSERT_TRUE(
        own.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(CenterAddressReply(1, 7)))));
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从一号柜收到了正确的控制端地址码数据."); }, kWaitMs));
    EXPECT_TRUE(HasPosted({WM_DATA_ITEM, kCenterAddress, 0}));
    EXPECT_EQ(CurrentParameters().CenterAddress, 7);
}

// Controller addresses repeat across a city: two cabinets of address 1 are told apart by
// their terminals' device IDs, for replies, registrations and marks alike.
TEST_F(GprsEndToEnd, CabinetsOfOneAddressAreToldApartByDeviceId) {
    constexpr const char* kTwinId = "13800000003";
    const int twin = LocalStore()->AddStation("三号柜", kLinkGprs, 1, kTwinId, 1);
    ASSERT_GT(twin, 0);
    UdpTerminal own, other;
    Register(own, kOwnId);
    Register(other, kTwinId);
    TStoredStation stored;
    ASSERT_TRUE(LocalStore()->ReadStation(Own, stored));
    EXPECT_EQ(stored.IpPort, own.Port());  // the twin's registration left it alone
    ASSERT_TRUE(LocalStore()->ReadStation(twin, stored));
    EXPECT_EQ(stored.IpPort, other.Port());

    SelectOwnStation(own.Port());
    CurrentRtu()->ReadItemNow(kCenterAddress);
    ASSERT_EQ(Await(own, 1).size(), 1u);
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, Own, 0}); }, kWaitMs));
    EXPECT_FALSE(HasPosted({WM_STATION_MARK, twin, 0}));

    // The twin's controller answers too, unasked and with the same address: it is the twin's.
    const std::uint8_t before = CurrentParameters().CenterAddress;
    const auto foreign = static_cast<std::uint8_t>(before + 100);
    ASSERT_TRUE(other.SendTo(UdpServerPort(),
                             DataEnvelope(kTwinId, OnTheWire(CenterAddressReply(1, foreign)))));
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从控制点三号柜收到了控制端地址码数据."); }, kWaitMs));
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, twin, 1}); }, kWaitMs));
    EXPECT_FALSE(HasPosted({WM_STATION_MARK, Own, 1}));
    EXPECT_EQ(CurrentParameters().CenterAddress, before);

    ASSERT_TRUE(
        own.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(CenterAddressReply(1, 7)))));
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从一号柜收到了正确的控制端地址码数据."); }, kWaitMs));
    EXPECT_EQ(CurrentParameters().CenterAddress, 7);
    EXPECT_TRUE(HasPosted({WM_STATION_MARK, Own, 1}));
}

}  // namespace

namespace {

// Every frame of a read and of a two-packet write, as the terminal got and gave them, is one
// trace line with the peer's route; a frame that fails its check is traced marked.
TEST_F(GprsEndToEnd, TraceShowsEachFrameAsItCrossedTheWire) {
    using testing_trace::TExpectedLine;
    UdpTerminal terminal;
    Register(terminal, kOwnId);
    SelectOwnStation(terminal.Port());
    FrameTraceQueue().TakeAll();
    FrameTraceQueue().SetEnabled(true);
    const std::string road =
        std::string("127.0.0.1:") + std::to_string(terminal.Port()) + ":" + kOwnId + " ";
    const size_t headerSize = 16;
    // Takes the next command off the air, answers it with `reply` and returns it plain.
    auto exchange = [&](const TBytes& reply) {
        const std::vector<TBytes> got = Await(terminal, 1);
        EXPECT_EQ(got.size(), 1u);
        if (got.empty()) return TBytes();
        EXPECT_TRUE(terminal.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(reply))));
        return XorFrom4th(got[0].substr(headerSize), 0x01 ^ 0xC5);
    };
    const TBytes stamp = BcdStamp(2024, 5, 6, 7, 8, 9);
    auto ack = [&](int n, int i) { return ControllerReply("\x01", 0x50, 170, stamp, n, i, ""); };

    CurrentRtu()->ReadItemNow(kCenterAddress);
    const TBytes read = exchange(CenterAddressReply(1, 7));
    CurrentRtu()->SendSetCommand(170, TBytes(200, '\x33'), 0, 0);
    const TBytes first = exchange(ack(2, 1));
    const TBytes second = exchange(ack(2, 2));
    TBytes damaged = CenterAddressReply(1, 7);
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    ASSERT_TRUE(terminal.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(damaged))));

    std::vector<std::string> lines;
    Bridge.RunUntil(
        [&] {
            for (const TTraceLine& line : FlushFrameTrace(false)) lines.push_back(line.Text);
            return lines.size() >= 7;
        },
        kWaitMs);
    FrameTraceQueue().SetEnabled(false);
    EXPECT_EQ(first.size(), 140u);
    testing_trace::ExpectTraced(
        lines, {
                   TExpectedLine{"→ " + road + "161 控制端地址码 G -", read},
                   {"← " + road + "161 控制端地址码 G 1/1", CenterAddressReply(1, 7)},
                   {"→ " + road + "170 抄表命令 P 2/1", first},
                   {"← " + road + "170 抄表命令 P 2/1", ack(2, 1)},
                   {"→ " + road + "170 抄表命令 P 2/2", second},
                   {"← " + road + "170 抄表命令 P 2/2", ack(2, 2)},
                   {"← " + road + "161 控制端地址码 G 1/1 [帧校验错]", damaged},
               });
}

}  // namespace

namespace {

// A damaged frame that comes in the name of this station's terminal from elsewhere, or
// through another cabinet's terminal, is no bad answer to the command on its way: only a
// frame from the station's own terminal can be.
TEST_F(GprsEndToEnd, DamagedFramesFromOtherTerminalsAreNoBadReply) {
    UdpTerminal own, other, stranger;
    Register(own, kOwnId);
    Register(other, kOtherId);
    SelectOwnStation(own.Port());
    CurrentRtu()->ReadItemNow(kCenterAddress);
    ASSERT_EQ(Await(own, 1).size(), 1u);

    TBytes damaged = CenterAddressReply(1, 3);
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    ASSERT_TRUE(stranger.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(damaged))));
    ASSERT_TRUE(other.SendTo(UdpServerPort(), DataEnvelope(kOtherId, OnTheWire(damaged))));
    const std::string fromStranger =
        "从地址127.0.0.1(" + std::to_string(stranger.Port()) + ")收到了错误的数据.";
    EXPECT_TRUE(Bridge.RunUntil(
        [&] { return HasLine(fromStranger) && HasLine("从控制点二号柜收到了错误的数据."); },
        kWaitMs));
    ASSERT_TRUE(
        own.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(CenterAddressReply(1, 7)))));
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从一号柜收到了正确的控制端地址码数据."); }, kWaitMs));
    EXPECT_FALSE(HasLine("收到错误的回应."));
    EXPECT_FALSE(HasPosted({WM_STATION_MARK, Other, 1}));
    EXPECT_EQ(CurrentParameters().CenterAddress, 7);

    // The own terminal's damaged frame is the one that is a bad answer.
    ASSERT_TRUE(own.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(damaged))));
    EXPECT_TRUE(Bridge.RunUntil([&] { return HasLine("收到错误的回应."); }, kWaitMs));
}

// Over GPRS the sender does not hold the queue for a reply; a command that its station leaves
// unanswered for the item's reply time is named in the panel. The sender runs on a clock
// the test moves.
class GprsReplyTime : public GprsEndToEnd {
protected:
    TScopedManualClock Clock{EncodeDateTime(2024, 5, 6, 7, 8, 0)};
    const std::string Unanswered = "未收到一号柜的回应.";

    // Posts a read and returns once the sender has written it (the station is marked sent).
    void ReadOnTheAir(UdpTerminal& terminal, int item, const TBytes& data = {}) {
        Posted.clear();
        // The sender tries a task at most once a second. The read is queued before the clock
        // moves: a try that came between the move and the queueing would find nothing and
        // leave the read waiting for a second that never comes on this clock.
        CurrentRtu()->ReadItemNow(item, data);
        Clock.Clock().AdvanceMilliSeconds(1001);
        ASSERT_EQ(Await(terminal, 1).size(), 1u);
        ASSERT_TRUE(Bridge.RunUntil([&] { return HasPosted({WM_STATION_MARK, Own, 0}); }, kWaitMs));
    }
    // Moves the clock and lets the sender look at its time-outs a few times.
    void Advance(std::int64_t ms) {
        Clock.Clock().AdvanceMilliSeconds(ms);
        Bridge.RunUntil([] { return false; }, 300);
    }
    size_t UnansweredLines() const {
        return static_cast<size_t>(std::count(View.Lines.begin(), View.Lines.end(), Unanswered));
    }
};

TEST_F(GprsReplyTime, AnUnansweredCommandIsNamedAfterItsItemsReplyTime) {
    UdpTerminal own, other;
    Register(own, kOwnId);
    Register(other, kOtherId);
    SelectOwnStation(own.Port());

    // Answered in time: nothing more is said, however long one waits.
    ReadOnTheAir(own, kCenterAddress);
    ASSERT_TRUE(
        own.SendTo(UdpServerPort(), DataEnvelope(kOwnId, OnTheWire(CenterAddressReply(1, 7)))));
    ASSERT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从一号柜收到了正确的控制端地址码数据."); }, kWaitMs));
    Advance(60000);
    EXPECT_EQ(UnansweredLines(), 0u);

    // Not answered: the line comes once the 15 s are over, not before, and only once. The
    // same item from another cabinet's terminal is no answer.
    ReadOnTheAir(own, kCenterAddress);
    ASSERT_TRUE(
        other.SendTo(UdpServerPort(), DataEnvelope(kOtherId, OnTheWire(CenterAddressReply(1, 3)))));
    EXPECT_TRUE(
        Bridge.RunUntil([&] { return HasLine("从控制点二号柜收到了控制端地址码数据."); }, kWaitMs));
    Advance(15000);
    EXPECT_EQ(UnansweredLines(), 0u);
    Clock.Clock().AdvanceMilliSeconds(1);
    EXPECT_TRUE(Bridge.RunUntil([&] { return UnansweredLines() == 1; }, kWaitMs));
    // Told as the end of that very task as well.
    ASSERT_TRUE(Bridge.RunUntil(
        [&] { return !View.Outcomes.empty() && View.Outcomes.back().Line == Unanswered; },
        kWaitMs));
    EXPECT_EQ(View.Outcomes.back().Kind, TTaskOutcome::TKind::NoReply);
    EXPECT_EQ(View.Outcomes.back().Item, kCenterAddress);
    EXPECT_EQ(View.Outcomes.back().Station, Own);
    Advance(60000);
    EXPECT_EQ(UnansweredLines(), 1u);

    // The lamp units answer item 71 slowly: 30 s.
    ReadOnTheAir(own, 71, TBytes("\x01\x00", 2));
    Advance(29000);
    EXPECT_EQ(UnansweredLines(), 1u);
    Clock.Clock().AdvanceMilliSeconds(1001);
    EXPECT_TRUE(Bridge.RunUntil([&] { return UnansweredLines() == 2; }, kWaitMs));
}

}  // namespace
