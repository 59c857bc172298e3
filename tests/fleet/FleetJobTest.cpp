// Fleet jobs over simulated cabinets on 127.0.0.1: the real UDP server and sender of the
// program, a job's lanes sending through the GPRS road and claiming their replies, and
// terminals that each play a controller (several of them at controller address 1).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "FakeCabinet.h"
#include "app/SystemInit.h"
#include "base/Paths.h"
#include "comm/CommSlots.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "comm/uthrdSender.h"
#include "fleet/FleetCsv.h"
#include "fleet/FleetJob.h"
#include "fleet/FleetPlans.h"
#include "fleet/FleetStations.h"
#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "stations/StationBase.h"
#include "stations/udiTest.h"
#include "support/ControllerFrames.h"
#include "support/RecordingCommView.h"
#include "support/TempDir.h"

using namespace testing_frames;
using namespace testing_udp;

namespace {

constexpr int kWaitMs = 60000;  // steady-time guard, never reached when all is well
// The manual-clock tests advance by this plus 1 ms to push an unanswered request past the job's
// time-out. Their expectations assume a time-out of this length.
constexpr int kTimeoutMs = 15000;

// The GPRS road, with the moment of every frame a job sends.
class RecordingRoad : public TRoad {
public:
    // Stamps the moment under the lock, then hands the frame to a UdpRoad for the real sending and
    // returns its result. Because the stamp comes first, SentAt is in send order.
    std::string Send(const TGprsRoute& route, const TBytes& frame, int protocolKind) override {
        {
            std::lock_guard guard(Lock);
            SentAt.push_back(Now());
        }
        return UdpRoad().Send(route, frame, protocolKind);
    }
    // Returns a copy taken under the lock, so the caller can read it while further sends are
    // stamped.
    std::vector<TDateTime> Times() {
        std::lock_guard guard(Lock);
        return SentAt;
    }
    std::mutex Lock;
    std::vector<TDateTime> SentAt;
};

// A store that keeps the job outcomes it is handed, as the database store queues them.
class OutcomeCatcher : public TIDataTest {
public:
    using TIDataTest::TIDataTest;
    // Appends under the lock. The tests read Outcomes only once the job has finished.
    void RecordJobOutcome(const TJobOutcome& outcome) override {
        std::lock_guard guard(Lock);
        Outcomes.push_back(outcome);
    }
    std::mutex Lock;
    std::vector<TJobOutcome> Outcomes;
};

// If the command is refused, EXPECT_TRUE records the failure and a default command is returned.
// The calling test then keeps running and fails on its own checks.
TFleetCommand Command(const std::string& name, const std::optional<TBytes>& data = {}) {
    std::string error;
    auto command = MakeFleetCommand(name, data, error);
    EXPECT_TRUE(command) << error;
    return command.value_or(TFleetCommand());
}

class FleetJobTest : public ::testing::Test {
protected:
    // The settings file is written before InitSystem. No test uses a fixed port; AddCabinet reads
    // the actual one back with UdpServerPort.
    void SetUp() override {
        WriteWholeFile(SettingsFile(), "[System]\r\nServerPort=0\r\n");
        // The clock outlives the sender that reads it.
        if (ManualStart != 0) Manual = std::make_unique<TScopedManualClock>(ManualStart);
        // The bridge becomes the main thread, so main-thread work, such as each cabinet's socket
        // draining, runs only inside Bridge.RunUntil.
        SetMainThread(&Bridge);
        InitSystem();
        ResetCommSlots();
        // Remote mode with its timing, and both send gaps at zero, keep the tests from waiting
        // between frames. PacingSeenFromOutside sets a gap of its own.
        RemoteMode = true;
        UseRemoteModeTiming();
        SendGap = 0;
        // The UDP link must be up before AddCabinet registers any terminal.
        ASSERT_TRUE(StartUdpLink());
        Settings.SendGapMs = 0;
    }
    // Cabinets go first, each removing its watch while the bridge and the sockets still exist.
    // Then the sender and server stop. SetFleetRate(10) undoes the rates some tests set, and the
    // manual clock is dropped last.
    void TearDown() override {
        Cabinets.clear();
        StopSender();
        StopUdpServer();
        SetMainThread(nullptr);
        DoneSystem();
        RemoteMode = false;
        UseDirectModeTiming();
        SetFleetRate(10);
        Manual.reset();
    }

