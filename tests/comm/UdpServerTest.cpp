/*
 * Tests the UDP server end of the GPRS road. Datagrams go in either straight through
 * HandleDatagram, as if sent from the test terminal's socket, or over a real socket that the
 * headless main-thread bridge serves. The tests then read what came out: the station store, slot
 * 1's input list, the recording view, the error log and the replies that reach the terminal. SetUp
 * writes a server port of 0 and starts the link in remote mode, so the tests always send to
 * UdpServerPort(). Replies() works only because the server answers in order.
 */
#include "comm/UdpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "base/Logs.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "app/SystemInit.h"
#include "comm/CommSlots.h"
#include "comm/FrameTrace.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/uthrdSender.h"
#include "platform/Clock.h"
#include "platform/Encoding.h"
#include "platform/MainThread.h"
#include "protocol/Frame.h"
#include "stations/udiTest.h"
#include "support/ControllerFrames.h"
#include "support/RecordingCommView.h"
#include "support/RecordingDialogs.h"
#include "support/TempDir.h"
#include "support/UdpTerminal.h"

using namespace testing_frames;
using namespace testing_udp;

namespace {

// Identifier of the station under test, "一号柜", whose controller has address 1.
constexpr const char* kId = "13800000001";
// Identifier of the sentinel station; SetUp points its route at the test terminal, so its
// registration replies reach that socket and mark the end of everything sent before them.
constexpr const char* kSentinelId = "13899999999";
// No station is added with this identifier.
constexpr const char* kUnknownId = "13700000000";
constexpr int kWaitMs = 30000;  // steady-time guard, never reached when all is well

// A read reply of item 161 from controller 1 (plain).
TBytes Reply161(std::uint8_t address = 1, const TBytes& data = "\x12\x34") {
    // Item 161, packet 1 of 1, with a fixed BCD stamp: two calls with the same arguments build the
    // same bytes, which the ends_with count in the route test relies on.
    return ControllerReply(TBytes(1, static_cast<char>(address)), 0x47, 161,
                           BcdStamp(2024, 5, 6, 7, 8, 9), 1, 1, data);
}

class UdpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings file must exist before InitSystem reads it.
        WriteWholeFile(SettingsFile(), "[System]\r\nServerPort=0\r\n");
        InitSystem();
        ResetCommSlots();
        // Set before the link starts; with RemoteMode false the server ignores every datagram, as
        // DirectModeIgnoresEveryDatagram shows.
        RemoteMode = true;
        SetMainThread(&Bridge);
        ASSERT_TRUE(StartUdpLink());
        // The tests read slot 1's input list themselves.
        StopSender();
        // The sentinel's route is fixed here, so Replies() works from the first test on, before
        // the terminal has registered anything.
        Store().SetIpRoute(AddGprsStation("哨兵", kSentinelId, 99), kLoopback, Terminal.Port());
        Number = AddGprsStation("一号柜", kId, 1);
    }
    void TearDown() override {
        // The server stops while the main thread and the system are still in place, so nothing it
        // handles meets a torn-down system.
        StopUdpServer();
        SetMainThread(nullptr);
        DoneSystem();
        RemoteMode = false;
    }

    TIDataTest& Store() { return *LocalStore(); }
    int AddGprsStation(const std::string& name, const std::string& id, int address) {
        // The station's number; a number of zero or less fails the test at the call site.
        const int number = Store().AddStation(name, 2, 1, id, address);
        EXPECT_GT(number, 0);
        return number;
    }
    TStoredStation Stored(int number) {
        // A failed read fails the test and yields a default-built station.
        TStoredStation station;
        EXPECT_TRUE(Store().ReadStation(number, station));
        return station;
    }

    void FromTerminal(const TBytes& datagram) {
        // No socket and no main-thread run: the datagram is handled at once, and any reply goes to
        // the terminal's own port because that is the sender given.
        HandleDatagram(datagram, kLoopback, Terminal.Port());
    }
    // What the terminal got before the replies to a registration sent after everything else;
    // the server answers in order, so nothing the test caused can still be on its way.
    std::vector<TBytes> Replies() {
        // Example: a test that caused two replies for kId gets those two, then the first sentinel
        // reply that ends ReceiveUntil, then the second one checked below.
        FromTerminal(Registration(kSentinelId));
        const TBytes marker = RegistrationReply(kSentinelId);
        std::vector<TBytes> got = Terminal.ReceiveUntil(marker);
        TBytes second;
        // A registration is answered twice, so the second sentinel reply must follow, or it would
        // be left over for the next receive.
        EXPECT_TRUE(Terminal.Receive(second));
        EXPECT_EQ(HexOf(second), HexOf(marker));
        return got;
    }
    // The frames delivered to slot 1, each as "address:port:device id:" and the frame.
    std::vector<TBytes> Inputs() {
        TCommSlot& slot = CommSlot(1);
        // Plain input lines come first, then routed frames, so the order within each kind is kept
        // but the two kinds are not interleaved.
        std::lock_guard<std::timed_mutex> guard(slot.InputLock);
        std::vector<TBytes> inputs(slot.InputLines.begin(), slot.InputLines.end());
        for (const TRoutedFrame& routed : slot.RoutedInput)
            inputs.push_back(GprsRoad(routed.Route.Address, routed.Route.Port,
                                      routed.Route.DeviceId) +
                             ":" + routed.Frame);
        return inputs;
    }
    // Sends through the socket and runs the main thread until the server has handled the
    // datagram: a test request sent after it from the same socket is answered after it.
    std::vector<TBytes> ThroughSocket(UdpTerminal& from, const TBytes& datagram) {
        std::vector<TBytes> got;
        EXPECT_TRUE(from.SendTo(UdpServerPort(), datagram));
        // Sent after the datagram from the same socket, the handshake is answered only once the
        // datagram has been handled.
        EXPECT_TRUE(from.SendTo(UdpServerPort(), "GPRS Test..."));
        EXPECT_TRUE(Bridge.RunUntil(
            [&] {
                TBytes bytes;
                while (from.Receive(bytes, 0)) got.push_back(bytes);
                // Stops at the handshake's answer; any earlier datagrams are the real datagram's
                // replies.
                return !got.empty() && got.back() == "GPRS Ok.";
            },
            kWaitMs));
        // Drops the handshake's answer; after a time-out with nothing received, there is nothing
        // to drop.
        if (!got.empty()) got.pop_back();
        return got;
    }
    // Today's log by the current clock, which may be a test's manual clock.
    std::string ErrorLog() { return GbkToUtf8(ReadWholeFile(ErrorLogFile(Now()))); }
    std::string Unit(const std::string& id, const TBytes& frame) {
        return std::string(kLoopback) + ":" + std::to_string(Terminal.Port()) + ":" + id + ":" +
               frame;
    }

    TempDir Dir;
    TScopedProgramFolder Folder{Dir.Path()};
    RecordingCommView View;
    RecordingDialogs Dialogs_;
    THeadlessBridge Bridge;
    UdpTerminal Terminal;
    int Number = 0;
};

