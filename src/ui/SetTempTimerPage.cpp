#include "ui/SetTempTimerPage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "schedules/NightAxis.h"
#include "schedules/Rtu6Action.h"
#include "schedules/TimeTables.h"
#include "schedules/WorkingThemes.h"
#include "app/SystemInit.h"
#include "session/Rtu6Class.h"
#include "ui/PageWidgets.h"
#include "ui/RtuApplication.h"
#include "ui/StationLoops.h"
#include "ui/UiText.h"
#include "ui/WidgetNames.h"
#include "ui/ufrmChooseMode.h"

namespace {

constexpr int kTempTimerItem = 51;
constexpr int kAllListsItem = 49;
constexpr int kLoops = 16;

QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

TSetTempTimerPage::TSetTempTimerPage(QWidget* parent)
    : TRtuPage("tsSetTempTimer", "临开设置", parent) {
    auto* layout = new QVBoxLayout(Body());
    auto* top = new QHBoxLayout;
    cbUseTempOn = Named(new QCheckBox(U("临时开灯")), "cbUseTempOn");
    top->addWidget(cbUseTempOn);
    top->addStretch(1);
    btnReceiveTempTimer = Named(new QPushButton(U("读取")), "btnReceiveTempTimer");
    btnSendTempTimer = Named(new QPushButton(U("写入")), "btnSendTempTimer");
    top->addWidget(btnReceiveTempTimer);
    top->addWidget(btnSendTempTimer);
    layout->addLayout(top);
    BuildSwitchOnPanel();
    layout->addWidget(pnlTempOn);
    layout->addStretch(1);

    connect(cbUseTempOn, &QCheckBox::toggled, pnlTempOn, &QWidget::setVisible);
    // A switch-on asked for where none was pending starts from now, not from blank fields.
    connect(cbUseTempOn, &QCheckBox::toggled, this, [this](bool on) {
        if (on && (IsBlank(dtpTempOnDate) || IsBlank(dtpTempOnTime))) ShowSwitchOnAt(Now());
    });
    for (QCheckBox* box : cbTempOn)
        connect(box, &QCheckBox::clicked, this,
                [this] { RunGuarded([this] { UpdateTempOnModeEnabled(); }); });
    connect(btnModifyLampsMode, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnModifyLampsMode(); }); });
    BindCommand(btnReceiveTempTimer, [](TRtu6& rtu) { rtu.ReadItemNow(kTempTimerItem); });
    BindCommand(btnSendTempTimer, [this](TRtu6& rtu) { SendTempOn(rtu); });

    SetReplyDisplay({
        {kAllListsItem, [this] { ShowTempOnOff(); }},
        {kTempTimerItem, [this] { ShowTempOnOff(); }},
    });
    ChooseLampMode_ = [this](TStation* station, int mode,
                             bool saving) -> std::optional<std::pair<int, bool>> {
        const auto chosen = TfrmChooseMode::Execute(station, {mode, saving}, this);
        if (!chosen) return std::nullopt;
        return std::make_pair(chosen->Mode, chosen->Saving);
    };
    ShowLampMode();
    UpdateTempOnModeEnabled();
}

void TSetTempTimerPage::BuildSwitchOnPanel() {
    pnlTempOn = Named(new QGroupBox(U(" 临时开灯设置: ")), "pnlTempOn");
    auto* layout = new QGridLayout(pnlTempOn);
    layout->addWidget(new QLabel(U("开灯日期:")), 0, 0);
    dtpTempOnDate = Named(new QDateEdit, "dtpTempOnDate");
    dtpTempOnDate->setDisplayFormat("yyyy-MM-dd");
    dtpTempOnDate->setCalendarPopup(true);
    layout->addWidget(dtpTempOnDate, 0, 1);
    layout->addWidget(new QLabel(U("开灯时间:")), 0, 2);
    dtpTempOnTime = Named(new QTimeEdit, "dtpTempOnTime");
    dtpTempOnTime->setDisplayFormat("HH:mm");
    layout->addWidget(dtpTempOnTime, 0, 3);

    layout->addWidget(new QLabel(U("开回路(1-16):")), 1, 0);
    auto* loops = new QGridLayout;
    for (int n = 1; n <= kLoops; ++n) {
        auto* box = Named(new QCheckBox(QString::number(n)), QString("cbTempOn%1").arg(n));
        cbTempOn[static_cast<size_t>(n - 1)] = box;
        loops->addWidget(box, (n - 1) / 8, (n - 1) % 8);
    }
    layout->addLayout(loops, 1, 1, 1, 4);

    layout->addWidget(new QLabel(U("单灯控制模式:")), 2, 0);
    lblTempOnLampsMode = Named(new QLabel, "lblTempOnLampsMode");
    layout->addWidget(lblTempOnLampsMode, 2, 1);
    btnModifyLampsMode = Named(new QPushButton(U("更改...")), "btnModifyLampsMode");
    layout->addWidget(btnModifyLampsMode, 2, 2);
    layout->setColumnStretch(4, 1);
    pnlTempOn->hide();
}

