/*
 * Builds the page that shows a controller's loop status, alarms, meter energy and voltage history
 * as texts on one tab and as charts on another. Replies from the controller reach ShowAlarms,
 * ShowEnergy, ShowHistory or the status box through the table given to SetReplyDisplay. The charts
 * also show readings that a worker thread loads from the station store. That thread posts its
 * results back as a queued call, and it is joined in ShowStoredHistory, in the destructor, and
 * when the window closes. History_ holds the history table. StoredEnergy_, when set, replaces
 * Energy_'s live table for export, until the next live energy reply resets it.
 */
#include "ui/ReadDataPage.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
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

#include "app/SystemInit.h"
#include "base/Logs.h"
#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "platform/Clock.h"
#include "protocol/Catalogue.h"
#include "session/Rtu6Class.h"
#include "stations/Station6Class.h"
#include "stations/StationBase.h"
#include "stations/StationStore.h"
#include "status/ReadingsCsv.h"
#include "status/Rtu6Status.h"
#include "status/StatusRequests.h"
#include "ui/PageWidgets.h"
#include "ui/ReadingsChart.h"
#include "ui/RtuApplication.h"
#include "ui/UiText.h"

namespace {

// Fixed width in pixels of the record-count edits.
constexpr int kCountWidth = 40;
// In ResetForFirstShow, the From date starts this many days before today.
constexpr int kStoredHistoryDays = 30;
constexpr const char* kHistoryTitle = "历史电压电流";
constexpr const char* kEnergyTitle = "本次读取的电表电能";
// Raised on the reading thread when the store has no station under the number asked for.
constexpr const char* kChooseStation = "请先选择控制柜.";

// The store's readings of [From, To], whole days, as the charts' titles name them.
struct TDayRange {
    // From is the start of the first day and To the end of the last day, so both end days count
    // whole.
    TDateTime From = 0, To = 0;
    std::string Text;
};

TDayRange DayRange(const QDate& first, const QDate& last) {
    // A reversed range is refused before any store read starts. Equal dates give one whole day.
    RaiseIf(first > last, "开始日期不能晚于结束日期.");
    TDayRange range;
    range.From = FromQDateTime(first.startOfDay());
    range.To = FromQDateTime(last.endOfDay());
    range.Text = S(first.toString("yyyy-MM-dd")) + " 至 " + S(last.toString("yyyy-MM-dd"));
    return range;
}

// The store, when it keeps the readings it is handed.
TStationStore* HistoryStore() {
    TStationStore* store = ProgramStore();
    // Null when there is no program store or the store does not keep history. The store row then
    // stays hidden, and ReadStoredHistory does nothing.
    return store && store->KeepsHistory() ? store : nullptr;
}

// The controller the meter readings come from: the station and the address.
std::string ControllerKey() {
    const TRtu6* rtu = CurrentRtu();
    // With no current controller, the key is empty.
    if (rtu == nullptr) return {};
    // Example: station "A" at address 3 gives "A#3". Without a station, it gives "#3".
    return (rtu->Station ? rtu->Station->Name() : std::string()) + "#" +
           std::to_string(rtu->Address.load());
}

// The cut-off of the history: the date and time controls together, to the minute.
TDateTime CutOff(const QDate& date, const QTime& time) {
    // Seconds and below are dropped: 10:15:42 becomes 10:15.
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
          // OpenDataLog relies on the returned bool to tell the user when no viewer opened the
          // file.
          return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      }) {
    BuildLayout();
    // BindButtons finds the buttons by object name, so the widgets must already exist from
    // BuildLayout.
    BindButtons();
    // The timer report and the loop-status reply both refresh the same status box from the current
    // status text.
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

// What a read of the store brought, made into the charts' tables on the reading thread.
struct TReadDataPage::TStoredReadings {
    // The station's name and the day range, put into both chart titles.
    std::string Range;
    TReadingTable Status, Energy;
    std::string Error;  // the read failed: what went wrong
};

TReadDataPage::~TReadDataPage() {
    // The reading thread captures this page, so it must end before the page goes.
    WaitForStoreRead();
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
    // The readings tab's own minimum height keeps each box a few lines tall before the page
    // scrolls.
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
    // The history box spans rows 3 to 5 on the left, while the right column stacks alarms, the
    // energy caption and the energy box.
    layout->addWidget(memStatusList, 3, 0, 3, 1);
    layout->addLayout(
        CaptionRow("报警记录:", {new QLabel("记录数"), edtWarningMessagesCount,
                                 NamedButton("读取", page, "btnReceiveWarningMessages")}),
        2, 1);
    layout->addWidget(memWarningMessages, 3, 1);
    auto* allEnergy = FleetButton(page, "btnReceiveWattHourOfAll", "批量读取...", "读取电量", [] {
        std::string error;
        // Builds the batch command for "energy" with no extra argument.
        return MakeFleetCommand("energy", std::nullopt, error);
    });
    layout->addLayout(
        CaptionRow("电表数据:", {NamedButton("读取", page, "btnReceiveWattHour"), allEnergy}), 4,
        1);
    layout->addWidget(memWattHour, 5, 1);
    // Columns share the width 3 : 2. The status, history-and-alarm and energy rows share the
    // height 3 : 2 : 1.
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    layout->setRowStretch(1, 3);
    layout->setRowStretch(3, 2);
    layout->setRowStretch(5, 1);
    return page;
}

QWidget* TReadDataPage::BuildCharts() {
    auto* page = new QWidget(this);
    chtHistory = new TReadingsChart(page, "chtHistory", kHistoryTitle, {"电压(V)", "电流(A)"},
                                    [](size_t column) { return column < kPhases ? 0 : 1; });
    chtEnergy = new TReadingsChart(page, "chtEnergy", kEnergyTitle, {"电能(kWh)"},
                                   [](size_t) { return 0; });
    dtpHistoryFrom = Named(new QDateEdit(page), "dtpHistoryFrom");
    dtpHistoryTo = Named(new QDateEdit(page), "dtpHistoryTo");
    for (QDateEdit* edit : {dtpHistoryFrom, dtpHistoryTo}) {
        edit->setDisplayFormat("yyyy-MM-dd");
        edit->setCalendarPopup(true);
    }
    btnReadStoreHistory = NamedButton("从数据库读取", page, "btnReadStoreHistory");
    // Shown only with a store that keeps the readings (it is chosen at the window's start).
    StoreHistoryRow_ = new QWidget(page);
    auto* storeRow = CaptionRow(
        "数据库中的记录:",
        {new QLabel("从"), dtpHistoryFrom, new QLabel("至"), dtpHistoryTo, btnReadStoreHistory});
    storeRow->setContentsMargins(0, 0, 0, 0);
    StoreHistoryRow_->setLayout(storeRow);
    // Stays hidden until showEvent finds a store that keeps history.
    StoreHistoryRow_->hide();
    // Side by side: on a laptop's screen one chart above the other leaves neither the height
    // for its axes' titles and its legend.
    auto* layout = new QGridLayout(page);
    layout->addWidget(StoreHistoryRow_, 0, 0, 1, 2);
    layout->addLayout(
        CaptionRow("历史电压数据:", {NamedButton("导出CSV...", page, "btnExportHistoryCsv")}), 1,
        0);
    layout->addLayout(
        CaptionRow("电表数据:", {NamedButton("导出CSV...", page, "btnExportEnergyCsv")}), 1, 1);
    layout->addWidget(chtHistory, 2, 0);
    layout->addWidget(chtEnergy, 2, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return page;
}

void TReadDataPage::BindButtons() {
    // The lookup uses the object names given in BuildReadings and BuildCharts; a renamed button
    // would give null here.
    const auto button = [this](const char* name) { return findChild<QPushButton*>(name); };
    BindCommand(button("btnReceiveStatus"), [](TRtu6& rtu) { rtu.ReadItemNow(Item::LoopStatus); });
    BindCommand(button("btnReceiveWarningMessages"), [this](TRtu6& rtu) {
        // The count goes as typed to StatusRequest::Alarms.
        rtu.ReadItemNow(Item::Alarms, StatusRequest::Alarms(S(edtWarningMessagesCount->text())));
    });
    BindCommand(button("btnReceiveWattHour"), [](TRtu6& rtu) { rtu.ReadItemNow(Item::Energy); });
    BindCommand(button("btnReceiveStatusList"), [this](TRtu6& rtu) {
        // The cut-off date and time, together with the present moment, go to
        // StatusRequest::History.
        const TDateTime cutOff = CutOff(dtpStatusListDate->date(), dtpStatusListTime->time());
        rtu.ReadItemNow(Item::History,
                        StatusRequest::History(S(edtStatusListCount->text()), cutOff, Now()));
    });
    connect(button("btnShowStatusList"), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OpenDataLog(); }); });
    connect(button("btnExportHistoryCsv"), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ExportCsv(History_, "历史电压数据.csv"); }); });
    connect(button("btnExportEnergyCsv"), &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            // Exports the table read from the store if there is one; otherwise it exports the live
            // readings.
            ExportCsv(StoredEnergy_ ? *StoredEnergy_ : Energy_.Table(), "电表数据.csv");
        });
    });
    connect(btnReadStoreHistory, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ReadStoredHistory(); }); });
}

