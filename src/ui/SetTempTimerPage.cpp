/*
 * Builds the temporary switch-on page and moves its one record between the controller and the
 * form. The constructor lays out the use box and the read/write buttons, then the panel from
 * BuildSwitchOnPanel, whose visibility follows the use box. A reply fills the form through
 * ShowTempOnOff. A write goes through SendTempOn, which packs the form into a TTempOnInput and
 * lets TempSwitchOnRecord turn it into the record that is sent. The lamp mode and saving flag are
 * kept in two fields, not in widgets, and after their defaults they change only through the picker
 * in ChooseLampMode_ or through a reply.
 */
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
#include "protocol/Catalogue.h"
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

// Turns the UTF-8 literals of this file, whose captions are Chinese, into QStrings.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

TSetTempTimerPage::TSetTempTimerPage(QWidget* parent)
    : TRtuPage("tsSetTempTimer", "临开设置", parent) {
    auto* layout = new QVBoxLayout(Body());
    auto* top = new QHBoxLayout;
    cbUseTempOn = Named(new QCheckBox(U("临时开灯"), Body()), "cbUseTempOn");
    top->addWidget(cbUseTempOn);
    top->addStretch(1);
    // Pairs a read button for Item::TempTimer with a write button bound to SendTempOn.
    AddButtons(top, Body(),
               ReadAndWrite("btnReceiveTempTimer", Item::TempTimer, "btnSendTempTimer",
                            &TSetTempTimerPage::SendTempOn));
    layout->addLayout(top);
    BuildSwitchOnPanel();
    layout->addWidget(pnlTempOn);
    layout->addStretch(1);

    // The panel is hidden when it is built, so from then on it is shown exactly while the use box
    // is ticked.
    connect(cbUseTempOn, &QCheckBox::toggled, pnlTempOn, &QWidget::setVisible);
    // A switch-on asked for where none was pending starts from now, not from blank fields.
    connect(cbUseTempOn, &QCheckBox::toggled, this, [this](bool on) {
        if (on && (IsBlank(dtpTempOnDate) || IsBlank(dtpTempOnTime))) ShowSwitchOnAt(Now());
    });
    // A click can add or remove the only ticked street-lamp loop, so the lamp-mode controls are
    // checked again on each click.
    for (QCheckBox* box : TempOnLoops_->Boxes())
        connect(box, &QCheckBox::clicked, this,
                [this] { RunGuarded([this] { UpdateTempOnModeEnabled(); }); });
    connect(btnModifyLampsMode, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnModifyLampsMode(); }); });

    // Either reply redraws the whole form from the current time table through ShowTempOnOff.
    SetReplyDisplay({
        {Item::AllPlans, [this] { ShowTempOnOff(); }},
        {Item::TempTimer, [this] { ShowTempOnOff(); }},
    });
    // The default picker is the TfrmChooseMode dialog, opened at the current mode and flag.
    // SetChooseLampMode can replace it.
    ChooseLampMode_ = [this](TStation* station, int mode,
                             bool saving) -> std::optional<std::pair<int, bool>> {
        const auto chosen = TfrmChooseMode::Execute(station, {mode, saving}, this);
        if (!chosen) return std::nullopt;
        return std::make_pair(chosen->Mode, chosen->Saving);
    };
    // Shows the default mode 1 without saving, and sets the mode controls' state from whatever
    // loops are ticked so far.
    ShowLampMode();
    UpdateTempOnModeEnabled();
}

TSetTempTimerPage::~TSetTempTimerPage() = default;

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
    // Loop boxes named from the prefix cbTempOn, eight to a row. Their mask is what SendTempOn
    // writes.
    TempOnLoops_ = std::make_unique<TLoopBoxes>(pnlTempOn, "cbTempOn", "",
                                                TLoopBoxesShape{.PerRow = 8, .Close = false});
    layout->addWidget(TempOnLoops_->Panel(), 1, 1, 1, 4);

    layout->addWidget(new QLabel(U("单灯控制模式:")), 2, 0);
    lblTempOnLampsMode = Named(new QLabel, "lblTempOnLampsMode");
    layout->addWidget(lblTempOnLampsMode, 2, 1);
    btnModifyLampsMode = Named(new QPushButton(U("更改...")), "btnModifyLampsMode");
    layout->addWidget(btnModifyLampsMode, 2, 2);
    layout->setColumnStretch(4, 1);
    // Stays hidden until the use box is toggled on.
    pnlTempOn->hide();
}