    // A stored GPRS station with its cabinet, registered.
    FakeCabinet& AddCabinet(const std::string& name, const std::string& id, int address,
                            std::uint16_t streetLampLoops = 0) {
        // The station is stored before its cabinet registers. The loop then runs until the stored
        // station shows an IP address, which means the server has taken the registration.
        const int number = AddStation(name, kLinkGprs, id, address, "", streetLampLoops);
        auto cabinet = std::make_unique<FakeCabinet>(Bridge, id, address);
        // The VersionInfo text "V-" plus the name is what version reads are checked against.
        cabinet->State.VersionInfo = "V-" + name;
        cabinet->Register(UdpServerPort());
        // The reference stays valid after the move into the map, since only the owning pointer
        // moves.
        FakeCabinet& added = *cabinet;
        Cabinets[name] = std::move(cabinet);
        EXPECT_TRUE(Bridge.RunUntil(
            [&] {
                TStoredStation stored;
                return LocalStore()->ReadStation(number, stored) && !stored.IpAddress.empty();
            },
            kWaitMs));
        return added;
    }
    // The terminal id goes into PhoneNumber, and a radio station gets an empty one. Numbers keeps
    // the store's number under each name for later lookups.
    int AddStation(const std::string& name, int link, const std::string& id, int address,
                   const std::string& group = "", std::uint16_t streetLampLoops = 0) {
        TStoredStation station;
        station.Name = name;
        station.LoopsMask = streetLampLoops;
        station.LinkKind = link;
        station.PhoneNumber = id;
        station.RtuAddress = address;
        station.Group = group;
        const int number = LocalStore()->AddStation(station);
        EXPECT_GT(number, 0) << name;
        Numbers[name] = number;
        return number;
    }
    // Numbers.at throws for a name never added, so every name must first pass through AddStation.
    std::vector<TFleetStation> Stations(const std::vector<std::string>& names) {
        std::vector<int> numbers;
        for (const std::string& name : names) numbers.push_back(Numbers.at(name));
        return FleetStationsByNumber(*LocalStore(), numbers);
    }
    // The job gets a reader that looks a station up in the store afresh. The retry test below
    // expects a retry to reach the port a terminal registered from later.
    std::unique_ptr<TFleetJob> MakeJob(const TFleetCommand& command,
                                       const std::vector<std::string>& names) {
        return std::make_unique<TFleetJob>(command, Stations(names), Settings, Road,
                                           [](int number, TStoredStation& stored) {
                                               return LocalStore()->ReadStation(number, stored);
                                           });
    }
    // Runs the job to its end; the results by station name.
    std::map<std::string, TFleetResult> Run(TFleetJob& job) {
        // Starts the job and runs the loop until it finishes or the guard runs out. Results are
        // keyed by name so tests need not know their order.
        job.Start();
        EXPECT_TRUE(Bridge.RunUntil([&] { return job.Finished(); }, kWaitMs));
        return ByName(job.Results());
    }
    // A later result with the same name would overwrite an earlier one, so every test gives its
    // stations distinct names.
    static std::map<std::string, TFleetResult> ByName(const std::vector<TFleetResult>& results) {
        std::map<std::string, TFleetResult> named;
        for (const TFleetResult& result : results) named[result.Name] = result;
        return named;
    }
    bool RunUntil(const std::function<bool()>& done) { return Bridge.RunUntil(done, kWaitMs); }
    // View.Lines holds what the window's communication view was shown. The attribution test looks
    // there for frames no lane claimed.
    bool HasLine(const std::string& line) const {
        return std::find(View.Lines.begin(), View.Lines.end(), line) != View.Lines.end();
    }

