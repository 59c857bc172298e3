// The street-lamp dialog: the tabs of switch-on, changes and switch-off, the "全灭" rule, the
// custom-mode button and how the entry times are shown and kept.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimeEdit>

#include "FormFixture.h"
#include "stations/Station6Class.h"
#include "ui/ChooseLampsModeFrm.h"

namespace {

// A time of day only; EncodeTime gives no date part, which matches how the entries keep their on
// and off times.
TDateTime At(int hour, int minute) {
    return EncodeTime(hour, minute, 0);
}

// Switched on at sunset in the given lamp mode, off at sunrise.
TOnOffInfo SunsetToSunrise(int lampsMode) {
    // Only entry 1 is filled; the other entries keep what TOnOffInfo's constructor gives them.
    // Both times follow the sun, so with ScopedSunTimes the switch-on is read at 18:30.
    TOnOffInfo loop;
    loop.IsStreetLamp = true;
    TOnceOnOffInfo& first = loop.Entry(1);
    first.IsUsed = true;
    first.OnTimeMode = first.OffTimeMode = kModeSun;
    first.LampsMode = lampsMode;
    return loop;
}

// ScopedSunTimes pins sunset to 18:30 and sunrise to 06:10 for each test, so sun-based times shown
// by the dialog are fixed. Station supplies custom mode names and is the station handed to the
// custom-mode chooser.
class LampsModeDialogTest : public FormFixture {
protected:
    // Collects the step tab captions. The set of tabs grows and shrinks with the used entries, so
    // tests compare the whole list.
    QStringList Tabs(const QWidget& form) {
        QStringList captions;
        auto* tabs = Child<QTabBar>(form, "tcSteps");
        for (int k = 0; k < tabs->count(); ++k) captions << tabs->tabText(k);
        return captions;
    }
    void SelectTab(const QWidget& form, int index) {
        Child<QTabBar>(form, "tcSteps")->setCurrentIndex(index);
    }
    bool Checked(const QWidget& form, const std::string& button) {
        return Child<QAbstractButton>(form, button)->isChecked();
    }
    // The label beside the mode buttons for one step: step 0 is the switch-on tab and step 1 the
    // first change.
    QString ModeLabel(const QWidget& form, int step) {
        return Child<QLabel>(form, "lbl" + std::to_string(step) + "Mode")->text();
    }

    ScopedSunTimes Sun;
    TStation6Test Station;
};

// Mode 15, "全灭", is disabled on the switch-on tab but allowed on a change. An entry 1 given mode
// 15 opens with mode 1 checked, and OK stores 1.
TEST_F(LampsModeDialogTest, AllOutCannotSwitchOnButCanBeAChange) {
    TfrmChooseLampsMode form(SunsetToSunrise(15), &Station);
    EXPECT_EQ(form.windowTitle(), "高杆灯开关灯方式设置");
    EXPECT_EQ(Tabs(form), (QStringList{"开  灯", "第1次变更模式", "关  灯"}));
    EXPECT_EQ(Child<QLabel>(form, "lblUsed")->text(), "是否开灯:");
    EXPECT_TRUE(Checked(form, "btnMode1"));
    EXPECT_EQ(ModeLabel(form, 0), "全亮");
    EXPECT_FALSE(Child<QPushButton>(form, "btnMode15")->isEnabled());

    // Tab 1 is the first change. Answering yes there inserts a tab for the next change before the
    // switch-off tab, which moves the switch-off tab from index 2 to 3.
    SelectTab(form, 1);
    EXPECT_EQ(Child<QLabel>(form, "lblUsed")->text(), "是否变更:");
    EXPECT_TRUE(Checked(form, "rbNo"));
    Click(form, "rbYes");
    EXPECT_EQ(Tabs(form), (QStringList{"开  灯", "第1次变更模式", "第2次变更", "关  灯"}));
    EXPECT_TRUE(Child<QPushButton>(form, "btnMode15")->isEnabled());
    Click(form, "btnMode15");
    EXPECT_EQ(ModeLabel(form, 1), "全灭");
    // A new change defaults to relative timing, one hour after the previous step. Its fixed-time
    // editor starts at today's sunset.
    EXPECT_TRUE(Checked(form, "rbRelativeChangeTime1"));  // an hour after the switch-on
    EXPECT_EQ(Child<QTimeEdit>(form, "dtpRelativeOnTime1")->time(), QTime(1, 0));
    EXPECT_EQ(Child<QTimeEdit>(form, "dtpCustomOnTime1")->time(), QTime(18, 30));

    SelectTab(form, 3);
    EXPECT_EQ(Child<QLabel>(form, "lblUsed")->text(), "关灯时间:");
    // The switch-off tab hides the mode group and the yes/no choice. isVisibleTo is used because
    // the form is never shown.
    EXPECT_FALSE(Child<QWidget>(form, "grpLampsMode")->isVisibleTo(&form));
    EXPECT_FALSE(Child<QWidget>(form, "rbYes")->isVisibleTo(&form));

    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    // The loop stays a street-lamp loop. Entry 2 carries mode 15 timed after the previous step,
    // and entry 3, the unanswered second change, stays unused.
    EXPECT_TRUE(form.Loop().IsStreetLamp);
    EXPECT_EQ(form.Loop().Entry(1).LampsMode, 1);
    EXPECT_EQ(form.Loop().Entry(2).LampsMode, 15);
    EXPECT_EQ(form.Loop().Entry(2).OnTimeMode, kModeAfterPrevious);
    EXPECT_FALSE(form.Loop().Entry(3).IsUsed);
}

TEST_F(LampsModeDialogTest, CustomModeButtonTakesTheChosenModeAndKeepsItOnCancel) {
    TfrmChooseLampsMode form(SunsetToSunrise(2), &Station);
    std::optional<int> answer = 18;
    int asked = 0;
    // The injected chooser stands in for the mask editor. It receives the station and the button's
    // mode 16, and its answer decides the mode; an empty answer keeps the current one.
    form.SetCustomModeChooser([&](TStation& station, int mode) {
        EXPECT_EQ(&station, &Station);
        asked = mode;
        return answer;
    });
    Click(form, "btnMode16");
    EXPECT_EQ(asked, 16);
    // The answered mode 18 is shown by its custom name. Custom modes count from 16, so 18 is
    // "自定义3".
    EXPECT_EQ(ModeLabel(form, 0), "自定义3");
    EXPECT_TRUE(Checked(form, "btnMode16"));

    // Ticking the saving box appends "(节能)" to the label and leaves the mode as it is.
    Click(form, "cbSaving");
    EXPECT_EQ(ModeLabel(form, 0), "自定义3(节能)");

    // With the chooser answering nothing, clicking the custom button after choosing mode 3 keeps
    // mode 3 and its button checked. Saving stays ticked and is stored on OK.
    answer.reset();
    Click(form, "btnMode3");
    Click(form, "btnMode16");
    EXPECT_EQ(ModeLabel(form, 0), "大灯(节能)");
    EXPECT_TRUE(Checked(form, "btnMode3"));

    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Loop().Entry(1).LampsMode, 3);
    EXPECT_TRUE(form.Loop().Entry(1).Saving);

