#pragma once
// Page "回路状态": loop status with illuminance, voltages and currents; alarm records; energy
// meters; the voltage history, which is also kept in the data log. With a store that keeps
// the readings, the charts also show a station's readings of a chosen range of days.

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "status/ReadingSeries.h"
#include "ui/RtuPage.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TReadingsChart;

class TReadDataPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TReadDataPage(QWidget* parent = nullptr);
    ~TReadDataPage() override;

    void ResetForFirstShow() override;

    // Opens a file in the program registered for it; false when none could.
    using TFileOpener = std::function<bool(const QString& path)>;
    void SetFileOpener(TFileOpener opener) { OpenFile_ = std::move(opener); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TStoredReadings;

    void BuildLayout();
    QWidget* BuildReadings();
    QWidget* BuildCharts();
    void BindButtons();
    void ShowAlarms();
    void ShowEnergy();
    void ShowHistory();
    void OpenDataLog();
    // Reads the selected station's status and energy readings of the chosen days from the
    // store, on a thread of its own: a month at a reading a minute is tens of thousands of
    // rows.
    void ReadStoredHistory();
    void ShowStoredHistory(const TStoredReadings& readings);
    // Waits for a read of the store that is under way; the store ends with the window.
    void WaitForStoreRead();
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
    QWidget* StoreHistoryRow_;
    QDateEdit* dtpHistoryFrom;
    QDateEdit* dtpHistoryTo;
    QPushButton* btnReadStoreHistory;

    TReadingTable History_;   // what the history chart shows
    TEnergyReadings Energy_;  // the meter reads of this run
    // The store's energy readings while the energy chart shows them in place of this run's.
    std::optional<TReadingTable> StoredEnergy_;
    TFileOpener OpenFile_;
    std::thread StoreRead_;
};