    // Set in the subclass constructor, which gtest runs before SetUp, so SetUp installs the manual
    // clock before anything reads it.
    TDateTime ManualStart = 0;  // a manual clock from this time on, when set
    std::unique_ptr<TScopedManualClock> Manual;
    TempDir Dir;
    TScopedProgramFolder Folder{Dir.Path()};
    RecordingCommView View;
    THeadlessBridge Bridge;
    RecordingRoad Road;
    TFleetSettings Settings;
    std::map<std::string, int> Numbers;
    std::map<std::string, std::unique_ptr<FakeCabinet>> Cabinets;
};

// The same with the program's clock in the test's hand: time-outs without waiting.
class FleetJobOnAManualClock : public FleetJobTest {
protected:
    // Every manual-clock test starts from the same moment. Time moves only when the test advances
    // it.
    FleetJobOnAManualClock() { ManualStart = EncodeDateTime(2026, 12, 13, 20, 0, 0); }
    TManualClock& Clock() { return Manual->Clock(); }
};

// Three cabinets answer at the same controller address 1, so the job must tell them apart by
// terminal. The unregistered GPRS station and the radio station must never be sent to.
TEST_F(FleetJobTest, AReadJobGetsEachCabinetsOwnValueThoughTheyShareAddressOne) {
    AddCabinet("一号柜", "13800000001", 1);
    AddCabinet("二号柜", "13800000002", 1);
    AddCabinet("三号柜", "13800000003", 1);
    AddStation("未注册", kLinkGprs, "13800000004", 1);
    AddStation("电台柜", kLinkRadio, "", 7);
    // Two lanes for five stations, so the lanes share them.
    Settings.Lanes = 2;
    auto job = MakeJob(Command("version"), {"一号柜", "二号柜", "三号柜", "未注册", "电台柜"});
    // The job hands this store one outcome per station.
    OutcomeCatcher store(Dir.Path());
    job->KeepOutcomesIn(store);
    const TDateTime before = Now();
    const auto results = Run(*job);

    ASSERT_EQ(results.size(), 5u);
    for (const std::string name : {"一号柜", "二号柜", "三号柜"}) {
        EXPECT_EQ(results.at(name).Outcome, TFleetOutcome::Verified) << name;
        EXPECT_EQ(results.at(name).Value, "V-" + name);
        EXPECT_EQ(results.at(name).Attempts, 1);
        // Each cabinet got exactly one read of item 144 and no other station's request.
        EXPECT_EQ(Cabinets.at(name)->RequestNames(), std::vector<std::string>{"144:G"});
        EXPECT_EQ(results.at(name).Status, "从" + name + "收到了正确的RTU版本信息数据.");
    }
    EXPECT_EQ(results.at("未注册").Outcome, TFleetOutcome::NotRegistered);
    EXPECT_EQ(results.at("未注册").Attempts, 0);
    EXPECT_EQ(results.at("未注册").Status, "未注册的GPRS终端尚未注册.");
    EXPECT_EQ(results.at("电台柜").Outcome, TFleetOutcome::Skipped);
    EXPECT_EQ(results.at("电台柜").Status, "不是GPRS控制柜, 未发送.");
    // The window's sender saw none of the lanes' replies.
    EXPECT_TRUE(View.Outcomes.empty());

    // Every station's outcome went to the store as the job's, skipped ones included.
    ASSERT_EQ(store.Outcomes.size(), 5u);
    // Each kept outcome must mirror its result row and carry the command's name. All of them share
    // one job start time, no earlier than the moment taken before Run.
    for (const TJobOutcome& kept : store.Outcomes) {
        const TFleetResult& result = results.at(kept.Name);
        EXPECT_EQ(kept.Station, Numbers.at(kept.Name));
        EXPECT_EQ(kept.DeviceId, result.DeviceId);
        EXPECT_EQ(kept.Outcome, FleetOutcomeName(result.Outcome));
        EXPECT_EQ(kept.Attempts, result.Attempts);
        EXPECT_EQ(kept.Value, result.Value);
        EXPECT_EQ(kept.Ended, result.Ended);
        EXPECT_EQ(kept.Command, "version");
        EXPECT_EQ(kept.JobStarted, store.Outcomes[0].JobStarted);
        EXPECT_GE(kept.JobStarted, before);
    }
}

// The last constructor argument reports the station the window is using. The job must skip it
// without sending a request and still talk to the other cabinet.
TEST_F(FleetJobTest, TheWindowsOwnStationIsSkippedNotTalkedTo) {
    FakeCabinet& windows = AddCabinet("窗口柜", "13800000061", 1);
    AddCabinet("其他柜", "13800000062", 1);
    TFleetJob job(
        Command("status"), Stations({"窗口柜", "其他柜"}), Settings, Road,
        [](int number, TStoredStation& stored) {
            return LocalStore()->ReadStation(number, stored);
        },
        [this] { return Numbers.at("窗口柜"); });
    const auto results = Run(job);
    EXPECT_EQ(results.at("窗口柜").Outcome, TFleetOutcome::Skipped);
    EXPECT_EQ(results.at("窗口柜").Value, "主窗口正在使用该控制柜");
    EXPECT_TRUE(windows.Requests.empty());
    EXPECT_EQ(results.at("其他柜").Outcome, TFleetOutcome::Verified);
}

TEST_F(FleetJobTest, WritesAreProvenByReadingThemBack) {
    FakeCabinet& alarms = AddCabinet("报警柜", "13800000011", 1);
    FakeCabinet& meters = AddCabinet("电表柜", "13800000012", 1);
    FakeCabinet& clock = AddCabinet("时钟柜", "13800000013", 1);
    // The controller's clock starts 75 minutes behind the PC's, so a verified set-clock shows a
    // real change.
    clock.State.SetControllerTime(IncMinute(Now(), -75), Now());

    auto alarmJob = MakeJob(Command("alarms", Hex("01 E6 B4 02")), {"报警柜"});
    EXPECT_EQ(Run(*alarmJob).at("报警柜").Outcome, TFleetOutcome::Verified);
    EXPECT_EQ(alarms.State.WarningParameters, Hex("01 E6 B4 02"));
    // A write goes out as packet 1 of 1 and is followed by a read of the same item, which proves
    // it. The payload column is the written data in uppercase hex.
    EXPECT_EQ(alarms.RequestNames(), (std::vector<std::string>{"183:P1/1", "183:G"}));
    EXPECT_EQ(alarmJob->Results()[0].Payload, "01E6B402");

    // Ten commands of 20 bytes: more than one packet, sent in order, each acknowledged.
    TBytes commands = Hex("0A 14");
    for (int k = 0; k < 10; ++k) commands += TBytes(20, static_cast<char>(0x30 + k));
    auto meterJob = MakeJob(Command("meters", commands), {"电表柜"});
    EXPECT_EQ(Run(*meterJob).at("电表柜").Outcome, TFleetOutcome::Verified);
    EXPECT_EQ(meters.State.WattMeterCommand, commands);
    EXPECT_EQ(meters.RequestNames(), (std::vector<std::string>{"170:P1/2", "170:P2/2", "170:G"}));

    auto clockJob = MakeJob(Command("set-clock"), {"时钟柜"});
    const TFleetResult set = Run(*clockJob).at("时钟柜");
    EXPECT_EQ(set.Outcome, TFleetOutcome::Verified);
    // After setting, the value is the clock difference that was read back, within 2 s of the PC's.
    EXPECT_LE(std::abs(std::stoi(set.Value)), 2) << set.Value;
    EXPECT_LE(std::abs(MilliSecondsFrom(clock.State.ControllerTime(Now()), Now())), 2000);
    // The payload column holds the clock as it went out: seven bytes, no weekday.
    const auto written = TItemHandler::ParseRequest(clock.Requests.at(0), true);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Data.size(), 7u);
    EXPECT_EQ(set.Payload, BytesToHexText(written->Data, false));
}

