// A city of terminals in one process, end to end over real UDP on 127.0.0.1: the test plays
// the PC's server, the city runs on its own thread as the program runs it.

#include <gtest/gtest.h>
#include <poll.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/UdpSocket.h"
#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "protocol/WireScrambling.h"
#include "sim/City.h"
#include "sim/Journal.h"
#include "sim/UdpRoad.h"
#include "stations/StationCsv.h"
#include "support/CsvText.h"
#include "support/TempDir.h"

namespace {

// Each Receive waits at most this long (60 s), so a test whose datagram never comes fails instead
// of hanging.
constexpr int kGuardMs = 60000;

// The PC's UDP server.
class Server {
public:
    // Port 0 lets the system choose a free port; the tests read it back through Socket.Port() and
    // give it to the city plan as the server's port.
    Server() { Socket.Open(0); }

    // The next datagram within the guard time; false when none came.
    bool Receive(TBytes& bytes, int& fromPort) {
        std::string from;
        if (Socket.ReceiveFrom(bytes, from, fromPort)) return true;
        // A datagram already waiting is taken at once; otherwise poll waits up to kGuardMs for the
        // socket to become readable and then reads once, so false means nothing arrived in the
        // guard time or that read failed.
        pollfd fd{Socket.Fd(), POLLIN, 0};
        return ::poll(&fd, 1, kGuardMs) > 0 && Socket.ReceiveFrom(bytes, from, fromPort);
    }
    // The next datagram from `port` that is not a registration.
    bool ReceiveDataFrom(int port, TBytes& bytes) {
        // Datagrams from other ports and registrations, which terminals may send at any moment,
        // are read and dropped; false comes only when Receive gives up.
        int from = 0;
        while (Receive(bytes, from))
            if (from == port && !IsRegistration(bytes)) return true;
        return false;
    }
    // Nothing but registrations arrives from `port` for a while (the request was not answered).
    bool SilentFor(int port, int quietMs) {
        TBytes bytes;
        std::string address;
        int from = 0;
        pollfd fd{Socket.Fd(), POLLIN, 0};
        // Every poll waits quietMs afresh, so a stream of registrations or datagrams from other
        // ports keeps the loop going; true only once a whole quietMs passes with nothing to read.
        while (::poll(&fd, 1, quietMs) > 0) {
            if (Socket.ReceiveFrom(bytes, address, from) && from == port && !IsRegistration(bytes))
                return false;
        }
        return true;
    }

    static bool IsRegistration(const TBytes& bytes) {
        // A registration is told apart from data by its fixed size and the byte at index 1 alone,
        // not by its content.
        return bytes.size() == Gprs::kRegistrationSize && ByteAt(bytes, 1) == 0x01;
    }

    UdpSocket Socket;
};

// A request to the controller at `address` as the PC sends it through a terminal.
TBytes Request(int kind, int address, int item, const TBytes& data = {}) {
    // Writes go through Frame::PacketBody with the two 1 arguments, which the journal test sees as
    // packet 1 of packets 1; reads use Frame::Body, journalled as packet 0 of 0. The address is
    // sent as a single byte.
    const TBytes stamp = Frame::BcdTimeStamp(Now());
    const TBytes body = kind == Frame::kWriteKind ? Frame::PacketBody(item, stamp, 1, 1, data)
                                                  : Frame::Body(item, stamp, data);
    return Frame::BuildFrame(static_cast<std::uint8_t>(kind), TBytes(1, static_cast<char>(address)),
                             body);
}

TBytes Envelope(const std::string& id, const TBytes& request) {
    // The envelope is a fixed 4-byte header, the terminal's identifier, one separator byte, then
    // the request scrambled for the wire with kProtocolRtu6.
    return TBytes("\x7B\x89\x00\x10", 4) + id + "\x7B" + ScrambleForSend(request, kProtocolRtu6);
}

// The plain reply frame in a terminal's data datagram.
TBytes ReplyIn(const TBytes& datagram) {
    // A datagram no longer than the data header carries no frame, so the result is empty and later
    // parsing of it finds no reply.
    return datagram.size() > Gprs::kDataHeaderSize
               ? UnscrambleReceived(datagram.substr(Gprs::kDataHeaderSize))
               : TBytes();
}

TCityPlan Plan(int terminals, int port) {
    TCityPlan plan;
    plan.Terminals = terminals;
    plan.Host = "127.0.0.1";
    plan.Port = port;
    // Both timings are zeroed here; the registration test sets them to 1 itself.
    plan.SpreadSec = 0;
    plan.RegisterEverySec = 0;
    return plan;
}

// The city on its own thread, stopped and joined at the end.
class RunningCity {
public:
    // Members start in declaration order (Log, City, Stop_, Thread_), so the thread calls Run only
    // after City is built and Stop_ is false; putting Thread_ above City would run an unbuilt
    // city.
    RunningCity(const TCityPlan& plan, TJournal* journal = nullptr)
        : City(plan, Log, journal), Thread_([this] { City.Run(Stop_); }) {}
    ~RunningCity() { Join(); }

