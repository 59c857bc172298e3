// The lamp-mask editor: the pattern propagation of standard modes, what "应用" stores and asks,
// choose mode and the remembered pole type.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "FormFixture.h"
#include "stations/Station6Class.h"
#include "support/ControllerFrames.h"
#include "ui/LampPicture.h"
#include "ui/RedefineLampsMaskFrm.h"

using testing_frames::Hex;
using testing_frames::HexOf;

namespace {

// Builds a lamp picture's object name. Lamps are numbered across the grid pole by pole, so pole 1
// lamp 1 is "Image1", and pole 2 lamp 1 is "Image" followed by 1 + kLampsPerPole.
std::string ImageName(int pole, int lamp) {
    return "Image" + std::to_string(lamp + kLampsPerPole * (pole - 1));
}

// Each dialog here is built on the fixture's TStation6Test. A mask set on Station before
// construction is what the dialog opens with, and what "应用" stores is read back from
// Station.LampsMask().
class LampsMaskDialogTest : public FormFixture {
protected:
    TLampPicture* Lamp(const QWidget& form, int pole, int lamp) {
        return Child<TLampPicture>(form, ImageName(pole, lamp));
    }
    // Goes through PressMouse rather than a click because the lamp reacts to presses. A disabled
    // lamp ignores the press, and the pole-type test relies on that.
    void ClickLamp(QWidget& form, int pole, int lamp) { PressMouse(*Lamp(form, pole, lamp)); }
    // One character per pole, 'x' for a lit lamp.
    std::string LitRow(const QWidget& form, int lamp) {
        // Reads lamp `lamp` on every pole from 1 to kGridPoles. With eight poles this gives eight
        // characters, such as "x.x.x.x.".
        std::string row;
        for (int pole = 1; pole <= kGridPoles; ++pole)
            row += Lamp(form, pole, lamp)->IsLit() ? 'x' : '.';
        return row;
    }
    bool ApplyEnabled(const QWidget& form) {
        return Child<QPushButton>(form, "btnApply")->isEnabled();
    }
    // One entry of the mode list. It holds the mode name padded to a fixed width, then in brackets
    // either the stored mask as four hex bytes, "使用缺省值" or "未定义".
    std::string Entry(const QWidget& form, int row) {
        return Child<QListWidget>(form, "lbLampsMode")->item(row)->text().toStdString();
    }

