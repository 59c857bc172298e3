#pragma once
// Page "回路状态": loop status with illuminance, voltages and currents; alarm records; energy
// meters; the voltage history, which is also kept in the data log.

#include <functional>

#include "status/ReadingSeries.h"
#include "ui/RtuPage.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;
class TReadingsChart;

class TReadDataPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TReadDataPage(QWidget* parent = nullptr);

    void ResetForFirstShow() override;

    // Opens a file in the program registered for it; false when none could.
    using TFileOpener = std::function<bool(const QString& path)>;
    void SetFileOpener(TFileOpener opener) { OpenFile_ = std::move(opener); }

private:
    void BuildLayout();
    QWidget* BuildReadings();
    QWidget* BuildCharts();
    void BindButtons();
    void ShowAlarms();
    void ShowEnergy();
    void ShowHistory();
    void OpenDataLog();
    // Asks for a file name and writes the table there as CSV.
    void ExportCsv(const TReadingTable& table, const char* fileName);

    QPlainTextEdit* memStatus;
    QPlainTextEdit* memWarningMessages;
    QLineEdit* edtWarningMessagesCount;
    QPlainTextEdit* memWattHour;
    QPlainTextEdit* memStatusList;
    QDateEdit* dtpStatusListDate;
    QTimeEdit* dtpStatusListTime;
    QLineEdit* edtStatusListCount;
    TReadingsChart* chtHistory;
    TReadingsChart* chtEnergy;

    TReadingTable History_;   // the records of the last history reply
    TEnergyReadings Energy_;  // the meter reads of this run
    TFileOpener OpenFile_;
};
