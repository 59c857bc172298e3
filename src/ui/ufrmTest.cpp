/*
 * Main window of the controller tool: it builds the pages, timers and trace dock, connects the
 * links, and routes posted window messages to the pages. Start-up runs in steps. The constructor
 * lays out the window and restores its position, the first show resets the controls and posts
 * WM_START_UP, and event() then runs StartUp, which initialises the system and loads the
 * remembered values. SystemUp_ and Started_ record how far start-up got, and SaveOnDestroy saves
 * and shuts down only what they say was done. Most handlers run inside RunGuarded, and a failed
 * start ends the program through FailStart.
 */
#include "ui/ufrmTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "base/Logs.h"
#include "base/Settings.h"
#include "app/SystemInit.h"
#include "base/UserDialogs.h"
#include "comm/FrameTrace.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "comm/WindowMessages.h"
#include "comm/uthrdSender.h"
#include "platform/Clock.h"
#include "protocol/Catalogue.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "schedules/NightAxis.h"
#include "schedules/Rtu6Action.h"
#include "schedules/SunTimes.h"
#include "stations/Station6Class.h"
#include "ui/FleetDialog.h"
#include "ui/FormProperties.h"
#include "ui/MessagePanel.h"
#include "ui/PageWidgets.h"
#include "ui/QtMainThread.h"
#include "ui/StoreWatch.h"
#include "ui/TabOrder.h"
#include "ui/RtuApplication.h"
#include "ui/RtuPage.h"
#include "ui/SetFixedTimerPage.h"
#include "ui/StationList.h"
#include "ui/TraceDock.h"
#include "ui/UiText.h"
#include "ui/ufrmTest.h"

namespace {

// The clock panel refreshes once a second.
constexpr int kClockMs = 1000;
// Trace lines reach the panel and the file in batches: a flood of frames costs one list
// update per tick, not one per frame.
constexpr int kTraceFlushMs = 100;
// How long a registration may wait for its mark in the station list.
constexpr int kRegisteredMarksMs = 100;
// The address range accepted for a directly connected controller.
constexpr int kLowestRtuAddress = 1, kHighestRtuAddress = 254;
constexpr const char* kFormClass = "TfrmTest";
constexpr const char* kContactLine = "技术支持: 请与您的设备供应商联系";
constexpr const char* kResetPassword = "QWVZ";
constexpr const char* kWeekdays[] = {"一", "二", "三", "四", "五", "六", "日"};

// The items the composite replies hold, in the order their pages show them.
const std::vector<int> kSwitchParameterItems = {
    Item::PerformMode,   Item::WeekendsType, Item::RtuClock,        Item::Longitude,
    Item::Latitude,      Item::RtuTimeZone,  Item::StdOnCorrection, Item::StdOffCorrection,
    Item::SomeDaysStdOn, Item::HolidaysList};
const std::vector<int> kRtuParameterItems = {
    Item::LoopsInUse,        Item::LoopsIsStreetLamp, Item::KeepLcuStatusFlag,
    Item::AutoSaveInterval,  Item::WarningMode,       Item::CenterAddress,
    Item::RouteAddressMap,   Item::LightMeterControl, Item::CenterPhoneNumber,
    Item::WarningParameters, Item::RestartPowerFlag};

// The buttons that act on every station at once; this program talks to one at a time.
const char* const kAllStationsButtons[] = {
    "btnSendOptionsToAllNew",        "btnSendWattMeterCommandToAllNew", "btnSendParametersToAllNew",
    "btnSendWarningParametersToAll", "btnReceiveWattHourOfAll",         "btnSendFixedTimerToAll"};

// An address outside 1..254, such as a stored 0 or 300, shows as 0.
QString RtuAddressText(int address) {
    const bool valid = address >= kLowestRtuAddress && address <= kHighestRtuAddress;
    return QString::number(valid ? address : 0);
}

}  // namespace