TEST_F(FleetJobTest, AWriteIsVerifiedOnlyWhenTheReadBackShowsIt) {
    // Item 118 carries the clock: the job puts the PC's clock of the moment in, and the
    // read-back proves it by closeness, the rest byte for byte.
    const TBytes options =
        Hex("02 41 20 20 01 01 00 00 00 03 27 F6 09 C9 00 4B 01 02 00 00 00 00 00 00");
    struct Case {
        const char* Name;
        bool ChangedBeforeReadBack;
        TFleetOutcome Outcome;
    };
    // The same write goes to two cabinets. The second changes a correction just before answering
    // its read-back (request index 1), which must turn the outcome into Refused.
    for (const Case& c : {Case{"原样柜", false, TFleetOutcome::Verified},
                          Case{"改动柜", true, TFleetOutcome::Refused}}) {
        SCOPED_TRACE(c.Name);
        FakeCabinet& cabinet =
            AddCabinet(c.Name, c.ChangedBeforeReadBack ? "13800000022" : "13800000021", 1);
        cabinet.BeforeAnswer = [&cabinet, &c](size_t index) {
            if (index == 1 && c.ChangedBeforeReadBack) cabinet.State.StdOnCorrection = 9;
        };
        auto job = MakeJob(Command("options", options), {c.Name});
        const TFleetResult result = Run(*job).at(c.Name);
        EXPECT_EQ(result.Outcome, c.Outcome) << result.Value;
        // A read-back that disproves the write says so, with what it read.
        EXPECT_EQ(result.Value.starts_with("回读与写入不同: "), c.ChangedBeforeReadBack)
            << result.Value;
        if (c.ChangedBeforeReadBack) {
            EXPECT_EQ(result.Status, std::string("从") + c.Name + "回读的" +
                                         CatalogueName(Item::Options) + "数据与写入的不同.");
        }
        // In both cases the write itself reached the controller: the mode and the clock stay as
        // written even where the read-back disagrees.
        EXPECT_EQ(cabinet.State.PerformMode, 2);
        EXPECT_LE(std::abs(MilliSecondsFrom(cabinet.State.ControllerTime(Now()), Now())), 2000);
        // The payload column holds what went out, the PC's clock in it.
        ASSERT_EQ(result.Payload.size(), options.size() * 2);
        // Hex digits 4 to 17 are data bytes 2 to 8, the start of the clock part. They must differ
        // from the typed ones because the PC's clock replaces them.
        EXPECT_NE(result.Payload.substr(4, 14), "20200101000000");
    }

    // A clock set back between the write and its read-back: the write failed.
    FakeCabinet& stale = AddCabinet("旧钟柜", "13800000023", 1);
    // Just before answering the read-back, the controller's clock is set 19 s behind the PC's.
    // That is more than a read-back may be off, so the write counts as failed.
    stale.BeforeAnswer = [&stale](size_t index) {
        if (index == 1) stale.State.SetControllerTime(Now() - 19 / kSecondsPerDay, Now());
    };
    auto clockJob = MakeJob(Command("set-clock"), {"旧钟柜"});
    const TFleetResult set = Run(*clockJob).at("旧钟柜");
    EXPECT_EQ(set.Outcome, TFleetOutcome::Refused);
    const std::string differs = "回读与写入不同: ";
    ASSERT_TRUE(set.Value.starts_with(differs)) << set.Value;
    // The controller's clock goes in whole seconds.
    const int behind = std::stoi(set.Value.substr(differs.size()));
    // A whole-second clock 19 s behind may read as -19 or -20, depending on where the fraction
    // falls.
    EXPECT_TRUE(behind == -19 || behind == -20) << set.Value;
    EXPECT_TRUE(IsFleetFailure(set.Outcome));
}

TEST_F(FleetJobOnAManualClock, ALateAnswerIsTimedFromTheRequestItAnswers) {
    // The controllers' clocks are right; their answers come 16 s after the request, the
    // controller having read its clock when the request came.
    FakeCabinet& reader = AddCabinet("慢读柜", "13800000091", 1);
    FakeCabinet& writer = AddCabinet("慢写柜", "13800000092", 1);
    // The reader holds its only request. The writer answers the write and holds the read-back,
    // request index 1.
    reader.Mode = FakeCabinet::TMode::Hold;
    writer.BeforeAnswer = [&writer](size_t index) {
        if (index == 1) writer.Mode = FakeCabinet::TMode::Hold;  // the read-back
    };
    auto read = MakeJob(Command("clock"), {"慢读柜"});
    auto write = MakeJob(Command("set-clock"), {"慢写柜"});
    read->Start();
    write->Start();
    ASSERT_TRUE(RunUntil([&] { return reader.Held.size() == 1 && writer.Held.size() == 1; }));
    // 16 s is past the 15 s time-out, so both requests time out and wait for retries before the
    // held answers are released.
    Clock().AdvanceMilliSeconds(16000);
    ASSERT_TRUE(RunUntil([&] { return read->RetriesPending() == 1 && write->RetriesPending() == 1; }));
    reader.ReleaseHeld();
    writer.ReleaseHeld();
    ASSERT_TRUE(RunUntil([&] { return read->Finished() && write->Finished(); }));

    const TFleetResult late = read->Results().at(0);
    // The clock answer arrives late and is kept as Late. Its -8 is half the 16 s between request
    // and answer, since the controller's clock equalled the PC's at the request.
    EXPECT_EQ(late.Outcome, TFleetOutcome::Late);
    EXPECT_EQ(late.Value, "-8");
    // The controller's clock was the PC's at a moment between the read-back's request and its
    // answer: the write is proven.
    const TFleetResult set = write->Results().at(0);
    // The set-clock read-back, also 16 s late, still proves the write.
    EXPECT_EQ(set.Outcome, TFleetOutcome::Verified) << set.Value;
}

// The item 50 a controller holds, from the lists the simulator keeps of it.
TBytes HeldPlans(const TSimState& state) {
    TBytes counts, lists;
    for (int k = kOrdinary; k <= kTemporary; ++k) {
        counts += state.Plans[k].substr(0, 1);
        lists += state.Plans[k].substr(1);
    }
    return counts + lists;
}

