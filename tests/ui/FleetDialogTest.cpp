// The fleet job dialog of the window against a small simulated city: a read of every cabinet
// in parallel lanes, the rows, the counts and the panel's lines, and the results as CSV.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QHeaderView>
#include <QScreen>
#include <QWindow>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <string>

#include "SimWindowFixture.h"
#include "comm/UdpServer.h"
#include "fleet/FleetCsv.h"
#include "schedules/ScheduleTestSupport.h"
#include "stations/StationBase.h"
#include "support/ChildProcess.h"
#include "support/PgCluster.h"
#include "ui/FleetDialog.h"
#include "ui/SetFixedTimerPage.h"
#include "app/SystemInit.h"
#include "stations/StationStore.h"

namespace {

constexpr int kTerminals = 6;
constexpr const char* kAllStationsButtons[] = {
    "btnSendOptionsToAllNew", "btnSendWattMeterCommandToAllNew", "btnSendParametersToAllNew",
    "btnSendWarningParametersToAll", "btnReceiveWattHourOfAll", "btnSendFixedTimerToAll"};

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
    void WaitForJobEnd() {
        ASSERT_TRUE(ProcessEventsUntil([&] { return !Dialog()->Running(); }, 120000));
    }
    // The outcome column, row by row.
    QStringList Outcomes() {
        QStringList outcomes;
        auto* table = InDialog<QTableWidget>("tblFleet");
        for (int row = 0; row < table->rowCount(); ++row) outcomes << table->item(row, 3)->text();
        return outcomes;
    }
    // The job slowed to one station at a time, one frame a second: it runs for seconds.
    void StartSlowJob(const char* command) {
        Find<QPushButton>("btnFleetJob")->click();
        Dialog()->ChooseCommand(command);
        InDialog<QSpinBox>("spnFleetLanes")->setValue(1);
        InDialog<QSpinBox>("spnFleetRate")->setValue(1);
        InDialog<QPushButton>("btnFleetStart")->click();
        ASSERT_TRUE(Dialog()->Running());
    }
    QStringList PanelLines() { return Panel().split('\n'); }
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
        const QString name = table->item(row, 0)->text();
        if (outcome == "已验证") {
            EXPECT_FALSE(table->item(row, 5)->text().isEmpty()) << row;
            EXPECT_EQ(table->item(row, 6)->text(), "从" + name + "收到了正确的RTU版本信息数据.");
        } else {
            EXPECT_EQ(table->item(row, 6)->text(), "主窗口正在使用该控制柜, 未发送.");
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

// On the team's database the job's outcome at each cabinet is kept in the store too.
TEST_F(FleetDialogTest, OnTheDatabaseStoreEachCabinetsOutcomeIsKept) {
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    WriteSettings("ServerPort=0\r\nStoreKind=postgresql\r\nStoreConnection=" + connInfo +
                  "\r\n");
    StartCity();
    Find<QPushButton>("btnFleetJob")->click();
    Dialog()->ChooseCommand("version");
    InDialog<QPushButton>("btnFleetStart")->click();
    WaitForJobEnd();
    const auto sql = [&](const std::string& text) {
        return PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo), text);
    };
    const std::string rows = std::to_string(kTerminals) + "\n";
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return sql("SELECT count(*) FROM fleet_results_history") == rows; }, 60000));
    // As the dialog shows them: verified ones with the version read, the window's own skipped.
    const QStringList outcomes = Outcomes();
    EXPECT_EQ(sql("SELECT count(*) FROM fleet_results_history WHERE command = 'version' AND"
                  " outcome = 'verified' AND value <> ''"),
              std::to_string(outcomes.count("已验证")) + "\n");
    EXPECT_EQ(sql("SELECT count(*) FROM fleet_results_history WHERE outcome = 'skipped'"),
              std::to_string(outcomes.count("已跳过")) + "\n");
}

