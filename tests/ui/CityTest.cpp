// The window holding a city: the simulator's own station list imported through the window,
// then a storm of its terminals all registering at once.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <memory>
#include <string>

#include "SimWindowFixture.h"
#include "comm/UdpServer.h"
#include "support/ChildProcess.h"

namespace {

constexpr int kTerminals = 1000;

class CityTest : public SimWindowFixture {
protected:
    QListWidget* List() { return Find<QListWidget>("lbStations"); }
    int Marked() {
        int marked = 0;
        for (int row = 0; row < List()->count(); ++row)
            if (List()->item(row)->text().endsWith("*")) ++marked;
        return marked;
    }
};

TEST_F(CityTest, AThousandTerminalsOfAnImportedCityAllRegisterInAStorm) {
    const std::string city = Dir / "city.csv";
    const std::string count = std::to_string(kTerminals);
    const RunResult exported =
        RunToEnd({RTU_SIM_PATH, "--terminals", count, "--export-stations", city}, 120000);
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
    StartWindow();
    Dialogs.OpenFileAnswer = city;
    Find<QPushButton>("btnImportStations")->click();
    ASSERT_EQ(List()->count(), kTerminals) << LastMessage();
    ASSERT_NE(UdpServerPort(), 0);

    // Addresses 1..10 repeat a hundred times: the device IDs tell the cabinets apart.
    Sim = std::make_unique<ChildProcess>(
        std::vector<std::string>{RTU_SIM_PATH, "--udp",
                                 "127.0.0.1:" + std::to_string(UdpServerPort()), "--terminals",
                                 count, "--spread", "0", "--register-every", "3600"},
        Dir / "sim.log");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Marked() == kTerminals; }, 120000))
        << Marked() << " of " << kTerminals << " marked";
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            return Find<QLabel>("lblStationCount")->text() ==
                   QString("已注册 %1 / 共 %1").arg(kTerminals);
        },
        60000))
        << Find<QLabel>("lblStationCount")->text().toStdString();
}

}  // namespace