TEST_F(FleetJobTest, PlanWritesGiveEachCabinetItsOwnListsProvenByTheirCheckCodes) {
    auto plans = std::make_shared<TFleetPlans>();
    // Loops 1 and 2 get one ordinary entry each, on at 18:00 and 19:00 respectively and off at
    // 06:00.
    for (int loop : {1, 2}) {
        TOnceOnOffInfo& entry = plans->Ordinary.Loop(loop).Entry(1);
        entry.IsUsed = true;
        entry.OnTime = EncodeTime(17 + loop, 0, 0);
        entry.OffTime = EncodeTime(6, 0, 0);
    }
    // Loop 3 is a street-lamp schedule without a lamp mode: no action where it is a street-lamp
    // loop.
    plans->Ordinary.Loop(3).IsStreetLamp = true;
    plans->Ordinary.Loop(3).Entry(1) = plans->Ordinary.Loop(1).Entry(1);
    struct Case {
        const char* Name;
        const char* Id;
        std::uint16_t Loops;
        TFleetOutcome Outcome;
    };
    // Loops is each station's street-lamp loop mask. Only mask 0x0001 gets foreign plans before
    // its read-back. A case whose list cannot be built is refused without sending anything.
    const Case cases[] = {
        {"普通柜", "13800000071", 0x0000, TFleetOutcome::Verified},
        {"路灯柜", "13800000072", 0x0003, TFleetOutcome::Verified},
        {"换方案柜", "13800000073", 0x0001, TFleetOutcome::Refused},
        {"无方案柜", "13800000074", 0x0004, TFleetOutcome::Refused},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        FakeCabinet& cabinet = AddCabinet(c.Name, c.Id, 1, c.Loops);
        names.push_back(c.Name);
        if (c.Loops != 0x0001) continue;
        // Someone else's plans arrive between the write and its read-back.
        cabinet.BeforeAnswer = [&cabinet](size_t index) {
            // Request index 1 is the read-back, so the foreign weekend list lands after the write
            // and before it is read.
            if (index == 1) cabinet.State.Plans[kWeekend] = Hex("01 01 12 00 00 00 01");
        };
    }
    auto job = MakeJob(MakeFleetPlansCommand(plans), names);
    const auto results = Run(*job);

    // Three distinct payloads show that the loop masks changed the lists.
    std::set<TBytes> sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFleetResult& result = results.at(c.Name);
        const FakeCabinet& cabinet = *Cabinets.at(c.Name);
        EXPECT_EQ(result.Outcome, c.Outcome) << result.Value;
        std::string error;
        // Builds the payload the job should send to this station. Where it cannot be built, the
        // job must refuse with the same reason and send nothing.
        const auto payload = FleetPlansPayload(*plans, Stations({c.Name})[0].Stored, error);
        if (!payload) {
            EXPECT_EQ(c.Outcome, TFleetOutcome::Refused);
            EXPECT_EQ(result.Value, error);
            EXPECT_TRUE(cabinet.Requests.empty());
            continue;
        }
        ASSERT_TRUE(payload) << error;
        sent.insert(*payload);
        EXPECT_EQ(result.Payload, BytesToHexText(*payload, false));
        // The write is item 50 in one packet, but its read-back asks for item 58. A verified value
        // is the check-code text of the payload.
        EXPECT_EQ(cabinet.RequestNames(), (std::vector<std::string>{"50:P1/1", "58:G"}));
        if (c.Outcome == TFleetOutcome::Verified) {
            // On success the simulator holds the payload byte for byte.
            EXPECT_EQ(HeldPlans(cabinet.State), *payload);
            EXPECT_EQ(result.Value, PlanChecksText(*PlanChecksOfPayload(*payload)));
        }
    }
    // The cabinets' loops made different lists.
    EXPECT_EQ(sent.size(), 3u);

    // Typed plans are proven the same way; data that are no item 50 make no write.
    FakeCabinet& typed = AddCabinet("手写柜", "13800000075", 1);
    auto typedJob = MakeJob(Command("plans", Hex("01 00 00 00 01 12 00 00 00 01")), {"手写柜"});
    EXPECT_EQ(Run(*typedJob).at("手写柜").Outcome, TFleetOutcome::Verified);
    EXPECT_EQ(typed.RequestNames(), (std::vector<std::string>{"50:P1/1", "58:G"}));

    // Data that got past no page's check (the command made by hand) are refused by the job
    // too, with the page's reason, and nothing is sent.
    const struct {
        int Item;
        TBytes Data;
        std::string Reason;
    } unchecked[] = {
        {Item::FixedTimer, Hex("01 00 00 00"), "数据不是有效的定时开关灯方案."},
        {Item::WarningParameters, Hex("00"), "报警设置应为4个字节, 不是1个."},
        {Item::WattMeterCommand, Hex("02 03 01 02 03"), "读表命令格式错误."},
    };
    for (const auto& c : unchecked) {
        TFleetCommand command;
        command.Name = "hand-made";
        command.Item = c.Item;
        command.Write = true;
        command.Data = c.Data;
        auto badJob = MakeJob(command, {"手写柜"});
        const TFleetResult bad = Run(*badJob).at("手写柜");
        EXPECT_EQ(bad.Outcome, TFleetOutcome::Refused) << c.Reason;
        EXPECT_EQ(bad.Value, c.Reason);
    }
    // Two requests, the typed job's write and read-back, show that the refused jobs sent nothing.
    EXPECT_EQ(typed.Requests.size(), 2u);
}

