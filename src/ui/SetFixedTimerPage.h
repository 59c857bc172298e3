#pragma once
// Page "定开设置": the four plans the controller runs, one tab each, shown as a Gantt chart of
// tonight. Pointing at a loop shows its description, pressing it opens its schedule dialog;
// plans are saved and loaded by name and read from and written to the controller.

#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "fleet/FleetPlans.h"
#include "schedules/WorkingThemes.h"
#include "ui/RtuPage.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabBar;
class TStation;
class TThemeChartView;

enum class TThemeChoice { Load, Save };

// The dialogs the page opens; each answers nullopt when the user cancels.
struct TScheduleDialogs {
    std::function<std::optional<TOnOffInfo>(const TOnOffInfo&)> EditNormalLoop;
    std::function<std::optional<TOnOffInfo>(const TOnOffInfo&, TStation*)> EditStreetLampLoop;
    std::function<std::optional<std::string>(TThemeChoice, const std::string& preset)> ChooseTheme;
};

class TSetFixedTimerPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TSetFixedTimerPage(QWidget* parent = nullptr);

    void SetScheduleDialogs(TScheduleDialogs dialogs) { ScheduleDialogs_ = std::move(dialogs); }
    TWorkingThemes& Themes() { return Themes_; }
    int CurrentThemeId() const;
    std::optional<int> SelectedLoop() const { return SelectedLoop_; }
    // The four plans of the page for a job over many stations, after the page's own checks
    // and questions; nullopt when the user declined one.
    std::optional<TFleetPlans> PlansOfPage();

    // Redraws the chart with plan themeId (any other number: an empty plan) and loop
    // highlightLoop highlighted (0: none).
    void DrawTheme(int themeId, int highlightLoop);
    void HighlightLoop(int n);
    void EditLoopSchedule(int n);
    // Street-lamp box n of the station panel was clicked and is now `ticked`.
    void SyncLampLoop(int n, bool ticked);
    // Pointing at street-lamp box n of the station panel highlights loop n.
    void WatchLampBoxes(const std::array<QCheckBox*, kThemeLoops>& boxes);
    void ResetForFirstShow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildTopBar();
    QWidget* BuildToolBar();
    QWidget* BuildChartArea();
    QGroupBox* BuildDescription();
    void ConnectButtons();

    void OnTabChanged();
    void OnEmptyCurrentTheme();
    void OnSave();
    void OnLoad();
    void SendCurrentTheme(TRtu6& rtu);
    void OnSendAll();
    // The temporary plan with the start date and days of the tab's controls.
    TCustomTheme TemporaryPlan() const;
    void CheckFitsController(const TRtu6& rtu, int themeId) const;
    // The questions asked before an empty ordinary plan or a temporary plan that is not in
    // force is written; false when the user says no.
    bool ConfirmNormalTheme();
    bool ConfirmTemporaryPlan(const TCustomTheme& plan);
    void ShowPlanReply(int themeId);
    void ShowLoopLabels(int highlighted);
    bool ChartEvent(QEvent* event);
    int LoopLabelAt(int globalY) const;

    TWorkingThemes Themes_;
    TScheduleDialogs ScheduleDialogs_;
    std::optional<int> SelectedLoop_;
    int DrawnHighlight_ = 0;
    std::string LastThemeName_;
    // The saved plan last loaded or saved here and its version then.
    std::string LoadedName_;
    std::int64_t LoadedVersion_ = 0;

    QPushButton* btnSendFixedTimer;
    QTabBar* tcThemes;
    QPushButton* btnEmptyCurrentTheme;
    QPushButton* btnLoad;
    QPushButton* btnSave;
    QWidget* pnlThemeSettings;
    QDateEdit* dtpCustomThemeStartDate;
    QSpinBox* medtCustomThemeDays;
    TThemeChartView* chtThemes;
    std::array<QLabel*, kThemeLoops> lblLoopMemo{};
    QLabel* lblModeString;
    std::array<QCheckBox*, kThemeLoops> LampBoxes_{};
};
