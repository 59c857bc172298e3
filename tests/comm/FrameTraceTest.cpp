// The trace line of a frame, the lock-free hand-over to the main thread and the daily file.

#include "comm/FrameTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Logs.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "platform/Encoding.h"
#include "protocol/Frame.h"
#include "support/ControllerFrames.h"
#include "support/TempDir.h"

using testing_frames::Hex;
using testing_frames::HexOf;

namespace {

// The fixed moment, including its 250 ms, that every expected trace line starts with.
const TDateTime kMoment = EncodeDateTime(2014, 4, 1, 8, 30, 0, 250);
// A GPRS road is written as address:port:device ID.
constexpr const char* kGprsRoad = "10.0.0.5:5001:13800000001";

// A write packet n/i of `item` to controller 5 with the 2014-04-01 08:30:00 time stamp.
TBytes WritePacket(int item, int n, int i, const TBytes& data) {
    // A write frame to the one-byte address 5. Its body carries the item, the seven-byte time
    // stamp, the packet count n, the packet index i and the data.
    return Frame::BuildFrame(Frame::kWriteKind, "\x05",
                             Frame::PacketBody(item, Hex("20 14 04 01 08 30 00"), n, i, data));
}

// A trace line is the time, an arrow for the direction, the road, the item number and its
// catalogue name, the frame kind, then the packet count and index ("2/1" is packet 1 of 2) or "-"
// for a request without them, and finally the frame's hex.
TEST(FrameTraceLine, ReadsAndMultiPacketWritesOnBothRoads) {
    const TBytes firstOf2 = WritePacket(170, 2, 1, TBytes(123, '\x11'));
    const TBytes secondOf2 = WritePacket(170, 2, 2, TBytes(77, '\x22'));
    struct Case {
        bool Outgoing;
        std::string Road;
        bool TimeStamp;
        TBytes Frame;
        std::string Expected;  // before the hex of the frame
    };
    const std::vector<Case> cases = {
        // A read over the cable without time stamp and the controller's one-packet answer.
        {true, "/dev/ttyS0", false, Hex("FA 00 05 47 03 52 1C 22"),
         "2014-04-01 08:30:00.250 → /dev/ttyS0 82 RTU时钟 G -"},
        {false, "/dev/ttyS0", false, Hex("FA 05 00 47 06 A1 01 01 01 54 79"),
         "2014-04-01 08:30:00.250 ← /dev/ttyS0 161 控制端地址码 G 1/1"},
        // The same read over GPRS, with time stamp.
        {true, kGprsRoad, true, Hex("FA 00 05 47 0A 52 20 14 04 01 08 30 00 38 D1"),
         "2014-04-01 08:30:00.250 → 10.0.0.5:5001:13800000001 82 RTU时钟 G -"},
        // A two-packet write, each packet with its numbers, and an acknowledgement.
        {true, kGprsRoad, true, firstOf2,
         "2014-04-01 08:30:00.250 → 10.0.0.5:5001:13800000001 170 抄表命令 P 2/1"},
        {true, "/dev/ttyS0", true, secondOf2,
         "2014-04-01 08:30:00.250 → /dev/ttyS0 170 抄表命令 P 2/2"},
        {false, kGprsRoad, true,
         testing_frames::ControllerReply("\x05", 0x50, 180, Hex("20 14 04 01 08 30 00"), 1, 1, ""),
         "2014-04-01 08:30:00.250 ← 10.0.0.5:5001:13800000001 180 时区 P 1/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        // The second argument says whether frames carry a time stamp. The same bytes are read
        // differently with and without one, so it must match how each frame was built.
        const TTraceLine line =
            FormatTraceLine({kMoment, c.Outgoing, false, c.Road, c.Frame}, c.TimeStamp);
        EXPECT_EQ(line.Text, c.Expected + " " + HexOf(c.Frame));
        EXPECT_FALSE(line.Bad);
        // Address 5 is read from the frame in both directions.
        EXPECT_EQ(line.Address, 5);
    }
    // The first packet is 140 bytes in all, 17 more than its 123 data bytes.
    EXPECT_EQ(firstOf2.size(), 140u);
}

// A frame that fails the check is still described as far as it can be read. It is marked Bad and
// gets the error tag; an unknown item shows by its number, and bytes that are no frame show "-"
// and "?".
TEST(FrameTraceLine, FramesFailingTheCheckAreMarked) {
    struct Case {
        TBytes Frame;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        // CRC damaged: still named by its item.
        {Hex("FA 05 00 47 06 A1 01 01 01 54 7A"), "161 控制端地址码 G 1/1 [帧校验错]"},
        // An item the catalogue does not know.
        {Hex("FA 05 00 47 06 B3 01 01 01 00 00"), "179 未知 G - [帧校验错]"},
        // Bytes that are no frame at all.
        {Hex("01 02 03"), "- 未知 ? - [帧校验错]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        const TTraceLine line = FormatTraceLine({kMoment, false, false, "COM1:", c.Frame}, false);
        EXPECT_TRUE(line.Bad);
        EXPECT_EQ(line.Text,
                  "2014-04-01 08:30:00.250 ← COM1: " + c.Expected + " " + HexOf(c.Frame));
    }
}

// A station filter must equal the whole road, one of its colon-separated parts, a leading run of
// whole parts, or the controller address. Item -1 matches any item, and an empty station matches
// any station.
TEST(FrameTraceLine, FilterByStationAndItem) {
    const TTraceLine line{kGprsRoad, 5, 161, false, "x"};
    struct Case {
        std::string Station;
        int Item;
        bool Matches;
    };
    const std::vector<Case> cases = {
        {"", -1, true},
        {"13800000001", -1, true},
        {"10.0.0.5", 161, true},
        {"10.0.0.5:5001", -1, true},
        {"5001", -1, true},
        {kGprsRoad, -1, true},
        {"5", -1, true},            // the controller address
        {"1380000000", -1, false},  // a part of a part is not the station
        {"0.5", -1, false},
        {"13800000002", -1, false},
        {"", 160, false},
        {"7", -1, false},
        {"13800000001", 113, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Station + " " + std::to_string(c.Item));
        EXPECT_EQ(TraceLineMatches(line, c.Station, c.Item), c.Matches);
    }
}

// Pushes made while the queue is disabled are dropped without a trace. Once it is enabled, two
// threads push 2000 frames each while this thread drains, and each road's frames must arrive in
// order with nothing dropped.
TEST(FrameTraceQueue, KeepsEachThreadsOrderAndNothingWhileOff) {
    TFrameTraceQueue queue;
    queue.Push(true, false, "", "off");
    EXPECT_TRUE(queue.TakeAll().empty());

    queue.SetEnabled(true);
    constexpr int kEach = 2000;
    auto pusher = [&queue](const std::string& road) {
        for (int k = 0; k < kEach; ++k) queue.Push(false, true, road, std::to_string(k));
    };
    std::thread a(pusher, "a");
    std::thread b(pusher, "b");
    std::vector<TTracedFrame> taken;
    // The main thread takes while the others push.
    while (taken.size() < 2 * kEach) {
        for (TTracedFrame& f : queue.TakeAll()) taken.push_back(std::move(f));
        std::this_thread::yield();
    }
    a.join();
    b.join();
    int nextA = 0;
    int nextB = 0;
    for (const TTracedFrame& f : taken) {
        // The road picks its counter, and each frame must carry the next number for that road.
        int& next = f.Road == "a" ? nextA : nextB;
        EXPECT_EQ(f.Frame, std::to_string(next));
        ++next;
    }
    EXPECT_EQ(nextA, kEach);
    EXPECT_EQ(nextB, kEach);
    EXPECT_EQ(queue.Dropped(), 0u);
}

// Uses the process-wide trace queue and settings. SetUp empties and enables the queue, and
// TearDown disables it, empties it and restores default settings so other tests start clean.
class FrameTraceFile : public ::testing::Test {
protected:
    void SetUp() override {
        FrameTraceQueue().TakeAll();
        FrameTraceQueue().SetEnabled(true);
        // A serial frame's road is taken from this port name.
        Settings().PortName = "/dev/ttyUSB0";
    }
    void TearDown() override {
        FrameTraceQueue().SetEnabled(false);
        FrameTraceQueue().TakeAll();
        Settings() = TSettings();
    }
    std::string FileText(const std::string& name) const {
        return GbkToUtf8(ReadWholeFile(Folder_.Path() + "/Log/" + name));
    }

    TempDir Folder_;
    // Points the program folder at the temporary folder so the trace files land in its Log folder.
    // Members are initialized in declaration order, so Folder_ exists before this uses its path.
    TScopedProgramFolder Program_{Folder_.Path()};
    // The clock starts 100 ms before midnight.
    TScopedManualClock Clock_{EncodeDateTime(2014, 4, 1, 23, 59, 59, 900)};
};

TEST_F(FrameTraceFile, MidnightStartsTheNextDaysFile) {
    const TBytes request = Hex("FA 00 05 47 03 52 1C 22");
    const TBytes reply = testing_frames::ControllerReply("\x05", 0x47, 161,
                                                         Hex("20 14 04 01 08 30 00"), 1, 1, "\x01");
    TraceSerialFrame(true, request, Now());
    // The extra 200 ms carries the clock past midnight.
    Clock_.Clock().AdvanceMilliSeconds(200);  // 00:00:00.100 of the next day
    TraceGprsFrame(false, "10.0.0.5", 5001, "13800000001", reply);

    // Passing true writes each line to the file of its own day, taken from the frame's time, and
    // also returns the lines.
    const std::vector<TTraceLine> lines = FlushFrameTrace(true);

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Road, "/dev/ttyUSB0");
    EXPECT_EQ(TraceLogFile(EncodeDate(2014, 4, 2)), Folder_.Path() + "/Log/Trace20140402.txt");
    EXPECT_EQ(FileText("Trace20140401.txt"),
              "2014-04-01 23:59:59.900 → /dev/ttyUSB0 82 RTU时钟 G - " + HexOf(request) + "\r\n");
    EXPECT_EQ(FileText("Trace20140402.txt"),
              "2014-04-02 00:00:00.100 ← 10.0.0.5:5001:13800000001 161 控制端地址码 G 1/1 " +
                  HexOf(reply) + "\r\n");
    // A flush without the file leaves it alone; later lines of the day are appended.
    TraceSerialFrame(true, request, Now());
    // Passing false returns the line without writing it to a file.
    EXPECT_EQ(FlushFrameTrace(false).size(), 1u);
    TraceSerialFrame(true, request, Now());
    FlushFrameTrace(true);
    const std::string text = FileText("Trace20140402.txt");
    // After the reply line, the day's file holds only the request flushed with true; the one
    // flushed with false is absent.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2),
              "2014-04-02 00:00:00.100 → /dev/ttyUSB0 82 RTU时钟 G - " + HexOf(request) + "\r\n");
}

}  // namespace
