// The message panel, the unexpected errors that end up in it, and the data-area reset.

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <stdexcept>

#include "WindowFixture.h"
#include "base/Logs.h"
#include "comm/CommView.h"
#include "platform/Clock.h"
#include "platform/Encoding.h"
#include "stations/udiTest.h"
#include "ui/MessagePanel.h"
#include "ui/RtuApplication.h"

namespace {

using MessagePanelTest = WindowFixture;

// The panel keeps up to 501 lines. Adding a 502nd empties it first, so only that line remains.
TEST_F(MessagePanelTest, MoreThanFiveHundredLinesEmptyThePanelBeforeTheNextLine) {
    StartWindow();
    auto* panel = Find<TMessagePanel>("memMessages");
    for (int k = 1; k <= 501; ++k) Window->AddMessage(QString("line %1").arg(k));
    EXPECT_EQ(panel->LineCount(), 501);
    Window->AddMessage(QString("line 502"));
    EXPECT_EQ(panel->LineCount(), 1);
    EXPECT_EQ(panel->toPlainText(), "line 502");
}

// A line given a colour is written bold in that colour, and a line with no colour after it is not
// bold.
TEST_F(MessagePanelTest, ColouredLinesAreBoldInTheirColourAndOthersPlain) {
    StartWindow();
    auto* panel = Find<TMessagePanel>("memMessages");
    Window->AddMessage(QString("告警"), Qt::red);
    Window->AddMessage(QString("正常"));
    const QTextBlock alarm = panel->document()->firstBlock();
    const QTextCharFormat red = alarm.begin().fragment().charFormat();
    EXPECT_EQ(red.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(red.fontWeight(), QFont::Bold);
    const QTextCharFormat plain = alarm.next().begin().fragment().charFormat();
    EXPECT_NE(plain.fontWeight(), QFont::Bold);
    // The cursor ends at the end of the text, which keeps the newest line in view. characterCount
    // counts the final paragraph separator, hence the minus one.
    EXPECT_EQ(panel->textCursor().position(), panel->document()->characterCount() - 1);
}

// Eight copies of a long sentence must wrap onto several layout lines. ProcessPendingEvents lets
// the layout run before the horizontal scroll bar is read.
TEST_F(MessagePanelTest, ALongLineWrapsAndThePanelNeverScrollsSideways) {
    StartWindow();
    auto* panel = Find<TMessagePanel>("memMessages");
    Window->AddMessage(QString("从东门路灯控制柜收到了正确的回路状态数据.").repeated(8));
    Window->AddMessage(QString("短行"));
    ProcessPendingEvents();
    EXPECT_GT(panel->document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(panel->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(panel->horizontalScrollBar()->value(), 0);
}

TEST_F(MessagePanelTest, AFailingHandlerIsLoggedAndShownInRed) {
    StartWindow();
    // RunGuarded catches the exception. Its text goes to the panel in red and to the error log for
    // Now() with the "AppException: " prefix, and no dialog is shown.
    RunGuarded([] { throw std::runtime_error("磁盘已满"); });
    auto* panel = Find<TMessagePanel>("memMessages");
    EXPECT_EQ(panel->toPlainText(), "磁盘已满");
    EXPECT_EQ(panel->document()->firstBlock().begin().fragment().charFormat().foreground().color(),
              QColor(Qt::red));
    // The log is written in GBK, so it is converted to UTF-8 before searching for the UTF-8
    // literal.
    const std::string log = GbkToUtf8(ReadWholeFile(ErrorLogFile(Now())));
    EXPECT_NE(log.find("AppException: 磁盘已满"), std::string::npos);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{});
}

// The lines of the communications come in floods and are appended together a moment later:
// never after a line that came after them, with the five-hundred-line rule, and not after the
// panel was emptied.
TEST_F(MessagePanelTest, CommunicationLinesArriveTogetherInTheirOrder) {
    StartWindow();
    auto* panel = Find<TMessagePanel>("memMessages");
    // tmrMessages holds the queued communication lines. Once it is inactive the queue has been
    // flushed or dropped.
    const QTimer* waiting = Find<QTimer>("tmrMessages");
    CommView().AddMessage("从东门收到了正确的回路状态数据.");
    CommView().AddAlert("控制点东门的GPRS地址由10.0.0.1:5000变为10.0.0.2:5000.");
    // A window message flushes the queued communication lines first, so they come before it in
    // their own order and the alert keeps its red.
    Window->AddMessage(QString("读取回路状态."));
    EXPECT_EQ(panel->toPlainText(),
              "从东门收到了正确的回路状态数据.\n"
              "控制点东门的GPRS地址由10.0.0.1:5000变为10.0.0.2:5000.\n读取回路状态.");
    const QTextBlock alert = panel->document()->firstBlock().next();
    EXPECT_EQ(alert.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));

    for (int k = 1; k <= 502; ++k) CommView().AddMessage("line " + std::to_string(k));
    // Waits up to 60 s for the timer to stop, because the queued lines are appended later rather
    // than during AddMessage.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !waiting->isActive(); }, 60000));
    EXPECT_EQ(panel->toPlainText(), "line 499\nline 500\nline 501\nline 502");
    EXPECT_EQ(panel->textCursor().position(), panel->document()->characterCount() - 1);

    // A line still queued when the panel is cleared is dropped, so after the timer stops the panel
    // stays empty.
    CommView().AddMessage("清空前的一行.");
    Find<QPushButton>("btnClearMessages")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !waiting->isActive(); }, 60000));
    EXPECT_EQ(panel->LineCount(), 0);
}

