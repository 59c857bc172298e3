// The pages "运行参数" and "控制器设置": what each write button hands to the controller for a
// filled-in page, the checks that stop a write, and the reply display. The window talks over
// a pseudo-terminal in direct-cable mode; the commands are caught where the session posts them,
// and the replies come from rtu-sim.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <functional>
#include <optional>

#include "SimWindowFixture.h"
#include "WindowFixture.h"
#include "app/SystemInit.h"
#include "comm/WindowMessages.h"
#include "platform/MainThread.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "stations/Station6Class.h"
#include "support/ControllerFrames.h"
#include "support/PtyPair.h"
#include "support/RecordingStore.h"

using testing_frames::Hex;
using testing_frames::HexOf;

namespace {

// Wednesday.
const TDateTime kNow = EncodeDateTime(2026, 3, 4, 17, 30, 45, 0);

// After SetUp the window is in direct-cable mode on the pseudo-terminal with address 1. From then
// on RecordingStore catches each posted command, so a click can be checked by what it posted.
class ParameterPagesTest : public WindowFixture {
public:
    // The check table's cases act on the fixture.
    using WindowFixture::Find;
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
    void Tick(const QString& name, bool on = true) {
        // Takes a QString because the loop check boxes' names are built with arg(); the name is
        // passed to Find as UTF-8.
        Find<QCheckBox>(name.toUtf8().constData())->setChecked(on);
    }
    // Index -1 leaves the combo with no choice, which the check table uses to leave a field empty.
    void Choose(const char* name, int index) { Find<QComboBox>(name)->setCurrentIndex(index); }
    void Type(const char* name, const QString& text) { Find<QLineEdit>(name)->setText(text); }

protected:
    void SetUp() override {
        ClearCurrentData();
        // The longitude, latitude, time zone and sun corrections set here are what the options
        // payload and the location labels show.
        WriteSettings(
            "ServerPort=0\r\nLongitude=116.4\r\nLatitude=39.9\r\nTimeZone=8\r\n"
            "AdjustSunSet=-5\r\nAdjustSunRise=10\r\n");
        const std::string path = Pty.SlavePath();
        // The port prompt keeps the preset and only replaces the port name with the
        // pseudo-terminal's slave, so the session opens the test's own line.
        Prompts.PortSettings = [path](const TPortSettings& preset) {
            TPortSettings chosen = preset;
            chosen.PortName = path;
            return std::optional<TPortSettings>(chosen);
        };
        StartWindow();
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(TfrmTest::kControlDirect);
        Find<QLineEdit>("edtRtuAddress")->setText("1");
        // The window must be ready to send before the store is installed; otherwise clicks would
        // post nothing.
        ASSERT_TRUE(Window->CheckReadyToSend());
        // From here on the commands stop at the store instead of going out.
        Store.emplace();
    }
    void TearDown() override {
        // The store is dropped before clearing so the capture ends first; ClearCurrentData runs in
        // both SetUp and TearDown so each test starts and ends without data left from another.
        Store.reset();
        ClearCurrentData();
    }

    QString Text(const char* name) { return Find<QLineEdit>(name)->text(); }
    // isHidden reports the widget's own hidden flag, so it answers the same whether or not its
    // page is the current one.
    bool Shown(const char* name) { return !Find<QWidget>(name)->isHidden(); }

    // The data of the one command the last click posted, "" when none; the item must match.
    std::string SentData(int item) {
        // With zero or several tasks it returns a count text, such as "(0 tasks)", that no
        // expected payload equals. The comparison then fails showing the count.
        if (Store->Tasks.size() != 1) return "(" + std::to_string(Store->Tasks.size()) + " tasks)";
        const TPostedTask task = Store->Tasks.front();
        // The store is cleared so the next call sees only the next click's task.
        Store->Tasks.clear();
        EXPECT_EQ(task.Item, item);
        EXPECT_TRUE(task.IsWrite);
        // PayloadOf strips the frame down to its data, which is compared as spaced hex.
        return HexOf(CurrentRtu()->PayloadOf(task.FrameText));
    }

