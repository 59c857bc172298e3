// rtu-cli's readings in the database store's history: a fleet status read of a simulated city
// leaves one row per cabinet, and its outcome at each, and what cannot be written before the
// end is named.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/ReadingsFlush.h"
#include "pgstore/PgHistoryWriter.h"
#include "pgstore/PgStore.h"
#include "support/ChildProcess.h"
#include "support/ListeningPort.h"
#include "support/PgCluster.h"
#include "support/TempDir.h"

namespace {

constexpr int kGuardMs = 120000;

std::string Sql(const std::string& connInfo, const std::string& sql) {
    return PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo), sql);
}

}  // namespace

#ifdef RTU_SIM_PATH
namespace {

// A city of simulated terminals, its station list imported into the database.
std::vector<std::string> ImportedCity(const TempDir& dir, const std::string& store, int cabinets,
                                      std::vector<std::string> options = {}) {
    std::vector<std::string> city = {"--terminals",       std::to_string(cabinets),
                                     "--first-device-id", "13500000001",
                                     "--addresses",       "1..3"};
    std::vector<std::string> exportArgs = {RTU_SIM_PATH};
    exportArgs.insert(exportArgs.end(), city.begin(), city.end());
    exportArgs.insert(exportArgs.end(), {"--export-stations", dir / "city.csv"});
    EXPECT_EQ(RunToEnd(exportArgs, kGuardMs).ExitCode, 0);
    const RunResult import = RunToEnd({RTU_CLI_PATH, "--store", store, "--data-dir", dir.Path(),
                                       "stations", "import", dir / "city.csv"},
                                      kGuardMs);
    EXPECT_EQ(import.ExitCode, 0) << import.Err;
    city.insert(city.end(), options.begin(), options.end());
    return city;
}

// rtu-cli fleet with the city playing against the port it listens on.
RunResult FleetRun(const TempDir& dir, const std::string& store,
                   const std::vector<std::string>& city, std::vector<std::string> words) {
    std::vector<std::string> args = {RTU_CLI_PATH, "--store", store, "--data-dir", dir.Path(),
                                     "--remote",   "--port",  "0",   "--send-gap", "0",
                                     "fleet",      "--wait",  "60"};
    args.insert(args.end(), words.begin(), words.end());
    std::unique_ptr<ChildProcess> sim;
    return RunToEnd(args, kGuardMs, [&](const std::string& err) {
        if (sim || ListeningPort(err) == 0) return;
        std::vector<std::string> simArgs = {RTU_SIM_PATH, "--udp",
                                            "127.0.0.1:" + std::to_string(ListeningPort(err)),
                                            "--register-every", "1"};
        simArgs.insert(simArgs.end(), city.begin(), city.end());
        sim = std::make_unique<ChildProcess>(simArgs, dir / "sim.log");
    });
}

int Count(const std::string& connInfo, const std::string& sql) {
    try {
        return std::stoi(Sql(connInfo, sql));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

// The server stopped while the fleet reads: the run goes on (replies that came meanwhile are
// asked for again), and afterwards every cabinet has its row.
TEST(PgHistoryCli, AServerOutageDuringAFleetReadLosesNoReading) {
    constexpr int kCabinets = 12;
    TempDir dir;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    const std::string store = "postgresql:" + connInfo;
    const auto city = ImportedCity(dir, store, kCabinets, {"--delay", "400"});
    std::atomic<bool> done{false}, stopped{false};
    std::thread outage([&] {
        while (!done && Count(connInfo, "SELECT count(*) FROM status_history") < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done) return;
        PgCluster::Shared().Stop();
        stopped = true;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        PgCluster::Shared().Start();
    });
    const RunResult run = FleetRun(dir, store, city, {"--parallel", "1", "status"});
    done = true;
    outage.join();
    ASSERT_TRUE(stopped) << "the read ended before the server could be stopped";
    ASSERT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    EXPECT_NE(run.Out.find("\"verified\":" + std::to_string(kCabinets)), std::string::npos)
        << run.Out;
    EXPECT_EQ(Count(connInfo, "SELECT count(DISTINCT station_id) FROM status_history"), kCabinets);
}

TEST(PgHistoryCli, AFleetStatusReadLeavesOneRowPerCabinetWithItsStationAndTerminal) {
    constexpr int kCabinets = 20;
    TempDir dir;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    const std::string store = "postgresql:" + connInfo;
    const RunResult run = FleetRun(dir, store, ImportedCity(dir, store, kCabinets), {"status"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    EXPECT_EQ(run.Err.find("readings were not written"), std::string::npos) << run.Err;

    EXPECT_EQ(Sql(connInfo, "SELECT count(*) FROM status_history"),
              std::to_string(kCabinets) + "\n");
    // Each row names the station whose terminal answered, with that terminal's device ID.
    EXPECT_EQ(Sql(connInfo,
                  "SELECT count(DISTINCT h.station_id) FROM status_history h JOIN stations s"
                  " ON s.number = h.station_id AND s.phone_number = h.device_id"
                  " WHERE h.item = 113 AND h.operator = '" +
                      LoginName() + "' AND array_length(h.value_names, 1) > 0"),
              std::to_string(kCabinets) + "\n");
    EXPECT_EQ(Sql(connInfo, "SELECT count(*) FROM energy_history"), "0\n");

    // The job's outcome at each station is kept as well: one job, a row per cabinet.
    EXPECT_EQ(Sql(connInfo,
                  "SELECT count(DISTINCT f.station_id), count(*), count(DISTINCT f.job_started_at)"
                  " FROM fleet_results_history f JOIN stations s ON s.number = f.station_id"
                  " AND s.phone_number = f.device_id AND s.name = f.station_name"
                  " WHERE f.command = 'status' AND f.outcome = 'verified' AND f.attempts = 1"
                  " AND f.operator = '" +
                      LoginName() + "' AND f.value <> ''"),
              std::to_string(kCabinets) + "|" + std::to_string(kCabinets) + "|1\n");
}
#endif

// The server gone at the end: the wait is bounded, every reading not written is counted on
// stderr (those a full queue lost as well as those still queued, given up), and the exit code
// is the run's. A run that wrote everything says nothing.
TEST(PgHistoryCli, ReadingsThatCannotBeWrittenAtTheEndAreNamed) {
    TempDir dir;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    TStationReading reading;
    reading.Station = 1;
    {
        TIDataPg store(connInfo, dir.Path());
        store.RecordReading(reading);
        std::ostringstream quiet;
        EXPECT_EQ(FlushReadingsOnExit(&store, 0, quiet, kGuardMs), 0);
        EXPECT_EQ(quiet.str(), "");
    }
    TIDataPg store(connInfo, dir.Path());
    PgCluster::Shared().Stop();
    const std::size_t recorded = TPgHistoryWriter::kQueueBound + 7;
    for (std::size_t k = 0; k < recorded; ++k) store.RecordReading(reading);
    std::ostringstream err;
    EXPECT_EQ(FlushReadingsOnExit(&store, 1, err, 300), 1);
    EXPECT_EQ(err.str(), "rtu-cli: " + std::to_string(recorded) +
                             " readings were not written to the database\n");
    EXPECT_EQ(store.HistoryWriter()->Unwritten(), 0u);
    PgCluster::Shared().Start();
}
