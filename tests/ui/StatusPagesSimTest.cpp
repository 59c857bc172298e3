// The status and single-lamp pages against the simulated controller: every read button fills
// its box with the controller's state, writes read back, the lamp command switches the
// controller's lamps, and an alarm the controller raises reaches the message panel.

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimeEdit>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "SimWindowFixture.h"
#include "base/Logs.h"
#include "app/SystemInit.h"
#include "comm/UdpServer.h"
#include "session/Rtu6Class.h"

namespace {

// The address the controller answers on, over cable and over GPRS alike.
constexpr int kAddress = 7;
// The link kind stored for the GPRS station of the last test.
constexpr int kLinkGprs = 2;
// Given both to the stored station and to the simulator, so the simulator's registration is
// matched to that station.
constexpr const char* kDeviceId = "13800000007";
// A machine under load answers slowly; the limit is a guard against hanging, not a measure.
constexpr int kReplyLimitMs = 60000;

// The controller of these tests: values unlike the simulator's defaults. The start time lies
// ahead, so the meters have not moved on from their bases.
const char* const kSimState = R"({
  "performMode": 1, "versionInfo": "RTU-SIM V6.1 status pages",
  "lastStartTime": "2030-01-02 03:04:05", "wattMetersInUse": 2, "meterBase": [1234.56, 789.01, 456.78],
  "alarms": [{"time": "2026-03-04 19:45:00", "kinds": 5}],
  "guardAddressTable": "11 12", "okLampTable": "05 06", "lcuPhaseTable": "01 02 03",
  "guardMessages": "01 02 03 04 05 06 07 08 09 0A",
  "lampStates": {"1": 0, "2": 15}, "lampFaults": {"1": 10, "2": 5}
})";

// Binary mode keeps the CRLF line ends that the data log check looks for.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the simulator on the cable with kSimState and reads the window's boxes, waiting for each
// reply for at most kReplyLimitMs.
class StatusPagesSimTest : public SimWindowFixture {
protected:
    // Writes the state anew on each call and returns its path inside the fixture's directory.
    std::string StateFile() {
        Dir.Write("sim-state.json", kSimState);
        return Dir / "sim-state.json";
    }
    void StartOnCableWithState() {
        // Set before StartOnCable, which launches the simulator with these options.
        SimOptions = {"--state", StateFile()};
        // A fatal failure inside StartOnCable ends this helper; callers wrap the helper in
        // ASSERT_NO_FATAL_FAILURE so the test stops too.
        ASSERT_NO_FATAL_FAILURE(StartOnCable(kAddress));
    }

    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    // The text of a box of any kind.
    QString Text(const char* name) {
        // A name that no box has gives a null pointer, so every cast fails and the test records a
        // failure with an empty text.
        QWidget* box = Window->findChild<QWidget*>(name);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) return memo->toPlainText();
        if (auto* rich = qobject_cast<QTextEdit*>(box)) return rich->toPlainText();
        if (auto* edit = qobject_cast<QLineEdit*>(box)) return edit->text();
        if (auto* label = qobject_cast<QLabel*>(box)) return label->text();
        ADD_FAILURE() << "no box " << name;
        return {};
    }
    // Waits until the box shows what `wanted` accepts; the box's last text otherwise.
    bool WaitFor(const char* name, const std::function<bool(const QString&)>& wanted) {
        // Polls, reading the text afresh each time, and returns false when the limit passes first.
        return ProcessEventsUntil([&] { return wanted(Text(name)); }, kReplyLimitMs);
    }
    bool WaitForText(const char* name, const QString& text) {
        return WaitFor(name, [&](const QString& shown) { return shown == text; });
    }
    bool WaitForPart(const char* name, const QString& part) {
        return WaitFor(name, [&](const QString& shown) { return shown.contains(part); });
    }
    // The colour of the character at line `line`, column `column` of a rich box.
    QColor ColourAt(const char* name, int line, int column) {
        // Lines count from 0, one text block each.
        const QTextBlock block = Find<QTextEdit>(name)->document()->findBlockByNumber(line);
        QTextCursor cursor(block);
        // A cursor reports the format of the character before it, so moving column + 1 places
        // gives the character at column: in "01 0A", column 3 is the 0 of 0A.
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column + 1);
        return cursor.charFormat().foreground().color();
    }
    // The message panel's line holding `part`, with its format; false when none came.
    bool PanelLineWith(const QString& part, QTextCharFormat& format) {
        // Waits for the line first; then the first block holding part gives the format of its
        // first character.
        const bool found =
            ProcessEventsUntil([&] { return Panel().contains(part); }, kReplyLimitMs);
        if (!found) return false;
        QTextDocument* document = Find<TMessagePanel>("memMessages")->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (!block.text().contains(part)) continue;
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 1);
            format = cursor.charFormat();
            return true;
        }
        return false;
    }
};

