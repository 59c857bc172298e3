// The station list and the station editor of remote mode.

#include <QTabWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "app/SystemInit.h"
#include "base/UserDialogs.h"
#include "platform/CheckError.h"
#include "platform/Encoding.h"
#include "protocol/ByteUtils.h"
#include "stations/Station6Class.h"
#include "stations/StationCsv.h"
#include "stations/udiTest.h"
#include "comm/UdpServer.h"
#include "ui/FleetDialog.h"
#include "ui/PageWidgets.h"
#include "ui/RtuApplication.h"
#include "ui/SetFixedTimerPage.h"
#include "ui/SetTempTimerPage.h"
#include "ui/SizeCachingDelegate.h"
#include "ui/StationFilter.h"
#include "ui/StationList.h"
#include "ui/UiText.h"
#include "ui/ufrmTest.h"

namespace {

// Each list item carries its station number under this role, and SelectedStationNumber answers 0
// when no item is current.
constexpr int kNumberRole = Qt::UserRole;
// ValidateStationFields accepts RTU addresses in this range only, so 0 and 255 are both refused.
constexpr int kLowestRtuAddress = 1, kHighestRtuAddress = 254;
// A device id that is given must have at least this many characters, all digits: "12345" is
// refused and "123456" passes.
constexpr int kShortestDeviceId = 6;
constexpr const char* kCsvFilter = "CSV文件 (*.csv)";
// How the database's refusal of a station changed since it was read begins.
constexpr std::string_view kChangedMeanwhile = "该控制柜已被";
// A message box shows this many of a refused file's problems; the rest are counted.
constexpr size_t kShownProblems = 15;

// Raises instead of answering null, so a handler that needs the database stops at its first
// Store() call when there is no store.
TStationStore& Store() {
    TStationStore* store = ProgramStore();
    RaiseIf(store == nullptr, kNoStoreMessage);
    return *store;
}

// The list is in the order the operators know from their other tools: by the names' GBK
// bytes, which puts Chinese names in pinyin order.
bool NameBefore(const std::string& a, const std::string& b) {
    // Both names are converted on every comparison, so sorting n names converts about n log n
    // times.
    return Utf8ToGbk(a) < Utf8ToGbk(b);
}

// Builds the refusal message as the total, then at most 15 problem lines, then the rest as a
// count. For example, 20 problems give 15 lines and "(另有5处)".
std::string ImportProblemsText(const std::vector<TCsvProblem>& problems) {
    std::string text = "文件中有" + std::to_string(problems.size()) + "处错误, 没有导入任何控制柜.";
    for (size_t i = 0; i < problems.size() && i < kShownProblems; ++i)
        text += "\n" + CsvProblemLine(problems[i]);
    if (problems.size() > kShownProblems)
        text += "\n(另有" + std::to_string(problems.size() - kShownProblems) + "处)";
    return text;
}

}  // namespace

void TfrmTest::ConnectStationHandlers() {
    // The list and the editor show one station: a station that cannot be read (the server
    // away) leaves the editor as it was, and the list goes back to the station it shows.
    connect(lbStations, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem*, QListWidgetItem* previous) {
                // When reading fails, the previous item is restored with signals blocked so the
                // restore does not run OnStationSelected again. The rethrow then lets RunGuarded
                // handle the error.
                RunGuarded([&] {
                    try {
                        OnStationSelected();
                    } catch (const std::exception&) {
                        const QSignalBlocker blocker(lbStations);
                        lbStations->setCurrentItem(previous);
                        throw;
                    }
                });
            });
    connect(btnAddStation, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnAddStation(); }); });
    connect(btnModifyStation, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnSaveStation(); }); });
    connect(btnDeleteStation, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnDeleteStation(); }); });
    connect(btnImportStations, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnImportStations(); }); });
    connect(btnExportStations, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OnExportStations(); }); });
    connect(btnFleetJob, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OpenFleetDialog(); }); });
    // Every edit enables saving, including the edits ShowStoredStation makes itself. That is why
    // ShowStoredStation ends with MarkStationEdited(false).
    for (QLineEdit* edit : {edtName, edtStationRtuAddress, edtStationPhoneNumber, edtStationGroup,
                            edtIpAddress, edtIpPort}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { MarkStationEdited(true); });
    }
    connect(cmbCommDevice, &QComboBox::currentIndexChanged, this,
            [this] { MarkStationEdited(true); });
    for (QCheckBox* box : ControlLamps_->Boxes()) {
        connect(box, &QCheckBox::toggled, this, [this] { MarkStationEdited(true); });
    }
}

