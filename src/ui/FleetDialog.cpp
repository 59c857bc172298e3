#include "ui/FleetDialog.h"

#include <QComboBox>
#include <QEventLoop>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <memory>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>

#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "platform/Clock.h"
#include "fleet/FleetCommand.h"
#include "fleet/FleetCsv.h"
#include "fleet/FleetPlans.h"
#include "fleet/FleetStations.h"
#include "protocol/Catalogue.h"
#include "stations/udiTest.h"
#include "ui/PageWidgets.h"
#include "ui/RtuApplication.h"
#include "ui/UiText.h"
#include "ui/WidgetNames.h"

namespace {

struct TCommandChoice {
    const char* Name;
    const char* Text;
};
// The commands a job runs from this dialog of its own: reads, and the clock that needs no
// page's data. The pages offer their writes with their data (OfferCommand).
constexpr TCommandChoice kCommands[] = {
    {"status", "读取回路状态"}, {"energy", "读取电量"},   {"version", "读取版本"},
    {"clock", "读取时钟"},      {"set-clock", "校准时钟"},
};
const QString kOfferedPrefix = "page:";

// A write's data as the question before it shows them: hex, cut after kShownBytes.
constexpr size_t kShownBytes = 48;
QString PayloadText(const TBytes& data) {
    QString text = Q(BytesToHexText(data.substr(0, kShownBytes), true));
    if (data.size() > kShownBytes) text += QString(" ...(共%1字节)").arg(data.size());
    return text;
}

constexpr int kColumnPadding = 16;  // px beside a column's text

QString OutcomeText(TFleetOutcome outcome) {
    switch (outcome) {
        case TFleetOutcome::Verified: return "已验证";
        case TFleetOutcome::Accepted: return "已接受";
        case TFleetOutcome::Refused: return "被拒绝";
        case TFleetOutcome::NoReply: return "无回应";
        case TFleetOutcome::NotRegistered: return "未注册";
        case TFleetOutcome::Late: return "回应超时";
        case TFleetOutcome::Cancelled: return "已取消";
        case TFleetOutcome::Skipped: return "已跳过";
    }
    return {};
}

constexpr int kAllStations = 0, kListedStations = 1;
constexpr int kPollMs = 200;
constexpr int kHeight = 560;
constexpr int kWaitSliceMs = 50;

// The texts the value and the status line are made wide enough for: a status read's.
const char* const kWidestValue = "开启回路 1,2,3,4; 电压 229.5/230.1/228.7 V; 柜门打开";
const char* const kWidestStatus = "从控制柜名称0000收到了正确的回路状态数据.";

// How much of [from, from + length) lies in [begin, end).
int Overlap(int from, int length, int begin, int end) {
    return std::max(0, std::min(from + length, end) - std::max(from, begin));
}

// Of the places along one side of the room, the one that covers [begin, end) least: the
// overlap only grows towards the middle, so one of the room's two ends.
int LeastCoveringAlong(int length, int roomFrom, int roomLength, int begin, int end) {
    const int first = roomFrom, last = roomFrom + std::max(0, roomLength - length);
    return Overlap(last, length, begin, end) <= Overlap(first, length, begin, end) ? last : first;
}

// Where a window of `size` covers `pages` least inside `room`: the covered area is the product
// of the overlaps along each side, each least at an end of the room.
QPoint LeastCovering(const QSize& size, const QRect& pages, const QRect& room) {
    return {LeastCoveringAlong(size.width(), room.x(), room.width(), pages.left(),
                               pages.right() + 1),
            LeastCoveringAlong(size.height(), room.y(), room.height(), pages.top(),
                               pages.bottom() + 1)};
}

}  // namespace

TFleetDialog::TFleetDialog(TFleetDialogHost host, QWidget* parent)
    : QDialog(parent), Host_(std::move(host)) {
    setObjectName("dlgFleet");
    setWindowTitle("批量作业");
    setModal(false);
    // A window of its own beside the main one: it may go behind it and is minimised alone.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    BuildLayout();
    tmrFleet = new QTimer(this);
    tmrFleet->setObjectName("tmrFleet");
    tmrFleet->setInterval(kPollMs);
    connect(tmrFleet, &QTimer::timeout, this, [this] { Poll(); });
    connect(btnFleetStart, &QPushButton::clicked, this, [this] { StartChosen(); });
    connect(btnFleetCancel, &QPushButton::clicked, this, [this] {
        if (Job_) Job_->Cancel();
    });
    connect(btnFleetRetry, &QPushButton::clicked, this, [this] { RunGuarded([this] { RetryFailed(); }); });
    connect(btnFleetResume, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ResumeFromCsv(); }); });
    connect(btnFleetExport, &QPushButton::clicked, this, [this] { RunGuarded([this] { ExportCsv(); }); });
}

