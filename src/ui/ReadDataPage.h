#pragma once
// Page "回路状态": loop status with illuminance, voltages and currents; alarm records; energy
// meters; the voltage history, which is also kept in the data log.

#include "ui/RtuPage.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

class TReadDataPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TReadDataPage(QWidget* parent = nullptr);

    void ResetForFirstShow() override;

private:
    void BuildLayout();
    void BindButtons();
    void ShowAlarms();
    void ShowHistory();
    void OpenDataLog();

    QPlainTextEdit* memStatus;
    QPlainTextEdit* memWarningMessages;
    QLineEdit* edtWarningMessagesCount;
    QPlainTextEdit* memWattHour;
    QPlainTextEdit* memStatusList;
    QDateEdit* dtpStatusListDate;
    QTimeEdit* dtpStatusListTime;
    QLineEdit* edtStatusListCount;
};
