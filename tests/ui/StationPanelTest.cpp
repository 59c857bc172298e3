// The station list and editor of remote mode, the guard before every command, the list marks.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/SystemInit.h"
#include "comm/UdpServer.h"
#include "comm/WindowMessages.h"
#include "platform/MainThread.h"
#include "platform/UdpSocket.h"
#include "ui/MessagePanel.h"
#include "stations/Station6Class.h"
#include "WindowFixture.h"

namespace {

// Drives the station editor and list through the widgets' object names; a test that needs stations
// stores them with StoreStation before StartWindow, so the window starts with them.
class StationPanelTest : public WindowFixture {
protected:
    // Only fills the editor: nothing reaches the list or the store until a button is clicked. kind
    // is the row chosen in cmbCommDevice.
    void Edit(const char* name, const char* address, const char* deviceId, int kind) {
        Find<QLineEdit>("edtName")->setText(name);
        Find<QLineEdit>("edtStationRtuAddress")->setText(address);
        Find<QLineEdit>("edtStationPhoneNumber")->setText(deviceId);
        Find<QComboBox>("cmbCommDevice")->setCurrentIndex(kind);
    }
    QListWidget* List() { return Find<QListWidget>("lbStations"); }
    // Texts in row order, with any "*" or "**" mark still on them; rows the filter hides are
    // included too.
    QStringList Entries() {
        QStringList texts;
        for (int row = 0; row < List()->count(); ++row) texts << List()->item(row)->text();
        return texts;
    }
    // The checks read the outcome right after the click, with no event processing, so the button's
    // work is expected to be done when click returns.
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
};

// The cases trace these rules. Kind 0 takes an empty device ID or six digits, but not five. Kinds
// 1 and 2 refuse an empty one, and kind 2 refuses letters but takes eleven digits. A blank name is
// refused, and the address must be an integer from 1 to 254.
TEST_F(StationPanelTest, EditorChecksItsFieldsInOrder) {
    const struct {
        const char* name;
        const char* address;
        const char* deviceId;
        int kind;
        const char* message;  // empty: accepted
    } cases[] = {
        {"甲站", "1", "12345", 0, "SIM卡号码错误."},
        {"乙站", "2", "123456", 0, ""},
        {"丙站", "3", "12a456", 2, "SIM卡号码错误."},
        {"丁站", "4", "", 0, ""},
        {"戊站", "5", "", 1, "SIM卡号码错误."},
        {"己站", "6", "", 2, "SIM卡号码错误."},
        {"  ", "7", "", 0, "请输入控制柜的名称."},
        {"庚站", "0", "", 0, "RTU的地址码应在1到254之间."},
        {"辛站", "255", "", 0, "RTU的地址码应在1到254之间."},
        {"壬站", "1x", "", 0, "\"1x\" 不是有效的整数."},
        {"癸站", "254", "13800000001", 2, ""},
    };
    StartWindow();
    // Every case has its own name and address, and no accepted device ID repeats, so no accepted
    // case is turned away as a duplicate of one added before.
    for (const auto& c : cases) {
        // Cleared each round so that LastMessage reflects this click alone; with no message it is
        // expected to be empty, as the accepted cases compare it with "".
        Dialogs.Messages.clear();
        const int before = List()->count();
        Edit(c.name, c.address, c.deviceId, c.kind);
        Click("btnAddStation");
        EXPECT_EQ(LastMessage(), c.message) << c.name << " " << c.address << " " << c.deviceId;
        // The list grows by exactly one entry when the message is empty, and not at all when the
        // case is refused.
        EXPECT_EQ(List()->count(), before + (*c.message ? 0 : 1)) << c.name;
    }
}

TEST_F(StationPanelTest, AddTrimsTheFieldsSelectsTheNewEntryAndLoadsTheCurrentStation) {
    StartWindow();
    // Every field has spaces around it, and the address " 012 " also carries a leading zero.
    Edit("  东门 ", " 012 ", " 123456 ", 0);
    Find<QCheckBox>("cbControlLamps3")->setChecked(true);
    Click("btnAddStation");
    ASSERT_EQ(List()->count(), 1);
    EXPECT_EQ(List()->currentItem()->text(), "东门");
    // The editor is reloaded from the new current entry, so it shows the address as the number 12
    // and Save has nothing left to save.
    EXPECT_EQ(Find<QLineEdit>("edtStationRtuAddress")->text(), "12");
    EXPECT_EQ(Find<QLineEdit>("edtStationPhoneNumber")->text(), "123456");
    EXPECT_FALSE(Find<QPushButton>("btnModifyStation")->isEnabled());
    EXPECT_EQ(CurrentStation()->Name(), "东门");
    EXPECT_EQ(CurrentStation()->RtuAddress(1), 12);
    // Checking the third loop box gives the mask 0x0004, both in memory and in the store.
    EXPECT_EQ(CurrentStation()->StreetLampMask(), 0x0004);
    TStoredStation stored;
    // The first station added to an empty store is expected under key 1.
    ASSERT_TRUE(LocalStore()->ReadStation(1, stored));
    EXPECT_EQ(stored.LoopsMask, 0x0004);
}

TEST_F(StationPanelTest, StoreRefusalsAreReportedAndLeaveTheListAsItWas) {
    // The third argument is the address: 东门 holds 1 and 西门 holds 2.
    StoreStation("东门", 0, 1);
    StoreStation("西门", 0, 2);
    StartWindow();
    // Same name as a stored station, with the unused address 9: the store refuses it, and the list
    // keeps its two entries.
    Edit("东门", "9", "", 0);
    Click("btnAddStation");
    EXPECT_EQ(LastMessage(), "添加失败: 控制柜名称, 地址或SIM卡号已经存在.");
    EXPECT_EQ(Entries(), (QStringList{"东门", "西门"}));

    // Selecting 西门 loads it into the editor; address 1 then collides with 东门.
    List()->setCurrentRow(1);
    Edit("西门", "1", "", 0);
    Click("btnModifyStation");
    EXPECT_EQ(LastMessage(), "更新失败: 名称, 地址或SIM卡号已被其他控制柜使用.");
    EXPECT_EQ(Entries(), (QStringList{"东门", "西门"}));
}

// Save is enabled only while the editor differs from the selected station. A rename saves without
// any message, after which the editor matches again.
TEST_F(StationPanelTest, SaveRenamesTheEntryAndCleansTheEditor) {
    StoreStation("东门", 0, 1);
    StartWindow();
    auto* save = Find<QPushButton>("btnModifyStation");
    EXPECT_FALSE(save->isEnabled());
    Find<QLineEdit>("edtName")->setText("北门");
    EXPECT_TRUE(save->isEnabled());
    Click("btnModifyStation");
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{});
    EXPECT_EQ(Entries(), QStringList{"北门"});
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(CurrentStation()->Name(), "北门");
}

