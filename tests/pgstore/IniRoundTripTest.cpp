// A city's station file moved into the shared database and back with rtu-cli db import-ini
// and export-ini, against a throw-away cluster.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "stations/StationBase.h"
#include "stations/udiTest.h"
#include "support/ChildProcess.h"
#include "support/PgCluster.h"
#include "support/TempDir.h"

namespace {

// Generous: 10,000 stations through a sanitised build on a shared machine.
constexpr int kGuardMs = 30 * 60 * 1000;

struct TimedRun {
    RunResult Result;
    double Seconds = 0;
};

TimedRun Db(const std::string& connInfo, const TempDir& data, const std::string& verb,
            const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    TimedRun run;
    run.Result = RunToEnd({RTU_CLI_PATH, "--store", "postgresql:" + connInfo, "--data-dir",
                           data.Path(), "db", verb, folder},
                          kGuardMs);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("db %s: %.1f s\n", verb.c_str(), run.Seconds);
    return run;
}

// A city of 10,000 cabinets: most on GPRS (device IDs of their own, controller addresses
// repeating), 150 on the radio link and 100 on short messages with addresses of their own,
// in 40 districts or none, the GPRS ones with the route their terminal last came from.
std::vector<TStoredStation> City() {
    std::vector<TStoredStation> city;
    for (int k = 0; k < 10000; ++k) {
        TStoredStation s;
        char name[32];
        std::snprintf(name, sizeof name, "路灯控制柜%05d", k + 1);
        s.Name = name;
        s.LinkKind = k < 150 ? kLinkRadio : k < 250 ? kLinkSms : kLinkGprs;
        s.RtuAddress = k < 250 ? k + 1 : 1 + k % 254;
        if (s.LinkKind != kLinkRadio) s.PhoneNumber = std::to_string(13800000000LL + k);
        s.LoopsMask = static_cast<std::uint16_t>(k * 37 % 0x10000);
        if (k % 7 != 0) s.Group = "区" + std::to_string(1 + k % 40);
        city.push_back(s);
    }
    return city;
}

void ExpectSameStations(const TIDataTest& expected, const TIDataTest& actual) {
    const auto want = expected.ReadAllStations();
    const auto got = actual.ReadAllStations();
    ASSERT_EQ(got.size(), want.size());
    int different = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const auto& [number, w] = want[k];
        const auto& [gotNumber, g] = got[k];
        const bool same = gotNumber == number && g.Name == w.Name && g.LinkKind == w.LinkKind &&
                          g.RtuAddress == w.RtuAddress && g.PhoneNumber == w.PhoneNumber &&
                          g.LoopsMask == w.LoopsMask && g.Group == w.Group;
        if (!same && ++different <= 5)
            ADD_FAILURE() << "station " << number << " \"" << w.Name << "\" came back as "
                          << gotNumber << " \"" << g.Name << "\" link " << g.LinkKind << " address "
                          << g.RtuAddress << " id " << g.PhoneNumber << " loops " << g.LoopsMask
                          << " group \"" << g.Group << "\"";
    }
    EXPECT_EQ(different, 0);
}

}  // namespace