TEST_F(FleetJobOnAManualClock,
       ASilentCabinetEndsWithoutReplyAfterItsRetriesAndAMissingAckRestartsTheItem) {
    // A rate of 1000 keeps pacing from delaying the frames this test counts and times.
    SetFleetRate(1000);
    FakeCabinet& silent = AddCabinet("无声柜", "13800000031", 1);
    FakeCabinet& lossy = AddCabinet("丢包柜", "13800000032", 1);
    silent.Mode = FakeCabinet::TMode::Silent;
    // Request index 1 is packet 2 of the first attempt. Dropping its answer leaves packet 2
    // unacknowledged.
    lossy.Drop = [](size_t index) { return index == 1; };  // packet 2's first acknowledgement
    TBytes commands = Hex("0A 14");
    for (int k = 0; k < 10; ++k) commands += TBytes(20, static_cast<char>(0x41 + k));

    auto job = MakeJob(Command("meters", commands), {"无声柜", "丢包柜"});
    job->Start();
    ASSERT_TRUE(
        RunUntil([&] { return silent.Requests.size() == 1 && lossy.Requests.size() == 2; }));
    Clock().AdvanceMilliSeconds(kTimeoutMs + 1);
    ASSERT_TRUE(RunUntil([&] { return job->RetriesPending() == 2; }));
    // The first retry waits 30 s.
    Clock().AdvanceMilliSeconds(29000);
    Bridge.RunUntil([] { return false; }, 200);
    EXPECT_EQ(silent.Requests.size(), 1u);
    Clock().AdvanceMilliSeconds(1000);
    ASSERT_TRUE(RunUntil([&] { return silent.Requests.size() == 2; }));
    // The single result here is the lossy cabinet, finished after its retry resent the item from
    // packet 1.
    ASSERT_TRUE(RunUntil([&] { return job->Results().size() == 1; }));
    // The silent cabinet's second attempt times out too.
    Clock().AdvanceMilliSeconds(kTimeoutMs + 1);
    ASSERT_TRUE(RunUntil([&] { return job->RetriesPending() == 1; }));
    // The second waits 120 s.
    Clock().AdvanceMilliSeconds(119000);
    Bridge.RunUntil([] { return false; }, 200);
    EXPECT_EQ(silent.Requests.size(), 2u);
    Clock().AdvanceMilliSeconds(1000);
    ASSERT_TRUE(RunUntil([&] { return silent.Requests.size() == 3; }));
    // The third attempt times out as well, so the silent cabinet ends as NoReply after three
    // attempts.
    Clock().AdvanceMilliSeconds(kTimeoutMs + 1);
    ASSERT_TRUE(RunUntil([&] { return job->Finished(); }));

    const auto results = ByName(job->Results());
    EXPECT_EQ(results.at("无声柜").Outcome, TFleetOutcome::NoReply);
    EXPECT_EQ(results.at("无声柜").Attempts, 3);
    EXPECT_EQ(results.at("无声柜").Status, "无声柜没有回答.");
    EXPECT_EQ(results.at("丢包柜").Outcome, TFleetOutcome::Verified);
    EXPECT_EQ(results.at("丢包柜").Attempts, 2);
    EXPECT_EQ(results.at("丢包柜").Status, "从丢包柜收到了正确的抄表命令数据.");
    // The retry restarts item 170 from packet 1, not from the lost packet 2.
    EXPECT_EQ(lossy.RequestNames(),
              (std::vector<std::string>{"170:P1/2", "170:P2/2", "170:P1/2", "170:P2/2", "170:G"}));
}

TEST_F(FleetJobOnAManualClock, AStationWaitingForItsRetryLeavesItsLaneToTheNext) {
    FakeCabinet& silent = AddCabinet("无声柜", "13800000081", 1);
    FakeCabinet& next = AddCabinet("下一柜", "13800000082", 1);
    FakeCabinet& last = AddCabinet("最后柜", "13800000083", 1);
    silent.Mode = FakeCabinet::TMode::Silent;
    // With one lane, the silent station holds it until its request times out.
    Settings.Lanes = 1;
    auto job = MakeJob(Command("version"), {"无声柜", "下一柜", "最后柜"});
    job->Start();
    ASSERT_TRUE(RunUntil([&] { return silent.Requests.size() == 1; }));
    // 200 ms of running show that the lane is not handed on while the request is still open.
    Bridge.RunUntil([] { return false; }, 200);
    EXPECT_TRUE(next.Requests.empty()) << "one lane: one station at a time";
    Clock().AdvanceMilliSeconds(kTimeoutMs + 1);
    // The others are worked, one after the other, while the silent one waits its 30 s.
    ASSERT_TRUE(RunUntil([&] { return job->Results().size() == 2; }));
    // The other two are done while the silent station still waits for its retry.
    EXPECT_EQ(job->RetriesPending(), 1);
    EXPECT_EQ(next.Requests.size(), 1u);
    EXPECT_EQ(last.Requests.size(), 1u);
    Clock().AdvanceMilliSeconds(30000);
    ASSERT_TRUE(RunUntil([&] { return silent.Requests.size() == 2; }));
    const auto results = ByName(job->Results());
    EXPECT_EQ(results.at("下一柜").Outcome, TFleetOutcome::Verified);
    EXPECT_EQ(results.at("最后柜").Outcome, TFleetOutcome::Verified);
    // Cancel ends the job without waiting for the silent station's further attempts.
    job->Cancel();
    ASSERT_TRUE(RunUntil([&] { return job->Finished(); }));
}

TEST_F(FleetJobOnAManualClock, ARetryGoesWhereTheTerminalHasRegisteredSince) {
    FakeCabinet& before = AddCabinet("移动柜", "13800000071", 1);
    before.Mode = FakeCabinet::TMode::Silent;
    auto job = MakeJob(Command("version"), {"移动柜"});
    job->Start();
    ASSERT_TRUE(RunUntil([&] { return before.Requests.size() == 1; }));
    Clock().AdvanceMilliSeconds(kTimeoutMs + 1);
    ASSERT_TRUE(RunUntil([&] { return job->RetriesPending() == 1; }));
    // The same terminal, heard from a new port (the carrier's NAT moved it).
    FakeCabinet after(Bridge, "13800000071", 1);
    after.State.VersionInfo = "V-移动柜";
    after.Register(UdpServerPort());
    // Waits until the server has answered the new registration, before the retry is due.
    ASSERT_TRUE(RunUntil([&] { return after.RegistrationReplies == 2; }));
    // 30 s on, the retry goes to the new registration. The first cabinet hears nothing more.
    Clock().AdvanceMilliSeconds(30000);
    ASSERT_TRUE(RunUntil([&] { return job->Finished(); }));
    const TFleetResult result = job->Results().at(0);
    EXPECT_EQ(result.Outcome, TFleetOutcome::Verified);
    EXPECT_EQ(result.Attempts, 2);
    EXPECT_EQ(before.Requests.size(), 1u);
    EXPECT_EQ(after.Requests.size(), 1u);
}

