// The alarm settings (item 183), the current drop rate (187) and the power-restart setting
// (184) of page "控制器设置".

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/SystemInit.h"
#include "protocol/Catalogue.h"
#include "session/ParameterInput.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "ui/AdminToolsNewPage.h"
#include "ui/PageWidgets.h"
#include "ui/UiText.h"

namespace {

// The alarm kinds 2..8 of the alarm settings and their boxes.
struct TAlarmKindBox {
    const char* Name;
    const char* Caption;
};
constexpr TAlarmKindBox kAlarmKinds[] = {
    {"cbGuardLine", "线缆报警"},   {"cbSwitcherProblem", "控制错误"}, {"cbBrokenLight", "亮灯故障"},
    {"cbLowVoltage", "欠压"},      {"cbOverVoltage", "过压"},         {"cbLackOfPhase", "电压异常"},
    {"cbDoorIsOpened", "柜门打开"}};
constexpr int kFirstAlarmKind = 2;
constexpr int kWeekdayBits = 0x07, kSlotShift = 3, kSlotBits = 0x03;
constexpr int kFirstRestartLoop = 5, kRestartLoops = 4;

QLineEdit* ShortEdit(QWidget* parent, const char* name) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("0000") * 2);
    return edit;
}

// A panel of a caption, a field and a unit, hidden and shown as a whole.
QWidget* FieldPanel(const char* name, const QString& caption, QWidget* field, const QString& unit) {
    auto* panel = Row({new QLabel(caption), field, new QLabel(unit)});
    panel->setObjectName(name);
    return panel;
}

}  // namespace

// Builds the alarm settings group. The cable-alarm rate group and the report panel are nested
// inside it, so its read and write buttons sit below both.
QGroupBox* TAdminToolsNewPage::BuildWarningGroup() {
    auto* group = Named(new QGroupBox(" 报警参数设置: ", this), "gbWarningParameters");
    cbAutoLogWarnings = Named(new QCheckBox("记录报警数据", group), "cbAutoLogWarnings");
    cbAutoReportWarnings =
        Named(new QCheckBox("定时自动上报状态数据", group), "cbAutoReportWarnings");
    // Ticking or unticking automatic reports shows or hides the whole report panel through
    // UpdateReportPanels.
    connect(cbAutoReportWarnings, &QCheckBox::toggled, this, [this] { UpdateReportPanels(); });

    auto* buttons =
        ReadWriteRow(group, ReadAndWrite("btnReceiveWarningParameters", Item::WarningParameters,
                                         "btnSendWarningParameters",
                                         &TAdminToolsNewPage::SendWarningParameters));
    // The batch write encodes the record built from this page's fields. A refused field raises
    // inside WarningParametersOfPage, so this lambda itself never returns none.
    buttons->addWidget(FleetButton(group, "btnSendWarningParametersToAll", "批量写入...",
                                   "写入报警参数", [this]() -> std::optional<TFleetCommand> {
                                       return FleetWrite("alarms",
                                                         WarningParametersOfPage().Encode());
                                   }));

    auto* layout = new QFormLayout(group);
    layout->addRow("报警项目:", BuildAlarmKinds(group));
    // The current drop rate has its own item and buttons, but it sits here because
    // UpdateAlarmPanels shows it only while the cable alarm box is ticked.
    layout->addRow(BuildCurrentDropGroup(group));
    layout->addRow("选项设置:", cbAutoLogWarnings);
    layout->addRow("", cbAutoReportWarnings);
    layout->addRow("", BuildReportPanel(group));
    layout->addRow(buttons);
    return group;
}

