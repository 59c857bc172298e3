/*
 * Edits a copy of an ordinary loop as on/off pairs, one tab per pair and one loop entry per pair.
 * Each pair has an on side and an off side, each a group of time-mode buttons whose ids are the
 * modes, with a time field for every mode except index 0. Clicking a mode or editing its field
 * writes the current pair's entry, and UsedChanged and RebuildTabs keep the used pairs a run from
 * pair 1 with one spare tab. OK accepts only when the pairs check passes.
 */
#include "ui/ChooseLoopModeFrm.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "base/UserDialogs.h"
#include "schedules/ScheduleChecks.h"
#include "schedules/SunTimes.h"
#include "ui/ScheduleDialogParts.h"
#include "ui/UiText.h"

namespace {

// The time a field shows when its mode is not the pair's.
const TDateTime kOneHour = 1.0 / 24;

struct TModeButton {
    const char* Name;
    const char* Caption;
    const char* Field;  // none for mode 0
};

// Indexed by time mode: the index becomes the button's id and picks its field in TSide::Fields.
// Index 0 has no field, so the field loops start at 1.
const std::array<TModeButton, kLastTimeMode + 1> kOnButtons{{
    {"rbStdOnTime", "日落时间", nullptr},
    {"rbCustomOnTime", "指定时刻", "dtpOnTime"},
    {"rbRelativeOnTime", "距上次关灯", "dtpRelativeOnTime"},
    {"rbBSDOnTime", "日落之前", "dtpBSDOnTime"},
    {"rbASDOnTime", "日落以后", "dtpASDOnTime"},
    {"rbBSROnTime", "日出之前", "dtpBSROnTime"},
    {"rbASROnTime", "日出以后", "dtpASROnTime"},
}};

const std::array<TModeButton, kLastTimeMode + 1> kOffButtons{{
    {"rbStdOffTime", "日出时间", nullptr},
    {"rbCustomOffTime", "指定时刻", "dtpOffTime"},
    {"rbRelativeOffTime", "距开灯时间", "dtpRelativeOffTime"},
    {"rbBSDOffTime", "日落之前", "dtpBSDOffTime"},
    {"rbASDOffTime", "日落以后", "dtpASDOffTime"},
    {"rbBSROffTime", "日出之前", "dtpBSROffTime"},
    {"rbASROffTime", "日出以后", "dtpASROffTime"},
}};

QString PairCaption(int pair) {
    return QString("第%1次开灯").arg(pair);
}

}  // namespace

// TabChanged runs UsedChanged, which shows both sides and the description, so the constructor
// needs no separate fill of the fields.
TfrmChooseLoopMode::TfrmChooseLoopMode(const TOnOffInfo& loop, QWidget* parent)
    : QDialog(parent), Loop_(loop) {
    setObjectName("frmChooseLoopMode");
    setWindowTitle("普通回路开关灯方式设置");
    Loop_.IsStreetLamp = false;  // described as the pairs loop it becomes
    BuildLayout();
    RebuildTabs();
    tcPairs->setCurrentIndex(0);
    TabChanged();
}

