#pragma once
// The schedule of a street-lamp loop: its switch-on with the first lamp mode, up to five
// lamp-mode changes and its switch-off, one tab each. Works on a copy of the loop; OK hands
// the edited loop back when it passes the street-lamp check.

#include <QDialog>
#include <array>
#include <optional>

#include "schedules/Themes.h"
#include "ui/LampModeGroup.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QTimeEdit;
class TStation;

class TfrmChooseLampsMode : public QDialog {
    Q_OBJECT
public:
    // The station (may be none) gives the custom modes; it must outlive the dialog.
    TfrmChooseLampsMode(const TOnOffInfo& loop, TStation* station, QWidget* parent = nullptr);

    // Modal; the edited loop (IsStreetLamp true; cleared when it is not switched on),
    // nullopt when cancelled.
    static std::optional<TOnOffInfo> Execute(const TOnOffInfo& loop, TStation* station,
                                             QWidget* parent = nullptr);
    // Valid once the dialog was accepted.
    const TOnOffInfo& Loop() const { return Loop_; }

    // The mask editor in choose mode unless replaced (tests).
    void SetCustomModeChooser(TCustomModeChooser chooser) {
        ChooseCustomMode_ = std::move(chooser);
    }

private:
    // Steps: 0 switch-on, 1..5 the changes, 6 the switch-off.
    static constexpr int kOffStep = 6;
    struct TStepTimes {
        QButtonGroup* Modes = nullptr;  // buttons by time mode
        QTimeEdit* Fixed = nullptr;
        QTimeEdit* Relative = nullptr;  // changes only
        QLabel* ModeLabel = nullptr;    // none for the switch-off
    };

    void BuildLayout();
    QWidget* BuildSwitchPage(int step);
    QWidget* BuildChangePage(int step);
    QWidget* FinishPage(int step, QGroupBox* times, bool withMode);
    QGroupBox* BuildModeBox(int step, QWidget* parent);
    TOnceOnOffInfo& Entry(int step) { return Loop_.Entry(step == kOffStep ? 1 : step + 1); }
    int& ModeOf(int step);
    TDateTime& TimeOf(int step);
    int CurrentStep() const;

    void ShowTimes(int step);
    void ShowTimeButtons(int step);
    void TimeModeClicked(int step, int mode);
    void FieldChanged(int step, QTimeEdit* field);
    void TabChanged();
    void UsedChanged();
    void ShowLampMode();
    void LampModePressed(int number);
    void SavingChanged(bool saving);
    void RebuildTabs();
    void RefreshDescription();
    void OnOk();

    TOnOffInfo Loop_;
    TStation* Station_;
    TCustomModeChooser ChooseCustomMode_;
    std::array<TStepTimes, kOffStep + 1> Steps_{};
    QTabBar* tcSteps;
    QLabel* lblUsed;
    QRadioButton* rbYes;
    QRadioButton* rbNo;
    QStackedWidget* nbSteps;
    TLampModeGroup* grpLampsMode;
    QLabel* lblDescription;
};
