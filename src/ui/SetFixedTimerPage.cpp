/*
 * Builds the fixed-timer page, which edits four plans (normal, weekend, holiday and temporary)
 * held in Themes_, one per tab, and reads or writes them one at a time or all together. Each tab
 * stores its plan id as tab data. CurrentThemeId reads that id back, and every draw, edit, load,
 * save or send works on the plan it names. Hovering over the loop labels, the chart or the watched
 * lamp check boxes highlights a loop, and a press opens that loop's schedule dialog through the
 * ScheduleDialogs_ callbacks set in the constructor. Writes first check that the plans fit the
 * controller and ask about an empty normal plan or an expired temporary plan. Replies overwrite
 * Themes_ from the time table that was read, then redraw the page.
 */
#include "ui/SetFixedTimerPage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/SystemInit.h"
#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "protocol/Catalogue.h"
#include "schedules/ActionTables.h"
#include "schedules/NightAxis.h"
#include "schedules/ScheduleChecks.h"
#include "schedules/ThemeChart.h"
#include "schedules/TimeTables.h"
#include "session/Rtu6Class.h"
#include "stations/StationPlans.h"
#include "stations/StationStore.h"
#include "stations/udiTest.h"
#include "ui/ChooseLampsModeFrm.h"
#include "ui/ChooseLoopModeFrm.h"
#include "ui/RtuApplication.h"
#include "ui/StationLoops.h"
#include "ui/ThemeChartView.h"
#include "ui/UiText.h"
#include "ui/WidgetNames.h"
#include "ui/ufrmChooseTheme.h"

namespace {

// Both the loop labels and the chart rows use this height, so each label lines up with its row.
constexpr int kRowHeight = 16;
constexpr const char* kEmptyNormalQuestion = "写入空的\"普通方案\"可能导致RTU停止工作, 确认吗?";
constexpr const char* kExpiredPlanQuestion = "将写入过期或无效的\"临时方案\", 确认吗?";
constexpr const char* kDaysError = "临时方案的执行天数设置错误.";
constexpr const char* kTooManyActions = "中的开关灯次数超过控制器的容量,未写入.";
constexpr const char* kHighlightStyle =
    "background-color: #ffff00; color: #000080; font-weight: bold;";
constexpr const char* kNormalStyle = "color: black;";

struct TThemeTab {
    int ThemeId;
    const char* Caption;
    int Item;  // the item that reads or writes this plan alone
};
// kThemeTabs is indexed by ListIndexOf, which gives a plan's position in kEditedThemeIds, so its
// order must match that list.
constexpr TThemeTab kThemeTabs[] = {{kNormalThemeId, "普通方案", Item::NormalTheme},
                                    {kWeekendThemeId, "周末方案", Item::WeekendTheme},
                                    {kHolidayThemeId, "节日方案", Item::HolidayTheme},
                                    {kTemporaryThemeId, "临时方案", Item::CustomTheme}};

QPushButton* Button(const char* caption, const char* name) {
    return Named(new QPushButton(QString::fromUtf8(caption)), name);
}

// The time table's list of an edited plan: its position among the four.
int ListIndexOf(int themeId) {
    for (size_t i = 0; i < kEditedThemeIds.size(); ++i)
        if (kEditedThemeIds[i] == themeId) return static_cast<int>(i);
    // Returns -1 when the id is not one of the edited plans.
    return -1;
}

}  // namespace

