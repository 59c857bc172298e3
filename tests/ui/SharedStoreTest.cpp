// The window on the team's database: a start without it, the other PC's changes reaching the
// list and the panel, an editor that keeps unsaved work and loses a clash, and which PC hears
// the chosen station.

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/SystemInit.h"
#include "base/Settings.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgSchema.h"
#include "pgstore/PgListenerRows.h"
#include "pgstore/PgStore.h"
#include "platform/Clock.h"
#include "support/PgCluster.h"
#include "support/StoredStations.h"
#include "schedules/ActionTables.h"
#include "ui/MessagePanel.h"
#include "ui/SetFixedTimerPage.h"
#include "WindowFixture.h"

namespace {

constexpr int kLimitMs = 60000;

class SharedStoreTest : public WindowFixture {
protected:
    void UseDatabase(const std::string& connInfo) {
        WriteSettings("ServerPort=0\r\nStoreKind=postgresql\r\nStoreConnection=" + connInfo +
                      "\r\n");
    }
    // Started, with what the start showed kept.
    void StartKeepingMessages() {
        Window = std::make_unique<TfrmTest>();
        Window->SetPrompts(Prompts);
        Window->show();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Window->Started(); }));
    }
    QListWidget* List() { return Find<QListWidget>("lbStations"); }
    QStringList Entries() {
        QStringList texts;
        for (int row = 0; row < List()->count(); ++row) texts << List()->item(row)->text();
        return texts;
    }
    QString Panel() { return Find<TMessagePanel>("memMessages")->toPlainText(); }
    // Waits for the panel to show `line`; logs how long the change took to arrive.
    bool PanelShows(const QString& line) {
        QElapsedTimer took;
        took.start();
        const bool shown = ProcessEventsUntil([&] { return Panel().contains(line); }, kLimitMs);
        std::printf("\"%s\" shown after %lld ms\n", line.toStdString().c_str(),
                    static_cast<long long>(took.elapsed()));
        return shown;
    }
    int SelectedStationNumber() { return List()->currentItem() ? List()->currentItem()->data(Qt::UserRole).toInt() : 0; }
    void Select(const QString& name) {
        const auto found = List()->findItems(name, Qt::MatchStartsWith);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        List()->setCurrentItem(found.front());
    }
};

class SharedStoreWindowTest : public SharedStoreTest {
protected:
    SharedStoreWindowTest() { UseDatabase(ConnInfo); }
    std::string ConnInfo = PgCluster::Shared().MigratedDatabase();
    // The engineer at the other PC.
    TIDataPg Li{ConnInfo, Dir.Path(), {}, "li"};
};

}  // namespace

// Without its database the window still starts: it says why, lists nothing, and what needs
// the store says so. No INI files are made instead; a password in the settings is taken out
// of the file and not used.
TEST_F(SharedStoreTest, AStoreThatCannotBeUsedIsToldAndTheWindowRunsOn) {
    const std::string empty = PgCluster::Shared().EmptyDatabase();
    const struct {
        std::string Connection;
        std::string Message;
    } cases[] = {
        {"host=" + Dir.Path() + " dbname=nowhere connect_timeout=5", kPgUnreachable},
        {empty, kPgNotInitialised},
        {empty + " password=secret", kPasswordInSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Connection);
        UseDatabase(c.Connection);
        Dialogs.Messages.clear();
        StartKeepingMessages();
        EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{c.Message});
        EXPECT_TRUE(Panel().contains(QString::fromStdString(c.Message)));
        EXPECT_EQ(ProgramStore(), nullptr);
        EXPECT_EQ(List()->count(), 0);
        EXPECT_FALSE(std::filesystem::exists(Dir / "StationsInfo.Ini"));

        Find<QLineEdit>("edtName")->setText("东门");
        Find<QLineEdit>("edtStationRtuAddress")->setText("1");
        Find<QPushButton>("btnAddStation")->click();
        EXPECT_EQ(LastMessage(), kNoStoreMessage);
        StopWindow();
    }
    const std::string settings = Dir.Read("rtu-utility.Ini");
    EXPECT_EQ(settings.find("secret"), std::string::npos) << settings;
}

// A station the other PC adds or edits appears in the list, the selection stays where it
// was, and the panel says who did what.
TEST_F(SharedStoreWindowTest, TheOtherPcsChangesReachTheListAndThePanel) {
    ASSERT_NE(Li.AddStation(Station("西门", 2, "13800000002", 2)), 0);
    StartWindow();
    Select("西门");
    const int west = SelectedStationNumber();
    // Its terminal registered with this PC: the mark stays through the reloads.
    ASSERT_TRUE(ProgramStore()->SetIpRoute(west, "10.0.0.2", 6002));
    Window->StationRegistered(west);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Entries() == QStringList{"西门*"}; }, kLimitMs));

    const int east = Li.AddStation(Station("东门", 2, "13800000001", 1));
    ASSERT_TRUE(PanelShows("li添加了控制柜东门."));
    EXPECT_EQ(Entries(), (QStringList{"东门", "西门*"}));
    EXPECT_EQ(SelectedStationNumber(), west) << "the selection stays on its station";

    TStoredStation stored;
    ASSERT_TRUE(Li.ReadStation(west, stored));
    stored.Name = "西大门";
    ASSERT_TRUE(Li.UpdateStation(west, stored));
    ASSERT_TRUE(PanelShows("li修改了控制柜西大门."));
    EXPECT_EQ(Entries(), (QStringList{"东门", "西大门*"}));
    EXPECT_EQ(Find<QLineEdit>("edtName")->text(), "西大门") << "an editor without changes follows";

    ASSERT_TRUE(Li.DeleteStation(east));
    ASSERT_TRUE(PanelShows("li删除了控制柜东门."));
    EXPECT_EQ(Entries(), (QStringList{"西大门*"}));
    EXPECT_EQ(Panel().count("控制柜"), 3) << Panel().toStdString();
}