// The pages' "批量..." buttons show in remote mode only; a write hands the page's data, after
// the page's checks, to the job dialog, which says what it will send to how many cabinets
// before it sends, and each cabinet's read-back proves it.
TEST_F(FleetDialogTest, APagesDataGoToEveryCabinetAfterAPreviewAndAreProven) {
    StartCity();
    for (const char* name : kAllStationsButtons)
        EXPECT_FALSE(Find<QPushButton>(name)->isHidden()) << name;

    Find<QCheckBox>("cbOverVoltage")->setChecked(true);
    Find<QLineEdit>("edtOverVoltageValue")->setText("199");
    Find<QPushButton>("btnSendWarningParametersToAll")->click();
    EXPECT_EQ(LastMessage(), "过压上限值错误.");  // the page's own check, nothing opened
    EXPECT_EQ(Dialog(), nullptr);

    Find<QLineEdit>("edtOverVoltageValue")->setText("230");
    Find<QPushButton>("btnSendWarningParametersToAll")->click();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(InDialog<QComboBox>("cmbFleetCommand")->currentText(), "写入报警参数");
    Dialogs.ConfirmAnswer = false;
    InDialog<QPushButton>("btnFleetStart")->click();
    ASSERT_FALSE(Dialogs.Questions.empty());
    const std::string preview = Dialogs.Questions.back();
    EXPECT_EQ(preview.rfind("将向6个控制柜写入报警参数.\n数据: ", 0), 0u) << preview;
    EXPECT_NE(preview.find(" E6 "), std::string::npos) << preview;  // 230 V
    EXPECT_FALSE(Dialog()->Running());  // declined: nothing sent

    Dialogs.ConfirmAnswer = true;
    InDialog<QPushButton>("btnFleetStart")->click();
    WaitForJobEnd();
    EXPECT_EQ(Outcomes().count("已验证"), kTerminals - 1) << Outcomes().join(",").toStdString();
    EXPECT_EQ(Outcomes().count("已跳过"), 1);  // the window's own station

    // A cable reaches one controller.
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(TfrmTest::kControlDirect);
    for (const char* name : kAllStationsButtons)
        EXPECT_TRUE(Find<QPushButton>(name)->isHidden()) << name;
}

// A job's CSV brings it back: the verified rows stand, the others are worked again.
TEST_F(FleetDialogTest, AJobResumedFromItsCsvWorksOnlyTheStationsNotYetVerified) {
    StartCity();
    Find<QPushButton>("btnFleetJob")->click();
    Dialog()->ChooseCommand("version");
    InDialog<QPushButton>("btnFleetStart")->click();
    WaitForJobEnd();
    Dialogs.SaveFileAnswer = Dir / "job.csv";
    InDialog<QPushButton>("btnFleetExport")->click();
    std::string error;
    auto rows = ReadFleetCsv(Dir / "job.csv", error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), size_t(kTerminals));
    const int firstJobEnd = static_cast<int>(PanelLines().size());
    // Two stations as if they had not answered, one as if never reached.
    int changed = 0;
    for (TFleetResult& row : *rows) {
        if (row.Outcome != TFleetOutcome::Verified || changed == 3) continue;
        row.Outcome = changed++ < 2 ? TFleetOutcome::NoReply : TFleetOutcome::Cancelled;
        row.Value = "stale";
    }
    ASSERT_EQ(changed, 3);
    SaveFleetCsv(Dir / "half.csv", *rows);

    Dialogs.OpenFileAnswer = Dir / "half.csv";
    InDialog<QPushButton>("btnFleetResume")->click();
    WaitForJobEnd();
    auto* table = InDialog<QTableWidget>("tblFleet");
    ASSERT_EQ(table->rowCount(), kTerminals);
    for (int row = 0; row < table->rowCount(); ++row)
        EXPECT_NE(table->item(row, 5)->text(), "stale") << row;
    // The kept rows come first, as they were; the three worked again end as before.
    EXPECT_EQ(Outcomes().count("已验证"), kTerminals - 1) << Outcomes().join(",").toStdString();
    EXPECT_TRUE(PanelHasLine("批量作业开始: 读取版本.")) << Panel().toStdString();
    // The kept rows count in the tenths of the resumed job, after its start line.
    const QStringList resumed = PanelLines().mid(firstJobEnd);
    const auto start = resumed.indexOf("批量作业开始: 读取版本.");
    ASSERT_GE(start, 0);
    for (qsizetype k = 0; k < start; ++k)
        EXPECT_FALSE(resumed[k].startsWith("批量作业: 已完成")) << resumed.join('|').toStdString();
    EXPECT_TRUE(resumed.mid(start).filter(QRegularExpression("^批量作业: 已完成[4-5]/6\\.$"))
                    .size() > 0)
        << resumed.join('|').toStdString();
}