TSetFixedTimerPage::TSetFixedTimerPage(QWidget* parent)
    : TRtuPage("tsSetFixedTimer", "定开设置", parent) {
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(0);
    layout->addWidget(BuildTopBar());
    // The tab's pane: its tool bar and its plan's chart.
    auto* pane = new QFrame;
    pane->setFrameShape(QFrame::StyledPanel);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(4, 4, 4, 4);
    paneLayout->setSpacing(4);
    paneLayout->addWidget(BuildToolBar());
    paneLayout->addWidget(BuildChartArea());
    layout->addWidget(pane);
    layout->addSpacing(4);
    layout->addWidget(BuildDescription());
    layout->addStretch(1);
    // ConnectButtons uses the buttons made by the Build calls above, so it must come after them.
    ConnectButtons();
    // The dialogs are reached only through these callbacks. EditLoopSchedule, OnSave and OnLoad
    // each skip their dialog when its callback is empty.
    ScheduleDialogs_.EditNormalLoop = [this](const TOnOffInfo& loop) {
        return TfrmChooseLoopMode::Execute(loop, this);
    };
    ScheduleDialogs_.EditStreetLampLoop = [this](const TOnOffInfo& loop, TStation* station) {
        return TfrmChooseLampsMode::Execute(loop, station, this);
    };
    ScheduleDialogs_.ChooseTheme = [this](TThemeChoice choice, const std::string& preset) {
        return TfrmChooseTheme::Execute(
            choice == TThemeChoice::Load ? TfrmChooseTheme::ctLoad : TfrmChooseTheme::ctSave,
            preset, this);
    };

    // A read of all plans or of the fixed timer refreshes every plan; a single plan's item
    // refreshes only that plan.
    SetReplyDisplay({
        {Item::AllPlans,
         [this] {
             for (int id : kEditedThemeIds) ShowPlanReply(id);
         }},
        {Item::FixedTimer,
         [this] {
             for (int id : kEditedThemeIds) ShowPlanReply(id);
         }},
        {Item::NormalTheme, [this] { ShowPlanReply(kNormalThemeId); }},
        {Item::WeekendTheme, [this] { ShowPlanReply(kWeekendThemeId); }},
        {Item::HolidayTheme, [this] { ShowPlanReply(kHolidayThemeId); }},
        {Item::CustomTheme, [this] { ShowPlanReply(kTemporaryThemeId); }},
    });
}

// The tabs of the four plans with the buttons that read and write all four beside them.
QWidget* TSetFixedTimerPage::BuildTopBar() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    tcThemes = Named(new QTabBar, "tcThemes");
    tcThemes->setExpanding(false);
    for (const TThemeTab& tab : kThemeTabs) {
        const int index = tcThemes->addTab(QString::fromUtf8(tab.Caption));
        // The plan id is stored on each tab, so CurrentThemeId does not depend on tab positions.
        tcThemes->setTabData(index, tab.ThemeId);
    }
    layout->addWidget(tcThemes, 0, Qt::AlignBottom);
    layout->addStretch(1);
    layout->addWidget(new QLabel(QString::fromUtf8("全部方案:")));
    // Writing all four asks its questions before the guard: connected with the other buttons.
    const std::vector<QPushButton*> all =
        AddButtons(layout, bar,
                   {{"读取", "btnReceiveFixedTimer", ReadCommand(Item::FixedTimer)},
                    {"写入", "btnSendFixedTimer"}});
    all[0]->setToolTip(QString::fromUtf8("读取全部四个方案"));
    all[1]->setToolTip(QString::fromUtf8("写入全部四个方案"));
    // The write button has no command, because it must ask its questions before the guard, so it
    // is kept here and connected in ConnectButtons.
    btnSendFixedTimer = all[1];
    // The job's maker asks the same questions as OnSendAll. A declined question gives nullopt and
    // no job. The plans as they are at the click are moved into a shared const snapshot that the
    // command holds.
    layout->addWidget(FleetButton(bar, "btnSendFixedTimerToAll", "批量写入...", "写入定时方案",
                                  [this]() -> std::optional<TFleetCommand> {
                                      std::optional<TFleetPlans> plans = PlansOfPage();
                                      if (!plans) return std::nullopt;
                                      return MakeFleetPlansCommand(
                                          std::make_shared<const TFleetPlans>(std::move(*plans)));
                                  }));
    return bar;
}