TfrmTest::TfrmTest(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmTest");
    // The customize hint makes the window manager offer only the buttons named here.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The dialogs this window opens go through Prompts_, and each is parented to this window.
    Prompts_.PortSettings = [this](const TPortSettings& s) {
        return TfrmPortSetting::Execute(s, this);
    };
    Prompts_.Region = [this](const TRegion& r) { return TfrmInputLongitude::Execute(r, this); };
    Prompts_.GetString = [this](const TGetStringRequest& r) {
        return TfrmGetString::Execute(r, this);
    };

    BuildLayout();
    BuildTraceDock();
    // Laid out to fit, then fixed: nothing to resize or maximize into grey space.
    FitToScreen();
    tmrMain = new QTimer(this);
    tmrMain->setObjectName("tmrMain");
    tmrMain->setInterval(kClockMs);
    connect(tmrMain, &QTimer::timeout, this, [this] { RunGuarded([this] { UpdateClock(); }); });
    tmrMain->start();
    MarkTimer_ = new QTimer(this);
    MarkTimer_->setObjectName("tmrStationMarks");
    // Single shot, so ShowRegisteredMarks runs once for each start of the timer.
    MarkTimer_->setSingleShot(true);
    MarkTimer_->setInterval(kRegisteredMarksMs);
    connect(MarkTimer_, &QTimer::timeout, this,
            [this] { RunGuarded([this] { ShowRegisteredMarks(); }); });
    FillComboBoxes();
    memMessages->Clear();
    ConnectHandlers();

    // Placed before the window exists, so the saved place is that of the frame, as saved: once
    // shown, a move would take it for the inside and the window would creep up a title bar's
    // height on every start.
    TFormProperties(kFormClass).RestorePosition(*this);

    // Registers the window as the comm view and the target of the error report; the destructor
    // clears both, and the bridge's target, before the window goes.
    SetCommView(this);
    SetUnexpectedErrorReport([this](const std::string& message) {
        AddMessage(Q(message), Qt::red);
    });
    if (auto* bridge = dynamic_cast<TQtMainThreadBridge*>(&MainThread()))
        bridge->SetMessageTarget(this);
}

void TfrmTest::BuildTraceDock() {
    dockTrace = new TTraceDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, dockTrace);
    dockTrace->hide();
    // The button toggles the dock through the dock's own view action, so its check state follows
    // the dock.
    btnShowTrace->setDefaultAction(dockTrace->toggleViewAction());
    connect(dockTrace, &QDockWidget::visibilityChanged, this, [this] { FitToDocks(); });
    connect(dockTrace, &QDockWidget::topLevelChanged, this, [this] { FitToDocks(); });
    tmrTrace = new QTimer(this);
    tmrTrace->setObjectName("tmrTrace");
    tmrTrace->setInterval(kTraceFlushMs);
    // Created but not started: StartUp starts it once the trace queue is enabled.
    connect(tmrTrace, &QTimer::timeout, this, [this] { RunGuarded([this] { FlushTrace(); }); });
}

void TfrmTest::FlushTrace() {
    dockTrace->AddLines(FlushFrameTrace(true));
}

TfrmTest::~TfrmTest() {
    // Destroying the widgets hides the dock; the window must not refit itself by then.
    dockTrace->disconnect(this);
    if (auto* bridge = dynamic_cast<TQtMainThreadBridge*>(&MainThread()))
        bridge->SetMessageTarget(nullptr);
    // Cleared before SaveOnDestroy, so errors during shutdown no longer reach this window's panel.
    SetUnexpectedErrorReport(nullptr);
    SetCommView(nullptr);
    SaveOnDestroy();
    // Disabled last, after SaveOnDestroy has flushed the final frames.
    FrameTraceQueue().SetEnabled(false);
}

void TfrmTest::ConnectHandlers() {
    connect(cmbControlMode, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { OnControlModeChanged(); }); });
    connect(cmbCommFormat, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { OnCommFormatChanged(); }); });
    connect(btnOpenClose, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnOpenClose(); }); });
    connect(btnModifyLongitude, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnModifyRegion(); }); });
    connect(btnReceiveRtuAddress, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnReceiveRtuAddress(); }); });
    connect(btnClearMessages, &QPushButton::clicked, memMessages, &TMessagePanel::ClearMessages);
    ConnectStationHandlers();
    ConnectSchedulePages();
}

// --- Life ------------------------------------------------------------------------------

void TfrmTest::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs on every show, before the first-show check.
    WatchScreen();
    if (!FirstShow_) return;
    FirstShow_ = false;
    try {
        // An error thrown here ends the program through FailStart, after its message.
        FirstShow();
    } catch (const std::exception& e) {
        FailStart(e.what());
    }
}

