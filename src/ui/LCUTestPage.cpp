/*
 * Builds the single-lamp control page. A command group on the left holds radio buttons and check
 * boxes that SendCommand reads into an LcuRequest command. A read group on the right asks for lamp
 * states and shows the reply. The chosen target and lamp type are found by scanning their button
 * vectors, which follow kTargets and kLampTypes, so those tables, kTargetOf and TLampType must
 * stay in step. CoupleBoxes keeps the saving boxes consistent with the head switches, and
 * ShowLampTypeBoxes shows only the boxes the chosen type uses.
 */
#include "ui/LCUTestPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "protocol/Catalogue.h"
#include "app/SystemInit.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "status/LcuViews.h"
#include "status/StatusRequests.h"
#include "ui/PageWidgets.h"
#include "ui/UiText.h"

namespace {

using LcuRequest::TLampType;
using LcuRequest::TTarget;

// The targets in the order of TargetButtons_.
const std::vector<TRadioChoice> kTargets = {{"rbSendLCUBroadCast", "全部灯杆"},
                                            {"rbSendLCUAddress", "输入地址表"},
                                            {"rbSendLCUOdd", "奇数地址灯杆"},
                                            {"rbSendLCUEven", "偶数地址灯杆"}};
// Parallel to kTargets: index i from the button scan picks kTargetOf[i], so the third button (odd
// poles) gives TTarget::Odd.
const TTarget kTargetOf[] = {TTarget::All, TTarget::Listed, TTarget::Odd, TTarget::Even};

// The lamp types in the order of TLampType.
const std::vector<TRadioChoice> kLampTypes = {{"rbSendLCU1Lamp", "单灯头"},
                                              {"rbSendLCU1LampSaving", "单灯头降功率"},
                                              {"rbSendLCU2Lamps", "双灯头"},
                                              {"rbSendLCU3Lamps", "三灯头"},
                                              {"rbSendLCU2LampsSaving", "双灯头降功率"},
                                              {"rbSendLCU4Lamps", "四灯头"}};

// Object names by box index; their counts must match OnOffBoxes_ and SavingBoxes_, because the
// sizes of those arrays drive the loops that index these names.
const char* const kOnOffNames[] = {"cbSendLCUOnOff1", "cbSendLCUOnOff2", "cbSendLCUOnOff3",
                                   "cbSendLCUOnOff4"};
const char* const kSavingNames[] = {"cbSendLCUSaving1", "cbSendLCUSaving2"};

// A panel "地址表:" with its edit, shown only with the button that asks for a list.
QWidget* AddressPanel(QWidget* parent, const char* panelName, QLineEdit* edit) {
    // Zero margins so the label and edit line up with the radio buttons around the panel.
    auto* panel = Named(new QWidget(parent), panelName);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel("地址表:"));
    row->addWidget(edit, 1);
    return panel;
}

void ShowWith(QRadioButton* button, QWidget* panel) {
    // Visibility follows the button both ways: checking it shows the panel, unchecking it hides
    // the panel.
    QObject::connect(button, &QRadioButton::toggled, panel, &QWidget::setVisible);
}

QWidget* LabelledRow(const char* caption, QLayout* content) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QString::fromUtf8(caption));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The caption is pinned to the top so it lines up with the first row of a multi-row grid
    // beside it.
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addLayout(content, 1);
    return row;
}

}  // namespace

TLCUTestPage::TLCUTestPage(QWidget* parent) : TRtuPage("tsLCUTest", "单灯控制", parent) {
    auto* layout = new QHBoxLayout(Body());
    // Both groups get stretch 1, so they share the page width equally.
    layout->addWidget(BuildCommandGroup(), 1);
    layout->addWidget(BuildReadGroup(), 1);
    // Must run after both Build calls, since it connects boxes that those calls create.
    CoupleBoxes();
    SetReplyDisplay({{Item::LcuStatus, [this] { ShowLampStatus(); }}});
}