// Unsaved changes in the editor are not overwritten by the other PC's save: the user is told,
// and saving then is refused with the database's message and shows the stored station.
TEST_F(SharedStoreWindowTest, AnEditorWithUnsavedChangesIsToldAndItsSaveRefused) {
    TScopedManualClock clock(EncodeDateTime(2026, 12, 14, 9, 30, 0));
    const int east = Li.AddStation(Station("东门", 2, "13800000001", 1));
    StartWindow();
    Select("东门");
    Find<QLineEdit>("edtStationRtuAddress")->setText("7");  // not saved

    TStoredStation theirs;
    ASSERT_TRUE(Li.ReadStation(east, theirs));
    theirs.RtuAddress = 9;
    ASSERT_TRUE(Li.UpdateStation(east, theirs));
    ASSERT_TRUE(PanelShows("控制柜东门已在其他电脑上被修改, 您在编辑框中的修改尚未保存."));
    EXPECT_EQ(Find<QLineEdit>("edtStationRtuAddress")->text(), "7");

    Find<QPushButton>("btnModifyStation")->click();
    EXPECT_EQ(LastMessage(), "该控制柜已被li于2026-12-14 09:30:00修改, 您的修改未保存.");
    EXPECT_EQ(Find<QLineEdit>("edtStationRtuAddress")->text(), "9");
    TStoredStation stored;
    ASSERT_TRUE(Li.ReadStation(east, stored));
    EXPECT_EQ(stored.RtuAddress, 9);

    // Read again, the edit goes through.
    Find<QLineEdit>("edtStationRtuAddress")->setText("7");
    Find<QPushButton>("btnModifyStation")->click();
    ASSERT_TRUE(Li.ReadStation(east, stored));
    EXPECT_EQ(stored.RtuAddress, 7);
}

// A terminal that registers with this PC's server gets a row telling the others which PC
// hears it, and the station panel shows it.
TEST_F(SharedStoreWindowTest, TheStationPanelShowsWhichPcHearsTheStation) {
    const int east = Li.AddStation(Station("东门", 2, "13800000001", 1));
    StartWindow();
    Select("东门");
    QLabel* heard = Find<QLabel>("lblStationListeners");
    EXPECT_TRUE(heard->isVisibleTo(Window.get()));
    EXPECT_EQ(heard->text(), "接收电脑: 无");

    ASSERT_TRUE(ProgramStore()->SetIpRoute(east, "10.1.2.3", 6001));
    Window->StationRegistered(east);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Li.ReadListeners(east).empty(); }, kLimitMs));
    Select("东门");
    List()->setCurrentRow(-1);
    Select("东门");
    EXPECT_TRUE(heard->text().startsWith(QString::fromStdString("接收电脑: " + PcName() +
                                                                " (10.1.2.3:6001, ")))
        << heard->text().toStdString();
}

// The plan page saves over a plan it loaded only if no one saved it since.
TEST_F(SharedStoreWindowTest, APlanSavedMeanwhileIsNotOverwritten) {
    TScopedManualClock clock(EncodeDateTime(2026, 12, 14, 10, 0, 0));
    TTheme plan;
    plan.Loop(1).Entry(1) = {true, 0, kModeSun, 0, kModeSun, 3, true};
    ASSERT_TRUE(Li.SaveSchedule("夏季", plan));
    StartWindow();
    auto* page = Find<TSetFixedTimerPage>("tsSetFixedTimer");
    page->SetScheduleDialogs({{}, {}, [](TThemeChoice, const std::string&) {
                                  return std::optional<std::string>("夏季");
                              }});
    Find<QPushButton>("btnLoad")->click();
    ASSERT_FALSE(IsEmptyTheme(page->Themes().Theme(page->CurrentThemeId())));

    clock.Clock().Set(EncodeDateTime(2026, 12, 14, 10, 5, 0));
    TDateTime savedAt = 0;
    TTheme stored;
    std::int64_t read = 0, version = 0;
    ASSERT_TRUE(Li.LoadSchedule("夏季", savedAt, stored, &read));
    ASSERT_TRUE(Li.SaveSchedule("夏季", plan, read));
    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(LastMessage(), "该方案已被li于2026-12-14 10:05:00修改, 您的修改未保存.");

    // Loaded again, it is saved.
    Find<QPushButton>("btnLoad")->click();
    Dialogs.Messages.clear();
    Find<QPushButton>("btnSave")->click();
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();
    ASSERT_TRUE(Li.LoadSchedule("夏季", savedAt, stored, &version));
    EXPECT_GT(version, read);
}