QWidget* TSetFixedTimerPage::BuildToolBar() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    btnEmptyCurrentTheme = Button("清空", "btnEmptyCurrentTheme");
    btnLoad = Button("载入", "btnLoad");
    btnSave = Button("保存", "btnSave");
    for (QPushButton* button : {btnEmptyCurrentTheme, btnLoad, btnSave}) layout->addWidget(button);

    pnlThemeSettings = Named(new QWidget, "pnlThemeSettings");
    auto* settings = new QHBoxLayout(pnlThemeSettings);
    settings->setContentsMargins(12, 0, 0, 0);
    settings->addWidget(new QLabel(QString::fromUtf8("开始执行日期:")));
    dtpCustomThemeStartDate = Named(new QDateEdit, "dtpCustomThemeStartDate");
    dtpCustomThemeStartDate->setDisplayFormat("yyyy-MM-dd");
    dtpCustomThemeStartDate->setCalendarPopup(true);
    settings->addWidget(dtpCustomThemeStartDate);
    settings->addWidget(new QLabel(QString::fromUtf8("执行天数:")));
    medtCustomThemeDays = Named(new QSpinBox, "medtCustomThemeDays");
    // The spin box limits the days to kMaxTemporaryPlanDays; TemporaryPlan checks separately that
    // the end date fits.
    medtCustomThemeDays->setRange(0, kMaxTemporaryPlanDays);
    medtCustomThemeDays->setValue(0);
    settings->addWidget(medtCustomThemeDays);
    layout->addWidget(pnlThemeSettings);
    // The panel stays hidden until the temporary plan's tab is current (see OnTabChanged).
    pnlThemeSettings->hide();

    layout->addStretch(1);
    layout->addWidget(new QLabel(QString::fromUtf8("本方案:")));
    AddButtons(
        layout, bar,
        {{"读取", "btnReceiveCurrentTheme",
          [this](TRtu6& rtu) { rtu.ReadItemNow(kThemeTabs[ListIndexOf(CurrentThemeId())].Item); }},
         {"写入", "btnSendCurrentTheme", [this](TRtu6& rtu) { SendCurrentTheme(rtu); }}});
    return bar;
}

// The loop labels beside the chart rows: a label and its row share top and height, so the
// mouse finds the same loop over either.
QWidget* TSetFixedTimerPage::BuildChartArea() {
    auto* area = new QWidget;
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    auto* caption = new QLabel(QString::fromUtf8("回路"));
    // The caption is as tall as the chart's axis, so the first label starts level with the first
    // chart row.
    caption->setFixedHeight(TThemeChartView::kAxisHeight);
    caption->setAlignment(Qt::AlignCenter);
    labels->addWidget(caption);
    for (int n = 1; n <= kThemeLoops; ++n) {
        // The label shows the loop number in two digits, so loop 3 shows "03", and the object name
        // carries the plain number, for example lblLoopMemo3.
        auto* label = Named(new QLabel(QString("%1").arg(n, 2, 10, QChar('0'))),
                            QString("lblLoopMemo%1").arg(n));
        label->setFixedSize(32, kRowHeight);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(kNormalStyle);
        // With the filter, hovering over a label highlights its loop and pressing it opens that
        // loop's schedule.
        label->installEventFilter(this);
        lblLoopMemo[static_cast<size_t>(n - 1)] = label;
        labels->addWidget(label);
    }
    labels->addStretch(1);
    layout->addLayout(labels);

    chtThemes = Named(new TThemeChartView, "chtThemes");
    chtThemes->SetRowHeight(kRowHeight);
    chtThemes->installEventFilter(this);
    // Aligning the chart to the top keeps its rows level with the labels beside it.
    layout->addWidget(chtThemes, 1, Qt::AlignTop);
    return area;
}

QGroupBox* TSetFixedTimerPage::BuildDescription() {
    auto* group = new QGroupBox(QString::fromUtf8(" 描述: "));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 4);
    lblModeString = Named(new QLabel, "lblModeString");
    lblModeString->setWordWrap(true);
    // Two lines of height are reserved, so the box keeps its size when the description is short or
    // empty.
    lblModeString->setMinimumHeight(2 * lblModeString->fontMetrics().lineSpacing());
    layout->addWidget(lblModeString);
    return group;
}