    // Both pages filled with valid values.
    void FillPages() {
        // Every value is chosen so that all checks pass and each byte of the expected payloads can
        // be traced back to a field.
        Choose("cmbPerformModeNew", 2);
        for (const char* day :
             {"cbMondayNew", "cbTuesdayNew", "cbWednesdayNew", "cbThursdayNew", "cbFridayNew"})
            Tick(day, false);
        Tick("cbSaturdayNew");
        Tick("cbSundayNew");
        Choose("cmbSomeDaysStdOnNew", 0);
        // The list is cleared first so it holds only the two days added here; they are entered out
        // of order and the list sorts them.
        Click("btnHolidaysListClearNew");
        for (const char* day : {"10-1", "1-5"}) {
            Type("edtHolidaysListNew", day);
            Click("btnHolidaysListAddNew");
        }

        Choose("cmbWarningModeNew", 1);
        for (int loop = 1; loop <= 16; ++loop) {
            // Loops 1-8 in use give 0x00FF, sent as "00 FF". Street lamps on 1-2 give "00 03".
            // Loops 1, 3 and 16 with current transformers set bits 0, 2 and 15, so 0x8005 goes out
            // as "80 05".
            Tick(QString("cbInUse%1New").arg(loop), loop <= 8);
            Tick(QString("cbIsStreetLamp%1New").arg(loop), loop <= 2);
            Tick(QString("cbInCur%1New").arg(loop), loop == 1 || loop == 3 || loop == 16);
        }
        Choose("cmbKeepLCUStatusFlagNew", 1);
        Choose("cmbStatusListFlagNew", 2);
        Choose("cmbLightMeterControlByteNew", 1);
        Type("edtLightMeterControlByteNew", "127");
        Type("edtCenterPhoneNumberNew", "13812345678");
        // A single digit is accepted and written back padded, "0A", as the end of the first test
        // checks.
        Type("edtCenterAddressNew", "A");
        Type("edtRouteAddressMapNew", "01 02 03");

        for (const char* kind : {"cbGuardLine", "cbOverVoltage", "cbLowVoltage"}) Tick(kind);
        for (const char* kind :
             {"cbSwitcherProblem", "cbBrokenLight", "cbLackOfPhase", "cbDoorIsOpened"})
            Tick(kind, false);
        Type("edtOverVoltageValue", "230");
        Type("edtLowVoltageValue", "150");
        Type("edtICurrentPValue", "35");
        Tick("cbAutoLogWarnings");
        Tick("cbAutoReportWarnings");
        Choose("cmbAutoReportWarningsType", 3);  // weekly
        Type("edtAutoReportWarningsTime", "7");
        Choose("cmbAutoReportWarningsTime", 3);  // 18 o'clock
        Find<QRadioButton>("rbRestartPowerAuto")->setChecked(true);
        Find<QRadioButton>("rbRestartPowerLoop6")->setChecked(true);
    }