// After a delete, the entry that moved into the removed row becomes current; when the last row
// went, the new last row becomes current.
TEST_F(StationPanelTest, DeleteSelectsTheSameRowOrTheLastOne) {
    StoreStation("a1", 0, 1);
    StoreStation("a2", 0, 2);
    StoreStation("a3", 0, 3);
    StartWindow();
    List()->setCurrentRow(1);
    Click("btnDeleteStation");
    EXPECT_EQ(Dialogs.Questions.back(), "确认删除该控制柜?");
    EXPECT_EQ(Entries(), (QStringList{"a1", "a3"}));
    // a3 moved up into row 1.
    EXPECT_EQ(List()->currentItem()->text(), "a3");

    Click("btnDeleteStation");
    EXPECT_EQ(Entries(), QStringList{"a1"});
    // Row 1 no longer exists, so the remaining last row, a1, is taken and its station is loaded.
    EXPECT_EQ(List()->currentItem()->text(), "a1");
    EXPECT_EQ(CurrentStation()->Name(), "a1");

    // Answering no to the question leaves the last entry in place.
    Dialogs.ConfirmAnswer = false;
    Click("btnDeleteStation");
    EXPECT_EQ(Entries(), QStringList{"a1"});
}

// With no station the guard refuses with a message; with a stored one it passes silently. An
// unsaved edit that fails the editor's checks is refused and the store is left as it was, while a
// valid one is written to the store before the guard passes.
TEST_F(StationPanelTest, GuardInRemoteModeNeedsASavedValidStation) {
    StartWindow();
    EXPECT_FALSE(Window->CheckReadyToSend());
    EXPECT_EQ(LastMessage(), "请先添加一个控制柜.");

    // The window is restarted so that it starts with the station stored in between.
    StopWindow();
    StoreStation("东门", 0, 1);
    StartWindow();
    EXPECT_TRUE(Window->CheckReadyToSend());
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{});

    // An unsaved edit that does not pass the checks: nothing goes out.
    Find<QLineEdit>("edtStationRtuAddress")->setText("300");
    EXPECT_FALSE(Window->CheckReadyToSend());
    EXPECT_EQ(LastMessage(), "RTU的地址码应在1到254之间.");
    TStoredStation stored;
    ASSERT_TRUE(LocalStore()->ReadStation(1, stored));
    // The stored station still has its first address, 1.
    EXPECT_EQ(stored.RtuAddress, 1);

    // A valid one is saved first.
    Find<QLineEdit>("edtStationRtuAddress")->setText("8");
    EXPECT_TRUE(Window->CheckReadyToSend());
    ASSERT_TRUE(LocalStore()->ReadStation(1, stored));
    EXPECT_EQ(stored.RtuAddress, 8);
}