void TSetTempTimerPage::ResetForFirstShow() {
    cbUseTempOn->setChecked(false);
    // The fields start at the present moment even though the use box is cleared, so ticking it
    // later offers now and not blank fields.
    ShowSwitchOnAt(Now());
}

void TSetTempTimerPage::ShowSwitchOnAt(TDateTime moment) {
    const QDateTime at = ToQDateTime(moment);
    ShowMoment(dtpTempOnDate, at);
    // The seconds are dropped from the value as well as from the display. For example, 21:47:35
    // shows and is later sent as 21:47, because SendTempOn reads time().
    ShowMoment(dtpTempOnTime, QDateTime(at.date(), QTime(at.time().hour(), at.time().minute())));
}

void TSetTempTimerPage::UpdateTempOnModeEnabled() {
    // Compares the mask of ticked loops with the station's street-lamp loops. Any shared bit
    // enables the controls, and no shared bit disables them.
    const bool enabled = (TempOnLoops_->Mask() & CurrentStreetLampLoops()) != 0;
    lblTempOnLampsMode->setEnabled(enabled);
    btnModifyLampsMode->setEnabled(enabled);
}

void TSetTempTimerPage::ShowLampMode() {
    lblTempOnLampsMode->setText(Q(LampModeText(TempOnLampMode_, TempOnSaving_)));
}

void TSetTempTimerPage::OnModifyLampsMode() {
    // Without a picker, or when it is cancelled, the stored mode and flag stay unchanged.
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
    // Date and time are sent as separate TDateTime values: the date at midnight, and the clock
    // time joined to one constant day, so only the clock part differs between writes.
    input.Date = FromQDateTime(QDateTime(dtpTempOnDate->date(), QTime(0, 0)));
    input.Time = FromQDateTime(QDateTime(QDate(2000, 1, 1), dtpTempOnTime->time()));
    input.Loops = TempOnLoops_->Mask();
    input.LampsMode = TempOnLampMode_;
    input.Saving = TempOnSaving_;
    const TTempTheme record = TempSwitchOnRecord(input, CurrentStreetLampLoops());
    // The built record is checked, not the input: a used switch-on left with no loops raises this
    // message, and raising ends the write before anything is sent.
    RaiseIf(record.OnUsed && record.Loops == 0, "开灯回路设置错误.");
    // Compares the schedule dates of both sides, not the exact moments. A used switch-on dated
    // earlier asks first, and a "no" sends nothing.
    if (record.OnUsed && ScheduleDate(record.OnDateTime) < ScheduleDate(Now()) &&
        !Confirm("将写入过期的临时开关灯指令, 确认吗?"))
        return;
    rtu.SendTempTimer(record);
}

// The switch-on part of the temporary on/off as read; its switch-off part is not shown.
void TSetTempTimerPage::ShowTempOnOff() {
    const std::optional<TTempTheme> record =
        CurrentTimeTable().TemporaryOnOff().ToTempTheme(CurrentStreetLampLoops());
    // If ToTempTheme returns nothing, the form stays as it was.
    if (!record) return;
    cbUseTempOn->setChecked(record->OnUsed);
    if (record->OnUsed) {
        ShowSwitchOnAt(record->OnDateTime);
    } else {
        // No switch-on pending: the controller holds no moment for it.
        ShowBlank(dtpTempOnDate);
        ShowBlank(dtpTempOnTime);
    }
    TempOnLoops_->SetMask(record->Loops);
    // A mode outside 1..kLastLampMode falls back to 1 (for example, a read of 0 shows mode 1). The
    // saving flag is taken as read.
    const bool known = record->LampsMode >= 1 && record->LampsMode <= kLastLampMode;
    TempOnLampMode_ = known ? record->LampsMode : 1;
    TempOnSaving_ = record->Saving;
    ShowLampMode();
    // SetMask is not a click, so the mode controls are updated here explicitly.
    UpdateTempOnModeEnabled();
}
