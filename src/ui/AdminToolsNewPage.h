#pragma once
// Page "控制器设置": the controller's own settings (item 119: loops, repetition, saving
// interval, alarm mode, centre address and route, light meter, centre SIM number) and the
// settings also written alone: alarms (183), power restart (184), voltage-transformer loops
// (186) and the current drop rate (187).

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "ui/RtuPage.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TLoopBoxes;
class TRtu6AdvancedOptions;
class TRtu6RestartPowerFlag;
class TRtu6WarningParameters;

class TAdminToolsNewPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TAdminToolsNewPage(QWidget* parent = nullptr);
    ~TAdminToolsNewPage() override;

    void ResetForFirstShow() override;

private:
    // Layout.
    QGroupBox* BuildParametersGroup();
    QWidget* BuildLoopRows(QWidget* parent);
    QGroupBox* BuildCurrentInUseGroup();
    QGroupBox* BuildWarningGroup();
    QWidget* BuildAlarmKinds(QWidget* parent);
    QWidget* BuildReportPanel(QWidget* parent);
    QGroupBox* BuildCurrentDropGroup(QWidget* parent);
    QGroupBox* BuildRestartGroup();

    // Commands.
    void SendParameters(TRtu6& rtu);
    // The page's controller parameters after its checks; nullopt when the user declined.
    std::optional<TRtu6AdvancedOptions> ParametersOfPage();
    TRtu6WarningParameters WarningParametersOfPage() const;
    TRtu6RestartPowerFlag RestartPowerFlagOfPage() const;
    void SendCurrentInUse(TRtu6& rtu);
    void SendCurrentDropRate(TRtu6& rtu);
    void SendWarningParameters(TRtu6& rtu);
    void SendRestartPowerFlag(TRtu6& rtu);

    // Visibility rules.
    void UpdateLightMeterField();
    void UpdateAlarmPanels();
    void UpdateReportPanels();
    void UpdateRestartLoopPanel();

    // Reply display.
    void ShowLightControl();
    void ShowWarningParameters();
    void ShowReportSettings(const TRtu6WarningParameters& parameters);
    void ShowRestartPowerFlag();

    QComboBox* cmbWarningModeNew;
    std::unique_ptr<TLoopBoxes> InUse_, StreetLamps_, CurrentInUse_;
    QComboBox* cmbKeepLCUStatusFlagNew;
    QComboBox* cmbLightMeterControlByteNew;
    QLineEdit* edtLightMeterControlByteNew;
    QLineEdit* edtCenterPhoneNumberNew;
    QLineEdit* edtCenterAddressNew;
    QLineEdit* edtRouteAddressMapNew;
    QComboBox* cmbStatusListFlagNew;

    // Alarm settings: the boxes of alarm kinds 2..8 in kind order.
    std::array<QCheckBox*, 7> AlarmBoxes_{};
    QCheckBox* cbGuardLine;
    QCheckBox* cbLowVoltage;
    QCheckBox* cbOverVoltage;
    QWidget* pnlOverVoltage;
    QLineEdit* edtOverVoltageValue;
    QWidget* pnlLowVoltage;
    QLineEdit* edtLowVoltageValue;
    QGroupBox* gbICurrentPValue;
    QLineEdit* edtICurrentPValue;
    QCheckBox* cbAutoLogWarnings;
    QCheckBox* cbAutoReportWarnings;
    QWidget* pnlAutoReportWarnings;
    QComboBox* cmbAutoReportWarningsType;
    QWidget* pnlAutoReportWarningsTime;
    QLabel* ReportTimeHead_;
    QLineEdit* edtAutoReportWarningsTime;
    QLabel* ReportTimeTail_;
    QWidget* pnlAutoReportWarningsTime1;
    QComboBox* cmbAutoReportWarningsTime;

    // Power restart.
    std::vector<QRadioButton*> RestartModes_;  // by mode
    QButtonGroup* RestartModeGroup_;
    QWidget* pnlRestartPowerLoop;
    std::vector<QRadioButton*> RestartLoops_;  // from the first restart loop
    QButtonGroup* RestartLoopGroup_;
};