void TfrmTest::FirstShow() {
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    ContactPanel_->setText(QString::fromUtf8(kContactLine));
    for (TRtuPage* page : Pages_) page->ResetForFirstShow();
    // Resets to the first page and a closed-port view; StartUp fills in the saved state
    // afterwards.
    pcMain->setCurrentIndex(0);
    PortOpen_ = false;
    UpdatePortControls(false);
    cmbCommDevice->setCurrentIndex(0);
    memMessages->Clear();
    // The controller's address is written by no button of this program.
    btnSendRtuAddress->setEnabled(false);
    if (auto* button = findChild<QPushButton*>("btnReceiveThemesCRC")) button->setEnabled(false);
    // Posted, not called: StartUp runs later from the event loop, through event().
    PostMessage(WM_START_UP, 0, 0);
}

void TfrmTest::StartUp() {
    InitSystem();
    SystemUp_ = true;
    FrameTraceQueue().SetEnabled(true);
    // The dock follows the saved setting, which SaveOnDestroy writes back from whether the dock
    // was closed.
    dockTrace->setVisible(Settings().ShowFrameTrace);
    tmrTrace->start();
    ShowRegion();
    UpdateClock();
    TFormProperties(kFormClass).LoadControlValues(*this, RememberedControls());
    edtRtuAddress->setText(RtuAddressText(Settings().RtuAddress));
    // Each start begins in remote mode, whatever mode was used last.
    Settings().ControlMode = kControlRemote;
    {
        // Blocked so that selecting the item does not fire the handler; the handler is called
        // once, explicitly, below.
        const QSignalBlocker blocker(cmbControlMode);
        const int index = cmbControlMode->findData(kControlRemote);
        cmbControlMode->setCurrentIndex(index >= 0 ? index : 0);
    }
    OnControlModeChanged();
    ReloadStationList();
    if (ControlMode() == kControlRemote) {
        PortOpen_ = StartLink();
        UpdatePortControls(PortOpen_);
    }
    CopyLampBoxesToStation();
    RefreshLampModeLists();
    memMessages->Clear();
    // Set only after the remembered values were loaded, so SaveOnDestroy never writes defaults
    // over them.
    Started_ = true;
    StartStoreWatch();
    // The program runs on without its database; what needs it says so.
    if (!StoreProblem().empty()) {
        AddMessage(Q(StoreProblem()), Qt::red);
        Dialogs().ShowMessage(StoreProblem());
    }
}

// Ends the program after the message. Not quit(): that closes the windows, and the close
// question would offer to stay in a window that never started.
void TfrmTest::FailStart(const std::string& message) {
    Dialogs().ShowMessage(message);
    // Posted: a failure in the first show comes before the event loop runs.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(kFailedStartExitCode); });
}