void TReadDataPage::showEvent(QShowEvent* event) {
    TRtuPage::showEvent(event);
    // The check is repeated at every show, because the store is chosen only when the window
    // starts.
    StoreHistoryRow_->setVisible(HistoryStore() != nullptr);
}

bool TReadDataPage::eventFilter(QObject* watched, QEvent* event) {
    // The window frees the store when it goes, before its pages.
    if (event->type() == QEvent::Close) WaitForStoreRead();
    return TRtuPage::eventFilter(watched, event);
}

void TReadDataPage::WaitForStoreRead() {
    // A joined thread is no longer joinable, so repeated calls return at once.
    if (StoreRead_.joinable()) StoreRead_.join();
}

void TReadDataPage::ReadStoredHistory() {
    TStationStore* store = HistoryStore();
    const TStation6Test* station = CurrentStation();
    // Only one read runs at a time. A thread not yet joined counts as running, even after its work
    // is done.
    if (store == nullptr || StoreRead_.joinable()) return;
    const TDayRange range = DayRange(dtpHistoryFrom->date(), dtpHistoryTo->date());
    // Without a current station the number is 0, and the store's answer for it decides the
    // outcome.
    const int number = station ? station->StationId() : 0;
    // Installing the filter lets the window's Close event join the thread before the store is
    // freed.
    window()->installEventFilter(this);
    // Re-enabled in ShowStoredHistory, whether the read worked or not.
    btnReadStoreHistory->setEnabled(false);
    // The range and the number are copied into the thread, so later changes to the date fields do
    // not affect it.
    StoreRead_ = std::thread([this, store, number, range] {
        TStoredReadings readings;
        try {
            TStoredStation stored;
            if (!store->ReadStation(number, stored)) RaiseError(kChooseStation);
            readings.Range = stored.Name + ", " + range.Text;
            readings.Status = StoredStatusTable(
                store->ReadHistory(number, TReadingKind::Status, range.From, range.To));
            readings.Energy = StoredEnergyTable(
                store->ReadHistory(number, TReadingKind::Energy, range.From, range.To));
        } catch (const TCheckError& e) {
            // A check error keeps its own text for the user. Any other exception from the store
            // becomes kStoreUnusableMessage.
            readings.Error = e.what();
        } catch (const std::exception&) {
            readings.Error = kStoreUnusableMessage;
        }
        // The queued call runs ShowStoredHistory on the page's own thread, where widgets may be
        // touched. The results are moved into it.
        QMetaObject::invokeMethod(
            this, [this, readings = std::move(readings)] { ShowStoredHistory(readings); },
            Qt::QueuedConnection);
    });
}

