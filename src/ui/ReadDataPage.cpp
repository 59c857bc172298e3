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
#include <QTextCursor>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Logs.h"
#include "app/UserDialogs.h"
#include "platform/Clock.h"
#include "protocol/Catalogue.h"
#include "session/CurrentData.h"
#include "session/Rtu6Class.h"
#include "status/Rtu6Status.h"
#include "status/StatusRequests.h"
#include "ui/PageControls.h"
#include "ui/RtuApplication.h"
#include "ui/UiText.h"

namespace {

constexpr int kCountWidth = 40;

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

TReadDataPage::TReadDataPage(QWidget* parent) : TRtuPage("tsReadData", "回路状态", parent) {
    BuildLayout();
    BindButtons();
    const auto showStatus = [this] {
        memStatus->setPlainText(MemoText(CurrentStatus().StatusText()));
    };
    SetReplyDisplay({
        {Item::TimerReport, showStatus},
        {Item::LoopStatus, showStatus},
        {Item::Alarms, [this] { ShowAlarms(); }},
        {Item::Energy,
         [this] { memWattHour->setPlainText(MemoText(CurrentStatus().EnergyText())); }},
        {Item::History, [this] { ShowHistory(); }},
    });
}

void TReadDataPage::BuildLayout() {
    memStatus = PageMemo(this, "memStatus", true);
    memWarningMessages = PageMemo(this, "memWarningMessages", true);
    edtWarningMessagesCount = CountEdit(this, "edtWarningMessagesCount", "10");
    memWattHour = PageMemo(this, "memWattHour", true);
    memStatusList = PageMemo(this, "memStatusList", true);
    dtpStatusListDate = Named(new QDateEdit(this), "dtpStatusListDate");
    dtpStatusListDate->setDisplayFormat("yyyy-MM-dd");
    dtpStatusListDate->setCalendarPopup(true);
    dtpStatusListTime = Named(new QTimeEdit(this), "dtpStatusListTime");
    dtpStatusListTime->setDisplayFormat("HH:mm");
    edtStatusListCount = CountEdit(this, "edtStatusListCount", "5");

    auto* layout = new QGridLayout(this);
    layout->addLayout(
        CaptionRow("光照度,通断状态及电流电压:", {PageButton("读取", this, "btnReceiveStatus")}), 0,
        0, 1, 2);
    layout->addWidget(memStatus, 1, 0, 1, 2);
    layout->addLayout(
        CaptionRow("历史电压数据:", {new QLabel("截止日期"), dtpStatusListDate, dtpStatusListTime,
                                     new QLabel("记录数"), edtStatusListCount,
                                     PageButton("读取", this, "btnReceiveStatusList"),
                                     PageButton("查看", this, "btnShowStatusList")}),
        2, 0);
    layout->addWidget(memStatusList, 3, 0, 3, 1);
    layout->addLayout(
        CaptionRow("报警记录:", {new QLabel("记录数"), edtWarningMessagesCount,
                                 PageButton("读取", this, "btnReceiveWarningMessages")}),
        2, 1);
    layout->addWidget(memWarningMessages, 3, 1);
    layout->addLayout(CaptionRow("电表数据:", {PageButton("读取", this, "btnReceiveWattHour")}), 4,
                      1);
    layout->addWidget(memWattHour, 5, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    layout->setRowStretch(1, 3);
    layout->setRowStretch(3, 2);
    layout->setRowStretch(5, 1);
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
}

void TReadDataPage::ResetForFirstShow() {
    for (QPlainTextEdit* memo : {memStatus, memWarningMessages, memWattHour, memStatusList})
        memo->clear();
    const QDateTime now = ToQDateTime(Now());
    dtpStatusListDate->setDate(now.date());
    dtpStatusListTime->setTime(now.time());
}

void TReadDataPage::ShowAlarms() {
    const TRtu6Status& status = CurrentStatus();
    memWarningMessages->setPlainText(MemoText(status.AlarmText()));
    // Alarms the controller reported of its own accord are news for the engineer.
    if (status.IsAlarmReport && status.AlarmCount() > 0 && Host())
        Host()->AddMessage(MemoText(status.NewAlarmText()), Qt::red);
}

void TReadDataPage::ShowHistory() {
    std::string records = CurrentStatus().History.AsText();
    if (records.ends_with("\r\n")) records.resize(records.size() - 2);
    AppendDataLog(records);
    if (!records.empty()) memStatusList->appendPlainText(MemoText(records));
    memStatusList->moveCursor(QTextCursor::End);
    // The newest record in view from its time stamp on, not scrolled to its line's end.
    memStatusList->moveCursor(QTextCursor::StartOfLine);
}

void TReadDataPage::OpenDataLog() {
    const QString path = Q(DataLogFile());
    if (!QFileInfo::exists(path)) {
        Dialogs().ShowMessage("数据文件\"" + S(path) + "\"未找到.");
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
