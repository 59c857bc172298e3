// The README's recipe for two PCs on one server, step by step: the database made and filled
// once, then two data folders whose settings name it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "stations/udiTest.h"
#include "support/ChildProcess.h"
#include "support/PgCluster.h"
#include "support/TempDir.h"

namespace {

constexpr int kGuardMs = 60000;

RunResult Cli(const TempDir& dir, std::vector<std::string> words) {
    std::vector<std::string> args = {RTU_CLI_PATH, "--data-dir", dir.Path()};
    args.insert(args.end(), words.begin(), words.end());
    return RunToEnd(args, kGuardMs);
}

std::vector<std::string> ListedNames(const RunResult& listed) {
    std::vector<std::string> names;
    std::istringstream in(listed.Out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("{")) names.push_back(nlohmann::json::parse(line)["name"]);
    return names;
}

}  // namespace

TEST(SharedStoreRecipe, TwoDataFoldersNamingOneDatabaseShareTheirStations) {
    TempDir old, pcA, pcB;
    const std::string connInfo = PgCluster::Shared().EmptyDatabase();
    ASSERT_NE(TIDataTest(old.Path()).AddStation("东门", 2, 0x0003, "13800000001", 1), 0);
    for (const TempDir* pc : {&pcA, &pcB})
        pc->Write("rtu-utility.Ini",
                  "[System]\r\nStoreKind=postgresql\r\nStoreConnection=" + connInfo + "\r\n");

    // Once.
    const RunResult migrated = Cli(pcA, {"db", "migrate"});
    ASSERT_EQ(migrated.ExitCode, 0) << migrated.Err;
    const RunResult imported = Cli(pcA, {"db", "import-ini", old.Path()});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Err;

    // What one PC adds, the other lists.
    const RunResult added = Cli(pcA, {"stations", "add", "西门", "--address", "2", "--link",
                                      "gprs", "--device-id", "13800000002"});
    ASSERT_EQ(added.ExitCode, 0) << added.Err;
    const RunResult listed = Cli(pcB, {"stations", "list"});
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
    EXPECT_EQ(ListedNames(listed), (std::vector<std::string>{"东门", "西门"}));

    // --store says otherwise for one run: the INI files of the folder, which hold nothing.
    const RunResult files = Cli(pcB, {"--store", "ini", "stations", "list"});
    ASSERT_EQ(files.ExitCode, 0) << files.Err;
    EXPECT_TRUE(ListedNames(files).empty());

    // A password in the settings is refused, not used.
    pcB.Write("rtu-utility.Ini", "[System]\r\nStoreKind=postgresql\r\nStoreConnection=" +
                                     connInfo + " password=secret\r\n");
    const RunResult refused = Cli(pcB, {"stations", "list"});
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_NE(refused.Err.find("数据库连接串中不能含有密码"), std::string::npos) << refused.Err;
}