void TReadDataPage::ShowStoredHistory(const TStoredReadings& readings) {
    // The thread has already posted its last step, so the join returns promptly and a new read may
    // start.
    WaitForStoreRead();
    btnReadStoreHistory->setEnabled(true);
    if (!readings.Error.empty()) {
        Dialogs().ShowMessage(readings.Error);
        return;
    }
    History_ = readings.Status;
    // StoredEnergy_ now makes the energy export use the stored table.
    StoredEnergy_ = readings.Energy;
    chtHistory->chart()->setTitle(Q("数据库中的历史电压电流: " + readings.Range));
    chtEnergy->chart()->setTitle(Q("数据库中的电表电能: " + readings.Range));
    chtHistory->Show(History_);
    chtEnergy->Show(*StoredEnergy_);
}

void TReadDataPage::ResetForFirstShow() {
    // Clears the boxes of earlier runs before the page is shown again.
    for (QPlainTextEdit* memo : {memStatus, memWarningMessages, memWattHour, memStatusList})
        memo->clear();
    const QDateTime now = ToQDateTime(Now());
    dtpStatusListDate->setDate(now.date());
    dtpStatusListTime->setTime(now.time());
    // Example: with kStoredHistoryDays 30, the range covers the last thirty days up to today.
    dtpHistoryFrom->setDate(now.date().addDays(-kStoredHistoryDays));
    dtpHistoryTo->setDate(now.date());
    History_ = {};
    Energy_.Clear();
    StoredEnergy_.reset();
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
    // A live reading replaces any stored view, so the chart title and the export go back to the
    // live table.
    StoredEnergy_.reset();
    chtEnergy->chart()->setTitle(kEnergyTitle);
    chtEnergy->Show(Energy_.Table());
}