void TSetFixedTimerPage::ConnectButtons() {
    connect(tcThemes, &QTabBar::currentChanged, this,
            [this] { RunGuarded([this] { OnTabChanged(); }); });
    connect(btnEmptyCurrentTheme, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnEmptyCurrentTheme(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { RunGuarded([this] { OnSave(); }); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { RunGuarded([this] { OnLoad(); }); });
    connect(btnSendFixedTimer, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnSendAll(); }); });
}

int TSetFixedTimerPage::CurrentThemeId() const {
    // With no current tab the index is -1, and the empty tab data converts to 0.
    return tcThemes->tabData(tcThemes->currentIndex()).toInt();
}

void TSetFixedTimerPage::ResetForFirstShow() {
    // A first show starts the temporary plan on today with 0 days.
    dtpCustomThemeStartDate->setDate(ToQDateTime(Now()).date());
    medtCustomThemeDays->setValue(0);
    tcThemes->setCurrentIndex(0);
    // setCurrentIndex(0) emits currentChanged only when the index actually changes, so
    // OnTabChanged is called directly to show tab 0 in every case.
    OnTabChanged();
}

// --- The chart and the loops ---------------------------------------------------------------

void TSetFixedTimerPage::DrawTheme(int themeId, int highlightLoop) {
    static const TTheme kEmpty;
    const TTheme* theme = Themes_.Find(themeId);
    // If Find has no plan for the id, the shared empty plan is drawn instead.
    chtThemes->SetChart(ThemeChartOf(theme ? *theme : kEmpty, highlightLoop, ScheduleDate(Now()),
                                     kPageChartMarginMinutes));
    // The drawn highlight is remembered so that ChartEvent redraws only when the pointer reaches a
    // different loop.
    DrawnHighlight_ = highlightLoop;
}

void TSetFixedTimerPage::ShowLoopLabels(int highlighted) {
    for (int n = 1; n <= kThemeLoops; ++n)
        lblLoopMemo[static_cast<size_t>(n - 1)]->setStyleSheet(n == highlighted ? kHighlightStyle
                                                                                : kNormalStyle);
}

void TSetFixedTimerPage::HighlightLoop(int n) {
    // Loop numbers are 1-based; any number outside 1..kThemeLoops is ignored.
    if (n < 1 || n > kThemeLoops) return;
    SelectedLoop_ = n;
    ShowLoopLabels(n);
    DrawTheme(CurrentThemeId(), n);
    lblModeString->setText(Q(DescribeLoop(Themes_.Theme(CurrentThemeId()).Loop(n))));
}

void TSetFixedTimerPage::EditLoopSchedule(int n) {
    if (n < 1 || n > kThemeLoops) return;
    SelectedLoop_ = n;
    TTheme& theme = Themes_.Theme(CurrentThemeId());
    // The dialog edits a copy, and the plan changes only when the dialog returns a value, so
    // cancelling leaves the plan as it was.
    TOnOffInfo copy = theme.Loop(n);
    std::optional<TOnOffInfo> edited;
    // The copy's loop kind is set from the station's street-lamp loops, and that kind decides
    // which dialog opens.
    if (IsStreetLampLoop(n)) {
        copy.IsStreetLamp = true;
        if (ScheduleDialogs_.EditStreetLampLoop)
            edited = ScheduleDialogs_.EditStreetLampLoop(copy, CurrentStation());
    } else {
        copy.IsStreetLamp = false;
        if (ScheduleDialogs_.EditNormalLoop) edited = ScheduleDialogs_.EditNormalLoop(copy);
    }
    if (edited) theme.Loop(n) = *edited;
    // After the edit the chart is redrawn without a highlight.
    DrawTheme(CurrentThemeId(), 0);
}

void TSetFixedTimerPage::SyncLampLoop(int n, bool ticked) {
    if (n < 1 || n > kThemeLoops) return;
    // Loop n owns bit n-1. For loop 3 the bit is 0x0004, so a street-lamp mask of 0x0005 is passed
    // on as 0x0001, that is, the other street-lamp loops without loop 3.
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (n - 1));
    Themes_.SyncLampLoop(n, ticked, CurrentStreetLampLoops() & ~bit);
    // When there is a current station, it records the new kind of the loop as well.
    if (TStation6Test* station = CurrentStation()) station->SetStreetLampLoop(n, ticked);
    DrawTheme(CurrentThemeId(), 0);
}