    // The joinable check lets a test join early and the destructor call Join again harmlessly.
    // Stop_ is set before Wake so the woken loop sees it, and joining first keeps tests from
    // reading Log while the city thread still writes it.
    void Join() {
        if (!Thread_.joinable()) return;
        Stop_ = true;
        City.Wake();
        Thread_.join();
    }
    // Each terminal's road owns its socket, so this is the port the terminal sends from and the PC
    // must send to.
    int Port(int k) { return City.Terminal(k).Road().LocalPort(); }
    std::string Id(int k) { return City.Terminal(k).Road().DeviceId(); }

    std::ostringstream Log;
    TCity City;

private:
    std::atomic<bool> Stop_{false};
    std::thread Thread_;
};

TEST(City, TerminalsRegisterFromTheirOwnPortsInTurnAndAgain) {
    Server pc;
    TCityPlan plan = Plan(4, pc.Socket.Port());
    plan.FirstDeviceId = "13800000099";
    plan.SpreadSec = 1;  // one after the other, a quarter of a second apart
    plan.RegisterEverySec = 1;
    RunningCity city(plan);
    std::vector<std::string> order;
    std::map<std::string, int> portOf, count;
    TBytes bytes;
    int from = 0;
    // At most 8 identifiers are kept: every arrival while fewer than 4 are kept, then each
    // identifier on its second arrival.
    while (order.size() < 8 && pc.Receive(bytes, from)) {
        ASSERT_TRUE(Server::IsRegistration(bytes)) << BytesToHexText(bytes);
        const std::string id = bytes.substr(4, 11);
        // The port the registration names is the one it came from.
        EXPECT_EQ(ByteAt(bytes, 19) * 256 + ByteAt(bytes, 20), from);
        if (portOf.count(id) > 0) {
            EXPECT_EQ(portOf[id], from) << id;
        }
        portOf[id] = from;
        if (++count[id] == 2 || order.size() < 4) order.push_back(id);
    }
    ASSERT_GE(order.size(), 4u);
    // Consecutive identifiers across the hundreds, 11 digits, the first round in index order.
    EXPECT_EQ(
        std::vector<std::string>(order.begin(), order.begin() + 4),
        (std::vector<std::string>{"13800000099", "13800000100", "13800000101", "13800000102"}));
    std::set<int> ports;
    for (const auto& [id, port] : portOf) ports.insert(port);
    // Four distinct source ports show each terminal sends from its own socket.
    EXPECT_EQ(ports.size(), 4u);
    // Each registered again on its own schedule.
    EXPECT_EQ(order.size(), 8u);
    // The port each identifier registered from is the one the city reports for that terminal
    // index.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(portOf[city.Id(k)], city.Port(k));
}

TEST(City, EachTerminalsControllerAnswersAloneAndKeepsItsOwnState) {
    Server pc;
    TCityPlan plan = Plan(3, pc.Socket.Port());
    plan.FirstAddress = 7;
    // Addresses go round the range by terminal index: 0 gets 7, 1 gets 8, 2 wraps back to 7.
    plan.LastAddress = 8;  // terminals 0 and 2 are both controller 7, terminal 1 is 8
    RunningCity city(plan);
    // A missing datagram gives -1 and a payload that is not one byte gives -2, so a failure never
    // passes for a real value.
    const auto readSaving = [&](int k, int address) {
        EXPECT_TRUE(pc.Socket.SendTo(
            "127.0.0.1", city.Port(k),
            Envelope(city.Id(k), Request(Frame::kReadKind, address, Item::AutoSaveInterval))));
        TBytes bytes;
        if (!pc.ReceiveDataFrom(city.Port(k), bytes)) return -1;
        const TBytes reply = ReplyIn(bytes);
        EXPECT_EQ(Frame::ReplySourceAddress(reply, 0), address);
        const TBytes data = Frame::PayloadOf(reply, 0, true);
        return data.size() == 1 ? int{ByteAt(data, 0)} : -2;
    };
    // The baseline is read through terminal 2, which the write below does not touch.
    const int before = readSaving(2, 7);
    ASSERT_GE(before, 0);
    ASSERT_TRUE(
        pc.Socket.SendTo("127.0.0.1", city.Port(0),
                         Envelope(city.Id(0), Request(Frame::kWriteKind, 7, Item::AutoSaveInterval,
                                                      TBytes(1, static_cast<char>(before + 9))))));
    TBytes ack;
    ASSERT_TRUE(pc.ReceiveDataFrom(city.Port(0), ack));
    EXPECT_EQ(Frame::ReplyKind(ReplyIn(ack), 0), Frame::kWriteKind);
    // The write through terminal 0 reads back from terminal 0's own controller.
    EXPECT_EQ(readSaving(0, 7), before + 9);
    EXPECT_EQ(readSaving(2, 7), before);  // the same address behind another terminal
    // Controller 8 is expected to start from the same default as the others.
    EXPECT_EQ(readSaving(1, 8), before);
    // A controller answers its own address only, whatever terminal the request came through.
    ASSERT_TRUE(pc.Socket.SendTo(
        "127.0.0.1", city.Port(1),
        Envelope(city.Id(1), Request(Frame::kReadKind, 7, Item::AutoSaveInterval))));
    // Terminal 1's controller is address 8, so a request for 7 through it must get no data reply
    // within 500 ms.
    EXPECT_TRUE(pc.SilentFor(city.Port(1), 500));
}

TEST(City, JournalHasALinePerControllerFrameAndNoneForRegistrations) {
    Server pc;
    TempDir folder;
    const std::string path = folder.Path() + "/journal.jsonl";
    {
        TJournal journal(path);
        TCityPlan plan = Plan(2, pc.Socket.Port());
        plan.FirstAddress = plan.LastAddress = 3;
        RunningCity city(plan, &journal);
        TBytes bytes;
        int from = 0;
        // Both terminals' registrations are taken first; the journal must hold no line for them.
        for (int k = 0; k < 2; ++k) ASSERT_TRUE(pc.Receive(bytes, from));  // registrations
        for (const TBytes& request :
             {Request(Frame::kReadKind, 3, Item::RtuClock),
              Request(Frame::kWriteKind, 3, Item::AutoSaveInterval, TBytes(1, '\x05'))}) {
            // Both requests go through terminal 1, so every line names 13800000002 and address 3.
            ASSERT_TRUE(pc.Socket.SendTo("127.0.0.1", city.Port(1), Envelope(city.Id(1), request)));
            ASSERT_TRUE(pc.ReceiveDataFrom(city.Port(1), bytes));
        }
        // Joining here makes sure the city thread has written its last line before the journal is
        // closed and read.
        city.Join();
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Each line is the time, then this common part, then one of the four endings: the read's
    // request and reply, then the write's request and reply.
    const std::string same = R"(, "device_id": "13800000002", "address": 3, )";
    const std::vector<std::string> rest = {
        R"("dir": "rx", "item": 82, "packet": 0, "packets": 0, "write": false})",
        R"("dir": "tx", "item": 82, "packet": 1, "packets": 1, "write": false})",
        R"("dir": "rx", "item": 182, "packet": 1, "packets": 1, "write": true})",
        R"("dir": "tx", "item": 182, "packet": 1, "packets": 1, "write": true})"};
    ASSERT_EQ(lines.size(), rest.size()) << testing::PrintToString(lines);
    for (size_t k = 0; k < rest.size(); ++k) {
        // Unix seconds with milliseconds, then the fields as they should be.
        const std::string time = lines[k].substr(0, lines[k].find(','));
        ASSERT_EQ(time.substr(0, 9), R"({"time": )") << lines[k];
        // The 1.7e9 bound tells seconds from milliseconds or zero; size minus the dot's index is 4
        // only for three decimals, as in 1712345678.123, where the dot plus three digits is 4
        // characters.
        const double seconds = std::stod(time.substr(9));
        EXPECT_GT(seconds, 1.7e9);
        EXPECT_EQ(time.size() - time.find('.'), 4u) << lines[k];
        EXPECT_EQ(lines[k].substr(time.size()), same + rest[k]);
    }
}

TEST(City, FrameLinesOnlyWhenAskedForAndNamedAfterTheTerminal) {
    // Each pass builds its own server and city, once without frame lines and once with them.
    for (const bool lines : {false, true}) {
        Server pc;
        TCityPlan plan = Plan(2, pc.Socket.Port());
        plan.FrameLines = lines;
        RunningCity city(plan);
        ASSERT_TRUE(
            pc.Socket.SendTo("127.0.0.1", city.Port(1),
                             Envelope(city.Id(1), Request(Frame::kReadKind, 2, Item::RtuClock))));
        TBytes reply;
        ASSERT_TRUE(pc.ReceiveDataFrom(city.Port(1), reply));
        // Joined before reading Log, which the city thread writes.
        city.Join();
        const std::string log = city.Log.str();
        // The comparison with `lines` requires the line to be present exactly when FrameLines was
        // set.
        EXPECT_EQ(log.find(" 13800000002 RX RTU时钟 FA 00 02 ") != std::string::npos, lines) << log;
        EXPECT_EQ(log.find(" 13800000002 TX RTU时钟 FA 02 00 ") != std::string::npos, lines) << log;
        // The city's own line names what it plays either way.
        EXPECT_NE(log.find(" -- 2 terminals 13800000001..13800000002 at addresses 1..10"),
                  std::string::npos)
            << log;
    }
}

TEST(City, SignalledAlarmsComeFromTheTerminalsInTurn) {
    Server pc;
    RunningCity city(Plan(2, pc.Socket.Port()));
    // Each RequestAlarm makes the next terminal send, and the 0, 1, 0 order shows the turn wraps
    // after the last terminal.
    for (int k : {0, 1, 0}) {
        city.City.RequestAlarm();
        TBytes bytes;
        ASSERT_TRUE(pc.ReceiveDataFrom(city.Port(k), bytes)) << k;
        EXPECT_EQ(Frame::ReplyItem(ReplyIn(bytes), 0), Item::Alarms);
    }
}

TEST(City, EachTerminalDrawsItsFaultsFromItsOwnReproducibleSeed) {
    Server pc;
    TCityPlan plan = Plan(3, pc.Socket.Port());
    plan.Faults.Drop = 0.5;
    plan.Faults.Seed = 7;
    // Which of 64 reads each terminal answers, fed straight to its controller.
    const auto patterns = [&] {
        TCity city(plan, std::cerr, nullptr);
        std::vector<std::string> kept;
        for (int k = 0; k < city.Size(); ++k) {
            TSimController& controller = city.Terminal(k).Controller();
            std::string pattern;
            for (int n = 0; n < 64; ++n) {
                controller.Receive(Request(Frame::kReadKind, plan.Address(k), Item::RtuClock));
                // An empty TakeDue means the drop fault took that reply.
                pattern += controller.TakeDue().empty() ? '-' : '+';
            }
            kept.push_back(pattern);
        }
        return kept;
    };
    const std::vector<std::string> first = patterns();
    // Two cities from the same plan repeat their patterns exactly.
    EXPECT_EQ(patterns(), first);
    // Three distinct patterns show the terminals do not share one sequence of draws.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size())
        << testing::PrintToString(first);
    // Terminal 0 chooses as a single simulator with the same seed does.
    TFaultInjector single(plan.Faults);
    std::string alone;
    for (int n = 0; n < 64; ++n)
        alone += single.ApplyFrameFaults({Request(Frame::kReadKind, 1, 82)}).empty() ? '-' : '+';
    EXPECT_EQ(first[0], alone);
}

TEST(City, StationListMatchesTheCityAndReadsBack) {
    TempDir folder;
    // Port 1024 is never contacted; only the station list is built, for 101 terminals over
    // addresses 250..254.
    TCityPlan plan = Plan(101, 1024);
    plan.FirstAddress = 250;
    plan.LastAddress = 254;
    plan.StateDir = folder.Path();
    TSimState kept = TSimState::Defaults(Now());
    kept.LcuLoops = 0x0005;
    // Only terminal 1 gets a saved state; 0x0005 has bits 0 and 2 set, which its row lists as "1
    // 3", while rows without a state file show an empty field.
    TStateFile(plan.StateFile(1)).Save(kept);
    const std::string text = FormatStationsCsv(CityStations(plan));
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // 102 lines are the header plus 101 stations, and the CR count matching the LF count shows
    // every line ends CR LF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 102);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 102);  // every line ends CR LF
    const CsvRows rows = ParseCsvText(text.substr(3));
    ASSERT_EQ(rows.size(), 102u);
    EXPECT_EQ(rows[0], std::vector<std::string>(std::begin(kStationCsvColumns),
                                                std::end(kStationCsvColumns)));
    using Row = std::vector<std::string>;
    EXPECT_EQ(rows[1], (Row{"模拟控制柜0001", "250", "13800000001", "GPRS网络", "", "模拟片区1"}));
    EXPECT_EQ(rows[2],
              (Row{"模拟控制柜0002", "251", "13800000002", "GPRS网络", "1 3", "模拟片区1"}));
    // The sixth terminal wraps back to address 250 after 250..254.
    EXPECT_EQ(rows[6], (Row{"模拟控制柜0006", "250", "13800000006", "GPRS网络", "", "模拟片区1"}));
    // Terminal 101 falls in the second region, while rows 1 to 6 are still in the first.
    EXPECT_EQ(rows[101],
              (Row{"模拟控制柜0101", "250", "13800000101", "GPRS网络", "", "模拟片区2"}));
}

TEST(City, StateFilesAreNamedAfterTheTerminalsAndKeepWrites) {
    Server pc;
    TempDir folder;
    TCityPlan plan = Plan(2, pc.Socket.Port());
    plan.StateDir = folder.Path();
    {
        RunningCity city(plan);
        ASSERT_TRUE(pc.Socket.SendTo(
            "127.0.0.1", city.Port(1),
            Envelope(city.Id(1),
                     Request(Frame::kWriteKind, 2, Item::AutoSaveInterval, TBytes(1, '\x2A')))));
        TBytes ack;
        ASSERT_TRUE(pc.ReceiveDataFrom(city.Port(1), ack));
    }
    const TSimState base = TSimState::Defaults(Now());
    // State files are named after device identifiers, with .json, inside StateDir.
    const auto first = TStateFile(folder.Path() + "/13800000001.json").Load(base);
    const auto second = TStateFile(folder.Path() + "/13800000002.json").Load(base);
    ASSERT_TRUE(first && second);
    // Terminal 0 received no write, so its value must differ from the one written through terminal
    // 1.
    EXPECT_NE(first->AutoSaveInterval, 0x2A);
    EXPECT_EQ(second->AutoSaveInterval, 0x2A);
    // A city started again takes its terminals' states up where they were.
    EXPECT_EQ(TCity(plan, std::cerr, nullptr).Terminal(1).State().AutoSaveInterval, 0x2A);
}

}  // namespace
