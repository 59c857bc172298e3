// rtu-cli on the shared database store (--store postgresql:...), against a throw-away cluster.

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pgstore/PgSchema.h"
#include "platform/Encoding.h"
#include "stations/udiTest.h"
#include "support/ChildProcess.h"
#include "support/ListeningPort.h"
#include "support/PgCluster.h"
#include "support/StoredStations.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;

// Passed to RunToEnd as its second argument on every run of the program in this file.
constexpr int kGuardMs = 60000;
// The exact text the program writes after "rtu-cli: " when the database has no schema yet; the
// tests compare the whole of stderr, so any change to this wording breaks them.
constexpr const char* kUnmigrated = "数据库尚未初始化, 请先运行 rtu-cli db migrate.";

// Builds the command line as program path, --store with "postgresql:" joined to connInfo,
// --data-dir, then the words. For example, {"stations", "list"} gives RTU_CLI_PATH --store
// postgresql:<connInfo> --data-dir <dir> stations list, so each run pairs the database with its
// own data folder.
RunResult Cli(const std::string& connInfo, const TempDir& dir, std::vector<std::string> words) {
    std::vector<std::string> args = {RTU_CLI_PATH, "--store", "postgresql:" + connInfo,
                                     "--data-dir", dir.Path()};
    // The words go after the global options, so they name the subcommand and its arguments.
    args.insert(args.end(), words.begin(), words.end());
    return RunToEnd(args, kGuardMs);
}

// Keeps only the output lines that start with '{' and parses each one as JSON, so plain message
// lines are skipped. A '{' line that is not valid JSON makes json::parse throw, and the test
// fails.
std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    // std::getline splits on '\n', and a trailing newline yields no extra empty line.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("{")) lines.push_back(json::parse(line));
    return lines;
}

}  // namespace

// A database without a schema refuses a normal command with exit code 3. The first migrate reports
// the version it reached, a second migrate reports it is already current, and only then does
// listing succeed.
TEST(PgStoreCli, AnUnmigratedDatabaseAsksForMigrateWhichMakesItUsable) {
    TempDir dir;
    const std::string connInfo = PgCluster::Shared().EmptyDatabase();
    const RunResult listed = Cli(connInfo, dir, {"stations", "list"});
    EXPECT_EQ(listed.ExitCode, 3);
    EXPECT_EQ(listed.Err, std::string("rtu-cli: ") + kUnmigrated + "\n");

    const RunResult migrated = Cli(connInfo, dir, {"db", "migrate"});
    ASSERT_EQ(migrated.ExitCode, 0) << migrated.Err;
    // The version migrate must reach; if KnownPgSchema() were 4, both messages below would end in
    // version 4.
    const std::string newest = std::to_string(KnownPgSchema());
    EXPECT_EQ(migrated.Out, "数据库结构已升级到版本" + newest + ".\n");
    // Migrate can be run again: it exits 0 with the "already current" message instead of failing.
    const RunResult again = Cli(connInfo, dir, {"db", "migrate"});
    ASSERT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_EQ(again.Out, "数据库结构已是最新(版本" + newest + ").\n");
    EXPECT_EQ(Cli(connInfo, dir, {"stations", "list"}).ExitCode, 0);
}

