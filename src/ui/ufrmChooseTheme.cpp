/*
 * Lets the user load or save a named schedule kept in the program store. The list holds the
 * store's schedule names; each change of selection clears the details and then fills the name, the
 * saved date and time, the chart and one read-only "单灯" box per loop. OK needs a name: loading
 * also needs that name in the list, and saving over a listed name asks first. Delete removes the
 * schedule from the store and refills the list near the same row. Execute returns the trimmed name
 * once accepted.
 */
#include "ui/ufrmChooseTheme.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/SystemInit.h"
#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "schedules/NightAxis.h"
#include "schedules/ThemeChart.h"
#include "stations/StationStore.h"
#include "ui/DialogButtons.h"
#include "ui/ThemeChartView.h"
#include "ui/UiText.h"

namespace {

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Without a store the list stays empty, and loading then fails for any name.
std::vector<std::string> SavedNames() {
    const TStationStore* store = ProgramStore();
    return store ? store->ListSchedules() : std::vector<std::string>{};
}

}  // namespace

TfrmChooseTheme::TfrmChooseTheme(TChooseType type, const std::string& name, QWidget* parent)
    : QDialog(parent), Type_(type) {
    // Any type other than ctLoad or ctSave is refused through RaiseIf before a widget is built.
    RaiseIf(type != ctLoad && type != ctSave, "Unknown Choose Type.");
    setObjectName("frmChooseTheme");
    setWindowTitle(type == ctLoad ? "载入方案" : "保存方案");
    BuildLayout();
    btnOk->setText(type == ctLoad ? "载入" : "保存");
    // -1 selects the first row, if there is one.
    FillList(-1);
    if (!name.empty()) {
        const auto found = lbThemes->findItems(Q(name), Qt::MatchExactly);
        if (!found.isEmpty()) lbThemes->setCurrentItem(found.front());
        // The name is put in the edit even when it is not listed, so a new name can be saved.
        edtName->setText(Q(name));
    }
}

std::optional<std::string> TfrmChooseTheme::Execute(TChooseType type, const std::string& name,
                                                    QWidget* parent) {
    TfrmChooseTheme form(type, name, parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Name();
}

std::string TfrmChooseTheme::Name() const {
    return S(edtName->text().trimmed());
}

void TfrmChooseTheme::BuildLayout() {
    auto* listGroup = new QGroupBox(" 已保存的方案: ", this);
    lbThemes = new QListWidget(listGroup);
    lbThemes->setObjectName("lbThemes");
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(lbThemes);

    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    lblSavedDate = new QLabel(this);
    lblSavedDate->setObjectName("lblSavedDate");
    lblSavedTime = new QLabel(this);
    lblSavedTime->setObjectName("lblSavedTime");
    auto* saved = new QHBoxLayout;
    saved->addWidget(lblSavedDate);
    saved->addSpacing(8);
    saved->addWidget(lblSavedTime);
    saved->addStretch();
    auto* fields = new QFormLayout;
    fields->addRow("方案名称:", edtName);
    fields->addRow("最后修改日期:", saved);

    auto* left = new QVBoxLayout;
    left->addWidget(listGroup, 1);
    left->addLayout(fields);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addWidget(BuildPreview(), 5);

    btnDelete = new QPushButton("删除", this);
    btnDelete->setObjectName("btnDelete");
    const TDialogButtons buttons = MakeDialogButtons(this, btnDelete);
    btnOk = buttons.Ok;
    buttons.Cancel->setText("取消");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons.Row);

    connect(lbThemes, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    connect(lbThemes, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A double click goes through OnOk, so it is checked like the OK button.
        if (item && lbThemes->currentItem()) OnOk();
    });
    connect(btnOk, &QPushButton::clicked, this, &TfrmChooseTheme::OnOk);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmChooseTheme::OnDelete);
}

