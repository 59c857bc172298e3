// The main window's controls and their arrangement.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/AdminToolsNewPage.h"
#include "ui/LCUSetupPage.h"
#include "ui/LCUTestPage.h"
#include "ui/MessagePanel.h"
#include "ui/PageWidgets.h"
#include "ui/ReadDataPage.h"
#include "ui/RtuApplication.h"
#include "ui/RtuStatusPage.h"
#include "ui/SetFixedTimerPage.h"
#include "ui/SetTempTimerPage.h"
#include "ui/SettingNewPage.h"
#include "ui/SizeCachingDelegate.h"
#include "ui/StationFilter.h"
#include "ui/StationList.h"
#include "ui/ufrmTest.h"

namespace {

// Fixed pixel width of the clock panel, the first section of the status bar; the contact panel
// beside it takes the rest of the width.
constexpr int kClockPanelWidth = 350;
// Fixed pixel width of the message column; the tab pages beside it take all the width left over.
constexpr int kMessagesWidth = 300;

template <class T>
T* Named(T* widget, const char* name) {
    // The object name is what the findChild lookups in FillComboBoxes match on, so a renamed
    // widget is silently skipped there.
    widget->setObjectName(name);
    // The widget comes back with its own type, so it can be created and named in one expression.
    return widget;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
    return Named(new QLineEdit(parent), name);
}

QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
    return Named(new QPushButton(caption, parent), name);
}

// A field with its unit after it, as one row of a form.
QWidget* WithUnit(QWidget* field, const QString& unit) {
    // The row has no parent of its own; it is reparented when it is added to a layout that a
    // widget owns.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    layout->addWidget(new QLabel(unit, row));
    return row;
}

void FillCombo(QComboBox* combo, const QStringList& texts, const QList<int>& values) {
    // Clearing first makes a second fill replace the items instead of adding to them.
    combo->clear();
    // Each text takes the value at the same position, so `values` must have at least as many
    // entries as `texts`.
    for (int k = 0; k < texts.size(); ++k) combo->addItem(texts[k], values[k]);
}

}  // namespace

// The top band holds the connection and region groups beside the station selection; the middle
// holds the tab pages beside the messages; the status bar and tray icon come last.
void TfrmTest::BuildLayout() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(BuildPortGroup());
    left->addWidget(BuildRegionGroup());
    left->addStretch();
    top->addLayout(left);
    // Stretch 1 gives the station selection all the spare width of the top band.
    top->addWidget(BuildStationSelection(), 1);

    // The pages have to be built here, because pcMain is added to the middle row on the next
    // lines.
    BuildPages();
    auto* middle = new QHBoxLayout;
    middle->addWidget(pcMain, 1);
    middle->addWidget(BuildMessageArea());

    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    // Only the middle row stretches, so extra height goes to the pages and the top band keeps its
    // hinted height.
    layout->addLayout(middle, 1);
    BuildStatusBar();
    BuildTrayIcon();
}

QGroupBox* TfrmTest::BuildPortGroup() {
    gbPortSettings = Named(new QGroupBox(this), "gbPortSettings");
    auto* layout = new QHBoxLayout(gbPortSettings);
    layout->addWidget(new QLabel("模式:", gbPortSettings));
    cmbControlMode = Named(new QComboBox(gbPortSettings), "cmbControlMode");
    layout->addWidget(cmbControlMode);
    btnOpenClose = Button("打开", gbPortSettings, "btnOpenClose");
    layout->addWidget(btnOpenClose);
    return gbPortSettings;
}

QGroupBox* TfrmTest::BuildRegionGroup() {
    gbLongLat = Named(new QGroupBox(" 区域设定: ", this), "gbLongLat");
    auto* layout = new QGridLayout(gbLongLat);
    lblLongLat = Named(new QLabel(gbLongLat), "lblLongLat");
    lblAdjustSunset = Named(new QLabel(gbLongLat), "lblAdjustSunset");
    lblTimeZone = Named(new QLabel(gbLongLat), "lblTimeZone");
    btnModifyLongitude = Button("更改", gbLongLat, "btnModifyLongitude");
    layout->addWidget(lblLongLat, 0, 0);
    layout->addWidget(lblAdjustSunset, 1, 0);
    layout->addWidget(lblTimeZone, 2, 0);
    layout->addWidget(btnModifyLongitude, 2, 1);
    return gbLongLat;
}