    // With no station there are no custom modes to choose from, so the custom button is disabled.
    TfrmChooseLampsMode withoutStation(SunsetToSunrise(2), nullptr);
    EXPECT_FALSE(Child<QPushButton>(withoutStation, "btnMode16")->isEnabled());
}

// Each time opens under the radio button of its mode. Entry 1's switch-off after the previous step
// has no button on the off tab, so neither off button is checked and OK keeps it unchanged.
TEST_F(LampsModeDialogTest, TimesOpenAsTheirButtonsAndUnbuttonedModesAreKept) {
    TOnOffInfo loop = SunsetToSunrise(1);
    loop.Entry(1).OnTimeMode = kModeFixed;
    loop.Entry(1).OnTime = At(19, 5);
    loop.Entry(1).OffTimeMode = kModeAfterPrevious;  // four hours after the last change
    loop.Entry(1).OffTime = At(4, 0);
    loop.Entry(2) = {true, At(23, 0), kModeFixed, 0, kModeFixed, 2, false};
    TfrmChooseLampsMode form(loop, &Station);
    // Sunset 18:30 from ScopedSunTimes, formatted into the label that shows today's standard
    // switch-on.
    EXPECT_EQ(Child<QLabel>(form, "lblStdOnTime")->text(), "(今天标准开灯时间是 18:30)");
    EXPECT_FALSE(Child<QLabel>(form, "lblDescription")->text().isEmpty());
    EXPECT_TRUE(Checked(form, "rbCustomOnTime"));
    EXPECT_EQ(Child<QTimeEdit>(form, "dtpCustomOnTime0")->time(), QTime(19, 5));
    EXPECT_TRUE(Checked(form, "rbCustomChangeTime1"));
    EXPECT_FALSE(Child<QTimeEdit>(form, "dtpRelativeOnTime1")->isEnabled());
    EXPECT_FALSE(Checked(form, "rbStdOffTime"));
    EXPECT_FALSE(Checked(form, "rbCustomOffTime"));

    // A change before the switch-on: OK shows the check's text on the change's tab.
    SelectTab(form, 1);
    // A change at 18:00 comes before entry 1's 19:05 switch-on. OK refuses with one message, moves
    // back to the change's tab and shows the check's text in red.
    Child<QTimeEdit>(form, "dtpCustomOnTime1")->setTime(QTime(18, 0));
    SelectTab(form, 0);
    Click(form, "btnOk");
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Child<QTabBar>(form, "tcSteps")->currentIndex(), 1);
    EXPECT_EQ(Child<QLabel>(form, "lblDescription")->styleSheet(), "color: red;");

    // 23:15 comes after the switch-on, so OK accepts. Entry 1's relative switch-off keeps its mode
    // and its 04:00.
    Child<QTimeEdit>(form, "dtpCustomOnTime1")->setTime(QTime(23, 15));
    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Loop().Entry(1).OffTimeMode, kModeAfterPrevious);
    EXPECT_EQ(FormatDateTime("hh:nn", form.Loop().Entry(1).OffTime), "04:00");
    EXPECT_EQ(FormatDateTime("hh:nn", form.Loop().Entry(2).OnTime), "23:15");

    TfrmChooseLampsMode off(SunsetToSunrise(1), &Station);
    // No on the switch-on tab drops every step, leaving one tab and a loop with no schedule.
    Click(off, "rbNo");
    EXPECT_EQ(Tabs(off), QStringList{"开  灯"});
    Click(off, "btnOk");
    ASSERT_EQ(off.result(), QDialog::Accepted);
    EXPECT_FALSE(off.Loop().HasSchedule());
}

}  // namespace
