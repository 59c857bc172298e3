// rtu-cli's readings in the database store's history: a fleet status read of a simulated city
// leaves one row per cabinet, and what cannot be written before the end is named.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ReadingsFlush.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgHistoryWriter.h"
#include "pgstore/PgSchema.h"
#include "pgstore/PgStore.h"
#include "support/ChildProcess.h"
#include "support/ListeningPort.h"
#include "support/PgCluster.h"
#include "support/TempDir.h"

namespace {

constexpr int kGuardMs = 120000;

std::string MigratedDatabase() {
    return PgCluster::Shared().MigratedDatabase([](const std::string& connInfo) {
        TPgConnection connection(connInfo);
        MigratePgSchema(connection);
    });
}

std::string Sql(const std::string& connInfo, const std::string& sql) {
    return PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo), sql);
}

}  // namespace

#ifdef RTU_SIM_PATH
TEST(PgHistoryCli, AFleetStatusReadLeavesOneRowPerCabinetWithItsStationAndTerminal) {
    constexpr int kCabinets = 20;
    TempDir dir;
    const std::string connInfo = MigratedDatabase();
    const std::string store = "postgresql:" + connInfo;
    const std::vector<std::string> city = {"--terminals", std::to_string(kCabinets),
                                           "--first-device-id", "13500000001", "--addresses",
                                           "1..3"};
    std::vector<std::string> exportArgs = {RTU_SIM_PATH};
    exportArgs.insert(exportArgs.end(), city.begin(), city.end());
    exportArgs.insert(exportArgs.end(), {"--export-stations", dir / "city.csv"});
    ASSERT_EQ(RunToEnd(exportArgs, kGuardMs).ExitCode, 0);
    const RunResult import = RunToEnd({RTU_CLI_PATH, "--store", store, "--data-dir", dir.Path(),
                                       "stations", "import", dir / "city.csv"},
                                      kGuardMs);
    ASSERT_EQ(import.ExitCode, 0) << import.Err;

    std::unique_ptr<ChildProcess> sim;
    const RunResult run = RunToEnd(
        {RTU_CLI_PATH, "--store", store, "--data-dir", dir.Path(), "--remote", "--port", "0",
         "--send-gap", "0", "fleet", "--wait", "60", "status"},
        kGuardMs, [&](const std::string& err) {
            if (sim || ListeningPort(err) == 0) return;
            std::vector<std::string> args = {RTU_SIM_PATH, "--udp",
                                             "127.0.0.1:" + std::to_string(ListeningPort(err)),
                                             "--register-every", "1"};
            args.insert(args.end(), city.begin(), city.end());
            sim = std::make_unique<ChildProcess>(args, dir / "sim.log");
        });
    ASSERT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    EXPECT_EQ(run.Err.find("readings were not written"), std::string::npos) << run.Err;

    EXPECT_EQ(Sql(connInfo, "SELECT count(*) FROM status_history"),
              std::to_string(kCabinets) + "\n");
    // Each row names the station whose terminal answered, with that terminal's device ID.
    EXPECT_EQ(Sql(connInfo,
                  "SELECT count(DISTINCT h.station_id) FROM status_history h JOIN stations s"
                  " ON s.number = h.station_id AND s.phone_number = h.device_id"
                  " WHERE h.item = 113 AND h.operator = '" + LoginName() +
                      "' AND array_length(h.value_names, 1) > 0"),
              std::to_string(kCabinets) + "\n");
    EXPECT_EQ(Sql(connInfo, "SELECT count(*) FROM energy_history"), "0\n");
}
#endif

// The server gone at the end: the wait is bounded, the readings left are counted on stderr,
// given up, and the exit code is the run's.
TEST(PgHistoryCli, ReadingsThatCannotBeWrittenAtTheEndAreNamed) {
    TempDir dir;
    TIDataPg store(MigratedDatabase(), dir.Path());
    PgCluster::Shared().Stop();
    TStationReading reading;
    reading.Station = 1;
    for (int k = 0; k < 7; ++k) store.RecordReading(reading);
    std::ostringstream err;
    EXPECT_EQ(FlushReadingsOnExit(&store, 1, err, 300), 1);
    EXPECT_EQ(err.str(), "rtu-cli: 7 readings were not written to the database\n");
    EXPECT_EQ(store.HistoryWriter()->Unwritten(), 0u);
    std::ostringstream quiet;
    EXPECT_EQ(FlushReadingsOnExit(&store, 0, quiet, 300), 0);
    EXPECT_EQ(quiet.str(), "");
    PgCluster::Shared().Start();
}
