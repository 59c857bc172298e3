/*
 * Checks TthrdSender, which queues commands, writes them through comm slot 1 or a GPRS road, waits
 * for replies with mode- and item-dependent limits, and hands received units to the current
 * session. Most cases drive single passes on the test thread (AddTask, TrySend, CheckTimeouts,
 * TakeInput, HandleInput) under a manual clock. They read the effects from a RecordingCommView,
 * the messages posted to a headless main-thread bridge, and the stored station file. SetUp
 * initialises system state and comm slots; TearDown stops any sender thread before undoing them.
 * The last cases start the real thread with StartSender and use Await to serve the main thread
 * until a condition holds.
 */
#include "comm/uthrdSender.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Logs.h"
#include "base/Paths.h"
#include "app/SystemInit.h"
#include "comm/CommSlots.h"
#include "comm/FrameTrace.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "stations/TaskSink.h"
#include "comm/WindowMessages.h"
#include "platform/Encoding.h"
#include "platform/MainThread.h"
#include "protocol/Catalogue.h"
#include "schedules/SunTimes.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "session/SessionBook.h"
#include "stations/Station6Class.h"
#include "stations/udiTest.h"
#include "support/ControllerFrames.h"
#include "support/RecordingCommView.h"
#include "support/TempDir.h"

namespace {

using testing_frames::ControllerReply;

constexpr int kRead = 0x47;
constexpr int kWrite = 0x50;
constexpr int kCenterAddress = 161;  // one byte both ways: the simplest read there is
constexpr int kRtuAddress = 160;
constexpr int kLoopStatus = 113;
constexpr int kLcuStatus = 71;
// Await gives up after this many milliseconds, counted in 10 ms slices.
constexpr int kWaitMs = 60000;  // steady-time guard of the threaded cases, never reached

// One message posted to the main thread; defaulted equality lets whole expected lists be compared
// with EXPECT_EQ.
struct TPosted {
    int Msg;
    std::intptr_t WParam;
    std::intptr_t LParam;
    bool operator==(const TPosted&) const = default;
};

// Prints a TPosted with the message id in hex, so gtest failure output is readable.
std::ostream& operator<<(std::ostream& out, const TPosted& p) {
    return out << "{" << std::hex << p.Msg << std::dec << ", " << p.WParam << ", " << p.LParam
               << "}";
}

// A reply of the controller at a one-byte address, without time stamp (data radio).
TBytes Reply(int address, int kind, int item, const TBytes& data, int n = 1, int i = 1) {
    // The stamp is empty and the packet count n and index i default to 1 of 1.
    return ControllerReply(TBytes(1, static_cast<char>(address)), kind, item, "", n, i, data);
}

// The same over GPRS, where replies carry the controller's time.
TBytes StampedReply(int address, int kind, int item, const TBytes& data) {
    // The stamp 2024-03-10 19:59:58 is two seconds before the fixture clock's start.
    return ControllerReply(TBytes(1, static_cast<char>(address)), kind, item,
                           testing_frames::BcdStamp(2024, 3, 10, 19, 59, 58), 1, 1, data);
}

// A received unit put into a slot's input list, as the reader does.
void Deliver(int slot, const TBytes& unit) {
    // Takes the slot's InputLock, as the reader does, so the list is not changed while TakeInput
    // reads it.
    std::lock_guard lock(CommSlot(slot).InputLock);
    CommSlot(slot).InputLines.push_back(unit);
}

// A frame of a GPRS terminal, as the UDP handler delivers it to slot 1.
TRoutedFrame Routed(const std::string& address, int port, const std::string& id,
                    const TBytes& frame) {
    // A route is the triple address, port and terminal id.
    return {{address, port, id}, frame};
}
void Deliver(const TRoutedFrame& routed) {
    std::lock_guard lock(CommSlot(1).InputLock);
    // Routed GPRS units go to slot 1's separate RoutedInput list, not to InputLines.
    CommSlot(1).RoutedInput.push_back(routed);
}

class SenderTest : public ::testing::Test {
protected:
    // The clock starts at 2024-03-10 20:00:00. Folder_ takes Dir_.Path(), which works because Dir_
    // is declared, and so constructed, before it.
    SenderTest() : Clock_(EncodeDateTime(2024, 3, 10, 20, 0, 0)), Folder_(Dir_.Path()) {}

    void SetUp() override {
        // Every message posted to the main thread is recorded in Posted instead of reaching a
        // window.
        SetMainThread(&Bridge_);
        Bridge_.SetMessageHandler([this](int msg, std::intptr_t w, std::intptr_t l) {
            Posted.push_back({msg, w, l});
        });
        InitSystem();
        ResetCommSlots();
        // Direct-mode timing is the default; cases that need the remote limits switch to it.
        UseDirectModeTiming();
    }

    void TearDown() override {
        // The thread is stopped first so that it no longer touches the slots and system state that
        // the next calls reset.
        StopSender();
        ResetCommSlots();
        DoneSystem();
        // Timing is put back to direct so a remote-mode case does not leave its limits to the next
        // test.
        UseDirectModeTiming();
        Bridge_.SetMessageHandler(nullptr);
        SetMainThread(nullptr);
    }