TEST(IniRoundTrip, TenThousandStationsIntoTheDatabaseAndBack) {
    TempDir data, source, target;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    const std::vector<std::string> scheduleNames = {"夏季", "冬季", "节日"};
    {
        TIDataTest files(source.Path());
        const auto city = City();
        ASSERT_TRUE(files.AddStations(city, false).empty());
        for (int number = 251; number <= 10000; number += 3)
            ASSERT_TRUE(files.SetIpRoute(
                number, "10.1." + std::to_string(number / 256) + "." + std::to_string(number % 256),
                5000 + number % 1000));
        files.FlushRoutes();
        for (std::size_t k = 0; k < scheduleNames.size(); ++k) {
            TTheme schedule;
            TOnceOnOffInfo& entry = schedule.Loop(static_cast<int>(1 + k)).Entry(1);
            entry.IsUsed = true;
            entry.OnTime = EncodeTime(18, static_cast<int>(10 * k), 0);
            entry.OffTime = EncodeTime(6, 30, 0);
            ASSERT_TRUE(files.SaveSchedule(scheduleNames[k], schedule));
        }
    }

    const TimedRun imported = Db(connInfo, data, "import-ini", source.Path());
    ASSERT_EQ(imported.Result.ExitCode, 0) << imported.Result.Err;
    EXPECT_EQ(imported.Result.Err, "");
    EXPECT_EQ(imported.Result.Out, "已复制10000个控制柜, 0个已存在, 0个冲突; 已复制3个方案.\n");

    const TimedRun exported = Db(connInfo, data, "export-ini", target.Path());
    ASSERT_EQ(exported.Result.ExitCode, 0) << exported.Result.Err;
    EXPECT_EQ(exported.Result.Out, "已复制10000个控制柜, 0个已存在, 0个冲突; 已复制3个方案.\n");
    ExpectSameStations(TIDataTest(source.Path()), TIDataTest(target.Path()));
    TIDataTest back(target.Path());
    EXPECT_EQ(back.ListSchedules(), scheduleNames);
    for (std::size_t k = 0; k < scheduleNames.size(); ++k) {
        TTheme want, got;
        TDateTime savedAt = 0;
        ASSERT_TRUE(TIDataTest(source.Path()).LoadSchedule(scheduleNames[k], savedAt, want));
        ASSERT_TRUE(back.LoadSchedule(scheduleNames[k], savedAt, got));
        for (int loop = 1; loop <= kThemeLoops; ++loop) {
            const TOnceOnOffInfo& w = want.Loop(loop).Entry(1);
            const TOnceOnOffInfo& g = got.Loop(loop).Entry(1);
            EXPECT_EQ(g.IsUsed, w.IsUsed) << scheduleNames[k] << " loop " << loop;
            EXPECT_EQ(g.OnTime, w.OnTime) << scheduleNames[k] << " loop " << loop;
            EXPECT_EQ(g.OffTime, w.OffTime) << scheduleNames[k] << " loop " << loop;
        }
    }

    // Again: everything is there already, nothing is written, no clash is reported.
    const auto countAndVersion = [&] {
        return PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo),
                                       "SELECT count(*), max(version) FROM stations");
    };
    const std::string before = countAndVersion();
    const TimedRun again = Db(connInfo, data, "import-ini", source.Path());
    ASSERT_EQ(again.Result.ExitCode, 0) << again.Result.Err;
    EXPECT_EQ(again.Result.Err, "");
    EXPECT_EQ(again.Result.Out, "已复制0个控制柜, 10000个已存在, 0个冲突; 已复制0个方案.\n");
    EXPECT_EQ(countAndVersion(), before);
    EXPECT_TRUE(before.starts_with("10000|")) << before;
}

// A station file edited by hand may hold stations that clash with each other. Each is copied
// unless it clashes with one the database holds or one copied before it: a station that was
// itself refused does not keep a later one out.
TEST(IniRoundTrip, StationsOfAFileThatClashWithEachOtherAreCopiedInFileOrder) {
    TempDir data, source;
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    const auto section = [](int number, const char* name, int link, const char* id, int address) {
        return "[" + std::to_string(number) + "]\r\nName=" + name +
               "\r\nCommDevice=" + std::to_string(link) +
               "\r\nRtuAddress=" + std::to_string(address) + "\r\nPhoneNumber=" + id + "\r\n";
    };
    // North clashes with the database's West by SIM number and is refused; the radio East
    // clashes only with North by address, so it is copied; the GPRS East clashes with it by
    // name; South's address is North's and East's, which does not count for GPRS.
    source.Write("StationsInfo.Ini", section(1, "North", kLinkSms, "13800000001", 7) +
                                         section(2, "East", kLinkRadio, "", 7) +
                                         section(3, "East", kLinkGprs, "13800000003", 8) +
                                         section(4, "South", kLinkGprs, "13800000004", 7));
    {
        TempDir west;
        west.Write("StationsInfo.Ini", section(1, "West", kLinkSms, "13800000001", 9));
        ASSERT_EQ(Db(connInfo, data, "import-ini", west.Path()).Result.ExitCode, 0);
    }

    const TimedRun imported = Db(connInfo, data, "import-ini", source.Path());
    EXPECT_EQ(imported.Result.ExitCode, 1);
    EXPECT_EQ(imported.Result.Err,
              "rtu-cli: 控制柜1 \"North\" 与目标中已有的控制柜冲突, 未复制.\n"
              "rtu-cli: 控制柜3 \"East\" 与目标中已有的控制柜冲突, 未复制.\n");
    EXPECT_EQ(imported.Result.Out, "已复制2个控制柜, 0个已存在, 2个冲突; 已复制0个方案.\n");
    EXPECT_EQ(PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo),
                                      "SELECT number, name, rtu_address FROM stations"
                                      " ORDER BY number"),
              "1|West|9\n2|East|7\n3|South|7\n");
}
