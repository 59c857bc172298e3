// The normal-loop dialog: tabs that follow the used pairs, how a pair's times are shown, and
// OK's check.

#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTimeEdit>

#include "FormFixture.h"
#include "ui/ChooseLoopModeFrm.h"

namespace {

// A time of day only, with no date part, as the pairs store their on and off times.
TDateTime At(int hour, int minute) {
    return EncodeTime(hour, minute, 0);
}

// Fixed pairs hh:00-hh:30 from 19:00, one hour apart.
TOnOffInfo FixedPairs(int count) {
    // Pair k runs from 18 + k o'clock to half past, so FixedPairs(3) gives 19:00-19:30,
    // 20:00-20:30 and 21:00-21:30.
    TOnOffInfo loop;
    for (int k = 1; k <= count; ++k) {
        TOnceOnOffInfo& pair = loop.Entry(k);
        pair.IsUsed = true;
        pair.OnTimeMode = pair.OffTimeMode = kModeFixed;
        pair.OnTime = At(18 + k, 0);
        pair.OffTime = At(18 + k, 30);
    }
    return loop;
}

// This dialog needs no station; only the sun times are pinned, to 18:30 and 06:10, for the
// standard-time labels and defaults.
class LoopModeDialogTest : public FormFixture {
protected:
    QStringList Tabs(const QWidget& form) {
        QStringList captions;
        auto* tabs = Child<QTabBar>(form, "tcPairs");
        for (int k = 0; k < tabs->count(); ++k) captions << tabs->tabText(k);
        return captions;
    }
    bool Checked(const QWidget& form, const char* button) {
        return Child<QRadioButton>(form, button)->isChecked();
    }

    ScopedSunTimes Sun;
};

// Five used pairs give six tabs, the sixth being a spare for adding a pair. Tab 2 is the third
// pair at 21:00; no on it drops that pair and all later ones, leaving three tabs.
TEST_F(LoopModeDialogTest, NoOnTheThirdOfFivePairsDropsItAndTheRest) {
    TfrmChooseLoopMode form(FixedPairs(5));
    EXPECT_EQ(form.windowTitle(), "普通回路开关灯方式设置");
    EXPECT_EQ(Tabs(form).size(), 6);  // five pairs and the spare one
    EXPECT_EQ(Child<QLabel>(form, "lblUsed")->text(), "是否开灯: ");

    Child<QTabBar>(form, "tcPairs")->setCurrentIndex(2);
    // The first tab asks whether to switch on and the others whether the pair is used; both texts
    // end with a space.
    EXPECT_EQ(Child<QLabel>(form, "lblUsed")->text(), "是否启用: ");
    EXPECT_TRUE(Checked(form, "rbYes"));
    EXPECT_TRUE(Checked(form, "rbCustomOnTime"));
    EXPECT_EQ(Child<QTimeEdit>(form, "dtpOnTime")->time(), QTime(21, 0));

    Click(form, "rbNo");
    EXPECT_EQ(Tabs(form), (QStringList{"第1次开灯", "第2次开灯", "第3次开灯"}));
    EXPECT_EQ(Child<QTabBar>(form, "tcPairs")->currentIndex(), 2);
    // The dropped pair's tab stays current, but its time panel is hidden.
    EXPECT_FALSE(Child<QWidget>(form, "pnlTimes")->isVisibleTo(&form));
    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    // Pairs 3 to kEntriesPerLoop end unused, and the loop stays a normal loop.
    EXPECT_EQ(form.Loop().UsedCount(), 2);
    for (int k = 3; k <= kEntriesPerLoop; ++k) EXPECT_FALSE(form.Loop().Entry(k).IsUsed) << k;
    EXPECT_FALSE(form.Loop().IsStreetLamp);
}

// Yes on the spare sixth tab adds a pair with standard times. Sunset 18:30 is before the fifth
// pair's 23:30 switch-off, so OK refuses, stays on tab 5 and repeats the message in the
// description.
TEST_F(LoopModeDialogTest, TheSixthPairShowsAllSixTabsAndOkChecksIt) {
    TfrmChooseLoopMode form(FixedPairs(5));
    Child<QTabBar>(form, "tcPairs")->setCurrentIndex(5);
    EXPECT_TRUE(Checked(form, "rbNo"));
    Click(form, "rbYes");
    EXPECT_EQ(Tabs(form).size(), 6);
    EXPECT_EQ(Tabs(form).back(), "第6次开灯");
    EXPECT_TRUE(Checked(form, "rbStdOnTime"));  // a new pair starts at sunset and sunrise
    EXPECT_TRUE(Checked(form, "rbStdOffTime"));

    Click(form, "btnOk");  // sunset comes before the fifth pair's switch-off
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Child<QTabBar>(form, "tcPairs")->currentIndex(), 5);
    EXPECT_EQ(Child<QLabel>(form, "lblDescription")->text().toStdString(), Dialogs.Messages[0]);

