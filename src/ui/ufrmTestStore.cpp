// The main window on the team's database: the other PCs' changes reach the station list and
// the message panel, and the station panel tells which PCs hear the chosen cabinet.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <iterator>

#include "app/SystemInit.h"
#include "pgstore/PgListenerRows.h"
#include "pgstore/PgStore.h"
#include "ui/RtuApplication.h"
#include "ui/StationFilter.h"
#include "ui/StationList.h"
#include "ui/StoreWatch.h"
#include "ui/UiText.h"
#include "ui/ufrmTest.h"

namespace {

// A batch of changes (an import on another PC) is told in this many lines and a count.
constexpr std::size_t kToldChanges = 5;

TIDataPg* SharedStore() {
    return dynamic_cast<TIDataPg*>(ProgramStore());
}

// Whether the station is stored no longer as the editor read it (a reconnect reloads
// everything, but only a new version is a change).
bool ChangedSinceRead(const TIDataPg& store, int number, std::int64_t readVersion) {
    TStoredStation stored;
    return !store.ReadStation(number, stored) || stored.Version != readVersion;
}

}  // namespace

void TfrmTest::StartStoreWatch() {
    TIDataPg* shared = SharedStore();
    if (!shared || StoreWatch_) return;
    StoreWatch_ = new TStoreWatch(
        shared->Changes(),
        [this](const TPgChangeFeed::TTaken& taken) { RunGuarded([&] { OnStoreChanges(taken); }); },
        this);
    // Told from whichever thread handed the store a reading it could not keep.
    shared->SetProblemReport([this](const std::string& problem) {
        QMetaObject::invokeMethod(
            this, [this, line = Q(problem)] { AddMessage(line, Qt::red); }, Qt::QueuedConnection);
    });
}

void TfrmTest::StopStoreWatch() {
    if (TIDataPg* shared = SharedStore()) shared->SetProblemReport(nullptr);
    delete StoreWatch_;
    StoreWatch_ = nullptr;
}

std::unordered_map<int, std::string> TfrmTest::ListedNames() const {
    std::unordered_map<int, std::string> names;
    for (const auto& [number, item] : StationItems_) names[number] = S(TStationFilter::NameOf(item));
    return names;
}

void TfrmTest::OnStoreChanges(const TPgChangeFeed::TTaken& taken) {
    TIDataPg* shared = SharedStore();
    if (!shared) return;
    if (taken.Lost) AddMessage(QString("与数据库的连接已断开, 正在重新连接..."), Qt::red);
    // This PC's own writes come back too; the window showed them when it made them.
    const int own = shared->WriterPid();
    std::vector<TPgChange> changes;
    std::copy_if(taken.Changes.begin(), taken.Changes.end(), std::back_inserter(changes),
                 [own](const TPgChange& c) { return c.Sender != own; });
    const bool stations =
        taken.Reloaded || std::any_of(changes.begin(), changes.end(), [](const TPgChange& c) {
            return c.What == TPgChange::TWhat::Station;
        });
    const int selected = SelectedStationNumber();
    const bool edited = btnModifyStation->isEnabled();
    const std::unordered_map<int, std::string> before = ListedNames();
    if (stations) {
        const bool kept = ReloadStationList(std::nullopt, TListRoutes::KeepMarked, selected);
        // The editor follows the stored station, unless it holds changes of the user's.
        if (kept && ChangedSinceRead(*shared, selected, EditorVersion_)) {
            if (edited) {
                AddMessage(QString("控制柜%1已在其他电脑上被修改, 您在编辑框中的修改尚未保存.")
                               .arg(Q(before.contains(selected) ? before.at(selected) : "")),
                           Qt::red);
            } else {
                OnStationSelected();
            }
        }
    }
    if (taken.Reloaded) AddMessage(QString("已连接到数据库, 控制柜列表已重新载入."));
    const std::unordered_map<int, std::string> after = ListedNames();
    for (std::size_t k = 0; k < changes.size() && k < kToldChanges; ++k) {
        const TPgChange& c = changes[k];
        const int number = c.Station();
        const auto& names = c.Op == TPgChange::TOp::Deleted ? before : after;
        const auto name = names.find(number);
        AddMessage(Q(PgChangeLine(c, name == names.end() ? std::string() : name->second)));
    }
    if (changes.size() > kToldChanges)
        AddMessage(QString("(另有%1处修改)").arg(changes.size() - kToldChanges));
}

void TfrmTest::ShowStationListeners(int number) {
    TIDataPg* shared = SharedStore();
    lblStationListeners->setVisible(shared != nullptr);
    if (!shared) return;
    QString text = "接收电脑: ";
    try {
        const std::vector<TStationListener> heard =
            number == 0 ? std::vector<TStationListener>{} : shared->ReadListeners(number);
        if (heard.empty()) text += "无";
        for (std::size_t k = 0; k < heard.size(); ++k) {
            const TStationListener& l = heard[k];
            if (k > 0) text += "; ";
            text += Q(l.Pc + " (" + l.Address + ":" + std::to_string(l.Port) + ", " + l.HeardAt +
                      ")");
        }
    } catch (const std::exception&) {
        text += "(无法读取)";
    }
    lblStationListeners->setText(text);
}