TEST(PgStoreCli, StationsAddAndListAndAClashLost) {
    TempDir dir, other;
    // Unlike EmptyDatabase, this database already has its schema, so station commands work at
    // once.
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    // The first station in a fresh database gets number 1, which is checked in the JSON line that
    // add prints.
    const RunResult added = Cli(connInfo, dir,
                                {"stations", "add", "东门", "--address", "9", "--link", "gprs",
                                 "--device-id", "13800000001", "--group", "东区"});
    ASSERT_EQ(added.ExitCode, 0) << added.Err;
    const auto addedLines = JsonLines(added.Out);
    ASSERT_EQ(addedLines.size(), 1u);
    EXPECT_EQ(addedLines[0]["number"], 1);

    // Another engineer, another data folder, the same database: the device ID is taken.
    const RunResult lost = Cli(connInfo, other,
                               {"stations", "add", "西门", "--address", "9", "--link", "gprs",
                                "--device-id", "13800000001"});
    // The clash exits 1, and the exact message is checked because the error is reported, not
    // thrown.
    EXPECT_EQ(lost.ExitCode, 1);
    EXPECT_EQ(lost.Err, "rtu-cli: 添加失败: 控制柜名称, 地址或SIM卡号已经存在.\n");

    // Listing through the other data folder still shows the first station, so the stations live in
    // the database and not in either folder.
    const RunResult listed = Cli(connInfo, other, {"stations", "list"});
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
    const auto lines = JsonLines(listed.Out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"], "东门");
    EXPECT_EQ(lines[0]["device_id"], "13800000001");
    EXPECT_EQ(lines[0]["link"], "gprs");
    EXPECT_EQ(lines[0]["group"], "东区");
    // The route stays empty because no terminal has registered for this station.
    EXPECT_EQ(lines[0]["route"], "");
    // The INI files of the data folder were not touched.
    TIDataTest files(dir.Path());
    EXPECT_TRUE(files.ListStations().empty());
}

// The CSV commands and delete work on the database as on the files: a list exported from
// the files imports into it, a file with a clash adds nothing, and what it exports reads back.
TEST(PgStoreCli, ImportExportAndDeleteAsOnTheFiles) {
    TempDir dir;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    {
        // The block ends the TIDataTest object before any program run reads the folder.
        TIDataTest files(dir.Path());
        ASSERT_EQ(files.AddStation(Station("东门", 2, "13800000001", 1, "东区")), 1);
        ASSERT_EQ(files.AddStation(Station("西门", 0, "", 2)), 2);
    }
    // With no --store and no settings file, this export reads the INI files just filled. Its CSV
    // is the reference for the database round trip.
    const std::vector<std::string> local = {RTU_CLI_PATH, "--data-dir", dir.Path(), "stations",
                                            "export", dir / "files.csv"};
    ASSERT_EQ(RunToEnd(local, kGuardMs).ExitCode, 0);

    const RunResult imported = Cli(connInfo, dir, {"stations", "import", dir / "files.csv"});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
    EXPECT_EQ(imported.Out, "已导入2个控制柜.\n");
    // Import is all or nothing: both rows now clash, two errors are reported, nothing is imported
    // and the exit code is 1.
    const RunResult twice = Cli(connInfo, dir, {"stations", "import", dir / "files.csv"});
    EXPECT_EQ(twice.ExitCode, 1);
    EXPECT_EQ(twice.Out, "文件中有2处错误, 没有导入任何控制柜.\n");

    const RunResult exported = Cli(connInfo, dir, {"stations", "export", dir / "db.csv"});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
    // The database export must be byte-identical to the file export, so names, numbers, order and
    // fields all survive the round trip.
    EXPECT_EQ(dir.Read("db.csv"), dir.Read("files.csv"));

    EXPECT_EQ(Cli(connInfo, dir, {"stations", "delete", "东门"}).ExitCode, 0);
    // Deleting a name that no longer exists exits 2, not 1.
    EXPECT_EQ(Cli(connInfo, dir, {"stations", "delete", "东门"}).ExitCode, 2);
    const auto lines = JsonLines(Cli(connInfo, dir, {"stations", "list"}).Out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"], "西门");
    // The remaining station keeps number 2 after number 1 is deleted, so numbers are not
    // reassigned.
    EXPECT_EQ(lines[0]["number"], 2);
}

TEST(PgStoreCli, AnUnreachableServerAndABadStoreOption) {
    TempDir dir;
    // The libpq connection rules read a host that starts with '/' as a Unix-socket directory. The
    // temporary folder has no server socket, so the connection fails and the run exits 3.
    const RunResult unreachable = Cli("host=" + dir.Path() + " dbname=x", dir, {"stations", "list"});
    EXPECT_EQ(unreachable.ExitCode, 3);
    EXPECT_EQ(unreachable.Err, "rtu-cli: 无法连接到数据库, 请检查后再试.\n");

    // Each word list must be a usage error with exit code 2: an unknown store kind, db migrate on
    // the default store, db migrate with --store ini, and an unknown db subcommand.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--store", "mysql:x", "stations", "list"},
          {"db", "migrate"},
          {"--store", "ini", "db", "migrate"},
          {"--store", "postgresql:x", "db", "upgrade"}}) {
        std::vector<std::string> args = {RTU_CLI_PATH, "--data-dir", dir.Path()};
        args.insert(args.end(), words.begin(), words.end());
        // The last word of the case is streamed into the failure message so a failing case can be
        // told apart.
        EXPECT_EQ(RunToEnd(args, kGuardMs).ExitCode, 2) << words[words.size() - 1];
    }
}