// A click on a street-lamp box changes the loop's kind in the plans and the station (all
// street-lamp loops share one schedule); pointing at it highlights the loop in the chart.
void TfrmTest::ConnectSchedulePages() {
    // Loops are numbered 1 to 16, and the box for loop n is Boxes()[n - 1].
    for (int loop = 1; loop <= 16; ++loop) {
        QCheckBox* box = ControlLamps_->Boxes()[loop - 1];
        // clicked is emitted only by the user, not by setChecked, so ControlLamps_->SetMask in
        // ShowStoredStation does not resync the plans.
        connect(box, &QCheckBox::clicked, this, [this, loop](bool ticked) {
            RunGuarded([&] {
                FixedTimerPage_->SyncLampLoop(loop, ticked);
                TempTimerPage_->UpdateTempOnModeEnabled();
            });
        });
    }
    FixedTimerPage_->WatchLampBoxes(ControlLamps_->Boxes());
}

void TfrmTest::MarkStationEdited(bool edited) {
    // Saving is offered only when the editor holds changes and a station is loaded into the
    // window.
    btnModifyStation->setEnabled(edited && CurrentStation() != nullptr);
}

int TfrmTest::SelectedStationNumber() const {
    const QListWidgetItem* item = lbStations->currentItem();
    return item ? item->data(kNumberRole).toInt() : 0;
}

// Answers nullptr for a number with no item, including 0.
QListWidgetItem* TfrmTest::StationItem(int number) const {
    const auto it = StationItems_.find(number);
    return it == StationItems_.end() ? nullptr : it->second;
}

// Scans past every row whose name does not sort after the new one, so the new station goes after
// equal names. This is the order stable_sort gives on a full reload.
void TfrmTest::InsertStationItem(const TStoredStation& station, int number) {
    int row = 0;
    while (row < lbStations->count() &&
           !NameBefore(station.Name, S(lbStations->item(row)->text())))
        ++row;
    auto* item = new QListWidgetItem(Q(station.Name));
    item->setData(kNumberRole, number);
    // The keys are set before ApplyTo so the filter can judge the new item, and the counts are
    // updated once it is registered.
    TStationFilter::SetKeys(item, station);
    lbStations->insertItem(row, item);
    StationFilter_->ApplyTo(item);
    StationItems_[number] = item;
    StationFilter_->UpdateCounts();
}

// Reads the editor without checking it, so callers validate first. Version and the IP fields keep
// their defaults, and the group is trimmed here while the name is trimmed by
// ValidateStationFields.
TStoredStation TfrmTest::EditedStation() const {
    TStoredStation station;
    station.Name = S(edtName->text());
    station.LinkKind = cmbCommDevice->currentData().toInt();
    station.RtuAddress = edtStationRtuAddress->text().toInt();
    station.PhoneNumber = S(edtStationPhoneNumber->text());
    station.LoopsMask = ControlLamps_->Mask();
    station.Group = S(edtStationGroup->text().trimmed());
    return station;
}