    TStation6Test Station;
};

// Mode 2 has no stored mask, so it opens with its default pattern repeating every two poles. A
// click changes every pole in that pattern, on the clicked lamp's row only.
TEST_F(LampsMaskDialogTest, StandardModeLampFollowsItsDefaultPatternLength) {
    TfrmRedefineLampsMask form(Station, 2, false);  // "隔杆亮": 43 50, two poles
    EXPECT_EQ(form.windowTitle(), "重新定义标准模式");
    EXPECT_EQ(Child<QPushButton>(form, "btnCancel")->text(), "退出");
    EXPECT_EQ(Entry(form, 1), "隔杆亮      (使用缺省值)");
    EXPECT_EQ(LitRow(form, 1), "x.x.x.x.");
    EXPECT_EQ(LitRow(form, 4), "x.x.x.x.");
    EXPECT_FALSE(ApplyEnabled(form));

    // Pressing pole 1 lamp 1 clears poles 1, 3, 5 and 7 together. Row 4 keeps its pattern, and the
    // change enables Apply; a second press restores the row.
    ClickLamp(form, 1, 1);
    EXPECT_EQ(LitRow(form, 1), "........");
    EXPECT_EQ(LitRow(form, 4), "x.x.x.x.");
    EXPECT_TRUE(ApplyEnabled(form));
    ClickLamp(form, 1, 1);
    EXPECT_EQ(LitRow(form, 1), "x.x.x.x.");
    // Pole 8 is in the other phase of the two-pole pattern. Lighting it also lights poles 2, 4 and
    // 6, so the row becomes fully lit.
    ClickLamp(form, 8, 1);  // backwards from the last pole
    EXPECT_EQ(LitRow(form, 1), "xxxxxxxx");

    // Apply asks exactly one question before storing. The recorded dialog answered yes, as the
    // stored mask shows. Afterwards the list entry shows the new mask and Apply is disabled until
    // the next change.
    Click(form, "btnApply");
    EXPECT_EQ(Dialogs.Questions,
              std::vector<std::string>{"您将要改变测试站点\"隔杆亮\"模式的内容, 确认吗?"});
    EXPECT_EQ(HexOf(Station.LampsMask().Mask(2)), "43 51 00 00");
    EXPECT_EQ(Entry(form, 1), "隔杆亮      (43 51 00 00)");
    EXPECT_FALSE(ApplyEnabled(form));
}

// Mode 16 is custom: a click changes only the one lamp pressed. Apply either stores the shortest
// pattern that repeats over the grid or refuses a row that does not repeat.
TEST_F(LampsMaskDialogTest, ApplyStoresTheShortestPatternOrRefusesOne) {
    TfrmRedefineLampsMask form(Station, 16, false);
    EXPECT_EQ(form.windowTitle(), "自定义模式设置");
    EXPECT_EQ(LitRow(form, 1), "........");

    // A custom mode has no pattern to follow: one click, one lamp.
    ClickLamp(form, 1, 1);
    ClickLamp(form, 6, 1);
    // Lamps lit on poles 1 and 6 repeat only with a period of 5, which the eight poles do not fit.
    // OK shows the message, asks nothing, stores nothing and leaves the dialog open.
    EXPECT_EQ(LitRow(form, 1), "x....x..");
    Click(form, "btnOk");  // repeats every 5 poles only
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"不支持的单灯模式."});
    EXPECT_TRUE(Dialogs.Questions.empty());
    EXPECT_TRUE(Station.LampsMask().Mask(16).empty());
    EXPECT_NE(form.result(), QDialog::Accepted);

    // Lighting the remaining poles makes all eight alike, so a one-pole pattern is stored as "01
    // 00 00 00".
    for (int pole : {2, 3, 4, 5, 7, 8}) ClickLamp(form, pole, 1);
    Click(form, "btnApply");  // eight identical poles
    EXPECT_EQ(HexOf(Station.LampsMask().Mask(16)), "01 00 00 00");
    EXPECT_EQ(Entry(form, 0), "自定义1     (01 00 00 00)");

    // Pressing every pole again turns lamp 1 off everywhere, leaving an empty pattern. Applying it
    // asks whether to delete the custom content; "否" leaves the earlier mask and keeps Apply
    // enabled.
    for (int pole = 1; pole <= kGridPoles; ++pole) ClickLamp(form, pole, 1);
    Dialogs.ConfirmAnswer = false;
    Click(form, "btnApply");
    EXPECT_EQ(Dialogs.Questions.back(), "是否要删除测试站点\"自定义1\"模式的自定义内容?");
    EXPECT_EQ(HexOf(Station.LampsMask().Mask(16)), "01 00 00 00");  // "否" stores nothing
    EXPECT_TRUE(ApplyEnabled(form));

    Dialogs.ConfirmAnswer = true;
    // With yes, OK applies the pending empty pattern before closing. The mask is removed and the
    // entry shows "(未定义)".
    Click(form, "btnOk");  // applies first
    EXPECT_TRUE(Station.LampsMask().Mask(16).empty());
    EXPECT_EQ(Entry(form, 0), "自定义1     (未定义)");
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The third argument true opens the dialog for choosing. Lamps cannot be toggled, Apply stays
// disabled, the cancel button reads "取消", and OK refuses a mode with no mask.
TEST_F(LampsMaskDialogTest, ChooseModeIsReadOnlyAndWantsADefinedMode) {
    Station.LampsMask().SetMask(17, Hex("42 50"));
    // Mode 40 is outside 1..30, so the dialog falls back to mode 16. The list then starts at mode
    // 16, which is why row 1 is mode 17.
    TfrmRedefineLampsMask form(Station, 40, true);  // outside 1..30: the first custom mode
    EXPECT_EQ(Child<QPushButton>(form, "btnCancel")->text(), "取消");
    EXPECT_EQ(form.SelectedMode(), 16);
    ClickLamp(form, 1, 1);
    EXPECT_EQ(LitRow(form, 1), "........");
    EXPECT_FALSE(ApplyEnabled(form));
    Click(form, "btnOk");
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"不允许选择空模式."});
    EXPECT_NE(form.result(), QDialog::Accepted);

    // Selecting row 1 (mode 17, whose mask was set before construction) shows its pattern. OK then
    // accepts and reports mode 17.
    Child<QListWidget>(form, "lbLampsMode")->setCurrentRow(1);
    EXPECT_EQ(LitRow(form, 4), "x.x.x.x.");
    Click(form, "btnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.SelectedMode(), 17);
}

// A stored mask the dialog cannot turn into a pattern is reported once while opening. The message
// shows it padded to four bytes, and the grid stays dark.
TEST_F(LampsMaskDialogTest, MalformedStoredMaskIsReported) {
    Station.LampsMask().SetMask(18, Hex("43 43"));
    TfrmRedefineLampsMask form(Station, 18, false);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"单灯模式控制码错误: 43 43 00 00"});
    EXPECT_EQ(LitRow(form, 1), "........");
}

TEST_F(LampsMaskDialogTest, PoleTypeGreysMissingLampsAndIsRemembered) {
    {
        // The inner block destroys the first dialog before the second is built. What the second
        // shows therefore comes from the remembered setting in the fixture's program folder.
        TfrmRedefineLampsMask form(Station, 1, false);
        auto* poleType = Child<QComboBox>(form, "cmbLampsPerPole");
        // Nothing remembered yet: the settings' default, the first type.
        EXPECT_EQ(poleType->currentText(), "单灯头");
        EXPECT_FALSE(Lamp(form, 1, 4)->isEnabled());
        // Index 1 is the type with lamps 1 and 4 only. Lamps 2 and 3 and their number labels are
        // greyed on every pole.
        poleType->setCurrentIndex(1);  // "双灯头": lamps 1 and 4
        for (int lamp : {2, 3}) {
            EXPECT_FALSE(Lamp(form, 5, lamp)->isEnabled()) << lamp;
            EXPECT_FALSE(Child<QLabel>(form, "lblLampNumber" + std::to_string(lamp))->isEnabled());
        }
        EXPECT_TRUE(Lamp(form, 5, 4)->isEnabled());
        // The press reaches a disabled lamp and is ignored, so nothing changes and Apply stays
        // disabled.
        ClickLamp(form, 5, 2);  // a greyed lamp cannot be switched
        EXPECT_FALSE(ApplyEnabled(form));
    }
    TfrmRedefineLampsMask again(Station, 1, false);
    EXPECT_EQ(Child<QComboBox>(again, "cmbLampsPerPole")->currentText(), "双灯头");
    // The remembered type also greys lamp 3 in the new dialog.
    EXPECT_FALSE(Lamp(again, 1, 3)->isEnabled());
}

}  // namespace
