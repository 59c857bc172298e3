/*
 * Builds the controller settings page: the controller parameters with their two loop masks on the
 * left, and the alarm, restart and current-transformer groups on the right. Read buttons request
 * one item. The constructor's SetReplyDisplay table sends each reply item to the routine that
 * fills its fields from CurrentParameters(). Write buttons call the Send methods, which gather the
 * fields. ParametersOfPage also takes in the restart flag and the alarm settings, so a
 * whole-parameters write is refused when either of those groups is. ResetForFirstShow leaves most
 * combos without a row, so a write is refused until the user picks one or a reply fills it.
 */
#include "ui/AdminToolsNewPage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/UserDialogs.h"
#include "app/SystemInit.h"
#include "protocol/Catalogue.h"
#include "session/ParameterInput.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "ui/PageWidgets.h"
#include "ui/UiText.h"

namespace {

// In the light control byte, bit 7 marks automatic light switching and the low seven bits hold the
// lux level. For example, 0x96 shows as automatic with level 0x16 = 22.
constexpr std::uint8_t kLightMeterOn = 0x80, kLuxMask = 0x7F;
// These are the rows of the light meter combo, not bit values.
constexpr int kLightMeterUnused = 0, kLightMeterAutomatic = 1;

}  // namespace

TAdminToolsNewPage::TAdminToolsNewPage(QWidget* parent)
    : TRtuPage("tsAdminToolsNew", "控制器设置", parent) {
    auto* right = new QVBoxLayout;
    right->addWidget(BuildWarningGroup());
    right->addWidget(BuildRestartGroup());
    // Beside the parameters rather than below them: the page fits a laptop's screen.
    right->addWidget(BuildCurrentInUseGroup());
    right->addStretch();
    auto* layout = new QHBoxLayout(Body());
    layout->addWidget(BuildParametersGroup(), 1);
    layout->addLayout(right);

    // Each entry pairs a reply item with the routine that shows it.
    SetReplyDisplay({
        {Item::LightMeterControl, [this] { ShowLightControl(); }},
        {Item::CenterPhoneNumber,
         [this] { edtCenterPhoneNumberNew->setText(Q(CurrentParameters().CenterPhoneNumber)); }},
        {Item::CenterAddress,
         [this] {
             // The centre address is shown as the hex text of one byte, the same form the address
             // field is parsed back from.
             edtCenterAddressNew->setText(Q(
                 BytesToHexText(TBytes(1, static_cast<char>(CurrentParameters().CenterAddress)))));
         }},
        {Item::RouteAddressMap,
         [this] {
             edtRouteAddressMapNew->setText(
                 Q(BytesToHexText(CurrentParameters().RouteAddressMap, false)));
         }},
        {Item::WarningMode,
         [this] {
             // Any non-zero warning mode shows as the second row, "主动方式".
             cmbWarningModeNew->setCurrentIndex(CurrentParameters().WarningMode == 0 ? 0 : 1);
         }},
        {Item::LoopsInUse, [this] { InUse_->SetMask(CurrentParameters().LoopsInUse); }},
        {Item::LoopsIsStreetLamp, [this] { StreetLamps_->SetMask(CurrentParameters().LcuLoops); }},
        {Item::KeepLcuStatusFlag,
         [this] {
             // Any non-zero flag shows as "允许".
             cmbKeepLCUStatusFlagNew->setCurrentIndex(
                 CurrentParameters().KeepLcuStatusFlag == 0 ? 0 : 1);
         }},
        {Item::AutoSaveInterval,
         [this] {
             const int minutes = CurrentParameters().AutoSaveInterval;
             // The row is the last table entry equal to the reply's minutes. A value not in
             // kAutoSaveMinutes leaves the combo with no row, so a later parameters write is
             // refused until one is chosen.
             int index = -1;
             for (size_t k = 0; k < kAutoSaveMinutes.size(); ++k)
                 if (kAutoSaveMinutes[k] == minutes) index = static_cast<int>(k);
             cmbStatusListFlagNew->setCurrentIndex(index);
         }},
        {Item::WarningParameters, [this] { ShowWarningParameters(); }},
        {Item::RestartPowerFlag, [this] { ShowRestartPowerFlag(); }},
        {Item::CurrentInUse, [this] { CurrentInUse_->SetMask(CurrentParameters().CurrentInUse); }},
    });
}

TAdminToolsNewPage::~TAdminToolsNewPage() = default;

// --- Controller parameters ---------------------------------------------------------------