// Lays the seven alarm boxes on a four-column grid (k / 4, k % 4): boxes 0..3 fill row 0, boxes
// 4..6 fill row 1, and the voltage limits take row 2.
QWidget* TAdminToolsNewPage::BuildAlarmKinds(QWidget* parent) {
    auto* kinds = new QWidget(parent);
    auto* grid = new QGridLayout(kinds);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);
    // The loop indexes kAlarmKinds by the positions of AlarmBoxes_, so the table needs at least as
    // many entries as AlarmBoxes_.
    for (size_t k = 0; k < AlarmBoxes_.size(); ++k) {
        AlarmBoxes_[k] = Named(new QCheckBox(kAlarmKinds[k].Caption, kinds), kAlarmKinds[k].Name);
        grid->addWidget(AlarmBoxes_[k], static_cast<int>(k) / 4, static_cast<int>(k) % 4);
    }
    // These three pointers are taken by position in kAlarmKinds (0 cable, 3 under-voltage, 4
    // over-voltage), so reordering that table changes which boxes drive the panels.
    cbGuardLine = AlarmBoxes_[0];
    cbLowVoltage = AlarmBoxes_[3];
    cbOverVoltage = AlarmBoxes_[4];
    // Only these three boxes have fields that hide with them, so only their toggles refresh the
    // panels.
    for (QCheckBox* box : {cbGuardLine, cbLowVoltage, cbOverVoltage})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateAlarmPanels(); });

    edtOverVoltageValue = ShortEdit(kinds, "edtOverVoltageValue");
    // The unit text carries the bounds that WarningParametersOfPage enforces on the same field, so
    // the caption and the check use the same constants.
    pnlOverVoltage = FieldPanel("pnlOverVoltage", "上限:", edtOverVoltageValue,
                                BoundsText("伏(", TRtu6WarningParameters::kMinOverVoltage, "~",
                                           TRtu6WarningParameters::kMaxOverVoltage, ")"));
    edtLowVoltageValue = ShortEdit(kinds, "edtLowVoltageValue");
    pnlLowVoltage = FieldPanel("pnlLowVoltage", "下限:", edtLowVoltageValue,
                               BoundsText("伏(", TRtu6WarningParameters::kMinLowVoltage, "~",
                                          TRtu6WarningParameters::kMaxLowVoltage, ")"));
    auto* limits = new QHBoxLayout;
    limits->addWidget(pnlOverVoltage);
    limits->addWidget(pnlLowVoltage);
    limits->addStretch();
    // Row 2 spans all four columns, below the two rows of boxes.
    grid->addLayout(limits, 2, 0, 1, 4);
    return kinds;
}

// Builds the rate field with its own read and write of item ICurrentP. SendCurrentDropRate reads
// the field only while the cable alarm is ticked.
QGroupBox* TAdminToolsNewPage::BuildCurrentDropGroup(QWidget* parent) {
    gbICurrentPValue = Named(new QGroupBox("电流下降率设置", parent), "gbICurrentPValue");
    edtICurrentPValue = ShortEdit(gbICurrentPValue, "edtICurrentPValue");
    auto* layout = new QHBoxLayout(gbICurrentPValue);
    layout->addWidget(new QLabel("变率:", gbICurrentPValue));
    layout->addWidget(edtICurrentPValue);
    layout->addWidget(new QLabel("%", gbICurrentPValue));
    layout->addStretch();
    AddButtons(layout, gbICurrentPValue,
               ReadAndWrite("btnReceiveICurrentP", Item::ICurrentP, "btnSendICurrentP",
                            &TAdminToolsNewPage::SendCurrentDropRate));
    return gbICurrentPValue;
}