void TSetFixedTimerPage::WatchLampBoxes(const std::array<QCheckBox*, kThemeLoops>& boxes) {
    // The boxes are kept so that eventFilter can match an Enter on a box to its loop.
    LampBoxes_ = boxes;
    for (QCheckBox* box : LampBoxes_) box->installEventFilter(this);
}

// The label whose vertical extent holds the screen height y, 0 for none.
int TSetFixedTimerPage::LoopLabelAt(int globalY) const {
    for (int n = 1; n <= kThemeLoops; ++n) {
        const QLabel* label = lblLoopMemo[static_cast<size_t>(n - 1)];
        // Positions are compared in screen coordinates, so an event on the chart can find the
        // label of the same row.
        const int top = label->mapToGlobal(QPoint(0, 0)).y();
        // The top edge is inclusive and the bottom edge exclusive, so two adjacent labels never
        // both match one y.
        if (globalY >= top && globalY < top + label->height()) return n;
    }
    return 0;
}

bool TSetFixedTimerPage::ChartEvent(QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const int n = LoopLabelAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y());
        // The chart is redrawn only when the loop changes; a move counts as handled only over a
        // row.
        if (n != 0 && n != DrawnHighlight_) HighlightLoop(n);
        return n != 0;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const int y = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
        // A press counts only between the top of the first label and the bottom of the last one.
        // It edits the loop last selected by hovering.
        const int top = lblLoopMemo.front()->mapToGlobal(QPoint(0, 0)).y();
        const QLabel* last = lblLoopMemo.back();
        const int bottom = last->mapToGlobal(QPoint(0, last->height())).y();
        // If no loop has been selected yet, the press is left to the chart.
        if (y < top || y >= bottom || !SelectedLoop_) return false;
        EditLoopSchedule(*SelectedLoop_);
        return true;
    }
    return false;
}

bool TSetFixedTimerPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only Enter, MouseMove and MouseButtonPress are handled here; every other event type goes
    // straight to the base filter.
    if (type != QEvent::Enter && type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
        return TRtuPage::eventFilter(watched, event);
    bool handled = false;
    RunGuarded([&] {
        if (watched == chtThemes) {
            handled = ChartEvent(event);
            return;
        }
        for (int n = 1; n <= kThemeLoops; ++n) {
            // Entering a lamp box only highlights its loop. `handled` stays false, so the box's
            // own events still reach it.
            if (type == QEvent::Enter && watched == LampBoxes_[static_cast<size_t>(n - 1)])
                HighlightLoop(n);
            if (watched != lblLoopMemo[static_cast<size_t>(n - 1)]) continue;
            if (type == QEvent::Enter) HighlightLoop(n);
            if (type == QEvent::MouseButtonPress) {
                EditLoopSchedule(n);
                handled = true;
            }
        }
    });
    return handled || TRtuPage::eventFilter(watched, event);
}

// --- The tab's tool bar ----------------------------------------------------------------------

void TSetFixedTimerPage::OnTabChanged() {
    // The start-date and days panel appears only on the temporary plan's tab.
    pnlThemeSettings->setVisible(CurrentThemeId() == kTemporaryThemeId);
    DrawTheme(CurrentThemeId(), 0);
}

void TSetFixedTimerPage::OnEmptyCurrentTheme() {
    Themes_.Theme(CurrentThemeId()).Clear();
    // Emptying the temporary plan also resets its start date to today and its days to 0.
    if (CurrentThemeId() == kTemporaryThemeId) {
        dtpCustomThemeStartDate->setDate(ToQDateTime(Now()).date());
        medtCustomThemeDays->setValue(0);
    }
    DrawTheme(CurrentThemeId(), 0);
}

