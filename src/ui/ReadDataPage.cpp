#include "ui/ReadDataPage.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "base/Logs.h"
#include "app/SystemInit.h"
#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "platform/Clock.h"
#include "protocol/Catalogue.h"
#include "session/Rtu6Class.h"
#include "stations/StationBase.h"
#include "status/ReadingsCsv.h"
#include "status/Rtu6Status.h"
#include "status/StatusRequests.h"
#include "ui/PageWidgets.h"
#include "ui/ReadingsChart.h"
#include "ui/RtuApplication.h"
#include "ui/UiText.h"

namespace {

constexpr int kCountWidth = 40;

// The controller the meter readings come from: the station and the address.
std::string ControllerKey() {
    const TRtu6* rtu = CurrentRtu();
    if (rtu == nullptr) return {};
    return (rtu->Station ? rtu->Station->Name() : std::string()) + "#" +
           std::to_string(rtu->Address.load());
}

// The cut-off of the history: the date and time controls together, to the minute.
TDateTime CutOff(const QDate& date, const QTime& time) {
    return FromQDateTime(QDateTime(date, QTime(time.hour(), time.minute())));
}

QLineEdit* CountEdit(QWidget* parent, const char* name, const char* text) {
    QLineEdit* edit = PageEdit(parent, name, text);
    edit->setFixedWidth(kCountWidth);
    return edit;
}

}  // namespace

TReadDataPage::TReadDataPage(QWidget* parent)
    : TRtuPage("tsReadData", "回路状态", parent), OpenFile_([](const QString& path) {
          return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      }) {
    BuildLayout();
    BindButtons();
    const auto showStatus = [this] {
        memStatus->setPlainText(MemoText(CurrentStatus().StatusText()));
    };
    SetReplyDisplay({
        {Item::TimerReport, showStatus},
        {Item::LoopStatus, showStatus},
        {Item::Alarms, [this] { ShowAlarms(); }},
        {Item::Energy, [this] { ShowEnergy(); }},
        {Item::History, [this] { ShowHistory(); }},
    });
}

void TReadDataPage::BuildLayout() {
    // The readings as the controller's texts on one tab, over time as charts on the other.
    auto* tabs = Named(new QTabWidget(this), "pcReadData");
    QWidget* readings = BuildReadings();
    tabs->addTab(readings, "数据");
    tabs->addTab(BuildCharts(), "曲线");
    // The page asks the fixed-size window for no height of its own: the boxes stretch into
    // what the other pages leave, down to a few lines each before the page scrolls.
    tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    tabs->setMinimumHeight(readings->minimumSizeHint().height());
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
}

QWidget* TReadDataPage::BuildReadings() {
    auto* page = new QWidget(this);
    memStatus = PageMemo(page, "memStatus", true);
    memWarningMessages = PageMemo(page, "memWarningMessages", true);
    edtWarningMessagesCount = CountEdit(page, "edtWarningMessagesCount", "10");
    memWattHour = PageMemo(page, "memWattHour", true);
    memStatusList = PageMemo(page, "memStatusList", true);
    dtpStatusListDate = Named(new QDateEdit(page), "dtpStatusListDate");
    dtpStatusListDate->setDisplayFormat("yyyy-MM-dd");
    dtpStatusListDate->setCalendarPopup(true);
    dtpStatusListTime = Named(new QTimeEdit(page), "dtpStatusListTime");
    dtpStatusListTime->setDisplayFormat("HH:mm");
    edtStatusListCount = CountEdit(page, "edtStatusListCount", "5");

    auto* layout = new QGridLayout(page);
    layout->addLayout(
        CaptionRow("光照度,通断状态及电流电压:", {NamedButton("读取", page, "btnReceiveStatus")}),
        0, 0, 1, 2);
    layout->addWidget(memStatus, 1, 0, 1, 2);
    layout->addLayout(
        CaptionRow("历史电压数据:", {new QLabel("截止日期"), dtpStatusListDate, dtpStatusListTime,
                                     new QLabel("记录数"), edtStatusListCount,
                                     NamedButton("读取", page, "btnReceiveStatusList"),
                                     NamedButton("查看", page, "btnShowStatusList")}),
        2, 0);
    layout->addWidget(memStatusList, 3, 0, 3, 1);
    layout->addLayout(
        CaptionRow("报警记录:", {new QLabel("记录数"), edtWarningMessagesCount,
                                 NamedButton("读取", page, "btnReceiveWarningMessages")}),
        2, 1);
    layout->addWidget(memWarningMessages, 3, 1);
    auto* allEnergy = FleetButton(page, "btnReceiveWattHourOfAll", "批量读取...", "读取电量", [] {
        std::string error;
        return MakeFleetCommand("energy", std::nullopt, error);
    });
    layout->addLayout(
        CaptionRow("电表数据:", {NamedButton("读取", page, "btnReceiveWattHour"), allEnergy}), 4, 1);
    layout->addWidget(memWattHour, 5, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    layout->setRowStretch(1, 3);
    layout->setRowStretch(3, 2);
    layout->setRowStretch(5, 1);
    return page;
}

QWidget* TReadDataPage::BuildCharts() {
    auto* page = new QWidget(this);
    chtHistory = new TReadingsChart(page, "chtHistory", "历史电压电流", {"电压(V)", "电流(A)"},
                                    [](size_t column) { return column < kPhases ? 0 : 1; });
    chtEnergy = new TReadingsChart(page, "chtEnergy", "本次读取的电表电能", {"电能(kWh)"},
                                   [](size_t) { return 0; });
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(
        CaptionRow("历史电压数据:", {NamedButton("导出CSV...", page, "btnExportHistoryCsv")}));
    layout->addWidget(chtHistory, 3);
    layout->addLayout(
        CaptionRow("电表数据:", {NamedButton("导出CSV...", page, "btnExportEnergyCsv")}));
    layout->addWidget(chtEnergy, 2);
    return page;
}

void TReadDataPage::BindButtons() {
    const auto button = [this](const char* name) { return findChild<QPushButton*>(name); };
    BindCommand(button("btnReceiveStatus"), [](TRtu6& rtu) { rtu.ReadItemNow(Item::LoopStatus); });
    BindCommand(button("btnReceiveWarningMessages"), [this](TRtu6& rtu) {
        rtu.ReadItemNow(Item::Alarms, StatusRequest::Alarms(S(edtWarningMessagesCount->text())));
    });
    BindCommand(button("btnReceiveWattHour"), [](TRtu6& rtu) { rtu.ReadItemNow(Item::Energy); });
    BindCommand(button("btnReceiveStatusList"), [this](TRtu6& rtu) {
        const TDateTime cutOff = CutOff(dtpStatusListDate->date(), dtpStatusListTime->time());
        rtu.ReadItemNow(Item::History,
                        StatusRequest::History(S(edtStatusListCount->text()), cutOff, Now()));
    });
    connect(button("btnShowStatusList"), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OpenDataLog(); }); });
    connect(button("btnExportHistoryCsv"), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ExportCsv(History_, "历史电压数据.csv"); }); });
    connect(button("btnExportEnergyCsv"), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ExportCsv(Energy_.Table(), "电表数据.csv"); }); });
}

