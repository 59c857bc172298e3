// The schedule pages: pointing at and editing loops, saving and loading plans, the questions
// before a write, and end to end against the simulated controller (the cable over a
// pseudo-terminal, and one round trip over GPRS).

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SimWindowFixture.h"
#include "app/SystemInit.h"
#include "comm/UdpServer.h"
#include "schedules/ActionTables.h"
#include "schedules/NightAxis.h"
#include "schedules/ScheduleChecks.h"
#include "schedules/ScheduleTestSupport.h"
#include "schedules/ThemeChart.h"
#include "schedules/TimeTables.h"
#include "sim/SimState.h"
#include "stations/Station6Class.h"
#include "stations/StationPlans.h"
#include "support/ChildProcess.h"
#include "ui/MessagePanel.h"
#include "ui/SetFixedTimerPage.h"
#include "ui/SetTempTimerPage.h"
#include "ui/ThemeChartView.h"

namespace {

constexpr int kLinkGprs = 2;
constexpr const char* kDeviceId = "13800000002";

// An on/off pair of a normal loop.
TOnceOnOffInfo Pair(int onMode, TDateTime on, int offMode, TDateTime off) {
    return Entry(onMode, on, offMode, off);
}

TOnOffInfo Pairs(std::initializer_list<TOnceOnOffInfo> entries) {
    TOnOffInfo loop;
    int k = 1;
    for (const TOnceOnOffInfo& entry : entries) loop.Entry(k++) = entry;
    return loop;
}

// A street-lamp loop: on at sunset in `mode`, changed at 23:00 to mode 2, off at sunrise.
TOnOffInfo StreetLamp(int mode, bool saving = false) {
    TOnOffInfo loop =
        Pairs({Pair(kModeSun, 0, kModeSun, 0), Pair(kModeFixed, Hm(23, 0), kModeFixed, 0)});
    loop.IsStreetLamp = true;
    loop.Entry(1).LampsMode = mode;
    loop.Entry(1).Saving = saving;
    loop.Entry(2).LampsMode = 2;
    return loop;
}

void Press(QWidget* widget, QPoint local = {2, 2}) {
    QMouseEvent press(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

void MoveOver(QWidget* widget, QPoint local) {
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

void Enter(QWidget* widget) {
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(widget, &enter);
}

std::vector<TChartBar> ChartOf(const TTheme& theme, int highlight = 0) {
    return ThemeChartOf(theme, highlight, ScheduleDate(Now()), kPageChartMarginMinutes).Bars;
}

class SchedulePagesTest : public SimWindowFixture {
protected:
    SchedulePagesTest() { SimOptions = {"--state", StatePath()}; }

    TSetFixedTimerPage* FixedPage() { return Find<TSetFixedTimerPage>("tsSetFixedTimer"); }
    TSetTempTimerPage* TempPage() { return Find<TSetTempTimerPage>("tsSetTempTimer"); }
    TThemeChartView* Chart() { return Find<TThemeChartView>("chtThemes"); }
    void SelectTab(int themeId) {
        auto* tabs = Find<QTabBar>("tcThemes");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabData(i).toInt() == themeId) tabs->setCurrentIndex(i);
        ASSERT_EQ(FixedPage()->CurrentThemeId(), themeId);
    }
    // The window in direct-cable mode without a controller: the station panel's boxes belong
    // to the cable's station.
    void StartDirect() {
        StartWindow();
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(TfrmTest::kControlDirect);
    }
    void TickLampBox(int loop) {
        Find<QCheckBox>(("cbControlLamps" + std::to_string(loop)).c_str())->click();
    }

    // --- The simulated controller ---------------------------------------------------------
    std::string StatePath() const { return Dir / "sim-state.json"; }
    void WriteSimState(const TSimState& state) { std::ofstream(StatePath()) << StateToJson(state); }
    TSimState SimState() const {
        return TStateFile(StatePath()).Load(TSimState::Defaults(Now())).value();
    }
    // Waits until the simulator's state file passes `holds`.
    bool SimStateHolds(const std::function<bool(const TSimState&)>& holds) {
        return ProcessEventsUntil([&] { return holds(SimState()); }, 30000);
    }
};

// Plans as the controller keeps them: each plan's item payload, made by the program's own
// encoder for a station with `streetLampLoops`.
struct TSamplePlans {
    TTheme Normal, Weekend, Holiday;
    TCustomTheme Temporary;
};

TSamplePlans SamplePlans() {
    TSamplePlans plans;
    plans.Normal.Loop(1) =
        Pairs({Pair(kModeSun, 0, kModeFixed, Hm(23, 0)), Pair(kModeFixed, Hm(5, 0), kModeSun, 0)});
    plans.Normal.Loop(2) = Pairs({Pair(kModeSun, 0, kModeSun, 0)});
    plans.Normal.Loop(3) = Pairs({Pair(kModeFixed, Hm(19, 30), kModeAfterPrevious, Hm(2, 0))});
    plans.Normal.Loop(5) = StreetLamp(3);
    plans.Weekend.Loop(1) = Pairs({Pair(kModeSun, 0, kModeSun, 0)});
    plans.Holiday.Loop(2) = Pairs({Pair(kModeFixed, Hm(19, 0), kModeFixed, Hm(1, 0))});
    plans.Temporary.StartDate = DateOf(Now());
    plans.Temporary.Days = 3;
    plans.Temporary.Theme.Loop(4) = Pairs({Pair(kModeSun, 0, kModeFixed, Hm(22, 0))});
    return plans;
}

TSimState SimStateWith(const TSamplePlans& plans, std::uint16_t streetLampLoops) {
    TStation6Test station;
    station.SetStreetLampMask(streetLampLoops);
    TRtu6TimeTable table;
    EXPECT_TRUE(BuildTimeTable(station, plans.Normal, plans.Weekend, plans.Holiday, plans.Temporary,
                               TTempTheme{}, table));
    TSimState state = TSimState::Defaults(Now());
    state.Plans[kOrdinary] = PlanItemPayload(table.OrdinaryPlan());
    state.Plans[kWeekend] = PlanItemPayload(table.WeekendPlan());
    state.Plans[kHoliday] = PlanItemPayload(table.HolidayPlan());
    state.Plans[kTemporary] = PlanItemPayload(table.TemporaryPlan());
    return state;
}

// The plan in a simulator slot, as the editor shows it.
std::optional<TTheme> SimPlan(const TSimState& state, int slot, std::uint16_t streetLampLoops) {
    TRtu6ActionTable list;
    TRtu6CustomActionTable temporary;
    TRtu6ActionTable& target = slot == kTemporary ? temporary : list;
    if (!LoadPlanItem(target, state.Plans[static_cast<size_t>(slot)], streetLampLoops))
        return std::nullopt;
    return target.ToTheme(streetLampLoops);
}

// --- Pointing and editing ---------------------------------------------------------------------

TEST_F(SchedulePagesTest, PointingAtALoopLabelOrItsRowHighlightsAndDescribesIt) {
    StartDirect();
    TSetFixedTimerPage* page = FixedPage();
    const TSamplePlans plans = SamplePlans();
    page->Themes().Theme(kNormalThemeId) = plans.Normal;
    page->DrawTheme(kNormalThemeId, 0);

    Enter(Find<QLabel>("lblLoopMemo3"));
    EXPECT_EQ(page->SelectedLoop(), 3);
    EXPECT_TRUE(Find<QLabel>("lblLoopMemo3")->styleSheet().contains("#ffff00"));
    EXPECT_FALSE(Find<QLabel>("lblLoopMemo1")->styleSheet().contains("#ffff00"));
    EXPECT_EQ(Find<QLabel>("lblModeString")->text().toStdString(),
              DescribeLoop(plans.Normal.Loop(3)));
    EXPECT_EQ(Chart()->Chart().Bars, ChartOf(plans.Normal, 3));

    // Over the chart, the row at the height of label 5 is loop 5.
    QLabel* label5 = Find<QLabel>("lblLoopMemo5");
    const int y = Chart()->mapFromGlobal(label5->mapToGlobal(QPoint(0, label5->height() / 2))).y();
    MoveOver(Chart(), {Chart()->width() / 2, y});
    EXPECT_EQ(page->SelectedLoop(), 5);
    EXPECT_EQ(Chart()->Chart().Bars, ChartOf(plans.Normal, 5));
    EXPECT_EQ(Find<QLabel>("lblModeString")->text().toStdString(),
              DescribeLoop(plans.Normal.Loop(5)));
}

TEST_F(SchedulePagesTest, PressingALoopEditsACopyInTheDialogOfItsKind) {
    StartDirect();
    TSetFixedTimerPage* page = FixedPage();
    const TSamplePlans plans = SamplePlans();
    page->Themes().Theme(kNormalThemeId) = plans.Normal;
    TickLampBox(5);  // loop 5 is the station's street-lamp loop

    std::vector<std::string> opened;
    std::optional<TOnOffInfo> answer;
    TOnOffInfo given;
    page->SetScheduleDialogs({[&](const TOnOffInfo& loop) {
                                  opened.push_back("normal");
                                  given = loop;
                                  return answer;
                              },
                              [&](const TOnOffInfo& loop, TStation* station) {
                                  opened.push_back(station ? "street lamp" : "no station");
                                  given = loop;
                                  return answer;
                              },
                              {}});

    // Cancelled: nothing changes.
    Press(Find<QLabel>("lblLoopMemo2"));
    EXPECT_FALSE(given.IsStreetLamp);
    EXPECT_TRUE(SameLoop(given, plans.Normal.Loop(2)));
    EXPECT_TRUE(SameTheme(page->Themes().Theme(kNormalThemeId), plans.Normal));

    // OK: the edited record replaces the loop, the chart follows without a highlight.
    answer = Pairs({Pair(kModeFixed, Hm(20, 15), kModeFixed, Hm(23, 45))});
    Press(Find<QLabel>("lblLoopMemo2"));
    EXPECT_TRUE(SameLoop(page->Themes().Theme(kNormalThemeId).Loop(2), *answer));
    TTheme edited = plans.Normal;
    edited.Loop(2) = *answer;
    EXPECT_EQ(Chart()->Chart().Bars, ChartOf(edited));

    // A street-lamp loop goes to its own dialog with the street-lamp flag set on the copy.
    answer.reset();
    Press(Find<QLabel>("lblLoopMemo5"));
    EXPECT_TRUE(given.IsStreetLamp);
    EXPECT_EQ(opened, (std::vector<std::string>{"normal", "normal", "street lamp"}));

    // A press on the chart edits the selected loop.
    Enter(Find<QLabel>("lblLoopMemo3"));
    Press(Chart(), {Chart()->width() / 2, Chart()->RowTop(9) + 2});
    EXPECT_EQ(opened.back(), "normal");
    EXPECT_TRUE(SameLoop(given, plans.Normal.Loop(3)));
}

TEST_F(SchedulePagesTest, StreetLampBoxesConvertOrCopyLoopsInAllFourPlans) {
    StartDirect();
    TSetFixedTimerPage* page = FixedPage();
    const TOnOffInfo evening =
        Pairs({Pair(kModeSun, 0, kModeFixed, Hm(23, 0)), Pair(kModeFixed, Hm(5, 0), kModeSun, 0)});
    for (int id : kEditedThemeIds) {
        page->Themes().Theme(id).Loop(1) = StreetLamp(id + 1);
        page->Themes().Theme(id).Loop(4) = evening;
    }
    TickLampBox(1);  // the first street-lamp loop: already of that kind, unchanged
    TickLampBox(4);  // a second one takes the first one's schedule
    for (int id : kEditedThemeIds)
        EXPECT_TRUE(SameLoop(page->Themes().Theme(id).Loop(4), StreetLamp(id + 1))) << id;
    EXPECT_EQ(CurrentStation()->StreetLampMask(), 0x0009);

    TickLampBox(1);  // unticked: loop 1 becomes a loop of pairs
    for (int id : kEditedThemeIds) {
        EXPECT_FALSE(page->Themes().Theme(id).Loop(1).IsStreetLamp) << id;
        EXPECT_EQ(page->Themes().Theme(id).Loop(1).UsedCount(), 1) << id;
    }
    EXPECT_EQ(CurrentStation()->StreetLampMask(), 0x0008);
}

// --- Tool bar of a tab ------------------------------------------------------------------------

TEST_F(SchedulePagesTest, PlansAreSavedAndLoadedByNameThroughTheStore) {
    StartDirect();
    TSetFixedTimerPage* page = FixedPage();
    std::vector<std::pair<TThemeChoice, std::string>> asked;
    std::optional<std::string> chosen = "东门冬季";
    page->SetScheduleDialogs({{}, {}, [&](TThemeChoice choice, const std::string& preset) {
                                  asked.push_back({choice, preset});
                                  return chosen;
                              }});

    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(LastMessage(), "空方案不需要保存.");
    EXPECT_TRUE(asked.empty());

    const TSamplePlans plans = SamplePlans();
    page->Themes().Theme(kNormalThemeId) = plans.Normal;
    Find<QPushButton>("btnSave")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(TThemeChoice::Save, std::string()));
    EXPECT_EQ(TIDataTest(Dir.Path()).ListSchedules(), std::vector<std::string>{"东门冬季"});

    // Loaded into the holiday tab, converted to this station's loop kinds: loop 5 is not a
    // street-lamp loop here, so it keeps only its switch-on and switch-off. The load dialog
    // gets no name, so it starts on the first saved plan, not the last one used.
    SelectTab(kHolidayThemeId);
    Find<QPushButton>("btnLoad")->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], std::make_pair(TThemeChoice::Load, std::string()));
    TTheme expected = plans.Normal;
    SetLoopKind(false, expected.Loop(5));
    EXPECT_TRUE(SameTheme(page->Themes().Theme(kHolidayThemeId), expected));
    EXPECT_EQ(Chart()->Chart().Bars, ChartOf(expected));