// Builds the report panel. The period combo decides which of the two time rows show. Daily uses
// only the hour field; weekly uses the same field for the weekday plus the hour slot combo.
QWidget* TAdminToolsNewPage::BuildReportPanel(QWidget* parent) {
    pnlAutoReportWarnings = Named(new QWidget(parent), "pnlAutoReportWarnings");
    // Filled with the window's other lists.
    cmbAutoReportWarningsType = NamedCombo(pnlAutoReportWarnings, "cmbAutoReportWarningsType");
    // A change of period switches the time rows and relabels the time field through
    // UpdateReportPanels.
    connect(cmbAutoReportWarningsType, &QComboBox::currentIndexChanged, this,
            [this] { UpdateReportPanels(); });
    // The head and tail labels stay empty here and are set by UpdateReportPanels: "周" before a
    // weekday, or "在 … 时整上报" around an hour.
    ReportTimeHead_ = new QLabel(pnlAutoReportWarnings);
    edtAutoReportWarningsTime = ShortEdit(pnlAutoReportWarnings, "edtAutoReportWarningsTime");
    ReportTimeTail_ = new QLabel(pnlAutoReportWarnings);
    pnlAutoReportWarningsTime = Row({ReportTimeHead_, edtAutoReportWarningsTime, ReportTimeTail_});
    pnlAutoReportWarningsTime->setObjectName("pnlAutoReportWarningsTime");
    // The slot combo's row index is what is packed into bits 3..4 of a weekly report time, so its
    // four rows must keep this order.
    cmbAutoReportWarningsTime =
        NamedCombo(pnlAutoReportWarnings, "cmbAutoReportWarningsTime", {"0", "6", "12", "18"});
    pnlAutoReportWarningsTime1 =
        Row({new QLabel("在"), cmbAutoReportWarningsTime, new QLabel("时整上报")});
    pnlAutoReportWarningsTime1->setObjectName("pnlAutoReportWarningsTime1");

    auto* layout = new QGridLayout(pnlAutoReportWarnings);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("上报次数:", pnlAutoReportWarnings), 0, 0);
    layout->addWidget(cmbAutoReportWarningsType, 0, 1);
    layout->addWidget(pnlAutoReportWarningsTime, 1, 0, 1, 2);
    layout->addWidget(pnlAutoReportWarningsTime1, 1, 2);
    return pnlAutoReportWarnings;
}

// Builds the restart group. The mode radio ids are the controller's mode values, and the loop
// radio ids are the loop numbers 5..8, so checkedId() can be written out directly.
QGroupBox* TAdminToolsNewPage::BuildRestartGroup() {
    auto* group = Named(new QGroupBox(" 停电重启设置: ", this), "gbRestartPowerFlag");
    // The modes by their ids, which are the controller's.
    const TRadioGrid modes(group,
                           {{"rbRestartPowerDisabled", "禁止使用停电重启功能"},
                            {"rbRestartPowerAuto", "自动重启高压供电开关"},
                            {"rbRestartPowerMenual", "手动重启高压供电开关"}},
                           1);
    RestartModes_ = modes.Buttons;
    RestartModeGroup_ = modes.Group;
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(modes.Layout);
    // Any mode change re-decides whether the loop row shows.
    connect(RestartModeGroup_, &QButtonGroup::idToggled, this,
            [this] { UpdateRestartLoopPanel(); });

    // The loops by their ids, which are their numbers.
    pnlRestartPowerLoop = Named(new QWidget(group), "pnlRestartPowerLoop");
    std::vector<TRadioChoice> loopChoices;
    // For kFirstRestartLoop 5 and kRestartLoops 4, this yields the choices 第5路 to 第8路, with ids
    // 5..8.
    for (int loop = kFirstRestartLoop; loop < kFirstRestartLoop + kRestartLoops; ++loop)
        loopChoices.push_back(
            {QString("rbRestartPowerLoop%1").arg(loop), QString("第%1路").arg(loop)});
    const TRadioGrid loops(pnlRestartPowerLoop, loopChoices, kRestartLoops, kFirstRestartLoop);
    RestartLoops_ = loops.Buttons;
    RestartLoopGroup_ = loops.Group;
    auto* loopRow = new QHBoxLayout(pnlRestartPowerLoop);
    loopRow->setContentsMargins(0, 0, 0, 0);
    loopRow->addWidget(new QLabel("重启回路设置:", pnlRestartPowerLoop));
    loopRow->addLayout(loops.Layout);
    loopRow->addStretch();
    layout->addWidget(pnlRestartPowerLoop);

    layout->addLayout(ReadWriteRow(
        group, ReadAndWrite("btnReceiveRestartPowerFlag", Item::RestartPowerFlag,
                            "btnSendRestartPowerFlag", &TAdminToolsNewPage::SendRestartPowerFlag)));
    return group;
}

// --- Building the records ------------------------------------------------------------------