// Rebuilds the list from the store and picks one row. It answers true only when keepStation is
// listed and still current. In that case the editor is left untouched, so unsaved edits survive.
bool TfrmTest::ReloadStationList(std::optional<int> preferredRow, TListRoutes routes,
                                 int keepStation) {
    // The row is taken before the list is cleared: the preferred row if one is given, otherwise
    // the current row.
    const int remembered = preferredRow.value_or(lbStations->currentRow());
    // Without a store (the database could not be reached) the list is empty.
    TStationStore* shared = ProgramStore();
    // The editor is still emptied through OnStationSelected, with number 0.
    if (shared == nullptr) {
        {
            const QSignalBlocker blocker(lbStations);
            lbStations->clear();
            StationItems_.clear();
        }
        StationFilter_->Apply();
        OnStationSelected();
        return false;
    }
    TStationStore& store = *shared;
    std::vector<TStationEntry> entries = store.ListStations();
    std::unordered_map<int, TStoredStation> stored;
    // Full records by number, used for the filter keys and the marks.
    for (auto& [number, station] : store.ReadAllStations()) stored.emplace(number, std::move(station));
    // stable_sort keeps stations with equal names in the order ListStations gives them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return NameBefore(a.Name, b.Name); });
    {
        // With signals blocked, clearing and setCurrentRow do not fire OnStationSelected for each
        // change. The selection is handled once, after the block ends.
        const QSignalBlocker blocker(lbStations);
        lbStations->clear();
        StationItems_.clear();
        // Pending marks and cached sizes refer to the old items.
        RegisteredMarks_.clear();
        StationSizes_->Forget();
        std::vector<int> numbers;
        for (const TStationEntry& entry : entries) {
            auto* item = new QListWidgetItem(Q(entry.Name), lbStations);
            item->setData(kNumberRole, entry.Number);
            if (const auto it = stored.find(entry.Number); it != stored.end())
                TStationFilter::SetKeys(item, it->second);
            // A number listed twice keeps its first entry, as the scan before found it.
            StationItems_.emplace(entry.Number, item);
            numbers.push_back(entry.Number);
        }
        // A terminal must register again in this run before it is reached over GPRS.
        if (routes == TListRoutes::Forget) store.ClearIpRoutes(numbers);
        // Row choice, for example: remembered row 5 of 10 stays 5. A given preferred row 9 with
        // only 9 rows left (the last station was deleted) becomes 8. Otherwise row 0 is used, and
        // an empty list gets -1, meaning no selection. A listed keepStation overrides all of
        // these.
        const int count = lbStations->count();
        int row = -1;
        if (remembered >= 0 && remembered < count) {
            row = remembered;
        } else if (preferredRow && count > 0) {
            row = count - 1;
        } else if (count > 0) {
            row = 0;
        }
        if (const QListWidgetItem* kept = StationItem(keepStation)) row = lbStations->row(kept);
        lbStations->setCurrentRow(row);
    }
    // The filter is applied after the block, so the rows it hides are decided on the finished
    // list.
    StationFilter_->Apply();
    // A terminal heard in this run keeps its mark.
    if (routes == TListRoutes::KeepMarked) {
        // Only stations with a stored IP address get a mark: "**" when answered, "*" otherwise.
        for (const auto& [number, station] : stored) {
            if (!station.IpAddress.empty())
                PaintMark(StationItem(number), station.Name, station.Answered);
        }
        StationFilter_->UpdateCounts();
    }
    if (keepStation != 0 && SelectedStationNumber() == keepStation) return true;
    OnStationSelected();
    return false;
}

// Number 0 empties the editor. The delete button follows whether the list has any rows, and only a
// real station is loaded into the window.
void TfrmTest::OnStationSelected() {
    const int number = SelectedStationNumber();
    ShowStoredStation(number);
    btnDeleteStation->setEnabled(lbStations->count() > 0);
    if (number != 0) LoadCurrentStation(number);
}