    // A name the store does not have changes nothing.
    chosen = "无此方案";
    SelectTab(kWeekendThemeId);
    Find<QPushButton>("btnLoad")->click();
    EXPECT_TRUE(IsEmptyTheme(page->Themes().Theme(kWeekendThemeId)));

    Find<QPushButton>("btnEmptyCurrentTheme")->click();
    SelectTab(kHolidayThemeId);
    Find<QPushButton>("btnEmptyCurrentTheme")->click();
    EXPECT_TRUE(IsEmptyTheme(page->Themes().Theme(kHolidayThemeId)));
    EXPECT_TRUE(Chart()->Chart().Bars.empty());
}

TEST_F(SchedulePagesTest, TheTemporaryPlanPanelShowsOnlyOnItsTab) {
    StartDirect();
    auto* panel = Find<QWidget>("pnlThemeSettings");
    EXPECT_FALSE(panel->isVisible());
    SelectTab(kTemporaryThemeId);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(Find<QDateEdit>("dtpCustomThemeStartDate")->date(), QDate::currentDate());
    EXPECT_EQ(Find<QSpinBox>("medtCustomThemeDays")->text(), "0");
    SelectTab(kWeekendThemeId);
    EXPECT_FALSE(panel->isVisible());
}

// --- Against the simulated controller on the cable --------------------------------------------