    TManualClock& Clock() { return Clock_.Clock(); }
    void Advance(std::int64_t ms) { Clock().AdvanceMilliSeconds(ms); }
    TRtu6& Rtu() { return *CurrentRtu(); }
    TStation6Test& Station() { return *CurrentStation(); }
    TCommSlot& Slot1() { return CommSlot(1); }

    // A read of the item queued and handed over as the loop does it.
    void SendRead(TthrdSender& sender, int item, const TBytes& data = {}) {
        // Arguments after the caption: wait for a reply, not a write, and the built read frame.
        sender.AddTask(item, "cmd", true, false, Rtu().BuildReadFrame(item, data));
        sender.TrySend();
    }
    // One received unit of slot 1 taken and handled as the loop does it.
    template <class TUnit>
    void Receive(TthrdSender& sender, const TUnit& unit) {
        // if constexpr picks the routed list for TRoutedFrame units and slot 1's plain list for
        // everything else.
        if constexpr (std::is_same_v<TUnit, TRoutedFrame>)
            Deliver(unit);
        else
            Deliver(1, unit);
        TReceivedInput taken;
        // A failed take ends only this helper, not the whole test.
        ASSERT_TRUE(sender.TakeInput(taken));
        sender.HandleInput(taken);
    }
    // Posted messages reach the handler.
    std::vector<TPosted> TakePosted() {
        // ProcessMessages runs the queued posts, which append to Posted; the swap then leaves
        // Posted empty for the next check.
        Bridge_.ProcessMessages();
        std::vector<TPosted> posted;
        posted.swap(Posted);
        return posted;
    }
    // The placeholder makes an expected line compare unequal when nothing was shown.
    std::string LastLine() const { return View.Lines.empty() ? "<none>" : View.Lines.back(); }
    // The last task outcome is of `kind`, for `item`, and came right after its own line.
    void ExpectEnded(TTaskOutcome::TKind kind, int item, bool isWrite = false) const {
        ASSERT_FALSE(View.Outcomes.empty());
        const TTaskOutcome& outcome = View.Outcomes.back();
        EXPECT_EQ(outcome.Kind, kind);
        EXPECT_EQ(outcome.Item, item);
        EXPECT_EQ(outcome.IsWrite, isWrite);
        EXPECT_EQ(outcome.Station, CurrentStation()->StationId());
        EXPECT_EQ(outcome.Line, LastLine());
        EXPECT_EQ(View.LinesAtOutcome.back(), View.Lines.size());
    }
    bool HasLine(const std::string& line) const {
        return std::find(View.Lines.begin(), View.Lines.end(), line) != View.Lines.end();
    }
    // Serves the main thread until `done` holds; it is checked at least every 10 ms, also
    // for conditions that no main-thread work announces.
    bool Await(const std::function<bool()>& done) {
        // RunUntil serves main-thread work for up to 10 ms and returns true as soon as done holds;
        // the final check catches a condition met in the last slice.
        for (int waited = 0; waited < kWaitMs; waited += 10)
            if (Bridge_.RunUntil(done, 10)) return true;
        return done();
    }
    std::string ErrorLog() const {
        // The error log's name comes from Now(), the manual clock. The file is read as GBK and
        // converted to UTF-8; a missing file gives an empty string.
        const std::string file = ErrorLogFile(Now());
        return access(file.c_str(), F_OK) == 0 ? GbkToUtf8(ReadWholeFile(file)) : "";
    }

