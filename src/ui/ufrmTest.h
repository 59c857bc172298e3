#pragma once
// The main window: connection and region settings, the choice of the controller, the pages,
// the message panel and the status bar. It is the only window that lives from start to end;
// the worker threads reach it through posted messages and the message panel.

#include <QMainWindow>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "comm/CommView.h"
#include "pgstore/PgChangeListener.h"
#include "ui/RtuPage.h"
#include "ui/ufrmGetString.h"
#include "ui/ufrmInputLongitude.h"
#include "ui/ufrmPortSetting.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QMoveEvent;
class QStatusBar;
class QWindow;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class TLoopBoxes;
class TMessagePanel;
class TTraceDock;
class QToolButton;
class TSetFixedTimerPage;
class TSetTempTimerPage;
class TSizeCachingDelegate;
class TFleetDialog;
class TStationFilter;
struct TStoredStation;
class TStationList;
class TStoreWatch;

// The modal questions the window asks through dialogs of its own (tests answer them).
struct TfrmTestPrompts {
    std::function<std::optional<TPortSettings>(const TPortSettings&)> PortSettings;
    std::function<std::optional<TRegion>(const TRegion&)> Region;
    std::function<std::optional<std::string>(const TGetStringRequest&)> GetString;
};

class TfrmTest : public QMainWindow, public TCommView, public TPageHost {
    Q_OBJECT
public:
    static constexpr int kControlDirect = 0;
    static constexpr int kControlRemote = 1;
    // The program's exit code when its start-up failed.
    static constexpr int kFailedStartExitCode = 1;

    explicit TfrmTest(QWidget* parent = nullptr);
    ~TfrmTest() override;

    void SetPrompts(const TfrmTestPrompts& prompts) { Prompts_ = prompts; }

    // --- What the pages use -----------------------------------------------------------
    // The guard every controller command runs first: a station chosen and saved (remote) or
    // a valid address (direct cable), and the link open. False: send nothing.
    bool CheckReadyToSend() override;
    void AddMessage(const QString& text, const QColor& colour = QColor()) override;
    void MarkStationEdited(bool edited);
    void RefreshLampModeLists() override;
    void ShowRegion();

    // --- TCommView ---------------------------------------------------------------------
    void AddMessage(const std::string& line) override;
    void AddAlert(const std::string& line) override;
    void StationRegistered(int stationNumber) override;

    // rtu-utility --fleet: once the GPRS link is open and every GPRS station's terminal has
    // registered in this run (or `waitMs` has passed since the link opened), runs the command
    // of that name over all GPRS stations in the fleet job dialog. A write asks first.
    void StartFleetJobWhenLinked(const QString& command, int waitMs = 60000);