TEST_F(SchedulePagesTest, ReadingThePageFillsAllFourTabsFromTheController) {
    const TSamplePlans plans = SamplePlans();
    WriteSimState(SimStateWith(plans, 0x0010));
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    TickLampBox(5);

    Find<QPushButton>("btnReceiveFixedTimer")->click();
    ASSERT_TRUE(PanelHasLine("从Rtu(7)收到了正确的定时开关灯方案数据.")) << Panel().toStdString();
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !IsEmptyTheme(FixedPage()->Themes().Theme(kNormalThemeId)); }));

    TWorkingThemes& themes = FixedPage()->Themes();
    EXPECT_TRUE(SameTheme(themes.Theme(kNormalThemeId), plans.Normal));
    EXPECT_TRUE(themes.Theme(kNormalThemeId).Loop(5).IsStreetLamp);
    EXPECT_TRUE(SameTheme(themes.Theme(kWeekendThemeId), plans.Weekend));
    EXPECT_TRUE(SameTheme(themes.Theme(kHolidayThemeId), plans.Holiday));
    EXPECT_TRUE(SameTheme(themes.Theme(kTemporaryThemeId), plans.Temporary.Theme));
    EXPECT_EQ(Find<QSpinBox>("medtCustomThemeDays")->value(), 3);
    EXPECT_EQ(Chart()->Chart().Bars, ChartOf(plans.Normal));
    SelectTab(kHolidayThemeId);
    EXPECT_EQ(Chart()->Chart().Bars, ChartOf(plans.Holiday));
}