void TReadDataPage::ShowHistory() {
    std::string records = CurrentStatus().History.AsText();
    // One trailing CR LF is stripped, so appendPlainText adds no empty line. AppendDataLog gets
    // the same stripped text.
    if (records.ends_with("\r\n")) records.resize(records.size() - 2);
    AppendDataLog(records);
    // An empty reply adds nothing, which avoids a blank line.
    if (!records.empty()) memStatusList->appendPlainText(MemoText(records));
    memStatusList->moveCursor(QTextCursor::End);
    // The newest record in view from its time stamp on, not scrolled to its line's end.
    memStatusList->moveCursor(QTextCursor::StartOfLine);
    // The chart is rebuilt from the whole current history, not only from the lines just appended.
    History_ = HistoryTable(CurrentStatus().History);
    chtHistory->chart()->setTitle(kHistoryTitle);
    chtHistory->Show(History_);
}

void TReadDataPage::ExportCsv(const TReadingTable& table, const char* fileName) {
    // Raises before any file dialog opens when there is nothing to export.
    RaiseIf(table.Rows.empty(), "没有可以导出的数据.");
    const auto path = Dialogs().SaveFileName("导出CSV", fileName, "CSV文件 (*.csv)");
    // No path means the user cancelled, and nothing is written.
    if (!path) return;
    SaveReadingsCsv(*path, table);
    if (Host()) Host()->AddMessage(Q("数据已导出到\"" + *path + "\"."));
}

void TReadDataPage::OpenDataLog() {
    const QString path = Q(DataLogFile());
    // A missing log file is reported rather than handed to the desktop.
    if (!QFileInfo::exists(path)) {
        Dialogs().ShowMessage("数据文件\"" + S(path) + "\"未找到.");
        return;
    }
    // Without a viewer for text files the desktop opens nothing; say where the file lies.
    if (!OpenFile_(path)) Dialogs().ShowMessage("数据文件\"" + S(path) + "\"无法打开, 请手工查看.");
}