// In direct mode the guard checks the address typed in edtRtuAddress first, and only a valid one
// leads to the port prompt. The address is taken even when the prompt gives no settings: " 012 "
// becomes 12, and the current station is named after it.
TEST_F(StationPanelTest, GuardInDirectModeTakesTheTypedAddress) {
    bool portAsked = false;
    // Answers the port settings prompt: it records that it was asked, checks the port name offered
    // and returns no settings.
    Prompts.PortSettings = [&](const TPortSettings& settings) {
        portAsked = true;
        EXPECT_EQ(settings.PortName, "COM1:");
        return std::optional<TPortSettings>();
    };
    StartWindow();
    // Index 0 of cmbControlMode selects the direct mode this test drives.
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(0);
    auto* address = Find<QLineEdit>("edtRtuAddress");
    const struct {
        const char* typed;
        const char* message;
    } wrong[] = {{"0", "RTU的地址码应在1到254之间."},
                 {"255", "RTU的地址码应在1到254之间."},
                 {"abc", "\"abc\" 不是有效的整数."}};
    for (const auto& c : wrong) {
        address->setText(c.typed);
        EXPECT_FALSE(Window->CheckReadyToSend());
        EXPECT_EQ(LastMessage(), c.message) << c.typed;
        // A refused address never gets as far as the port prompt.
        EXPECT_FALSE(portAsked);
    }
    address->setText(" 012 ");
    Dialogs.Messages.clear();
    // The port dialog is cancelled: the guard fails, but the address is taken.
    EXPECT_FALSE(Window->CheckReadyToSend());
    EXPECT_TRUE(portAsked);
    EXPECT_EQ(address->text(), "12");
    EXPECT_EQ(CurrentStation()->RtuAddress(1), 12);
    EXPECT_EQ(CurrentStation()->Name(), "Rtu(12)");
}

// A WM_STATION_MARK carries a station's key and a flag: 0 appends "*" to its entry, and 1 makes it
// "**".
TEST_F(StationPanelTest, StationMarksShowSentAndAnswered) {
    const int east = StoreStation("东门", 0, 1);
    StoreStation("西门", 0, 2);
    StartWindow();
    // Posted messages change nothing until ProcessPendingEvents delivers them.
    PostMessage(WM_STATION_MARK, east, 0);
    ProcessPendingEvents();
    EXPECT_EQ(Entries(), (QStringList{"东门*", "西门"}));
    PostMessage(WM_STATION_MARK, east, 1);
    // 99 is no stored station's key, so it leaves the list unchanged.
    PostMessage(WM_STATION_MARK, 99, 1);
    ProcessPendingEvents();
    EXPECT_EQ(Entries(), (QStringList{"东门**", "西门"}));
}

