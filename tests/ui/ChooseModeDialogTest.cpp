// The lamp mode of the temporary switch-on.

#include <QAbstractButton>
#include <QCheckBox>

#include "FormFixture.h"
#include "stations/Station6Class.h"
#include "ui/ufrmChooseMode.h"

namespace {

class ChooseModeDialogTest : public FormFixture {
protected:
    // The station passed to the forms; the last form of the second test gets none.
    TStation6Test Station;
};

TEST_F(ChooseModeDialogTest, AllOutOrNoModeOpensAsAllOn) {
    // Modes 15, 0 and 31 all open with btnMode1 and saving checked, and OK returns {1, true}.
    for (int mode : {15, 0, 31}) {
        TfrmChooseMode form(&Station, {mode, true});
        EXPECT_EQ(form.windowTitle(), "高杆灯开灯方式选择");
        EXPECT_TRUE(Child<QAbstractButton>(form, "btnMode1")->isChecked()) << mode;
        EXPECT_TRUE(Child<QCheckBox>(form, "cbSaving")->isChecked());
        Click(form, "btnOk");
        EXPECT_EQ(form.Choice(), (TfrmChooseMode::TChoice{1, true})) << mode;
    }
}

TEST_F(ChooseModeDialogTest, CustomButtonStartsAtTheCurrentCustomMode) {
    TfrmChooseMode form(&Station, {3, false});
    std::vector<int> asked;
    // The chooser records the mode it starts from and returns answer: 20 the first time, nothing
    // the second.
    std::optional<int> answer = 20;
    form.SetCustomModeChooser([&](TStation&, int mode) {
        asked.push_back(mode);
        return answer;
    });
    Click(form, "btnMode16");
    answer.reset();
    Click(form, "btnMode16");  // cancelled: stays at 20
    // The first click starts the chooser at 16, the second at the 20 chosen before.
    EXPECT_EQ(asked, (std::vector<int>{16, 20}));
    EXPECT_TRUE(Child<QAbstractButton>(form, "btnMode16")->isChecked());
    // Saving starts off because of {3, false}; one click turns it on, so OK gives {20, true}.
    Click(form, "cbSaving");
    Click(form, "btnOk");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Choice(), (TfrmChooseMode::TChoice{20, true}));

    // Without a station the custom button is disabled, and mode 7 opens with its own button
    // checked.
    TfrmChooseMode withoutStation(nullptr, {7, false});
    EXPECT_FALSE(Child<QAbstractButton>(withoutStation, "btnMode16")->isEnabled());
    EXPECT_TRUE(Child<QAbstractButton>(withoutStation, "btnMode7")->isChecked());
}

}  // namespace