TEST_F(SchedulePagesTest, ALoopEditedAndWrittenWithTheTabReadsBackTheSame) {
    WriteSimState(SimStateWith(SamplePlans(), 0x0010));
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    TickLampBox(5);
    TSetFixedTimerPage* page = FixedPage();
    page->Themes().Theme(kNormalThemeId) = SamplePlans().Normal;
    // Loop 6 in its own dialog, answered as a user would: switched on at 19:15, off at 23:45.
    const TOnOffInfo edited = Pairs({Pair(kModeFixed, Hm(19, 15), kModeFixed, Hm(23, 45))});
    QTimer::singleShot(0, page, [] {
        QWidget* form = QApplication::activeModalWidget();
        ASSERT_TRUE(form && form->objectName() == "frmChooseLoopMode");
        form->findChild<QRadioButton*>("rbYes")->click();
        form->findChild<QRadioButton*>("rbCustomOnTime")->click();
        form->findChild<QTimeEdit*>("dtpOnTime")->setTime(QTime(19, 15));
        form->findChild<QRadioButton*>("rbCustomOffTime")->click();
        form->findChild<QTimeEdit*>("dtpOffTime")->setTime(QTime(23, 45));
        form->findChild<QPushButton*>("btnOk")->click();
    });
    // A dialog the answer above did not close is closed here, so the test ends either way.
    QTimer::singleShot(30000, page, [] {
        if (QWidget* form = QApplication::activeModalWidget()) form->close();
    });
    Press(Find<QLabel>("lblLoopMemo6"));
    const TTheme written = page->Themes().Theme(kNormalThemeId);
    ASSERT_TRUE(SameLoop(written.Loop(6), edited));
    const std::vector<TChartBar> chart = Chart()->Chart().Bars;

    Find<QPushButton>("btnSendCurrentTheme")->click();
    ASSERT_TRUE(PanelHasLine("写入Rtu(7)的普通方案数据成功.")) << Panel().toStdString();
    std::optional<TTheme> held = SimPlan(SimState(), kOrdinary, 0x0010);
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(SameTheme(*held, written));

    // Read back into a cleared tab: the same chart.
    Find<QPushButton>("btnEmptyCurrentTheme")->click();
    ASSERT_TRUE(Chart()->Chart().Bars.empty());
    Find<QPushButton>("btnReceiveCurrentTheme")->click();
    ASSERT_TRUE(PanelHasLine("从Rtu(7)收到了正确的普通方案数据.")) << Panel().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Chart()->Chart().Bars.empty(); }));
    EXPECT_EQ(Chart()->Chart().Bars, chart);
    EXPECT_TRUE(SameTheme(page->Themes().Theme(kNormalThemeId), written));
}