// The colour the tests expect on the values of the lamp tables; the unit numbers beside them stay
// uncoloured.
const QColor kNavy(0, 0, 0x80);

// All reads are started at once and then awaited box by box, and no refusal message may appear.
TEST_F(StatusPagesSimTest, EveryReadButtonShowsTheControllersState) {
    ASSERT_NO_FATAL_FAILURE(StartOnCableWithState());
    // History up to a moment two days ago at 08:07: the last record is the quarter before.
    const QDateTime cutOff = QDateTime::currentDateTime().addDays(-2);
    Find<QDateEdit>("dtpStatusListDate")->setDate(cutOff.date());
    Find<QTimeEdit>("dtpStatusListTime")->setTime(QTime(8, 7));
    for (const char* button :
         {"btnReceiveStartTime", "btnReceiveCurrentThemeId", "btnReceiveTimeStatusTable",
          "btnReceiveVersionInfo", "btnReceiveStatus", "btnReceiveWarningMessages",
          "btnReceiveWattHour", "btnReceiveStatusList", "btnReceiveGuardAddressTable",
          "btnReceiveGuardMessages", "btnReceiveLCUPhaseTableA", "btnReceiveOkLampAddressTable",
          "btnReceiveTimeOutLampAddressTable", "btnReadLCU"})
        Click(button);
    // An empty message list means no button's input was refused.
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();

    EXPECT_TRUE(WaitForText("edtStartTime", "2030-01-02 03:04:05"))
        << Text("edtStartTime").toStdString();
    EXPECT_TRUE(WaitForText("edtCurrentThemeId", "普通方案"));
    EXPECT_TRUE(WaitFor("memTimeStatusTable", [](const QString& t) {
        return QRegularExpression("^01 \\d\\d:\\d\\d [01]{8} [01]{8} [0-9A-F]{2}\\n")
            .match(t)
            .hasMatch();
    })) << Text("memTimeStatusTable").toStdString();
    EXPECT_TRUE(WaitForText("memVersionInfo", "RTU-SIM V6.1 status pages"));
    EXPECT_TRUE(WaitForPart("memStatus", "门状态: 关\n")) << Text("memStatus").toStdString();
    EXPECT_TRUE(WaitForPart("memStatus", "电压: Av: "));
    EXPECT_TRUE(WaitForText("memWarningMessages", "报警信息: \n 1: 03-04 19:45 箱变门开,回路故障"))
        << Text("memWarningMessages").toStdString();
    // Two meters answer in the older layout.
    EXPECT_TRUE(WaitForPart("memWattHour", " 1: 1234.56     2: 789.01     "))
        << Text("memWattHour").toStdString();

    // Records every quarter hour from 07:00 to 08:00 make five lines, hence four line breaks.
    ASSERT_TRUE(WaitFor("memStatusList", [](const QString& t) { return t.count('\n') == 4; }))
        << Text("memStatusList").toStdString();
    const QStringList history = Text("memStatusList").split('\n');
    const QString day = cutOff.date().toString("yyyy-MM-dd");
    EXPECT_TRUE(history.first().startsWith(day + " 07:00  Av: ")) << history.first().toStdString();
    EXPECT_TRUE(history.last().startsWith(day + " 08:00  Av: ")) << history.last().toStdString();
    // The same records went to the data log.
    const std::string log = FileText(DataLogFile());
    // In the log the first record is followed by CRLF; the last is looked for without one.
    EXPECT_NE(log.find(history.first().toStdString() + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(history.last().toStdString()), std::string::npos) << log;

    EXPECT_TRUE(WaitForText("memGuardAddressTable", "17,18"));
    EXPECT_TRUE(WaitForText("edtGuardMessages", "01 02 - 03 04 05 06 07 08 09 0A"));
    EXPECT_TRUE(WaitForText("memLCUPhaseTableA", "4"));
    EXPECT_TRUE(WaitForText("memOkLampAddressTable", "6,8,14,15"));
    ASSERT_TRUE(WaitForText("memTimeOutLampAddressTable", "01 0A 02 05"));
    // In "01 0A 02 05", columns 3 and 9 begin 0A and 05 and are navy; the unit number at column 0
    // is not.
    EXPECT_EQ(ColourAt("memTimeOutLampAddressTable", 0, 3), kNavy);
    EXPECT_EQ(ColourAt("memTimeOutLampAddressTable", 0, 9), kNavy);
    EXPECT_NE(ColourAt("memTimeOutLampAddressTable", 0, 0), kNavy);

    // Unit 02 reports 0F: its digits differ, so it is faulty; unit 01 with 00 is not.
    ASSERT_TRUE(WaitForText("memReadLCUStatusData", "01 00 02 0F"));
    EXPECT_EQ(Text("lblTotalLCUStatus"), "[共 2 组]");
    EXPECT_EQ(Text("edtDamagedLamps"), "02");
    // Column 6 begins the faulty unit number 02, shown in red; 01 at column 0 is not red, and the
    // states at columns 3 and 9 are navy.
    EXPECT_EQ(ColourAt("memReadLCUStatusData", 0, 6), QColor(Qt::red));
    EXPECT_NE(ColourAt("memReadLCUStatusData", 0, 0), QColor(Qt::red));
    EXPECT_EQ(ColourAt("memReadLCUStatusData", 0, 3), kNavy);
    EXPECT_EQ(ColourAt("memReadLCUStatusData", 0, 9), kNavy);

    // Three meters answer in the newer layout.
    ASSERT_TRUE(Window->CheckReadyToSend());
    // The guard is passed first so that a current controller is set before it is sent a command
    // directly. With three meters in use, the next read answers in the newer layout and lists the
    // third base too.
    CurrentRtu()->SendWattMetersInUse(3);
    Click("btnReceiveWattHour");
    EXPECT_TRUE(WaitForPart("memWattHour", " 1: 1234.56     2: 789.01      3: 456.78    "))
        << Text("memWattHour").toStdString();
    // Keeps a picture of each page the reads filled.
    for (const char* page : {"tsRtuStatus", "tsReadData", "tsLCUSetup", "tsLCUTest"})
        SavePagePicture(page);
}

// Typed tables are checked, sent and read back in a normal form: spaces go, "#FF" comes back as
// 255 and "$0a" as 10.
TEST_F(StatusPagesSimTest, TablesWrittenOnTheSetupPageReadBackTheSame) {
    ASSERT_NO_FATAL_FAILURE(StartOnCableWithState());
    const struct {
        const char* box;
        const char* typed;
        const char* shown;
    } tables[] = {
        {"memGuardAddressTable", "1, 2,#FF", "1,2,255"},
        {"memLCUPhaseTableA", " 1,2,3,$0a ", "1,2,3,10"},
        {"memOkLampAddressTable", "1,8,9", "1,8,9"},
    };
    for (const auto& table : tables) Find<QPlainTextEdit>(table.box)->setPlainText(table.typed);
    for (const char* button :
         {"btnSendGuardAddressTable", "btnSendLCUPhaseTableA", "btnSendOkLampAddressTable"})
        Click(button);
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();
    // Only the controller's replies can fill the boxes again.
    for (const auto& table : tables) Find<QPlainTextEdit>(table.box)->clear();
    // The boxes were cleared, so any text they show now came from the replies.
    for (const char* button : {"btnReceiveGuardAddressTable", "btnReceiveLCUPhaseTableA",
                               "btnReceiveOkLampAddressTable"})
        Click(button);
    for (const auto& table : tables)
        EXPECT_TRUE(WaitForText(table.box, table.shown))
            << table.box << ": " << Text(table.box).toStdString();
}

// Each case is refused with its own message before anything is sent, and the box keeps the text as
// typed.
TEST_F(StatusPagesSimTest, InputThatDoesNotCheckIsRefusedWithItsMessageAndKeptAsTyped) {
    ASSERT_NO_FATAL_FAILURE(StartOnCableWithState());
    // These buttons make the LCU commands take their units from the address boxes, whose text is
    // then checked.
    Find<QRadioButton>("rbSendLCUAddress")->click();
    Find<QRadioButton>("rbReadLCUAddress")->click();
    const struct {
        const char* box;
        const char* typed;
        const char* button;
        std::string message;
    } cases[] = {
        {"memGuardAddressTable", "1;2", "btnSendGuardAddressTable", "电缆防盗地址表格式错误."},
        {"memLCUPhaseTableA", "1,256", "btnSendLCUPhaseTableA", "A相地址表数据格式错误."},
        {"memOkLampAddressTable", "1;8", "btnSendOkLampAddressTable", "可通讯单灯地址表格式错误."},
        {"edtSendLCUAddress", "0", "btnSendLCU", "地址表错误."},
        {"edtReadLCUAddress", "#0A", "btnReadLCU", "地址表错误.\"#0A\" 不是有效的整数."},
        {"edtWarningMessagesCount", "65", "btnReceiveWarningMessages", "记录数应在0-64之间."},
        {"edtStatusListCount", "37", "btnReceiveStatusList", "记录数应在1-36之间."},
    };
    // The record counts are bounded 0 to 64 and 1 to 36; the typed 65 and 37 each lie one past the
    // top.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QWidget* box = Window->findChild<QWidget*>(c.box);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) memo->setPlainText(c.typed);
        if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->setText(c.typed);
        // Cleared for each case, so LastMessage belongs to that button.
        Dialogs.Messages.clear();
        Click(c.button);
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(Text(c.box), c.typed);
    }
}