// The chart with a read-only "单灯" box beside each loop's row.
QWidget* TfrmChooseTheme::BuildPreview() {
    auto* group = new QGroupBox(" 方案的详细内容: ", this);
    chtThemes = new TThemeChartView(group);
    chtThemes->setObjectName("chtThemes");
    chtThemes->setMinimumWidth(420);
    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(0);
    // The top spacing equals the chart's axis height and each box is one row high, so box k sits
    // beside loop k+1's row.
    boxes->addSpacing(TThemeChartView::kAxisHeight);
    for (size_t k = 0; k < ControlLamps_.size(); ++k) {
        auto* box = new QCheckBox("单灯", group);
        box->setObjectName(QString("cbControlLamps%1").arg(k + 1));
        // The boxes take no clicks or focus and only show the selected schedule.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        box->setFixedHeight(chtThemes->RowHeight());
        ControlLamps_[k] = box;
        boxes->addWidget(box);
    }
    boxes->addStretch();
    auto* layout = new QHBoxLayout(group);
    layout->addLayout(boxes);
    layout->addWidget(chtThemes, 1, Qt::AlignTop);
    return group;
}

void TfrmChooseTheme::FillList(int selectRow) {
    {
        // Signals are blocked while refilling, so SelectionChanged runs once, below, instead of at
        // each clear or row change.
        const QSignalBlocker quiet(lbThemes);
        lbThemes->clear();
        for (const std::string& name : SavedNames()) lbThemes->addItem(Q(name));
        if (lbThemes->count() > 0)
            lbThemes->setCurrentRow(selectRow >= 0 && selectRow < lbThemes->count() ? selectRow
                                                                                    : 0);
    }
    SelectionChanged();
}

void TfrmChooseTheme::ClearDetails() {
    lblSavedDate->clear();
    lblSavedTime->clear();
    chtThemes->SetChart({});
    for (QCheckBox* box : ControlLamps_) box->setChecked(false);
}

void TfrmChooseTheme::SelectionChanged() {
    ClearDetails();
    const QListWidgetItem* item = lbThemes->currentItem();
    btnDelete->setEnabled(item != nullptr);
    const TStationStore* store = ProgramStore();
    if (!item || !store) return;
    const std::string name = S(item->text());
    TDateTime savedAt = 0;
    TTheme theme;
    // If the schedule cannot be loaded, the details stay cleared and the name edit keeps its text.
    if (!store->LoadSchedule(name, savedAt, theme)) return;
    edtName->setText(Q(name));
    lblSavedDate->setText(Q(FormatDateTime("yyyy-mm-dd", savedAt)));
    lblSavedTime->setText(Q(FormatDateTime("hh:nn:ss", savedAt)));
    // The chart shows the schedule for today's schedule date, with the preview margin.
    chtThemes->SetChart(ThemeChartOf(theme, 0, ScheduleDate(Now()), kPreviewChartMarginMinutes));
    for (int loop = 1; loop <= kThemeLoops; ++loop) {
        const TOnOffInfo& info = theme.Loop(loop);
        // A box is checked only when its loop has a schedule and is marked a street lamp; loops
        // 1..kThemeLoops map to boxes 0..kThemeLoops-1.
        ControlLamps_[static_cast<size_t>(loop - 1)]->setChecked(info.HasSchedule() &&
                                                                 info.IsStreetLamp);
    }
}

void TfrmChooseTheme::OnOk() {
    const std::string name = Name();
    if (name.empty()) {
        Dialogs().ShowMessage("请输入方案的名称.");
        return;
    }
    // "Saved" means an exact, case-sensitive match among the listed names.
    const bool saved = !lbThemes->findItems(Q(name), Qt::MatchExactly).isEmpty();
    if (Type_ == ctLoad && !saved) {
        Dialogs().ShowMessage("无此方案: " + Quoted(name) + ".");
        return;
    }
    // Saving under a listed name needs a confirmation; declining leaves the dialog open.
    if (Type_ == ctSave && saved && !Confirm("确认覆盖方案 " + Quoted(name) + "吗?")) return;
    accept();
}

void TfrmChooseTheme::OnDelete() {
    const int row = lbThemes->currentRow();
    if (row < 0) {
        Dialogs().ShowMessage("请先选择要删除的方案.");
        return;
    }
    if (!Confirm("确认删除该方案?")) return;
    TStationStore* store = ProgramStore();
    if (!store || !store->DeleteSchedule(S(lbThemes->item(row)->text()))) {
        Dialogs().ShowMessage("删除删除方案失败.");
        return;
    }
    const int count = static_cast<int>(SavedNames().size());
    // E.g. with 5 schedules, deleting row 4 leaves 4, so row 3 is selected; deleting row 1 selects
    // the next name, now in row 1; deleting the only one gives -1, and nothing is selected.
    FillList(row < count ? row : count - 1);
}
