// Start-up, shut-down and what the window remembers between runs.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>

#include "WindowFixture.h"
#include "base/Settings.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "comm/WindowMessages.h"
#include "platform/MainThread.h"
#include "app/SystemInit.h"
#include "session/Rtu6Parameters.h"

namespace {

using StartUpTest = WindowFixture;

// The settings ask for ControlMode=0, yet the window must open in remote mode with its UDP server
// running; ServerPort=0 lets the system pick the port, so only a nonzero port is checked.
TEST_F(StartUpTest, OpensInRemoteModeWithTheUdpServerWhateverTheSettingsSaid) {
    WriteSettings("ServerPort=0\r\nControlMode=0\r\n");
    StartWindow();
    EXPECT_EQ(Window->ControlMode(), TfrmTest::kControlRemote);
    EXPECT_EQ(Find<QComboBox>("cmbControlMode")->currentText(), "远程遥控");
    EXPECT_EQ(Find<QStackedWidget>("nbStationSelection")->currentWidget()->objectName(),
              "pgStationSelection");
    EXPECT_TRUE(Window->PortOpen());
    EXPECT_TRUE(UdpServerActive());
    EXPECT_NE(UdpServerPort(), 0);
    // Remote mode sets the shared reply timeout to the remote timing; it is an atomic, hence
    // load().
    EXPECT_EQ(ReplyTimeout.load(), kRemoteReplyTimeout);
    EXPECT_EQ(Find<QPushButton>("btnOpenClose")->text(), "关闭");
    EXPECT_EQ(Window->windowTitle(), "澄岚智能化可编程路灯控制器实用工具 14.04.01");
}

// A stored 10 is shown as it is, while a stored 255 comes back as "0".
TEST_F(StartUpTest, ShowsTheStoredControllerAddressOnlyWhenItIsOne) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"10", "10"}, {"255", "0"}};
    for (const auto& c : cases) {
        WriteSettings(std::string("ServerPort=0\r\nRtuAddress=") + c.stored + "\r\n");
        StartWindow();
        EXPECT_EQ(Find<QLineEdit>("edtRtuAddress")->text(), c.shown) << c.stored;
        // The window is stopped before the next case writes its settings, so each start reads only
        // that case's file.
        StopWindow();
    }
}

TEST_F(StartUpTest, CloseQuestionKeepsTheWindowOnNoAndStopsTheLinksOnYes) {
    StartWindow();
    Dialogs.ConfirmAnswer = false;
    // With the answer no, close() returns false and the UDP server keeps running; the question
    // asked is the last one recorded.
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(UdpServerActive());
    EXPECT_EQ(Dialogs.Questions.back(), "确认要退出系统吗?");
    Dialogs.ConfirmAnswer = true;
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(UdpServerActive());
}

// The combo index and the position are written on stop under the form's own section and must be
// read back on the next start.
TEST_F(StartUpTest, ControlValuesAndWindowPositionComeBackAfterARestart) {
    StartWindow();
    Find<QComboBox>("cmbCommFormat")->setCurrentIndex(1);
    Window->move(40, 30);
    Find<QComboBox>("cmbCommDevice")->setCurrentIndex(2);
    StopWindow();

    const std::string settings = Dir.Read("rtu-utility.Ini");
    // Besides the form's section, the comm device is checked as a plain key in the file.
    EXPECT_NE(settings.find("[PropertyOfTfrmTest_0]"), std::string::npos);
    EXPECT_NE(settings.find("LastCommDevice=2"), std::string::npos);

    StartWindow();
    EXPECT_EQ(Find<QComboBox>("cmbCommFormat")->currentIndex(), 1);
    EXPECT_EQ(Window->pos(), QPoint(40, 30));
}

// A left edge of -5 is off the screen, so the window goes to (0, 0), moving the top from 20 as
// well, not just the left.
TEST_F(StartUpTest, APositionOffTheScreenPutsTheWindowInTheCorner) {
    Dir.Write("rtu-utility.Ini",
              "[System]\r\nServerPort=0\r\n[PropertyOfTfrmTest_0]\r\nFormLeft=-5\r\nFormTop=20\r\n");
    StartWindow();
    EXPECT_EQ(Window->pos(), QPoint(0, 0));
}

