/*
 * Builds the lamp mode group: sixteen checkable buttons in an exclusive QButtonGroup, four to a
 * row, each with its number as its id, and the saving box on the row below. User presses reach the
 * owner through modePressed and savingChanged, while ShowMode and SetSaving set the state from
 * code. MaskEditorChooser wraps the mask editor as a TCustomModeChooser.
 */
#include "ui/LampModeGroup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include "schedules/Rtu6Action.h"
#include "ui/RedefineLampsMaskFrm.h"
#include "ui/ScheduleDialogParts.h"
#include "ui/UiText.h"

namespace {

constexpr int kColumns = 4;

}  // namespace

TLampModeGroup::TLampModeGroup(QWidget* parent) : QGroupBox(" 亮灯模式选择: ", parent) {
    setObjectName("grpLampsMode");
    Buttons_ = new QButtonGroup(this);
    Buttons_->setExclusive(true);
    auto* grid = new QGridLayout(this);
    // Buttons 1 to 15 take their captions from LampsModeNames by number, so index 0 of that table
    // is not used here; button 16 is the custom one.
    for (int number = 1; number <= kCustomButton; ++number) {
        const QString caption = number < kCustomButton
                                    ? Q(LampsModeNames[static_cast<size_t>(number)])
                                    : QString("选择自定义模式...");
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString("btnMode%1").arg(number));
        button->setCheckable(true);
        button->setStyleSheet(
            "QPushButton:checked { background-color: #1f4e9c; color: white; font-weight: bold; "
            "border: 1px solid #163a75; border-radius: 3px; padding: 4px; }");
        button->setMinimumWidth(96);
        Buttons_->addButton(button, number);
        // Row and column come from number - 1: button 16 lands at row 3, column 3.
        grid->addWidget(button, (number - 1) / kColumns, (number - 1) % kColumns);
    }
    cbSaving = new QCheckBox("降功率运行方式", this);
    cbSaving->setObjectName("cbSaving");
    // Row kCustomButton / kColumns, which is 4, sits under the buttons and spans all four columns.
    grid->addWidget(cbSaving, kCustomButton / kColumns, 0, 1, kColumns);
    connect(Buttons_, &QButtonGroup::idClicked, this, &TLampModeGroup::modePressed);
    // clicked, unlike toggled, fires on user action only, so SetSaving never emits savingChanged.
    connect(cbSaving, &QCheckBox::clicked, this, &TLampModeGroup::savingChanged);
}

void TLampModeGroup::ShowMode(int mode) {
    // Out-of-range modes give 0, an id no button has, and custom modes collapse onto button 16:
    // mode 7 gives 7, mode 20 gives 16, mode 0 gives 0.
    const int number = mode > kLastLampMode || mode < 1 ? 0 : std::min(mode, kCustomButton);
    CheckButton(*Buttons_, number);
}

void TLampModeGroup::SetSaving(bool saving) {
    cbSaving->setChecked(saving);
}

bool TLampModeGroup::Saving() const {
    return cbSaving->isChecked();
}

QAbstractButton* TLampModeGroup::Button(int number) const {
    return Buttons_->button(number);
}

TCustomModeChooser MaskEditorChooser(QWidget* parent) {
    return [parent](TStation& station, int mode) {
        return TfrmRedefineLampsMask::Execute(station, mode, true, parent);
    };
}