    TempDir Dir_;
    TScopedManualClock Clock_;
    TScopedProgramFolder Folder_;
    THeadlessBridge Bridge_;
    RecordingCommView View;
    // Written only by the bridge's handler and read after ProcessMessages or Await, both on the
    // main thread.
    std::vector<TPosted> Posted;  // main thread only
};

// Counts overlapping matches, since each search resumes one character after the previous match's
// start.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// --- Queue ---------------------------------------------------------------------------------

TEST_F(SenderTest, QueueDropsDuplicatesAndKeepsTheNewest300) {
    // A task whose frame is already queued is dropped; once it has been popped, the same frame may
    // be queued again.
    TthrdSender sender(Settings());
    const TBytes frame = Rtu().BuildReadFrame(kCenterAddress, {});
    sender.AddTask(kCenterAddress, "a", true, false, frame);
    sender.AddTask(kCenterAddress, "b", true, false, frame);
    EXPECT_EQ(sender.TaskCount(), 1u);
    TTestTask task;
    ASSERT_TRUE(sender.PopTask(task));
    EXPECT_EQ(task.Caption, "a");
    EXPECT_EQ(task.FrameText, frame);
    EXPECT_TRUE(task.WaitReply);
    // Once sent, the same command may be queued again.
    sender.AddTask(kCenterAddress, "c", true, false, frame);
    ASSERT_TRUE(sender.PopTask(task));
    EXPECT_EQ(task.Caption, "c");
    EXPECT_FALSE(sender.PopTask(task));

    // Worked example: tasks 0 to 300 are 301 distinct frames, so the limit of 300 drops "0".
    // Adding "again" with frame 0 is then accepted and drops "1", so the count stays 300 and the
    // front is "2".
    for (int k = 0; k <= 300; ++k)
        sender.AddTask(1, std::to_string(k), false, false, "frame " + std::to_string(k));
    EXPECT_EQ(sender.TaskCount(), 300u);
    // The dropped oldest task is no longer a duplicate either.
    sender.AddTask(1, "again", false, false, "frame 0");
    EXPECT_EQ(sender.TaskCount(), 300u);
    ASSERT_TRUE(sender.PopTask(task));
    EXPECT_EQ(task.Caption, "2");
}

// --- Sending -------------------------------------------------------------------------------

TEST_F(SenderTest, SerialRoadQueuesTheScrambledFrameOneCommandAtATime) {
    // A pseudo-terminal gives OpenCommPort a real device to open, so the write goes to slot 1's
    // output list.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_TRUE(OpenCommPort(1, name, 9600, 8, 0, 0));

    TthrdSender sender(Settings());
    const TBytes first = Rtu().BuildReadFrame(kCenterAddress, {});
    const TBytes second = Rtu().BuildReadFrame(kLoopStatus, {});
    sender.AddTask(kCenterAddress, "first", true, false, first);
    sender.AddTask(kLoopStatus, "second", true, false, second);
    sender.TrySend();
    // Only the first task goes; its caption is shown followed by "..".
    EXPECT_EQ(LastLine(), "first..");
    EXPECT_TRUE(sender.Exchange().Awaiting());
    // The frame is queued for the writer, but no write has been confirmed yet.
    EXPECT_FALSE(sender.Exchange().WriteDone());
    {
        std::lock_guard lock(Slot1().OutputLock);
        // Controller 1: everything from the fourth byte on goes XORed with 1 ^ 0xC5.
        ASSERT_EQ(Slot1().OutputItems.size(), 1u);
        EXPECT_EQ(Slot1().OutputItems.front(), ScrambleFrom4th(first, 0x01 ^ 0xC5));
    }

    // The second command waits for the first one's reply, however long.
    Advance(60000);
    sender.TrySend();
    EXPECT_EQ(sender.TaskCount(), 1u);
    Receive(sender, Reply(1, kRead, kCenterAddress, "\x07"));
    EXPECT_FALSE(sender.Exchange().Awaiting());
    // After the reply, the next send goes only once more than a second has passed; the tests step
    // 1001 ms for this.
    Advance(1001);
    sender.TrySend();
    EXPECT_EQ(LastLine(), "second..");
    EXPECT_EQ(sender.TaskCount(), 0u);
    std::lock_guard lock(Slot1().OutputLock);
    EXPECT_EQ(Slot1().OutputItems.size(), 2u);
    close(master);
    close(slave);
}

// In remote mode a send waits 3000 ms after slot 1's last received unit: at 2999 ms the task stays
// queued, at 3000 ms it goes.
TEST_F(SenderTest, RemoteModeKeepsQuietAfterTrafficOnSlotOne) {
    UseRemoteModeTiming();
    TthrdSender sender(Settings());
    Slot1().LastReceived = Now();
    sender.AddTask(kCenterAddress, "cmd", true, false, Rtu().BuildReadFrame(kCenterAddress, {}));
    Advance(2999);
    sender.TrySend();
    EXPECT_EQ(sender.TaskCount(), 1u);
    Advance(1);
    sender.TrySend();
    EXPECT_EQ(sender.TaskCount(), 0u);
    EXPECT_EQ(LastLine(), "cmd..");
}

// The task is queued with the 20:00:00 stamp and sent 42 s later; the command must contain
// 20:00:42, so the clock data is rebuilt at send time.
TEST_F(SenderTest, WriteCommandsGetAFreshClockWhenSent) {
    TthrdSender sender(Settings());
    const TBytes queued = Rtu().BuildWriteFrame(Item::RtuClock, Frame::BcdTimeStamp(Now()));
    sender.AddTask(Item::RtuClock, "clock", true, true, queued);
    Advance(42000);
    sender.TrySend();
    const TBytes fresh = sender.Exchange().Command();
    EXPECT_NE(fresh, queued);
    EXPECT_NE(fresh.find(testing_frames::BcdStamp(2024, 3, 10, 20, 0, 42)), std::string::npos)
        << testing_frames::HexOf(fresh);
}

// With slot 1 closed the command is never confirmed written. At exactly 3000 ms it still waits; at
// 3001 ms it ends as NotSent.
TEST_F(SenderTest, CommandNotWrittenFailsAfterThreeSeconds) {
    TthrdSender sender(Settings());
    SendRead(sender, kCenterAddress);  // slot 1 is closed: nothing is written
    Advance(3000);
    sender.CheckTimeouts();
    EXPECT_TRUE(sender.Exchange().Awaiting());
    EXPECT_EQ(LastLine(), "cmd..");
    EXPECT_TRUE(View.Outcomes.empty());
    Advance(1);
    sender.CheckTimeouts();
    EXPECT_FALSE(sender.Exchange().Awaiting());
    EXPECT_EQ(LastLine(), "向测试站点发送命令失败.");
    ExpectEnded(TTaskOutcome::TKind::NotSent, kCenterAddress);

    // A clock set back counts as late at once.
    sender.AddTask(kLoopStatus, "cmd2", true, false, Rtu().BuildReadFrame(kLoopStatus, {}));
    Advance(1001);
    sender.TrySend();
    // Moving the clock back a minute makes the elapsed time negative, and CheckTimeouts fails the
    // command at once.
    Clock().Set(IncMinute(Now(), -1));
    sender.CheckTimeouts();
    EXPECT_EQ(LastLine(), "向测试站点发送命令失败.");
    EXPECT_FALSE(sender.Exchange().Awaiting());
}

// The outcome names the station current when the command was sent, not the one selected later.
// ExpectEnded is not used because it compares with the current station.
TEST_F(SenderTest, TaskInFlightEndsForTheStationItWasSentToAfterASwitch) {
    TthrdSender sender(Settings());
    const int first = Station().StationId();
    SendRead(sender, kCenterAddress);  // slot 1 is closed: nothing is written
    // The window selects another station while the command waits.
    Sessions()->Select(first + 1);
    Station().SetName("二号柜");
    Advance(3001);
    sender.CheckTimeouts();
    EXPECT_EQ(LastLine(), "向测试站点发送命令失败.");
    ASSERT_EQ(View.Outcomes.size(), 1u);
    EXPECT_EQ(View.Outcomes.back().Station, first);
}

TEST_F(SenderTest, ReplyTimeoutDependsOnModeAndItem) {
    struct TCase {
        bool Remote;
        int Item;
        TBytes Data;
        std::int64_t LimitMs;
    };
    // Reply limits after the write: 5000 ms direct, 15000 ms remote, and 30000 ms in both modes
    // for item 71 read with two data bytes.
    const TCase cases[] = {
        {false, kCenterAddress, "", 5000},
        {true, kCenterAddress, "", 15000},
        {false, kLcuStatus, TBytes("\x01\x00", 2), 30000},
        {true, kLcuStatus, TBytes("\x01\x00", 2), 30000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Item) + (c.Remote ? " remote" : " direct"));
        ResetCommSlots();
        c.Remote ? UseRemoteModeTiming() : UseDirectModeTiming();
        TthrdSender sender(Settings());
        Advance(3000);  // the remote quiet time
        SendRead(sender, c.Item, c.Data);
        ASSERT_TRUE(sender.Exchange().Awaiting());
        // What the writer does when the bytes are out (slot 1 is closed here).
        NotifyWritten(1, Now());
        // At exactly the limit the wait goes on; one millisecond more ends it as NoReply.
        Advance(c.LimitMs);
        sender.CheckTimeouts();
        EXPECT_TRUE(sender.Exchange().Awaiting());
        Advance(1);
        sender.CheckTimeouts();
        EXPECT_FALSE(sender.Exchange().Awaiting());
        EXPECT_EQ(LastLine(), "未收到回应.");
        ExpectEnded(TTaskOutcome::TKind::NoReply, c.Item);
    }
}