QWidget* TfrmTest::BuildStationSelection() {
    nbStationSelection = Named(new QStackedWidget(this), "nbStationSelection");
    // The lamp panel is built before either page, and its return value is dropped: it is not
    // placed here, and each page only gets an empty layout (StationLampsPlace_, RtuLampsPlace_)
    // where it can go.
    BuildControlLampsPanel();

    pgStationSelection = Named(new QWidget, "pgStationSelection");
    auto* stationGroup = new QGroupBox(" 控制柜选择: ", pgStationSelection);
    auto* stationRow = new QHBoxLayout(stationGroup);
    lbStations = Named(new TStationList(stationGroup), "lbStations");
    lbStations->setSelectionMode(QAbstractItemView::SingleSelection);
    // As high as the station editor beside it, not a list's default height: the top band
    // stays low.
    lbStations->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The delegate is parented to the list, so it is destroyed together with it.
    StationSizes_ = new TSizeCachingDelegate(lbStations);
    lbStations->setItemDelegate(StationSizes_);
    edtStationFilter = Named(new QLineEdit(stationGroup), "edtStationFilter");
    edtStationFilter->setPlaceholderText("查找: 名称, 设备ID, 地址码, 分组");
    edtStationFilter->setClearButtonEnabled(true);
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(edtStationFilter);
    listColumn->addWidget(lbStations);
    stationRow->addLayout(listColumn);
    stationRow->addWidget(BuildStationEditor(), 1);
    // This has to follow BuildStationEditor on the line above, because that call is what creates
    // lblStationCount.
    StationFilter_ = new TStationFilter(edtStationFilter, lblStationCount, lbStations);
    (new QVBoxLayout(pgStationSelection))->addWidget(stationGroup);

    pgRtuSelection = Named(new QWidget, "pgRtuSelection");
    (new QVBoxLayout(pgRtuSelection))->addWidget(BuildRtuSelection());

    // Stack indexes follow the order of insertion: 0 is the station list page and 1 is the
    // controller address page.
    nbStationSelection->addWidget(pgStationSelection);
    nbStationSelection->addWidget(pgRtuSelection);
    return nbStationSelection;
}

QWidget* TfrmTest::BuildStationEditor() {
    pnlStationInfo = Named(new QWidget, "pnlStationInfo");
    edtName = Edit(pnlStationInfo, "edtName");
    edtStationRtuAddress = Edit(pnlStationInfo, "edtStationRtuAddress");
    lblStationPhoneNumber = Named(new QLabel(pnlStationInfo), "lblStationPhoneNumber");
    edtStationPhoneNumber = Edit(pnlStationInfo, "edtStationPhoneNumber");
    cmbCommDevice = Named(new QComboBox(pnlStationInfo), "cmbCommDevice");
    edtStationGroup = Edit(pnlStationInfo, "edtStationGroup");

    pnlGPRS = Named(new QWidget(pnlStationInfo), "pnlGPRS");
    edtIpAddress = Edit(pnlGPRS, "edtIpAddress");
    edtIpPort = Edit(pnlGPRS, "edtIpPort");
    // Both IP fields start disabled.
    edtIpAddress->setEnabled(false);
    edtIpPort->setEnabled(false);
    auto* gprs = new QHBoxLayout(pnlGPRS);
    gprs->setContentsMargins(0, 0, 0, 0);
    gprs->addWidget(new QLabel("Ip地址:", pnlGPRS));
    gprs->addWidget(edtIpAddress, 2);
    gprs->addWidget(new QLabel("端口号码:", pnlGPRS));
    gprs->addWidget(edtIpPort, 1);

    // Two fields a row: the top band leaves the pages the height of a laptop's screen.
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("名  称:", pnlStationInfo), 0, 0);
    fields->addWidget(edtName, 0, 1);
    fields->addWidget(new QLabel("地址码:", pnlStationInfo), 0, 2);
    fields->addWidget(WithUnit(edtStationRtuAddress, "(10进制)"), 0, 3);
    fields->addWidget(lblStationPhoneNumber, 1, 0);
    fields->addWidget(edtStationPhoneNumber, 1, 1);
    fields->addWidget(new QLabel("通讯设备:", pnlStationInfo), 1, 2);
    fields->addWidget(cmbCommDevice, 1, 3);
    fields->addWidget(new QLabel("分  组:", pnlStationInfo), 2, 0);
    fields->addWidget(edtStationGroup, 2, 1);
    // The GPRS panel takes both right-hand columns of the third row.
    fields->addWidget(pnlGPRS, 2, 2, 1, 2);
    // Which PCs hear the station: only the team's database knows, so only it shows the row.
    lblStationListeners = Named(new QLabel(pnlStationInfo), "lblStationListeners");
    lblStationListeners->setWordWrap(true);
    lblStationListeners->hide();
    // The listeners row spans all four columns and starts hidden.
    fields->addWidget(lblStationListeners, 3, 0, 1, 4);
    // Only the field columns (1 and 3) stretch, so the label columns keep the width of their text.
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    // The & marks a mnemonic, so Alt+A triggers the button; S and D work the same way on the next
    // buttons.
    btnAddStation = Button("新增(&A)", pnlStationInfo, "btnAddStation");
    btnModifyStation = Button("保存(&S)", pnlStationInfo, "btnModifyStation");
    btnDeleteStation = Button("删除(&D)", pnlStationInfo, "btnDeleteStation");
    // The counts sit with the buttons: beside the list they would take its last lines.
    lblStationCount = Named(new QLabel(pnlStationInfo), "lblStationCount");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblStationCount);
    buttons->addWidget(btnAddStation);
    buttons->addWidget(btnModifyStation);
    buttons->addWidget(btnDeleteStation);
    // A whole city is moved in and out of the store as a CSV file.
    btnImportStations = Button("导入...", pnlStationInfo, "btnImportStations");
    btnExportStations = Button("导出...", pnlStationInfo, "btnExportStations");
    buttons->addWidget(btnImportStations);
    buttons->addWidget(btnExportStations);
    // One command over many stations at once, in a dialog of its own.
    btnFleetJob = Button("批量作业...", pnlStationInfo, "btnFleetJob");
    buttons->addWidget(btnFleetJob);

    auto* layout = new QVBoxLayout(pnlStationInfo);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(fields);
    // An empty place between the fields and the buttons, where the station page's lamp boxes go.
    StationLampsPlace_ = new QVBoxLayout;
    layout->addLayout(StationLampsPlace_);
    layout->addLayout(buttons);
    return pnlStationInfo;
}