void TReadDataPage::ResetForFirstShow() {
    for (QPlainTextEdit* memo : {memStatus, memWarningMessages, memWattHour, memStatusList})
        memo->clear();
    const QDateTime now = ToQDateTime(Now());
    dtpStatusListDate->setDate(now.date());
    dtpStatusListTime->setTime(now.time());
    History_ = {};
    Energy_.Clear();
    chtHistory->Show(History_);
    chtEnergy->Show(Energy_.Table());
}

void TReadDataPage::ShowAlarms() {
    const TRtu6Status& status = CurrentStatus();
    memWarningMessages->setPlainText(MemoText(status.AlarmText()));
    // Alarms the controller reported of its own accord are news for the engineer.
    if (status.IsAlarmReport && status.AlarmCount() > 0 && Host())
        Host()->AddMessage(MemoText(status.NewAlarmText()), Qt::red);
}

void TReadDataPage::ShowEnergy() {
    const TRtu6Status& status = CurrentStatus();
    memWattHour->setPlainText(MemoText(status.EnergyText()));
    Energy_.Add(ControllerKey(), status.Updated, status);
    chtEnergy->Show(Energy_.Table());
}

void TReadDataPage::ShowHistory() {
    std::string records = CurrentStatus().History.AsText();
    if (records.ends_with("\r\n")) records.resize(records.size() - 2);
    AppendDataLog(records);
    if (!records.empty()) memStatusList->appendPlainText(MemoText(records));
    memStatusList->moveCursor(QTextCursor::End);
    // The newest record in view from its time stamp on, not scrolled to its line's end.
    memStatusList->moveCursor(QTextCursor::StartOfLine);
    History_ = HistoryTable(CurrentStatus().History);
    chtHistory->Show(History_);
}

void TReadDataPage::ExportCsv(const TReadingTable& table, const char* fileName) {
    RaiseIf(table.Rows.empty(), "没有可以导出的数据.");
    const auto path = Dialogs().SaveFileName("导出CSV", fileName, "CSV文件 (*.csv)");
    if (!path) return;
    SaveReadingsCsv(*path, table);
    if (Host()) Host()->AddMessage(Q("数据已导出到\"" + *path + "\"."));
}

void TReadDataPage::OpenDataLog() {
    const QString path = Q(DataLogFile());
    if (!QFileInfo::exists(path)) {
        Dialogs().ShowMessage("数据文件\"" + S(path) + "\"未找到.");
        return;
    }
    // Without a viewer for text files the desktop opens nothing; say where the file lies.
    if (!OpenFile_(path)) Dialogs().ShowMessage("数据文件\"" + S(path) + "\"无法打开, 请手工查看.");
}