// The GPRS road has no route for this station, so the task ends as NotSent at once without
// awaiting or posting, and the next task still goes 1001 ms later.
TEST_F(SenderTest, GprsCommandWithoutRouteFailsAndDoesNotHoldBackTheNext) {
    UseRemoteModeTiming();
    Station().SetLinkKind(kLinkGprs);
    TthrdSender sender(Settings());
    sender.UseGprsRoad(&UdpRoad());
    sender.AddTask(kCenterAddress, "first", Rtu().WaitsForReply(), false,
                   Rtu().BuildReadFrame(kCenterAddress, {}));
    sender.AddTask(kLoopStatus, "second", Rtu().WaitsForReply(), false,
                   Rtu().BuildReadFrame(kLoopStatus, {}));
    Advance(3000);
    sender.TrySend();
    EXPECT_EQ(LastLine(), "发送GPRS数据失败(对应的RTU尚未注册成功).");
    ExpectEnded(TTaskOutcome::TKind::NotSent, kCenterAddress);
    EXPECT_FALSE(sender.Exchange().WriteDone());
    EXPECT_FALSE(sender.Exchange().Awaiting());
    EXPECT_TRUE(TakePosted().empty());
    Advance(1001);
    sender.TrySend();
    EXPECT_TRUE(HasLine("second.."));
}