TFleetDialog::~TFleetDialog() = default;

void TFleetDialog::showEvent(QShowEvent* event) {
    // The main window is its owner, not the window it stays above.
    if (QWindow* window = windowHandle()) window->setTransientParent(nullptr);
    QDialog::showEvent(event);
}

void TFleetDialog::PlaceAwayFrom(const QRect& pages) {
    const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen();
    const QRect room = shown->availableGeometry();
    // The frame the window manager puts around a window, as around the main one.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : this;
    const QSize frame = owner->frameGeometry().size() - owner->geometry().size();
    const QSize wanted(std::min(WidthForRows(), room.width() - frame.width()),
                       std::min(kHeight, room.height() - frame.height()));
    resize(wanted);
    move(LeastCovering(wanted + frame, pages, room));
}

bool TFleetDialog::Running() const {
    return tmrFleet->isActive();
}

void TFleetDialog::StartChosen() {
    RunGuarded([this] {
        std::vector<TFleetStation> stations = ChosenStations();
        Start(ChosenCommand(), cmbFleetCommand->currentText(), std::move(stations));
    });
}

void TFleetDialog::BuildLayout() {
    cmbFleetCommand = Named(new QComboBox(this), "cmbFleetCommand");
    for (const TCommandChoice& c : kCommands) cmbFleetCommand->addItem(c.Text, QString(c.Name));
    cmbFleetStations = Named(new QComboBox(this), "cmbFleetStations");
    spnFleetLanes = Named(new QSpinBox(this), "spnFleetLanes");
    spnFleetLanes->setRange(1, 64);
    spnFleetLanes->setValue(TFleetSettings().Lanes);
    spnFleetRate = Named(new QSpinBox(this), "spnFleetRate");
    spnFleetRate->setRange(1, 100);
    spnFleetRate->setValue(FleetRate());
    spnFleetRate->setSuffix(" 帧/秒");

    auto* choices = new QGridLayout;
    choices->addWidget(new QLabel("命令:", this), 0, 0);
    choices->addWidget(cmbFleetCommand, 0, 1);
    choices->addWidget(new QLabel("控制柜:", this), 0, 2);
    choices->addWidget(cmbFleetStations, 0, 3);
    choices->addWidget(new QLabel("并行数:", this), 1, 0);
    choices->addWidget(spnFleetLanes, 1, 1);
    choices->addWidget(new QLabel("发送上限:", this), 1, 2);
    choices->addWidget(spnFleetRate, 1, 3);
    choices->setColumnStretch(3, 1);

    btnFleetStart = NamedButton("开始", this, "btnFleetStart");
    btnFleetCancel = NamedButton("取消", this, "btnFleetCancel");
    btnFleetRetry = NamedButton("重试失败", this, "btnFleetRetry");
    btnFleetResume = NamedButton("从CSV继续...", this, "btnFleetResume");
    btnFleetExport = NamedButton("导出CSV...", this, "btnFleetExport");
    btnFleetCancel->setEnabled(false);
    btnFleetRetry->setEnabled(false);
    btnFleetExport->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {btnFleetStart, btnFleetCancel, btnFleetRetry, btnFleetResume, btnFleetExport})
        buttons->addWidget(b);

    pbFleet = Named(new QProgressBar(this), "pbFleet");
    lblFleetCounts = Named(new QLabel(this), "lblFleetCounts");
    lblFleetPace = Named(new QLabel(this), "lblFleetPace");
    const QStringList columns{"名称", "设备ID", "地址码", "结果", "次数", "数值", "最后状态"};
    tblFleet = Named(new QTableWidget(0, static_cast<int>(columns.size()), this), "tblFleet");
    tblFleet->setHorizontalHeaderLabels(columns);
    tblFleet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblFleet->verticalHeader()->hide();
    FitColumns();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    layout->addWidget(pbFleet);
    layout->addWidget(lblFleetCounts);
    layout->addWidget(lblFleetPace);
    layout->addWidget(tblFleet, 1);
    resize(720, 520);
    FillStationChoices();
}

