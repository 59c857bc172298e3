// `rtu-cli stations ...` as the real program on a temporary data folder, without any link.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "stations/StationCsv.h"
#include "stations/udiTest.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;

// Passed to RunToEnd with every run in this file.
constexpr int kGuardMs = 60000;

// One run's exit code, the stdout lines parsed as JSON, and the raw stdout and stderr for exact
// text checks.
struct StationsRun {
    int ExitCode;
    std::vector<json> Lines;
    std::string Out, Err;
};

class StationsCli : public ::testing::Test {
protected:
    // Prefixes the words with the "stations" command and parses each stdout line that starts with
    // '{' into Lines. An invalid line makes json::parse throw.
    StationsRun Run(const TempDir& dir, std::vector<std::string> words) {
        std::vector<std::string> args = {RTU_CLI_PATH, "--data-dir", dir.Path(), "stations"};
        args.insert(args.end(), words.begin(), words.end());
        const RunResult result = RunToEnd(args, kGuardMs);
        StationsRun run{result.ExitCode, {}, result.Out, result.Err};
        std::istringstream out(result.Out);
        for (std::string line; std::getline(out, line);)
            if (line.starts_with("{")) run.Lines.push_back(json::parse(line));
        return run;
    }

    // A fresh temporary data folder for each test, since gtest builds a new fixture object for
    // every TEST_F.
    TempDir Dir;
};