TRtu6WarningParameters TAdminToolsNewPage::WarningParametersOfPage() const {
    // Each voltage limit is set only while its box is ticked; an unticked limit is left at the
    // record's default. VoltageLimitOfText refuses a text outside its bounds with the given
    // message.
    TRtu6WarningParameters parameters;
    if (cbOverVoltage->isChecked())
        parameters.SetOverVoltage(VoltageLimitOfText(
            S(edtOverVoltageValue->text()), TRtu6WarningParameters::kMinOverVoltage,
            TRtu6WarningParameters::kMaxOverVoltage, "过压上限值错误."));
    if (cbLowVoltage->isChecked())
        parameters.SetLowVoltage(VoltageLimitOfText(
            S(edtLowVoltageValue->text()), TRtu6WarningParameters::kMinLowVoltage,
            TRtu6WarningParameters::kMaxLowVoltage, "欠压下限值错误."));
    // The report period comes from the combo's item data, not its row. The time is built from the
    // period, the typed text and the slot row, so the same text means an hour when daily and a
    // weekday when weekly.
    if (cbAutoReportWarnings->isChecked()) {
        // A combo with no current row gives -1, which is refused here rather than sent as a
        // period.
        RaiseIf(cmbAutoReportWarningsType->currentIndex() < 0, "数值错误.");
        const int period = cmbAutoReportWarningsType->currentData().toInt();
        parameters.SetReportPeriod(period);
        parameters.SetReportTime(ReportTimeOfText(period, S(edtAutoReportWarningsTime->text()),
                                                  cmbAutoReportWarningsTime->currentIndex()));
    }
    // Box k stands for alarm kind k + 2. With only 亮灯故障 (k = 2) and 柜门打开 (k = 6) ticked, the set
    // is {4, 8}.
    std::set<int> kinds;
    for (size_t k = 0; k < AlarmBoxes_.size(); ++k)
        if (AlarmBoxes_[k]->isChecked()) kinds.insert(kFirstAlarmKind + static_cast<int>(k));
    parameters.SetAlarmKinds(kinds);
    parameters.SetLogAlarms(cbAutoLogWarnings->isChecked());
    return parameters;
}

// A mode with no checked button (id -1) is refused. A loop is required and written only when the
// mode is not kDisabled.
TRtu6RestartPowerFlag TAdminToolsNewPage::RestartPowerFlagOfPage() const {
    const int mode = RestartModeGroup_->checkedId();
    RaiseIf(mode < 0, "请指定一种重启工作方式.");
    TRtu6RestartPowerFlag flag;
    flag.SetRestartMode(mode);
    if (mode != TRtu6RestartPowerFlag::kDisabled) {
        const int loop = RestartLoopGroup_->checkedId();
        RaiseIf(loop < 0, "请指定重启回路.");
        flag.SetRestartLoop(loop);
    }
    return flag;
}

void TAdminToolsNewPage::SendWarningParameters(TRtu6& rtu) {
    rtu.SendWarningParameters(WarningParametersOfPage());
}

void TAdminToolsNewPage::SendRestartPowerFlag(TRtu6& rtu) {
    rtu.SendRestartPowerFlag(RestartPowerFlagOfPage());
}

void TAdminToolsNewPage::SendCurrentDropRate(TRtu6& rtu) {
    // With the cable alarm unticked, a rate of 0 is sent and the field's text is not parsed at
    // all.
    rtu.SendICurrentP(cbGuardLine->isChecked() ? CurrentDropRateOfText(S(edtICurrentPValue->text()))
                                               : 0);
}

// --- Visibility rules -----------------------------------------------------------------------

void TAdminToolsNewPage::UpdateAlarmPanels() {
    pnlOverVoltage->setVisible(cbOverVoltage->isChecked());
    pnlLowVoltage->setVisible(cbLowVoltage->isChecked());
    gbICurrentPValue->setVisible(cbGuardLine->isChecked());
}