    bool PortOpen() const { return PortOpen_; }
    int ControlMode() const;
    // Whether the deferred start-up has run to its end.
    bool Started() const { return Started_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Layout (ufrmTestLayout.cpp).
    void BuildLayout();
    QGroupBox* BuildPortGroup();
    QGroupBox* BuildRegionGroup();
    QWidget* BuildStationSelection();
    QWidget* BuildStationEditor();
    QWidget* BuildRtuSelection();
    QWidget* BuildControlLampsPanel();
    QWidget* BuildMessageArea();
    void BuildPages();
    void ConnectSchedulePages();
    void BuildStatusBar();
    void BuildTrayIcon();
    void FillComboBoxes();
    void ConnectHandlers();
    void ConnectStationHandlers();

    // Life (ufrmTest.cpp).
    void FirstShow();
    void StartUp();
    void HandleMessage(int msg, std::intptr_t wParam, std::intptr_t lParam);
    void ShowDataItem(int item);
    void PostDataItems(const std::vector<int>& items);
    void UpdateClock();
    void ResetDataArea();
    void FailStart(const std::string& message);

    // Connection.
    void OnControlModeChanged();
    void OnCommFormatChanged();
    void OnOpenClose();
    bool OpenRemoteLink();
    bool OpenSerialLink();
    void UpdatePortControls(bool open);
    bool ApplyDirectAddress();
    bool EnsurePortOpen();
    void OnModifyRegion();
    void OnReceiveRtuAddress();

    // Stations (ufrmTestStations.cpp).
    // Whether a new list makes every terminal register again before it is reached.
    // KeepMarked: and the entries of terminals heard in this run keep their marks.
    enum class TListRoutes { Forget, Keep, KeepMarked };
    // `keepStation` (not 0) stays selected when it is still listed, and then the editor is
    // left as it is (true returned); otherwise the selection moves and the editor follows.
    bool ReloadStationList(std::optional<int> preferredRow = std::nullopt,
                           TListRoutes routes = TListRoutes::Forget, int keepStation = 0);
    void OnStationSelected();
    // The station's stored values in the editor, with the version they were read at.
    void ShowStoredStation(int number);
    void LoadCurrentStation(int number);
    bool ValidateStationFields();
    int SelectedStationNumber() const;
    QListWidgetItem* StationItem(int number) const;
    void InsertStationItem(const TStoredStation& station, int number);
    // The station as the editor's fields give it (without its route).
    TStoredStation EditedStation() const;
    void OnImportStations();
    // Shows the fleet job dialog, with the command of that name chosen when one is given.
    void OpenFleetDialog(const QString& command = {});
    void OpenFleetJob(const TFleetCommand& command, const QString& caption) override;
    // The stations the list shows (its filter applied), by number.
    std::vector<int> ListedStationNumbers() const;
    void OnExportStations();
    void OnAddStation();
    void OnSaveStation();
    void OnDeleteStation();
    void MarkStation(int number, bool answered);
    void ShowMark(int number, bool answered);
    void PaintMark(QListWidgetItem* item, const std::string& name, bool answered);
    void ShowRegisteredMarks();
    void CopyLampBoxesToStation();

    // The team's database (ufrmTestStore.cpp): its changes, the PCs that hear a station.
    void StartStoreWatch();
    void StopStoreWatch();
    void OnStoreChanges(const TPgChangeFeed::TTaken& taken);
    void ShowStationListeners(int number);
    // The plain names of the listed stations, by number.
    std::unordered_map<int, std::string> ListedNames() const;

    // Persistence.
    void SaveOnDestroy();
    // The frame trace: the dock, its toggle and the timer that brings its lines in batches.
    void BuildTraceDock();
    void FlushTrace();
    // The window is fixed-size: it grows and shrinks by the docked trace panel, within the
    // area its screen leaves free.
    void FitToDocks();
    void FitToScreen();
    void FloatTraceOffScreen();
    void KeepOnScreen();
    void WatchScreen();
    void FollowFrame();
    QSize FrameSize() const;
    QRect AvailableArea() const;
    static QStringList RememberedControls();

    TfrmTestPrompts Prompts_;
    bool FirstShow_ = true;
    bool SystemUp_ = false;  // InitSystem ran: DoneSystem must follow
    bool Started_ = false;
    bool PortOpen_ = false;
    QSize NaturalSize_;  // what the controls ask for, before the screen bounds it
    QSize FittedFrame_;  // the frame the size was fitted with
    QWindow* WatchedWindow_ = nullptr;
    QMetaObject::Connection ScreenWatch_;

    // Connection controls.
    QGroupBox* gbPortSettings;
    QComboBox* cmbControlMode;
    QPushButton* btnOpenClose;
    QGroupBox* gbLongLat;
    QLabel* lblLongLat;
    QLabel* lblAdjustSunset;
    QLabel* lblTimeZone;
    QPushButton* btnModifyLongitude;
    // The choice of the controller.
    QStackedWidget* nbStationSelection;
    QWidget* pgStationSelection;
    QWidget* pgRtuSelection;
    TStationList* lbStations;
    // The list entry of each station number: registrations look entries up by number, and a
    // scan of thousands of entries for each would hold up the main thread in a storm.
    std::unordered_map<int, QListWidgetItem*> StationItems_;
    TSizeCachingDelegate* StationSizes_;
    QLineEdit* edtStationFilter;
    QLabel* lblStationCount;
    TStationFilter* StationFilter_;
    // Registrations mark their entries together, a few times a second: every change of an
    // entry's text lays out the whole list again.
    std::set<int> RegisteredMarks_;
    QTimer* MarkTimer_;
    QWidget* pnlStationInfo;
    QVBoxLayout* StationLampsPlace_;
    QLineEdit* edtName;
    QLineEdit* edtStationRtuAddress;
    QLabel* lblStationPhoneNumber;
    QLineEdit* edtStationPhoneNumber;
    QComboBox* cmbCommDevice;
    QLineEdit* edtStationGroup;
    QWidget* pnlGPRS;
    QLineEdit* edtIpAddress;
    QLineEdit* edtIpPort;
    QLabel* lblStationListeners;
    // The version of the station the editor shows, as read: a save of it checks it.
    std::int64_t EditorVersion_ = 0;
    TStoreWatch* StoreWatch_ = nullptr;
    QPushButton* btnAddStation;
    QPushButton* btnModifyStation;
    QPushButton* btnDeleteStation;
    QPushButton* btnImportStations;
    QPushButton* btnExportStations;
    QPushButton* btnFleetJob;
    TFleetDialog* FleetDialog_ = nullptr;
    // The station the window works with, for the fleet jobs' threads to leave alone.
    std::atomic<int> WindowStation_{0};
    QGroupBox* gbRtuInfo;
    QVBoxLayout* RtuLampsPlace_;
    QLineEdit* edtRtuAddress;
    QPushButton* btnReceiveRtuAddress;
    QPushButton* btnSendRtuAddress;
    QComboBox* cmbCommFormat;
    QWidget* pnlcbControlLamps;
    std::unique_ptr<TLoopBoxes> ControlLamps_;
    // Pages, messages, status.
    QTabWidget* pcMain;
    std::vector<TRtuPage*> Pages_;
    TSetFixedTimerPage* FixedTimerPage_;
    TSetTempTimerPage* TempTimerPage_;
    TMessagePanel* memMessages;
    QPushButton* btnClearMessages;
    QToolButton* btnShowTrace = nullptr;
    TTraceDock* dockTrace = nullptr;
    QTimer* tmrTrace = nullptr;
    QStatusBar* sbMain;
    QLabel* ClockPanel_;
    QLabel* ContactPanel_;
    QSystemTrayIcon* ctiMain;
    QTimer* tmrMain;
};