// Registrations mark their entries a moment later, together; a mark of a command sent or
// answered meanwhile is the newer one and stays.
TEST_F(StationPanelTest, RegistrationMarksComeTogetherAndLeaveNewerMarks) {
    const int east = StoreStation("东门", 0, 1);
    const int west = StoreStation("西门", 0, 2);
    const int north = StoreStation("北门", 0, 3);
    StartWindow();
    // 北门 is answered first, so its entry shows "**" before it registers.
    PostMessage(WM_STATION_MARK, north, 1);
    ProcessPendingEvents();
    // These calls change nothing at once; tmrStationMarks applies them later, all together.
    Window->StationRegistered(east);
    Window->StationRegistered(west);
    Window->StationRegistered(north);  // registered again after an answer: back to "*"
    // West's answer comes after its registration was queued, so it is the newer mark and its "**"
    // stays.
    PostMessage(WM_STATION_MARK, west, 1);
    ProcessPendingEvents();
    const QTimer* marks = Find<QTimer>("tmrStationMarks");
    // The timer stops once the queued registrations are applied. The list is in pinyin order: 北门,
    // 东门, 西门.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !marks->isActive(); }, 60000));
    EXPECT_EQ(Entries(), (QStringList{"北门*", "东门*", "西门**"}));
}

// A burst of terminals registering over the window's UDP server, each from its own socket:
// every entry gets its mark and every registration its panel line, in the order they came.
TEST_F(StationPanelTest, EveryTerminalOfABurstIsMarkedAndReportedInOrder) {
    constexpr int kTerminals = 60;
    const auto deviceId = [](int k) { return std::to_string(13800000000 + k); };
    // Bytes that begin each registration datagram, which is then followed by the device ID and
    // seven zeros.
    const std::string header("\x7B\x01\x00\x16", 4);
    // Station k gets address k and device ID 13800000000 + k, so the k-th datagram belongs to 站k.
    for (int k = 1; k <= kTerminals; ++k)
        StoreStation("站" + std::to_string(k), kLinkGprs, k, deviceId(k));
    StartWindow();
    ASSERT_TRUE(UdpServerActive());
    std::vector<std::unique_ptr<UdpSocket>> terminals;
    QStringList expectedLines;
    for (int k = 1; k <= kTerminals; ++k) {
        terminals.push_back(std::make_unique<UdpSocket>());
        // Port 0 lets the system pick a free port, so each terminal sends from a port of its own.
        terminals.back()->Open(0);
        ASSERT_TRUE(terminals.back()->SendTo("127.0.0.1", UdpServerPort(),
                                             header + deviceId(k) + "0000000"));
        // Panel lines are expected in send order, one for each terminal.
        expectedLines << QString("控制点站%1注册成功.").arg(k);
    }
    const auto marked = [&] {
        // True only when every entry ends with "*".
        for (int row = 0; row < List()->count(); ++row)
            if (!List()->item(row)->text().endsWith("*")) return false;
        return true;
    };
    ASSERT_TRUE(ProcessEventsUntil(marked, 60000)) << Entries().join(" ").toStdString();
    // Registrations alone never make a "**" mark.
    for (int row = 0; row < List()->count(); ++row)
        EXPECT_FALSE(List()->item(row)->text().endsWith("**")) << row;
    // tmrMessages holds panel lines back; once it stops, every pending line has been written.
    const QTimer* waiting = Find<QTimer>("tmrMessages");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !waiting->isActive(); }, 60000));
    // The panel holds exactly these lines in this order, and nothing more.
    EXPECT_EQ(Find<TMessagePanel>("memMessages")->toPlainText().split("\n"), expectedLines);
}

// Pinyin order puts 北 (bei) before 东 (dong) before 西 (xi). The route of key 1, written into the
// store before the start, is cleared when the window starts.
TEST_F(StationPanelTest, ListIsInPinyinOrderAndForgetsTheRegisteredRoutes) {
    StoreStation("西门", 0, 1);
    StoreStation("东门", 0, 2);
    StoreStation("北门", 0, 3);
    // TIDataTest opens the store in the fixture's directory, apart from the window.
    TIDataTest(Dir.Path()).SetIpRoute(1, "10.0.0.1", 6000);
    StartWindow();
    EXPECT_EQ(Entries(), (QStringList{"北门", "东门", "西门"}));
    TStoredStation stored;
    ASSERT_TRUE(LocalStore()->ReadStation(1, stored));
    EXPECT_EQ(stored.IpAddress, "");
    EXPECT_EQ(stored.IpPort, 0);
}