TEST(PgStoreCli, ImportAndExportIniAgainWithoutHarm) {
    TempDir dir, source, target;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    {
        TIDataTest files(source.Path());
        ASSERT_EQ(files.AddStation("东门", 2, 3, "13800000001", 1), 1);
        ASSERT_EQ(files.AddStation("西门", 0, 1, "", 2), 2);
        TTheme schedule;
        schedule.Loop(1).Entry(1).IsUsed = true;
        // One schedule with one entry marked used, to check that schedules are copied along with
        // stations.
        ASSERT_TRUE(files.SaveSchedule("夏季", schedule));
    }
    // Already in the database under another name: the same device ID clashes.
    ASSERT_EQ(Cli(connInfo, dir,
                  {"stations", "add", "北门", "--address", "5", "--link", "gprs", "--device-id",
                   "13800000001"})
                  .ExitCode,
              0);

    // 东门 shares 北门's device ID, so it is named as a conflict and not copied, while 西门 and the
    // schedule are copied. One conflict makes the exit code 1.
    const RunResult imported = Cli(connInfo, dir, {"db", "import-ini", source.Path()});
    EXPECT_EQ(imported.ExitCode, 1);
    EXPECT_EQ(imported.Err, "rtu-cli: 控制柜1 \"东门\" 与目标中已有的控制柜冲突, 未复制.\n");
    EXPECT_EQ(imported.Out, "已复制1个控制柜, 0个已存在, 1个冲突; 已复制1个方案.\n");
    // On the second run 西门 counts as already present, 东门 still conflicts, and the schedule is not
    // copied again.
    const RunResult again = Cli(connInfo, dir, {"db", "import-ini", source.Path()});
    EXPECT_EQ(again.Out, "已复制0个控制柜, 1个已存在, 1个冲突; 已复制0个方案.\n");

    const RunResult exported = Cli(connInfo, dir, {"db", "export-ini", target.Path()});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
    TIDataTest files(target.Path());
    const auto stations = files.ReadAllStations();
    // The export holds the two stations in the database: 北门 first and the copied 西门 second.
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].second.Name, "北门");
    EXPECT_EQ(stations[1].second.Name, "西门");
    TTheme loaded;
    TDateTime savedAt = 0;
    ASSERT_TRUE(files.LoadSchedule("夏季", savedAt, loaded));
    EXPECT_TRUE(loaded.Loop(1).Entry(1).IsUsed);
    // Exporting again to the same folder copies nothing: both stations are counted as existing,
    // with no conflicts.
    EXPECT_EQ(Cli(connInfo, dir, {"db", "export-ini", target.Path()}).Out,
              "已复制0个控制柜, 2个已存在, 0个冲突; 已复制0个方案.\n");
}

