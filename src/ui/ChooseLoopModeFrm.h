#pragma once
// The on/off pairs of a normal loop: one tab per pair, up to six, each switched on and off at
// sunset, sunrise, a fixed time or a time relative to the sun or the previous action.
// Works on a copy of the loop; OK hands the edited loop back when it passes the loop check.

#include <QDialog>
#include <array>
#include <optional>

#include "schedules/Themes.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabBar;
class QTimeEdit;
class QWidget;

class TfrmChooseLoopMode : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseLoopMode(const TOnOffInfo& loop, QWidget* parent = nullptr);

    // Modal; the edited loop (IsStreetLamp false; cleared when the first pair is not used),
    // nullopt when cancelled.
    static std::optional<TOnOffInfo> Execute(const TOnOffInfo& loop, QWidget* parent = nullptr);
    // Valid once the dialog was accepted.
    const TOnOffInfo& Loop() const { return Loop_; }

private:
    // One side of a pair: the on time or the off time.
    struct TSide {
        bool On;
        QButtonGroup* Modes = nullptr;
        std::array<QTimeEdit*, kLastTimeMode + 1> Fields{};  // none for mode 0
    };

    void BuildLayout();
    QGroupBox* BuildSide(TSide& side, QLabel*& sunLabel);
    TOnceOnOffInfo& Pair() { return Loop_.Entry(CurrentPair()); }
    int CurrentPair() const;
    int& ModeOf(const TSide& side) { return side.On ? Pair().OnTimeMode : Pair().OffTimeMode; }
    TDateTime& TimeOf(const TSide& side) { return side.On ? Pair().OnTime : Pair().OffTime; }

    void TabChanged();
    void UsedChanged();
    void ShowSide(TSide& side);
    void ShowSideMode(TSide& side);
    void ModeClicked(TSide& side, int mode);
    void FieldChanged(TSide& side, int mode);
    void RebuildTabs();
    void RefreshDescription();
    void OnOk();

    TOnOffInfo Loop_;
    TSide OnSide_{true};
    TSide OffSide_{false};
    QTabBar* tcPairs;
    QLabel* lblUsed;
    QRadioButton* rbYes;
    QRadioButton* rbNo;
    QWidget* pnlTimes;
    QLabel* lblStdOnTime;
    QLabel* lblStdOffTime;
    QLabel* lblDescription;
};