    PtyPair Pty;
    std::optional<RecordingStore> Store;
};

TEST_F(ParameterPagesTest, EachWriteButtonSendsThePayloadOfTheFilledInPage) {
    FillPages();
    TStation6Test* station = CurrentStation();
    ASSERT_NE(station, nullptr);
    // Mode 2's mask appears as the second standard entry and mode 16's as the first custom entry.
    // Every other mode goes out as its number followed by four zero bytes.
    station->LampsMask().SetMask(2, Hex("11 22 33 44"));
    station->LampsMask().SetMask(16, Hex("AA BB CC DD"));
    // A header line and two commands; the write sends them joined as one byte string.
    Find<QPlainTextEdit>("memWattMeterCommand")->setPlainText("02 03\n01 02 03\n04 05 06");

    const std::string alarms = "33 E6 96 FF";  // log, cable, under, over; 230 V; 150 V; weekly
    std::string standard, custom;
    for (int k = 1; k <= 15; ++k) {
        // Each of the 15 modes is its number byte and four mask bytes, so k = 2 adds "02 11 22 33
        // 44 ". substr later cuts the trailing space.
        standard += HexOf(TBytes(1, char(k))) + (k == 2 ? " 11 22 33 44 " : " 00 00 00 00 ");
        custom += HexOf(TBytes(1, char(k))) + (k == 1 ? " AA BB CC DD " : " 00 00 00 00 ");
    }
    const struct {
        const char* button;
        int item;
        std::string data;
    } cases[] = {
        {"btnSendOptionsNew", 118,
         // order 3; weekend Saturday and Sunday; the clock with its weekday; 116.4°, 39.9°,
         // GMT+8; corrections -5 and +10; no adjustment; holidays 01-05 and 10-01.
         "03 60 20 26 03 04 17 30 45 03 2D 78 0F 96 00 50 FB 0A 00 00 00 00 00 01 05 10 01 00"},
        {"btnSendParametersNew", 119,
         // loops 1-8; single lamps on 1-2; repeat; 30 minutes; active alarms; 127 lux; the
         // alarm bytes; automatic restart on loop 6; the SIM number; centre 0A; three routes.
         "00 FF 00 03 01 1E 01 FF " + alarms +
             " 22 31 33 38 31 32 33 34 35 36 37 38 0A 03 01 02 03"},
        {"btnSendWarningParameters", 183, alarms},
        {"btnSendRestartPowerFlag", 184, "22"},
        {"btnSendCurrentInUse", 186, "80 05"},
        {"btnSendICurrentP", 187, "23"},
        {"btnSendFixedLampsModes", 68, standard.substr(0, standard.size() - 1)},
        {"btnSendCustomLampsModes", 69, custom.substr(0, custom.size() - 1)},
        {"btnSendWattMeterCommand", 170, "02 03 01 02 03 04 05 06"},
    };
    for (const auto& c : cases) {
        {
            // The clock is fixed only around the click, so the options payload carries 20 26 03 04
            // 17 30 45 followed by the weekday.
            TScopedManualClock clock(kNow);
            Click(c.button);
        }
        EXPECT_EQ(SentData(c.item), c.data) << c.button;
        // An empty last message means no check stopped the write.
        EXPECT_EQ(LastMessage(), "") << c.button;
    }
    // What the write put in the fields.
    EXPECT_EQ(Text("edtCenterAddressNew"), "0A");
    // After the write the route is shown without blanks.
    EXPECT_EQ(Text("edtRouteAddressMapNew"), "010203");
    EXPECT_EQ(Find<QLabel>("lblRtuLongitudeValueNew")->text(), "116.4");
    EXPECT_EQ(Find<QLabel>("lblRtuLatitudeValueNew")->text(), "39.9");
    // The options write also shows the location from the settings in the labels.
    EXPECT_EQ(Find<QLabel>("lblRtuTimeZoneValueNew")->text(), "GMT+08:00");
}

// Every read button of the pages asks for its own item and only reads; the items are the
// controller's numbers, not the program's names for them. ("btnReceiveThemesCRC" is disabled
// from the first show.)
TEST_F(ParameterPagesTest, EachReadButtonAsksForItsOwnItem) {
    const struct {
        const char* button;
        int item;
    } cases[] = {
        {"btnReceiveOptionsNew", 118},        {"btnReceiveWattMeterCommand", 170},
        {"btnReceiveFixedLampsModes", 68},    {"btnReceiveCustomLampsModes", 69},
        {"btnReceiveParametersNew", 119},     {"btnReceiveCurrentInUse", 186},
        {"btnReceiveWarningParameters", 183}, {"btnReceiveICurrentP", 187},
        {"btnReceiveRestartPowerFlag", 184},  {"btnReceiveGuardAddressTable", 73},
        {"btnReceiveLCUPhaseTableA", 72},     {"btnReceiveOkLampAddressTable", 80},
        {"btnReceiveGuardMessages", 117},     {"btnReceiveTimeOutLampAddressTable", 83},
        {"btnReceiveStartTime", 152},         {"btnReceiveCurrentThemeId", 70},
        {"btnReceiveVersionInfo", 144},       {"btnReceiveTimeStatusTable", 59},
        {"btnReceiveFixedTimer", 50},         {"btnReceiveCurrentTheme", 52},
        {"btnReceiveTempTimer", 51},          {"btnReadLCU", 71},
    };
    for (const auto& c : cases) {
        // Each read button posts exactly one task, with its own item and not a write, and shows no
        // message.
        Click(c.button);
        ASSERT_EQ(Store->Tasks.size(), 1u) << c.button;
        EXPECT_EQ(Store->Tasks.front().Item, c.item) << c.button;
        EXPECT_FALSE(Store->Tasks.front().IsWrite) << c.button;
        EXPECT_EQ(LastMessage(), "") << c.button;
        Store->Tasks.clear();
    }
}

// "提前" reveals the time editor. The five adjustment bytes from offset 18 of the options payload
// start with today's month and day, 03 04. Bits 4-6 of the third byte hold the kind, 4 for an
// earlier switch-on.
TEST_F(ParameterPagesTest, TheStandardSwitchOnAdjustmentIsValidFromToday) {
    FillPages();
    Choose("cmbSomeDaysStdOnNew", 2);  // "提前"
    EXPECT_TRUE(Shown("dtpSomeDaysStdOnNew"));
    Find<QTimeEdit>("dtpSomeDaysStdOnNew")->setTime(QTime(0, 30));
    {
        TScopedManualClock clock(kNow);
        Click("btnSendOptionsNew");
    }
    const TBytes data = Hex(SentData(118));
    ASSERT_GE(data.size(), 23u);
    // Offset 18 follows 18 bytes: the order, the weekend byte, seven clock bytes and nine bytes of
    // location and corrections. Without an adjustment these five bytes are zero.
    const TBytes adjustment = data.substr(18, 5);
    EXPECT_EQ(HexOf(adjustment.substr(0, 2)), "03 04");
    EXPECT_EQ((ByteAt(adjustment, 2) >> 4) & 7, 4) << "the kind of an earlier switch-on";
    Choose("cmbSomeDaysStdOnNew", 0);
    // Going back to index 0 hides the editor again.
    EXPECT_FALSE(Shown("dtpSomeDaysStdOnNew"));
}

TEST_F(ParameterPagesTest, AFailedCheckShowsItsMessageAndSendsNothing) {
    const struct {
        const char* what;
        // Each case refills both pages, spoils one value, clears earlier messages and clicks. Its
        // message must be the last one shown, and nothing may be posted.
        std::function<void(ParameterPagesTest&)> spoil;
        const char* button;
        const char* message;
    } cases[] = {
        {"no perform mode", [](ParameterPagesTest& t) { t.Choose("cmbPerformModeNew", -1); },
         "btnSendOptionsNew", "请指定方案的选择顺序."},
        {"no adjustment choice", [](ParameterPagesTest& t) { t.Choose("cmbSomeDaysStdOnNew", -1); },
         "btnSendOptionsNew", "请指定是否临时调整开灯时间."},
        {"no repetition", [](ParameterPagesTest& t) { t.Choose("cmbKeepLCUStatusFlagNew", -1); },
         "btnSendParametersNew", "请指定是否需要重发单灯控制命令."},
        {"no saving interval", [](ParameterPagesTest& t) { t.Choose("cmbStatusListFlagNew", -1); },
         "btnSendParametersNew", "请指定是否需要重发单灯控制命令."},
        {"no alarm mode", [](ParameterPagesTest& t) { t.Choose("cmbWarningModeNew", -1); },
         "btnSendParametersNew", "请指定报警方式."},
        {"no light meter choice",
         [](ParameterPagesTest& t) { t.Choose("cmbLightMeterControlByteNew", -1); },
         "btnSendParametersNew", "请指定是否需要使用光照控制."},
        {"centre ABC", [](ParameterPagesTest& t) { t.Type("edtCenterAddressNew", "ABC"); },
         "btnSendParametersNew", "控制方地址码错误."},
        {"route of 65 bytes",
         [](ParameterPagesTest& t) { t.Type("edtRouteAddressMapNew", QString("01").repeated(65)); },
         "btnSendParametersNew", "路由地址表输入错误."},
        {"128 lux", [](ParameterPagesTest& t) { t.Type("edtLightMeterControlByteNew", "128"); },
         "btnSendParametersNew", "照度数值错误."},
        {"SIM with a letter",
         [](ParameterPagesTest& t) { t.Type("edtCenterPhoneNumberNew", "1381234567x"); },
         "btnSendParametersNew", "SIM卡号码错误."},
        {"no restart loop",
         [](ParameterPagesTest& t) {
             // The restart buttons form an exclusive group, so a checked one cannot be unchecked
             // until exclusivity is turned off.
             t.Find<QRadioButton>("rbRestartPowerLoop6")->group()->setExclusive(false);
             t.Find<QRadioButton>("rbRestartPowerLoop6")->setChecked(false);
         },
         "btnSendRestartPowerFlag", "请指定重启回路."},
        {"no restart loop within the parameters",
         [](ParameterPagesTest& t) {
             t.Find<QRadioButton>("rbRestartPowerLoop6")->group()->setExclusive(false);
             t.Find<QRadioButton>("rbRestartPowerLoop6")->setChecked(false);
         },
         "btnSendParametersNew", "请指定重启回路."},
        {"no restart mode",
         [](ParameterPagesTest& t) {
             t.Find<QRadioButton>("rbRestartPowerAuto")->group()->setExclusive(false);
             t.Find<QRadioButton>("rbRestartPowerAuto")->setChecked(false);
         },
         "btnSendRestartPowerFlag", "请指定一种重启工作方式."},
        {"over-voltage 199", [](ParameterPagesTest& t) { t.Type("edtOverVoltageValue", "199"); },
         "btnSendWarningParameters", "过压上限值错误."},
        {"under-voltage 181", [](ParameterPagesTest& t) { t.Type("edtLowVoltageValue", "181"); },
         "btnSendWarningParameters", "欠压下限值错误."},
        {"under-voltage 181 within the parameters",
         [](ParameterPagesTest& t) { t.Type("edtLowVoltageValue", "181"); }, "btnSendParametersNew",
         "欠压下限值错误."},
        {"weekday 0", [](ParameterPagesTest& t) { t.Type("edtAutoReportWarningsTime", "0"); },
         "btnSendWarningParameters", "自动上报时间设置错误."},
        {"weekday 8", [](ParameterPagesTest& t) { t.Type("edtAutoReportWarningsTime", "8"); },
         "btnSendWarningParameters", "自动上报时间设置错误."},
        {"weekly without hour",
         [](ParameterPagesTest& t) { t.Choose("cmbAutoReportWarningsTime", -1); },
         "btnSendWarningParameters", "自动上报时间设置错误."},
        {"daily at 24",
         [](ParameterPagesTest& t) {
             // Daily reports take an hour, and 24 is outside 0..23, so the same time error appears
             // as for weekdays 0 and 8.
             t.Choose("cmbAutoReportWarningsType", 2);
             t.Type("edtAutoReportWarningsTime", "24");
         },
         "btnSendWarningParameters", "自动上报时间设置错误."},
        {"no report type", [](ParameterPagesTest& t) { t.Choose("cmbAutoReportWarningsType", -1); },
         "btnSendWarningParameters", "数值错误."},
        {"drop rate 101", [](ParameterPagesTest& t) { t.Type("edtICurrentPValue", "101"); },
         "btnSendICurrentP", "电流变率过小或上升设定，继续设定将禁止此项功能."},
        {"3 x 4 meter commands in 13 bytes",
         [](ParameterPagesTest& t) {
             t.Find<QPlainTextEdit>("memWattMeterCommand")
                 ->setPlainText("03 04 01 02 03 04 05 06 07 08 09 0A 0B");
         },
         "btnSendWattMeterCommand", "读表命令格式错误."},
    };
    for (const auto& c : cases) {
        FillPages();
        c.spoil(*this);
        Dialogs.Messages.clear();
        Click(c.button);
        EXPECT_EQ(LastMessage(), c.message) << c.what;
        EXPECT_TRUE(Store->Tasks.empty()) << c.what;
        Store->Tasks.clear();
    }
    // The field at fault gets the focus.
    FillPages();
    // The page holding the field is made current before the write, so where the focus lands can be
    // checked.
    Find<QTabWidget>("pcMain")->setCurrentWidget(Find<QWidget>("tsAdminToolsNew"));
    Type("edtCenterAddressNew", "ABC");
    Click("btnSendParametersNew");
    EXPECT_EQ(Window->focusWidget(), Find<QWidget>("edtCenterAddressNew"));
}

TEST_F(ParameterPagesTest, ValuesAtTheEdgeAreWrittenAsTheControllerKeepsThem) {
    FillPages();
    // 64 route bytes with blanks go out and come back without them; the light meter's 127 is
    // FF; with the cable alarm off the drop rate is 0 whatever the field says.
    const QString route = QString("7F ").repeated(64).trimmed();
    Type("edtRouteAddressMapNew", route);
    Click("btnSendParametersNew");
    const TBytes data = Hex(SentData(119));
    // 25 fixed bytes, then the route length, then 64 route bytes. Byte 7 is the light-meter byte,
    // written as FF for 127; byte 25 is the count, 64.
    ASSERT_EQ(data.size(), 25u + 1 + 64);
    EXPECT_EQ(ByteAt(data, 7), 0xFF);
    EXPECT_EQ(ByteAt(data, 25), 64);
    // The 64 bytes come back in the field without blanks.
    EXPECT_EQ(Text("edtRouteAddressMapNew"), QString("7F").repeated(64));

    Tick("cbGuardLine", false);
    // Unticking the cable alarm hides the drop-rate group. The field's junk text is then not
    // checked, and 00 is written.
    EXPECT_FALSE(Shown("gbICurrentPValue"));
    Type("edtICurrentPValue", "junk");
    Click("btnSendICurrentP");
    EXPECT_EQ(SentData(187), "00");

    // No report, no voltage limits: only the kinds and the log flag remain.
    for (const char* box : {"cbOverVoltage", "cbLowVoltage", "cbAutoReportWarnings"})
        Tick(box, false);
    Click("btnSendWarningParameters");
    // With voltage limits and reporting off, only the kinds and the log flag remain, leaving "01
    // 00 00 00".
    EXPECT_EQ(SentData(183), "01 00 00 00");

    // A disabled restart hides the loop panel and writes 00.
    Find<QRadioButton>("rbRestartPowerDisabled")->setChecked(true);
    EXPECT_FALSE(Shown("pnlRestartPowerLoop"));
    Click("btnSendRestartPowerFlag");
    EXPECT_EQ(SentData(184), "00");

    Find<QPlainTextEdit>("memWattMeterCommand")->clear();
    Click("btnSendWattMeterCommand");
    // An empty box is written as a header with no commands, "00 00".
    EXPECT_EQ(SentData(170), "00 00");
}

TEST_F(ParameterPagesTest, EmptySetsAreWrittenOnlyWhenTheUserConfirms) {
    const struct {
        const char* button;
        const char* prefix;
        int item;
        const char* question;
    } cases[] = {
        {"btnSendOptionsNew", "cb%1New", 118, "\"周末设置\"为空值, 确认吗?"},
        {"btnSendParametersNew", "cbInUse%1New", 119, "\"使用回路\"为空值, 确认吗?"},
        {"btnSendCurrentInUse", "cbInCur%1New", 186, "\"电压型电流互感器使用回路\"为空值, 确认吗?"},
    };
    const char* const days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday"};
    for (const auto& c : cases) {
        FillPages();
        if (c.item == 118) {
            // Item 118's prefix takes day names, such as "cbMondayNew"; the others take loop
            // numbers, such as "cbInUse5New".
            for (const char* day : days) Tick(QString(c.prefix).arg(day), false);
        } else {
            for (int loop = 1; loop <= 16; ++loop) Tick(QString(c.prefix).arg(loop), false);
        }
        // Both answers ask exactly one question about the empty set. Only yes posts the task, with
        // the button's item.
        for (bool yes : {false, true}) {
            Dialogs.Questions.clear();
            Dialogs.ConfirmAnswer = yes;
            Click(c.button);
            ASSERT_EQ(Dialogs.Questions.size(), 1u) << c.button;
            EXPECT_EQ(Dialogs.Questions[0], c.question);
            EXPECT_EQ(Store->Tasks.size(), yes ? 1u : 0u) << c.button;
            if (yes) {
                EXPECT_EQ(Store->Tasks[0].Item, c.item);
            }
            Store->Tasks.clear();
        }
    }
}

TEST_F(ParameterPagesTest, MeterCommandsAreBuiltBesideTheBoxAndOddOnesAskedAbout) {
    FillPages();
    auto* box = Find<QPlainTextEdit>("memWattMeterCommand");
    box->clear();
    Type("edtMeterAddress", "112233445566");
    Choose("cmbMeterProtocol", 1);  // 2007
    Click("btnAddMeterCommand");
    const std::string command = "FE FE FE FE 68 66 55 44 33 22 11 68 11 04 33 33 34 33 17 16";
    // The header counts the commands and their length: one command of 20 bytes, hex 14. The
    // 12-digit address appears byte-reversed inside the frame.
    EXPECT_EQ(box->toPlainText().toStdString(), "01 14\n" + command);
    Click("btnSendWattMeterCommand");
    // A valid energy-reading command writes without any question.
    EXPECT_TRUE(Dialogs.Questions.empty());
    EXPECT_EQ(SentData(170), "01 14 " + command);

    // Eleven digits are refused, and the box keeps its earlier content.
    Type("edtMeterAddress", "11223344556");
    Click("btnAddMeterCommand");
    EXPECT_EQ(LastMessage(), "电表地址应为12位数字.");
    EXPECT_EQ(box->toPlainText().toStdString(), "01 14\n" + command);

    // Commands that read no meter's energy go out only when the user insists.
    box->setPlainText("02 03\n01 02 03\n04 05 06");
    const std::string first = "第1条命令不是有效的电表读数命令, 仍然写入?";
    const std::string second = "第2条命令不是有效的电表读数命令, 仍然写入?";
    // Neither command reads a meter's energy. With no, the first question stops the write; with
    // yes, each command is asked about and the write goes out.
    for (bool yes : {false, true}) {
        Dialogs.Questions.clear();
        Dialogs.ConfirmAnswer = yes;
        Click("btnSendWattMeterCommand");
        const std::vector<std::string> asked =
            yes ? std::vector<std::string>{first, second} : std::vector<std::string>{first};
        EXPECT_EQ(Dialogs.Questions, asked);
        EXPECT_EQ(Store->Tasks.size(), yes ? 1u : 0u);
        Store->Tasks.clear();
    }
}

TEST_F(ParameterPagesTest, TheHolidayListStaysSortedWithoutDoubles) {
    auto* list = Find<QListWidget>("lbHolidaysListNew");
    Click("btnHolidaysListClearNew");
    EXPECT_EQ(list->count(), 0);
    // Dates are padded to two-digit month and day and sorted. "01-05" repeats "1-5", so it is not
    // added twice but its entry is selected.
    for (const char* day : {"12-31", "1-5", "03-08", "01-05"}) {
        Type("edtHolidaysListNew", day);
        Click("btnHolidaysListAddNew");
    }
    QStringList entries;
    for (int row = 0; row < list->count(); ++row) entries << list->item(row)->text();
    EXPECT_EQ(entries, (QStringList{"01-05", "03-08", "12-31"}));
    EXPECT_EQ(list->currentItem()->text(), "01-05") << "a listed date is selected again";

    // February 30 is refused with a message, and the list keeps three entries.
    Type("edtHolidaysListNew", "2-30");
    Click("btnHolidaysListAddNew");
    EXPECT_EQ(LastMessage(), "日期格式错误.");
    EXPECT_EQ(list->count(), 3);

    // Delete removes the selected entry. With no row selected it removes nothing, so two entries
    // remain.
    Click("btnHolidaysListDeleteNew");
    EXPECT_TRUE(list->findItems("01-05", Qt::MatchExactly).isEmpty());
    list->setCurrentRow(-1);
    Click("btnHolidaysListDeleteNew");
    EXPECT_EQ(list->count(), 2);
}

TEST_F(ParameterPagesTest, TheReplyDisplayShowsTheLightMeterAndTheMeterCommands) {
    const auto show = [](int item) {
        // Posts WM_DATA_ITEM as the session does after a reply, then processes events so the page
        // redraws from CurrentParameters.
        PostMessage(WM_DATA_ITEM, item, 0);
        ProcessPendingEvents();
    };
    auto* light = Find<QComboBox>("cmbLightMeterControlByteNew");
    // 0x85 and 0x05 differ only in the top bit. With it set the automatic choice shows 5 in a
    // visible field; without it the meter is off and the field shows 0, hidden.
    CurrentParameters().LightControl = 0x85;
    show(97);
    EXPECT_EQ(light->currentText(), "自动开关灯照度");
    EXPECT_EQ(Text("edtLightMeterControlByteNew"), "5");
    EXPECT_TRUE(Shown("edtLightMeterControlByteNew"));
    CurrentParameters().LightControl = 0x05;
    show(97);
    EXPECT_EQ(light->currentText(), "禁止使用光照计");
    EXPECT_EQ(Text("edtLightMeterControlByteNew"), "0");
    EXPECT_FALSE(Shown("edtLightMeterControlByteNew"));

    auto* commands = Find<QPlainTextEdit>("memWattMeterCommand");
    // Header "02 03" splits the rest into two 3-byte lines. "03 04 01" cannot hold three 4-byte
    // commands, so an error text is shown instead.
    CurrentParameters().WattMeterCommand = Hex("02 03 01 02 03 04 05 06");
    show(170);
    EXPECT_EQ(commands->toPlainText(), "02 03\n01 02 03\n04 05 06");
    CurrentParameters().WattMeterCommand = Hex("03 04 01");
    show(170);
    EXPECT_EQ(commands->toPlainText(), "数据格式错误.");
}

TEST_F(ParameterPagesTest, LampModeListsShowTheStationsMasksAndRestoreAfterTheQuestion) {
    TStation6Test* station = CurrentStation();
    ASSERT_NE(station, nullptr);
    station->LampsMask().SetMask(3, Hex("01 02 03 04"));
    Window->RefreshLampModeLists();
    auto* fixed = Find<QListWidget>("lbFixedLampsModes");
    auto* custom = Find<QListWidget>("lbCustomLampsModes");
    // Fifteen standard modes, 1..15, and fifteen custom modes, 16..30; mode 3 is row 2 of the
    // standard list.
    ASSERT_EQ(fixed->count(), 15);
    ASSERT_EQ(custom->count(), 15);
    EXPECT_EQ(fixed->item(2)->text(), "大灯        (01 02 03 04)");
    EXPECT_EQ(fixed->item(0)->text(), "全亮        (使用缺省值)");
    EXPECT_EQ(custom->item(0)->text(), "自定义1     (未定义)");

    auto* restore = Find<QPushButton>("btnRestoreFixedLampsModes");
    fixed->setCurrentRow(0);
    // Restore is enabled only for a mode whose mask the station keeps.
    EXPECT_FALSE(restore->isEnabled()) << "mode 1 is not defined";
    fixed->setCurrentRow(2);
    EXPECT_TRUE(restore->isEnabled());

    // No keeps mode 3 defined and yes deletes its mask. Either way the list is refilled with row 2
    // still selected, and nothing is posted.
    for (bool yes : {false, true}) {
        Dialogs.Questions.clear();
        Dialogs.ConfirmAnswer = yes;
        restore->click();
        ASSERT_EQ(Dialogs.Questions.size(), 1u);
        EXPECT_EQ(Dialogs.Questions[0],
                  "是否要删除" + station->Name() + "\"大灯\"模式的自定义内容?");
        EXPECT_EQ(station->IsLampModeDefined(3), !yes);
    }
    EXPECT_EQ(fixed->item(2)->text(), "大灯        (使用缺省值)");
    EXPECT_EQ(fixed->currentRow(), 2) << "the selection survives the refill";
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_TRUE(Store->Tasks.empty()) << "restoring is local";
}

TEST_F(ParameterPagesTest, TheMaskEditorOpensAtTheSelectedModeAndItsMaskShowsInTheList) {
    TStation6Test* station = CurrentStation();
    ASSERT_NE(station, nullptr);
    Window->RefreshLampModeLists();
    auto* fixed = Find<QListWidget>("lbFixedLampsModes");
    auto* custom = Find<QListWidget>("lbCustomLampsModes");
    fixed->setCurrentRow(2);
    custom->setCurrentRow(-1);
    // What the editor showed when it opened: its list's selected entry.
    std::optional<QString> shownFixed, shownCustom;
    // The editor lists one half: modes 1..15 or 16..30.
    const auto answer = [](std::optional<QString>& shown, const TBytes& mask, int firstMode) {
        // The click blocks in the editor's modal loop, so the reply is queued beforehand as a
        // zero-delay call that runs inside that loop.
        QTimer::singleShot(0, [&shown, mask, firstMode] {
            QWidget* form = QApplication::activeModalWidget();
            ASSERT_TRUE(form && form->objectName() == "frmRedefineLampsMask");
            auto* list = form->findChild<QListWidget*>("lbLampsMode");
            shown = list->currentItem() ? list->currentItem()->text() : QString();
            // What the user clicks ends up in the station; here it is set directly and the
            // editor is cancelled, so the refill afterwards is the page's own.
            CurrentStation()->LampsMask().SetMask(firstMode + list->currentRow(), mask);
            // Closing the editor instead of accepting it means the list shows the new mask only if
            // the page refills after the editor returns.
            form->close();
        });
    };
    answer(shownFixed, Hex("01 00 00 00"), 1);
    Click("btnSetUpFixedLampsModes");
    ASSERT_TRUE(shownFixed.has_value()) << "the editor did not open";
    EXPECT_TRUE(shownFixed->startsWith("大灯")) << shownFixed->toStdString();
    EXPECT_EQ(fixed->item(2)->text(), "大灯        (01 00 00 00)");

    // A double click on the custom list with nothing selected opens at its first mode.
    answer(shownCustom, Hex("03"), 16);
    // Emitting the signal stands in for a double click. With no row selected the editor still
    // opens at the custom half's first mode.
    emit custom->itemDoubleClicked(custom->item(0));
    ASSERT_TRUE(shownCustom.has_value()) << "the editor did not open";
    EXPECT_TRUE(shownCustom->startsWith("自定义1")) << shownCustom->toStdString();
    // The single stored byte is listed padded to four, "03 00 00 00".
    EXPECT_EQ(custom->item(0)->text(), "自定义1     (03 00 00 00)");
    EXPECT_TRUE(Store->Tasks.empty()) << "editing masks is local";
}

// The pages against the simulated controller on the cable.
class ParameterPagesSimTest : public SimWindowFixture {
protected:
    // With RTU_SCREENSHOT_DIR set, the window is saved showing each page, as <page>.png.
    void SavePagePictures(std::initializer_list<const char*> pages) {
        const QString folder = qEnvironmentVariable("RTU_SCREENSHOT_DIR");
        // Without the variable no pictures are saved and the test does nothing more here.
        if (folder.isEmpty()) return;
        for (const char* page : pages) {
            Find<QTabWidget>("pcMain")->setCurrentWidget(Find<QWidget>(page));
            ProcessPendingEvents();
            EXPECT_TRUE(Window->grab().save(folder + "/" + page + ".png", "PNG")) << page;
        }
    }
};

// A read of the on/off parameters and of the controller parameters fills both parameter
// pages with what the controller keeps.
TEST_F(ParameterPagesSimTest, ReadingTheParameterBundlesFillsBothPages) {
    // weekendDays 65 is 64 + 1, Monday and Sunday below. loopsInUse 4095 is 0x0FFF, lcuLoops 5
    // marks loops 1 and 3, lightControl 133 is 0x85, and centerAddress 171 is hex AB.
    Dir.Write("state.json", R"({
        "performMode": 3, "weekendDays": 65, "holidays": "01 05 10 01 00",
        "stdOnCorrection": -7, "stdOffCorrection": 12,
        "longitude": 121.47, "latitude": 31.23, "timeZone": 8,
        "loopsInUse": 4095, "lcuLoops": 5, "keepLcuStatusFlag": 1, "autoSaveInterval": 60,
        "warningMode": 1, "lightControl": 133, "centerPhoneNumber": "13912345678",
        "centerAddress": 171, "routeAddressMap": "0A 0B",
        "warningParameters": "31 D2 6E E5", "restartPowerFlag": 36})");
    SimOptions = {"--state", Dir / "state.json"};
    ASSERT_NO_FATAL_FAILURE(StartOnCable(7));

