// The fleet job dialog of the window against a small simulated city: a read of every cabinet
// in parallel lanes, the rows, the counts and the panel's lines, and the results as CSV.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <memory>
#include <string>

#include "SimWindowFixture.h"
#include "comm/UdpServer.h"
#include "support/ChildProcess.h"
#include "ui/FleetDialog.h"

namespace {

constexpr int kTerminals = 6;

class FleetDialogTest : public SimWindowFixture {
protected:
    // The city's list imported, the window's server listening, the city registered.
    void StartCity() {
        const std::string city = Dir / "city.csv";
        const std::string count = std::to_string(kTerminals);
        const RunResult exported = RunToEnd(
            {RTU_SIM_PATH, "--terminals", count, "--addresses", "1..2", "--export-stations", city},
            120000);
        ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
        StartWindow();
        Dialogs.OpenFileAnswer = city;
        Find<QPushButton>("btnImportStations")->click();
        ASSERT_NE(UdpServerPort(), 0);
        Sim = std::make_unique<ChildProcess>(
            std::vector<std::string>{RTU_SIM_PATH, "--udp",
                                     "127.0.0.1:" + std::to_string(UdpServerPort()),
                                     "--terminals", count, "--addresses", "1..2", "--spread", "0",
                                     "--register-every", "3600"},
            Dir / "sim.log");
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return Find<QLabel>("lblStationCount")->text().startsWith(
                      QString("已注册 %1 ").arg(kTerminals)); },
            60000));
    }
    TFleetDialog* Dialog() { return Window->findChild<TFleetDialog*>("dlgFleet"); }
    template <class T>
    T* InDialog(const char* name) {
        T* widget = Dialog()->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(FleetDialogTest, AReadOfEveryCabinetFillsARowEachAndReportsStartAndEnd) {
    StartCity();
    Find<QPushButton>("btnFleetJob")->click();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->isVisible());
    Dialog()->ChooseCommand("version");
    InDialog<QPushButton>("btnFleetStart")->click();
    auto* table = InDialog<QTableWidget>("tblFleet");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Dialog()->Running(); }, 120000));
    ASSERT_EQ(table->rowCount(), kTerminals);
    for (int row = 0; row < table->rowCount(); ++row) {
        // The window's own station is left to the window.
        const QString outcome = table->item(row, 3)->text();
        EXPECT_TRUE(outcome == "已验证" || outcome == "已跳过") << outcome.toStdString();
        if (outcome == "已验证") {
            EXPECT_FALSE(table->item(row, 5)->text().isEmpty()) << row;
        }
    }
    EXPECT_TRUE(PanelHasLine("批量作业开始: 读取版本.")) << Panel().toStdString();
    EXPECT_TRUE(Panel().contains("批量作业结束: ")) << Panel().toStdString();

    Dialogs.SaveFileAnswer = Dir / "job.csv";
    InDialog<QPushButton>("btnFleetExport")->click();
    const std::string csv = Dir.Read("job.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(csv.find("模拟控制柜0001"), std::string::npos);
}

}  // namespace