// Shows the report panel only while automatic reports are ticked. With no period row chosen, it
// returns before touching the time rows, leaving them as they were.
void TAdminToolsNewPage::UpdateReportPanels() {
    pnlAutoReportWarnings->setVisible(cbAutoReportWarnings->isChecked());
    const int period = cmbAutoReportWarningsType->currentData().toInt();
    if (cmbAutoReportWarningsType->currentIndex() < 0) return;
    const bool daily = period == TRtu6WarningParameters::kDaily;
    const bool weekly = period == TRtu6WarningParameters::kWeekly;
    // Periods other than daily and weekly hide both time rows.
    pnlAutoReportWarningsTime->setVisible(daily || weekly);
    pnlAutoReportWarningsTime1->setVisible(weekly);
    ReportTimeHead_->setText(weekly ? "上报时刻: 周" : "上报时刻: 在");
    ReportTimeTail_->setText(weekly ? "" : "时整上报");
}

void TAdminToolsNewPage::UpdateRestartLoopPanel() {
    // A restart mode id above 0 shows the loop row; no checked mode gives -1 and hides it.
    pnlRestartPowerLoop->setVisible(RestartModeGroup_->checkedId() > 0);
}

// --- Reply display -------------------------------------------------------------------------

void TAdminToolsNewPage::ShowWarningParameters() {
    // Fills the alarm group from the last reply. The boxes are ticked first because the voltage
    // fields below are filled only for the boxes the reply has just ticked.
    const TRtu6WarningParameters& parameters = CurrentParameters().WarningParameters;
    const std::set<int> kinds = parameters.AlarmSet();
    for (size_t k = 0; k < AlarmBoxes_.size(); ++k)
        AlarmBoxes_[k]->setChecked(kinds.count(kFirstAlarmKind + static_cast<int>(k)) > 0);
    if (cbOverVoltage->isChecked())
        edtOverVoltageValue->setText(QString::number(parameters.OverVoltage()));
    if (cbLowVoltage->isChecked())
        edtLowVoltageValue->setText(QString::number(parameters.LowVoltage()));
    cbAutoLogWarnings->setChecked(parameters.LogAlarms());
    ShowReportSettings(parameters);
    // Called here as well because toggled fires only on a change, so a reply that matches the
    // current ticks would otherwise leave the panels unrefreshed.
    UpdateAlarmPanels();
}

// Reflects the reply's report settings. A kNoReport period unticks the box and leaves the period
// and time fields untouched.
void TAdminToolsNewPage::ShowReportSettings(const TRtu6WarningParameters& parameters) {
    const int period = parameters.ReportPeriod();
    cbAutoReportWarnings->setChecked(period != TRtu6WarningParameters::kNoReport);
    if (period == TRtu6WarningParameters::kNoReport) return;
    // The period is shown by row period - 1, so row i of the period combo must hold period i + 1,
    // matching the item data read in WarningParametersOfPage.
    cmbAutoReportWarningsType->setCurrentIndex(period - 1);
    const int time = parameters.ReportTime();
    if (period == TRtu6WarningParameters::kDaily) {
        edtAutoReportWarningsTime->setText(QString::number(time));
    } else {
        // Weekly time 19 (binary 10011) shows weekday 19 & 7 = 3, and slot (19 >> 3) & 3 = 2,
        // which is the "12" row.
        edtAutoReportWarningsTime->setText(QString::number(time & kWeekdayBits));
        cmbAutoReportWarningsTime->setCurrentIndex((time >> kSlotShift) & kSlotBits);
    }
    UpdateReportPanels();
}

void TAdminToolsNewPage::ShowRestartPowerFlag() {
    const TRtu6RestartPowerFlag& flag = CurrentParameters().RestartPowerFlag;
    const int mode = flag.RestartMode();
    // The mode from the reply indexes the buttons directly, relying on the button ids being their
    // positions.
    RestartModes_[mode]->setChecked(true);
    const int loop = flag.RestartLoop();
    // A loop below 5 leaves the previously checked loop button as it was.
    if (mode != TRtu6RestartPowerFlag::kDisabled && loop >= kFirstRestartLoop)
        RestartLoops_[loop - kFirstRestartLoop]->setChecked(true);
    UpdateRestartLoopPanel();
}
