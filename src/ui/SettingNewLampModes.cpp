// The lamp-mode lists of page "运行参数": the current station's masks of the standard modes
// 1..15 and the custom modes 16..30, their reads and writes, and restoring a mode's default.

#include <QGroupBox>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/SystemInit.h"
#include "base/UserDialogs.h"
#include "protocol/Catalogue.h"
#include "session/Rtu6Class.h"
#include "stations/LampModeTexts.h"
#include "stations/Station6Class.h"
#include "ui/PageWidgets.h"
#include "ui/RedefineLampsMaskFrm.h"
#include "ui/RtuApplication.h"
#include "ui/SettingNewPage.h"
#include "ui/UiText.h"

// The standard modes take 1..kStandardLampModes and the custom modes take the rest up to
// kLampModeCount.
QGroupBox* TSettingNewPage::BuildLampModesGroup() {
    auto* group = Named(new QGroupBox(" 单灯模式 ", this), "gbLampsMode");
    auto* tabs = Named(new QTabWidget(group), "pcLampsMode");
    // The ranges are set before the tabs are built because each tab's lambdas keep a reference to
    // these member lists, which live as long as the page.
    FixedModes_ = {1, kStandardLampModes};
    CustomModes_ = {kStandardLampModes + 1, kLampModeCount};
    tabs->addTab(BuildLampModeTab(FixedModes_, "Fixed", Item::FixedLampsModes),
                 "重新定义的标准模式");
    tabs->addTab(BuildLampModeTab(CustomModes_, "Custom", Item::CustomLampsModes), "自定义模式");
    (new QVBoxLayout(group))->addWidget(tabs);
    return group;
}

// One tab: the list and its buttons "读取", "写入", "设置...", "恢复缺省", named after the kind
// ("Fixed" or "Custom"): lbFixedLampsModes, btnReceiveFixedLampsModes, ...
QWidget* TSettingNewPage::BuildLampModeTab(TLampModeList& list, const char* kind, int item) {
    auto* tab = new QWidget;
    const auto name = [kind](const char* head) {
        return QString("%1%2LampsModes").arg(QLatin1String(head), QLatin1String(kind));
    };
    list.List = Named(new QListWidget(tab), name("lb"));
    list.List->setSelectionMode(QAbstractItemView::SingleSelection);
    // A fixed-width font for the entry texts produced by LampModeEntryTexts.
    QFont fixedWidth = list.List->font();
    fixedWidth.setStyleHint(QFont::TypeWriter);
    fixedWidth.setFamily("monospace");
    list.List->setFont(fixedWidth);
    const bool standard = item == Item::FixedLampsModes;
    // A write sends the current station's whole standard or custom mask set as held locally, not
    // just the selected mode. With no station, RaiseIf stops the write.
    const auto send = [standard](TRtu6& rtu) {
        const TStation6Test* station = CurrentStation();
        RaiseIf(station == nullptr);
        const TLampsMask& masks = station->LampsMask();
        standard ? rtu.SendFixedLampsModes(masks.StandardMasksData())
                 : rtu.SendCustomLampsModes(masks.CustomMasksData());
    };
    auto* buttons = new QHBoxLayout;
    const std::vector<QPushButton*> made =
        AddButtons(buttons, tab,
                   {{"读取", name("btnReceive"), ReadCommand(item)},
                    {"写入", name("btnSend"), send},
                    {"设置...", name("btnSetUp")},
                    {"恢复缺省", name("btnRestore")}});
    // The buttons are taken by position in the list above: 2 is 设置... and 3 is 恢复缺省. Reordering
    // that list means these indices must move too.
    QPushButton* setUp = made[2];
    list.Restore = made[3];
    // Clicks and row changes, including those made by setCurrentRow in RefreshLampModeLists, both
    // refresh the restore button.
    connect(list.List, &QListWidget::itemClicked, this,
            [this, &list] { UpdateRestoreButton(list); });
    connect(list.List, &QListWidget::currentRowChanged, this,
            [this, &list] { UpdateRestoreButton(list); });
    // The settings button and a double-click on an entry open the same editor.
    connect(setUp, &QPushButton::clicked, this,
            [this, &list] { RunGuarded([&] { EditLampMasks(list); }); });
    connect(list.List, &QListWidget::itemDoubleClicked, this,
            [this, &list] { RunGuarded([&] { EditLampMasks(list); }); });
    connect(list.Restore, &QPushButton::clicked, this,
            [this, &list] { RunGuarded([&] { RestoreLampMode(list); }); });

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(list.List, 1);
    layout->addLayout(buttons);
    return tab;
}

void TSettingNewPage::RefreshLampModeLists() {
    const TStation6Test* station = CurrentStation();
    for (TLampModeList* list : {&FixedModes_, &CustomModes_}) {
        // The row is remembered before clear() and set again after the refill, so a read or an
        // edit keeps the user's place. With no station, both lists stay empty.
        const int selected = list->List->currentRow();
        list->List->clear();
        if (station)
            for (const std::string& text : LampModeEntryTexts(*station, list->First, list->Last))
                list->List->addItem(Q(text));
        list->List->setCurrentRow(selected);
        UpdateRestoreButton(*list);
    }
}

int TSettingNewPage::SelectedLampMode(const TLampModeList& list) const {
    const int row = list.List->currentRow();
    // Rows count from the list's first mode: row 0 of the custom list is mode kStandardLampModes +
    // 1. No selection gives 0, which the callers treat as no mode.
    return row < 0 ? 0 : list.First + row;
}

void TSettingNewPage::UpdateRestoreButton(TLampModeList& list) {
    const TStation6Test* station = CurrentStation();
    const int mode = SelectedLampMode(list);
    // Restore is offered only for a selected mode that the station reports as defined.
    list.Restore->setEnabled(station && mode > 0 && station->IsLampModeDefined(mode));
}

void TSettingNewPage::RestoreLampMode(TLampModeList& list) {
    TStation6Test* station = CurrentStation();
    const int mode = SelectedLampMode(list);
    if (!station || mode == 0) return;
    if (!Confirm(RestoreDefaultQuestion(station->Name(), mode))) return;
    // Restoring puts an empty mask for the mode into the station's local data only. The controller
    // keeps its copy until the 写入 button sends the set.
    station->LampsMask().SetMask(mode, {});
    Host()->RefreshLampModeLists();
}

// The mask editor opens at the selected mode, or at the list's first mode when none is
// selected; what it applied shows in both lists afterwards.
void TSettingNewPage::EditLampMasks(TLampModeList& list) {
    TStation6Test* station = CurrentStation();
    if (!station) return;
    const int selected = SelectedLampMode(list);
    // With no selection, the editor opens at the list's first mode, for example 1 in the standard
    // list.
    TfrmRedefineLampsMask::Execute(*station, selected > 0 ? selected : list.First, false, this);
    Host()->RefreshLampModeLists();
}
