/*
 * Edits a copy of a TChoice with a lamp-mode button group. A press on a standard mode sets the
 * mode at once; a press on the custom button runs the chooser, starting from the current custom
 * mode. ShowMode brings every mode into range and shows it on the group. OK checks the mode, takes
 * the saving flag and accepts, and Execute hands the copy back.
 */
#include "ui/ufrmChooseMode.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "base/UserDialogs.h"
#include "schedules/Rtu6Action.h"
#include "ui/DialogButtons.h"

namespace {

bool IsLampMode(int mode) {
    // Valid modes run from 1 to kLastLampMode inclusive; 0 and negative numbers fail.
    return mode >= 1 && mode <= kLastLampMode;
}

}  // namespace

TfrmChooseMode::TfrmChooseMode(TStation* station, TChoice choice, QWidget* parent)
    : QDialog(parent),
      Station_(station),
      Choice_(choice),
      ChooseCustomMode_(MaskEditorChooser(this)) {
    setObjectName("frmChooseMode");
    setWindowTitle("高杆灯开灯方式选择");
    grpLampsMode = new TLampModeGroup(this);
    // Custom modes come from a station, so without one the custom button is disabled.
    grpLampsMode->Button(TLampModeGroup::kCustomButton)->setEnabled(Station_ != nullptr);
    const TDialogButtons buttons = MakeDialogButtons(this);
    buttons.Ok->setText("确认");
    buttons.Cancel->setText("取消");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpLampsMode);
    layout->addLayout(buttons.Row);

    connect(grpLampsMode, &TLampModeGroup::modePressed, this, &TfrmChooseMode::ModePressed);
    connect(buttons.Ok, &QPushButton::clicked, this, &TfrmChooseMode::OnOk);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The group starts from the passed flag; OK reads it back, so Cancel leaves the caller's flag
    // unchanged.
    grpLampsMode->SetSaving(Choice_.Saving);
    ShowMode();
}

std::optional<TfrmChooseMode::TChoice> TfrmChooseMode::Execute(TStation* station, TChoice choice,
                                                               QWidget* parent) {
    TfrmChooseMode form(station, choice, parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Choice();
}

// A temporary switch-on never switches the lamps off.
void TfrmChooseMode::ShowMode() {
    // E.g. a mode of 0, one past kLastLampMode, or kAllLampsOutMode each become 1.
    if (!IsLampMode(Choice_.Mode) || Choice_.Mode == kAllLampsOutMode) Choice_.Mode = 1;
    grpLampsMode->ShowMode(Choice_.Mode);
}

void TfrmChooseMode::ModePressed(int number) {
    if (number != TLampModeGroup::kCustomButton) {
        Choice_.Mode = number;
    } else if (Station_) {
        // A mode beyond kLastStandardMode is already a custom one, so the chooser opens on it;
        // otherwise it opens on the custom button's number.
        const int start =
            Choice_.Mode > kLastStandardMode ? Choice_.Mode : TLampModeGroup::kCustomButton;
        // A cancelled choice keeps the mode chosen before.
        if (const auto chosen = ChooseCustomMode_(*Station_, start)) Choice_.Mode = *chosen;
    }
    ShowMode();
}

void TfrmChooseMode::OnOk() {
    if (!IsLampMode(Choice_.Mode)) {
        Dialogs().ShowMessage("模式错误.");
        return;
    }
    // The flag is taken from the group only on OK.
    Choice_.Saving = grpLampsMode->Saving();
    accept();
}