void TFleetDialog::FillStationChoices() {
    cmbFleetStations->clear();
    cmbFleetStations->addItem("全部GPRS控制柜", kAllStations);
    cmbFleetStations->addItem("列表中显示的控制柜", kListedStations);
    if (!Host_.Store) return;
    std::set<std::string> groups;
    for (const auto& [number, station] : Host_.Store->ReadAllStations())
        if (!station.Group.empty()) groups.insert(station.Group);
    for (const std::string& group : groups)
        cmbFleetStations->addItem("分组: " + Q(group), Q("group:" + group));
}

void TFleetDialog::ChooseCommand(const QString& name) {
    const int index = cmbFleetCommand->findData(name);
    if (index >= 0) cmbFleetCommand->setCurrentIndex(index);
    FillStationChoices();
}

void TFleetDialog::OfferCommand(const TFleetCommand& command, const QString& caption) {
    const QString key = kOfferedPrefix + Q(command.Name);
    Offered_[key] = command;
    int index = cmbFleetCommand->findData(key);
    if (index < 0) {
        cmbFleetCommand->addItem(caption, key);
        index = cmbFleetCommand->count() - 1;
    }
    cmbFleetCommand->setItemText(index, caption);
    ChooseCommand(key);
}

TFleetCommand TFleetDialog::ChosenCommand() const {
    const QString key = cmbFleetCommand->currentData().toString();
    if (const auto offered = Offered_.find(key); offered != Offered_.end()) return offered->second;
    std::string error;
    std::optional<TFleetCommand> command = MakeFleetCommand(S(key), std::nullopt, error);
    RaiseIf(!command, error);
    return *command;
}

std::vector<TFleetStation> TFleetDialog::ChosenStations() const {
    RaiseIf(Host_.Store == nullptr, kNoStoreMessage);
    const QVariant chosen = cmbFleetStations->currentData();
    if (chosen.typeId() == QMetaType::Int && chosen.toInt() == kListedStations)
        return FleetStationsByNumber(*Host_.Store, Host_.ListedStations());
    const std::string selection =
        chosen.typeId() == QMetaType::Int ? std::string("all") : S(chosen.toString());
    std::string error;
    auto stations = SelectFleetStations(*Host_.Store, selection, error);
    RaiseIf(!stations, error);
    return *stations;
}

bool TFleetDialog::ConfirmWrite(const TFleetCommand& command, const QString& caption,
                                const std::vector<TFleetStation>& stations) {
    QString data;
    if (command.SetClock) {
        data = "各控制柜发送时的电脑时钟";
    } else if (command.Plans) {
        // The first cabinet the plans make lists for; one they make none for ends refused.
        std::string error;
        for (const TFleetStation& station : stations) {
            const std::optional<TBytes> payload =
                FleetPlansPayload(*command.Plans, station.Stored, error);
            if (!payload) continue;
            data = QString("按各控制柜的路灯回路生成; %1: %2")
                       .arg(Q(station.Stored.Name), PayloadText(*payload));
            break;
        }
        RaiseIf(data.isEmpty(), error);
    } else {
        data = PayloadText(command.Data);
        if (command.Item == Item::Options) data += "\n(其中的时钟在发送时更新)";
    }
    const QString question = QString("将向%1个控制柜%2.\n数据: %3\n是否继续?")
                                 .arg(stations.size())
                                 .arg(caption, data);
    return Dialogs().Confirm(S(question), "是", "否", "批量作业");
}

void TFleetDialog::Start(const TFleetCommand& command, const QString& caption,
                         std::vector<TFleetStation> stations, std::vector<TFleetResult> kept) {
    RaiseIf(Running(), "批量作业正在进行.");
    RaiseIf(stations.empty(), "没有可以操作的控制柜.");
    TRoad* road = Host_.Road ? Host_.Road() : nullptr;
    RaiseIf(road == nullptr, "请先打开端口.");
    if (command.Write && !ConfirmWrite(command, caption, stations)) return;
    SetFleetRate(spnFleetRate->value());
    TFleetSettings settings;
    settings.Lanes = spnFleetLanes->value();
    Stations_ = static_cast<int>(stations.size() + kept.size());
    Job_.reset();
    // The job's thread reads the stations through it; it lives as long as the job. While the
    // store cannot be reached the job goes on with the stations as they were at its start.
    auto known = std::make_shared<TLastKnownStations>(*Host_.Store, stations);
    Job_ = std::make_unique<TFleetJob>(
        command, std::move(stations), settings, *road,
        [known](int number, TStoredStation& station) { return known->Read(number, station); },
        Host_.WindowStation);
    Job_->KeepOutcomesIn(*Host_.Store);
    JobCommand_ = command;
    JobCaption_ = caption;
    Results_.clear();
    tblFleet->setRowCount(0);
    PauseAsked_ = false;
    for (const TFleetResult& result : kept) AddRow(result);
    // The kept rows count in the tenths to come; those they reach alone go unsaid.
    ReportedTenth_ = static_cast<int>(kept.size()) * 10 / Stations_;
    Elapsed_.start();
    Job_->Start();
    btnFleetStart->setEnabled(false);
    btnFleetCancel->setEnabled(true);
    btnFleetRetry->setEnabled(false);
    btnFleetResume->setEnabled(false);
    btnFleetExport->setEnabled(false);
    tmrFleet->start();
    Host_.Report(QString("批量作业开始: %1.").arg(JobCaption_));
    UpdateFigures();
}