QGroupBox* TAdminToolsNewPage::BuildParametersGroup() {
    auto* group = Named(new QGroupBox(" 控制器参数 ", this), "gbAdminToolsNew");
    cmbWarningModeNew = NamedCombo(group, "cmbWarningModeNew", {"被动方式", "主动方式"});
    cmbKeepLCUStatusFlagNew = NamedCombo(group, "cmbKeepLCUStatusFlagNew", {"禁止", "允许"});
    cmbLightMeterControlByteNew =
        NamedCombo(group, "cmbLightMeterControlByteNew", {"禁止使用光照计", "自动开关灯照度"});
    edtLightMeterControlByteNew = Named(new QLineEdit(group), "edtLightMeterControlByteNew");
    edtLightMeterControlByteNew->setMaximumWidth(fontMetrics().horizontalAdvance("0000") * 2);
    connect(cmbLightMeterControlByteNew, &QComboBox::currentIndexChanged, this,
            [this] { UpdateLightMeterField(); });
    edtCenterPhoneNumberNew = Named(new QLineEdit(group), "edtCenterPhoneNumberNew");
    edtCenterAddressNew = Named(new QLineEdit("0", group), "edtCenterAddressNew");
    edtRouteAddressMapNew = Named(new QLineEdit(group), "edtRouteAddressMapNew");
    // Filled with the window's other lists.
    cmbStatusListFlagNew = NamedCombo(group, "cmbStatusListFlagNew");

    auto* fields = new QFormLayout;
    fields->addRow("报警方式:", Row({cmbWarningModeNew}));
    fields->addRow("重发单灯命令:", Row({cmbKeepLCUStatusFlagNew}));
    fields->addRow("自动保存数据时间间隔:", Row({cmbStatusListFlagNew}));
    fields->addRow("光照计设置:", Row({cmbLightMeterControlByteNew, edtLightMeterControlByteNew}));
    fields->addRow("控制方SIM卡号:", edtCenterPhoneNumberNew);
    fields->addRow("控制方地址码(Hex):", edtCenterAddressNew);
    fields->addRow("路由地址表(Hex):", edtRouteAddressMapNew);

    auto* buttons = ReadWriteRow(
        group, ReadAndWrite("btnReceiveParametersNew", Item::AdvancedOptions,
                            "btnSendParametersNew", &TAdminToolsNewPage::SendParameters));
    // The batch write gets none, and sends nothing, when the user declines the empty-loops
    // question. A refused field raises instead.
    buttons->addWidget(FleetButton(group, "btnSendParametersToAllNew", "批量写入...",
                                   "写入控制器参数", [this]() -> std::optional<TFleetCommand> {
                                       const auto options = ParametersOfPage();
                                       if (!options) return std::nullopt;
                                       return FleetWrite("params", options->Encode());
                                   }));

    auto* layout = new QVBoxLayout(group);
    layout->addLayout(fields);
    layout->addWidget(BuildLoopRows(group));
    layout->addStretch();
    layout->addLayout(buttons);
    return group;
}

QWidget* TAdminToolsNewPage::BuildLoopRows(QWidget* parent) {
    auto* rows = new QWidget(parent);
    InUse_ = std::make_unique<TLoopBoxes>(rows, "cbInUse", "New");
    // The used loops start with every bit of the mask set; the street-lamp loops keep TLoopBoxes'
    // own start.
    InUse_->SetMask(0xFFFF);
    StreetLamps_ = std::make_unique<TLoopBoxes>(rows, "cbIsStreetLamp", "New");

    auto* layout = new QGridLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("使用回路:", rows), 0, 0, Qt::AlignTop);
    layout->addWidget(InUse_->Panel(), 0, 1);
    layout->addWidget(new QLabel("单灯回路:", rows), 1, 0, Qt::AlignTop);
    layout->addWidget(StreetLamps_->Panel(), 1, 1);
    return rows;
}

QGroupBox* TAdminToolsNewPage::BuildCurrentInUseGroup() {
    auto* group = new QGroupBox("电压型互感器回路:", this);
    CurrentInUse_ = std::make_unique<TLoopBoxes>(group, "cbInCur", "New");
    auto* buttons = new QVBoxLayout;
    AddButtons(buttons, group,
               ReadAndWrite("btnReceiveCurrentInUse", Item::CurrentInUse, "btnSendCurrentInUse",
                            &TAdminToolsNewPage::SendCurrentInUse));
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(CurrentInUse_->Panel(), 1);
    layout->addLayout(buttons);
    return group;
}

void TAdminToolsNewPage::ResetForFirstShow() {
    // No row in these combos makes ParametersOfPage refuse a write until the user or a reply picks
    // one.
    for (QComboBox* combo :
         {cmbWarningModeNew, cmbKeepLCUStatusFlagNew, cmbLightMeterControlByteNew,
          cmbStatusListFlagNew, cmbAutoReportWarningsTime})
        combo->setCurrentIndex(-1);
    cmbAutoReportWarningsType->setCurrentIndex(0);
    for (QCheckBox* box : {cbOverVoltage, cbLowVoltage, cbAutoReportWarnings})
        box->setChecked(false);
    // The restart group starts disabled, with the first loop (5) preselected for when a mode is
    // chosen.
    RestartModes_[TRtu6RestartPowerFlag::kDisabled]->setChecked(true);
    RestartLoops_[0]->setChecked(true);
    // Visibility is refreshed explicitly because setChecked and setCurrentIndex emit nothing when
    // the value does not change.
    UpdateLightMeterField();
    UpdateAlarmPanels();
    UpdateReportPanels();
    UpdateRestartLoopPanel();
}