// A pair on at 06:00 and off at 18:00 wraps past noon, and a street-lamp loop that saves
// shares its sunset switch-on with a pairs loop: both come back from the controller as written.
TEST_F(SchedulePagesTest, AWrappedPairAndASharedSavingSwitchOnReadBackTheSame) {
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    TickLampBox(3);
    TSetFixedTimerPage* page = FixedPage();
    TTheme plan;
    plan.Loop(1) = Pairs({Pair(kModeSun, 0, kModeFixed, Hm(23, 0))});
    plan.Loop(2) = Pairs({Pair(kModeFixed, Hm(6, 0), kModeFixed, Hm(18, 0))});
    plan.Loop(3) = StreetLamp(1, true);
    page->Themes().Theme(kNormalThemeId) = plan;
    const std::vector<TChartBar> chart = ChartOf(plan);
    std::vector<std::string> labels;
    for (const TChartBar& bar : chart) labels.push_back(bar.Label);
    for (const char* label : {"--18:00关", "6:00开--", "全亮(节能)"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;

    Find<QPushButton>("btnSendCurrentTheme")->click();
    ASSERT_TRUE(PanelHasLine("写入Rtu(7)的普通方案数据成功.")) << Panel().toStdString();
    Find<QPushButton>("btnEmptyCurrentTheme")->click();
    ASSERT_TRUE(Chart()->Chart().Bars.empty());
    Find<QPushButton>("btnReceiveCurrentTheme")->click();
    ASSERT_TRUE(PanelHasLine("从Rtu(7)收到了正确的普通方案数据.")) << Panel().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Chart()->Chart().Bars.empty(); }, 30000));
    EXPECT_EQ(Chart()->Chart().Bars, chart);
    EXPECT_TRUE(SameTheme(page->Themes().Theme(kNormalThemeId), plan));
}