TEST_F(StartUpTest, SwitchingToDirectCableClosesTheLinkAndShowsTheControllerGroup) {
    StartWindow();
    // Index 0 is the direct cable: the link and the UDP server close, and the reply timeout and
    // send gap switch to the direct timings.
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(0);
    EXPECT_FALSE(Window->PortOpen());
    EXPECT_FALSE(UdpServerActive());
    EXPECT_EQ(Find<QStackedWidget>("nbStationSelection")->currentWidget()->objectName(),
              "pgRtuSelection");
    EXPECT_EQ(Find<QGroupBox>("gbPortSettings")->title(), " 端口(尚未打开): ");
    EXPECT_EQ(Find<QPushButton>("btnOpenClose")->text(), "打开");
    EXPECT_EQ(ReplyTimeout.load(), kDirectReplyTimeout);
    EXPECT_EQ(SendGap.load(), kDirectSendGap);
    // The street-lamp loop boxes went with it.
    EXPECT_TRUE(Find<QWidget>("pgRtuSelection")->isAncestorOf(Find<QWidget>("pnlcbControlLamps")));
}

TEST_F(StartUpTest, PortButtonInRemoteModeAsksForThePort) {
    StartWindow();
    auto* button = Find<QPushButton>("btnOpenClose");
    button->click();  // closes
    EXPECT_FALSE(UdpServerActive());

    // "12x" is not a number, so the port stays closed and the input error is shown after the port
    // question.
    Dialogs.InputAnswer = "12x";
    button->click();
    EXPECT_EQ(Dialogs.Questions.back(), "请输入监听端口号(1024-65535):");
    EXPECT_EQ(LastMessage(), "输入错误.");
    EXPECT_FALSE(Window->PortOpen());

    // Port 0: the system chooses, and the group shows the port it chose.
    Dialogs.InputAnswer = "0";
    button->click();
    EXPECT_TRUE(Window->PortOpen());
    EXPECT_TRUE(UdpServerActive());
    ASSERT_NE(UdpServerPort(), 0);
    EXPECT_EQ(Find<QGroupBox>("gbPortSettings")->title(),
              QString(" 端口(%1): ").arg(UdpServerPort()));
}

// A folder in place of the settings file makes the read fail during start.
TEST_F(StartUpTest, AFailedStartShowsItsMessageAndEndsTheProgramWithoutTheCloseQuestion) {
    // A settings file that cannot be read.
    std::filesystem::remove(Dir.File("rtu-utility.Ini"));
    std::filesystem::create_directory(Dir.File("rtu-utility.Ini"));
    Window = std::make_unique<TfrmTest>();
    Window->SetPrompts(Prompts);
    // show() is put off until exec() is running, so the failed start ends the event loop and
    // exec() returns the exit code under test.
    QTimer::singleShot(0, Window.get(), [this] { Window->show(); });
    // Only a guard against a program that never ends.
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    hang.start(60000);

    // Exactly one message and no close question: a failed start must skip the question asked in
    // the close test above.
    EXPECT_EQ(QCoreApplication::exec(), TfrmTest::kFailedStartExitCode);
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Questions.empty());
    EXPECT_FALSE(Window->Started());
    // The window is destroyed before the fixture tears down, while the test still owns it.
    Window.reset();
}

TEST_F(StartUpTest, ControllerAddressReadBackIsShown) {
    StartWindow();
    // Setting the address and posting WM_DATA_ITEM with item 160 acts as the controller's reply;
    // the data is cleared after so 42 does not reach later tests.
    CurrentParameters().RtuAddress = 42;
    PostMessage(WM_DATA_ITEM, 160, 0);
    ProcessPendingEvents();
    EXPECT_EQ(Find<QLineEdit>("edtRtuAddress")->text(), "42");
    ClearCurrentData();
}

TEST_F(StartUpTest, TheEightPagesAreThereInOrder) {
    StartWindow();
    const char* const names[] = {"tsSetFixedTimer", "tsSetTempTimer", "tsSettingNew",
                                 "tsAdminToolsNew", "tsRtuStatus",    "tsReadData",
                                 "tsLCUSetup",      "tsLCUTest"};
    const char* const captions[] = {"定开设置",   "临开设置",   "运行参数", "控制器设置",
                                    "控制器状态", "回路状态", "单灯设置", "单灯控制"};
    auto* pages = Find<QTabWidget>("pcMain");
    ASSERT_EQ(pages->count(), 8);
    // Both object names and captions are checked in tab order, and the first page must be the
    // current one.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(pages->widget(k)->objectName(), names[k]);
        EXPECT_EQ(pages->tabText(k), captions[k]);
    }
    EXPECT_EQ(pages->currentIndex(), 0);
}

}  // namespace