QWidget* TLCUTestPage::BuildCommandGroup() {
    // Two columns: the four targets fill rows 0 and 1, which leaves row 2 free for the address
    // panel added below.
    const TRadioGrid targets(this, kTargets, 2);
    TargetButtons_ = targets.Buttons;
    edtSendLCUAddress = PageEdit(this, "edtSendLCUAddress");
    pnlSendLCUAddress = AddressPanel(this, "pnlSendLCUAddress", edtSendLCUAddress);
    targets.Layout->addWidget(pnlSendLCUAddress, 2, 0, 1, 2);
    // Button 1 is the listed-address target, the only target that uses the typed address list.
    ShowWith(TargetButtons_[1], pnlSendLCUAddress);

    const TRadioGrid types(this, kLampTypes, 2);
    LampTypeButtons_ = types.Buttons;
    // buttonClicked fires on user clicks only, so ResetForFirstShow calls ShowLampTypeBoxes itself
    // after checking the default.
    connect(types.Group, &QButtonGroup::buttonClicked, this, [this] { ShowLampTypeBoxes(); });

    auto* switches = new QHBoxLayout;
    for (size_t k = 0; k < OnOffBoxes_.size(); ++k) {
        // Captioned 1 to 4 by k + 1.
        OnOffBoxes_[k] = Named(new QCheckBox(QString::number(k + 1), this), kOnOffNames[k]);
        switches->addWidget(OnOffBoxes_[k]);
    }
    switches->addStretch();
    pnlSendLCUSaving = Named(new QWidget(this), "pnlSendLCUSaving");
    auto* saving = new QHBoxLayout(pnlSendLCUSaving);
    saving->setContentsMargins(0, 0, 0, 0);
    saving->addWidget(new QLabel("降功率:"));
    for (size_t k = 0; k < SavingBoxes_.size(); ++k) {
        SavingBoxes_[k] = Named(new QCheckBox(QString::number(k + 1), this), kSavingNames[k]);
        saving->addWidget(SavingBoxes_[k]);
    }
    auto* boxes = new QVBoxLayout;
    boxes->addLayout(switches);
    boxes->addWidget(pnlSendLCUSaving);

    // The execute row; pressing its button runs SendCommand with the session.
    auto* execute =
        ReadWriteRow(this, {{"执行", "btnSendLCU", [this](TRtu6& rtu) { SendCommand(rtu); }}});

    auto* layout = new QVBoxLayout;
    layout->addWidget(LabelledRow("控制范围:", targets.Layout));
    layout->addWidget(LabelledRow("控制灯型:", types.Layout));
    layout->addWidget(LabelledRow("开关灯:", boxes));
    layout->addStretch();
    layout->addLayout(execute);
    return PageGroup(" 发送单灯控制命令: ", layout);
}

QWidget* TLCUTestPage::BuildReadGroup() {
    const TRadioGrid reads(
        this, {{"rbReadLCUBroadCast", "读全部单灯"}, {"rbReadLCUAddress", "读特定地址"}}, 2);
    rbReadLCUBroadCast = reads.Buttons[0];
    rbReadLCUAddress = reads.Buttons[1];
    edtReadLCUAddress = PageEdit(this, "edtReadLCUAddress");
    pnlReadLCUAddress = AddressPanel(this, "pnlReadLCUAddress", edtReadLCUAddress);
    ShowWith(rbReadLCUAddress, pnlReadLCUAddress);
    memReadLCUStatusData = PageRichMemo(this, "memReadLCUStatusData");
    lblTotalLCUStatus = Named(new QLabel(this), "lblTotalLCUStatus");
    lblTotalLCUStatus->setAlignment(Qt::AlignCenter);
    edtDamagedLamps = PageEdit(this, "edtDamagedLamps");

    auto* choice = new QHBoxLayout;
    choice->addLayout(reads.Layout);
    choice->addStretch();
    // The read button sits at the right of the choice row, after the stretch.
    AddButtons(choice, this, {{"读取", "btnReadLCU", [this](TRtu6& rtu) { ReadStatus(rtu); }}});
    auto* layout = new QVBoxLayout;
    layout->addLayout(choice);
    layout->addWidget(pnlReadLCUAddress);
    layout->addWidget(new QLabel("返回数据(16进制):"));
    layout->addWidget(memReadLCUStatusData, 1);
    layout->addWidget(lblTotalLCUStatus);
    layout->addWidget(new QLabel("故障灯杆地址码(16进制):"));
    layout->addWidget(edtDamagedLamps);
    return PageGroup(" 读取单灯状态数据: ", layout);
}