TEST_F(UdpServerTest, TestHandshakeOverTheSocketGetsOneAnswerAndOneLineOnly) {
    ASSERT_TRUE(Terminal.SendTo(UdpServerPort(), "GPRS Test..."));
    // A socket datagram is handled only while the bridge runs, so the test waits for its view line
    // first.
    ASSERT_TRUE(Bridge.RunUntil([&] { return !View.Lines.empty(); }, 60000));
    EXPECT_EQ(Replies(), std::vector<TBytes>{"GPRS Ok."});
    EXPECT_EQ(View.Lines,
              std::vector<std::string>{"收到来自127.0.0.1:" + std::to_string(Terminal.Port()) +
                                       "的通讯测试信息."});
    EXPECT_TRUE(View.Registered.empty());
    EXPECT_TRUE(Inputs().empty());
}

TEST_F(UdpServerTest, EveryWaitingDatagramIsHandledOnOneReadableEvent) {
    // Three handshakes are queued before the bridge runs, so one readable event finds them all
    // waiting.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Terminal.SendTo(UdpServerPort(), "GPRS Test..."));
    ASSERT_TRUE(Bridge.RunUntil([&] { return View.Lines.size() == 3; }, 60000));
    EXPECT_EQ(Replies().size(), 3u);
}

TEST_F(UdpServerTest, RegistrationWritesTheRouteOnceAndIsAnsweredTwiceEveryTime) {
    FromTerminal(Registration(kId));
    const std::vector<TBytes> twice(2, RegistrationReply(kId));
    EXPECT_EQ(Replies(), twice);
    EXPECT_EQ(Stored(Number).IpAddress, kLoopback);
    EXPECT_EQ(Stored(Number).IpPort, Terminal.Port());
    EXPECT_EQ(View.Registered, std::vector<int>{Number});
    EXPECT_EQ(View.Lines, std::vector<std::string>{"控制点一号柜注册成功."});

    // Writes the first route to disk, so the snapshot below holds it; a repeated registration from
    // the same route must leave the file byte for byte the same.
    Store().FlushRoutes();
    const std::string file = ReadWholeFile(Dir / "StationsInfo.Ini");
    FromTerminal(Registration(kId));
    EXPECT_EQ(Replies(), twice);
    EXPECT_EQ(ReadWholeFile(Dir / "StationsInfo.Ini"), file);
    // The repeat still gets both replies, but no new registration and no new line.
    EXPECT_EQ(View.Registered.size(), 1u);
    EXPECT_EQ(View.Lines.size(), 1u);
    EXPECT_TRUE(Inputs().empty());
}

