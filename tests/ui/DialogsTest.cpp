// The region, place, port, prompt and yes/no dialogs.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "app/SystemInit.h"
#include "support/RecordingDialogs.h"
#include "support/TempDir.h"
#include "base/Paths.h"
#include "ui/udlgSure.h"
#include "ui/ufrmChooseLongLat.h"
#include "ui/ufrmGetString.h"
#include "ui/ufrmInputLongitude.h"
#include "ui/ufrmPortSetting.h"

namespace {

// Looks up a widget of the form by object name. A missing one is recorded as a non-fatal failure
// naming it, and null is returned.
template <class T>
T* Child(QWidget& form, const char* name) {
    T* widget = form.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The dialogs run their checks in the OK button's handler, so pressing it is how each test submits
// a form.
void ClickOk(QWidget& form) {
    Child<QPushButton>(form, "btnOk")->click();
}

// Fields in the order longitude, latitude, zone hours, sunset correction, sunrise correction, as
// the test at 97 shows. Zone 8 opens the dialog with "GMT+08:00" selected.
const TRegion kKunming{102.7, 25.04, 8, 0, 0};

class RegionDialogTest : public testing::Test {
protected:
    // Fills the fields and presses OK; the message shown, empty when the dialog accepted.
    std::string Submit(const char* longitude, const char* latitude, const char* zone = "GMT+08:00",
                       const char* sunset = "0", const char* sunrise = "0") {
        // The fixture's recorder is reused across every row of a table test. Clearing both logs
        // makes the returned message belong to this submission alone.
        Dialogs.Messages.clear();
        Dialogs.Questions.clear();
        // A fresh form per call, so no text typed for an earlier row is left behind.
        TfrmInputLongitude form(kKunming);
        Child<QLineEdit>(form, "edtLongitude")->setText(longitude);
        Child<QLineEdit>(form, "edtLatitude")->setText(latitude);
        auto* zones = Child<QComboBox>(form, "cmbTimeZone");
        // An unknown zone text makes findText return -1, which clears the selection. OK then asks
        // for a zone, as the test at 114 shows.
        zones->setCurrentIndex(zones->findText(zone));
        Child<QLineEdit>(form, "edtAdjustSunSet")->setText(sunset);
        Child<QLineEdit>(form, "edtAdjustSunrise")->setText(sunrise);
        ClickOk(form);
        // Accepted is only written on acceptance. A refused or declined submit keeps the earlier
        // value, which is why the test at 90 resets it first.
        if (form.result() == QDialog::Accepted) Accepted = form.Region();
        // Only the last message is returned, so each row expects at most one.
        return Dialogs.Messages.empty() ? std::string() : Dialogs.Messages.back();
    }
    RecordingDialogs Dialogs;
    TRegion Accepted;
};

// Each bound is tried on both sides. Longitude 180 passes and 180.01 fails, latitude 60 passes and
// 60.1 fails, and corrections of ±127 pass while 128, -128 and the fraction 1.5 fail. Text that is
// not a number gets the range message.
TEST_F(RegionDialogTest, ChecksPlaceAndCorrectionsAtTheirBounds) {
    const struct {
        const char *longitude, *latitude, *sunset, *sunrise, *message;
    } cases[] = {
        {"180", "30", "0", "0", ""},
        {"180.01", "30", "0", "0", "经度数值应在-180至180之间."},
        {"-180.5", "30", "0", "0", "经度数值应在-180至180之间."},
        {"东经", "30", "0", "0", "经度数值应在-180至180之间."},
        {"100", "60", "0", "0", ""},
        {"100", "-0.5", "0", "0", "纬度数值应当在0至60之间."},
        {"100", "60.1", "0", "0", "纬度数值应当在0至60之间."},
        {"100", "30", "-127", "127", ""},
        {"100", "30", "128", "0", "日落时刻的校正值应当在-127至127之间."},
        {"100", "30", "0", "-128", "日出时刻的校正值应当在-127至127之间."},
        {"100", "30", "0", "1.5", "日出时刻的校正值应当在-127至127之间."},
    };
    // Some rows, such as longitude 180 with GMT+08:00, may raise the far-zone question. Answering
    // yes keeps it from hiding whether the ranges themselves pass.
    Dialogs.ConfirmAnswer = true;
    for (const auto& c : cases) {
        EXPECT_EQ(Submit(c.longitude, c.latitude, "GMT+08:00", c.sunset, c.sunrise), c.message)
            << c.longitude << " " << c.latitude << " " << c.sunset << " " << c.sunrise;
    }
}

// 102.7 with GMT+08:00 raises no question. Longitude 0 with the same zone is questioned, and "否"
// leaves the dialog unaccepted.
TEST_F(RegionDialogTest, AZoneFarFromThePlaceIsQuestioned) {
    Dialogs.ConfirmAnswer = false;
    EXPECT_EQ(Submit("102.7", "25.04"), "");
    EXPECT_TRUE(Dialogs.Questions.empty());
    EXPECT_EQ(Accepted, (TRegion{102.7, 25.04, 8, 0, 0}));

    Accepted = {};
    EXPECT_EQ(Submit("0", "25.04"), "");
    EXPECT_EQ(Dialogs.Questions, std::vector<std::string>{"您选择的时区与您所在的位置距离较远, 您确认吗?"});
    EXPECT_EQ(Accepted, TRegion{});  // "否" keeps the dialog open

    Dialogs.ConfirmAnswer = true;
    EXPECT_EQ(Submit("0", "25.04", "GMT+08:00", "5", "-3"), "");
    EXPECT_EQ(Accepted, (TRegion{0, 25.04, 8, 5, -3}));
}

// Half-hour steps from -12:00 to +14:00 give 26 × 2 + 1 = 53 items. Index 24 is -12 + 24 × 0.5 =
// GMT+00:00. The longitude is shown with two decimals.
TEST_F(RegionDialogTest, ZoneListHasFiftyThreeHalfHourSteps) {
    TfrmInputLongitude form(kKunming);
    auto* zones = Child<QComboBox>(form, "cmbTimeZone");
    ASSERT_EQ(zones->count(), 53);
    EXPECT_EQ(zones->itemText(0), "GMT-12:00");
    EXPECT_EQ(zones->itemText(1), "GMT-11:30");
    EXPECT_EQ(zones->itemText(24), "GMT+00:00");
    EXPECT_EQ(zones->itemText(52), "GMT+14:00");
    EXPECT_EQ(zones->currentText(), "GMT+08:00");
    EXPECT_EQ(Child<QLabel>(form, "lblLongitude")->text(), "经度(-180 -- 180):");
    EXPECT_EQ(Child<QLabel>(form, "lblLatitude")->text(), "纬度(0 -- 60):");
    EXPECT_EQ(Child<QLineEdit>(form, "edtLongitude")->text(), "102.70");
}

// 8.25 hours is no half-hour step, so no item matches and the list opens with no selection.
TEST_F(RegionDialogTest, AZoneOffTheListOpensWithNoneAndOkAsksForOne) {
    TfrmInputLongitude form(TRegion{102.7, 25.04, 8.25, 0, 0});
    EXPECT_EQ(Child<QComboBox>(form, "cmbTimeZone")->currentIndex(), -1);
    ClickOk(form);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"请选择你所在的时区."});
    EXPECT_NE(form.result(), QDialog::Accepted);
}