    Find<QPushButton>("btnReceiveOptionsNew")->click();
    auto* holidays = Find<QListWidget>("lbHolidaysListNew");
    const auto entries = [holidays] {
        QStringList texts;
        for (int row = 0; row < holidays->count(); ++row) texts << holidays->item(row)->text();
        return texts;
    };
    // The wait is on the holiday list, filled from the reply; the panel text is printed if it
    // times out. ProcessPendingEvents then lets the rest of the page catch up.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return entries() == QStringList{"01-05", "10-01"};
        },
        60000))
        << Panel().toStdString();
    ProcessPendingEvents();
    const auto label = [this](const char* name) { return Find<QLabel>(name)->text(); };
    EXPECT_EQ(Find<QComboBox>("cmbPerformModeNew")->currentText(), "节日->普通");
    QStringList weekend;
    for (const char* day :
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        if (Find<QCheckBox>(QString("cb%1New").arg(day).toUtf8().constData())->isChecked())
            weekend << day;
    EXPECT_EQ(weekend, (QStringList{"Monday", "Sunday"}));
    EXPECT_EQ(label("lblStdOnCorrectionValueNew"), "-7");
    EXPECT_EQ(label("lblStdOffCorrectionValueNew"), "12");
    EXPECT_EQ(label("lblRtuLongitudeValueNew"), "121.47");
    EXPECT_EQ(label("lblRtuLatitudeValueNew"), "31.23");
    EXPECT_EQ(label("lblRtuTimeZoneValueNew"), "GMT+08:00");
    // The clock comes from the simulator, so only its layout is checked: date, time and the
    // weekday in brackets.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(星期[一二三四五六日]\)$)")
                    .match(label("lblRtuClockNew"))
                    .hasMatch())
        << label("lblRtuClockNew").toStdString();
    EXPECT_EQ(Find<QComboBox>("cmbSomeDaysStdOnNew")->currentText(), "不调整");

    Find<QPushButton>("btnReceiveParametersNew")->click();
    auto* centre = Find<QLineEdit>("edtCenterAddressNew");
    ASSERT_TRUE(ProcessEventsUntil([&] { return centre->text() == "AB"; }, 60000))
        << Panel().toStdString();
    ProcessPendingEvents();
    // Collects the sixteen check boxes of one prefix into bits, with loop n at bit n - 1, so loops
    // 1 and 3 give 0x0005.
    const auto mask = [this](const char* prefix) {
        int bits = 0;
        for (int loop = 1; loop <= 16; ++loop)
            if (Find<QCheckBox>(QString("%1%2New").arg(prefix).arg(loop).toUtf8().constData())
                    ->isChecked())
                bits |= 1 << (loop - 1);
        return bits;
    };
    const auto combo = [this](const char* name) { return Find<QComboBox>(name)->currentText(); };
    const auto edit = [this](const char* name) { return Find<QLineEdit>(name)->text(); };
    const auto ticked = [this](const char* name) { return Find<QCheckBox>(name)->isChecked(); };
    EXPECT_EQ(mask("cbInUse"), 0x0FFF);
    EXPECT_EQ(mask("cbIsStreetLamp"), 0x0005);
    EXPECT_EQ(combo("cmbKeepLCUStatusFlagNew"), "允许");
    EXPECT_EQ(combo("cmbStatusListFlagNew"), "60 分钟");
    EXPECT_EQ(combo("cmbWarningModeNew"), "主动方式");
    EXPECT_EQ(edit("edtRouteAddressMapNew"), "0A0B");
    EXPECT_EQ(combo("cmbLightMeterControlByteNew"), "自动开关灯照度");
    EXPECT_EQ(edit("edtLightMeterControlByteNew"), "5");
    EXPECT_EQ(edit("edtCenterPhoneNumberNew"), "13912345678");
    // 31 D2 6E E5: log, under- and over-voltage at 110 V and 210 V, weekly on day 5 at 0 o'clock.
    EXPECT_TRUE(ticked("cbAutoLogWarnings"));
    EXPECT_TRUE(ticked("cbOverVoltage"));
    EXPECT_TRUE(ticked("cbLowVoltage"));
    for (const char* off :
         {"cbGuardLine", "cbSwitcherProblem", "cbBrokenLight", "cbLackOfPhase", "cbDoorIsOpened"})
        EXPECT_FALSE(ticked(off)) << off;
    EXPECT_EQ(edit("edtOverVoltageValue"), "210");
    EXPECT_EQ(edit("edtLowVoltageValue"), "110");
    EXPECT_FALSE(Find<QWidget>("pnlOverVoltage")->isHidden());
    EXPECT_TRUE(ticked("cbAutoReportWarnings"));
    EXPECT_EQ(combo("cmbAutoReportWarningsType"), "每周1次");
    EXPECT_EQ(edit("edtAutoReportWarningsTime"), "5");
    EXPECT_EQ(combo("cmbAutoReportWarningsTime"), "0");
    EXPECT_FALSE(Find<QWidget>("pnlAutoReportWarningsTime1")->isHidden());
    // 24: manual restart on loop 6.
    EXPECT_TRUE(Find<QRadioButton>("rbRestartPowerMenual")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("rbRestartPowerLoop6")->isChecked());
    EXPECT_FALSE(Find<QWidget>("pnlRestartPowerLoop")->isHidden());
    // Pictures are taken only after both reads, so they show the pages filled from the controller.
    SavePagePictures({"tsSettingNew", "tsAdminToolsNew"});
}

}  // namespace
