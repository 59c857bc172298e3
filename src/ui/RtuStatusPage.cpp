/*
 * Builds the controller-status page: a grid with the start time, the running plan and two
 * confirmed writes sits above three read-only text boxes, and each box is filled by the
 * reply-display row of its item. The constructor lays out the widgets first and then binds the
 * buttons by looking them up by object name, so the names given in BuildLayout must match those
 * used in BindButtons. Reads go through the base page's RunCommand. The reset-flag write and the
 * power-restart write ask a question before that. Double-clicking the reset label sends nothing;
 * it emits ResetRequested.
 */
#include "ui/RtuStatusPage.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "base/UserDialogs.h"
#include "platform/Clock.h"
#include "protocol/Catalogue.h"
#include "schedules/ActionTables.h"
#include "schedules/WorkTable.h"
#include "app/SystemInit.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "ui/PageWidgets.h"
#include "ui/UiText.h"

namespace {

// The plans by the code the controller reports; codes beyond the list are unknown as well.
const char* const kPlanNames[] = {"普通方案", "周末方案", "节日方案", "临时方案", "未知"};

// Codes below zero, or at or past the last index, fall to the last name. With five names `last` is
// 4, so code 2 gives "节日方案", while codes 4, 7 and -1 all give "未知".
QString PlanName(int code) {
    const int last = static_cast<int>(std::size(kPlanNames)) - 1;
    return QString::fromUtf8(kPlanNames[code >= 0 && code < last ? code : last]);
}

}  // namespace

// BuildLayout must run before BindButtons, because BindButtons finds the buttons by the object
// names BuildLayout gave them.
TRtuStatusPage::TRtuStatusPage(QWidget* parent) : TRtuPage("tsRtuStatus", "控制器状态", parent) {
    BuildLayout();
    BindButtons();
    SetReplyDisplay({
        {Item::RtuTime,
         [this] {
             // A time reply refreshes both the running-plan field and the plan-status box, since
             // both are taken from the same plan status.
             ShowRunningPlan();
             memThemesCRC->setPlainText(MemoText(CurrentPlanStatus().AsText()));
         }},
        {Item::CurrentThemeName, [this] { ShowRunningPlan(); }},
        {Item::WorkTable,
         [this] { memTimeStatusTable->setPlainText(MemoText(CurrentWorkTable().AsText())); }},
        {Item::VersionInfo,
         [this] { memVersionInfo->setPlainText(Q(CurrentParameters().VersionInfo)); }},
        {Item::LastStartTime,
         [this] { edtStartTime->setText(Q(DateTimeToText(CurrentParameters().LastStartTime))); }},
    });
}