// The plans page's plans go to every cabinet made for its own loops; each controller's check
// codes of its plans prove it holds what was sent.
TEST_F(FleetDialogTest, ThePlansPagesPlansReachEveryCabinetProvenByItsCheckCodes) {
    StartCity();
    auto* page = Window->findChild<TSetFixedTimerPage*>();
    ASSERT_NE(page, nullptr);
    TOnOffInfo evening;
    evening.Entry(1) = Entry(kModeFixed, Hm(18, 30), kModeFixed, Hm(23, 0));
    page->Themes().Theme(kNormalThemeId).Loop(4) = evening;
    page->Themes().Theme(kWeekendThemeId).Loop(4) = evening;

    Find<QPushButton>("btnSendFixedTimerToAll")->click();
    ASSERT_NE(Dialog(), nullptr) << LastMessage();
    EXPECT_EQ(InDialog<QComboBox>("cmbFleetCommand")->currentText(), "写入定时方案");
    InDialog<QPushButton>("btnFleetStart")->click();
    ASSERT_FALSE(Dialogs.Questions.empty());
    EXPECT_NE(Dialogs.Questions.back().find("按各控制柜的路灯回路生成"), std::string::npos)
        << Dialogs.Questions.back();
    WaitForJobEnd();
    EXPECT_EQ(Outcomes().count("已验证"), kTerminals - 1) << Outcomes().join(",").toStdString();
}

// The window's selected station is read as ever while a job works the others: its panel lines
// are those of the same read without a job, and the job's rows are the other stations'.
TEST_F(FleetDialogTest, TheWindowsOwnReadDuringAJobGivesTheSameLinesAsWithoutOne) {
    StartCity();
    auto* list = Find<QListWidget>("lbStations");
    list->setCurrentRow(2);
    const QString own = list->item(2)->text().remove('*');
    const QString received = "从" + own + "收到了正确的RTU版本信息数据.";
    const auto readOwnStation = [&] {
        const int before = static_cast<int>(Panel().split('\n').size());
        Find<QPushButton>("btnReceiveVersionInfo")->click();
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return Panel().split('\n').mid(before).contains(received); }, 60000));
        QStringList lines = Panel().split('\n').mid(before);
        lines.removeIf([](const QString& line) { return line.startsWith("批量作业"); });
        return lines;
    };
    const QStringList alone = readOwnStation();
    ASSERT_FALSE(alone.isEmpty());
    ASSERT_EQ(alone.first(), "读取" + own + "的RTU版本信息...") << alone.join('|').toStdString();

    // One frame a second: the five other stations keep the job busy for seconds.
    Find<QPushButton>("btnFleetJob")->click();
    Dialog()->ChooseCommand("version");
    InDialog<QSpinBox>("spnFleetLanes")->setValue(1);
    InDialog<QSpinBox>("spnFleetRate")->setValue(1);
    InDialog<QPushButton>("btnFleetStart")->click();
    ASSERT_TRUE(Dialog()->Running());
    EXPECT_EQ(readOwnStation(), alone);
    EXPECT_TRUE(Dialog()->Running());
    WaitForJobEnd();
    auto* table = InDialog<QTableWidget>("tblFleet");
    ASSERT_EQ(table->rowCount(), kTerminals);
    for (int row = 0; row < table->rowCount(); ++row) {
        const bool isOwn = table->item(row, 0)->text() == own;
        EXPECT_EQ(table->item(row, 3)->text(), isOwn ? "已跳过" : "已验证") << row;
    }
}