TEST_F(StationsCli, AddListAndDeleteWithTheEditorsChecks) {
    {
        // A registered terminal that answered, as the window leaves it.
        TIDataTest store(Dir.Path());
        ASSERT_EQ(store.AddStation("北门", 1, 0x0003, "13900000001", 9), 1);
        ASSERT_TRUE(store.SetIpRoute(1, "10.0.0.7", 6001));
        ASSERT_TRUE(store.SetAnswered(1, true));
    }
    // The loops value is accepted in hex and listed below as 0x8001. The new station takes number
    // 2, the next after the seeded one.
    const StationsRun added =
        Run(Dir, {"add", "东门", "--address", "9", "--link", "gprs", "--device-id", "13800000001",
                  "--loops", "0x8001", "--group", "东区"});
    ASSERT_EQ(added.ExitCode, 0) << added.Err;
    ASSERT_EQ(added.Lines.size(), 1u);
    EXPECT_EQ(added.Lines[0]["number"], 2);

    // Each refused command must exit with the given code, print exactly the given stderr and write
    // nothing to stdout. The first case clashes on the device ID even though its link differs.
    const struct {
        std::vector<std::string> Words;
        int ExitCode;
        std::string Err;
    } refused[] = {
        {{"add", "西门", "--address", "1", "--device-id", "13800000001", "--link", "radio"},
         1,
         "rtu-cli: 添加失败: 控制柜名称, 地址或SIM卡号已经存在.\n"},
        {{"add", "西门", "--address", "255"}, 1, "rtu-cli: RTU的地址码应在1到254之间.\n"},
        {{"add", "西门", "--address", "x"}, 1, "rtu-cli: \"x\" 不是有效的整数.\n"},
        {{"add", " ", "--address", "1"}, 1, "rtu-cli: 请输入控制柜的名称.\n"},
        {{"add", "西门", "--address", "1", "--link", "sms"}, 1, "rtu-cli: SIM卡号码错误.\n"},
        {{"add", "西门", "--address", "1", "--group", "区한"},
         1,
         "rtu-cli: 名称中有不能保存的字符(GBK字符集之外的文字), 请改用其他文字: 区한\n"},
        {{"delete", "南门"}, 2, "rtu-cli: no stored station is named \"南门\"\n"},
    };
    for (const auto& c : refused) {
        const StationsRun run = Run(Dir, c.Words);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Err;
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
    // A missing --address is a usage error (exit 2). Only the first line is compared because usage
    // text follows it.
    const StationsRun usage = Run(Dir, {"add", "西门"});
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_TRUE(usage.Err.starts_with("rtu-cli: stations add needs --address N\n")) << usage.Err;

    const StationsRun listed = Run(Dir, {"list"});
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
    // Stations are listed in number order with every field. The seeded station keeps its route and
    // answered flag, and the added one has an empty route.
    EXPECT_EQ(listed.Lines, (std::vector<json>{
                                {{"number", 1},
                                 {"name", "北门"},
                                 {"address", 9},
                                 {"device_id", "13900000001"},
                                 {"link", "sms"},
                                 {"loops", 3},
                                 {"group", ""},
                                 {"route", "10.0.0.7:6001"},
                                 {"answered", true}},
                                {{"number", 2},
                                 {"name", "东门"},
                                 {"address", 9},
                                 {"device_id", "13800000001"},
                                 {"link", "gprs"},
                                 {"loops", 0x8001},
                                 {"group", "东区"},
                                 {"route", ""},
                                 {"answered", false}},
                            }));

    const StationsRun deleted = Run(Dir, {"delete", "北门"});
    EXPECT_EQ(deleted.ExitCode, 0) << deleted.Err;
    const StationsRun left = Run(Dir, {"list"});
    ASSERT_EQ(left.Lines.size(), 1u);
    EXPECT_EQ(left.Lines[0]["name"], "东门");
}

TEST_F(StationsCli, ExportAndImportAllOrNone) {
    {
        TIDataTest store(Dir.Path());
        ASSERT_EQ(store.AddStation("东门", 2, 0x0005, "13800000001", 1), 1);
        ASSERT_EQ(store.AddStation("西门", 0, 0, "", 1), 2);
    }
    const StationsRun exported = Run(Dir, {"export", Dir / "city.csv"});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
    EXPECT_EQ(exported.Out, "已导出2个控制柜: " + Dir / "city.csv" + "\n");
    // The command's file must equal ExportStationsCsv on the same store, so the command and the
    // library write one format.
    EXPECT_EQ(Dir.Read("city.csv"), ExportStationsCsv(TIDataTest(Dir.Path())));

    TempDir other;
    other.Write("bad.csv",
                "名称,地址码,设备ID,通讯设备,单灯回路\n"
                "南门,2,,数传电台,\n"
                "北门,2,,数传电台,1 x\n"
                "中门,2,,数传电台,\n");
    const StationsRun bad = Run(other, {"import", other / "bad.csv"});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Err,
              "第3行: 单灯回路应为1到16的回路号, 以空格分开, 不是\"1 x\".\n"
              "第4行: 地址码与第2行(南门)相同.\n");
    EXPECT_EQ(bad.Out, "文件中有2处错误, 没有导入任何控制柜.\n");
    EXPECT_TRUE(TIDataTest(other.Path()).ListStations().empty());

    // --dry-run checks the whole file and reports the count, but writes no station.
    const StationsRun dry = Run(other, {"import", Dir / "city.csv", "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    EXPECT_EQ(dry.Out, "检查无误, 可以导入2个控制柜(未写入).\n");
    EXPECT_TRUE(TIDataTest(other.Path()).ListStations().empty());

    const StationsRun imported = Run(other, {"import", Dir / "city.csv"});
    EXPECT_EQ(imported.ExitCode, 0) << imported.Err;
    EXPECT_EQ(imported.Out, "已导入2个控制柜.\n");
    // Every field of the imported stations, numbers included, matches the source folder.
    EXPECT_EQ(Run(other, {"list"}).Lines, Run(Dir, {"list"}).Lines);

    const StationsRun missing = Run(other, {"import", other / "none.csv"});
    EXPECT_EQ(missing.ExitCode, 1);
    // A file that cannot be read is an error with exit code 1 that names the path.
    EXPECT_EQ(missing.Err, "rtu-cli: 无法读取文件: " + other / "none.csv" + "\n");
}

}  // namespace