void TFleetDialog::Poll() {
    if (!Job_) return;
    // Asked before the results are taken: a job that ends in between has its last rows shown.
    const bool finished = Job_->Finished();
    for (const TFleetResult& result : Job_->TakeResults()) {
        AddRow(result);
        ReportTenth();
    }
    UpdateFigures();
    if (finished) return Finish();
    if (Job_->Paused() && !PauseAsked_) AskAboutPause();
}

void TFleetDialog::AddRow(const TFleetResult& result) {
    Results_.push_back(result);
    const int row = tblFleet->rowCount();
    tblFleet->insertRow(row);
    const QStringList cells{Q(result.Name),         Q(result.DeviceId),
                            QString::number(result.Address), OutcomeText(result.Outcome),
                            QString::number(result.Attempts), Q(result.Value),
                            Q(result.Status)};
    for (int column = 0; column < cells.size(); ++column) {
        auto* cell = new QTableWidgetItem(cells[column]);
        cell->setToolTip(cells[column]);
        tblFleet->setItem(row, column, cell);
    }
}

void TFleetDialog::ReportTenth() {
    const int done = static_cast<int>(Results_.size());
    const int tenth = Stations_ > 0 ? done * 10 / Stations_ : 10;
    if (tenth > ReportedTenth_ && tenth < 10) {
        ReportedTenth_ = tenth;
        Host_.Report(QString("批量作业: 已完成%1/%2.").arg(done).arg(Stations_));
    }
}

void TFleetDialog::FitColumns() {
    // The short columns get the width of their widest likely text once (fitting them to the
    // rows would measure a thousand rows at every row added); the value and the status line
    // share the rest, and show their whole text when pointed at.
    QHeaderView* header = tblFleet->horizontalHeader();
    const QFontMetrics metrics(tblFleet->font());
    const auto widthOf = [&](const QStringList& texts) {
        int widest = 0;
        for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
        return widest + kColumnPadding;
    };
    QStringList outcomes{"结果"};
    for (TFleetOutcome outcome : kFleetOutcomes) outcomes << OutcomeText(outcome);
    header->resizeSection(0, widthOf({"控制柜名称0000"}));
    header->resizeSection(1, widthOf({"1380000000000"}));
    header->resizeSection(2, widthOf({"地址码"}));
    header->resizeSection(3, widthOf(outcomes));
    header->resizeSection(4, widthOf({"次数"}));
    header->setSectionResizeMode(5, QHeaderView::Stretch);
    header->setSectionResizeMode(6, QHeaderView::Stretch);
}

int TFleetDialog::WidthForRows() const {
    const QHeaderView* header = tblFleet->horizontalHeader();
    const QFontMetrics metrics(tblFleet->font());
    int width = 0;
    for (int column = 0; column < 5; ++column) width += header->sectionSize(column);
    // The value and the status line share what is left equally.
    width += 2 * (std::max(metrics.horizontalAdvance(kWidestValue),
                           metrics.horizontalAdvance(kWidestStatus)) +
                  kColumnPadding);
    width += tblFleet->verticalScrollBar()->sizeHint().width() + 2 * tblFleet->frameWidth();
    const QMargins margins = layout()->contentsMargins();
    return width + margins.left() + margins.right();
}