// Among many cabinets the filter finds them by name, device ID, whole address or group; the
// counts below tell registered of all and how many the filter found.
TEST_F(StationPanelTest, FilterFindsStationsByNameDeviceIdAddressAndGroup) {
    // Stations are written straight into the store so that each carries a group.
    TIDataTest store(Dir.Path());
    const struct {
        const char* Name;
        int Address;
        const char* Id;
        const char* Group;
    } stored[] = {{"东门", 1, "13800000001", "城东"},
                  {"西门", 1, "13800000002", "城西"},
                  {"北门", 10, "13900000003", "城东"},
                  {"南门", 12, "13800000004", ""}};
    for (const auto& s : stored) {
        TStoredStation station;
        station.Name = s.Name;
        station.LinkKind = kLinkGprs;
        station.RtuAddress = s.Address;
        station.PhoneNumber = s.Id;
        station.Group = s.Group;
        ASSERT_GT(store.AddStation(station), 0) << s.Name;
    }
    StartWindow();
    auto* filter = Find<QLineEdit>("edtStationFilter");
    const auto shown = [&] {
        QStringList texts;
        for (int row = 0; row < List()->count(); ++row)
            if (!List()->item(row)->isHidden()) texts << List()->item(row)->text();
        return texts;
    };
    const struct {
        const char* Text;
        QStringList Shown;
    } cases[] = {
        {"", {"北门", "东门", "南门", "西门"}},
        {"东", {"北门", "东门"}},  // 北门 by its group 城东
        {"城东", {"北门", "东门"}},
        {"139", {"北门"}},
        {" 12 ", {"南门"}},
        {"2", {"西门"}},  // an address is matched whole: not 南门 of address 12
        {"无此站", {}},
    };
    // Names, groups and device IDs match by part, so "东" finds 北门 by its group and "2" finds 西门 by
    // its ID, which ends in 2. The filter is trimmed, so " 12 " finds 南门 by its whole address.
    // Shown entries stay in pinyin order, with 南 (nan) between 东 and 西.
    for (const auto& c : cases) {
        filter->setText(c.Text);
        EXPECT_EQ(shown(), c.Shown) << c.Text;
    }
    filter->setText("城东");
    // 0 of 4 stations registered, 2 found; the found part shows only while the filter holds text,
    // as the count after clearing shows.
    EXPECT_EQ(Find<QLabel>("lblStationCount")->text(), "已注册 0 / 共 4, 筛选出 2");
    // A station added while the filter is in use is shown only when it matches.
    Edit("新柜", "5", "13800000009", kLinkGprs);
    Find<QLineEdit>("edtStationGroup")->setText("城东");
    Click("btnAddStation");
    EXPECT_EQ(shown(), (QStringList{"北门", "东门", "新柜"}));
    Edit("外站", "6", "13800000010", kLinkGprs);
    Find<QLineEdit>("edtStationGroup")->setText("城外");
    Click("btnAddStation");
    // 外站 is added but stays hidden, since its group 城外 does not contain 城东.
    EXPECT_EQ(shown(), (QStringList{"北门", "东门", "新柜"}));

    filter->clear();
    // Key 1 is 东门 and key 3 is 北门, in the order they were added. A mark of either kind counts as
    // registered, giving 2 of the 6.
    PostMessage(WM_STATION_MARK, 1, 1);
    PostMessage(WM_STATION_MARK, 3, 0);
    // Polled until the label shows the new count, for up to a minute.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return Find<QLabel>("lblStationCount")->text() == "已注册 2 / 共 6"; }, 60000))
        << Find<QLabel>("lblStationCount")->text().toStdString();
}

