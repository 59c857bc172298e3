// The status and single-lamp pages on their own: what the lamp-type choice shows, how the
// switch boxes hang together, the questions asked before the window's guard, and the data
// log that is not there yet.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "WindowFixture.h"
#include "base/Logs.h"
#include "ui/ReadDataPage.h"

namespace {

class StatusPagesTest : public WindowFixture {
protected:
    void SetUp() override { StartWindow(); }
    bool Shown(const char* name) { return !Find<QWidget>(name)->isHidden(); }
    QCheckBox* Box(const char* name) { return Find<QCheckBox>(name); }
};

TEST_F(StatusPagesTest, TheLampTypeShowsItsSwitchBoxes) {
    const struct {
        const char* type;
        std::vector<bool> onOff;  // boxes 1..4
        bool savingPanel;
        bool saving2;
    } cases[] = {
        {"rbSendLCU1Lamp", {true, false, false, false}, false, false},
        {"rbSendLCU1LampSaving", {true, false, false, false}, true, false},
        {"rbSendLCU2Lamps", {true, true, false, false}, false, false},
        {"rbSendLCU3Lamps", {true, true, true, false}, false, false},
        {"rbSendLCU2LampsSaving", {true, true, false, false}, true, true},
        {"rbSendLCU4Lamps", {true, true, true, true}, false, false},
    };
    // The first show leaves the single-head type chosen.
    ASSERT_TRUE(Find<QRadioButton>("rbSendLCU1Lamp")->isChecked());
    EXPECT_FALSE(Shown("cbSendLCUOnOff2"));
    EXPECT_FALSE(Shown("pnlSendLCUSaving"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Find<QRadioButton>(c.type)->click();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Shown(("cbSendLCUOnOff" + std::to_string(k + 1)).c_str()), c.onOff[k])
                << k + 1;
        EXPECT_EQ(Shown("pnlSendLCUSaving"), c.savingPanel);
        EXPECT_TRUE(Shown("cbSendLCUSaving1"));
        EXPECT_EQ(Shown("cbSendLCUSaving2"), c.saving2);
    }
}

TEST_F(StatusPagesTest, SavingSwitchesFollowTheirHeads) {
    // Ticking a saving box switches its head on.
    Box("cbSendLCUSaving1")->setChecked(true);
    EXPECT_TRUE(Box("cbSendLCUOnOff1")->isChecked());
    Box("cbSendLCUSaving2")->setChecked(true);
    EXPECT_TRUE(Box("cbSendLCUOnOff2")->isChecked());
    // Heads 1 and 3 carry saving box 1, heads 2 and 4 saving box 2.
    const struct {
        const char* head;
        const char* saving;
    } pairs[] = {{"cbSendLCUOnOff1", "cbSendLCUSaving1"},
                 {"cbSendLCUOnOff3", "cbSendLCUSaving1"},
                 {"cbSendLCUOnOff2", "cbSendLCUSaving2"},
                 {"cbSendLCUOnOff4", "cbSendLCUSaving2"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.head);
        Box(p.head)->setChecked(true);
        Box(p.saving)->setChecked(true);
        Box(p.head)->setChecked(false);
        EXPECT_FALSE(Box(p.saving)->isChecked());
    }
}

TEST_F(StatusPagesTest, TheAddressPanelsShowOnlyWithTheListChoice) {
    EXPECT_FALSE(Shown("pnlSendLCUAddress"));
    EXPECT_FALSE(Shown("pnlReadLCUAddress"));
    Find<QRadioButton>("rbSendLCUAddress")->click();
    Find<QRadioButton>("rbReadLCUAddress")->click();
    EXPECT_TRUE(Shown("pnlSendLCUAddress"));
    EXPECT_TRUE(Shown("pnlReadLCUAddress"));
    // The two groups choose apart from each other and from the lamp type.
    EXPECT_TRUE(Find<QRadioButton>("rbSendLCU1Lamp")->isChecked());
    Find<QRadioButton>("rbSendLCUOdd")->click();
    EXPECT_FALSE(Shown("pnlSendLCUAddress"));
    EXPECT_TRUE(Find<QRadioButton>("rbReadLCUAddress")->isChecked());
}

TEST_F(StatusPagesTest, WritesTheControllerActsOnAreConfirmedBeforeTheGuard) {
    // No station and no address: the guard would complain, but a declined question comes first.
    Dialogs.ConfirmAnswer = false;
    for (const char* button : {"btnSendResetFlag", "btnSendRestartPowerData"})
        Find<QPushButton>(button)->click();
    EXPECT_EQ(Dialogs.Questions, (std::vector<std::string>{"写入复位标志将使RTU重启, 确认吗?",
                                                           "将要开启高压供电开关, 您确认吗?"}));
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();
    Dialogs.ConfirmAnswer = true;
    Find<QPushButton>("btnSendRestartPowerData")->click();
    EXPECT_EQ(Dialogs.Messages.size(), 1u);  // now the guard speaks
}

TEST_F(StatusPagesTest, ViewingAMissingDataLogSaysWhereItWasLookedFor) {
    Find<QPushButton>("btnShowStatusList")->click();
    EXPECT_EQ(LastMessage(), "数据文件\"" + DataLogFile() + "\"未找到.");
}

TEST_F(StatusPagesTest, ADataLogNoViewerOpensSaysWhereToFindIt) {
    AppendDataLog("03-05 20:10  220  221  219\r\n");
    QString opened;
    Find<TReadDataPage>("tsReadData")->SetFileOpener([&](const QString& path) {
        opened = path;
        return false;  // no program registered for the file
    });
    Find<QPushButton>("btnShowStatusList")->click();
    EXPECT_EQ(opened.toStdString(), DataLogFile());
    EXPECT_EQ(LastMessage(), "数据文件\"" + DataLogFile() + "\"无法打开, 请手工查看.");
}

}  // namespace