// "重试失败" works the failed rows again with the command they had, whatever the dialog
// shows by then.
TEST_F(FleetDialogTest, RetryFailedUsesTheCommandTheRowsHad) {
    StoreStation("无终端的柜", kLinkGprs, 9, "13899999999");  // never registers
    StartCity();
    Find<QPushButton>("btnFleetJob")->click();
    Dialog()->ChooseCommand("version");
    InDialog<QPushButton>("btnFleetStart")->click();
    WaitForJobEnd();
    ASSERT_EQ(Outcomes().count("未注册"), 1) << Outcomes().join(",").toStdString();

    Dialog()->ChooseCommand("status");
    InDialog<QPushButton>("btnFleetRetry")->click();
    WaitForJobEnd();
    EXPECT_EQ(Outcomes(), QStringList{"未注册"});
    EXPECT_EQ(Panel().split('\n').count("批量作业开始: 读取版本."), 2) << Panel().toStdString();
    EXPECT_FALSE(Panel().contains("批量作业开始: 读取回路状态")) << Panel().toStdString();
}

// The team's database stops during a job: the stations not yet started are worked from the
// job's copy of them, none is taken for deleted.
TEST_F(FleetDialogTest, ADatabaseOutageDuringAJobSkipsNoStation) {
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    WriteSettings("ServerPort=0\r\nStoreKind=postgresql\r\nStoreConnection=" + connInfo +
                  "\r\n");
    StartCity();
    StartSlowJob("version");
    struct TServerBack {
        ~TServerBack() { PgCluster::Shared().Start(); }
    } back;
    PgCluster::Shared().Stop();
    WaitForJobEnd();
    auto* table = InDialog<QTableWidget>("tblFleet");
    ASSERT_EQ(table->rowCount(), kTerminals);
    for (int row = 0; row < table->rowCount(); ++row)
        EXPECT_NE(table->item(row, 5)->text().toStdString(), "该控制柜已被删除") << row;
    EXPECT_LE(Outcomes().count("已跳过"), 1) << Outcomes().join(",").toStdString();  // the window's
}

// A UDP port on which nothing ever answers.
class SilentPort {
public:
    SilentPort() : Fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(Fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(Fd_, reinterpret_cast<sockaddr*>(&address), &size);
        Port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(Fd_); }
    int Port() const { return Port_; }

private:
    int Fd_;
    int Port_ = 0;
};

// With the other stations done, the time left is the wait for a silent station's retry, not
// the pace of the ones done.
TEST_F(FleetDialogTest, TheTimeLeftCountsTheWaitForARetry) {
    // Stations of another link end at once and make the pace high.
    for (int k = 0; k < 10; ++k) StoreStation("电台柜" + std::to_string(k), kLinkRadio, k + 1);
    const int silent[] = {StoreStation("静默柜1", kLinkGprs, 1, "13900000001"),
                          StoreStation("静默柜2", kLinkGprs, 2, "13900000002")};
    StartWindow();
    SilentPort port;
    for (int number : silent) ProgramStore()->SetIpRoute(number, "127.0.0.1", port.Port());
    Find<QPushButton>("btnFleetJob")->click();
    Dialog()->ChooseCommand("version");
    InDialog<QComboBox>("cmbFleetStations")->setCurrentIndex(1);  // the listed stations
    InDialog<QPushButton>("btnFleetStart")->click();
    ASSERT_TRUE(Dialog()->Running());
    auto* pace = InDialog<QLabel>("lblFleetPace");
    // The reply's 15 s time-out, then a wait of 30 s.
    ASSERT_TRUE(ProcessEventsUntil([&] { return pace->text().contains("等待重试"); }, 60000))
        << pace->text().toStdString();
    const QRegularExpressionMatch left =
        QRegularExpression("预计还需(\\d+)秒").match(pace->text());
    ASSERT_TRUE(left.hasMatch()) << pace->text().toStdString();
    EXPECT_GE(left.captured(1).toInt(), 25) << pace->text().toStdString();
    InDialog<QPushButton>("btnFleetCancel")->click();
    WaitForJobEnd();
}

