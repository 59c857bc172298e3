// The window and its boxes as the user meets them: fixed size, titles, button texts and where
// the questions open. These use the program's real dialogs, not the recording ones.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <vector>

#include "WindowFixture.h"
#include "base/UserDialogs.h"
#include "ui/QtUserDialogs.h"
#include "ui/RtuApplication.h"

namespace {

// Runs `open`, which shows a modal box, hands the box to `look` once it shows and then
// declines it. False when no box showed.
bool LookAtModal(const std::function<void()>& open, const std::function<void(QDialog&)>& look) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        seen = true;
        look(*box);
        box->reject();
    });
    poll.start(10);
    open();
    return seen;
}

QStringList ButtonTexts(const QDialog& box) {
    QStringList texts;
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) texts << button->text();
    }
    texts.sort();
    return texts;
}

class WindowShellTest : public WindowFixture {
protected:
    ~WindowShellTest() override {
        Real_.reset();
        SetDialogs(&Dialogs);
    }
    void UseProgramDialogs() { Real_ = std::make_unique<TQtUserDialogs>(); }

    std::unique_ptr<TQtUserDialogs> Real_;
};

TEST_F(WindowShellTest, TheWindowHasAFixedSizeThatHoldsItsLayoutAndOnlyAMinimizeButton) {
    StartWindow();
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
    EXPECT_EQ(Window->size(), Window->minimumSize());
    QWidget* content = Window->centralWidget();
    EXPECT_EQ(content->size().expandedTo(content->minimumSizeHint()), content->size());
    const Qt::WindowFlags flags = Window->windowFlags();
    // Without the customize hint the window manager is told nothing of the missing buttons.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(WindowShellTest, TitlesAreTheCaptionsWithNothingAppended) {
    StartWindow();
    EXPECT_EQ(Window->windowTitle(), QString::fromUtf8(kApplicationTitle));
    // A display name of its own is what the toolkit appends to every window title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(WindowShellTest, MessageAndInputBoxesHaveChineseButtons) {
    StartWindow();
    UseProgramDialogs();
    EXPECT_TRUE(LookAtModal([] { ::Dialogs().ShowMessage("输入错误."); },
                            [](QDialog& box) {
                                EXPECT_EQ(ButtonTexts(box), QStringList{"确定"});
                                EXPECT_EQ(box.windowTitle(), QString::fromUtf8(kApplicationTitle));
                            }));
    std::optional<std::string> entered = "not asked";
    EXPECT_TRUE(LookAtModal(
        [&] {
            entered =
                ::Dialogs().InputBox("准备启动UDP服务器", "请输入监听端口号(1024-65535):", "1024");
        },
        [](QDialog& box) {
            EXPECT_EQ(ButtonTexts(box), (QStringList{"取消", "确定"}));
            EXPECT_EQ(box.windowTitle(), "准备启动UDP服务器");
        }));
    EXPECT_EQ(entered, std::nullopt);
}

TEST_F(WindowShellTest, QuestionsOpenCentredOverTheWindowWhateverTheirSize) {
    StartWindow();
    UseProgramDialogs();
    Window->move(37, 23);
    ProcessPendingEvents();
    const QPoint centre = Window->geometry().center();
    auto expectCentred = [&](QDialog& box) {
        EXPECT_EQ(box.objectName(), "dlgSure");
        EXPECT_LE(std::abs(box.geometry().center().x() - centre.x()), 1);
        EXPECT_LE(std::abs(box.geometry().center().y() - centre.y()), 1);
    };
    // The close question, declined: the window stays.
    EXPECT_TRUE(LookAtModal([&] { EXPECT_FALSE(Window->close()); }, expectCentred));
    EXPECT_TRUE(Window->isVisible());
    // A message wider than the box makes it grow about the same centre.
    const std::string wide =
        QString("此操作将初始化RTU参数(包括地址码), 确认吗? ").repeated(4).toStdString();
    EXPECT_TRUE(LookAtModal([&] { EXPECT_FALSE(Confirm(wide)); },
                            [&](QDialog& box) {
                                expectCentred(box);
                                EXPECT_GT(box.width(),
                                          box.findChild<QLabel*>("lblMessage")->width());
                            }));
}

// Tab goes through the window as it is seen: the top band (connection, region, then the
// station area from the filter and the list down the editor's rows to its buttons), then the
// pages, then the message panel at the right.
TEST_F(WindowShellTest, TabFollowsTheScreen) {
    const QStringList loopBoxes = [] {
        QStringList names;
        for (int loop = 1; loop <= 16; ++loop) names << QString("cbControlLamps%1").arg(loop);
        return names;
    }();
    const struct {
        int Mode;
        QStringList TopBand;
    } cases[] = {
        {TfrmTest::kControlRemote,
         QStringList{"cmbControlMode", "btnOpenClose", "btnModifyLongitude", "edtStationFilter",
                     "lbStations", "edtName", "edtStationRtuAddress", "edtStationPhoneNumber",
                     "cmbCommDevice", "edtStationGroup"} +
             loopBoxes +
             QStringList{"btnAddStation", "btnDeleteStation", "btnImportStations",
                         "btnExportStations", "btnFleetJob"}},
        {TfrmTest::kControlDirect,
         QStringList{"cmbControlMode", "btnOpenClose", "btnModifyLongitude", "edtRtuAddress",
                     "btnReceiveRtuAddress", "cmbCommFormat"} +  // 写入 waits for an open port
             loopBoxes},
    };
    StoreStation("东门", 0, 1);
    StartWindow();
    auto* first = Find<QWidget>("cmbControlMode");
    const QWidget* pages = Find<QWidget>("pcMain");
    const QWidget* messages = Find<QWidget>("memMessages")->parentWidget();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(c.Mode);
        ProcessPendingEvents();
        // The stops once round the chain, each with its area: 0 top band, 1 pages, 2 messages.
        QStringList topBand;
        std::vector<int> areas;
        QWidget* w = first;
        do {
            const bool stop = w->isVisible() && w->isEnabled() && !w->focusProxy() &&
                              (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
            if (stop) {
                const int area = pages->isAncestorOf(w) ? 1 : messages->isAncestorOf(w) ? 2 : 0;
                if (area == 0) topBand << w->objectName();
                if (areas.empty() || areas.back() != area) areas.push_back(area);
            }
            w = w->nextInFocusChain();
        } while (w != first);
        EXPECT_EQ(topBand.join(" ").toStdString(), c.TopBand.join(" ").toStdString());
        EXPECT_EQ(areas, (std::vector<int>{0, 1, 2}));
    }
}

}  // namespace
