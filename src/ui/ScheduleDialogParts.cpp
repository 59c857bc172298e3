/*
 * Free helpers shared by the schedule dialogs: they convert between TDateTime fractions of a day
 * and QTime minutes, set checked states and their look on button groups, and build the common
 * frame of the loop dialogs. MakeLoopDialogShell lays out a tab bar, then a framed page holding
 * the question, the caller's widgets and the description box, then the confirm/cancel row. It
 * returns pointers to these pieces so the calling dialog can fill them and connect them.
 */
#include "ui/ScheduleDialogParts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "ui/DialogButtons.h"
#include "ui/UiText.h"

QTimeEdit* MakeTimeField(const QString& name, QWidget* parent) {
    auto* field = new QTimeEdit(parent);
    field->setObjectName(name);
    field->setDisplayFormat("HH:mm");
    return field;
}

QTime ToQTime(TDateTime t) {
    const TTimeParts parts = DecodeTime(t);
    // Only hour and minute are kept, so any seconds in t are dropped.
    return QTime(parts.Hour, parts.Minute);
}

TDateTime FromQTime(const QTime& time) {
    // The value is minutes since midnight over the minutes in a day. For 19:05 that is 1145 /
    // kMinutesPerDay. The cast to double comes before the division so that it is not an integer
    // division.
    return static_cast<double>(time.hour() * 60 + time.minute()) / kMinutesPerDay;
}

void SetFieldTime(QTimeEdit& field, TDateTime t) {
    // The blocker keeps the field's change handlers from running while the value is set from code,
    // and it lifts when it leaves scope.
    const QSignalBlocker quiet(field);
    field.setTime(ToQTime(t));
}

void CheckButton(QButtonGroup& group, int id) {
    if (QAbstractButton* button = group.button(id)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is turned
    // off while every button is cleared and then turned back on.
    group.setExclusive(false);
    for (QAbstractButton* other : group.buttons()) other->setChecked(false);
    group.setExclusive(true);
}

void MarkCheckedButton(const QButtonGroup& group) {
    for (QAbstractButton* button : group.buttons()) {
        QFont font = button->font();
        font.setBold(button->isChecked());
        button->setFont(font);
        // Both branches set a colour explicitly, so a button that was checked before goes back to
        // black.
        button->setStyleSheet(button->isChecked() ? "color: navy;" : "color: black;");
    }
}

QString SunTimeCaption(const char* head, TDateTime t) {
    // Only the closing bracket is appended, so `head` must carry the opening bracket and the text
    // up to the time.
    return head + Q(FormatDateTime("hh:nn", t)) + ")";
}

QGroupBox* MakeDescriptionGroup(QLabel*& label, QWidget* parent) {
    auto* group = new QGroupBox(" 当前开关灯方式描述: ", parent);
    label = new QLabel(group);
    label->setObjectName("lblDescription");
    label->setWordWrap(true);
    // The minimum height keeps the box from shrinking when the description is empty.
    label->setMinimumHeight(48);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(label);
    return group;
}

void ShowLoopDescription(QLabel& label, const TScheduleCheck& check, const TOnOffInfo& loop) {
    label.setText(Q(check.Ok ? DescribeLoop(loop) : check.ErrorText));
    label.setStyleSheet(check.Ok ? "color: navy;" : "color: red;");
}

TLoopDialogShell MakeLoopDialogShell(QDialog* dialog, const QString& tabsName,
                                     const QList<QWidget*>& body) {
    TLoopDialogShell shell{};
    shell.Tabs = new QTabBar(dialog);
    shell.Tabs->setObjectName(tabsName);
    shell.Tabs->setExpanding(false);
    shell.Question = new QLabel(dialog);
    shell.Question->setObjectName("lblUsed");
    shell.Yes = new QRadioButton("是", dialog);
    shell.Yes->setObjectName("rbYes");
    shell.No = new QRadioButton("否", dialog);
    shell.No->setObjectName("rbNo");
    auto* question = new QHBoxLayout;
    question->addWidget(shell.Question);
    question->addWidget(shell.Yes);
    question->addWidget(shell.No);
    question->addStretch();

    auto* page = new QVBoxLayout;
    page->addLayout(question);
    for (QWidget* widget : body) page->addWidget(widget);
    page->addWidget(MakeDescriptionGroup(shell.Description, dialog));
    auto* frame = new QGroupBox(dialog);
    frame->setLayout(page);

    const TDialogButtons buttons = MakeDialogButtons(dialog);
    shell.Ok = buttons.Ok;
    shell.Ok->setText("确认");
    shell.Cancel = buttons.Cancel;
    shell.Cancel->setText("取消");
    auto* layout = new QVBoxLayout(dialog);
    // Zero spacing joins the tab bar directly onto the framed page below it; the 8-pixel gap sets
    // the button row apart.
    layout->setSpacing(0);
    layout->addWidget(shell.Tabs);
    layout->addWidget(frame);
    layout->addSpacing(8);
    layout->addLayout(buttons.Row);
    return shell;
}