bool TfrmTest::event(QEvent* event) {
    // Every window message event is consumed here. Start-up and store changes have their own
    // cases, and all other messages go to HandleMessage inside RunGuarded.
    if (auto* message = dynamic_cast<TWindowMessageEvent*>(event)) {
        const int msg = message->Message();
        if (msg == WM_START_UP) {
            try {
                StartUp();
            } catch (const std::exception& e) {
                FailStart(e.what());
            }
        } else if (msg == WM_STORE_CHANGES) {
            // Ignored while no store watch exists.
            if (StoreWatch_) StoreWatch_->Check();
        } else {
            RunGuarded([&] { HandleMessage(msg, message->WParam, message->LParam); });
        }
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmTest::HandleMessage(int msg, std::intptr_t wParam, std::intptr_t lParam) {
    if (msg == WM_DATA_ITEM) {
        ShowDataItem(static_cast<int>(wParam));
    } else if (msg == WM_STATION_MARK) {
        // lParam 1 passes true to MarkStation; any other value passes false.
        MarkStation(static_cast<int>(wParam), lParam == 1);
    }
}

void TfrmTest::ShowDataItem(int item) {
    switch (item) {
        // A composite reply is shown item by item: each of its items is posted as its own
        // WM_DATA_ITEM and comes back through HandleMessage to the pages.
        case Item::Options:  // "开关灯参数表"
            PostDataItems(kSwitchParameterItems);
            return;
        case Item::AdvancedOptions:  // "RTU参数表"
            PostDataItems(kRtuParameterItems);
            return;
        case Item::RtuAddress:
            // Shown directly from the current parameters; the pages do not get this item.
            edtRtuAddress->setText(QString::number(CurrentParameters().RtuAddress));
            return;
        default:
            // Every page gets each item that is not handled above.
            for (TRtuPage* page : Pages_) page->ShowDataItem(item);
    }
}

void TfrmTest::PostDataItems(const std::vector<int>& items) {
    for (int item : items) PostMessage(WM_DATA_ITEM, item, 0);
}

void TfrmTest::UpdateClock() {
    const TDateTime now = Now();
    const TSunTimes sun = TodaySunTimes();
    // The day number minus one indexes kWeekdays, so day 1 gives the first entry and day 7 the
    // last.
    ClockPanel_->setText(Q(DateTimeToText(now) + " (星期" + kWeekdays[IsoDayOfWeek(now) - 1] +
                           ")  日落: " + FormatDateTime("hh:nn", sun.Sunset) +
                           " 日出: " + FormatDateTime("hh:nn", sun.Sunrise)));
}

void TfrmTest::closeEvent(QCloseEvent* event) {
    // A job of the job dialog ends with the program: the engineer is told before.
    const bool jobRunning = FleetDialog_ != nullptr && FleetDialog_->Running();
    if (!Confirm(jobRunning ? "批量作业正在进行, 退出将取消该作业.\n确认要退出系统吗?"
                            : "确认要退出系统吗?")) {
        // Declining keeps the window and the links as they are.
        event->ignore();
        return;
    }
    if (FleetDialog_ != nullptr) {
        FleetDialog_->CancelForClose();
        FleetDialog_->hide();
    }
    // The links stop before the window closes, so SaveOnDestroy then finds PortOpen_ false and
    // does not stop them again.
    StopLinks();
    PortOpen_ = false;
    event->accept();
}

void TfrmTest::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // Hidden only where a tray is available; the hide is posted so it runs after this state change
    // has been handled.
    ctiMain->show();
    QTimer::singleShot(0, this, &QWidget::hide);
}

void TfrmTest::SaveOnDestroy() {
    try {
        // Each step is guarded by what start-up reached, so a window that failed early shuts down
        // only what it began.
        if (PortOpen_) StopLinks();
        // The last frames of the links go to the trace file before the paths go.
        if (SystemUp_) FlushFrameTrace(true);
        // A window that never started holds no values of the user's: saving them would
        // overwrite the remembered ones with defaults.
        if (Started_) {
            // Closed by the user, not merely hidden with the window.
            Settings().ShowFrameTrace = !dockTrace->isHidden();
            Settings().LastCommDevice =
                static_cast<std::uint8_t>(cmbCommDevice->currentData().toInt());
            const TFormProperties properties(kFormClass);
            properties.SavePosition(*this);
            properties.SaveControlValues(*this, RememberedControls());
        }
        StopStoreWatch();
        // Comes after the trace flush and the stop of the store watch, so the system shuts down
        // last.
        if (SystemUp_) DoneSystem();
    } catch (const std::exception& e) {
        ShowError("TfrmTest", e.what());
    }
}

QStringList TfrmTest::RememberedControls() {
    // Built once, 33 names in all: the seven day boxes, the sixteen boxes cbControlLamps1 to
    // cbControlLamps16, the seven day boxes ending in New, and three more controls.
    static const QStringList names = [] {
        const QStringList days{"Monday", "Tuesday", "Wednesday", "Thursday",
                               "Friday", "Saturday", "Sunday"};
        QStringList list;
        for (const QString& day : days) list << "cb" + day;
        for (int loop = 1; loop <= 16; ++loop) list << QString("cbControlLamps%1").arg(loop);
        for (const QString& day : days) list << "cb" + day + "New";
        list << "cmbCommFormat" << "edtAutoReadStatus" << "edtAutoReadLCUStatus";
        return list;
    }();
    return names;
}

// --- Pages' services -------------------------------------------------------------------

void TfrmTest::AddMessage(const QString& text, const QColor& colour) {
    memMessages->AddMessage(text, colour);
}

void TfrmTest::AddMessage(const std::string& line) {
    memMessages->AddMessageSoon(Q(line));
}

void TfrmTest::AddAlert(const std::string& line) {
    memMessages->AddMessageSoon(Q(line), Qt::red);
}

void TfrmTest::RefreshLampModeLists() {
    for (TRtuPage* page : Pages_) page->RefreshLampModeLists();
}

void TfrmTest::ShowRegion() {
    const TSettings& s = Settings();
    // Everything here reads the settings, so it shows the region last stored, also after a
    // cancelled edit.
    lblLongLat->setText(QString::asprintf("经度纬度: %.2f, %.2f", s.Longitude, s.Latitude));
    lblTimeZone->setText("本地时区: " + TimeZoneText(s.TimeZone));
    lblAdjustSunset->setText(
        QString("日落日出校正: %1/%2").arg(s.AdjustSunSet).arg(s.AdjustSunRise));
    // The sun times are recomputed for today's schedule date before the chart is redrawn.
    UpdateSunTimes(ScheduleDate(Now()));
    // The chart's night runs from the new sunset to the new sunrise.
    FixedTimerPage_->DrawTheme(FixedTimerPage_->CurrentThemeId(), 0);
}

int TfrmTest::ControlMode() const {
    return Settings().ControlMode;
}

// --- Connection ------------------------------------------------------------------------

void TfrmTest::OnControlModeChanged() {
    // An open link is stopped before the mode changes, and the controls then show it closed.
    if (PortOpen_) {
        StopLinks();
        PortOpen_ = false;
        UpdatePortControls(false);
    }
    Settings().ControlMode = static_cast<std::uint8_t>(cmbControlMode->currentData().toInt());
    // A job over many stations needs the GPRS road: a cable reaches one controller.
    for (const char* name : kAllStationsButtons) {
        // Buttons that are not found are skipped.
        if (auto* button = findChild<QWidget*>(name))
            button->setVisible(ControlMode() == kControlRemote);
    }
    TStation6Test* station = CurrentStation();
    if (ControlMode() == kControlRemote) {
        nbStationSelection->setCurrentWidget(pgStationSelection);
        UseRemoteModeTiming();
        ReloadStationList();
        // Adding the shared lamp panel to a layout on the other page moves it there, so one panel
        // serves both modes.
        StationLampsPlace_->addWidget(pnlcbControlLamps);
        SetTabOrder(*this, TopBandTabOrder(true));
        return;
    }
    nbStationSelection->setCurrentWidget(pgRtuSelection);
    UseDirectModeTiming();
    RtuLampsPlace_->addWidget(pnlcbControlLamps);
    SetTabOrder(*this, TopBandTabOrder(false));
    // Without a station only the view changes. With one, the station is reset for a single
    // directly connected controller: no phone number, the link kind from the format list, station
    // id 1 and an empty lamp mask.
    if (!station) return;
    station->SetPhoneNumber("");
    OnCommFormatChanged();
    station->SetStationId(1);
    station->LampsMask().Clear();
    RefreshLampModeLists();
}

void TfrmTest::OnCommFormatChanged() {
    TStation6Test* station = CurrentStation();
    // In remote mode the format list leaves the station unchanged.
    if (station && ControlMode() == kControlDirect)
        station->SetLinkKind(cmbCommFormat->currentData().toInt());
}

void TfrmTest::OnOpenClose() {
    if (PortOpen_) {
        StopLinks();
        PortOpen_ = false;
    } else if (ControlMode() == kControlRemote) {
        // Each open path returns whether the link started; a cancelled prompt leaves the port
        // closed.
        PortOpen_ = OpenRemoteLink();
    } else {
        PortOpen_ = OpenSerialLink();
    }
    UpdatePortControls(PortOpen_);
}

bool TfrmTest::OpenRemoteLink() {
    const auto text = Dialogs().InputBox("准备启动UDP服务器", "请输入监听端口号(1024-65535):",
                                         std::to_string(Settings().ServerPort));
    if (!text) return false;
    // Only text that is not a number is refused. The parsed port is stored in the settings before
    // the link starts, so the next prompt offers it.
    const auto port = TextToInt(Q(*text));
    if (!port) {
        Dialogs().ShowMessage("输入错误.");
        return false;
    }
    Settings().ServerPort = *port;
    return StartLink();
}

bool TfrmTest::OpenSerialLink() {
    TSettings& s = Settings();
    // Starts from the saved serial settings; a cancelled dialog changes nothing.
    const auto chosen = Prompts_.PortSettings({s.PortName, s.BaudRate, s.ByteSize, s.StopBits,
                                               s.Parity});
    if (!chosen) return false;
    s.PortName = chosen->PortName;
    s.BaudRate = chosen->BaudRate;
    // The dialog's values come from fixed lists whose largest value is 8, so each fits in a byte.
    s.ByteSize = static_cast<std::uint8_t>(chosen->ByteSize);
    s.StopBits = static_cast<std::uint8_t>(chosen->StopBits);
    s.Parity = static_cast<std::uint8_t>(chosen->Parity);
    return StartLink();
}

void TfrmTest::UpdatePortControls(bool open) {
    if (!open) {
        gbPortSettings->setTitle(" 端口(尚未打开): ");
        btnOpenClose->setText("打开");
        btnOpenClose->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        return;
    }
    // Port 0 lets the system choose: show the port the server really listens on.
    const QString port = ControlMode() == kControlRemote ? QString::number(UdpServerPort())
                                                         : Q(Settings().PortName);
    gbPortSettings->setTitle(" 端口(" + port + "): ");
    btnOpenClose->setText("关闭");
    btnOpenClose->setIcon(style()->standardIcon(QStyle::SP_DirClosedIcon));
}

bool TfrmTest::CheckReadyToSend() {
    if (ControlMode() == kControlRemote) {
        if (lbStations->currentRow() < 0) {
            Dialogs().ShowMessage("请先添加一个控制柜.");
            return false;
        }
        // An enabled modify button means there are unsaved station edits. They are saved first,
        // and a save that leaves the button enabled stops the send.
        if (btnModifyStation->isEnabled()) {
            OnSaveStation();
            if (btnModifyStation->isEnabled()) return false;
        }
    } else if (!ApplyDirectAddress()) {
        return false;
    }
    // May prompt to open the port; gives false when the user cancels or the link fails to start.
    return EnsurePortOpen();
}

bool TfrmTest::ApplyDirectAddress() {
    const auto address = TextToInt(edtRtuAddress->text());
    if (!address) {
        Dialogs().ShowMessage(ConversionMessage(edtRtuAddress->text()));
        return false;
    }
    // 0 and 255 are refused; otherwise the field is rewritten with the parsed number.
    if (*address < kLowestRtuAddress || *address > kHighestRtuAddress) {
        Dialogs().ShowMessage("RTU的地址码应在1到254之间.");
        return false;
    }
    edtRtuAddress->setText(QString::number(*address));
    Settings().RtuAddress = *address;
    if (TStation6Test* station = CurrentStation()) {
        station->SetRtuAddress(1, *address);
        // The station is named after its address, so address 12 gives "Rtu(12)".
        station->SetName("Rtu(" + std::to_string(*address) + ")");
        station->SetLinkKind(cmbCommFormat->currentData().toInt());
    }
    return true;
}

// OnOpenClose toggles, so it is called only while the port is closed; called while open, it would
// close it.
bool TfrmTest::EnsurePortOpen() {
    if (!PortOpen_) OnOpenClose();
    return PortOpen_;
}

void TfrmTest::OnModifyRegion() {
    TSettings& s = Settings();
    const auto region =
        Prompts_.Region({s.Longitude, s.Latitude, s.TimeZone, s.AdjustSunSet, s.AdjustSunRise});
    if (region) {
        s.Longitude = region->Longitude;
        s.Latitude = region->Latitude;
        s.TimeZone = region->TimeZone;
        s.AdjustSunSet = region->AdjustSunSet;
        s.AdjustSunRise = region->AdjustSunRise;
        // The sender keeps its own copy for the daily sun refresh.
        if (TthrdSender* sender = Sender()) sender->UpdateSettings(s);
    }
    // Runs even when the dialog was cancelled, and then redraws from the unchanged settings.
    ShowRegion();
}

void TfrmTest::OnReceiveRtuAddress() {
    if (!CheckReadyToSend()) return;
    // The read is asked for only after the station, address and port checks have all passed.
    if (TRtu6* rtu = CurrentRtu()) rtu->ReadItemNow(Item::RtuAddress);
}

void TfrmTest::ResetDataArea() {
    // A masked entry that may not be empty. The answer is upper-cased before the comparison, so
    // the check ignores letter case.
    const auto entry = Prompts_.GetString({"清除数据区", "需要输入口令", "", '*', false});
    if (!entry) return;
    if (Q(*entry).toUpper() != kResetPassword) {
        Dialogs().ShowMessage("密码错误.");
        return;
    }
    // The order is password, then confirmation, then the readiness checks, so the port is opened
    // only after the user has agreed.
    if (!Confirm("此操作将初始化RTU参数(包括地址码), 确认吗?")) return;
    if (!CheckReadyToSend()) return;
    // Sent only to the current controller, if there is one.
    if (TRtu6* rtu = CurrentRtu()) rtu->SendClearFlag("CLEAR");
}
