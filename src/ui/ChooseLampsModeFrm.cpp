/*
 * Edits a copy of a street-lamp loop in seven steps: the switch-on (0), changes 1..5 and the
 * switch-off (6). Each step has a page in a stack, and a tab bar chooses the page. Step k edits
 * loop entry k+1, while the switch-off shares entry 1 with the switch-on through its OffTime and
 * OffTimeMode. Time buttons, time fields and lamp-mode presses write straight into the entry, and
 * RefreshDescription reruns the street-lamp check to describe the loop. UsedChanged and
 * RebuildTabs keep the tabs matched to the used entries, and OnOk accepts only a loop that passes
 * the check.
 */
#include "ui/ChooseLampsModeFrm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "base/UserDialogs.h"
#include "schedules/Rtu6Action.h"
#include "schedules/ScheduleChecks.h"
#include "schedules/SunTimes.h"
#include "stations/StationBase.h"
#include "ui/LampModeGroup.h"
#include "ui/ScheduleDialogParts.h"
#include "ui/UiText.h"

namespace {

// The time a change gets when it has none, and the time a relative field shows when its mode is
// not chosen.
const TDateTime kOneHour = 1.0 / 24;
// Change steps run 1..kChanges, between the switch-on step 0 and kOffStep.
constexpr int kChanges = 5;
// The index the street-lamp check gives for the switch-off.
constexpr int kOffErrorIndex = 5;
constexpr const char* kUnexpected = "发生了意外的情况, 建议您稍后再试一次.";

// Step 0 gives "开  灯", step 1 its own wording, and later steps are numbered: step 3 gives "第3次变更".
QString StepCaption(int step) {
    if (step == 0) return "开  灯";
    if (step == 1) return "第1次变更模式";
    return QString("第%1次变更").arg(step);
}

// Time modes that have no button in this dialog (times before or after sunset or sunrise, a
// switch-off relative to the switch-on) are kept as they are rather than read as a fixed
// time, which would move the switching to another hour.
bool KeptAsIs(int step, int mode) {
    // The range starts at kModeAfterPrevious only for the switch-off. On a change page that mode
    // has its own button, so ShowTimes normalises it instead of keeping it.
    const int first = step == 6 ? kModeAfterPrevious : kModeBeforeSunset;
    return mode >= first && mode <= kLastTimeMode;
}

// The button's id in the group is its mode, so idClicked reports the mode and the mode can find
// its button.
QRadioButton* AddTimeButton(QButtonGroup* group, int mode, const QString& name,
                            const QString& caption, QWidget* parent) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    group->addButton(button, mode);
    return button;
}

// Any mode outside 1..kLastLampMode, 0 included, is reset to 1 by ShowLampMode.
bool IsLampMode(int mode) {
    return mode >= 1 && mode <= kLastLampMode;
}

}  // namespace

// The order matters: the layout must exist before ShowTimes fills each step's fields and
// normalises its entry. The tabs then have to be built before TabChanged reads the current step.
TfrmChooseLampsMode::TfrmChooseLampsMode(const TOnOffInfo& loop, TStation* station, QWidget* parent)
    : QDialog(parent), Loop_(loop), Station_(station) {
    setObjectName("frmChooseLampsMode");
    setWindowTitle("高杆灯开关灯方式设置");
    Loop_.IsStreetLamp = true;  // described as the street-lamp loop it becomes
    // The default chooser is set here; SetCustomModeChooser can replace it after construction.
    ChooseCustomMode_ = MaskEditorChooser(this);
    BuildLayout();
    for (int step = 0; step <= kOffStep; ++step) ShowTimes(step);
    RebuildTabs();
    tcSteps->setCurrentIndex(0);
    TabChanged();
    RefreshDescription();
}

