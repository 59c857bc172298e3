#pragma once
// Pieces the schedule dialogs share: "HH:mm" time fields and their values, the checked-caption
// look of the time-mode buttons, and the description box of a loop's schedule.

#include <QString>
#include <QTime>

#include "platform/Clock.h"
#include "schedules/ScheduleChecks.h"

#include <QList>

class QButtonGroup;
class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimeEdit;
class QWidget;

QTimeEdit* MakeTimeField(const QString& name, QWidget* parent);
// The time of day of t, cut to minutes, and back.
QTime ToQTime(TDateTime t);
TDateTime FromQTime(const QTime& time);
// Sets the field without its change signal.
void SetFieldTime(QTimeEdit& field, TDateTime t);

// Checks the group's button of that id; with none of that id, no button stays checked.
void CheckButton(QButtonGroup& group, int id);
// The checked button's caption navy and bold, the others black and regular.
void MarkCheckedButton(const QButtonGroup& group);

// head + t as "hh:nn" + tail: "(今天标准开灯时间是:19:05)".
QString SunTimeCaption(const char* head, TDateTime t);

// The group " 当前开关灯方式描述: " with its word-wrapped label `lblDescription`.
QGroupBox* MakeDescriptionGroup(QLabel*& label, QWidget* parent);
// The loop's description in navy when the check passed, else the check's text in red.
void ShowLoopDescription(QLabel& label, const TScheduleCheck& check, const TOnOffInfo& loop);

// The frame of the two loop dialogs: a tab bar over one framed page that starts with the
// question `lblUsed` and its "是" / "否" (`rbYes`, `rbNo`), holds the dialog's own widgets and
// ends with the description; "确认" / "取消" below.
struct TLoopDialogShell {
    QTabBar* Tabs;
    QLabel* Question;
    QRadioButton* Yes;
    QRadioButton* No;
    QLabel* Description;
    QPushButton* Ok;
    QPushButton* Cancel;
};
TLoopDialogShell MakeLoopDialogShell(QDialog* dialog, const QString& tabsName,
                                     const QList<QWidget*>& body);
