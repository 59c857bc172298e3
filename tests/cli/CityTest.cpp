// A simulated city through rtu-cli: cabinets whose controllers share one address are told
// apart by their terminals' device IDs, each answering for itself.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ListeningPort.h"
#include "support/TempDir.h"

using json = nlohmann::json;

namespace {

constexpr int kGuardMs = 120000;  // a run that hangs is killed, never reached when all is well
constexpr const char* kFirstId = "13800000001";

class CliCity : public ::testing::Test {
protected:
    void SetUp() override {
        // The city's own station list, imported as an engineer would.
        const RunResult exported =
            RunToEnd({RTU_SIM_PATH, "--terminals", "2", "--addresses", "1..1",
                      "--first-device-id", kFirstId, "--export-stations", Dir / "city.csv"},
                     kGuardMs);
        ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
        const RunResult imported = RunToEnd(
            {RTU_CLI_PATH, "--data-dir", Dir.Path(), "stations", "import", Dir / "city.csv"},
            kGuardMs);
        ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
    }

    // One run of rtu-cli for the station; the city starts once rtu-cli names its port and
    // ends with the run (its controllers keep their states in the state folder).
    std::vector<json> Cli(const std::string& station, const std::vector<std::string>& commands) {
        std::vector<std::string> args = {RTU_CLI_PATH, "--data-dir", Dir.Path(), "--remote",
                                         "--port", "0", "--wait", "10", "--send-gap", "0",
                                         "--station", station};
        args.insert(args.end(), commands.begin(), commands.end());
        std::unique_ptr<ChildProcess> city;
        const RunResult result = RunToEnd(args, kGuardMs, [&](const std::string& err) {
            const int port = ListeningPort(err);
            if (city || port == 0) return;
            city = std::make_unique<ChildProcess>(
                std::vector<std::string>{RTU_SIM_PATH, "--udp", "127.0.0.1:" + std::to_string(port),
                                         "--terminals", "2", "--addresses", "1..1",
                                         "--first-device-id", kFirstId, "--spread", "0",
                                         "--register-every", "1", "--state", Dir / "city"},
                Dir / "city.log");
        });
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        std::vector<json> replies;
        std::istringstream out(result.Out);
        for (std::string line; std::getline(out, line);) replies.push_back(json::parse(line));
        return replies;
    }

    // The center address the controller of the station reports.
    json CenterAddress(const std::string& station) {
        const std::vector<json> replies = Cli(station, {"read", "161"});
        if (replies.empty()) return json();
        return replies.back()["record"]["centerAddress"];
    }

    TempDir Dir;
};

TEST_F(CliCity, CabinetsOfOneAddressAnswerEachForItself) {
    const std::string first = "模拟控制柜0001", second = "模拟控制柜0002";
    ASSERT_FALSE(Cli(first, {"write", "161", "07"}).empty());
    ASSERT_FALSE(Cli(second, {"write", "161", "09"}).empty());
    EXPECT_EQ(CenterAddress(first), 7);
    EXPECT_EQ(CenterAddress(second), 9);
}

}  // namespace
