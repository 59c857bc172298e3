// The window against the simulated controller, as a service engineer meets it: the cabinet's
// terminal registering over UDP, and the controller address read back over the serial cable.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>
#include <string>

#include "SimWindowFixture.h"
#include "app/SystemInit.h"
#include "comm/UdpServer.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "support/ChildProcess.h"
#include "ui/MessagePanel.h"

namespace {

constexpr int kLinkGprs = 2;
constexpr const char* kDeviceId = "13800000001";

class SimulatorTest : public SimWindowFixture {
protected:
    QString SelectedEntry() {
        const QListWidgetItem* item = Find<QListWidget>("lbStations")->currentItem();
        return item ? item->text() : QString();
    }
};

TEST_F(SimulatorTest, ATerminalRegistersOverUdpAndItsControllerAnswers) {
    StoreStation("东门路灯", kLinkGprs, 5, kDeviceId);
    StartWindow();
    ASSERT_EQ(SelectedEntry(), "东门路灯");
    ASSERT_NE(UdpServerPort(), 0);

    const std::string first = StartSim({"--udp", "127.0.0.1:" + std::to_string(UdpServerPort()),
                                        "--device-id", kDeviceId, "--register-every", "0"},
                                       5);
    ASSERT_EQ(first.rfind("udp ", 0), 0u) << "rtu-sim said: " << first;
    const QString simPort = QString::fromStdString(first.substr(4));

    ASSERT_TRUE(PanelHasLine("控制点东门路灯注册成功.")) << Panel().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return SelectedEntry() == "东门路灯*"; }))
        << SelectedEntry().toStdString();
    // The editor shows where the terminal is.
    EXPECT_EQ(Find<QLineEdit>("edtIpAddress")->text(), "127.0.0.1");
    EXPECT_EQ(Find<QLineEdit>("edtIpPort")->text(), simPort);

    // A read of the controller address through the station's session travels the GPRS road;
    // the reply lands in the address field and the entry is marked as answered.
    auto* field = Find<QLineEdit>("edtRtuAddress");
    field->clear();
    ASSERT_TRUE(Window->CheckReadyToSend());
    CurrentRtu()->ReadItemNow(160);
    EXPECT_TRUE(PanelHasLine("从东门路灯收到了正确的RTU地址码数据.")) << Panel().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return field->text() == "5"; }))
        << field->text().toStdString();
    EXPECT_EQ(CurrentParameters().RtuAddress, 5);
    EXPECT_TRUE(ProcessEventsUntil([&] { return SelectedEntry() == "东门路灯**"; }))
        << SelectedEntry().toStdString();
}

TEST_F(SimulatorTest, TheAddressButtonReadsTheControllerAddressOverTheCable) {
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    auto* field = Find<QLineEdit>("edtRtuAddress");
    field->setText(" 7 ");
    Find<QPushButton>("btnReceiveRtuAddress")->click();
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();
    ASSERT_TRUE(Window->PortOpen());
    // Only the controller's reply can put the address back.
    field->clear();

    EXPECT_TRUE(PanelHasLine("从Rtu(7)收到了正确的RTU地址码数据.")) << Panel().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return field->text() == "7"; }))
        << field->text().toStdString();
    EXPECT_EQ(CurrentParameters().RtuAddress, 7);
}

TEST_F(SimulatorTest, AControllerAtAnotherAddressLeavesTheFieldAlone) {
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    auto* field = Find<QLineEdit>("edtRtuAddress");
    field->setText("9");
    Find<QPushButton>("btnReceiveRtuAddress")->click();
    ASSERT_TRUE(Window->PortOpen());
    field->clear();

    // The reply time of the cable is 5 s; the limit leaves room for a loaded machine.
    EXPECT_TRUE(PanelHasLine("未收到回应.", 20000)) << Panel().toStdString();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(CurrentParameters().RtuAddress, 0);
}

}  // namespace