// Sixteen switchings do not fit the controller's list of fifteen: both writes say so and send
// nothing, so a read queued after them finds the controller's plan untouched.
TEST_F(SchedulePagesTest, APlanTooLongForTheControllerIsRefusedWithAMessage) {
    const TSamplePlans plans = SamplePlans();
    WriteSimState(SimStateWith(plans, 0x0010));
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    TickLampBox(5);
    TSetFixedTimerPage* page = FixedPage();
    TTheme tooLong;
    for (int loop = 9; loop <= 16; ++loop)
        tooLong.Loop(loop) = Pairs({Pair(kModeFixed, Hm(17, loop), kModeFixed, Hm(23, loop))});
    page->Themes().Theme(kNormalThemeId) = tooLong;
    const std::string refused = "普通方案中的开关灯次数超过控制器的容量,未写入.";

    Find<QPushButton>("btnSendCurrentTheme")->click();
    EXPECT_EQ(LastMessage(), refused);
    Dialogs.Messages.clear();
    Find<QPushButton>("btnSendFixedTimer")->click();
    EXPECT_EQ(LastMessage(), refused);

    Find<QPushButton>("btnReceiveCurrentTheme")->click();
    ASSERT_TRUE(PanelHasLine("从Rtu(7)收到了正确的普通方案数据.")) << Panel().toStdString();
    EXPECT_FALSE(Panel().contains("写入")) << Panel().toStdString();
    const std::optional<TTheme> held = SimPlan(SimState(), kOrdinary, 0x0010);
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(SameTheme(*held, plans.Normal));
}

// The controller keeps the temporary plan's first and last date, so its days reach as far as
// a last date of 9999-12-31; one day more is refused before anything is sent.
TEST_F(SchedulePagesTest, TemporaryPlanDaysReachTheLastDateTheControllerHolds) {
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    TSetFixedTimerPage* page = FixedPage();
    SelectTab(kTemporaryThemeId);
    page->Themes().Theme(kTemporaryThemeId) = SamplePlans().Temporary.Theme;
    auto* start = Find<QDateEdit>("dtpCustomThemeStartDate");
    auto* days = Find<QSpinBox>("medtCustomThemeDays");
    const struct {
        QDate Start;
        int Days;
    } cases[] = {{QDate::currentDate(), 1000}, {QDate(9999, 12, 1), 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Days);
        start->setDate(c.Start);
        days->setValue(c.Days);
        ASSERT_EQ(days->value(), c.Days);
        const int writes = Panel().count("写入Rtu(7)的临时方案数据成功.");
        Find<QPushButton>("btnSendCurrentTheme")->click();
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return Panel().count("写入Rtu(7)的临时方案数据成功.") == writes + 1; }, 30000))
            << Panel().toStdString();
        TRtu6CustomActionTable held;
        ASSERT_TRUE(LoadPlanItem(held, SimState().Plans[kTemporary], 0));
        EXPECT_EQ(held.Days, c.Days);

        Find<QPushButton>("btnEmptyCurrentTheme")->click();
        ASSERT_EQ(days->value(), 0);
        const int reads = Panel().count("从Rtu(7)收到了正确的临时方案数据.");
        Find<QPushButton>("btnReceiveCurrentTheme")->click();
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return Panel().count("从Rtu(7)收到了正确的临时方案数据.") == reads + 1; }, 30000))
            << Panel().toStdString();
        ASSERT_TRUE(ProcessEventsUntil([&] { return days->value() == c.Days; }, 30000));
        EXPECT_EQ(start->date(), c.Start);
    }

    days->setValue(32);
    Find<QPushButton>("btnSendCurrentTheme")->click();
    EXPECT_EQ(LastMessage(), "临时方案的执行天数设置错误.");
}