TEST_F(SenderTest, GprsCommandWithRouteIsMarkedWrittenAndTheStationSent) {
    UseRemoteModeTiming();
    // The station is stored with a route and its answered flag set, so the send can find the route
    // and the flag's change is visible.
    const int number = LocalStore()->AddStation("一号柜", kLinkGprs, 0, "00000000011", 1);
    ASSERT_GT(number, 0);
    ASSERT_TRUE(LocalStore()->SetIpRoute(number, "127.0.0.1", 5001));
    ASSERT_TRUE(LocalStore()->SetAnswered(number, true));
    Station().SetStationId(number);
    Station().SetLinkKind(kLinkGprs);
    Station().SetDeviceId("00000000011");
    Station().SetIpAddress("127.0.0.1");
    Station().SetIpPort(5001);

    TthrdSender sender(Settings());
    sender.UseGprsRoad(&UdpRoad());
    // The task does not wait for a reply; only the write and the station mark are checked.
    sender.AddTask(kCenterAddress, "cmd", false, false, Rtu().BuildReadFrame(kCenterAddress, {}));
    Advance(3000);
    sender.TrySend();
    EXPECT_TRUE(sender.Exchange().WriteDone());
    EXPECT_EQ(Slot1().LastWritten.load(), Now());
    // The caption and then the send's own status line.
    ASSERT_GE(View.Lines.size(), 2u);
    EXPECT_EQ(View.Lines[View.Lines.size() - 2], "cmd..");
    // Sending posts WM_STATION_MARK with the station number and 0, and the stored answered flag is
    // cleared; a reply sets it and posts 1.
    EXPECT_EQ(TakePosted(), (std::vector<TPosted>{{WM_STATION_MARK, number, 0}}));
    TStoredStation stored;
    ASSERT_TRUE(LocalStore()->ReadStation(number, stored));
    EXPECT_FALSE(stored.Answered);
}

// --- Replies -------------------------------------------------------------------------------

TEST_F(SenderTest, TakeInputCollapsesEqualLeadingUnits) {
    // Equal consecutive units in one list collapse, so a, a, b yields a then b. Routed units count
    // as equal only when frame and route both match. Units come out as slot 1 plain, slot 1
    // routed, then slot 2.
    TthrdSender sender(Settings());
    Deliver(1, "a");
    Deliver(1, "a");
    Deliver(1, "b");
    Deliver(2, "c");
    const TRoutedFrame routed = Routed("10.0.0.5", 5001, "00000000011", "d");
    Deliver(routed);
    Deliver(routed);
    Deliver(Routed("10.0.0.5", 5002, "00000000011", "d"));
    TReceivedInput input;
    const auto take = [&](int slot, const TBytes& frame, std::optional<TGprsRoute> route) {
        ASSERT_TRUE(sender.TakeInput(input));
        EXPECT_EQ(input.Slot, slot);
        EXPECT_EQ(input.Frame, frame);
        EXPECT_EQ(input.Route, route);
    };
    take(1, "a", std::nullopt);
    take(1, "b", std::nullopt);
    // The same frame from another port of the NAT address is another unit.
    take(1, "d", routed.Route);
    take(1, "d", TGprsRoute{"10.0.0.5", 5002, "00000000011"});
    take(2, "c", std::nullopt);
    EXPECT_FALSE(sender.TakeInput(input));
}

TEST_F(SenderTest, DirectModeReplies) {
    struct TCase {
        const char* What;
        int AwaitedItem;  // 0: nothing sent
        TBytes Reply;
        std::string Line;
        bool StillAwaiting;
        bool DataItemPosted;
        std::optional<TTaskOutcome::TKind> Ended;
    };
    using enum TTaskOutcome::TKind;
    // Shared expected line of the cases whose CenterAddress reply is accepted.
    const std::string correct = "从测试站点收到了正确的控制端地址码数据.";
    const TCase cases[] = {
        {"answer", kCenterAddress, Reply(1, kRead, kCenterAddress, "\x07"), correct, false, true,
         Accepted},
        {"nothing awaited", 0, Reply(1, kRead, kCenterAddress, "\x07"), correct, false, true,
         Accepted},
        {"answer to another command", kLoopStatus, Reply(1, kRead, kCenterAddress, "\x07"),
         "从测试站点收到了错误的数据.", true, false, std::nullopt},
        {"unparsable", kCenterAddress, Reply(1, kRead, kCenterAddress, "\x07\x08"),
         "收到错误的回应.", false, false, Refused},
        {"another controller", kCenterAddress, Reply(7, kRead, kCenterAddress, "\x07"), "cmd..",
         true, false, std::nullopt},
        {"new address acknowledged", kRtuAddress, Reply(7, kWrite, kRtuAddress, ""),
         "写入测试站点的RTU地址码数据成功.", false, false, Accepted},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ResetCommSlots();
        TthrdSender sender(Settings());
        // Zeroed so that a stored value of 7 proves the reply was applied.
        CurrentParameters().CenterAddress = 0;
        // The RtuAddress case writes address 7, so its acknowledgement comes from controller 7,
        // the new address.
        if (c.AwaitedItem == kRtuAddress) {
            sender.AddTask(kRtuAddress, "cmd", true, true,
                           Rtu().BuildWriteFrame(kRtuAddress, "\x07"));
            sender.TrySend();
        } else if (c.AwaitedItem != 0) {
            SendRead(sender, c.AwaitedItem);
        }
        // Drops anything posted while sending, so only the reply's posts are checked.
        TakePosted();
        const size_t linesBefore = View.Lines.size();
        const size_t outcomesBefore = View.Outcomes.size();
        Receive(sender, c.Reply);
        EXPECT_EQ(View.Lines.size(), linesBefore + 1);
        EXPECT_EQ(LastLine(), c.Line);
        EXPECT_EQ(View.Outcomes.size(), outcomesBefore + (c.Ended ? 1 : 0));
        if (c.Ended) {
            // The outcome item is the write's item for the RtuAddress case, otherwise the replied
            // CenterAddress.
            const int item = c.AwaitedItem == kRtuAddress ? kRtuAddress : kCenterAddress;
            ExpectEnded(*c.Ended, item, c.AwaitedItem == kRtuAddress);
        }
        EXPECT_EQ(sender.Exchange().Awaiting(), c.StillAwaiting);
        const std::vector<TPosted> posted = TakePosted();
        if (c.DataItemPosted) {
            EXPECT_EQ(posted, (std::vector<TPosted>{{WM_DATA_ITEM, kCenterAddress, 0}}));
            EXPECT_EQ(CurrentParameters().CenterAddress, 7);
        } else {
            EXPECT_TRUE(posted.empty());
        }
    }
}