// The chooser stub stands in for the place dialog. Its 116.418757 is shown as 116.42, and the zone
// becomes GMT+08:00. The sunset correction is reset to 0 while the sunrise correction 9 is kept.
TEST_F(RegionDialogTest, BrowseTakesThePlaceWithChinaTime) {
    TfrmInputLongitude form(TRegion{10, 50, -3, 7, 9});
    form.SetPlaceChooser([] { return std::optional<std::pair<double, double>>({116.418757, 39.9}); });
    Child<QPushButton>(form, "btnBrowse")->click();
    EXPECT_EQ(Child<QLineEdit>(form, "edtLongitude")->text(), "116.42");
    EXPECT_EQ(Child<QLineEdit>(form, "edtLatitude")->text(), "39.90");
    EXPECT_EQ(Child<QComboBox>(form, "cmbTimeZone")->currentText(), "GMT+08:00");
    EXPECT_EQ(Child<QLineEdit>(form, "edtAdjustSunSet")->text(), "0");
    EXPECT_EQ(Child<QLineEdit>(form, "edtAdjustSunrise")->text(), "9");
}

class PlaceDialogTest : public testing::Test {
protected:
    // Dir is declared before Folder, so it exists when Folder takes its path. The list is written
    // before InitSystem, and DoneSystem in the destructor pairs with it.
    PlaceDialogTest() : Folder(Dir.Path()) {
        // The fourth entry has an empty region and non-numeric coordinates. The test at 156
        // expects it as a third group whose place reads " 0.00 0.00".
        Dir.Write("LongLat.Ini",
                  "[Items]\r\n1=1,Yunnan,Kunming,102.70,25.04\r\n2=2,Yunnan,Dali,100.23,25.59\r\n"
                  "3=3,Beijing,Beijing,116.42,39.92\r\n4=4,,,x,y\r\n");
        InitSystem();
    }
    ~PlaceDialogTest() override { DoneSystem(); }