TEST_F(FleetJobTest, CancelStartsNoNewStationAndFinishesAStartedWrite) {
    FakeCabinet& first = AddCabinet("一号柜", "13800000041", 1);
    FakeCabinet& second = AddCabinet("二号柜", "13800000042", 1);
    AddStation("三号柜", kLinkGprs, "13800000043", 1);
    TBytes commands = Hex("0A 14");
    for (int k = 0; k < 10; ++k) commands += TBytes(20, static_cast<char>(0x61 + k));
    Settings.Lanes = 1;
    auto job = MakeJob(Command("meters", commands), {"一号柜", "二号柜", "三号柜"});
    // Cancel comes while the first request is being answered. The started write still sends packet
    // 2 but no read-back, so it ends Accepted rather than Verified. Stations not yet started end
    // Cancelled.
    first.BeforeAnswer = [&job](size_t index) {
        if (index == 0) job->Cancel();
    };
    const auto results = Run(*job);

    EXPECT_EQ(first.RequestNames(), (std::vector<std::string>{"170:P1/2", "170:P2/2"}));
    EXPECT_EQ(first.State.WattMeterCommand, commands);
    EXPECT_EQ(results.at("一号柜").Outcome, TFleetOutcome::Accepted);
    EXPECT_EQ(results.at("二号柜").Outcome, TFleetOutcome::Cancelled);
    EXPECT_EQ(results.at("三号柜").Outcome, TFleetOutcome::Cancelled);
    EXPECT_TRUE(second.Requests.empty());
}

TEST_F(FleetJobTest, AWriteJobPausesWhenMoreThanAFifthOfTenHaveFailed) {
    std::vector<std::string> names;
    // None of the twelve stored stations ever registers, so every write fails as NotRegistered.
    for (int k = 0; k < 12; ++k) {
        names.push_back("柜" + std::to_string(k));
        AddStation(names.back(), kLinkGprs, "139000000" + std::to_string(10 + k), 1);
    }
    auto job = MakeJob(Command("alarms", Hex("00 E6 B4 00")), names);
    job->Start();
    // The job pauses after ten results, all of them failures, and keeps the last two until Resume.
    ASSERT_TRUE(RunUntil([&] { return job->Paused(); }));
    EXPECT_EQ(job->Results().size(), 10u);
    EXPECT_FALSE(job->Finished());
    job->Resume();
    ASSERT_TRUE(RunUntil([&] { return job->Finished(); }));
    EXPECT_EQ(job->Results().size(), 12u);
    for (const TFleetResult& result : job->Results())
        EXPECT_EQ(result.Outcome, TFleetOutcome::NotRegistered) << result.Name;

    // A read job never pauses.
    auto reads = MakeJob(Command("status"), names);
    EXPECT_EQ(Run(*reads).size(), 12u);
}

TEST_F(FleetJobTest, AJobResumedFromItsCsvWorksOnlyTheStationsNotVerified) {
    FakeCabinet& done = AddCabinet("一号柜", "13800000051", 1);
    AddStation("二号柜", kLinkGprs, "13800000052", 1);
    auto job = MakeJob(Command("alarms", Hex("00 E6 B4 01")), {"一号柜", "二号柜"});
    Run(*job);
    const std::string path = Dir / "job.csv";
    SaveFleetCsv(path, job->Results());

    std::string error;
    const auto rows = ReadFleetCsv(path, error);
    ASSERT_TRUE(rows) << error;
    // Only the verified first cabinet is kept. The unregistered one is planned again by its store
    // number.
    const TFleetResume plan = PlanResume(*rows);
    ASSERT_EQ(plan.Kept.size(), 1u);
    EXPECT_EQ(plan.Kept[0].Name, "一号柜");
    EXPECT_EQ(plan.Again, std::vector<int>{Numbers.at("二号柜")});

    // The second cabinet has come on the air since.
    auto cabinet = std::make_unique<FakeCabinet>(Bridge, "13800000052", 1);
    // The map takes ownership, so TearDown releases this cabinet with the others.
    cabinet->Register(UdpServerPort());
    FakeCabinet& late = *cabinet;
    Cabinets["二号柜"] = std::move(cabinet);
    ASSERT_TRUE(RunUntil([&] { return late.RegistrationReplies == 2; }));
    TFleetJob again(Command("alarms", Hex("00 E6 B4 01")),
                    FleetStationsByNumber(*LocalStore(), plan.Again), Settings, Road,
                    [](int number, TStoredStation& stored) {
                        return LocalStore()->ReadStation(number, stored);
                    });
    const auto results = Run(again);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(results.at("二号柜").Outcome, TFleetOutcome::Verified);
    // The resumed job sent nothing to the first cabinet, which still has only its write and
    // read-back.
    EXPECT_EQ(done.Requests.size(), 2u);  // the first cabinet was not written again
}

// Which station a frame is for, when many arrive together.
enum class TBehaviour { Answers, StrayAddressFirst, TimerReportFirst, AlarmReportFirst, Late };

struct AttributionCase {
    std::string Name;
    TBehaviour Behaviour;
    TFleetOutcome Outcome;
};