    // 23:40 to 23:50 follows the fifth pair's 23:30, so OK accepts six pairs stored with fixed
    // times.
    Click(form, "rbCustomOnTime");
    Child<QTimeEdit>(form, "dtpOnTime")->setTime(QTime(23, 40));
    Click(form, "rbCustomOffTime");
    Child<QTimeEdit>(form, "dtpOffTime")->setTime(QTime(23, 50));
    // Choosing the custom off time enables its editor and disables the relative one.
    EXPECT_TRUE(Child<QTimeEdit>(form, "dtpOffTime")->isEnabled());
    EXPECT_FALSE(Child<QTimeEdit>(form, "dtpRelativeOffTime")->isEnabled());
    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Loop().UsedCount(), 6);
    EXPECT_EQ(form.Loop().Entry(6).OnTimeMode, kModeFixed);
    EXPECT_EQ(FormatDateTime("hh:nn", form.Loop().Entry(6).OnTime), "23:40");
    EXPECT_EQ(FormatDateTime("hh:nn", form.Loop().Entry(6).OffTime), "23:50");
}

// A fixed switch-on at 00:00 is read as no time given. It is shown as the standard sunset time in
// bold, and on OK it is stored as kModeSun with time 0.
TEST_F(LoopModeDialogTest, FixedMidnightShowsAsSunsetAndTheFirstPairHasNoPreviousOff) {
    TOnOffInfo loop;
    loop.Entry(1).IsUsed = true;
    loop.Entry(1).OnTimeMode = kModeFixed;  // 00:00: no time given
    loop.Entry(1).OffTimeMode = kModeAfterPrevious;
    loop.Entry(1).OffTime = At(4, 15);
    TfrmChooseLoopMode form(loop);
    EXPECT_EQ(Child<QLabel>(form, "lblStdOnTime")->text(), "(今天标准开灯时间是:18:30)");
    EXPECT_EQ(Child<QLabel>(form, "lblStdOffTime")->text(), "(今天标准关灯时间是:06:10)");
    EXPECT_TRUE(Checked(form, "rbStdOnTime"));
    EXPECT_TRUE(Child<QRadioButton>(form, "rbStdOnTime")->font().bold());
    EXPECT_FALSE(Child<QRadioButton>(form, "rbCustomOnTime")->font().bold());
    // The greyed fixed-time editor shows 01:00, not the 00:00 the entry holds.
    EXPECT_EQ(Child<QTimeEdit>(form, "dtpOnTime")->time(), QTime(1, 0));
    EXPECT_FALSE(Child<QTimeEdit>(form, "dtpOnTime")->isEnabled());
    // The first pair has no previous switch-off, so the relative switch-on is disabled on tab 0
    // but enabled on tab 1.
    EXPECT_FALSE(Child<QRadioButton>(form, "rbRelativeOnTime")->isEnabled());
    EXPECT_TRUE(Checked(form, "rbRelativeOffTime"));
    EXPECT_EQ(Child<QTimeEdit>(form, "dtpRelativeOffTime")->time(), QTime(4, 15));
    // Navy marks a description with nothing wrong; the failing checks elsewhere turn it red.
    EXPECT_EQ(Child<QLabel>(form, "lblDescription")->styleSheet(), "color: navy;");

    Child<QTabBar>(form, "tcPairs")->setCurrentIndex(1);
    EXPECT_TRUE(Child<QRadioButton>(form, "rbRelativeOnTime")->isEnabled());

    Child<QTabBar>(form, "tcPairs")->setCurrentIndex(0);
    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Loop().Entry(1).OnTimeMode, kModeSun);
    EXPECT_EQ(form.Loop().Entry(1).OnTime, 0);
}

TEST_F(LoopModeDialogTest, NoOnTheFirstPairReturnsAClearedLoop) {
    TOnOffInfo loop = FixedPairs(2);
    loop.IsStreetLamp = true;
    TfrmChooseLoopMode form(loop);
    // No on the first pair clears the whole loop, including the street-lamp flag and pair 2's
    // times.
    Click(form, "rbNo");
    EXPECT_EQ(Tabs(form), QStringList{"第1次开灯"});
    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.Loop().HasSchedule());
    EXPECT_EQ(form.Loop().Entry(2).OnTime, 0);
    EXPECT_FALSE(form.Loop().IsStreetLamp);
}

}  // namespace