TEST_F(SenderTest, MultiPacketReadIsReportedPerPacketAndPostedOnce) {
    // Worked trace: packets 1 and 2 of 3 only show a partial-data line and post nothing; packet 3
    // carries 9, posts WM_DATA_ITEM once and stores 9.
    TthrdSender sender(Settings());
    CurrentParameters().CenterAddress = 0;
    SendRead(sender, kCenterAddress);
    Receive(sender, Reply(1, kRead, kCenterAddress, "", 3, 1));
    EXPECT_EQ(LastLine(), "从测试站点收到了部分数据.");
    Receive(sender, Reply(1, kRead, kCenterAddress, "", 3, 2));
    EXPECT_EQ(LastLine(), "从测试站点收到了部分数据.");
    EXPECT_TRUE(TakePosted().empty());
    Receive(sender, Reply(1, kRead, kCenterAddress, "\x09", 3, 3));
    EXPECT_EQ(LastLine(), "从测试站点收到了正确的控制端地址码数据.");
    EXPECT_EQ(TakePosted(), (std::vector<TPosted>{{WM_DATA_ITEM, kCenterAddress, 0}}));
    EXPECT_EQ(CurrentParameters().CenterAddress, 9);
}

TEST_F(SenderTest, RemoteModeRepliesAreAttributedByRouteAndTerminal) {
    UseRemoteModeTiming();
    TIDataTest& store = *LocalStore();
    // The current station is "own" at controller address 1; "other" is stored at controller
    // address 9.
    const int own = store.AddStation("一号柜", kLinkGprs, 0, "00000000011", 1);
    const int other = store.AddStation("二号柜", kLinkGprs, 0, "00000000022", 9);
    ASSERT_GT(own, 0);
    ASSERT_GT(other, 0);
    // The neighbour's terminal sits behind the same carrier NAT address as the own one.
    ASSERT_TRUE(store.SetIpRoute(own, "10.0.0.5", 5001));
    ASSERT_TRUE(store.SetIpRoute(other, "10.0.0.5", 5002));
    Station().SetStationId(own);
    Station().SetName("一号柜");
    Station().SetLinkKind(kLinkGprs);
    Station().SetDeviceId("00000000011");
    Station().SetIpAddress("10.0.0.5");
    Station().SetIpPort(5001);

    struct TCase {
        const char* What;
        TRoutedFrame Unit;
        std::string Line;
        std::vector<TPosted> Posted;
        int Answered;  // station whose answered flag is set, 0 none
    };
    // The undamaged reply from controller 1, the own controller address, used by most cases.
    const TBytes read = StampedReply(1, kRead, kCenterAddress, "\x07");
    TBytes damaged = read;
    // Flipping the lowest bit of the last byte makes the frame count as damaged.
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    const TCase cases[] = {
        {"own station",
         Routed("10.0.0.5", 5001, "00000000011", read),
         "从一号柜收到了正确的控制端地址码数据.",
         {{WM_DATA_ITEM, kCenterAddress, 0}, {WM_STATION_MARK, own, 1}},
         own},
        {"another stored station",
         Routed("10.0.0.5", 5002, "00000000022", StampedReply(9, kRead, 161, "\x07")),
         "从控制点二号柜收到了控制端地址码数据.",
         {{WM_STATION_MARK, other, 1}},
         other},
        // The neighbour's controller answers to the own address: the frame is the neighbour's.
        {"own controller address through the neighbour's terminal",
         Routed("10.0.0.5", 5002, "00000000022", read),
         "从控制点二号柜收到了控制端地址码数据.",
         {{WM_STATION_MARK, other, 1}},
         other},
        {"own identifier on the neighbour's port",
         Routed("10.0.0.5", 5002, "00000000011", read),
         "从地址10.0.0.5(5002)收到了控制端地址码数据.",
         {},
         0},
        {"own address from another route",
         Routed("10.0.0.8", 8001, "00000000099", read),
         "从地址10.0.0.8(8001)收到了控制端地址码数据.",
         {},
         0},
        // Damaged frames that are not the own station's reply are only told.
        {"damaged frame from a stranger naming the own terminal",
         Routed("10.0.0.8", 8001, "00000000011", damaged),
         "从地址10.0.0.8(8001)收到了错误的数据.",
         {},
         0},
        {"damaged frame from the neighbour",
         Routed("10.0.0.5", 5002, "00000000022", damaged),
         "从控制点二号柜收到了错误的数据.",
         {},
         0},
        {"unknown, write acknowledged",
         Routed("10.0.0.7", 7001, "00000000033", StampedReply(33, kWrite, 161, "")),
         "从地址10.0.0.7(7001)收到了写入控制端地址码数据成功的回应.",
         {},
         0},
        {"unknown, data",
         Routed("10.0.0.7", 0, "00000000033", StampedReply(33, kRead, 161, "\x07")),
         "从地址10.0.0.7(0)收到了控制端地址码数据.",
         {},
         0},
    };
    // Both answered flags are cleared before each case, so each case's flag can be checked alone.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(store.SetAnswered(own, false));
        ASSERT_TRUE(store.SetAnswered(other, false));
        TthrdSender sender(Settings());
        Receive(sender, c.Unit);
        EXPECT_EQ(LastLine(), c.Line);
        EXPECT_EQ(TakePosted(), c.Posted);
        // Only the station named in the case may have its answered flag set.
        for (int number : {own, other}) {
            TStoredStation stored;
            ASSERT_TRUE(store.ReadStation(number, stored));
            EXPECT_EQ(stored.Answered, number == c.Answered) << number;
        }
    }

    // Short-message stations are not waited for: what comes is dropped without a word.
    Station().SetLinkKind(kLinkSms);
    // The SMS station's read is awaited after sending; a routed reply then ends the wait without
    // showing any line.
    TthrdSender sender(Settings());
    Advance(3000);  // the remote quiet time
    SendRead(sender, kCenterAddress);
    ASSERT_TRUE(sender.Exchange().Awaiting());
    const size_t lines = View.Lines.size();
    Receive(sender, Routed("10.0.0.5", 5001, "00000000011", read));
    EXPECT_FALSE(sender.Exchange().Awaiting());
    EXPECT_EQ(View.Lines.size(), lines);
}