TEST_F(UdpServerTest, ShortIdentifierIsPaddedWithZerosBeforeTheLookUp) {
    const int number = AddGprsStation("短号", "00000012345", 7);
    // Only five digits are carried; the lookup finds the station only after zeros pad them on the
    // left to eleven.
    FromTerminal(TBytes("\x7B\x01\x00\x16", 4) + "12345");
    EXPECT_EQ(Replies(), std::vector<TBytes>(2, RegistrationReply("00000012345")));
    EXPECT_EQ(Stored(number).IpPort, Terminal.Port());
}

TEST_F(UdpServerTest, DataFromANewRouteRegistersTheStationToo) {
    // No registration reply is sent for data, although the route is recorded.
    FromTerminal(DataEnvelope(kId, OnTheWire(Reply161())));
    EXPECT_EQ(Stored(Number).IpPort, Terminal.Port());
    EXPECT_EQ(View.Lines, std::vector<std::string>{"控制点一号柜注册成功."});
    EXPECT_TRUE(Replies().empty());
}

struct TDataCase {
    const char* Name;
    TBytes Datagram;
    std::vector<TBytes> Frames;  // delivered, with the identifier kId
    // How many registration replies for kId reach the terminal before the sentinel's.
    size_t RegistrationReplies;
};

class UdpServerDataTest : public UdpServerTest, public ::testing::WithParamInterface<TDataCase> {};

TEST_P(UdpServerDataTest, DeliversTheFramesOfTheDatagram) {
    const TDataCase& c = GetParam();
    FromTerminal(c.Datagram);
    std::vector<TBytes> units;
    for (const TBytes& frame : c.Frames) units.push_back(Unit(kId, frame));
    const std::vector<TBytes> inputs = Inputs();
    ASSERT_EQ(inputs.size(), units.size());
    // Compared as hex, so a mismatch prints readably.
    for (size_t k = 0; k < units.size(); ++k) EXPECT_EQ(HexOf(inputs[k]), HexOf(units[k]));
    EXPECT_EQ(Replies(), std::vector<TBytes>(c.RegistrationReplies, RegistrationReply(kId)));
}

// Two frames of the same item that differ in data and length, to tell back-to-back packets apart.
const TBytes kFirst = Reply161(1, "\x11\x11");
const TBytes kSecond = Reply161(1, "\x22\x22\x22");
// Item 200 is no data item.
const TBytes kNoItem = ControllerReply("\x01", 0x47, 200, BcdStamp(2024, 5, 6, 7, 8, 9), 1, 1, "");