// The listener's connection dropped by the server: the panel says so, the window tries again,
// and once back it reloads the list, with what was added meanwhile.
TEST_F(SharedStoreWindowTest, ALostListenerIsToldRetriedAndReloadsTheList) {
    StartWindow();
    auto* shared = dynamic_cast<TIDataPg*>(ProgramStore());
    ASSERT_NE(shared, nullptr);
    PgCluster::Shared().Sql(PgCluster::DatabaseOf(ConnInfo),
                            "SELECT pg_terminate_backend(" +
                                std::to_string(shared->Changes().ListenerPid()) + ")");
    ASSERT_TRUE(PanelShows("与数据库的连接已断开, 正在重新连接..."));
    ASSERT_NE(Li.AddStation(Station("东门", 2, "13800000001", 1)), 0);
    ASSERT_TRUE(PanelShows("已连接到数据库, 控制柜列表已重新载入."));
    EXPECT_EQ(Entries(), QStringList{"东门"});
}

// A click on another station that fails while the server is away leaves the list on the
// station the editor shows, and the save goes to that station, never to the one clicked.
TEST_F(SharedStoreWindowTest, TheListAndTheEditorShowOneStationAndTheSaveGoesToIt) {
    const int east = Li.AddStation(Station("东门", 2, "13800000001", 1));
    const int west = Li.AddStation(Station("西门", 2, "13800000002", 2));
    StartWindow();
    Select("东门");
    const auto sql = [&](const std::string& text) {
        PgCluster::Shared().Sql(PgCluster::DatabaseOf(ConnInfo), text);
    };
    sql("ALTER TABLE stations RENAME TO stations_away");
    Select("西门");
    sql("ALTER TABLE stations_away RENAME TO stations");
    EXPECT_EQ(SelectedStationNumber(), east);
    EXPECT_EQ(Find<QLineEdit>("edtName")->text(), "东门");

    Find<QLineEdit>("edtStationRtuAddress")->setText("7");
    Find<QPushButton>("btnModifyStation")->click();
    TStoredStation stored;
    ASSERT_TRUE(Li.ReadStation(east, stored));
    EXPECT_EQ(stored.RtuAddress, 7);
    ASSERT_TRUE(Li.ReadStation(west, stored));
    EXPECT_EQ(stored.Name, "西门");
    EXPECT_EQ(stored.RtuAddress, 2);
}

// A reconnect reloads everything, but tells of a change to the edited station only when its
// stored version is no longer the one the editor read.
TEST_F(SharedStoreWindowTest, AReconnectTellsOfNoChangeNobodyMade) {
    const int east = Li.AddStation(Station("东门", 2, "13800000001", 1));
    StartWindow();
    Select("东门");
    Find<QLineEdit>("edtStationRtuAddress")->setText("7");  // not saved
    auto* shared = dynamic_cast<TIDataPg*>(ProgramStore());
    ASSERT_NE(shared, nullptr);
    const auto dropListener = [&] {
        PgCluster::Shared().Sql(PgCluster::DatabaseOf(ConnInfo),
                                "SELECT pg_terminate_backend(" +
                                    std::to_string(shared->Changes().ListenerPid()) + ")");
    };
    dropListener();
    ASSERT_TRUE(PanelShows("已连接到数据库, 控制柜列表已重新载入."));
    EXPECT_FALSE(Panel().contains("已在其他电脑上被修改")) << Panel().toStdString();
    EXPECT_EQ(Find<QLineEdit>("edtStationRtuAddress")->text(), "7");

    // Changed while the listener was away: told after the reconnect.
    Find<TMessagePanel>("memMessages")->clear();
    dropListener();
    TStoredStation theirs;
    ASSERT_TRUE(Li.ReadStation(east, theirs));
    theirs.RtuAddress = 9;
    ASSERT_TRUE(Li.UpdateStation(east, theirs));
    ASSERT_TRUE(PanelShows("控制柜东门已在其他电脑上被修改, 您在编辑框中的修改尚未保存."));
    EXPECT_EQ(Find<QLineEdit>("edtStationRtuAddress")->text(), "7");
}

// On a database newer than the program the reads work, but what they bring is not recorded:
// the panel says so once, whichever thread handed the store the readings.
TEST_F(SharedStoreTest, ReadingsDroppedByANewerDatabaseAreToldOnce) {
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    const int newer = KnownPgSchema() + 1;
    PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo),
                            "INSERT INTO schema_version (version, name) VALUES (" +
                                std::to_string(newer) + ", 'later')");
    UseDatabase(connInfo);
    StartWindow();
    std::thread reader([] {
        TStationReading reading;
        reading.Station = 1;
        ProgramStore()->RecordReading(reading);
        ProgramStore()->RecordReading(reading);
    });
    reader.join();
    const QString told = QString::fromStdString(NewerSchemaDropsReadings(newer));
    ASSERT_TRUE(PanelShows(told));
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel().count(told), 1);
}