void TSetTempTimerPage::ResetForFirstShow() {
    cbUseTempOn->setChecked(false);
    ShowSwitchOnAt(Now());
}

void TSetTempTimerPage::ShowSwitchOnAt(TDateTime moment) {
    const QDateTime at = ToQDateTime(moment);
    ShowMoment(dtpTempOnDate, at);
    ShowMoment(dtpTempOnTime, QDateTime(at.date(), QTime(at.time().hour(), at.time().minute())));
}

std::uint16_t TSetTempTimerPage::TickedLoops() const {
    std::uint16_t loops = 0;
    for (int n = 1; n <= kLoops; ++n)
        if (cbTempOn[static_cast<size_t>(n - 1)]->isChecked())
            loops |= static_cast<std::uint16_t>(1u << (n - 1));
    return loops;
}

void TSetTempTimerPage::UpdateTempOnModeEnabled() {
    const bool enabled = (TickedLoops() & CurrentStreetLampLoops()) != 0;
    lblTempOnLampsMode->setEnabled(enabled);
    btnModifyLampsMode->setEnabled(enabled);
}

void TSetTempTimerPage::ShowLampMode() {
    lblTempOnLampsMode->setText(Q(LampModeText(TempOnLampMode_, TempOnSaving_)));
}

void TSetTempTimerPage::OnModifyLampsMode() {
    if (!ChooseLampMode_) return;
    const auto chosen = ChooseLampMode_(CurrentStation(), TempOnLampMode_, TempOnSaving_);
    if (!chosen) return;
    TempOnLampMode_ = chosen->first;
    TempOnSaving_ = chosen->second;
    ShowLampMode();
}

void TSetTempTimerPage::SendTempOn(TRtu6& rtu) {
    TTempOnInput input;
    input.Use = cbUseTempOn->isChecked();
    input.Date = FromQDateTime(QDateTime(dtpTempOnDate->date(), QTime(0, 0)));
    input.Time = FromQDateTime(QDateTime(QDate(2000, 1, 1), dtpTempOnTime->time()));
    input.Loops = TickedLoops();
    input.LampsMode = TempOnLampMode_;
    input.Saving = TempOnSaving_;
    const TTempTheme record = TempSwitchOnRecord(input, CurrentStreetLampLoops());
    RaiseIf(record.OnUsed && record.Loops == 0, "开灯回路设置错误.");
    if (record.OnUsed && ScheduleDate(record.OnDateTime) < ScheduleDate(Now()) &&
        !Confirm("将写入过期的临时开关灯指令, 确认吗?"))
        return;
    rtu.SendTempTimer(record);
}

// The switch-on part of the temporary on/off as read; its switch-off part is not shown.
void TSetTempTimerPage::ShowTempOnOff() {
    const std::optional<TTempTheme> record =
        CurrentTimeTable().TemporaryOnOff().ToTempTheme(CurrentStreetLampLoops());
    if (!record) return;
    cbUseTempOn->setChecked(record->OnUsed);
    if (record->OnUsed) {
        ShowSwitchOnAt(record->OnDateTime);
    } else {
        // No switch-on pending: the controller holds no moment for it.
        ShowBlank(dtpTempOnDate);
        ShowBlank(dtpTempOnTime);
    }
    for (int n = 1; n <= kLoops; ++n)
        cbTempOn[static_cast<size_t>(n - 1)]->setChecked((record->Loops >> (n - 1)) & 1u);
    const bool known = record->LampsMode >= 1 && record->LampsMode <= kLastLampMode;
    TempOnLampMode_ = known ? record->LampsMode : 1;
    TempOnSaving_ = record->Saving;
    ShowLampMode();
    UpdateTempOnModeEnabled();
}