void TSetFixedTimerPage::OnSave() {
    const TTheme theme = Themes_.Theme(CurrentThemeId());
    // An empty plan is not saved; the user only gets a message.
    if (IsEmptyTheme(theme)) {
        Dialogs().ShowMessage("空方案不需要保存.");
        return;
    }
    if (!ScheduleDialogs_.ChooseTheme) return;
    TStationStore* store = ProgramStore();
    // Without a program store, the save stops with kNoStoreMessage before any dialog opens.
    RaiseIf(store == nullptr, kNoStoreMessage);
    const std::optional<std::string> name =
        ScheduleDialogs_.ChooseTheme(TThemeChoice::Save, LastThemeName_);
    if (!name) return;
    LastThemeName_ = *name;
    // The plan loaded under this name is saved over only if no one has saved it since.
    const std::int64_t readVersion = *name == LoadedName_ ? LoadedVersion_ : 0;
    if (!store->SaveSchedule(*name, theme, readVersion)) {
        Dialogs().ShowMessage("保存失败.");
        return;
    }
    TDateTime savedAt = 0;
    TTheme saved;
    // The saved plan is read back to learn its new version, so a second save under the same name
    // passes that version. If the read-back fails, LoadedName_ is cleared and the next save passes
    // 0.
    LoadedName_ = store->LoadSchedule(*name, savedAt, saved, &LoadedVersion_) ? *name : "";
}

void TSetFixedTimerPage::OnLoad() {
    if (!ScheduleDialogs_.ChooseTheme) return;
    const TStationStore* store = ProgramStore();
    RaiseIf(store == nullptr, kNoStoreMessage);
    // The load dialog starts on the first saved plan; the last-used name presets saving only.
    const std::optional<std::string> name = ScheduleDialogs_.ChooseTheme(TThemeChoice::Load, {});
    if (!name) return;
    LastThemeName_ = *name;
    TTheme loaded;
    TDateTime savedAt = 0;
    std::int64_t version = 0;
    // A failed load leaves the current plan, the loaded name and the version unchanged.
    if (!store->LoadSchedule(*name, savedAt, loaded, &version)) return;
    LoadedName_ = *name;
    LoadedVersion_ = version;
    // The loops of the loaded plan take their kinds from this station's street-lamp loops before
    // the plan replaces the current tab's plan.
    ApplyLoopKinds(loaded, CurrentStreetLampLoops());
    Themes_.Theme(CurrentThemeId()) = loaded;
    DrawTheme(CurrentThemeId(), 0);
}

// --- Writing ----------------------------------------------------------------------------------

TCustomTheme TSetFixedTimerPage::TemporaryPlan() const {
    const std::optional<int> days = TextToInt(medtCustomThemeDays->cleanText());
    // The days must parse and must not be negative, and the end computed from start and days must
    // pass TemporaryPlanEndFits. Each failure raises kDaysError.
    RaiseIf(!days || *days < 0, kDaysError);
    // The start is midnight of the chosen date, and DateOf keeps only its date part.
    const QDateTime start(dtpCustomThemeStartDate->date(), QTime(0, 0));
    const TDateTime startDate = DateOf(FromQDateTime(start));
    RaiseIf(!TemporaryPlanEndFits(startDate, *days), kDaysError);
    return TCustomTheme{startDate, *days, *Themes_.Find(kTemporaryThemeId)};
}

// A plan that makes more switchings than the controller's list holds is not sent at all.
void TSetFixedTimerPage::CheckFitsController(const TRtu6& rtu, int themeId) const {
    const TTheme none;
    const TTheme& theme = *Themes_.Find(themeId);
    const auto planOf = [&](int id) -> const TTheme& { return id == themeId ? theme : none; };
    // Only the plan under test is passed; the other three are empty, so the check is about this
    // plan alone. Checking the weekend plan, for example, builds a table from empty normal,
    // holiday and temporary plans.
    const bool fits = rtu.CanBuildTimeTable(planOf(kNormalThemeId), planOf(kWeekendThemeId),
                                            planOf(kHolidayThemeId),
                                            TCustomTheme{0, 0, planOf(kTemporaryThemeId)}, {});
    // The message starts with the caption of the plan that did not fit.
    RaiseIf(!fits, kThemeTabs[ListIndexOf(themeId)].Caption + std::string(kTooManyActions));
}