void TFleetDialog::UpdateFigures() {
    const int done = static_cast<int>(Results_.size());
    pbFleet->setRange(0, std::max(Stations_, 1));
    pbFleet->setValue(done);
    QStringList counts;
    for (TFleetOutcome outcome : kFleetOutcomes) {
        const auto n = std::count_if(Results_.begin(), Results_.end(),
                                     [outcome](const TFleetResult& r) { return r.Outcome == outcome; });
        if (n > 0) counts << QString("%1 %2").arg(OutcomeText(outcome)).arg(n);
    }
    lblFleetCounts->setText(counts.isEmpty() ? QString("共%1个控制柜").arg(Stations_)
                                             : counts.join(", "));
    const double minutes = Elapsed_.isValid() ? Elapsed_.elapsed() / 60000.0 : 0;
    if (done == 0 || minutes <= 0) {
        lblFleetPace->clear();
        return;
    }
    const double perMinute = done / minutes;
    QString pace = QString("每分钟%1个控制柜, 预计还需%2秒")
                       .arg(perMinute, 0, 'f', 1)
                       .arg(SecondsLeft(done));
    if (const int waiting = Job_ ? Job_->RetriesPending() : 0; waiting > 0)
        pace += QString(", %1个控制柜等待重试").arg(waiting);
    lblFleetPace->setText(pace);
}

int TFleetDialog::SecondsLeft(int done) const {
    const double minutes = Elapsed_.elapsed() / 60000.0;
    int left = static_cast<int>((Stations_ - done) / (done / minutes) * 60);
    // A station waiting for its retry takes its 30 s or 120 s whatever the pace says.
    if (const TDateTime due = Job_ ? Job_->RetriesDueAt() : 0; due != 0)
        left = std::max(left, static_cast<int>((MilliSecondsFrom(due, Now()) + 999) / 1000));
    return std::max(left, 0);
}

void TFleetDialog::Finish() {
    tmrFleet->stop();
    btnFleetStart->setEnabled(true);
    btnFleetCancel->setEnabled(false);
    btnFleetResume->setEnabled(true);
    btnFleetExport->setEnabled(true);
    const bool failed = std::any_of(Results_.begin(), Results_.end(), [](const TFleetResult& r) {
        return IsFleetFailure(r.Outcome);
    });
    btnFleetRetry->setEnabled(failed);
    Host_.Report(QString("批量作业结束: %1.").arg(lblFleetCounts->text()));
}

void TFleetDialog::CancelForClose() {
    if (!Running()) return;
    Job_->Cancel();
    {
        // A write whose first packet has gone out is finished first.
        TWaitMessage wait("正在取消批量作业...");
        QEventLoop loop;
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (Job_->Finished()) loop.quit();
        });
        check.start(kWaitSliceMs);
        loop.exec();
    }
    // The dialog's own poll may have shown the end meanwhile.
    if (Running()) Poll();
    RunGuarded([this] { ExportCsv(); });
}

void TFleetDialog::AskAboutPause() {
    PauseAsked_ = true;
    const bool goOn = Dialogs().Confirm("已有超过20%的控制柜失败, 是否继续?", "继续", "取消作业",
                                        "批量作业");
    goOn ? Job_->Resume() : Job_->Cancel();
}

// The failed rows go again with the command they had, whatever the dialog shows now.
void TFleetDialog::RetryFailed() {
    RaiseIf(!JobCommand_, "没有可以重试的控制柜.");
    std::vector<int> numbers;
    for (const TFleetResult& r : Results_)
        if (IsFleetFailure(r.Outcome)) numbers.push_back(r.Number);
    RaiseIf(Host_.Store == nullptr, kNoStoreMessage);
    const TFleetCommand command = *JobCommand_;
    const QString caption = JobCaption_;
    Start(command, caption, FleetStationsByNumber(*Host_.Store, numbers));
}

// The stations of the file not yet verified are worked again with the command chosen now;
// the verified rows stand and go into the next export with the new ones.
void TFleetDialog::ResumeFromCsv() {
    RaiseIf(Host_.Store == nullptr, kNoStoreMessage);
    const auto path = Dialogs().OpenFileName("从CSV继续", "CSV文件 (*.csv)");
    if (!path) return;
    std::string error;
    const auto rows = ReadFleetCsv(*path, error);
    RaiseIf(!rows, "无法读取\"" + *path + "\": " + error);
    TFleetResume resume = PlanResume(*rows);
    RaiseIf(resume.Again.empty(), "文件中的控制柜都已验证.");
    Start(ChosenCommand(), cmbFleetCommand->currentText(),
          FleetStationsByNumber(*Host_.Store, resume.Again), std::move(resume.Kept));
}

void TFleetDialog::ExportCsv() {
    const auto path = Dialogs().SaveFileName("导出CSV", "批量作业.csv", "CSV文件 (*.csv)");
    if (!path) return;
    SaveFleetCsv(*path, Results_);
    Host_.Report(Q("批量作业的结果已导出到\"" + *path + "\"."));
}