TEST_F(StatusPagesSimTest, TheLampCommandSwitchesTheControllersLampsAndAReadShowsThem) {
    ASSERT_NO_FATAL_FAILURE(StartOnCableWithState());
    // Units 1 and 2 are addressed with a plain and a prefixed number, both heads are switched on,
    // and both units are then read back.
    Find<QRadioButton>("rbSendLCUAddress")->click();
    Find<QLineEdit>("edtSendLCUAddress")->setText("1,#02");
    Find<QRadioButton>("rbSendLCU2Lamps")->click();
    Find<QCheckBox>("cbSendLCUOnOff1")->setChecked(true);
    Find<QCheckBox>("cbSendLCUOnOff2")->setChecked(true);
    Click("btnSendLCU");
    Find<QRadioButton>("rbReadLCUAddress")->click();
    Find<QLineEdit>("edtReadLCUAddress")->setText("$01,2");
    Click("btnReadLCU");
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();

    // Heads 1 and 2 on, and both lit: no unit is faulty any more.
    EXPECT_TRUE(WaitForText("memReadLCUStatusData", "01 33 02 33"))
        << Text("memReadLCUStatusData").toStdString();
    EXPECT_EQ(Text("lblTotalLCUStatus"), "[共 2 组]");
    // With no faulty unit the damaged lamps box is empty.
    EXPECT_EQ(Text("edtDamagedLamps"), "");
}