class DataAreaResetTest : public WindowFixture {
protected:
    // The reset is opened by a double click on the label, sent directly as an event at (2, 2)
    // rather than through a real mouse.
    void DoubleClickResetLabel() {
        QLabel* label = Find<QLabel>("lblReset");
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &click);
    }
    // Password is what the string prompt returns, set before each double click; Asked records the
    // request so its caption, mask and empty rule can be checked.
    std::optional<std::string> Password;
    TGetStringRequest Asked;
};

// The first password is refused with "密码错误." and nothing is sent. The second leads to the question
// and then to the wait message shown while the command is handed over.
TEST_F(DataAreaResetTest, PasswordIsTakenInAnyCaseAndTheResetGoesOutAfterTheQuestion) {
    StoreStation("东门", 0, 1);
    Prompts.GetString = [this](const TGetStringRequest& request) {
        Asked = request;
        return Password;
    };
    StartWindow();

    Password = "abcd";
    DoubleClickResetLabel();
    EXPECT_EQ(Asked.Caption, "清除数据区");
    EXPECT_EQ(Asked.Prompt, "需要输入口令");
    EXPECT_EQ(Asked.Mask, '*');
    EXPECT_FALSE(Asked.AllowEmpty);
    EXPECT_EQ(LastMessage(), "密码错误.");
    EXPECT_TRUE(Dialogs.Waits.empty());

    Password = "qwvz";
    DoubleClickResetLabel();
    EXPECT_EQ(Dialogs.Questions.back(), "此操作将初始化RTU参数(包括地址码), 确认吗?");
    // The command was handed to the sender under the wait message.
    ASSERT_FALSE(Dialogs.Waits.empty());
    EXPECT_EQ(Dialogs.Waits.front(), std::string("show ") + kWaitSending);
}

// Answering no to the question sends nothing, so no wait message is recorded.
TEST_F(DataAreaResetTest, DecliningTheQuestionSendsNothing) {
    StoreStation("东门", 0, 1);
    Prompts.GetString = [](const TGetStringRequest&) { return std::optional<std::string>("QWVZ"); };
    StartWindow();
    Dialogs.ConfirmAnswer = false;
    DoubleClickResetLabel();
    EXPECT_TRUE(Dialogs.Waits.empty());
    Dialogs.ConfirmAnswer = true;
}

}  // namespace