void TAdminToolsNewPage::SendParameters(TRtu6& rtu) {
    // None here means only that the user declined the empty-loops question; refused fields raise
    // instead.
    if (const std::optional<TRtu6AdvancedOptions> options = ParametersOfPage())
        rtu.SendAdvancedOptions(*options);
}

std::optional<TRtu6AdvancedOptions> TAdminToolsNewPage::ParametersOfPage() {
    // This message is shown both for a missing resend choice and for a missing autosave interval.
    RaiseIf(cmbKeepLCUStatusFlagNew->currentIndex() < 0 || cmbStatusListFlagNew->currentIndex() < 0,
            "请指定是否需要重发单灯控制命令.");
    RaiseIf(cmbWarningModeNew->currentIndex() < 0, "请指定报警方式.");
    RaiseIf(cmbLightMeterControlByteNew->currentIndex() < 0, "请指定是否需要使用光照控制.");
    TRtu6AdvancedOptions options;
    options.LoopsInUse = InUse_->Mask();
    // An empty used-loop mask is written only after the user confirms it; declining ends the write
    // with none.
    if (options.LoopsInUse == 0 && !Confirm("\"使用回路\"为空值, 确认吗?")) return std::nullopt;
    options.LcuLoops = StreetLamps_->Mask();

    // A single digit is completed in the field itself, so the user sees what is written.
    if (edtCenterAddressNew->text().size() == 1)
        edtCenterAddressNew->setText("0" + edtCenterAddressNew->text());
    std::string address = S(edtCenterAddressNew->text());
    TFieldFocus addressFocus(edtCenterAddressNew);
    options.CenterAddress = CenterAddressOfText(address, &addressFocus);
    std::string route = S(edtRouteAddressMapNew->text());
    TFieldFocus routeFocus(edtRouteAddressMapNew);
    // The field is rewritten with `route` after parsing, so any change RouteTableOfText makes to
    // that string is what the user then sees.
    options.RouteAddressMap = RouteTableOfText(route, &routeFocus);
    edtRouteAddressMapNew->setText(Q(route));

    // The lux text is passed together with whether the automatic row is chosen, and the result is
    // stored as the one light control byte.
    options.LightControl =
        LightControlOfText(cmbLightMeterControlByteNew->currentIndex() == kLightMeterAutomatic,
                           S(edtLightMeterControlByteNew->text()));
    options.CenterPhoneNumber = CenterPhoneOfText(S(edtCenterPhoneNumberNew->text()));
    // Both groups on the right are checked here too, so a refused restart or alarm field stops the
    // whole parameters write.
    options.RestartPowerFlag = RestartPowerFlagOfPage();
    options.WarningParameters = WarningParametersOfPage();
    // Row 0 "禁止" and row 1 "允许" are written as flag values 0 and 1.
    options.KeepLcuStatusFlag = static_cast<std::uint8_t>(cmbKeepLCUStatusFlagNew->currentIndex());
    // The chosen row indexes kAutoSaveMinutes; the minutes are written, not the row.
    options.AutoSaveInterval =
        static_cast<std::uint8_t>(kAutoSaveMinutes[cmbStatusListFlagNew->currentIndex()]);
    options.WarningMode = cmbWarningModeNew->currentIndex();
    return options;
}

void TAdminToolsNewPage::SendCurrentInUse(TRtu6& rtu) {
    const std::uint16_t mask = CurrentInUse_->Mask();
    // An empty transformer-loop mask is written only after confirmation.
    if (mask == 0 && !Confirm("\"电压型电流互感器使用回路\"为空值, 确认吗?")) return;
    rtu.SendCurrentInUse(mask);
}

void TAdminToolsNewPage::UpdateLightMeterField() {
    // The lux field is shown only for the automatic row; with the meter unused, its text plays no
    // part in what is shown.
    edtLightMeterControlByteNew->setVisible(cmbLightMeterControlByteNew->currentIndex() ==
                                            kLightMeterAutomatic);
}

void TAdminToolsNewPage::ShowLightControl() {
    const std::uint8_t control = CurrentParameters().LightControl;
    const bool automatic = (control & kLightMeterOn) != 0;
    cmbLightMeterControlByteNew->setCurrentIndex(automatic ? kLightMeterAutomatic
                                                           : kLightMeterUnused);
    // The field gets the low seven bits only when bit 7 is set. Otherwise it gets 0, whatever the
    // low bits hold.
    edtLightMeterControlByteNew->setText(QString::number(automatic ? control & kLuxMask : 0));
}