// One confirmation is asked before the flag is written. Afterwards the start time read shows today
// rather than the start time in the state.
TEST_F(StatusPagesSimTest, TheResetFlagRestartsTheController) {
    ASSERT_NO_FATAL_FAILURE(StartOnCableWithState());
    Dialogs.ConfirmAnswer = true;
    Click("btnSendResetFlag");
    ASSERT_EQ(Dialogs.Questions, std::vector<std::string>{"写入复位标志将使RTU重启, 确认吗?"});
    Click("btnReceiveStartTime");
    // The controller started again just now.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_TRUE(WaitForPart("edtStartTime", today)) << Text("edtStartTime").toStdString();
}

TEST_F(StatusPagesSimTest, AnAlarmTheControllerRaisesIsShownBoldRedInThePanel) {
    ASSERT_NO_FATAL_FAILURE(StartOnCableWithState());
    // A first read opens the line; then the controller reports of its own accord.
    Click("btnReceiveVersionInfo");
    // The reply shows that the line is open before the simulator is signalled.
    ASSERT_TRUE(WaitForText("memVersionInfo", "RTU-SIM V6.1 status pages"));
    // SIGUSR1 makes the simulator raise an alarm of its own accord.
    Sim->Signal(SIGUSR1);

    QTextCharFormat format;
    // The line's format is judged by its first character.
    ASSERT_TRUE(PanelLineWith(" 回路故障", format)) << Panel().toStdString();
    EXPECT_EQ(format.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    // The report is the alarm list of the moment: the new alarm alone.
    EXPECT_TRUE(WaitFor("memWarningMessages", [](const QString& t) {
        return t.startsWith("报警信息: \n 1: ") && t.endsWith(" 回路故障") && !t.contains(" 2: ");
    })) << Text("memWarningMessages").toStdString();
}

// The simulator is pointed at the window's UDP server with the stored device ID, and the panel
// must report the station's registration before a page read goes out over that link.
TEST_F(StatusPagesSimTest, APageReadTravelsTheGprsRoad) {
    StoreStation("东门路灯", kLinkGprs, kAddress, kDeviceId);
    StartWindow();
    const std::string first =
        StartSim({"--udp", "127.0.0.1:" + std::to_string(UdpServerPort()), "--device-id", kDeviceId,
                  "--register-every", "0", "--state", StateFile()},
                 kAddress);
    // rfind with position 0 tests that the simulator's first output line starts with "udp ".
    ASSERT_EQ(first.rfind("udp ", 0), 0u) << "rtu-sim said: " << first;
    ASSERT_TRUE(PanelHasLine("控制点东门路灯注册成功.", kReplyLimitMs)) << Panel().toStdString();

    // The read reaches the registered station over GPRS and fills the version box from the state.
    Click("btnReceiveVersionInfo");
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();
    EXPECT_TRUE(WaitForText("memVersionInfo", "RTU-SIM V6.1 status pages"))
        << Panel().toStdString();
}

}  // namespace
