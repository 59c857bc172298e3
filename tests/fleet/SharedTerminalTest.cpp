// A controller answers one command at a time, whoever sends it: the window's sender and a
// fleet lane that work the same cabinet take turns. Seen from the cabinet's side, in the
// simulator's frame journal.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SystemInit.h"
#include "base/Paths.h"
#include "comm/CommSlots.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "comm/uthrdSender.h"
#include "fleet/FleetCommand.h"
#include "fleet/FleetJob.h"
#include "fleet/FleetStations.h"
#include "platform/MainThread.h"
#include "protocol/Catalogue.h"
#include "session/Rtu6Class.h"
#include "sim/City.h"
#include "sim/Journal.h"
#include "stations/Station6Class.h"
#include "stations/udiTest.h"
#include "support/RecordingCommView.h"
#include "support/TempDir.h"

namespace {

constexpr int kWaitMs = 60000;  // steady-time guard, never reached when all is well
// Long enough that the window's sender (which tries its queue once a second) asks while the
// lane's request is still unanswered.
constexpr int kReplyDelayMs = 3000;

// One journal line of the terminal: a request it got ("rx") or a reply it sent ("tx").
struct TJournalLine {
    bool Request = false;
    int Item = 0;
};

std::vector<TJournalLine> JournalOf(const std::string& path, const std::string& deviceId) {
    std::vector<TJournalLine> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"device_id\": \"" + deviceId + "\"") == std::string::npos) continue;
        const size_t item = line.find("\"item\": ");
        if (item == std::string::npos) continue;
        lines.push_back(
            {line.find("\"dir\": \"rx\"") != std::string::npos, std::stoi(line.substr(item + 8))});
    }
    return lines;
}

// The simulated city on its own thread, stopped and joined at the end.
class RunningCity {
public:
    RunningCity(const TCityPlan& plan, TJournal& journal) : City(plan, Log_, &journal) {}
    ~RunningCity() { Stop(); }
    void Start() {
        Thread_ = std::thread([this] { City.Run(Stop_); });
    }
    void Stop() {
        if (!Thread_.joinable()) return;
        Stop_ = true;
        City.Wake();
        Thread_.join();
    }
    TCity City;

private:
    std::ostringstream Log_;
    std::atomic<bool> Stop_{false};
    std::thread Thread_;
};

class SharedTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        WriteWholeFile(SettingsFile(), "[System]\r\nServerPort=0\r\n");
        SetMainThread(&Bridge);
        InitSystem();
        ResetCommSlots();
        RemoteMode = true;
        UseRemoteModeTiming();
        SendGap = 0;
        ASSERT_TRUE(StartUdpLink());
    }
    void TearDown() override {
        StopSender();
        StopUdpServer();
        SetMainThread(nullptr);
        DoneSystem();
        RemoteMode = false;
        UseDirectModeTiming();
    }
    // What the window does when the user selects the stored station `number`.
    void Select(int number) {
        TStoredStation stored;
        ASSERT_TRUE(LocalStore()->ReadStation(number, stored));
        TStation6Test& station = *CurrentStation();
        station.SetStationId(number);
        station.SetName(stored.Name);
        station.SetLinkKind(kLinkGprs);
        station.SetRtuAddress(1, stored.RtuAddress);
        station.SetDeviceId(stored.PhoneNumber);
        station.SetIpAddress(stored.IpAddress);
        station.SetIpPort(stored.IpPort);
    }

    TempDir Dir;
    TScopedProgramFolder Folder{Dir.Path()};
    RecordingCommView View;
    THeadlessBridge Bridge;
};

TEST_F(SharedTerminal, TheWindowsReadWaitsForTheLanesRequestToBeAnswered) {
    const std::string journalPath = Dir.Path() + "/journal.jsonl";
    TJournal journal(journalPath);
    TCityPlan plan;
    plan.Host = "127.0.0.1";
    plan.Port = UdpServerPort();
    plan.SpreadSec = 0;
    plan.RegisterEverySec = 0;
    plan.Faults.DelayMs = kReplyDelayMs;
    RunningCity city(plan, journal);
    const std::string deviceId = plan.DeviceId(0);
    const int number = LocalStore()->AddStation(city.City.Stations().front());
    ASSERT_GT(number, 0);
    city.Start();
    ASSERT_TRUE(Bridge.RunUntil(
        [&] {
            TStoredStation stored;
            return LocalStore()->ReadStation(number, stored) && !stored.IpAddress.empty();
        },
        kWaitMs));

    std::string error;
    const auto command = MakeFleetCommand("status", std::nullopt, error);
    ASSERT_TRUE(command) << error;
    TFleetSettings settings;
    settings.SendGapMs = 0;
    TFleetJob job(
        *command, FleetStationsByNumber(*LocalStore(), {number}), settings, UdpRoad(),
        [](int n, TStoredStation& stored) { return LocalStore()->ReadStation(n, stored); });
    job.Start();
    ASSERT_TRUE(Bridge.RunUntil([&] { return job.FirstSentAt() != 0; }, kWaitMs));

    // The user selects the cabinet the lane is working and reads its loop status.
    Select(number);
    CurrentRtu()->ReadItemNow(Item::LoopStatus);
    ASSERT_TRUE(Bridge.RunUntil([&] { return job.Finished() && !View.Outcomes.empty(); }, kWaitMs));
    city.Stop();

    ASSERT_EQ(job.Results().size(), 1u);
    EXPECT_EQ(job.Results()[0].Outcome, TFleetOutcome::Verified);
    EXPECT_EQ(View.Outcomes[0].Kind, TTaskOutcome::TKind::Accepted);
    // Each request answered before the next one reached the terminal.
    const std::vector<TJournalLine> lines = JournalOf(journalPath, deviceId);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].Request, k % 2 == 0) << "journal line " << k;
        EXPECT_EQ(lines[k].Item, Item::LoopStatus) << "journal line " << k;
    }
}

}  // namespace
