// A fleet job started without a mouse (rtu-utility --fleet): it waits for the link and the
// terminals' registrations, then reads every GPRS station in the job dialog; a write asks first.

#include <QComboBox>
#include <QTableWidget>
#include <memory>
#include <string>

#include "SimWindowFixture.h"
#include "comm/UdpServer.h"
#include "stations/StationBase.h"
#include "support/ChildProcess.h"
#include "ui/FleetDialog.h"

namespace {

constexpr int kTerminals = 4;
constexpr unsigned long long kFirstDeviceId = 13800000001ULL;

class FleetStartTest : public SimWindowFixture {
protected:
    // The city's stations in the store before the window starts, as the city numbers them.
    void StoreCity() {
        for (int k = 0; k < kTerminals; ++k)
            StoreStation("城东" + std::to_string(k + 1), kLinkGprs, k % 2 + 1,
                         std::to_string(kFirstDeviceId + k));
        // A station of another link stays out of a job over the GPRS stations.
        StoreStation("电台柜", kLinkRadio, 9);
    }
    void StartCity() {
        Sim = std::make_unique<ChildProcess>(
            std::vector<std::string>{RTU_SIM_PATH, "--udp",
                                     "127.0.0.1:" + std::to_string(UdpServerPort()),
                                     "--terminals", std::to_string(kTerminals), "--addresses",
                                     "1..2", "--spread", "1", "--register-every", "3600"},
            Dir / "sim.log");
    }
    TFleetDialog* Dialog() { return Window->findChild<TFleetDialog*>("dlgFleet"); }
    QTableWidget* Rows() { return Dialog()->findChild<QTableWidget*>("tblFleet"); }
    bool JobEnded() {
        return Dialog() != nullptr && Rows()->rowCount() > 0 && !Dialog()->Running();
    }
};

TEST_F(FleetStartTest, AReadWaitsForTheRegistrationsAndThenWorksEveryGprsStation) {
    StoreCity();
    StartWindow();
    Window->StartFleetJobWhenLinked("version");
    ASSERT_NE(UdpServerPort(), 0);
    // The link is open but no terminal has registered: no job yet, or it would find every
    // station unregistered.
    ProcessEventsUntil([] { return false; }, 1000);
    EXPECT_EQ(Dialog(), nullptr);

    StartCity();
    ASSERT_TRUE(ProcessEventsUntil([&] { return JobEnded(); }, 120000)) << Panel().toStdString();
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_EQ(Dialog()->findChild<QComboBox*>("cmbFleetCommand")->currentData().toString(),
              "version");
    QTableWidget* rows = Rows();
    ASSERT_EQ(rows->rowCount(), kTerminals);
    int verified = 0;
    for (int row = 0; row < rows->rowCount(); ++row) {
        // The window's own station is left to the window.
        const QString outcome = rows->item(row, 3)->text();
        EXPECT_TRUE(outcome == "已验证" || outcome == "已跳过") << outcome.toStdString();
        verified += outcome == "已验证";
    }
    EXPECT_GE(verified, kTerminals - 1);
    EXPECT_TRUE(PanelHasLine("批量作业开始: 读取版本.")) << Panel().toStdString();
    EXPECT_TRUE(Dialogs.Questions.empty());
}

TEST_F(FleetStartTest, WithoutRegistrationsTheJobStartsWhenTheWaitIsOver) {
    StoreCity();
    StartWindow();
    Window->StartFleetJobWhenLinked("status", 500);
    ASSERT_TRUE(ProcessEventsUntil([&] { return JobEnded(); }, 30000)) << Panel().toStdString();
    ASSERT_EQ(Rows()->rowCount(), kTerminals);
    for (int row = 0; row < Rows()->rowCount(); ++row) {
        const QString outcome = Rows()->item(row, 3)->text();
        EXPECT_TRUE(outcome == "未注册" || outcome == "已跳过") << outcome.toStdString();
    }
    EXPECT_TRUE(PanelHasLine("批量作业开始: 读取回路状态.")) << Panel().toStdString();
}

TEST_F(FleetStartTest, AClockSetAsksFirstAndStartsNothingWhenRefused) {
    StoreCity();
    StartWindow();
    Dialogs.ConfirmAnswer = false;
    Window->StartFleetJobWhenLinked("set-clock", 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Dialogs.Questions.empty(); }, 30000));
    EXPECT_NE(Dialogs.Questions.front().find("校准时钟"), std::string::npos)
        << Dialogs.Questions.front();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(Dialog()->Running());
    EXPECT_EQ(Rows()->rowCount(), 0);
    EXPECT_FALSE(Panel().contains("批量作业开始"));
}

}  // namespace