// Closing the window during a job says so; "否" leaves both as they were, "是" ends the job as
// a cancel does: every station has its row, in the file chosen and in the store.
TEST_F(FleetDialogTest, ClosingTheWindowDuringAJobCancelsItWithARowForEveryStation) {
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    WriteSettings("ServerPort=0\r\nStoreKind=postgresql\r\nStoreConnection=" + connInfo +
                  "\r\n");
    StartCity();
    StartSlowJob("version");
    Dialogs.ConfirmAnswer = false;
    EXPECT_FALSE(Window->close());
    ASSERT_FALSE(Dialogs.Questions.empty());
    EXPECT_NE(Dialogs.Questions.back().find("批量作业正在进行"), std::string::npos)
        << Dialogs.Questions.back();
    EXPECT_TRUE(Dialog()->Running());

    Dialogs.ConfirmAnswer = true;
    Dialogs.SaveFileAnswer = Dir / "closed.csv";
    EXPECT_TRUE(Window->close());
    std::string error;
    const auto rows = ReadFleetCsv(Dir / "closed.csv", error);
    ASSERT_TRUE(rows) << error;
    EXPECT_EQ(rows->size(), size_t(kTerminals));
    EXPECT_TRUE(std::any_of(rows->begin(), rows->end(), [](const TFleetResult& row) {
        return row.Outcome == TFleetOutcome::Cancelled;
    }));
    StopWindow();
    const std::string count = std::to_string(kTerminals) + "\n";
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            return PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo),
                                           "SELECT count(*) FROM fleet_results_history") == count;
        },
        60000));
}

// The dialog opens beside the pages where the screen has room, its rows' values readable, and
// it is a window of its own: it may go behind the main window and is minimised alone.
TEST_F(FleetDialogTest, TheDialogOpensBesideThePagesAsAWindowOfItsOwn) {
    StartWindow();
    Window->resize(1200, 760);
    Window->move(0, 0);
    ProcessPendingEvents();
    Find<QPushButton>("btnFleetJob")->click();
    ASSERT_NE(Dialog(), nullptr);
    ProcessPendingEvents();
    auto* pages = Find<QTabWidget>("pcMain");
    const QRect pagesOnScreen(pages->mapToGlobal(QPoint(0, 0)), pages->size());
    EXPECT_FALSE(Dialog()->frameGeometry().intersects(pagesOnScreen))
        << Dialog()->frameGeometry().x() << "," << Dialog()->frameGeometry().width();
    EXPECT_TRUE(Dialog()->screen()->availableGeometry().contains(Dialog()->frameGeometry()));
    ASSERT_NE(Dialog()->windowHandle(), nullptr);
    EXPECT_EQ(Dialog()->windowHandle()->transientParent(), nullptr);
    EXPECT_TRUE(Dialog()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // A status read's value and its status line fit their columns.
    auto* table = InDialog<QTableWidget>("tblFleet");
    const QFontMetrics metrics(table->font());
    EXPECT_GE(table->columnWidth(5),
              metrics.horizontalAdvance("开启回路 1,2,3,4,5,6,7,8; 电压 220.0/220.0/220.0 V"));
    EXPECT_GE(table->columnWidth(6),
              metrics.horizontalAdvance("从模拟控制柜0001收到了正确的回路状态数据."));
}

}  // namespace
