#pragma once
// The fleet job dialog ("批量作业"): one command over many stations at once, worked in
// parallel lanes while the window and its selected station go on as before. Not modal: the
// engineer watches the counts, the progress and a row per station, cancels, retries the
// failed stations, and keeps the results as a CSV file.

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fleet/FleetJob.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class TRoad;
class TStationStore;

// What the dialog needs of the window.
struct TFleetDialogHost {
    TStationStore* Store = nullptr;
    // The GPRS road, nullptr while the link is closed.
    std::function<TRoad*()> Road;
    // The stations the list shows now (its filter applied), by number.
    std::function<std::vector<int>()> ListedStations;
    // The station the window's own sender works with (0: none).
    std::function<int()> WindowStation;
    // A line of the message panel.
    std::function<void(const QString&)> Report;
};

class TFleetDialog : public QDialog {
    Q_OBJECT
public:
    TFleetDialog(TFleetDialogHost host, QWidget* parent = nullptr);
    ~TFleetDialog() override;

    // Chooses the command by its name ("status", "energy", "set-clock", ...).
    void ChooseCommand(const QString& name);
    // Offers a command made of a page's data under its caption, and chooses it. A later offer
    // of the same command replaces it.
    void OfferCommand(const TFleetCommand& command, const QString& caption);
    // A job runs and the dialog has not yet shown its end.
    bool Running() const;
    // Starts the chosen command over the chosen stations, as "开始" does.
    void StartChosen();
    // Puts the dialog on the screen where it covers `pages` (on screen) least, wide enough for
    // its rows' values.
    void PlaceAwayFrom(const QRect& pages);
    // Ends a running job as "取消" does, waits until every station has its row, and offers
    // the rows as a CSV file (the window is closing).
    void CancelForClose();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void FillStationChoices();
    std::vector<TFleetStation> ChosenStations() const;
    TFleetCommand ChosenCommand() const;
    // Shows what a write sends and to how many stations, and asks.
    bool ConfirmWrite(const TFleetCommand& command, const QString& caption,
                      const std::vector<TFleetStation>& stations);
    // Starts `command`, called `caption`, over `stations`; `kept` are the rows of an earlier
    // run of the job that stand as they are (a resume).
    void Start(const TFleetCommand& command, const QString& caption,
               std::vector<TFleetStation> stations, std::vector<TFleetResult> kept = {});
    void Poll();
    // A row of the table and of the results.
    void AddRow(const TFleetResult& result);
    // The panel hears of every tenth of the job, not of every station.
    void ReportTenth();
    int SecondsLeft(int done) const;
    void FitColumns();
    // The dialog's width at which each row's value and status line show whole.
    int WidthForRows() const;
    void UpdateFigures();
    void Finish();
    void AskAboutPause();
    void RetryFailed();
    void ResumeFromCsv();
    void ExportCsv();

    TFleetDialogHost Host_;
    std::unique_ptr<TFleetJob> Job_;
    std::optional<TFleetCommand> JobCommand_;  // of the running or last job
    QString JobCaption_;
    std::map<QString, TFleetCommand> Offered_;  // by command name
    std::vector<TFleetResult> Results_;
    int Stations_ = 0;     // of the running job
    int ReportedTenth_ = 0;
    bool PauseAsked_ = false;
    QElapsedTimer Elapsed_;

    QComboBox* cmbFleetCommand;
    QComboBox* cmbFleetStations;
    QSpinBox* spnFleetLanes;
    QSpinBox* spnFleetRate;
    QPushButton* btnFleetStart;
    QPushButton* btnFleetCancel;
    QPushButton* btnFleetRetry;
    QPushButton* btnFleetResume;
    QPushButton* btnFleetExport;
    QProgressBar* pbFleet;
    QLabel* lblFleetCounts;
    QLabel* lblFleetPace;
    QTableWidget* tblFleet;
    QTimer* tmrFleet;
};