bool TSetFixedTimerPage::ConfirmNormalTheme() {
    // A non-empty normal plan goes without a question; an empty one goes only if the user
    // confirms.
    return !IsEmptyTheme(Themes_.Theme(kNormalThemeId)) || Confirm(kEmptyNormalQuestion);
}

bool TSetFixedTimerPage::ConfirmTemporaryPlan(const TCustomTheme& plan) {
    const bool valid = IsValidTemporaryPlan(plan.StartDate, plan.Days, Now());
    // An empty temporary plan is sent without asking, even when its dates are invalid.
    return valid || IsEmptyTheme(plan.Theme) || Confirm(kExpiredPlanQuestion);
}

void TSetFixedTimerPage::SendCurrentTheme(TRtu6& rtu) {
    // The size check comes first, so a plan that does not fit raises before any question is asked.
    CheckFitsController(rtu, CurrentThemeId());
    switch (CurrentThemeId()) {
        case kNormalThemeId:
            if (ConfirmNormalTheme()) rtu.SendNormalTheme(Themes_.Theme(kNormalThemeId));
            return;
        case kWeekendThemeId:
            rtu.SendWeekendTheme(Themes_.Theme(kWeekendThemeId));
            return;
        case kHolidayThemeId:
            rtu.SendHolidayTheme(Themes_.Theme(kHolidayThemeId));
            return;
        // Any other tab is the temporary plan; its dates are checked first, and TemporaryPlan may
        // raise.
        default: {
            const TCustomTheme plan = TemporaryPlan();
            if (ConfirmTemporaryPlan(plan)) rtu.SendCustomTheme(plan);
        }
    }
}

std::optional<TFleetPlans> TSetFixedTimerPage::PlansOfPage() {
    // The same questions as OnSendAll, in the same order: the normal plan first, then the
    // temporary plan's dates.
    if (!ConfirmNormalTheme()) return std::nullopt;
    const TCustomTheme plan = TemporaryPlan();
    if (!ConfirmTemporaryPlan(plan)) return std::nullopt;
    return TFleetPlans{Themes_.Theme(kNormalThemeId), Themes_.Theme(kWeekendThemeId),
                       Themes_.Theme(kHolidayThemeId), plan, "方案页"};
}

// The questions come before the guard here: the user answers them before the link is used.
void TSetFixedTimerPage::OnSendAll() {
    if (!ConfirmNormalTheme()) return;
    // The temporary plan is built once here and captured, so the write sends exactly the dates the
    // user was asked about.
    const TCustomTheme plan = TemporaryPlan();
    if (!ConfirmTemporaryPlan(plan)) return;
    RunCommand([this, plan](TRtu6& rtu) {
        // Each plan is checked alone before the single combined write. The first plan that does
        // not fit raises, and nothing is sent.
        for (int id : kEditedThemeIds) CheckFitsController(rtu, id);
        rtu.SendFixedTimer(Themes_.Theme(kNormalThemeId), Themes_.Theme(kWeekendThemeId),
                           Themes_.Theme(kHolidayThemeId), plan);
    });
}

// --- Reply display ----------------------------------------------------------------------------

// The plan as the controller's list reads for this station's street-lamp loops; the
// temporary plan brings its start date and days. The current tab is redrawn.
void TSetFixedTimerPage::ShowPlanReply(int themeId) {
    // The reply list is the one at the plan's position among the edited plans.
    const TRtu6ActionTable& list = CurrentTimeTable().List(ListIndexOf(themeId));
    // When ToTheme gives no plan, the page keeps its own copy of that plan.
    if (std::optional<TTheme> plan = list.ToTheme(CurrentStreetLampLoops()))
        Themes_.Theme(themeId) = *plan;
    if (themeId == kTemporaryThemeId) {
        // A list without a start date (none read) leaves the date as the user set it.
        if (list.StartDate != 0)
            dtpCustomThemeStartDate->setDate(ToQDateTime(list.StartDate).date());
        // The days are always taken from the list, even when the list has no start date.
        medtCustomThemeDays->setValue(list.Days);
    }
    // The current tab is redrawn, and it may show a different plan from the one just read.
    OnTabChanged();
}