TEST_F(SchedulePagesTest, WritesAskBeforeAnEmptyNormalPlanOrATemporaryPlanNotInForce) {
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    TSetFixedTimerPage* page = FixedPage();
    const char* emptyNormal = "写入空的\"普通方案\"可能导致RTU停止工作, 确认吗?";
    const char* expired = "将写入过期或无效的\"临时方案\", 确认吗?";

    // Empty temporary plan, 0 days: written without a question.
    SelectTab(kTemporaryThemeId);
    Find<QPushButton>("btnSendCurrentTheme")->click();
    ASSERT_TRUE(PanelHasLine("写入Rtu(7)的临时方案数据成功.")) << Panel().toStdString();
    EXPECT_TRUE(Dialogs.Questions.empty());

    // Not empty with 0 days: asked; "否" sends nothing.
    page->Themes().Theme(kTemporaryThemeId) = SamplePlans().Temporary.Theme;
    Dialogs.ConfirmAnswer = false;
    Find<QPushButton>("btnSendCurrentTheme")->click();
    EXPECT_EQ(Dialogs.Questions, std::vector<std::string>{expired});

    // The page's write asks for the empty normal plan first; "否" stops before the second.
    Dialogs.Questions.clear();
    Find<QPushButton>("btnSendFixedTimer")->click();
    EXPECT_EQ(Dialogs.Questions, std::vector<std::string>{emptyNormal});
    Dialogs.Questions.clear();
    Dialogs.ConfirmAnswer = true;
    Find<QPushButton>("btnSendFixedTimer")->click();
    EXPECT_EQ(Dialogs.Questions, (std::vector<std::string>{emptyNormal, expired}));
    ASSERT_TRUE(PanelHasLine("写入Rtu(7)的定时开关灯方案数据成功.")) << Panel().toStdString();

    // With a start date today and 2 days the plan is in force: no question.
    Dialogs.Questions.clear();
    Find<QSpinBox>("medtCustomThemeDays")->setValue(2);
    page->Themes().Theme(kNormalThemeId) = SamplePlans().Normal;
    Find<QPushButton>("btnSendFixedTimer")->click();
    EXPECT_TRUE(Dialogs.Questions.empty());
    EXPECT_TRUE(SimStateHolds([](const TSimState& state) {
        const std::optional<TTheme> temporary = SimPlan(state, kTemporary, 0);
        return temporary && SameTheme(*temporary, SamplePlans().Temporary.Theme);
    }));
    // The sequence of the panel lines is the sender's; only the count of item 55 writes matters
    // here: the "否" above sent nothing.
    EXPECT_EQ(Panel().count("写入Rtu(7)的临时方案数据成功."), 1);
}

TEST_F(SchedulePagesTest, TheSwitchOnPageRefusesNoLoopsAndShowsModeZeroAsAllOn) {
    TSimState state = TSimState::Defaults(Now());
    // Tomorrow 19:30, loops 1 and 2, lamp byte 0x80: a lamp mode given with number 0.
    const TDateTime tomorrow = IncDay(DateOf(Now()), 1);
    const TDateParts d = DecodeDate(tomorrow);
    auto bcd = [](int v) { return static_cast<char>((v / 10) * 16 + v % 10); };
    state.Plans[kTempOnOff] =
        TBytes{1, bcd(d.Year / 100), bcd(d.Year % 100), bcd(d.Month), bcd(d.Day)} +
        TBytes{static_cast<char>(0xA0), 0x19, 0x30, 0x00, 0x03, static_cast<char>(0x80)};
    WriteSimState(state);
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    TickLampBox(2);

    Find<QCheckBox>("cbUseTempOn")->click();
    EXPECT_FALSE(Find<QWidget>("pnlTempOn")->isHidden());
    Find<QPushButton>("btnSendTempTimer")->click();
    EXPECT_EQ(LastMessage(), "开灯回路设置错误.");

    Find<QLabel>("lblTempOnLampsMode")->setText("");
    Find<QPushButton>("btnReceiveTempTimer")->click();
    ASSERT_TRUE(PanelHasLine("从Rtu(7)收到了正确的临时开关灯时间数据.")) << Panel().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Find<QCheckBox>("cbTempOn2")->isChecked(); }));
    EXPECT_EQ(Find<QLabel>("lblTempOnLampsMode")->text(), "全亮");
    EXPECT_EQ(TempPage()->TempOnLampMode(), 1);
    EXPECT_TRUE(Find<QCheckBox>("cbTempOn1")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("cbTempOn3")->isChecked());
    EXPECT_EQ(Find<QDateEdit>("dtpTempOnDate")->date(), QDate(d.Year, d.Month, d.Day));
    EXPECT_EQ(Find<QTimeEdit>("dtpTempOnTime")->time(), QTime(19, 30));
    EXPECT_TRUE(Find<QPushButton>("btnModifyLampsMode")->isEnabled());
}