// --- Frame trace --------------------------------------------------------------------------

TEST_F(SenderTest, TraceLinesKeepTheRuleOfTheStationTheyWerePushedFor) {
    // A reply of a radio station (no time stamp), packet 2 of 3, read off the cable after the
    // sender's read to that station; the trace is flushed only after a GPRS-kind station
    // (time stamps) has been selected instead.
    FrameTraceQueue().SetEnabled(true);
    // The station is radio-kind when the read is sent and the frame is traced.
    Station().SetLinkKind(kLinkRadio);
    TthrdSender sender(Settings());
    SendRead(sender, kCenterAddress);
    TraceSerialFrame(false, Reply(1, kRead, kCenterAddress, "\x07", 3, 2), Now());
    Station().SetLinkKind(kLinkGprs);
    // The flush happens after the switch to GPRS, yet the expected text must show packet 3/2 as
    // parsed without a time stamp.
    const std::vector<TTraceLine> lines = FlushFrameTrace(false);
    // Tracing is switched off again so later tests do not collect trace lines.
    FrameTraceQueue().SetEnabled(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].Text.find(" 161 控制端地址码 G 3/2 "), std::string::npos) << lines[0].Text;
}

// --- The thread ----------------------------------------------------------------------------

TEST_F(SenderTest, ThreadSendsPostedCommandsAndStopsInEveryState) {
    // StartSender registers the sender as the current task sink. A second call returns true and
    // keeps the same sender; stopping clears both.
    ASSERT_TRUE(StartSender());
    TthrdSender* sender = Sender();
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(CurrentTaskSink(), sender);
    EXPECT_TRUE(StartSender());
    EXPECT_EQ(Sender(), sender);
    StopSender();  // idle
    EXPECT_EQ(Sender(), nullptr);
    EXPECT_EQ(CurrentTaskSink(), nullptr);

    // Awaiting a reply: the command came the whole way from the session through the store.
    ASSERT_TRUE(StartSender());
    // The read goes from the session through the store to the running sender.
    Rtu().ReadItemNow(kCenterAddress);
    EXPECT_TRUE(
        Await([&] { return HasLine("读取测试站点的控制端地址码...") && Sender()->Exchange().Awaiting(); }));
    StopSender();
    EXPECT_EQ(Sender(), nullptr);

    // Waiting for the main thread to show a line: the stop serves it.
    ResetCommSlots();
    ASSERT_TRUE(StartSender());
    Sender()->AddTask(kLoopStatus, "blocked", true, false, Rtu().BuildReadFrame(kLoopStatus, {}));
    StopSender();
    EXPECT_EQ(Sender(), nullptr);
}

TEST_F(SenderTest, ThreadHandsRepliesToTheSession) {
    ASSERT_TRUE(StartSender());
    Sender()->AddTask(kCenterAddress, "cmd", true, false, Rtu().BuildReadFrame(kCenterAddress, {}));
    ASSERT_TRUE(Await([&] { return HasLine("cmd.."); }));
    Deliver(1, Reply(1, kRead, kCenterAddress, "\x07"));
    ASSERT_TRUE(Await([&] { return HasLine("从测试站点收到了正确的控制端地址码数据."); }));
    // Posted is read only after Await has served the main thread, which runs the handler that
    // fills it.
    ASSERT_TRUE(Await([&] { return !Posted.empty(); }));
    EXPECT_EQ(Posted, (std::vector<TPosted>{{WM_DATA_ITEM, kCenterAddress, 0}}));
}

