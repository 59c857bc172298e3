/*
 * Shows a station's lamp masks for one half of the lamp modes and lets the user edit them. Each
 * list row is a mode, and the grid holds one lamp picture per lamp of each pole. Picking a row
 * loads that mode's stored mask into Grid_ and redraws it. Clicking a lamp flips it in Grid_ and
 * enables "应用". Apply encodes Grid_, asks for a yes and writes the mask into the station. OK first
 * applies any pending edit, and in choose mode it refuses an undefined mode. The pole type and the
 * dialog's layout are restored on construction and saved on destruction.
 */
#include "ui/RedefineLampsMaskFrm.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "base/UserDialogs.h"
#include "schedules/Rtu6Action.h"
#include "stations/StationBase.h"
#include "ui/DialogButtons.h"
#include "ui/FormProperties.h"
#include "ui/LampPicture.h"
#include "ui/UiText.h"

namespace {

// The key under which TFormProperties loads and saves this dialog's layout and the controls named
// in kRemembered.
constexpr const char* kFormClass = "TfrmRedefineLampsMask";
const QStringList kRemembered{"cmbLampsPerPole"};
// Index 3 of the pole-type box is "四灯头", whose item data is 4.
constexpr int kFourLamps = 4;

// Mode_ is clamped in the constructor before this is called; the result is the mode's name in
// double quotes, used in Apply's confirmation question.
std::string QuotedModeName(int mode) {
    return "\"" + LampsModeNames[static_cast<size_t>(mode)] + "\"";
}

QLabel* LaneCaption(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: #4a5568;");
    return label;
}

}  // namespace

TfrmRedefineLampsMask::TfrmRedefineLampsMask(TStation& station, int mode, bool choose,
                                             QWidget* parent)
    : QDialog(parent), Station_(station), Mode_(mode), Choose_(choose) {
    // For example, mode 0 or any mode above kLampModeCount starts on the first custom mode,
    // kStandardLampModes + 1.
    if (Mode_ < 1 || Mode_ > kLampModeCount) Mode_ = kStandardLampModes + 1;
    // Decides which half the list shows and whether a click in ClickLamp repeats with the default
    // pattern's period.
    Standard_ = Mode_ <= kStandardLampModes;
    setObjectName("frmRedefineLampsMask");
    setWindowTitle(Standard_ ? "重新定义标准模式" : "自定义模式设置");
    BuildLayout();
    FillList();
    // The default before the remembered value is loaded over it.
    cmbLampsPerPole->setCurrentIndex(kFourLamps - 1);
    const TFormProperties properties(kFormClass);
    properties.LoadControlValues(*this, kRemembered);
    // A remembered "no type" would grey every lamp.
    if (cmbLampsPerPole->currentIndex() < 0) cmbLampsPerPole->setCurrentIndex(kFourLamps - 1);
    properties.RestoreLayout(*this);
    // Connected only after the remembered pole type is in place, so restoring it does not redraw
    // the grid before SelectEntry below shows the mask.
    connect(cmbLampsPerPole, &QComboBox::currentIndexChanged, this, [this] { ShowGrid(); });
    connect(lbLampsMode, &QListWidget::currentRowChanged, this,
            &TfrmRedefineLampsMask::SelectEntry);
    {
        // The row change is kept silent and SelectEntry is called directly, so the mask is shown
        // exactly once whether or not setting the row emits.
        const QSignalBlocker quiet(lbLampsMode);
        // The row is counted from the half's first mode: if kStandardLampModes is 15, custom mode
        // 18 is row 2.
        lbLampsMode->setCurrentRow(Mode_ - FirstMode());
    }
    SelectEntry(Mode_ - FirstMode());
}

// Runs when Execute's stack-local form goes out of scope, so every close, accepted or not, saves
// the layout and pole type.
TfrmRedefineLampsMask::~TfrmRedefineLampsMask() {
    const TFormProperties properties(kFormClass);
    properties.SaveLayout(*this);
    properties.SaveControlValues(*this, kRemembered);
}

std::optional<int> TfrmRedefineLampsMask::Execute(TStation& station, int mode, bool choose,
                                                  QWidget* parent) {
    TfrmRedefineLampsMask form(station, mode, choose, parent);
    // Masks already stored through "应用" stay in the station even when the dialog is cancelled.
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.SelectedMode();
}