void TfrmTest::ShowStoredStation(int number) {
    TStoredStation stored;
    // An unreadable station shows defaults. Its Version becomes EditorVersion_, which save and
    // delete send to the store so a station changed meanwhile is refused.
    if (number == 0 || !Store().ReadStation(number, stored)) stored = TStoredStation();
    EditorVersion_ = stored.Version;
    edtName->setText(Q(stored.Name));
    const int kind = cmbCommDevice->findData(stored.LinkKind);
    // A link kind missing from the combo box falls back to the first entry.
    cmbCommDevice->setCurrentIndex(kind >= 0 ? kind : 0);
    edtStationRtuAddress->setText(QString::number(stored.RtuAddress));
    // The direct-cable address follows a chosen station only: with an empty list it keeps
    // the address last used on the cable.
    if (number != 0) edtRtuAddress->setText(QString::number(stored.RtuAddress));
    edtStationPhoneNumber->setText(Q(stored.PhoneNumber));
    edtStationGroup->setText(Q(stored.Group));
    ControlLamps_->SetMask(stored.LoopsMask);
    edtIpAddress->setText(Q(stored.IpAddress));
    edtIpPort->setText(QString::number(stored.IpPort));
    // Must come after every setter above, each of which has already called MarkStationEdited(true)
    // through the change signals.
    MarkStationEdited(false);
    ShowStationListeners(number);
}

void TfrmTest::LoadCurrentStation(int number) {
    // Set before loading so the fleet dialog's WindowStation callback sees the number. The lamp
    // mode lists are refreshed only when SelectStoredStation succeeds.
    WindowStation_ = number;
    if (SelectStoredStation(number)) RefreshLampModeLists();
}

// Each check raises with the field to focus. The first failure is shown and answers false. On
// success the normalized values are written back, so the address shows as its parsed number.
bool TfrmTest::ValidateStationFields() {
    try {
        const QString name = edtName->text().trimmed();
        TFieldFocus nameFocus(edtName);
        RaiseIf(name.isEmpty(), "请输入控制柜的名称.", &nameFocus);

        TFieldFocus addressFocus(edtStationRtuAddress);
        const auto parsed = TextToInt(edtStationRtuAddress->text());
        RaiseIf(!parsed, ConversionMessage(edtStationRtuAddress->text()), &addressFocus);
        const int address = *parsed;
        RaiseIf(address < kLowestRtuAddress || address > kHighestRtuAddress,
                "RTU的地址码应在1到254之间.", &addressFocus);
        edtStationRtuAddress->setText(QString::number(address));

        const std::string deviceId = S(edtStationPhoneNumber->text().trimmed());
        const int kind = cmbCommDevice->currentData().toInt();
        // An empty id is wrong only for SMS and GPRS links. A given id must be at least six digits
        // whatever the link kind, so "13800" is refused even on a cable link.
        const bool wrongId = deviceId.empty()
                                 ? (kind == kLinkSms || kind == kLinkGprs)
                                 : (deviceId.size() < kShortestDeviceId || !IsDigits(deviceId));
        TFieldFocus idFocus(edtStationPhoneNumber);
        RaiseIf(wrongId, "SIM卡号码错误.", &idFocus);

        edtName->setText(name);
        edtStationPhoneNumber->setText(Q(deviceId));
        return true;
    } catch (const std::exception& e) {
        Dialogs().ShowMessage(e.what());
        return false;
    }
}

void TfrmTest::OnAddStation() {
    if (!ValidateStationFields()) return;
    const TStoredStation station = EditedStation();
    // A 0 from AddStation means the name, address or id is already used.
    const int number = Store().AddStation(station);
    if (number == 0) {
        Dialogs().ShowMessage("添加失败: 控制柜名称, 地址或SIM卡号已经存在.");
        return;
    }
    {
        // The item is inserted and selected with signals blocked, then the editor is loaded once
        // through OnStationSelected.
        const QSignalBlocker blocker(lbStations);
        InsertStationItem(station, number);
        lbStations->setCurrentItem(StationItem(number));
    }
    OnStationSelected();
}

