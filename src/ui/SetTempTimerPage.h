#pragma once
// Page "临开设置": the temporary switch-on, a one-off order to switch chosen loops on at a
// date and time, in a lamp mode when street-lamp loops are among them.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "ui/RtuPage.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class TLoopBoxes;
class TStation;

// The lamp-mode picker: the station, the mode and the saving flag in; the chosen mode and
// flag out, nullopt when cancelled.
using TChooseLampMode =
    std::function<std::optional<std::pair<int, bool>>(TStation*, int mode, bool saving)>;

class TSetTempTimerPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TSetTempTimerPage(QWidget* parent = nullptr);
    ~TSetTempTimerPage() override;

    void SetChooseLampMode(TChooseLampMode choose) { ChooseLampMode_ = std::move(choose); }
    // The lamp-mode controls are usable exactly when a ticked loop is a street-lamp loop.
    void UpdateTempOnModeEnabled();
    int TempOnLampMode() const { return TempOnLampMode_; }
    bool TempOnSaving() const { return TempOnSaving_; }
    void ResetForFirstShow() override;

private:
    void BuildSwitchOnPanel();
    void ShowLampMode();
    void OnModifyLampsMode();
    void SendTempOn(TRtu6& rtu);
    void ShowTempOnOff();
    // The switch-on fields at a moment, cut to minutes.
    void ShowSwitchOnAt(TDateTime moment);

    TChooseLampMode ChooseLampMode_;
    int TempOnLampMode_ = 1;
    bool TempOnSaving_ = false;

    QCheckBox* cbUseTempOn;
    QWidget* pnlTempOn;
    QDateEdit* dtpTempOnDate;
    QTimeEdit* dtpTempOnTime;
    std::unique_ptr<TLoopBoxes> TempOnLoops_;
    QLabel* lblTempOnLampsMode;
    QPushButton* btnModifyLampsMode;
};