void TfrmRedefineLampsMask::BuildLayout() {
    lblModes = new QLabel(Standard_ ? "可用的标准模式" : "可用的自定义模式", this);
    lbLampsMode = new QListWidget(this);
    lbLampsMode->setObjectName("lbLampsMode");
    // A monospaced font keeps the columns of LampsModeEntryText lined up from row to row.
    QFont listFont("WenQuanYi Micro Hei Mono");
    listFont.setStyleHint(QFont::Monospace);
    lbLampsMode->setFont(listFont);
    lbLampsMode->setMinimumWidth(250);
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(lblModes);
    listColumn->addWidget(lbLampsMode);

    auto* group = new QGroupBox(" 单灯模式设计示意图 ", this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(BuildGrid());
    auto* poleRow = new QHBoxLayout;
    poleRow->addStretch();
    poleRow->addWidget(new QLabel("请选择灯杆类型:", group));
    cmbLampsPerPole = new QComboBox(group);
    // This object name is the one listed in kRemembered.
    cmbLampsPerPole->setObjectName("cmbLampsPerPole");
    // The item data is the number of lamps per pole, 1 to 4, and PoleType reads it back.
    int lamps = 1;
    for (const char* type : {"单灯头", "双灯头", "三灯头", "四灯头"})
        cmbLampsPerPole->addItem(type, lamps++);
    poleRow->addWidget(cmbLampsPerPole);
    groupLayout->addLayout(poleRow);

    auto* columns = new QHBoxLayout;
    columns->addLayout(listColumn);
    columns->addWidget(group, 1);

    btnApply = new QPushButton("应用", this);
    btnApply->setObjectName("btnApply");
    // Enabled only while Grid_ holds unstored clicks: ClickLamp enables it, and SelectEntry and a
    // successful Apply disable it. OnOk relies on this to spot pending edits.
    btnApply->setEnabled(false);
    const TDialogButtons buttons = MakeDialogButtons(this, btnApply);
    btnOk = buttons.Ok;
    btnOk->setText("确认");
    btnCancel = buttons.Cancel;
    btnCancel->setText(Choose_ ? "取消" : "退出");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons.Row);

    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(btnOk, &QPushButton::clicked, this, &TfrmRedefineLampsMask::OnOk);
    // Rejecting stores nothing pending in Grid_.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Rows from the motor lane down: lamps 1, 2 and 3 of the road side, the poles' line, lamp 4
// over the non-motor lane.
QWidget* TfrmRedefineLampsMask::BuildGrid() {
    auto* grid = new QWidget(this);
    auto* layout = new QGridLayout(grid);
    layout->setHorizontalSpacing(6);
    layout->addWidget(LaneCaption("<--     机动车道    - ->", grid), 0, 1, 1, kGridPoles);
    // Lamps 1 to 3 take rows 1 to 3 and lamp 4 row 5. Row 0 holds the motor-lane caption, row 4
    // the poles' line and row 6 the non-motor-lane caption.
    const int rowOfLamp[kLampsPerPole] = {1, 2, 3, 5};
    for (int lamp = 1; lamp <= kLampsPerPole; ++lamp) {
        auto* number = new QLabel(QString::number(lamp), grid);
        number->setObjectName(QString("lblLampNumber%1").arg(lamp));
        LampNumbers_[static_cast<size_t>(lamp - 1)] = number;
        layout->addWidget(number, rowOfLamp[lamp - 1], 0);
        const auto kind = lamp == 4 ? TLampPicture::TKind::Globe : TLampPicture::TKind::Road;
        for (int pole = 1; pole <= kGridPoles; ++pole) {
            // With four lamps per pole, lamp 3 of pole 2 is Image7 at index 6; ShowGrid finds
            // pictures with the same formula.
            const int image = lamp + kLampsPerPole * (pole - 1);
            auto* picture = new TLampPicture(kind, grid);
            picture->setObjectName(QString("Image%1").arg(image));
            Images_[static_cast<size_t>(image - 1)] = picture;
            layout->addWidget(picture, rowOfLamp[lamp - 1], pole);
            connect(picture, &TLampPicture::clicked, this,
                    [this, pole, lamp] { ClickLamp(pole, lamp); });
        }
    }
    auto* poles = new QFrame(grid);
    poles->setFrameShape(QFrame::HLine);
    poles->setStyleSheet("color: #8a94a6;");
    layout->addWidget(poles, 4, 1, 1, kGridPoles);
    layout->addWidget(LaneCaption("<--    非机动车道   - ->", grid), 6, 1, 1, kGridPoles);
    return grid;
}

int TfrmRedefineLampsMask::FirstMode() const {
    return Standard_ ? 1 : kStandardLampModes + 1;
}

// Yields 0 when the box has no current item.
int TfrmRedefineLampsMask::PoleType() const {
    return cmbLampsPerPole->currentData().toInt();
}

void TfrmRedefineLampsMask::FillList() {
    lbLampsMode->clear();
    // The list always holds kStandardLampModes entries, starting at FirstMode, so row = mode -
    // FirstMode() everywhere.
    for (int mode = FirstMode(); mode < FirstMode() + kStandardLampModes; ++mode)
        lbLampsMode->addItem(Q(LampsModeEntryText(mode, Station_.LampsMask().Mask(mode))));
}

void TfrmRedefineLampsMask::SelectEntry(int row) {
    // A row of -1 comes when the list is cleared or has no current item; nothing is shown then.
    if (row < 0) return;
    Mode_ = FirstMode() + row;
    const TBytes stored = Station_.LampsMask().Mask(Mode_);
    // An empty stored mask of a standard mode shows its default pattern; an empty custom mask goes
    // to Decode as it is.
    ShowMask(stored.empty() && Standard_ ? TStation::DefaultLampsPattern(Mode_) : stored);
    btnApply->setEnabled(false);
}

void TfrmRedefineLampsMask::ShowMask(const TBytes& mask) {
    const auto grid = TLampsGrid::Decode(mask);
    Grid_ = grid.value_or(TLampsGrid());
    ShowGrid();
    // A mask that does not decode leaves an all-default grid on screen and reports the mask's
    // bytes in hex.
    if (!grid) Dialogs().ShowMessage("单灯模式控制码错误: " + BytesToHexText(mask));
}

void TfrmRedefineLampsMask::ShowGrid() {
    const int type = PoleType();
    for (int lamp = 1; lamp <= kLampsPerPole; ++lamp) {
        // Lamps the pole type lacks are greyed but still show whether Grid_ has them lit.
        const bool shown = LampShown(type, lamp);
        LampNumbers_[static_cast<size_t>(lamp - 1)]->setEnabled(shown);
        for (int pole = 1; pole <= kGridPoles; ++pole) {
            TLampPicture* picture =
                Images_[static_cast<size_t>(lamp - 1 + kLampsPerPole * (pole - 1))];
            picture->setEnabled(shown);
            picture->SetLit(Grid_.IsOn(pole, lamp));
            picture->update();
        }
    }
}

void TfrmRedefineLampsMask::ClickLamp(int pole, int lamp) {
    // In choose mode the grid is read-only.
    if (Choose_) return;
    const bool lit = !Grid_.IsOn(pole, lamp);
    // A standard mode passes the length of its default pattern as the period to SetRepeated; a
    // custom mode passes 0.
    const int period =
        Standard_ ? static_cast<int>(TStation::DefaultLampsPattern(Mode_).size()) : 0;
    Grid_.SetRepeated(pole, lamp, lit, period);
    btnApply->setEnabled(true);
    ShowGrid();
}

bool TfrmRedefineLampsMask::Apply() {
    const auto mask = Grid_.Encode();
    // Nothing is stored and "应用" stays enabled, so OnOk also stops here.
    if (!mask) {
        Dialogs().ShowMessage("不支持的单灯模式.");
        return false;
    }
    // A mask of a single zero byte turns the question into one about deleting the mode's custom
    // content.
    const bool clearing = *mask == TBytes(1, '\0');
    const std::string question =
        clearing ? "是否要删除" + Station_.Name() + QuotedModeName(Mode_) + "模式的自定义内容?"
                 : "您将要改变" + Station_.Name() + QuotedModeName(Mode_) + "模式的内容, 确认吗?";
    if (!Confirm(question)) return false;
    Station_.LampsMask().SetMask(Mode_, *mask);
    btnApply->setEnabled(false);
    // Only the edited mode's entry is rewritten, from what the station now holds.
    if (QListWidgetItem* entry = lbLampsMode->item(Mode_ - FirstMode()))
        entry->setText(Q(LampsModeEntryText(Mode_, Station_.LampsMask().Mask(Mode_))));
    return true;
}

void TfrmRedefineLampsMask::OnOk() {
    // Pending edits are applied first; if Apply fails or the user declines, the dialog stays open.
    if (btnApply->isEnabled() && !Apply()) return;
    if (Choose_ && !Station_.IsLampModeDefined(Mode_)) {
        Dialogs().ShowMessage("不允许选择空模式.");
        return;
    }
    accept();
}