// The cases in short: stray bytes before a frame are skipped and bytes after it are ignored. An
// unknown identifier, an invalid item or a short frame drops everything after it in the datagram,
// even a registration, so no reply follows. A frame short by its last byte is no frame.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, UdpServerDataTest,
    ::testing::Values(
        TDataCase{"OnePacket", DataEnvelope(kId, OnTheWire(kFirst)), {kFirst}, 0},
        TDataCase{"TwoPacketsBackToBack",
                  DataEnvelope(kId, OnTheWire(kFirst)) + DataEnvelope(kId, OnTheWire(kSecond)),
                  {kFirst, kSecond},
                  0},
        TDataCase{"RegistrationThenData",
                  Registration(kId) + DataEnvelope(kId, OnTheWire(kFirst)),
                  {kFirst},
                  2},
        TDataCase{"TwoStrayBytesBeforeTheFrame",
                  DataEnvelope(kId, TBytes("\x01\x02", 2) + OnTheWire(kFirst)),
                  {kFirst},
                  0},
        TDataCase{"TrailingBytesAfterTheFrameAreIgnored",
                  DataEnvelope(kId, OnTheWire(kFirst) + "junk"),
                  {kFirst},
                  0},
        TDataCase{"UnknownIdentifierDropsTheRest",
                  DataEnvelope(kUnknownId, OnTheWire(kFirst)) + Registration(kId),
                  {},
                  0},
        TDataCase{"InvalidFrameDropsTheRest",
                  DataEnvelope(kId, OnTheWire(kNoItem)) + DataEnvelope(kId, OnTheWire(kFirst)),
                  {},
                  0},
        TDataCase{
            "TooShortFrameDropsTheRest", DataEnvelope(kId, OnTheWire(kFirst).substr(0, 7)), {}, 0},
        TDataCase{"HeaderWithoutFrame", DataEnvelope(kId, ""), {}, 0},
        TDataCase{"TruncatedFrameIsNoFrame",
                  DataEnvelope(kId, OnTheWire(kFirst).substr(0, kFirst.size() - 1)),
                  {},
                  0}),
    [](const auto& info) { return std::string(info.param.Name); });

TBytes WithBadCrc(TBytes frame) {
    // Flips the lowest bit of the last byte, so the frame's check fails.
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}

