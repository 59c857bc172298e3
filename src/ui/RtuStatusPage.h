#pragma once
// Page "控制器状态": start time, the plan being run, the work table, version; restart and
// power-restart of the controller, and the reset flag whose label opens the data-area reset.

#include "ui/RtuPage.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TRtuStatusPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TRtuStatusPage(QWidget* parent = nullptr);

    void ResetForFirstShow() override;

signals:
    // The label "复位标志:" was double-clicked.
    void ResetRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BindButtons();
    // A write the controller acts on at once is confirmed before the window's guard runs.
    void BindConfirmedWrite(const char* button, const char* question, TCommand command);
    void ShowRunningPlan();

    QLabel* lblReset;
    QLineEdit* edtStartTime;
    QLineEdit* edtCurrentThemeId;
    QPlainTextEdit* memTimeStatusTable;
    QPlainTextEdit* memVersionInfo;
    QPlainTextEdit* memThemesCRC;
};