QWidget* TfrmTest::BuildRtuSelection() {
    // The group box is created without a parent and is reparented when pgRtuSelection's layout
    // adds it.
    gbRtuInfo = Named(new QGroupBox(" 控制器信息: "), "gbRtuInfo");
    edtRtuAddress = Edit(gbRtuInfo, "edtRtuAddress");
    btnReceiveRtuAddress = Button("读取", gbRtuInfo, "btnReceiveRtuAddress");
    btnSendRtuAddress = Button("写入", gbRtuInfo, "btnSendRtuAddress");
    cmbCommFormat = Named(new QComboBox(gbRtuInfo), "cmbCommFormat");
    auto* address = new QHBoxLayout;
    address->addWidget(new QLabel("地址码:", gbRtuInfo));
    address->addWidget(edtRtuAddress);
    address->addWidget(new QLabel("(10进制)", gbRtuInfo));
    address->addWidget(btnReceiveRtuAddress);
    address->addWidget(btnSendRtuAddress);
    // The trailing stretch keeps the address controls packed to the left.
    address->addStretch();
    auto* format = new QHBoxLayout;
    format->addWidget(new QLabel("指令格式:", gbRtuInfo));
    format->addWidget(cmbCommFormat);
    format->addStretch();
    auto* layout = new QVBoxLayout(gbRtuInfo);
    layout->addLayout(address);
    layout->addLayout(format);
    RtuLampsPlace_ = new QVBoxLayout;
    layout->addLayout(RtuLampsPlace_);
    layout->addStretch();
    return gbRtuInfo;
}

QWidget* TfrmTest::BuildControlLampsPanel() {
    pnlcbControlLamps = Named(new QWidget, "pnlcbControlLamps");
    auto* layout = new QHBoxLayout(pnlcbControlLamps);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("单灯回路:", pnlcbControlLamps));
    // One row of sixteen: a row less in the top band.
    ControlLamps_ = std::make_unique<TLoopBoxes>(pnlcbControlLamps, "cbControlLamps", "",
                                                 TLoopBoxesShape{.PerRow = 16, .Close = false});
    layout->addWidget(ControlLamps_->Panel(), 1);
    return pnlcbControlLamps;
}

QWidget* TfrmTest::BuildMessageArea() {
    auto* area = new QWidget(this);
    // A fixed width means the message column never competes with the pages for width.
    area->setFixedWidth(kMessagesWidth);
    btnClearMessages = Button("清空(&C)", area, "btnClearMessages");
    memMessages = new TMessagePanel(area);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel("  数据监视窗:", area));
    title->addStretch();
    // It sits after the stretch, so it lines up on the right next to the clear button.
    btnShowTrace = Named(new QToolButton(area), "btnShowTrace");
    title->addWidget(btnShowTrace);
    title->addWidget(btnClearMessages);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(title);
    layout->addWidget(memMessages, 1);
    return area;
}