// Knowing a terminal's identifier must not be enough to pull its cabinet's route away.
TEST_F(UdpServerTest, DataMovesTheRouteOnlyWithAWholeFrameOfTheStationsController) {
    const struct {
        const char* Name;
        TBytes Datagram;
        bool Moves;
    } cases[] = {
        {"bare data header", TBytes("\x7B\x09\x00\x10", 4) + kId, false},
        {"frame with a bad CRC", DataEnvelope(kId, OnTheWire(WithBadCrc(Reply161(1)))), false},
        {"whole frame of another controller", DataEnvelope(kId, OnTheWire(Reply161(2))), false},
        {"whole frame of the station's controller", DataEnvelope(kId, OnTheWire(Reply161(1))),
         true},
        {"registration", Registration(kId), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the terminal's route, with a fresh socket of its own port, so a
        // move shows as the intruder's port.
        ASSERT_TRUE(Store().SetIpRoute(Number, kLoopback, Terminal.Port()));
        View.Registered.clear();
        UdpTerminal intruder;
        // Returns once the datagram has been handled, so the store can be read at once.
        ThroughSocket(intruder, c.Datagram);
        EXPECT_EQ(Stored(Number).IpPort, c.Moves ? intruder.Port() : Terminal.Port());
        EXPECT_EQ(View.Registered, c.Moves ? std::vector<int>{Number} : std::vector<int>{});
    }
    // A damaged frame still reaches the sender, which refuses it with its own line.
    const std::vector<TBytes> inputs = Inputs();
    // Of all five cases, only the bad-check frame is delivered to slot 1 without moving the route.
    EXPECT_EQ(
        std::count_if(inputs.begin(), inputs.end(),
                      [&](const TBytes& unit) { return unit.ends_with(WithBadCrc(Reply161(1))); }),
        1);
}

TEST_F(UdpServerTest, ARouteMovingToAnotherAddressIsARedLineAndALogLine) {
    FromTerminal(Registration(kId));  // the first route is no move
    // Same address, another port: the registration below changes only the port, which raises no
    // alert.
    ASSERT_TRUE(Store().SetIpRoute(Number, kLoopback, Terminal.Port() + 1));
    FromTerminal(Registration(kId));  // nor is a new port of the same address
    EXPECT_TRUE(View.Alerts.empty());

    // A data datagram sends nothing back, so the sender's address may be any.
    HandleDatagram(DataEnvelope(kId, OnTheWire(Reply161(1))), "10.0.0.5", 5001);
    const std::string line =
        "控制点一号柜的GPRS地址由127.0.0.1:" + std::to_string(Terminal.Port()) +
        "变为10.0.0.5:5001.";
    EXPECT_EQ(View.Alerts, std::vector<std::string>{line});
    EXPECT_EQ(Stored(Number).IpAddress, "10.0.0.5");
    EXPECT_NE(ErrorLog().find(line), std::string::npos) << ErrorLog();
}

TEST_F(UdpServerTest, DatagramsFromOutsideTheAllowedNetworksAreDroppedCountedAndLoggedSparingly) {
    TScopedManualClock clock(EncodeDateTime(2024, 3, 10, 20, 0, 0));
    // Loopback is outside these networks, so every datagram from the test terminal is dropped.
    Settings().GprsAllowedNetworks = "10.0.0.0/8, 192.168.1.7";
    // Started again so the server picks up the new networks.
    ASSERT_TRUE(StartUdpLink());
    StopSender();
    const std::uint64_t before = UdpDroppedDatagrams();
    const auto countLogLines = [this] {
        const std::string log = ErrorLog();
        size_t count = 0;
        // Counts every occurrence, stepping one byte past each hit.
        for (size_t at = log.find("GPRS过滤"); at != std::string::npos;
             at = log.find("GPRS过滤", at + 1))
            ++count;
        return count;
    };

    for (const TBytes& datagram :
         {TBytes("GPRS Test..."), Registration(kId), DataEnvelope(kId, OnTheWire(Reply161(1)))})
        ASSERT_TRUE(Terminal.SendTo(UdpServerPort(), datagram));
    // A dropped datagram gets no answer, so the drop counter is the only thing to wait on.
    ASSERT_TRUE(Bridge.RunUntil([&] { return UdpDroppedDatagrams() == before + 3; }, kWaitMs));
    TBytes answer;
    EXPECT_FALSE(Terminal.Receive(answer, 0)) << HexOf(answer);
    EXPECT_TRUE(View.Lines.empty());
    EXPECT_EQ(Stored(Number).IpAddress, "");
    EXPECT_TRUE(Inputs().empty());
    // Only the first drop is logged at once, with a count of 1.
    EXPECT_EQ(countLogLines(), 1u);
    EXPECT_NE(ErrorLog().find("丢弃了1个"), std::string::npos) << ErrorLog();

    // Within the minute only counted; after it one line tells how many came meanwhile.
    clock.Clock().AdvanceMilliSeconds(59 * 1000);
    ASSERT_TRUE(Terminal.SendTo(UdpServerPort(), "GPRS Test..."));
    ASSERT_TRUE(Bridge.RunUntil([&] { return UdpDroppedDatagrams() == before + 4; }, kWaitMs));
    EXPECT_EQ(countLogLines(), 1u);
    clock.Clock().AdvanceMilliSeconds(2 * 1000);
    ASSERT_TRUE(Terminal.SendTo(UdpServerPort(), "GPRS Test..."));
    ASSERT_TRUE(Bridge.RunUntil([&] { return UdpDroppedDatagrams() == before + 5; }, kWaitMs));
    // Drop 5, at 61 s, logs a line for the four drops since the first line: the two left from the
    // first burst, the one at 59 s and this one.
    EXPECT_EQ(countLogLines(), 2u);
    EXPECT_NE(ErrorLog().find("丢弃了4个"), std::string::npos) << ErrorLog();

    // A network that holds the terminal lets it through.
    Settings().GprsAllowedNetworks = "10.0.0.0/8, 127.0.0.0/8";
    // Restarted again for the new networks.
    ASSERT_TRUE(StartUdpLink());
    StopSender();
    // The two replies to the registration, now let through.
    EXPECT_TRUE(ThroughSocket(Terminal, Registration(kId)).size() == 2);
    EXPECT_EQ(Stored(Number).IpPort, Terminal.Port());
    // The counter is not reset by the restart and does not grow for an allowed datagram.
    EXPECT_EQ(UdpDroppedDatagrams(), before + 5);
}

TEST_F(UdpServerTest, ABusyInputListLosesTheFrameAndTheRest) {
    std::promise<void> held, release;
    // Holds slot 1's input lock until the datagram has been handled; the first promise makes sure
    // the lock is held before the datagram is sent.
    std::thread holder([&] {
        std::lock_guard<std::timed_mutex> guard(CommSlot(1).InputLock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // The data frame cannot be delivered, and the registration after it in the same datagram is
    // then not handled either.
    FromTerminal(DataEnvelope(kId, OnTheWire(kFirst)) + Registration(kId));
    release.set_value();
    holder.join();
    EXPECT_TRUE(Inputs().empty());
    EXPECT_TRUE(Replies().empty());
}

TEST_F(UdpServerTest, DirectModeIgnoresEveryDatagram) {
    RemoteMode = false;
    FromTerminal("GPRS Test..." + Registration(kId) + DataEnvelope(kId, OnTheWire(kFirst)));
    ASSERT_TRUE(Terminal.SendTo(UdpServerPort(), "GPRS Test..."));
    // Gives the bridge time to read the socket datagram; the condition is never met, so it runs
    // the full 50 ms.
    Bridge.RunUntil([] { return false; }, 50);
    // Restored before Replies(), whose sentinel registration must be answered.
    RemoteMode = true;
    EXPECT_TRUE(Replies().empty());
    EXPECT_TRUE(View.Lines.empty());
    EXPECT_TRUE(Inputs().empty());
    EXPECT_EQ(Stored(Number).IpAddress, "");
}

TEST_F(UdpServerTest, SendGprsDatagramWrapsTheScrambledFrameInTheDataEnvelope) {
    // A read of item 161 for controller 1: FA 00 01 47 L ...
    const TBytes frame = Hex("FA 00 01 47 04 A1 01 01 5E 3C");
    const TGprsRoute route{kLoopback, Terminal.Port(), "ABC"};
    // No error text is returned; the frame goes out scrambled from the 4th byte with the key of
    // controller address 1.
    EXPECT_EQ(SendGprsDatagram(route, frame, kProtocolRtu6), "");
    TBytes got;
    ASSERT_TRUE(Terminal.Receive(got));
    EXPECT_EQ(HexOf(got),
              HexOf(Hex("7B 89 00 10") + "ABC" + "\x7B" + XorFrom4th(frame, 0x01 ^ 0xC5)));
}

TEST_F(UdpServerTest, SendGprsDatagramFailures) {
    const TBytes frame = Hex("FA 00 01 47 04 A1 01 01 5E 3C");
    const auto send = [&frame](const std::string& address, int port) {
        return SendGprsDatagram({address, port, kId}, frame, kProtocolRtu6);
    };
    // A route with no address, or with port 0, counts as not yet registered.
    EXPECT_EQ(send("", 5000), "发送GPRS数据失败(对应的RTU尚未注册成功).");
    EXPECT_EQ(send("127.0.0.1", 0), "发送GPRS数据失败(对应的RTU尚未注册成功).");
    EXPECT_EQ(send("not.an.address", 5000), "发送GPRS数据失败(22).");
    // With the server stopped, sending fails with a text of its own.
    StopUdpServer();
    EXPECT_EQ(send("127.0.0.1", 5000), "发送GPRS数据失败(9).");
}

TEST_F(UdpServerTest, APortInUseIsReportedAndLeavesTheServerClosed) {
    StopUdpServer();
    UdpSocket holder;
    // Port 0 lets the system choose a free port, which the holder then keeps busy.
    holder.Open(0);
    Settings().ServerPort = holder.Port();
    EXPECT_FALSE(StartUdpLink());
    EXPECT_FALSE(UdpServerActive());
    EXPECT_EQ(Dialogs_.Messages,
              std::vector<std::string>{"不能打开端口" + std::to_string(holder.Port()) + "."});
    const std::string log = GbkToUtf8(ReadWholeFile(ErrorLogFile(Now())));
    // The error log names StartUdpServer as the place that failed.
    EXPECT_NE(log.find("StartUdpServer"), std::string::npos) << log;
}

}  // namespace