// A saving switch belongs to its head: switching the head off switches its saving off, and
// switching saving on switches the head on.
void TLCUTestPage::CoupleBoxes() {
    for (size_t k = 0; k < OnOffBoxes_.size(); ++k) {
        // Heads map to saving boxes by k % 2: switching off head 1 or 3 clears saving box 1, and
        // switching off head 2 or 4 clears saving box 2.
        QCheckBox* saving = SavingBoxes_[k % 2];
        connect(OnOffBoxes_[k], &QCheckBox::toggled, saving, [saving](bool on) {
            if (!on) saving->setChecked(false);
        });
    }
    for (size_t k = 0; k < SavingBoxes_.size(); ++k) {
        // Saving box k switches on head k, so saving 1 turns on head 1 and saving 2 turns on head
        // 2.
        QCheckBox* head = OnOffBoxes_[k];
        connect(SavingBoxes_[k], &QCheckBox::toggled, head, [head](bool on) {
            if (on) head->setChecked(true);
        });
    }
}

void TLCUTestPage::ShowLampTypeBoxes() {
    // Index of the first checked type button; the scan stops at the last index, so with nothing
    // checked type ends as 5, the last type.
    size_t type = 0;
    while (type + 1 < LampTypeButtons_.size() && !LampTypeButtons_[type]->isChecked()) ++type;
    // The index is cast to TLampType, which relies on kLampTypes following that enum's order.
    const LcuRequest::TBoxesShown shown = LcuRequest::BoxesShown(static_cast<TLampType>(type));
    for (size_t k = 0; k < OnOffBoxes_.size(); ++k) OnOffBoxes_[k]->setVisible(shown.OnOff[k]);
    // When the type has no saving option, the whole saving panel is hidden, label included,
    // besides the single boxes.
    pnlSendLCUSaving->setVisible(shown.SavingPanel);
    for (size_t k = 0; k < SavingBoxes_.size(); ++k) SavingBoxes_[k]->setVisible(shown.Saving[k]);
}

void TLCUTestPage::ResetForFirstShow() {
    // Defaults are the first target (all poles) and the first lamp type.
    TargetButtons_[0]->setChecked(true);
    // Set directly: if button 1 was already unchecked, checking button 0 emits no toggled on it,
    // so ShowWith would not hide the panel.
    pnlSendLCUAddress->setVisible(false);
    LampTypeButtons_[0]->setChecked(true);
    // Needed because setChecked does not emit buttonClicked.
    ShowLampTypeBoxes();
    rbReadLCUBroadCast->setChecked(true);
    pnlReadLCUAddress->setVisible(false);
    memReadLCUStatusData->clear();
    lblTotalLCUStatus->clear();
    edtDamagedLamps->clear();
}

void TLCUTestPage::SendCommand(TRtu6& rtu) {
    LcuRequest::THeads heads;
    // Every box is read, hidden ones included; FlagsByte gets SavingShown so it can tell whether
    // the saving states apply.
    for (size_t k = 0; k < OnOffBoxes_.size(); ++k) heads.OnOff[k] = OnOffBoxes_[k]->isChecked();
    for (size_t k = 0; k < SavingBoxes_.size(); ++k) heads.Saving[k] = SavingBoxes_[k]->isChecked();
    // isHidden reads the panel's own hidden flag, so the result does not depend on whether the
    // page itself is on screen, as isVisible would.
    heads.SavingShown = !pnlSendLCUSaving->isHidden();
    // The same scan as in ShowLampTypeBoxes: the first checked target, or the last one (even
    // poles) when none is checked.
    size_t target = 0;
    while (target + 1 < TargetButtons_.size() && !TargetButtons_[target]->isChecked()) ++target;
    // The address text is passed for every target; Command receives it together with the target
    // kind.
    rtu.SendLcuCommand(LcuRequest::Command(kTargetOf[target], S(edtSendLCUAddress->text()),
                                           LcuRequest::FlagsByte(heads)));
}

void TLCUTestPage::ReadStatus(TRtu6& rtu) {
    // StatusRead gets both the broadcast flag and the typed address, whichever read button is
    // checked.
    rtu.ReadItemNow(Item::LcuStatus, LcuRequest::StatusRead(rbReadLCUBroadCast->isChecked(),
                                                            S(edtReadLCUAddress->text())));
}

void TLCUTestPage::ShowLampStatus() {
    // Runs on the LcuStatus reply; the view splits the encoded status into a total line, marked
    // pairs for the rich memo and the faulty addresses.
    const TLcuStatusView view = LcuStatusView(CurrentParameters().LcuStatus.Encode());
    lblTotalLCUStatus->setText(Q(view.Total));
    ShowMarkedText(memReadLCUStatusData, view.Pairs);
    edtDamagedLamps->setText(Q(view.Faulty));
}