TEST_F(SenderTest, ClockSetBackIsLoggedOnceAndTheNextTaskGoesAtOnce) {
    ASSERT_TRUE(StartSender());
    Sender()->AddTask(kCenterAddress, "first", true, false,
                      Rtu().BuildReadFrame(kCenterAddress, {}));
    ASSERT_TRUE(Await([&] { return HasLine("first..") && Sender()->Exchange().Awaiting(); }));
    Sender()->AddTask(kLoopStatus, "second", true, false, Rtu().BuildReadFrame(kLoopStatus, {}));
    // Moving the clock back an hour while the first command waits must send the second one at once
    // and log the jump.
    Clock().Set(EncodeDateTime(2024, 3, 10, 19, 0, 0));
    ASSERT_TRUE(Await([&] { return HasLine("second..") && Sender()->Exchange().Awaiting(); }));
    ASSERT_TRUE(Await([&] { return ErrorLog().find("System Timer error") != std::string::npos; }));
    // The command handed over at the new time fails after its own three seconds.
    const size_t lines = View.Lines.size();
    // The second command was handed over at 19:00:00, so 3001 ms after that it fails as not
    // written.
    Advance(3001);
    ASSERT_TRUE(Await([&] { return View.Lines.size() > lines; }))
        << ErrorLog() << ::testing::PrintToString(View.Lines);
    EXPECT_EQ(LastLine(), "向测试站点发送命令失败.");
    const std::string log = ErrorLog();
    // The log holds exactly one jump entry, with the old and new times.
    EXPECT_EQ(Count(log, "System Timer error: "), 1u) << log;
    EXPECT_NE(log.find("System Timer error: 2024-03-10 20:00:00 ==> 2024-03-10 19:00:00"),
              std::string::npos)
        << log;
}

TEST_F(SenderTest, SunTimesFollowTheScheduleDateWithTheSendersSettings) {
    // Clearing today's sun times forces the sender to compute them.
    SetTodaySunTimes({});
    // At 11:59 the schedule date is still the previous day, 2024-03-09; at 12:00 it becomes
    // 2024-03-10.
    Clock().Set(EncodeDateTime(2024, 3, 10, 11, 59, 0));
    Settings().AdjustSunSet = 10;
    const TSettings settings = Settings();
    const auto expectedSunset = [&](TDateTime date) {
        // AdjustSunSet is in minutes, so 10 is added as 10 / kMinutesPerDay of a day.
        return CalcSunTimes(settings.Longitude, settings.Latitude, date, settings.TimeZone).Sunset +
               10 / kMinutesPerDay;
    };
    ASSERT_TRUE(StartSender());
    ASSERT_TRUE(Await([] { return TodaySunTimes().Date == EncodeDate(2024, 3, 9); }));
    EXPECT_NEAR(TodaySunset(), expectedSunset(EncodeDate(2024, 3, 9)), 1e-9);

    Settings().AdjustSunSet = 50;  // the main thread's copy; the sender keeps its own
    Clock().Set(EncodeDateTime(2024, 3, 10, 12, 0, 0));
    ASSERT_TRUE(Await([] { return TodaySunTimes().Date == EncodeDate(2024, 3, 10); }));
    EXPECT_NEAR(TodaySunset(), expectedSunset(EncodeDate(2024, 3, 10)), 1e-9);
}

TEST_F(SenderTest, ExceptionInAPassClearsTheWaitAndIsLogged) {
    // A road that takes every frame: the read goes out and its reply is awaited.
    struct TTakingRoad : TRoad {
        // An empty returned string means the frame was taken, so the read goes out and its reply
        // is awaited.
        std::string Send(const TGprsRoute&, const TBytes&, int) override { return ""; }
    } road;
    UseRemoteModeTiming();
    Station().SetLinkKind(kLinkGprs);
    Station().SetIpAddress("10.0.0.5");
    Station().SetIpPort(5001);
    // The station file cannot be written: marking the answering station raises.
    std::filesystem::remove(Dir_ / "StationsInfo.Ini");
    std::filesystem::create_directory(Dir_ / "StationsInfo.Ini");
    Advance(3000);  // the remote quiet time
    ASSERT_TRUE(StartSender(&road));
    Sender()->AddTask(kCenterAddress, "cmd", true, false, Rtu().BuildReadFrame(kCenterAddress, {}));
    ASSERT_TRUE(Await([&] { return HasLine("cmd..") && Sender()->Exchange().Awaiting(); }));
    Deliver(Routed("10.0.0.5", 5001, "00000000011",
                   StampedReply(1, kRead, kCenterAddress, "\x07")));
    // The thrown exception is logged, and the wait is cleared instead of being left pending.
    ASSERT_TRUE(Await([&] { return ErrorLog().find("Show Error Sender ") != std::string::npos; }));
    EXPECT_FALSE(Sender()->Exchange().Awaiting());
    StopSender();
}

}  // namespace