    TempDir Dir;
    TScopedProgramFolder Folder;
    RecordingDialogs Dialogs;
};

TEST_F(PlaceDialogTest, TreeGroupsPlacesUnderTheirRegions) {
    TfrmChooseLongLat form;
    ASSERT_TRUE(form.LoadPlaces());
    auto* tree = Child<QTreeWidget>(form, "tvLongLat");
    // Three groups: Yunnan, Beijing and the empty region, in the order first seen.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Yunnan");
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), "Dali 100.23 25.59");
    EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(0), " 0.00 0.00");
}

TEST_F(PlaceDialogTest, OkWantsAPlaceAndReturnsItsValues) {
    TfrmChooseLongLat form;
    ASSERT_TRUE(form.LoadPlaces());
    auto* tree = Child<QTreeWidget>(form, "tvLongLat");
    // OK with nothing selected shows no message. A group node gets "请选择一个子节点.", and only a place
    // node is accepted.
    ClickOk(form);
    EXPECT_TRUE(Dialogs.Messages.empty());
    tree->setCurrentItem(tree->topLevelItem(0));
    ClickOk(form);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"请选择一个子节点."});
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ClickOk(form);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Place(), std::make_pair(102.70, 25.04));
}

TEST_F(PlaceDialogTest, ShippedPlaceListReadsAsOneRegionPerProvince) {
    // The shipped list is copied over the small one. Its 34 groups and more than 330 places show
    // that a group is a province.
    WriteWholeFile(Dir.File("LongLat.Ini"), ReadWholeFile(RTU_SHIPPED_PLACES));
    TfrmChooseLongLat form;
    ASSERT_TRUE(form.LoadPlaces());
    auto* tree = Child<QTreeWidget>(form, "tvLongLat");
    EXPECT_EQ(tree->topLevelItemCount(), 34);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "北京市");
    int places = 0;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) places += tree->topLevelItem(k)->childCount();
    EXPECT_GT(places, 330);
}

// With the data folder's list removed, the one in the executable folder is read. With both gone,
// LoadPlaces fails, says where the list belongs and leaves the tree empty.
TEST_F(PlaceDialogTest, AListBesideTheProgramServesADataFolderWithoutOneAndNoneIsSaid) {
    TempDir program;
    program.Write("LongLat.Ini", "[Items]\r\n1=1,Yunnan,Kunming,102.70,25.04\r\n");
    std::remove(Dir.File("LongLat.Ini").c_str());
    TProgramPaths paths = PathsInFolder(Dir.Path(), "rtu-utility");
    paths.ExecutableFolder = program.Path();
    SetPaths(paths);
    // InitSystem runs after SetPaths, and again after each removal, before a form loads the list.
    InitSystem();
    {
        TfrmChooseLongLat form;
        ASSERT_TRUE(form.LoadPlaces());
        EXPECT_EQ(Child<QTreeWidget>(form, "tvLongLat")->topLevelItemCount(), 1);
    }
    std::remove(program.File("LongLat.Ini").c_str());
    InitSystem();
    TfrmChooseLongLat form;
    EXPECT_FALSE(form.LoadPlaces());
    EXPECT_EQ(Dialogs.Messages,
              std::vector<std::string>{"找不到地区列表 LongLat.Ini, 请把它放到数据目录中."});
    EXPECT_EQ(Child<QTreeWidget>(form, "tvLongLat")->topLevelItemCount(), 0);
}

class PortDialogTest : public testing::Test {
protected:
    RecordingDialogs Dialogs;
};