TEST_F(FleetJobOnAManualClock, EveryReplyGoesToTheStationWhoseTerminalBroughtIt) {
    // A rate of 1000 keeps pacing out of the way.
    SetFleetRate(1000);
    const std::vector<AttributionCase> cases = {
        {"甲", TBehaviour::Answers, TFleetOutcome::Verified},
        {"乙", TBehaviour::Answers, TFleetOutcome::Verified},
        {"丙", TBehaviour::StrayAddressFirst, TFleetOutcome::Verified},
        {"丁", TBehaviour::TimerReportFirst, TFleetOutcome::Verified},
        {"戊", TBehaviour::AlarmReportFirst, TFleetOutcome::Verified},
        {"己", TBehaviour::Late, TFleetOutcome::Late},
    };
    std::vector<std::string> names;
    for (size_t k = 0; k < cases.size(); ++k) {
        const AttributionCase& c = cases[k];
        names.push_back(c.Name);
        // All at controller address 1, all behind 127.0.0.1.
        FakeCabinet& cabinet = AddCabinet(c.Name, "1370000000" + std::to_string(k), 1);
        // The stamp used in the frames the cabinets send unasked.
        const TBytes stamp = BcdStamp(2026, 12, 13, 21, 0, 0);
        switch (c.Behaviour) {
            case TBehaviour::Answers:
                break;
            case TBehaviour::StrayAddressFirst:
                // The same item, from another controller behind the terminal.
                cabinet.BeforeAnswer = [&cabinet, stamp](size_t) {
                    cabinet.SendFrame(
                        ControllerReply(Hex("09"), 'G', Item::VersionInfo, stamp, 1, 1, "STRAY"));
                };
                break;
            case TBehaviour::TimerReportFirst:
                // Before answering, the cabinet sends an unasked timer report built from its loop
                // status.
                cabinet.BeforeAnswer = [&cabinet, stamp](size_t) {
                    const auto data = cabinet.Handler.ReadData(Item::LoopStatus, {});
                    cabinet.SendFrame(ControllerReply(Hex("01"), 'G', Item::TimerReport, stamp, 1,
                                                      1, data.value_or(TBytes())));
                };
                break;
            case TBehaviour::AlarmReportFirst:
                // Before answering, the cabinet raises alarm 0x01 and sends each report that
                // produces.
                cabinet.BeforeAnswer = [&cabinet](size_t) {
                    for (const TBytes& report : cabinet.Handler.RaiseAlarm(0x01))
                        cabinet.SendFrame(report);
                };
                break;
            case TBehaviour::Late:
                cabinet.Mode = FakeCabinet::TMode::Hold;
                break;
        }
    }
    // A stored station outside the job, at the same address: its terminal brings the very
    // frame the late station waits for.
    FakeCabinet& neighbour = AddCabinet("庚", "13799999999", 1);
    auto job = MakeJob(Command("version"), names);
    job->Start();
    FakeCabinet& late = *Cabinets.at("己");
    // Waits until every other station has its result and the late cabinet holds its reply.
    ASSERT_TRUE(RunUntil(
        [&] { return job->Results().size() == cases.size() - 1 && late.Held.size() == 1; }));
    // The neighbour's terminal carries the late station's reply. The view names it after the
    // neighbour, so no lane claimed it.
    neighbour.SendFrame(late.Held[0]);
    ASSERT_TRUE(RunUntil(
        [&] { return HasLine("从控制点庚收到了" + CatalogueName(Item::VersionInfo) + "数据."); }));
    // The held reply comes after the time-out, before the retry.
    Clock().AdvanceMilliSeconds(kTimeoutMs + 1);
    ASSERT_TRUE(RunUntil([&] { return job->RetriesPending() == 1; }));
    late.ReleaseHeld();
    ASSERT_TRUE(RunUntil([&] { return job->Finished(); }));

    const auto results = ByName(job->Results());
    for (const AttributionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(results.at(c.Name).Outcome, c.Outcome);
        EXPECT_EQ(results.at(c.Name).Value, "V-" + c.Name);
        // One request each: no station was retried, the late one included.
        EXPECT_EQ(Cabinets.at(c.Name)->Requests.size(), 1u);
    }
    // What the lanes did not claim went to the window's road, named as it names it.
    for (const std::string& line : {"从控制点丙收到了" + CatalogueName(Item::VersionInfo) + "数据.",
                                    "从控制点丁收到了" + CatalogueName(Item::TimerReport) + "数据.",
                                    "从控制点戊收到了" + CatalogueName(Item::Alarms) + "数据."})
        EXPECT_TRUE(RunUntil([&] { return HasLine(line); })) << line;
}

TEST_F(FleetJobTest, PacingSeenFromOutside) {
    SetFleetRate(4);
    // Rate 4, and 200 ms of quiet around each cabinet's frames.
    Settings.SendGapMs = 200;
    std::vector<std::string> names;
    for (int k = 0; k < 4; ++k) {
        names.push_back("节" + std::to_string(k));
        AddCabinet(names.back(), "1360000000" + std::to_string(k), 1);
    }
    TBytes commands = Hex("0A 14");
    for (int k = 0; k < 10; ++k) commands += TBytes(20, static_cast<char>(0x30 + k));
    auto job = MakeJob(Command("meters", commands), names);
    for (const auto& [name, result] : Run(*job))
        EXPECT_EQ(result.Outcome, TFleetOutcome::Verified) << name;

    for (const std::string& name : names) {
        const FakeCabinet& cabinet = *Cabinets.at(name);
        SCOPED_TRACE(name);
        // Each cabinet gets two packets and one read-back.
        ASSERT_EQ(cabinet.Requests.size(), 3u);
        for (size_t k = 1; k < cabinet.Requests.size(); ++k) {
            // One command at a time: each request after the last one's answer, and the quiet
            // time after both.
            ASSERT_NE(cabinet.AnsweredAt[k - 1], 0);
            EXPECT_GE(MilliSecondsFrom(cabinet.RequestTimes[k], cabinet.AnsweredAt[k - 1]), 200);
            EXPECT_GE(MilliSecondsFrom(cabinet.RequestTimes[k], cabinet.RequestTimes[k - 1]), 200);
        }
    }
    // No second held more than the cap.
    const std::vector<TDateTime> sent = Road.Times();
    // Four cabinets with three requests each make 12 sends.
    ASSERT_EQ(sent.size(), 12u);
    // With a rate of 4, send k is at least 1000 ms after send k−4, so no five consecutive sends
    // fall within one second.
    for (size_t k = 4; k < sent.size(); ++k)
        EXPECT_GE(MilliSecondsFrom(sent[k], sent[k - 4]), 1000) << k;
}

}  // namespace