std::optional<TOnOffInfo> TfrmChooseLoopMode::Execute(const TOnOffInfo& loop, QWidget* parent) {
    TfrmChooseLoopMode form(loop, parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Loop();
}

void TfrmChooseLoopMode::BuildLayout() {
    pnlTimes = new QWidget(this);
    pnlTimes->setObjectName("pnlTimes");
    auto* times = new QHBoxLayout(pnlTimes);
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(BuildSide(OnSide_, lblStdOnTime));
    times->addWidget(BuildSide(OffSide_, lblStdOffTime));
    lblStdOnTime->setText(SunTimeCaption("(今天标准开灯时间是:", TodaySunset()));
    lblStdOffTime->setText(SunTimeCaption("(今天标准关灯时间是:", TodaySunrise()));

    const TLoopDialogShell shell = MakeLoopDialogShell(this, "tcPairs", {pnlTimes});
    tcPairs = shell.Tabs;
    lblUsed = shell.Question;
    rbYes = shell.Yes;
    rbNo = shell.No;
    lblDescription = shell.Description;

    connect(tcPairs, &QTabBar::currentChanged, this, [this] { TabChanged(); });
    connect(rbYes, &QRadioButton::clicked, this, [this] { UsedChanged(); });
    connect(rbNo, &QRadioButton::clicked, this, [this] { UsedChanged(); });
    connect(shell.Ok, &QPushButton::clicked, this, &TfrmChooseLoopMode::OnOk);
    connect(shell.Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QGroupBox* TfrmChooseLoopMode::BuildSide(TSide& side, QLabel*& sunLabel) {
    auto* group = new QGroupBox(side.On ? " 开灯时间: " : " 关灯时间: ", this);
    auto* grid = new QGridLayout(group);
    sunLabel = new QLabel(group);
    sunLabel->setObjectName(side.On ? "lblStdOnTime" : "lblStdOffTime");
    grid->addWidget(sunLabel, 0, 0, 1, 2);
    side.Modes = new QButtonGroup(group);
    const auto& buttons = side.On ? kOnButtons : kOffButtons;
    for (int mode = 0; mode <= kLastTimeMode; ++mode) {
        const TModeButton& choice = buttons[static_cast<size_t>(mode)];
        auto* button = new QRadioButton(choice.Caption, group);
        button->setObjectName(choice.Name);
        side.Modes->addButton(button, mode);
        grid->addWidget(button, mode + 1, 0);
        if (!choice.Field) continue;
        QTimeEdit* field = MakeTimeField(choice.Field, group);
        side.Fields[static_cast<size_t>(mode)] = field;
        grid->addWidget(field, mode + 1, 1);
        connect(field, &QTimeEdit::timeChanged, this,
                [this, &side, mode] { FieldChanged(side, mode); });
    }
    connect(side.Modes, &QButtonGroup::idClicked, this,
            [this, &side](int mode) { ModeClicked(side, mode); });
    return group;
}

// Tab index k is pair k+1, and an index of -1 is read as pair 1.
int TfrmChooseLoopMode::CurrentPair() const {
    return std::max(0, tcPairs->currentIndex()) + 1;
}

void TfrmChooseLoopMode::TabChanged() {
    const int pair = CurrentPair();
    lblUsed->setText(pair == 1 ? "是否开灯: " : "是否启用: ");
    // Pair 1's switch-on has no earlier switch-off to count from.
    OnSide_.Modes->button(kModeAfterPrevious)->setEnabled(pair != 1);
    (Pair().IsUsed ? rbYes : rbNo)->setChecked(true);
    UsedChanged();
}

void TfrmChooseLoopMode::UsedChanged() {
    const bool used = rbYes->isChecked();
    pnlTimes->setVisible(used);
    // Only "yes" marks the pair used. "No" clears this pair and every later one, so the used pairs
    // stay a run from pair 1.
    Pair().IsUsed = used;
    if (used) {
        ShowSide(OnSide_);
        ShowSide(OffSide_);
    } else {
        for (int k = CurrentPair(); k <= kEntriesPerLoop; ++k) Loop_.Entry(k).IsUsed = false;
    }
    RebuildTabs();
    RefreshDescription();
}

// A mode the pair cannot hold, or a non-zero mode without a time, shows as the sun's time.
void TfrmChooseLoopMode::ShowSide(TSide& side) {
    int& mode = ModeOf(side);
    TDateTime& time = TimeOf(side);
    // Example: a fixed mode with time 0, or pair 1's switch-on relative to a previous switch-off,
    // becomes the sun's time with time 0.
    const bool relativeFirst = side.On && CurrentPair() == 1 && mode == kModeAfterPrevious;
    if (mode < 0 || mode > kLastTimeMode || (mode != kModeSun && time == 0) || relativeFirst) {
        mode = kModeSun;
        time = 0;
    }
    // Every field except the one for the active mode shows one hour.
    for (int m = 1; m <= kLastTimeMode; ++m)
        SetFieldTime(*side.Fields[static_cast<size_t>(m)], m == mode ? time : kOneHour);
    side.Modes->button(mode)->setChecked(true);
    ShowSideMode(side);
}

void TfrmChooseLoopMode::ShowSideMode(TSide& side) {
    const int mode = ModeOf(side);
    for (int m = 1; m <= kLastTimeMode; ++m)
        side.Fields[static_cast<size_t>(m)]->setEnabled(m == mode);
    MarkCheckedButton(*side.Modes);
}

void TfrmChooseLoopMode::ModeClicked(TSide& side, int mode) {
    ModeOf(side) = mode;
    if (mode == kModeSun) {
        TimeOf(side) = 0;
    } else {
        QTimeEdit* field = side.Fields[static_cast<size_t>(mode)];
        // The field takes focus so its time can be typed at once, and the entry takes the time it
        // already shows.
        field->setFocus();
        TimeOf(side) = FromQTime(field->time());
    }
    ShowSideMode(side);
    RefreshDescription();
}

void TfrmChooseLoopMode::FieldChanged(TSide& side, int mode) {
    // Edits in a field whose mode is not the side's current one are ignored.
    if (ModeOf(side) != mode) return;
    TimeOf(side) = FromQTime(side.Fields[static_cast<size_t>(mode)]->time());
    RefreshDescription();
}

// Tabs 1 up to the first unused pair (the spare tab for adding one), all six when every pair
// is used.
void TfrmChooseLoopMode::RebuildTabs() {
    const QSignalBlocker quiet(tcPairs);
    const int current = tcPairs->currentIndex();
    // One more tab than used pairs, capped: 2 used pairs give 3 tabs, and 6 give min(7, 6) = 6.
    const int tabs = std::min(Loop_.UsedCount() + 1, kEntriesPerLoop);
    while (tcPairs->count() > tabs) tcPairs->removeTab(tcPairs->count() - 1);
    while (tcPairs->count() < tabs) tcPairs->addTab(PairCaption(tcPairs->count() + 1));
    for (int k = 0; k < tabs; ++k) tcPairs->setTabText(k, PairCaption(k + 1));
    // The old index is clamped, so removing tabs lands on the last remaining one.
    tcPairs->setCurrentIndex(std::clamp(current, 0, tabs - 1));
}

void TfrmChooseLoopMode::RefreshDescription() {
    ShowLoopDescription(*lblDescription, CheckPairs(Loop_), Loop_);
}

void TfrmChooseLoopMode::OnOk() {
    if (!Loop_.HasSchedule()) Loop_.Clear();
    const TScheduleCheck check = CheckPairs(Loop_);
    if (!check.Ok) {
        // The error index is used as a tab index only when that tab exists; otherwise the current
        // tab stays.
        if (check.ErrorIndex < tcPairs->count()) {
            tcPairs->setCurrentIndex(check.ErrorIndex);
        }
        Dialogs().ShowMessage(check.ErrorText);
        return;
    }
    accept();
}