TEST_F(PortDialogTest, ListsCarryTheirValuesAndAnUnknownRateSelectsTheFirst) {
    // Fields are port name, baud rate, byte size, stop-bit index and parity index. 56000 shows as
    // "56k", stop index 1 as "1.5" and parity 2 as "EVEN".
    TfrmPortSetting form(TPortSettings{"/dev/ttyUSB0", 56000, 7, 1, 2});
    auto* rates = Child<QComboBox>(form, "cmbBaudRate");
    ASSERT_EQ(rates->count(), 14);
    EXPECT_EQ(rates->currentText(), "56k");
    EXPECT_EQ(Child<QComboBox>(form, "cmbStopBits")->currentText(), "1.5");
    EXPECT_EQ(Child<QComboBox>(form, "cmbParity")->currentText(), "EVEN");
    EXPECT_EQ(form.Settings(), (TPortSettings{"/dev/ttyUSB0", 56000, 7, 1, 2}));

    rates->setCurrentIndex(rates->findText("256k"));
    // Parity is read back as the list index: item 4 gives 4.
    Child<QComboBox>(form, "cmbParity")->setCurrentIndex(4);
    EXPECT_EQ(form.Settings().BaudRate, 256000);
    EXPECT_EQ(form.Settings().Parity, 4);

    // Values found in no list select each list's first item: 300, 5, 1 and NO.
    TfrmPortSetting unknown(TPortSettings{"COM1:", 1234, 9, 7, 9});
    EXPECT_EQ(Child<QComboBox>(unknown, "cmbBaudRate")->currentText(), "300");
    EXPECT_EQ(Child<QComboBox>(unknown, "cmbByteSize")->currentText(), "5");
    EXPECT_EQ(Child<QComboBox>(unknown, "cmbStopBits")->currentText(), "1");
    EXPECT_EQ(Child<QComboBox>(unknown, "cmbParity")->currentText(), "NO");
}

TEST_F(PortDialogTest, OkWantsAPortName) {
    TfrmPortSetting form(TPortSettings{"", 9600, 8, 0, 0});
    ClickOk(form);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"请输入端口名称."});
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The port name comes from the combo box's edit text, so a name that is not listed is still
    // taken.
    Child<QComboBox>(form, "cmbPortName")->setEditText("COM3:");
    ClickOk(form);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Settings().PortName, "COM3:");
}

TEST(GetStringTest, EmptyEntryIsRefusedUnlessAllowed) {
    RecordingDialogs dialogs;
    // The fourth field '*' gives password echo. The last field decides whether an empty entry is
    // accepted.
    TfrmGetString strict({"清除数据区", "需要输入口令", "", '*', false});
    EXPECT_EQ(Child<QLineEdit>(strict, "edtInput")->echoMode(), QLineEdit::Password);
    ClickOk(strict);
    EXPECT_EQ(dialogs.Messages, std::vector<std::string>{"不允许输入空值, 请再试一次."});
    EXPECT_NE(strict.result(), QDialog::Accepted);

    TfrmGetString lenient({"标题", "提示", "", 0, true});
    ClickOk(lenient);
    EXPECT_EQ(lenient.result(), QDialog::Accepted);
    EXPECT_EQ(lenient.Text(), "");
}

TEST(SureDialogTest, FirstButtonAnswersYesAndTheBoxFitsItsMessage) {
    const QString message = "此操作将初始化RTU参数(包括地址码), 确认吗? 这是一条相当长的消息, 用来撑宽对话框";
    TdlgSure box(message, "是", "否", "请确认");
    auto* label = Child<QLabel>(box, "lblMessage");
    auto* ok = Child<QPushButton>(box, "btnOk");
    auto* cancel = Child<QPushButton>(box, "btnCancel");
    // The box is sized from its label: height is the label plus 100, and the label sits at y 18.
    // The buttons sit 38 above the bottom, around the centre at -80 and +5.
    EXPECT_EQ(box.height(), label->height() + 100);
    EXPECT_GE(box.width(), label->width() + 64);
    EXPECT_EQ(label->y(), 18);
    EXPECT_EQ(ok->y(), box.height() - 38);
    EXPECT_EQ(ok->x(), box.width() / 2 - 80);
    EXPECT_EQ(cancel->x(), box.width() / 2 + 5);
    EXPECT_EQ(ok->text(), "是");

    // exec blocks in its own event loop. The zero-delay timer queues the click to run inside that
    // loop.
    QTimer::singleShot(0, ok, &QPushButton::click);
    EXPECT_TRUE(box.exec() == QDialog::Accepted);
    QTimer::singleShot(0, cancel, &QPushButton::click);
    EXPECT_FALSE(box.exec() == QDialog::Accepted);
}

}  // namespace
