// The frame-trace panel of the main window: its cap, its filters and copy, the state it is
// remembered in, and the lines of a real exchange with the simulated controller.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <string>

#include "SimWindowFixture.h"
#include "base/Logs.h"
#include "base/Settings.h"
#include "app/SystemInit.h"
#include "comm/FrameTrace.h"
#include "platform/Encoding.h"
#include "session/Rtu6Class.h"
#include "support/ControllerFrames.h"
#include "ui/TraceDock.h"

namespace {

constexpr int kLimitMs = 60000;

class TracePanelTest : public SimWindowFixture {
protected:
    QStringList Shown() { return Find<TTraceDock>("dockTrace")->ShownLines(); }
    int Rows() { return Find<QListView>("lstTrace")->model()->rowCount(); }
    std::string SettingsText() { return Dir.Read("rtu-utility.Ini"); }
    // With RTU_PAGE_PICTURES naming a folder, a few more reads fill the panel and the window
    // is saved there as trace-panel.png (the picture of the README).
    void SaveTracePicture() {
        const QString folder = qEnvironmentVariable("RTU_PAGE_PICTURES");
        if (folder.isEmpty()) return;
        if (!Find<QDockWidget>("dockTrace")->isVisible())
            Find<QToolButton>("btnShowTrace")->click();
        const int before = Rows();
        for (int item : {82, 113, 114, 144, 58}) CurrentRtu()->ReadItemNow(item);
        ProcessEventsUntil([&] { return Rows() >= before + 10; }, kLimitMs);
        EXPECT_TRUE(Window->grab().save(folder + "/trace-panel.png", "PNG"));
    }
};

// A reply of controller `address` for `item` as GPRS terminal `id` sends it.
void TraceReply(int address, int item, const std::string& id) {
    TraceGprsFrame(false, "10.0.0.5", 5001, id,
                   testing_frames::ControllerReply(TBytes(1, static_cast<char>(address)), 0x47,
                                                   item, "", 1, 1, "\x01"));
}

TEST_F(TracePanelTest, KeepsTheLastLinesAndFiltersByStationAndItem) {
    StartWindow();
    // 5,100 frames of two terminals, items 161 and 160 in turn.
    for (int k = 0; k < 5100; ++k)
        TraceReply(k % 2 ? 9 : 5, k % 4 < 2 ? 161 : 160, k % 2 ? "13800000009" : "13800000005");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows() == 5000; }, kLimitMs)) << Rows();
    ProcessPendingEvents();
    EXPECT_EQ(Rows(), 5000);  // the oldest hundred went

    Find<QLineEdit>("edtTraceStation")->setText("13800000009");
    EXPECT_EQ(Rows(), 2500);
    for (const QString& line : Shown()) ASSERT_NE(line.indexOf(":13800000009 "), -1);
    auto* items = Find<QComboBox>("cbTraceItem");
    items->setCurrentIndex(items->findData(160));
    EXPECT_EQ(Rows(), 1250);
    for (const QString& line : Shown()) ASSERT_NE(line.indexOf(":13800000009 160 RTU地址码 "), -1);

    // The controller address is a station too; new lines obey the filter in force.
    Find<QLineEdit>("edtTraceStation")->setText("5");
    EXPECT_EQ(Rows(), 1250);
    TraceReply(5, 160, "13800000005");
    TraceReply(5, 161, "13800000005");
    TraceReply(9, 160, "13800000009");
    ASSERT_TRUE(ProcessEventsUntil([] { return FrameTraceQueue().Pending() == 0; }, kLimitMs));
    // The three oldest lines went; one of them (the 103rd) was shown, and one new line is.
    EXPECT_EQ(Rows(), 1250);

    Find<QPushButton>("btnTraceCopy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), Shown().join('\n') + "\n");
    items->setCurrentIndex(0);
    Find<QLineEdit>("edtTraceStation")->clear();
    EXPECT_EQ(Rows(), 5000);
    EXPECT_NE(Shown().back().indexOf(":13800000009 160 "), -1) << Shown().back().toStdString();
}

TEST_F(TracePanelTest, OpenOrClosedIsRememberedAndOffAtFirst) {
    StartWindow();
    auto* dock = Find<QDockWidget>("dockTrace");
    EXPECT_FALSE(dock->isVisible());
    Find<QToolButton>("btnShowTrace")->click();
    EXPECT_TRUE(dock->isVisible());
    // The fixed-size window makes room for the docked panel.
    EXPECT_GE(Window->height(), Window->centralWidget()->height() + dock->height());
    StopWindow();
    EXPECT_NE(SettingsText().find("ShowFrameTrace=1"), std::string::npos) << SettingsText();

    StartWindow();
    dock = Find<QDockWidget>("dockTrace");
    EXPECT_TRUE(dock->isVisible());
    dock->close();
    StopWindow();
    EXPECT_NE(SettingsText().find("ShowFrameTrace=0"), std::string::npos) << SettingsText();
}

// The address button over the cable to rtu-sim: the request and the reply are in the panel and
// the day's trace file, each with the frame the simulator logged.
TEST_F(TracePanelTest, ARealExchangeIsInThePanelAndTheDaysFile) {
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    Find<QPushButton>("btnReceiveRtuAddress")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Rows() >= 2; }, kLimitMs)) << Rows();
    const QStringList lines = Shown();
    const std::string file = GbkToUtf8(ReadWholeFile(TraceLogFile(Now())));
    SaveTracePicture();
    Sim.reset();  // its log is complete
    const std::string simLog = Dir.Read("sim.log");
    ASSERT_EQ(lines.size(), 2);
    const std::string port = Settings().PortName;
    struct Expected {
        QString Line;
        std::string Marker;  // the simulator's word for the direction
    };
    const Expected expected[] = {{lines[0], " RX "}, {lines[1], " TX "}};
    EXPECT_NE(lines[0].indexOf(QString::fromStdString(" → " + port + " 160 RTU地址码 G - FA")), -1)
        << lines[0].toStdString();
    EXPECT_NE(lines[1].indexOf(QString::fromStdString(" ← " + port + " 160 RTU地址码 G 1/1 FA")),
              -1)
        << lines[1].toStdString();
    for (const Expected& e : expected) {
        const std::string hex = e.Line.mid(e.Line.indexOf(" FA ") + 1).toStdString();
        EXPECT_NE(simLog.find(e.Marker + "RTU地址码 " + hex + "\n"), std::string::npos)
            << hex << "\n"
            << simLog;
    }
    EXPECT_EQ(file, (lines.join("\r\n") + "\r\n").toStdString());
}

}  // namespace