// The form lives on the stack, and a copy of its loop is returned only on acceptance.
std::optional<TOnOffInfo> TfrmChooseLampsMode::Execute(const TOnOffInfo& loop, TStation* station,
                                                       QWidget* parent) {
    TfrmChooseLampsMode form(loop, station, parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Loop();
}

void TfrmChooseLampsMode::BuildLayout() {
    nbSteps = new QStackedWidget(this);
    nbSteps->setObjectName("nbSteps");
    // Pages are added in step order, so page index equals step number, and TabChanged relies on
    // that when it calls setCurrentIndex(step).
    nbSteps->addWidget(BuildSwitchPage(0));
    for (int step = 1; step <= kChanges; ++step) nbSteps->addWidget(BuildChangePage(step));
    nbSteps->addWidget(BuildSwitchPage(kOffStep));

    grpLampsMode = new TLampModeGroup(this);
    // Custom modes come from the station, so their button works only with one.
    grpLampsMode->Button(TLampModeGroup::kCustomButton)->setEnabled(Station_ != nullptr);

    const TLoopDialogShell shell = MakeLoopDialogShell(this, "tcSteps", {nbSteps, grpLampsMode});
    tcSteps = shell.Tabs;
    lblUsed = shell.Question;
    rbYes = shell.Yes;
    rbNo = shell.No;
    lblDescription = shell.Description;

    connect(tcSteps, &QTabBar::currentChanged, this, [this] { TabChanged(); });
    connect(rbYes, &QRadioButton::clicked, this, [this] { UsedChanged(); });
    connect(rbNo, &QRadioButton::clicked, this, [this] { UsedChanged(); });
    connect(grpLampsMode, &TLampModeGroup::modePressed, this,
            &TfrmChooseLampsMode::LampModePressed);
    connect(grpLampsMode, &TLampModeGroup::savingChanged, this,
            &TfrmChooseLampsMode::SavingChanged);
    connect(shell.Ok, &QPushButton::clicked, this, &TfrmChooseLampsMode::OnOk);
    connect(shell.Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The switch-on (step 0) or the switch-off page: the sun's time or a fixed one.
QWidget* TfrmChooseLampsMode::BuildSwitchPage(int step) {
    // The switch-on has a mode box and the switch-off has none, because no lamp mode is chosen at
    // the switch-off.
    const bool on = step == 0;
    TStepTimes& times = Steps_[static_cast<size_t>(step)];
    auto* group = new QGroupBox(on ? " 开灯时间: " : " 关灯时间: ", this);
    auto* grid = new QGridLayout(group);
    auto* sun = new QLabel(on ? SunTimeCaption("(今天标准开灯时间是 ", TodaySunset())
                              : SunTimeCaption("(今天标准关灯时间是 ", TodaySunrise()),
                           group);
    sun->setObjectName(on ? "lblStdOnTime" : "lblStdOffTime");
    grid->addWidget(sun, 0, 0, 1, 2);
    times.Modes = new QButtonGroup(group);
    grid->addWidget(AddTimeButton(times.Modes, kModeSun, on ? "rbStdOnTime" : "rbStdOffTime",
                                  on ? "本地标准日落时间" : "本地标准关灯时间", group),
                    1, 0, 1, 2);
    grid->addWidget(
        AddTimeButton(times.Modes, kModeFixed, on ? "rbCustomOnTime" : "rbCustomOffTime",
                      on ? "指定" : "指定的时间", group),
        2, 0);
    // These pages get no Relative field; ShowTimes uses that null to tell them from change pages.
    times.Fixed = MakeTimeField(QString("dtpCustomOnTime%1").arg(step), group);
    grid->addWidget(times.Fixed, 2, 1);
    grid->setColumnStretch(2, 1);
    return FinishPage(step, group, on);
}

// Change k: a fixed time or a time after the switch-on or the previous change.
QWidget* TfrmChooseLampsMode::BuildChangePage(int step) {
    TStepTimes& times = Steps_[static_cast<size_t>(step)];
    auto* group = new QGroupBox(" 变更时间: ", this);
    auto* grid = new QGridLayout(group);
    times.Modes = new QButtonGroup(group);
    grid->addWidget(AddTimeButton(times.Modes, kModeFixed,
                                  QString("rbCustomChangeTime%1").arg(step), "指定", group),
                    0, 0);
    times.Fixed = MakeTimeField(QString("dtpCustomOnTime%1").arg(step), group);
    grid->addWidget(times.Fixed, 0, 1);
    // Change 1 counts from the switch-on; change 3 reads "距第2次变更".
    const QString relative =
        step == 1 ? QString("距开灯时间") : QString("距第%1次变更").arg(step - 1);
    grid->addWidget(AddTimeButton(times.Modes, kModeAfterPrevious,
                                  QString("rbRelativeChangeTime%1").arg(step), relative, group),
                    1, 0);
    times.Relative = MakeTimeField(QString("dtpRelativeOnTime%1").arg(step), group);
    grid->addWidget(times.Relative, 1, 1);
    grid->setColumnStretch(2, 1);
    return FinishPage(step, group, true);
}

// The step's page: its times, beside them the mode box; the times wired to the entry.
QWidget* TfrmChooseLampsMode::FinishPage(int step, QGroupBox* times, bool withMode) {
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(times, 1);
    if (withMode) layout->addWidget(BuildModeBox(step, page), 1);
    const TStepTimes& fields = Steps_[static_cast<size_t>(step)];
    // The lambdas capture the step, so one handler serves every page.
    connect(fields.Modes, &QButtonGroup::idClicked, this,
            [this, step](int mode) { TimeModeClicked(step, mode); });
    // Switch pages have a null Relative field, which is skipped.
    for (QTimeEdit* field : {fields.Fixed, fields.Relative}) {
        if (!field) continue;
        connect(field, &QTimeEdit::timeChanged, this,
                [this, step, field] { FieldChanged(step, field); });
    }
    return page;
}

QGroupBox* TfrmChooseLampsMode::BuildModeBox(int step, QWidget* parent) {
    auto* box = new QGroupBox(step == 0 ? " 选定的初始模式: " : " 选定的模式: ", parent);
    auto* label = new QLabel(box);
    label->setObjectName(QString("lbl%1Mode").arg(step));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: navy; font-size: 16pt; font-weight: bold;");
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(label);
    Steps_[static_cast<size_t>(step)].ModeLabel = label;
    return box;
}

// The switch-off reads entry 1's Off fields; every other step reads the On fields of its own
// entry.
int& TfrmChooseLampsMode::ModeOf(int step) {
    return step == kOffStep ? Entry(step).OffTimeMode : Entry(step).OnTimeMode;
}

TDateTime& TfrmChooseLampsMode::TimeOf(int step) {
    return step == kOffStep ? Entry(step).OffTime : Entry(step).OnTime;
}

// Tabs hold their step as data, since the switch-off tab follows the last shown change: tabs
// {0,1,2,6} put step 6 at index 3. An index of -1 is read as tab 0.
int TfrmChooseLampsMode::CurrentStep() const {
    return tcSteps->tabData(std::max(0, tcSteps->currentIndex())).toInt();
}

// How the entry's time opens: a fixed time needs a time; a change without one is an hour
// after the action before it; the switch-on and -off fall back to the sun's times.
void TfrmChooseLampsMode::ShowTimes(int step) {
    TStepTimes& times = Steps_[static_cast<size_t>(step)];
    int& mode = ModeOf(step);
    TDateTime& time = TimeOf(step);
    const TDateTime sunTime = step == kOffStep ? TodaySunrise() : TodaySunset();
    const bool change = times.Relative != nullptr;
    if (!KeptAsIs(step, mode)) {
        if (mode != (change ? kModeAfterPrevious : kModeSun) && time != 0) {
            mode = kModeFixed;
        } else if (change) {
            mode = kModeAfterPrevious;
            if (time == 0) time = kOneHour;
        } else {
            mode = kModeSun;
            time = 0;
        }
    }
    // When the mode is not fixed, the fixed field shows the sun's time, so picking "fixed" starts
    // from it.
    SetFieldTime(*times.Fixed, mode == kModeFixed ? time : sunTime);
    if (change) SetFieldTime(*times.Relative, mode == kModeAfterPrevious ? time : kOneHour);
    ShowTimeButtons(step);
}

void TfrmChooseLampsMode::ShowTimeButtons(int step) {
    TStepTimes& times = Steps_[static_cast<size_t>(step)];
    const int mode = ModeOf(step);
    CheckButton(*times.Modes, mode);
    times.Fixed->setEnabled(mode == kModeFixed);
    if (times.Relative) times.Relative->setEnabled(mode == kModeAfterPrevious);
    MarkCheckedButton(*times.Modes);
}

// The entry takes the time the chosen mode's field already shows, so picking a button never leaves
// the entry at a stale time.
void TfrmChooseLampsMode::TimeModeClicked(int step, int mode) {
    const TStepTimes& times = Steps_[static_cast<size_t>(step)];
    ModeOf(step) = mode;
    if (mode == kModeSun) {
        TimeOf(step) = 0;
    } else {
        TimeOf(step) = FromQTime((mode == kModeFixed ? times.Fixed : times.Relative)->time());
    }
    ShowTimeButtons(step);
    RefreshDescription();
}

// Only the field of the entry's current mode writes its time; a change in the other field is
// ignored.
void TfrmChooseLampsMode::FieldChanged(int step, QTimeEdit* field) {
    const TStepTimes& times = Steps_[static_cast<size_t>(step)];
    const int fieldMode = field == times.Fixed ? kModeFixed : kModeAfterPrevious;
    if (ModeOf(step) != fieldMode) return;
    TimeOf(step) = FromQTime(field->time());
    RefreshDescription();
}

// The switch-off tab always shows its times and has no yes/no or mode box. On other tabs the
// yes/no follows the entry, and "all lamps out" is blocked only at the switch-on.
void TfrmChooseLampsMode::TabChanged() {
    const int step = CurrentStep();
    nbSteps->setCurrentIndex(step);
    const bool off = step == kOffStep;
    rbYes->setVisible(!off);
    rbNo->setVisible(!off);
    if (off) {
        lblUsed->setText("关灯时间:");
        nbSteps->setVisible(true);
        grpLampsMode->setVisible(false);
        return;
    }
    lblUsed->setText(step == 0 ? "是否开灯:" : "是否变更:");
    grpLampsMode->Button(kAllLampsOutMode)->setEnabled(step != 0);
    (Entry(step).IsUsed ? rbYes : rbNo)->setChecked(true);
    nbSteps->setVisible(Entry(step).IsUsed);
    grpLampsMode->setVisible(Entry(step).IsUsed);
    ShowLampMode();
}

// "Yes" marks only this entry. "No" clears this step's entry (entry step+1) and every later one,
// so for step 0 all entries go and RebuildTabs leaves only the "开  灯" tab.
void TfrmChooseLampsMode::UsedChanged() {
    const int step = CurrentStep();
    const bool used = rbYes->isChecked();
    nbSteps->setVisible(used);
    grpLampsMode->setVisible(used);
    if (used) {
        Entry(step).IsUsed = true;
    } else {
        for (int k = step + 1; k <= kEntriesPerLoop; ++k) Loop_.Entry(k).IsUsed = false;
    }
    RebuildTabs();
    RefreshDescription();
}

// "全灭" cannot be the mode the lamps are switched on in.
void TfrmChooseLampsMode::ShowLampMode() {
    const int step = CurrentStep();
    if (step == kOffStep) return;
    // An invalid mode, or "all lamps out" at the switch-on, is replaced by mode 1 in the entry
    // itself, so the replacement is kept.
    TOnceOnOffInfo& entry = Entry(step);
    if (!IsLampMode(entry.LampsMode) || (step == 0 && entry.LampsMode == kAllLampsOutMode))
        entry.LampsMode = 1;
    grpLampsMode->ShowMode(entry.LampsMode);
    grpLampsMode->SetSaving(entry.Saving);
    Steps_[static_cast<size_t>(step)].ModeLabel->setText(
        Q(LampsModeNames[static_cast<size_t>(entry.LampsMode)] + (entry.Saving ? "(节能)" : "")));
}

// A numbered button stores its number. The custom button asks the chooser for one of the station's
// modes, and without a station only a message is shown.
void TfrmChooseLampsMode::LampModePressed(int number) {
    TOnceOnOffInfo& entry = Entry(CurrentStep());
    if (number != TLampModeGroup::kCustomButton) {
        entry.LampsMode = number;
    } else if (!Station_) {
        Dialogs().ShowMessage(kUnexpected);
    } else if (const auto chosen = ChooseCustomMode_(*Station_, TLampModeGroup::kCustomButton)) {
        entry.LampsMode = *chosen;
    }
    // A cancelled choice keeps the mode the entry had.
    ShowLampMode();
    RefreshDescription();
}

void TfrmChooseLampsMode::SavingChanged(bool saving) {
    Entry(CurrentStep()).Saving = saving;
    ShowLampMode();
    RefreshDescription();
}

// "开  灯", the change tabs up to the first unused entry (the spare one for adding a change),
// and "关  灯" once the loop is switched on.
void TfrmChooseLampsMode::RebuildTabs() {
    // Signals are blocked so that adding or removing tabs does not run TabChanged halfway through
    // the rebuild.
    const QSignalBlocker quiet(tcSteps);
    const int current = tcSteps->currentIndex();
    std::vector<int> steps{0};
    // Step k is added when entry k (step k-1) is used. With the switch-on and change 1 used, the
    // tabs are steps {0,1,2,6}, where step 2 is the spare unused change.
    for (int k = 1; k <= kChanges && Loop_.Entry(k).IsUsed; ++k) steps.push_back(k);
    if (Loop_.Entry(1).IsUsed) steps.push_back(kOffStep);
    while (tcSteps->count() > static_cast<int>(steps.size()))
        tcSteps->removeTab(tcSteps->count() - 1);
    while (tcSteps->count() < static_cast<int>(steps.size())) tcSteps->addTab(QString());
    // Text and data are rewritten on every tab, because the switch-off tab moves as changes are
    // added or removed.
    for (int i = 0; i < tcSteps->count(); ++i) {
        const int step = steps[static_cast<size_t>(i)];
        tcSteps->setTabText(i, step == kOffStep ? QString("关  灯") : StepCaption(step));
        tcSteps->setTabData(i, step);
    }
    // The old index is clamped, so removing tabs lands on the last remaining one.
    tcSteps->setCurrentIndex(std::clamp(current, 0, tcSteps->count() - 1));
}

void TfrmChooseLampsMode::RefreshDescription() {
    ShowLoopDescription(*lblDescription, CheckStreetLamp(Loop_), Loop_);
}

void TfrmChooseLampsMode::OnOk() {
    // The street-lamp flag is set after the clear, so even a cleared loop comes back marked as a
    // street-lamp loop.
    if (!Loop_.HasSchedule()) Loop_.Clear();
    Loop_.IsStreetLamp = true;
    const TScheduleCheck check = CheckStreetLamp(Loop_);
    if (!check.Ok) {
        // A switch-off error goes to the last tab and other errors go to the tab of that index;
        // with tabs {0,1,6}, error 5 selects index 2. An index past the tabs leaves the current
        // tab.
        const int tab =
            check.ErrorIndex == kOffErrorIndex ? tcSteps->count() - 1 : check.ErrorIndex;
        if (tab < tcSteps->count()) tcSteps->setCurrentIndex(tab);
        Dialogs().ShowMessage(check.ErrorText);
        return;
    }
    accept();
}