void TRtuStatusPage::BuildLayout() {
    // The filter lets eventFilter catch a double-click on this label.
    lblReset = Named(new QLabel("复位标志:", this), "lblReset");
    lblReset->installEventFilter(this);
    edtStartTime = PageEdit(this, "edtStartTime");
    edtStartTime->setReadOnly(true);
    edtCurrentThemeId = PageEdit(this, "edtCurrentThemeId");
    edtCurrentThemeId->setReadOnly(true);
    memTimeStatusTable = PageMemo(this, "memTimeStatusTable", true);
    memVersionInfo = PageMemo(this, "memVersionInfo", true);
    memVersionInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memThemesCRC = PageMemo(this, "memThemesCRC", true);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("上次启动时间:"), 0, 0);
    fields->addWidget(edtStartTime, 0, 1);
    // The grid's buttons are made here without a command and are found by name in BindButtons.
    fields->addWidget(NamedButton("读取", this, "btnReceiveStartTime"), 0, 2);
    fields->addWidget(lblReset, 0, 4);
    fields->addWidget(NamedButton("写入", this, "btnSendResetFlag"), 0, 5);
    fields->addWidget(new QLabel("正在执行的方案:"), 1, 0);
    fields->addWidget(edtCurrentThemeId, 1, 1);
    fields->addWidget(NamedButton("读取", this, "btnReceiveCurrentThemeId"), 1, 2);
    fields->addWidget(new QLabel("停电重启标志:"), 1, 4);
    fields->addWidget(NamedButton("写入", this, "btnSendRestartPowerData"), 1, 5);
    // Column 3 stays empty as a 24-pixel gap between the two halves of the grid. The stretch on
    // column 1 widens the edits, and the stretch on the empty column 6 takes any width left over
    // at the right.
    fields->setColumnMinimumWidth(3, 24);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(6, 1);

    // A group: its box above, its read button at the right below it.
    const auto group = [this](const char* title, QWidget* memo, const char* button, int item) {
        auto* layout = new QVBoxLayout;
        layout->addWidget(memo, 1);
        // Each group's only button reads its item. The memo gets the vertical stretch, so the
        // button row stays at the bottom of the box.
        layout->addLayout(ReadWriteRow(this, {{"读取", button, ReadCommand(item)}}));
        return PageGroup(title, layout);
    };
    auto* right = new QVBoxLayout;
    right->addWidget(
        group(" RTU版本信息 ", memVersionInfo, "btnReceiveVersionInfo", Item::VersionInfo), 1);
    // The plan-status box is read through the time item, because that item's reply row is the one
    // that fills this box.
    right->addWidget(group(" 时间表信息 ", memThemesCRC, "btnReceiveThemesCRC", Item::RtuTime), 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(
        group(" 工作表 ", memTimeStatusTable, "btnReceiveTimeStatusTable", Item::WorkTable), 1);
    groups->addLayout(right, 1);

    auto* layout = new QVBoxLayout(Body());
    layout->addLayout(fields);
    layout->addLayout(groups, 1);
}

void TRtuStatusPage::BindButtons() {
    // Each name here must match one given in BuildLayout; findChild finds nothing for a name it
    // does not know.
    const auto button = [this](const char* name) { return findChild<QPushButton*>(name); };
    BindCommand(button("btnReceiveStartTime"), ReadCommand(Item::LastStartTime));
    BindCommand(button("btnReceiveCurrentThemeId"), ReadCommand(Item::CurrentThemeName));
    // These two writes are not bound through BindCommand, because the user must answer their
    // question before RunCommand's guard runs.
    BindConfirmedWrite("btnSendResetFlag", "写入复位标志将使RTU重启, 确认吗?",
                       [](TRtu6& rtu) { rtu.SendResetFlag("RESET"); });
    BindConfirmedWrite("btnSendRestartPowerData", "将要开启高压供电开关, 您确认吗?",
                       [](TRtu6& rtu) { rtu.SendRestartPowerData("U"); });
}

void TRtuStatusPage::BindConfirmedWrite(const char* button, const char* question,
                                        TCommand command) {
    // The question pointers come from string literals, so they stay valid for as long as the
    // lambda lives. If the user declines, nothing runs, and RunCommand's result is not used.
    connect(findChild<QPushButton*>(button), &QPushButton::clicked, this,
            [this, question, command = std::move(command)] {
                if (Confirm(question)) RunCommand(command);
            });
}

void TRtuStatusPage::ResetForFirstShow() {
    // Only the displayed text is cleared; no request is sent.
    for (QLineEdit* edit : {edtStartTime, edtCurrentThemeId}) edit->clear();
    for (QPlainTextEdit* memo : {memTimeStatusTable, memVersionInfo, memThemesCRC}) memo->clear();
}

void TRtuStatusPage::ShowRunningPlan() {
    edtCurrentThemeId->setText(PlanName(CurrentPlanStatus().CurrentThemeId));
}

bool TRtuStatusPage::eventFilter(QObject* watched, QEvent* event) {
    // The double-click is consumed by returning true. Every other event, and every event on other
    // objects, goes to the base filter.
    if (watched == lblReset && event->type() == QEvent::MouseButtonDblClick) {
        emit ResetRequested();
        return true;
    }
    return TRtuPage::eventFilter(watched, event);
}