// The group is trimmed like the other fields and enables Save as any change does. The store keeps
// it, and the filter matches it by part of its text.
TEST_F(StationPanelTest, GroupIsEditedWithTheStationAndKeptByTheStore) {
    StoreStation("东门", kLinkGprs, 1, "13800000001");
    StartWindow();
    auto* group = Find<QLineEdit>("edtStationGroup");
    EXPECT_EQ(group->text(), "");
    group->setText(" 一环路 ");
    EXPECT_TRUE(Find<QPushButton>("btnModifyStation")->isEnabled());
    Click("btnModifyStation");
    TStoredStation stored;
    ASSERT_TRUE(LocalStore()->ReadStation(1, stored));
    EXPECT_EQ(stored.Group, "一环路");
    EXPECT_EQ(group->text(), "一环路");
    Find<QLineEdit>("edtStationFilter")->setText("环路");
    EXPECT_FALSE(List()->item(0)->isHidden());
}

// A city goes out and comes back as CSV through the window; a file with one bad line adds
// nothing and names the line; the import keeps the routes of the terminals registered.
TEST_F(StationPanelTest, StationListsGoOutAndComeInAsCsv) {
    StoreStation("东门", kLinkGprs, 1, "13800000001");
    StoreStation("西门", kLinkGprs, 1, "13800000002");
    StartWindow();
    // The route is set after the start, since the start clears stored routes.
    ASSERT_TRUE(LocalStore()->SetIpRoute(1, "10.0.0.1", 6000));
    const std::string out = Dir.Path() + "/out.csv";
    Dialogs.SaveFileAnswer = out;
    Click("btnExportStations");
    const std::string exported = Dir.Read("out.csv");
    // The export starts with a UTF-8 byte order mark and ends each line with CRLF. The loops and
    // group fields are left empty when unset.
    EXPECT_EQ(exported,
              "\xEF\xBB\xBF名称,地址码,设备ID,通讯设备,单灯回路,分组\r\n"
              "东门,1,13800000001,GPRS网络,,\r\n"
              "西门,1,13800000002,GPRS网络,,\r\n");

    Dir.Write("bad.csv", "名称,地址码,设备ID,通讯设备,单灯回路\r\n"
                         "南门,2,13800000003,GPRS网络,1 2\r\n"
                         "北门,300,13800000004,GPRS网络,\r\n");
    Dialogs.OpenFileAnswer = Dir.Path() + "/bad.csv";
    Click("btnImportStations");
    EXPECT_EQ(LastMessage().rfind("文件中有1处错误, 没有导入任何控制柜.\n第3行: ", 0), 0u)
        << LastMessage();
    EXPECT_EQ(Entries(), (QStringList{"东门", "西门"}));

    Dir.Write("good.csv", "名称,地址码,设备ID,通讯设备,单灯回路,分组\r\n"
                          "南门,2,13800000003,GPRS网络,1 2,城南\r\n");
    Dialogs.OpenFileAnswer = Dir.Path() + "/good.csv";
    Click("btnImportStations");
    // 南门 sorts between 东 and 西.
    EXPECT_EQ(Entries(), (QStringList{"东门*", "南门", "西门"}));  // its terminal was heard
    TStoredStation stored;
    // 南门 got key 3, after the two stored stations.
    ASSERT_TRUE(LocalStore()->ReadStation(3, stored));
    EXPECT_EQ(stored.Group, "城南");
    // Loops "1 2" give the mask 3: loop 1 adds 1 and loop 2 adds 2.
    EXPECT_EQ(stored.LoopsMask, 3);
    ASSERT_TRUE(LocalStore()->ReadStation(1, stored));
    EXPECT_EQ(stored.IpAddress, "10.0.0.1");

    // Deleting one station leaves the others reachable too.
    List()->setCurrentRow(1);
    // Row 1 is 南门.
    Click("btnDeleteStation");
    ASSERT_TRUE(LocalStore()->ReadStation(1, stored));
    EXPECT_EQ(stored.IpAddress, "10.0.0.1");
}