TEST_F(SchedulePagesTest, NoPendingSwitchOnLeavesItsDateAndTimeBlank) {
    WriteSimState(TSimState::Defaults(Now()));
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));
    auto* date = Find<QDateEdit>("dtpTempOnDate");
    auto* time = Find<QTimeEdit>("dtpTempOnTime");
    ASSERT_FALSE(date->text().trimmed().isEmpty());

    Find<QPushButton>("btnReceiveTempTimer")->click();
    ASSERT_TRUE(PanelHasLine("从Rtu(7)收到了正确的临时开关灯时间数据.")) << Panel().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return date->text().trimmed().isEmpty(); }))
        << date->text().toStdString();
    EXPECT_TRUE(time->text().trimmed().isEmpty()) << time->text().toStdString();
    EXPECT_FALSE(Find<QCheckBox>("cbUseTempOn")->isChecked());

    // Asking for a switch-on again starts from now, and midnight is a time like any other.
    Find<QCheckBox>("cbUseTempOn")->click();
    EXPECT_EQ(date->date(), QDate::currentDate());
    time->setTime(QTime(0, 0));
    EXPECT_EQ(time->text(), "00:00");
}

// --- One round trip over GPRS -----------------------------------------------------------------

TEST_F(SchedulePagesTest, TheTemporarySwitchOnTravelsOverGprs) {
    WriteSimState(TSimState::Defaults(Now()));
    StoreStation("西门路灯", kLinkGprs, 5, kDeviceId);
    StartWindow();
    // Loop 3 becomes a street-lamp loop; the guard wants the station saved, which also
    // forgets its route, so it is saved before the terminal registers.
    TickLampBox(3);
    Find<QPushButton>("btnModifyStation")->click();
    const std::string first = StartSim({"--udp", "127.0.0.1:" + std::to_string(UdpServerPort()),
                                        "--device-id", kDeviceId, "--register-every", "0"},
                                       5);
    ASSERT_EQ(first.rfind("udp ", 0), 0u) << "rtu-sim said: " << first;
    ASSERT_TRUE(PanelHasLine("控制点西门路灯注册成功.")) << Panel().toStdString();

    TSetTempTimerPage* page = TempPage();
    page->SetChooseLampMode([](TStation*, int, bool) {
        return std::optional<std::pair<int, bool>>({7, true});
    });
    Find<QCheckBox>("cbUseTempOn")->click();
    const QDate tomorrow = QDate::currentDate().addDays(1);
    Find<QDateEdit>("dtpTempOnDate")->setDate(tomorrow);
    Find<QTimeEdit>("dtpTempOnTime")->setTime(QTime(20, 45));
    Find<QCheckBox>("cbTempOn3")->click();
    Find<QCheckBox>("cbTempOn9")->click();
    ASSERT_TRUE(Find<QPushButton>("btnModifyLampsMode")->isEnabled());
    Find<QPushButton>("btnModifyLampsMode")->click();
    EXPECT_EQ(Find<QLabel>("lblTempOnLampsMode")->text(), "小灯(节能)");

    Find<QPushButton>("btnSendTempTimer")->click();
    ASSERT_TRUE(PanelHasLine("写入西门路灯的临时开关灯时间数据成功.", 60000))
        << Panel().toStdString();
    TRtu6TempActionTable held;
    ASSERT_TRUE(LoadPlanItem(held, SimState().Plans[kTempOnOff], 0x0004));
    const std::optional<TTempTheme> record = held.ToTempTheme(0x0004);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->OnUsed);
    EXPECT_EQ(record->Loops, 0x0104);
    EXPECT_EQ(record->LampsMode, 7);
    EXPECT_TRUE(record->Saving);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", record->OnDateTime),
              tomorrow.toString("yyyy-MM-dd").toStdString() + " 20:45");

    // Read back over the same road into a cleared page.
    Find<QCheckBox>("cbTempOn3")->click();
    Find<QPushButton>("btnReceiveTempTimer")->click();
    ASSERT_TRUE(PanelHasLine("从西门路灯收到了正确的临时开关灯时间数据.", 60000))
        << Panel().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Find<QCheckBox>("cbTempOn3")->isChecked(); }));
    EXPECT_EQ(Find<QLabel>("lblTempOnLampsMode")->text(), "小灯(节能)");
}

}  // namespace
