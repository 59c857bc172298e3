// rtu-cli fleet against several rtu-sim terminals, the real programs in a temporary data
// folder: a group read where each cabinet answers with its own value (two of them at
// controller address 1) and one has no terminal, the job's CSV and its resume, a write
// proven by reading it back, and a saved schedule written to cabinets of different loops.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/FleetPlans.h"
#include "stations/StationBase.h"
#include "stations/udiTest.h"
#include "support/ChildProcess.h"
#include "support/ListeningPort.h"
#include "support/TempDir.h"

#ifdef RTU_SIM_PATH

namespace {

using nlohmann::json;

constexpr int kGuardMs = 120000;  // a run that hangs is killed, never reached when all is well

struct Cabinet {
    std::string Name;
    std::string Id;
    int Address;
    bool OnTheAir;  // its terminal runs
};

const std::vector<Cabinet> kCabinets = {
    {"东一", "13800000101", 1, true},
    {"东二", "13800000102", 1, true},
    {"东三", "13800000103", 2, true},
    {"东四", "13800000104", 1, false},
};

// Polls `done` every 20 ms until it holds or the guard time has passed.
bool WaitFor(const std::function<bool()>& done) {
    for (int waited = 0; waited < kGuardMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct FleetRun {
    int ExitCode = -1;
    std::map<std::string, json> Stations;  // by name
    json Summary;
    std::string Err;
};

class FleetCli : public ::testing::Test {
protected:
    void SetUp() override {
        TIDataTest store(Dir.Path());
        for (const Cabinet& c : kCabinets) {
            TStoredStation station;
            station.Name = c.Name;
            station.LinkKind = kLinkGprs;
            station.PhoneNumber = c.Id;
            station.RtuAddress = c.Address;
            station.Group = "东区";
            ASSERT_GT(store.AddStation(station), 0);
            Dir.Write(c.Id + ".json",
                      json{{"address", c.Address}, {"versionInfo", "版本" + c.Name}}.dump());
        }
        ASSERT_GT(store.AddStation("西一", kLinkGprs, 0, "13800000105", 1), 0);
    }

    FleetRun Fleet(const std::vector<std::string>& words) {
        std::vector<std::string> args = {RTU_CLI_PATH, "--data-dir", Dir.Path(),
                                         "--remote",   "--port",     "0",
                                         "--send-gap", "0",          "fleet"};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<std::unique_ptr<ChildProcess>> sims;
        const RunResult result = RunToEnd(args, kGuardMs, [&](const std::string& err) {
            if (!sims.empty() || ListeningPort(err) == 0) return;
            const std::string port = std::to_string(ListeningPort(err));
            for (const Cabinet& c : kCabinets) {
                if (!c.OnTheAir) continue;
                sims.push_back(std::make_unique<ChildProcess>(
                    std::vector<std::string>{RTU_SIM_PATH, "--state", Dir / (c.Id + ".json"),
                                             "--udp", "127.0.0.1:" + port, "--device-id", c.Id,
                                             "--register-every", "1"},
                    Dir / (c.Id + ".log")));
            }
        });
        FleetRun run{result.ExitCode, {}, json(), result.Err};
        std::istringstream out(result.Out);
        for (std::string line; std::getline(out, line);) {
            const json parsed = json::parse(line);
            if (parsed.contains("summary")) {
                run.Summary = parsed["summary"];
            } else {
                run.Stations[parsed["station"]] = parsed;
            }
        }
        return run;
    }
    json SimState(const std::string& id) const { return json::parse(Dir.Read(id + ".json")); }

    TempDir Dir;
};

TEST_F(FleetCli, AGroupReadGivesEachCabinetItsOwnValueAndResumesFromItsCsv) {
    const std::string csv = Dir / "version.csv";
    const FleetRun run =
        Fleet({"--stations", "group:东区", "--wait", "3", "--csv", csv, "version"});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    ASSERT_EQ(run.Stations.size(), 4u) << run.Err;
    for (const Cabinet& c : kCabinets) {
        SCOPED_TRACE(c.Name);
        const json& line = run.Stations.at(c.Name);
        EXPECT_EQ(line["device_id"], c.Id);
        EXPECT_EQ(line["address"], c.Address);
        if (c.OnTheAir) {
            EXPECT_EQ(line["outcome"], "verified");
            EXPECT_EQ(line["value"], "版本" + c.Name);
            EXPECT_EQ(line["attempts"], 1);
        } else {
            EXPECT_EQ(line["outcome"], "not registered");
        }
        // RFC 3339 with milliseconds and the offset.
        EXPECT_EQ(line["ended"].get<std::string>().size(), 29u) << line["ended"];
    }
    EXPECT_EQ(run.Summary["verified"], 3);
    EXPECT_EQ(run.Summary["not registered"], 1);
    EXPECT_EQ(run.Summary["no reply"], 0);
    EXPECT_GT(run.Summary["seconds"].get<double>(), 0.0);
    const std::string file = Dir.Read("version.csv");
    ASSERT_TRUE(file.starts_with("\xEF\xBB\xBFstation,number,device_id")) << file;
    EXPECT_NE(file.find("\r\n东一,1,13800000101,1,verified,1,"), std::string::npos) << file;

    // Resumed: only the station not verified is worked again; the file keeps the others.
    const FleetRun again = Fleet({"--resume", csv, "--wait", "1", "version"});
    EXPECT_EQ(again.ExitCode, 1) << again.Err;
    ASSERT_EQ(again.Stations.size(), 1u) << again.Err;
    EXPECT_EQ(again.Stations.begin()->first, "东四");
    const std::string resumed = Dir.Read("version.csv");
    for (const Cabinet& c : kCabinets) EXPECT_NE(resumed.find(c.Name + ","), std::string::npos);
}

TEST_F(FleetCli, AWriteIsReadBackAndUsageErrorsSayWhy) {
    const FleetRun run =
        Fleet({"--stations", "东一,东三", "--parallel", "2", "alarms", "01E6B402"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    for (const char* name : {"东一", "东三"}) {
        ASSERT_TRUE(run.Stations.count(name)) << run.Err;
        EXPECT_EQ(run.Stations.at(name)["outcome"], "verified") << name;
        EXPECT_EQ(run.Stations.at(name)["value"], "01E6B402") << name;
    }
    EXPECT_EQ(SimState("13800000101")["warningParameters"], "01 E6 B4 02");
    EXPECT_EQ(SimState("13800000103")["warningParameters"], "01 E6 B4 02");

    struct Case {
        std::vector<std::string> Words;
        std::string Error;
    };
    const std::vector<Case> cases = {
        {{"--stations", "南一", "status"}, "rtu-cli: no stored station is named \"南一\""},
        {{"status", "01"}, "rtu-cli: fleet status takes no data"},
        {{"--rate", "0", "status"}, "rtu-cli: --rate wants a number from 1 to 1000, not \"0\""},
        {{"plans", "无此方案"}, "rtu-cli: no saved schedule is named \"无此方案\""},
        {{"alarms", "无此方案"}, "rtu-cli: \"无此方案\" is not hexadecimal data"},
        // Data the page would refuse are refused before anything is sent, a dry run too.
        {{"alarms", "00"}, "rtu-cli: fleet alarms 00: 报警设置应为4个字节, 不是1个."},
        {{"--dry-run", "meters", "0203010203"}, "rtu-cli: fleet meters 0203010203: 读表命令格式错误."},
    };
    for (const Case& c : cases) {
        const FleetRun bad = Fleet(c.Words);
        EXPECT_EQ(bad.ExitCode, 2) << c.Error;
        EXPECT_NE(bad.Err.find(c.Error), std::string::npos) << bad.Err;
    }
}

TEST_F(FleetCli, SigintEndsTheRunCleanlyWithEveryStationCancelled) {
    // No terminal comes: the run waits for registrations until it is interrupted.
    ChildProcess cli({RTU_CLI_PATH, "--data-dir", Dir.Path(), "--remote", "--port", "0", "fleet",
                      "--stations", "东四,西一", "--wait", "100", "status"},
                     Dir / "cli.log");
    ASSERT_TRUE(WaitFor(
        [&] { return Dir.Read("cli.log").find("listening on UDP port") != std::string::npos; }));
    cli.Signal(SIGINT);
    std::vector<json> lines;
    for (std::string line; !(line = cli.ReadLine(kGuardMs)).empty();)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["outcome"], "cancelled");
    EXPECT_EQ(lines[1]["outcome"], "cancelled");
    EXPECT_EQ(lines[2]["summary"]["cancelled"], 2);
    EXPECT_EQ(lines[2]["summary"]["seconds"], 0.0);  // nothing was sent
}

// The station list of a simulated city (the simulator's own export) imported into the data
// folder, as an engineer sets a city up.
namespace {
void ImportCity(const TempDir& dir, const std::vector<std::string>& city) {
    std::vector<std::string> exportArgs = {RTU_SIM_PATH};
    exportArgs.insert(exportArgs.end(), city.begin(), city.end());
    exportArgs.insert(exportArgs.end(), {"--export-stations", dir / "city.csv"});
    ASSERT_EQ(RunToEnd(exportArgs, kGuardMs).ExitCode, 0);
    const RunResult import = RunToEnd(
        {RTU_CLI_PATH, "--data-dir", dir.Path(), "stations", "import", dir / "city.csv"}, kGuardMs);
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
}
}  // namespace

// A saved schedule written to a city whose cabinets have different street-lamp loops: each
// controller ends up with the lists made for its own loops, proven by its check codes.
TEST(FleetCity, ASavedScheduleGivesEachCabinetTheListsForItsLoops) {
    TempDir dir;
    const std::vector<std::uint16_t> loops = {0x0000, 0x0001, 0x0003};
    std::filesystem::create_directories(dir / "states");
    for (size_t k = 0; k < loops.size(); ++k)
        dir.Write("states/1350000000" + std::to_string(k + 1) + ".json",
                  json{{"lcuLoops", loops[k]}}.dump());
    const std::vector<std::string> city = {"--terminals",       std::to_string(loops.size()),
                                           "--first-device-id", "13500000001",
                                           "--state",           dir / "states"};
    ASSERT_NO_FATAL_FAILURE(ImportCity(dir, city));

    TFleetPlans plans;
    for (int loop : {1, 2}) {
        TOnceOnOffInfo& entry = plans.Ordinary.Loop(loop).Entry(1);
        entry.IsUsed = true;
        entry.OnTime = EncodeTime(17 + loop, 30, 0);
        entry.OffTime = EncodeTime(5, 45, 0);
    }
    std::map<std::string, TBytes> intended;  // by device ID
    {
        TIDataTest store(dir.Path());
        ASSERT_TRUE(store.SaveSchedule("夜间", plans.Ordinary));
        TTheme saved;
        TDateTime savedAt = 0;
        ASSERT_TRUE(store.LoadSchedule("夜间", savedAt, saved));
        plans.Ordinary = saved;
        for (int number = 1; number <= static_cast<int>(loops.size()); ++number) {
            TStoredStation station;
            ASSERT_TRUE(store.ReadStation(number, station));
            std::string error;
            const auto payload = FleetPlansPayload(plans, station, error);
            ASSERT_TRUE(payload) << error;
            intended[station.PhoneNumber] = *payload;
        }
    }
    std::set<TBytes> distinct;
    for (const auto& [id, payload] : intended) distinct.insert(payload);
    EXPECT_EQ(distinct.size(), loops.size());

    const std::vector<std::string> fleet = {RTU_CLI_PATH, "--data-dir", dir.Path(),
                                            "--remote",   "--port",     "0",
                                            "--send-gap", "0",          "fleet"};
    const auto withFleet = [&fleet](std::vector<std::string> words) {
        words.insert(words.begin(), fleet.begin(), fleet.end());
        return words;
    };
    // The dry run shows each cabinet's own payload.
    const RunResult dry = RunToEnd(withFleet({"--dry-run", "plans", "夜间"}), kGuardMs);
    ASSERT_EQ(dry.ExitCode, 0) << dry.Err;
    std::istringstream dryLines(dry.Out);
    int listed = 0;
    for (std::string line; std::getline(dryLines, line); ++listed) {
        const json parsed = json::parse(line);
        EXPECT_EQ(parsed["payload"],
                  BytesToHexText(intended.at(parsed["device_id"].get<std::string>()), false));
    }
    EXPECT_EQ(listed, static_cast<int>(loops.size()));

    std::unique_ptr<ChildProcess> sim;
    const RunResult run = RunToEnd(
        withFleet({"--wait", "30", "plans", "夜间"}), kGuardMs, [&](const std::string& err) {
            if (sim || ListeningPort(err) == 0) return;
            std::vector<std::string> args = {RTU_SIM_PATH, "--udp",
                                             "127.0.0.1:" + std::to_string(ListeningPort(err)),
                                             "--register-every", "1"};
            args.insert(args.end(), city.begin(), city.end());
            sim = std::make_unique<ChildProcess>(args, dir / "sim.log");
        });
    sim.reset();
    ASSERT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    std::istringstream out(run.Out);
    int verified = 0;
    for (std::string line; std::getline(out, line);) {
        const json parsed = json::parse(line);
        if (!parsed.contains("summary")) verified += parsed["outcome"] == "verified";
    }
    EXPECT_EQ(verified, static_cast<int>(loops.size())) << run.Out;
    // What each simulated controller holds now: exactly the lists meant for it.
    for (const auto& [id, payload] : intended) {
        SCOPED_TRACE(id);
        const json held = json::parse(dir.Read("states/" + id + ".json"))["plans"];
        TBytes counts, lists;
        for (const char* plan : {"ordinary", "weekend", "holiday", "temporary"}) {
            const TBytes bytes = HexTextToBytes(held[plan].get<std::string>());
            counts += bytes.substr(0, 1);
            lists += bytes.substr(1);
        }
        EXPECT_EQ(BytesToHexText(counts + lists, false), BytesToHexText(payload, false));
    }
}

// SIGINT in the middle of a write job: every write that has started is finished, each of its
// packets acknowledged, and ends "accepted"; the others end "cancelled"; the run ends with its
// summary and a CSV of every station. Writes of two packets (the second after the quiet time)
// and of one.
TEST(FleetCity, SigintFinishesTheStartedWritesAndEndsWithTheSummaryAndTheCsv) {
    TempDir dir;
    constexpr int kTerminals = 12;
    const std::vector<std::string> city = {"--terminals", std::to_string(kTerminals),
                                           "--first-device-id", "13500000001", "--addresses",
                                           "1..1"};
    ASSERT_NO_FATAL_FAILURE(ImportCity(dir, city));
    std::string meters = "0A14";
    for (int k = 0; k < 200; ++k) meters += "3" + std::to_string(k % 10);
    struct Case {
        std::vector<std::string> Command;
        size_t Packets;
    };
    const Case cases[] = {{{"meters", meters}, 2}, {{"set-clock"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command[0]);
        const std::string run = c.Command[0];
        const std::string csv = dir / (run + ".csv");
        std::vector<std::string> args = {RTU_CLI_PATH, "--data-dir", dir.Path(),  "--remote",
                                         "--port",     "0",          "--send-gap", "1500",
                                         "fleet",      "--rate",     "1000",      "--parallel",
                                         "6",          "--wait",     "30",        "--csv",
                                         csv};
        args.insert(args.end(), c.Command.begin(), c.Command.end());
        ChildProcess cli(args, dir / (run + "-cli.log"));
        ASSERT_TRUE(WaitFor([&] { return ListeningPort(dir.Read(run + "-cli.log")) != 0; }));
        const std::string journal = dir / (run + ".jsonl");
        std::vector<std::string> simArgs = {
            RTU_SIM_PATH,       "--udp", "127.0.0.1:" + std::to_string(ListeningPort(
                                                            dir.Read(run + "-cli.log"))),
            "--register-every", "1",     "--journal",
            journal};
        simArgs.insert(simArgs.end(), city.begin(), city.end());
        auto sim = std::make_unique<ChildProcess>(simArgs, dir / (run + "-sim.log"));
        // The first frame of the job has reached a controller.
        ASSERT_TRUE(WaitFor([&] {
            return std::filesystem::exists(journal) &&
                   dir.Read(run + ".jsonl").find("\"rx\"") != std::string::npos;
        }));
        cli.Signal(SIGINT);
        std::map<std::string, json> outcomes;  // by device ID
        json summary;
        for (std::string line; !(line = cli.ReadLine(kGuardMs)).empty();) {
            const json parsed = json::parse(line);
            if (parsed.contains("summary")) {
                summary = parsed["summary"];
            } else {
                outcomes[parsed["device_id"]] = parsed;
            }
        }
        sim.reset();
        ASSERT_FALSE(summary.is_null()) << dir.Read(run + "-cli.log");
        ASSERT_EQ(outcomes.size(), static_cast<size_t>(kTerminals));

        std::map<std::string, size_t> received;  // frames each controller got
        std::istringstream entries(dir.Read(run + ".jsonl"));
        for (std::string line; std::getline(entries, line);) {
            const json entry = json::parse(line);
            if (entry["dir"] == "rx") ++received[entry["device_id"]];
        }
        ASSERT_FALSE(received.empty());
        EXPECT_LT(received.size(), static_cast<size_t>(kTerminals)) << "not interrupted";
        for (const auto& [id, line] : outcomes) {
            SCOPED_TRACE(id);
            if (received.count(id)) {
                // Started: every packet went and was acknowledged; not read back.
                EXPECT_EQ(received.at(id), c.Packets);
                EXPECT_EQ(line["outcome"], "accepted");
            } else {
                EXPECT_EQ(line["outcome"], "cancelled");
            }
        }
        EXPECT_EQ(summary["accepted"], received.size());
        EXPECT_EQ(summary["cancelled"], kTerminals - received.size());
        // The file holds every station.
        std::istringstream file(dir.Read(run + ".csv"));
        size_t rows = 0;
        for (std::string line; std::getline(file, line);) ++rows;
        EXPECT_EQ(rows, 1u + kTerminals);
    }
}

// A city of simulated terminals in one simulator, its station list imported, written in one
// job; the simulator's journal shows from outside how the job paced its frames.
TEST(FleetCity, PacingSeenInTheSimulatorsJournal) {
    TempDir dir;
    const std::vector<std::string> city = {"--terminals", "6",           "--first-device-id",
                                           "13500000001", "--addresses", "1..2"};
    ASSERT_NO_FATAL_FAILURE(ImportCity(dir, city));

    constexpr double kGap = 0.3;  // s
    constexpr int kRate = 4;
    std::string meters = "0A14";
    for (int k = 0; k < 200; ++k) meters += "3" + std::to_string(k % 10);
    std::unique_ptr<ChildProcess> sim;
    const RunResult run = RunToEnd(
        {RTU_CLI_PATH, "--data-dir", dir.Path(), "--remote", "--port", "0", "--send-gap", "300",
         "fleet", "--rate", std::to_string(kRate), "--wait", "30", "meters", meters},
        kGuardMs, [&](const std::string& err) {
            if (sim || ListeningPort(err) == 0) return;
            std::vector<std::string> args = {
                RTU_SIM_PATH,         "--udp", "127.0.0.1:" + std::to_string(ListeningPort(err)),
                "--register-every",   "1",     "--journal",
                dir / "journal.jsonl"};
            args.insert(args.end(), city.begin(), city.end());
            sim = std::make_unique<ChildProcess>(args, dir / "sim.log");
        });
    ASSERT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    sim.reset();

    std::map<std::string, std::vector<json>> byTerminal;
    std::vector<double> received;
    std::istringstream journal(dir.Read("journal.jsonl"));
    for (std::string line; std::getline(journal, line);) {
        const json entry = json::parse(line);
        byTerminal[entry["device_id"]].push_back(entry);
        if (entry["dir"] == "rx") received.push_back(entry["time"].get<double>());
    }
    ASSERT_EQ(byTerminal.size(), 6u);
    // Two packets and the read-back at each terminal.
    ASSERT_EQ(received.size(), 18u);
    // The journal's times are whole milliseconds.
    constexpr double kRounding = 0.0015;
    for (const auto& [id, entries] : byTerminal) {
        SCOPED_TRACE(id);
        double lastRx = -1, lastTx = -1;
        bool answered = true;
        for (const json& entry : entries) {
            const double t = entry["time"].get<double>();
            if (entry["dir"] == "tx") {
                lastTx = t;
                answered = true;
                continue;
            }
            // One command at a time, and the quiet time after the last frame each way.
            EXPECT_TRUE(answered) << "a second command before the answer to the first, at " << t;
            if (lastRx >= 0) {
                EXPECT_GE(t - lastRx, kGap - kRounding);
            }
            if (lastTx >= 0) {
                EXPECT_GE(t - lastTx, kGap - kRounding);
            }
            lastRx = t;
            answered = false;
        }
    }
    // No second held more frames than the cap. The simulator's clock reads a frame's arrival
    // a scheduling delay after it was sent: a few milliseconds are allowed for that.
    std::sort(received.begin(), received.end());
    for (size_t k = kRate; k < received.size(); ++k)
        EXPECT_GE(received[k] - received[k - kRate], 1.0 - 0.05) << k;
}

}  // namespace

#endif