// Importing or deleting stations keeps the routes and so the marks and the count: the
// terminals heard in this run stay heard, and the count goes on from there as more register.
TEST_F(StationPanelTest, ImportAndDeleteKeepTheMarksAndTheCount) {
    const auto deviceId = [](int k) { return std::to_string(13800000000 + k); };
    for (int k = 1; k <= 3; ++k) StoreStation("站" + std::to_string(k), kLinkGprs, k, deviceId(k));
    StartWindow();
    ASSERT_TRUE(UdpServerActive());
    std::vector<std::unique_ptr<UdpSocket>> terminals;
    // Each registration comes from a new socket and uses the same datagram layout as the burst
    // test.
    const auto registerTerminal = [&](int k) {
        terminals.push_back(std::make_unique<UdpSocket>());
        terminals.back()->Open(0);
        ASSERT_TRUE(terminals.back()->SendTo("127.0.0.1", UdpServerPort(),
                                             std::string("\x7B\x01\x00\x16", 4) + deviceId(k) +
                                                 "0000000"));
    };
    const auto counts = [&] { return Find<QLabel>("lblStationCount")->text(); };
    // Polls the count label until it shows text, for up to a minute.
    const auto countsShow = [&](const QString& text) {
        return ProcessEventsUntil([&] { return counts() == text; }, 60000);
    };
    registerTerminal(1);
    registerTerminal(2);
    // Registrations update the count later, so the test waits for it.
    ASSERT_TRUE(countsShow("已注册 2 / 共 3")) << counts().toStdString();
    // Station 2 is marked answered both in the window and in the store; the list rebuilt by the
    // import shows its "**".
    PostMessage(WM_STATION_MARK, 2, 1);
    ASSERT_TRUE(LocalStore()->SetAnswered(2, true));
    ProcessPendingEvents();

    Dir.Write("more.csv", "名称,地址码,设备ID,通讯设备,单灯回路,分组\r\n"
                          "站4,4,13800000004,GPRS网络,,\r\n");
    Dialogs.OpenFileAnswer = Dir.Path() + "/more.csv";
    Click("btnImportStations");
    // The imported 站4 has no mark, and the others keep theirs.
    EXPECT_EQ(Entries(), (QStringList{"站1*", "站2**", "站3", "站4"}));
    EXPECT_EQ(counts(), "已注册 2 / 共 4");

    List()->setCurrentRow(2);  // 站3
    Click("btnDeleteStation");
    EXPECT_EQ(Entries(), (QStringList{"站1*", "站2**", "站4"}));
    // Deleting an unregistered station lowers only the total.
    EXPECT_EQ(counts(), "已注册 2 / 共 3");

    registerTerminal(4);
    // The count goes on from the two terminals heard earlier, reaching 3 of the 3 stations left.
    EXPECT_TRUE(countsShow("已注册 3 / 共 3")) << counts().toStdString();
}

// The counts have a place of their own: however their text grows (a filter's count added,
// more terminals registered) the editor's buttons beside them stay where they are.
TEST_F(StationPanelTest, TheButtonsBesideTheCountsStayInPlace) {
    for (int k = 1; k <= 12; ++k)
        StoreStation("站" + std::to_string(k), kLinkGprs, k, std::to_string(13800000000 + k));
    StartWindow();
    auto* filter = Find<QLineEdit>("edtStationFilter");
    // Pending events are processed first, so the layout is settled before the button's top-left
    // corner is mapped into window coordinates.
    const auto place = [&] {
        ProcessPendingEvents();
        return Find<QPushButton>("btnAddStation")->mapTo(Window.get(), QPoint());
    };
    const QPoint before = place();
    // Each text gives the label a different found count, the last one none.
    for (const char* text : {"站1", "站", "无此站"}) {
        filter->setText(text);
        EXPECT_EQ(place(), before) << text << " "
                                   << Find<QLabel>("lblStationCount")->text().toStdString();
    }
    filter->clear();
    // Marking all twelve makes the registered count two digits long.
    for (int k = 1; k <= 12; ++k) PostMessage(WM_STATION_MARK, k, 1);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return Find<QLabel>("lblStationCount")->text() == "已注册 12 / 共 12"; }, 60000));
    EXPECT_EQ(place(), before);
}

}  // namespace