void TfrmTest::BuildPages() {
    pcMain = Named(new QTabWidget(this), "pcMain");
    auto* status = new TRtuStatusPage;
    // The status page's reset request runs ResetDataArea through RunGuarded, not directly.
    connect(status, &TRtuStatusPage::ResetRequested, this,
            [this] { RunGuarded([this] { ResetDataArea(); }); });
    FixedTimerPage_ = new TSetFixedTimerPage;
    TempTimerPage_ = new TSetTempTimerPage;
    // This order is the tab order, so the status page is the fifth tab (index 4).
    Pages_ = {FixedTimerPage_,        TempTimerPage_,         new TSettingNewPage,
              new TAdminToolsNewPage, status,                 new TReadDataPage,
              new TLCUSetupPage,      new TLCUTestPage};
    for (TRtuPage* page : Pages_) {
        // Each page gets this window as its host before it is shown as a tab.
        page->SetHost(this);
        pcMain->addTab(page, page->Caption());
    }
}

void TfrmTest::BuildStatusBar() {
    sbMain = Named(new QStatusBar(this), "sbMain");
    setStatusBar(sbMain);
    // The grip is turned off because the window is fixed-size; FitToScreen sizes it with
    // setFixedSize.
    sbMain->setSizeGripEnabled(false);
    ClockPanel_ = Named(new QLabel(sbMain), "sbMainPanel0");
    ClockPanel_->setAlignment(Qt::AlignCenter);
    ClockPanel_->setFixedWidth(kClockPanelWidth);
    ContactPanel_ = Named(new QLabel(sbMain), "sbMainPanel1");
    ContactPanel_->setAlignment(Qt::AlignCenter);
    sbMain->addWidget(ClockPanel_);
    // Stretch 1 gives the contact panel every pixel the 350-pixel clock panel leaves.
    sbMain->addWidget(ContactPanel_, 1);
}

void TfrmTest::BuildTrayIcon() {
    ctiMain = Named(new QSystemTrayIcon(this), "ctiMain");
    // The icon is a standard one from the style, so no resource file is needed.
    ctiMain->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    ctiMain->setToolTip(QString::fromUtf8(kApplicationTitle));
    connect(ctiMain, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a double click restores the window; the icon is then hidden while the
                // window is back on screen.
                if (reason != QSystemTrayIcon::DoubleClick) return;
                showNormal();
                raise();
                activateWindow();
                ctiMain->hide();
            });
}

void TfrmTest::FillComboBoxes() {
    // Item data 0 and 1 match kControlDirect and kControlRemote, with direct cable first.
    FillCombo(cmbControlMode, {"直接电缆", "远程遥控"}, {0, 1});
    const QStringList devices{"数传电台", "短信息", "GPRS网络"};
    FillCombo(cmbCommDevice, devices, {0, 1, 2});
    // The command format offers only the first two of the three device kinds.
    FillCombo(cmbCommFormat, {"数传电台", "短信息"}, {0, 1});
    // The lists of the pages, for the pages that hold them.
    if (auto* combo = findChild<QComboBox*>("cmbRtuCommDevice")) {
        FillCombo(combo, devices, {0, 1, 2});
        combo->setCurrentIndex(0);
    }
    if (auto* combo = findChild<QComboBox*>("cmbPerformMode"))
        FillCombo(combo, {"总是执行普通方案", "周末->普通", "节日->普通", "节日->周末->普通"},
                  {0, 1, 2, 3});
    if (auto* combo = findChild<QComboBox*>("cmbStatusListFlagNew"))
        FillCombo(combo, {"禁止自动保存数据", "10 分钟", "30 分钟", "60 分钟", "120 分钟", "240 分钟"},
                  {0, 1, 2, 3, 4, 5});
    if (auto* combo = findChild<QComboBox*>("cmbAutoReportWarningsType"))
        FillCombo(combo, {"每10分钟1次", "每小时1次", "每天1次", "每周1次"}, {1, 2, 3, 4});
    if (auto* combo = findChild<QComboBox*>("cmbWattMetersInUse"))
        FillCombo(combo, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    if (auto* tabs = findChild<QTabWidget*>("tcThemes")) {
        const QStringList themes{"普通方案", "周末方案", "节日方案", "临时方案"};
        // Only as many tabs are renamed as exist on both sides; any other tabs keep their text.
        for (int k = 0; k < tabs->count() && k < themes.size(); ++k) tabs->setTabText(k, themes[k]);
    }
    cmbCommDevice->setCurrentIndex(0);
    cmbCommFormat->setCurrentIndex(0);
    // The phone-number label was created with no text, so its caption is set only here.
    lblStationPhoneNumber->setText("设备ID  :");
}