void TfrmTest::OnSaveStation() {
    if (!ValidateStationFields()) return;
    const int number = SelectedStationNumber();
    if (number == 0) {
        Dialogs().ShowMessage("请先选择要更新的控制柜.");
        return;
    }
    // The editor's version goes with the update, so the store can refuse a station another PC has
    // saved since it was read.
    TStoredStation station = EditedStation();
    station.Version = EditorVersion_;
    try {
        if (!Store().UpdateStation(number, station)) {
            Dialogs().ShowMessage("更新失败: 名称, 地址或SIM卡号已被其他控制柜使用.");
            return;
        }
    } catch (const TCheckError& e) {
        // Only the changed-meanwhile refusal is handled here; every other error goes on to
        // RunGuarded.
        if (!std::string_view(e.what()).starts_with(kChangedMeanwhile)) throw;
        // Another engineer saved it first: theirs is shown, to be edited again.
        Dialogs().ShowMessage(e.what());
        if (TStoredStation stored; Store().ReadStation(number, stored)) station = stored;
    }
    // Reloads the editor and its version from the store, then renames and refilters the item with
    // the station's name, which is the other PC's when theirs won.
    OnStationSelected();
    QListWidgetItem* item = lbStations->currentItem();
    item->setText(Q(station.Name));
    TStationFilter::SetKeys(item, station);
    StationFilter_->ApplyTo(item);
    StationFilter_->UpdateCounts();
}

void TfrmTest::OnDeleteStation() {
    const int number = SelectedStationNumber();
    if (number == 0) {
        Dialogs().ShowMessage("请先选择要删除的控制柜.");
        return;
    }
    if (!Confirm("确认删除该控制柜?")) return;
    try {
        // The version check makes the store refuse a station changed since it was read. The list
        // is reloaded in either case.
        if (!Store().DeleteStation(number, EditorVersion_)) {
            Dialogs().ShowMessage("删除控制柜失败.");
            return;
        }
    } catch (const TCheckError& e) {
        if (!std::string_view(e.what()).starts_with(kChangedMeanwhile)) throw;
        // Not the station the editor was filled from any more: nothing is deleted.
        Dialogs().ShowMessage(e.what());
    }
    // The other terminals stay reachable: only a new run asks them all to register again.
    ReloadStationList(lbStations->currentRow(), TListRoutes::KeepMarked);
}

void TfrmTest::MarkStation(int number, bool answered) {
    // Dropped from the pending set so the timer's later "*" cannot overwrite this mark.
    RegisteredMarks_.erase(number);  // this mark is the newer one
    ShowMark(number, answered);
}

void TfrmTest::ShowMark(int number, bool answered) {
    QListWidgetItem* item = StationItem(number);
    TStoredStation stored;
    TStationStore* store = ProgramStore();
    // Nothing is painted for an unlisted number, with no store, or when the station cannot be
    // read.
    if (!item || !store || !store->ReadStation(number, stored)) return;
    PaintMark(item, stored.Name, answered);
}

void TfrmTest::PaintMark(QListWidgetItem* item, const std::string& name, bool answered) {
    if (!item) return;
    const bool wasMarked = TStationFilter::IsMarked(item);
    lbStations->SetEntryText(item, Q(name) + (answered ? "**" : "*"));
    // The filter counts each item's mark once: repainting a marked item does not count it again.
    if (!wasMarked) StationFilter_->CountNewMark();
}

void TfrmTest::ShowRegisteredMarks() {
    // Takes the pending set and empties it in one step, then paints each number as heard but not
    // answered.
    for (int number : std::exchange(RegisteredMarks_, {})) ShowMark(number, false);
}

void TfrmTest::StationRegistered(int stationNumber) {
    RunGuarded([&] {
        RegisteredMarks_.insert(stationNumber);
        // Registrations are painted together on the timer's tick. It is started only when idle, so
        // a burst of registrations waits for the same tick.
        if (!MarkTimer_->isActive()) MarkTimer_->start();
        // Its route changed: the current station takes the new one.
        if (SelectedStationNumber() == stationNumber) OnStationSelected();
    });
}

void TfrmTest::CopyLampBoxesToStation() {
    TStation6Test* station = CurrentStation();
    if (!station) return;
    // Loop n takes the state of box n - 1, the same pairing ConnectSchedulePages uses.
    for (int loop = 1; loop <= 16; ++loop)
        station->SetStreetLampLoop(loop, ControlLamps_->Boxes()[loop - 1]->isChecked());
}

