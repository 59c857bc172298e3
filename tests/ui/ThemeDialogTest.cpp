// Loading and saving plans by name: the list, the selected plan's details, the
// questions.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "FormFixture.h"
#include "stations/udiTest.h"
#include "ui/ThemeChartView.h"
#include "ui/ufrmChooseTheme.h"

namespace {

// Loop 1 a pair from sunset to sunrise, loop 2 a street-lamp loop.
TTheme SamplePlan() {
    // Entry 1 of loops 1 and 2 switches with the sun and LampsMode 1. Only loop 2 is a street-lamp
    // loop, which the dialog shows through cbControlLamps2.
    TTheme plan;
    for (int loop : {1, 2}) {
        TOnceOnOffInfo& first = plan.Loop(loop).Entry(1);
        first.IsUsed = true;
        first.OnTimeMode = first.OffTimeMode = kModeSun;
        first.LampsMode = 1;
    }
    plan.Loop(2).IsStreetLamp = true;
    return plan;
}

class ThemeDialogTest : public FormFixture {
protected:
    ThemeDialogTest() {
        // Three plans are saved before each test; the list is expected in this order, so 夏季 sits
        // at row 1.
        for (const char* name : {"春季", "夏季", "秋季"})
            LocalStore()->SaveSchedule(name, SamplePlan());
    }
    QListWidget* List(const QWidget& form) { return Child<QListWidget>(form, "lbThemes"); }
    void EnterName(const QWidget& form, const char* name) {
        Child<QLineEdit>(form, "edtName")->setText(name);
    }
};

TEST_F(ThemeDialogTest, SavingUnderASavedNameAsksAndNoKeepsTheDialogOpen) {
    TfrmChooseTheme form(TfrmChooseTheme::ctSave, "");
    EXPECT_EQ(form.windowTitle(), "保存方案");
    EXPECT_EQ(Child<QPushButton>(form, "btnOk")->text(), "保存");
    // The spaces around the name are dropped before the lookup: the question and Name() both use
    // the trimmed 夏季.
    EnterName(form, " 夏季 ");
    Dialogs.ConfirmAnswer = false;
    Click(form, "btnOk");
    EXPECT_EQ(Dialogs.Questions, std::vector<std::string>{"确认覆盖方案 \"夏季\"吗?"});
    // A declined overwrite leaves the dialog open and saves nothing.
    EXPECT_NE(form.result(), QDialog::Accepted);

    Dialogs.ConfirmAnswer = true;
    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Name(), "夏季");

    TfrmChooseTheme fresh(TfrmChooseTheme::ctSave, "冬季");
    EXPECT_EQ(Child<QLineEdit>(fresh, "edtName")->text(), "冬季");
    Click(fresh, "btnOk");
    EXPECT_EQ(fresh.result(), QDialog::Accepted);
    // The first form asked twice, once declined and once accepted, so two questions means the new
    // name 冬季 added none.
    EXPECT_EQ(Dialogs.Questions.size(), 2u);  // a new name is not asked about
}

TEST_F(ThemeDialogTest, LoadingWantsASavedName) {
    TfrmChooseTheme form(TfrmChooseTheme::ctLoad, "");
    EXPECT_EQ(form.windowTitle(), "载入方案");
    EXPECT_EQ(Child<QPushButton>(form, "btnOk")->text(), "载入");
    // A name of only spaces counts as empty and gets the first message; an unsaved name gets the
    // second.
    EnterName(form, "  ");
    Click(form, "btnOk");
    EnterName(form, "冬季");
    Click(form, "btnOk");
    EXPECT_EQ(Dialogs.Messages,
              (std::vector<std::string>{"请输入方案的名称.", "无此方案: \"冬季\"."}));
    EXPECT_NE(form.result(), QDialog::Accepted);
    EnterName(form, "秋季");
    Click(form, "btnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(ThemeDialogTest, SelectionShowsTheSavedPlan) {
    // The name given to the constructor selects its row and fills in the plan's details.
    TfrmChooseTheme form(TfrmChooseTheme::ctLoad, "夏季");
    EXPECT_EQ(List(form)->count(), 3);
    EXPECT_EQ(List(form)->currentRow(), 1);
    EXPECT_EQ(Child<QLineEdit>(form, "edtName")->text(), "夏季");
    EXPECT_EQ(Child<QLabel>(form, "lblSavedDate")->text().size(),
              10);                                                     // yyyy-mm-dd
    EXPECT_EQ(Child<QLabel>(form, "lblSavedTime")->text().size(), 8);  // hh:nn:ss
    // Loop 1 is not a street-lamp loop, so its box stays clear.
    EXPECT_FALSE(Child<QCheckBox>(form, "cbControlLamps1")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(form, "cbControlLamps2")->isChecked());
    const TThemeChart& chart = Child<TThemeChartView>(form, "chtThemes")->Chart();
    ASSERT_FALSE(chart.Bars.empty());
    // Every bar belongs to loop 1 or 2, none is highlighted, and each starts at least an hour
    // after the axis.
    for (const TChartBar& bar : chart.Bars) {
        EXPECT_TRUE(bar.Row == 1 || bar.Row == 2) << bar.Row;
        EXPECT_FALSE(bar.Highlighted);
        EXPECT_GE(MilliSecondsFrom(bar.Start, chart.AxisStart),
                  60 * 60000);  // an hour's room
    }
}

TEST_F(ThemeDialogTest, DeleteAsksAndSelectsTheSamePlaceOrTheLast) {
    TfrmChooseTheme form(TfrmChooseTheme::ctLoad, "夏季");
    Dialogs.ConfirmAnswer = false;
    Click(form, "btnDelete");
    EXPECT_EQ(Dialogs.Questions, std::vector<std::string>{"确认删除该方案?"});
    EXPECT_EQ(List(form)->count(), 3);

    Dialogs.ConfirmAnswer = true;
    Click(form, "btnDelete");
    EXPECT_EQ(LocalStore()->ListSchedules(), (std::vector<std::string>{"春季", "秋季"}));
    // Deleting row 1 keeps the selection at row 1, which now holds 秋季; deleting that last row then
    // selects the new last row, 春季.
    EXPECT_EQ(List(form)->currentItem()->text(), "秋季");
    Click(form, "btnDelete");
    EXPECT_EQ(List(form)->currentItem()->text(), "春季");
    Click(form, "btnDelete");
    EXPECT_EQ(List(form)->count(), 0);
    // With the list empty, delete is disabled and the details are cleared.
    EXPECT_FALSE(Child<QPushButton>(form, "btnDelete")->isEnabled());
    EXPECT_TRUE(Child<QLabel>(form, "lblSavedDate")->text().isEmpty());
}

}  // namespace