// A station the database cannot keep (the INI store took a name of any length) is named and
// left out; the others are copied.
TEST(PgStoreCli, ImportIniCopiesTheOthersOfAFolderWithAStationTooLong) {
    TempDir dir, source;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    {
        TIDataTest files(source.Path());
        ASSERT_EQ(files.AddStation("东门", 0, 3, "", 1), 1);
        ASSERT_EQ(files.AddStation("西门", 0, 3, "", 2), 2);
        ASSERT_EQ(files.AddStation("南门", 0, 3, "", 3), 3);
    }
    std::string name;
    // The character 长 takes three bytes in UTF-8, so the name is 10000 characters and 30000 bytes.
    // substr(0, 20 * 3) takes its first 20 characters.
    for (int k = 0; k < 10000; ++k) name += "长";
    // The INI file is stored in GBK, so both the text searched for and its replacement are
    // converted with Utf8ToGbk before the raw file is edited.
    std::string file = source.Read("StationsInfo.Ini");
    const std::string west = "Name=" + Utf8ToGbk("西门");
    // Checked first so that the replace call below never receives npos as a position.
    ASSERT_NE(file.find(west), std::string::npos);
    file.replace(file.find(west), west.size(), "Name=" + Utf8ToGbk(name));
    source.Write("StationsInfo.Ini", file);

    const RunResult imported = Cli(connInfo, dir, {"db", "import-ini", source.Path()});
    EXPECT_EQ(imported.ExitCode, 1);
    // The station is named by number and by its first 20 characters plus "...". The message gives
    // the 100-character limit and the actual count of 10000.
    EXPECT_EQ(imported.Err, "rtu-cli: 控制柜2 \"" + name.substr(0, 20 * 3) +
                                "...\" 未复制: 名称和分组最多100个字, 这里有10000个: " +
                                name.substr(0, 20 * 3) + "...\n");
    // The one station that cannot be stored gets its own count, and the other two are still
    // copied.
    EXPECT_EQ(imported.Out, "已复制2个控制柜, 0个已存在, 0个冲突, 1个不能保存; 已复制0个方案.\n");
    const RunResult list = Cli(connInfo, dir, {"stations", "list"});
    EXPECT_NE(list.Out.find("\"东门\""), std::string::npos);
    EXPECT_NE(list.Out.find("\"南门\""), std::string::npos);
}

#ifdef RTU_SIM_PATH
// A fleet read over GPRS: the station found in the database when its terminal registers, its
// route kept in memory, its controller read.
TEST(PgStoreCli, AFleetReadReachesTheDatabasesStations) {
    TempDir dir;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    // The station's address 3 and device ID match what the simulator below reports.
    ASSERT_EQ(Cli(connInfo, dir,
                  {"stations", "add", "东一", "--address", "3", "--link", "gprs", "--device-id",
                   "13800000101"})
                  .ExitCode,
              0);
    // Empty until the program has printed its listening port. It is started from the stderr
    // callback and stays alive until the end of the test.
    std::unique_ptr<ChildProcess> sim;
    // --port 0 leaves the port choice open. The callback receives stderr text, and ListeningPort
    // reads the port out of it once the program has printed it.
    const RunResult run = RunToEnd(
        {RTU_CLI_PATH, "--store", "postgresql:" + connInfo, "--data-dir", dir.Path(), "--remote",
         "--port", "0", "--send-gap", "0", "fleet", "--wait", "30", "version"},
        kGuardMs, [&](const std::string& err) {
            // Returns until a port is known (ListeningPort gives 0 before that) and after the
            // first start, so at most one simulator is launched.
            if (sim || ListeningPort(err) == 0) return;
            sim = std::make_unique<ChildProcess>(
                std::vector<std::string>{RTU_SIM_PATH, "--udp",
                                         "127.0.0.1:" + std::to_string(ListeningPort(err)),
                                         "--device-id", "13800000101", "--address", "3",
                                         "--register-every", "1"},
                dir / "sim.log");
        });
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const auto lines = JsonLines(run.Out);
    // One JSON line for the station read and a final summary line.
    ASSERT_EQ(lines.size(), 2u) << run.Out;
    EXPECT_EQ(lines[0]["station"], "东一");
    EXPECT_EQ(lines[0]["outcome"], "verified");
    EXPECT_EQ(lines[1]["summary"]["verified"], 1);
}
#endif