void TfrmTest::OnImportStations() {
    const auto path = Dialogs().OpenFileName("导入控制柜", kCsvFilter);
    if (!path) return;
    const TCsvImport result = ImportStationsCsvFile(Store(), *path, false);
    // Any problem means nothing was imported, so the list is left as it is.
    if (!result.Problems.empty()) {
        Dialogs().ShowMessage(ImportProblemsText(result.Problems));
        return;
    }
    // No preferred row: the current row is kept when it still exists.
    ReloadStationList(std::nullopt, TListRoutes::KeepMarked);
    AddMessage("已从\"" + *path + "\"导入" + std::to_string(result.Rows) + "个控制柜.");
}

void TfrmTest::OnExportStations() {
    const auto path = Dialogs().SaveFileName("导出控制柜", "控制柜.csv", kCsvFilter);
    if (!path) return;
    const int count = ExportStationsCsvFile(Store(), *path);
    AddMessage("已导出" + std::to_string(count) + "个控制柜到\"" + *path + "\".");
}

// Lists only rows the filter leaves visible, in list order.
std::vector<int> TfrmTest::ListedStationNumbers() const {
    std::vector<int> numbers;
    for (int row = 0; row < lbStations->count(); ++row) {
        const QListWidgetItem* item = lbStations->item(row);
        if (!item->isHidden()) numbers.push_back(item->data(kNumberRole).toInt());
    }
    return numbers;
}

void TfrmTest::OpenFleetDialog(const QString& command) {
    // The dialog is made once and reused. Its host callbacks read the window's live state at each
    // call, and Road answers null while the UDP server is down.
    if (FleetDialog_ == nullptr) {
        TFleetDialogHost host;
        host.Store = ProgramStore();
        host.Road = [] { return UdpServerActive() ? &UdpRoad() : nullptr; };
        host.ListedStations = [this] { return ListedStationNumbers(); };
        host.WindowStation = [this] { return WindowStation_.load(); };
        host.Report = [this](const QString& line) { AddMessage(line); };
        FleetDialog_ = new TFleetDialog(std::move(host), this);
        // Placed away from the main panel only when first made; later opens keep the user's
        // placement.
        FleetDialog_->PlaceAwayFrom(QRect(pcMain->mapToGlobal(QPoint(0, 0)), pcMain->size()));
    }
    if (!command.isEmpty()) FleetDialog_->ChooseCommand(command);
    FleetDialog_->show();
    FleetDialog_->raise();
    FleetDialog_->activateWindow();
}

void TfrmTest::OpenFleetJob(const TFleetCommand& command, const QString& caption) {
    OpenFleetDialog();
    // OpenFleetDialog first makes sure FleetDialog_ exists.
    FleetDialog_->OfferCommand(command, caption);
}

void TfrmTest::StartFleetJobWhenLinked(const QString& command, int waitMs) {
    // The routes are forgotten at start: a job begun before the terminals registered again
    // would find every station unregistered. The station list's marks count the terminals
    // heard in this run, so the wait looks at the stations once, not on every tick.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this,
            [this, timer, command, waitMs, gprs = -1, linked = QElapsedTimer()]() mutable {
                // Ticks do nothing until the run has started and the UDP server is up, so the wait
                // clock starts only then.
                if (!Started_ || !UdpServerActive()) return;
                if (!linked.isValid()) {
                    linked.start();
                    gprs = 0;
                    for (const auto& [number, station] : Store().ReadAllStations())
                        if (station.LinkKind == kLinkGprs) ++gprs;
                }
                // For example, with 3 GPRS stations and waitMs 30000, the job starts at the first
                // tick with 3 marks, or after 30 s. The timer then deletes itself.
                if (!linked.hasExpired(waitMs) && StationFilter_->Marked() < gprs) return;
                timer->stop();
                timer->deleteLater();
                OpenFleetDialog(command);
                FleetDialog_->StartChosen();
            });
    timer->start(250);
}
