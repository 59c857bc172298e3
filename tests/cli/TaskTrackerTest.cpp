// How the client tells that a command has ended, from the sender's task outcomes and the
// data-item messages.

#include "cli/TaskTracker.h"

#include <gtest/gtest.h>

#include "protocol/Catalogue.h"

namespace {

using TOutcome = TTaskResult::TOutcome;

const TPostedTask kRead{Item::CenterAddress, "读取测试站点的控制端地址码.", false};
const TPostedTask kWrite{Item::CenterAddress, "向测试站点发出设置控制端地址码的命令.", true};
constexpr TDateTime kT0 = 45000.5;

TTaskOutcome Outcome(TOutcome kind, int item = Item::CenterAddress, bool isWrite = false,
                     const std::string& line = "") {
    return {kind, 1, item, isWrite, line};
}

TDateTime Later(int ms) {
    return IncMilliSecond(kT0, ms);
}

TEST(TaskTracker, ReadEndsWithItsDataItemMessage) {
    TTaskTracker tracker;
    tracker.Posted(kRead);
    EXPECT_FALSE(tracker.Idle());
    // A message before the command went out, or for another item, is not its answer.
    EXPECT_FALSE(tracker.DataItem(Item::CenterAddress));
    tracker.StatusLine(kRead.Caption + "..", kT0);
    EXPECT_FALSE(tracker.DataItem(Item::RtuAddress));
    // The sender's acceptance of a read is left to the data-item message.
    EXPECT_FALSE(tracker.Ended(Outcome(TOutcome::Accepted)));
    const auto result = tracker.DataItem(Item::CenterAddress);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TOutcome::Accepted);
    EXPECT_EQ(result->Task.Caption, kRead.Caption);
    EXPECT_TRUE(tracker.Idle());
}

TEST(TaskTracker, EndingOutcomesOfTheSender) {
    struct TCase {
        TPostedTask Task;
        TTaskOutcome Outcome;
    };
    const std::vector<TCase> cases = {
        {kRead, Outcome(TOutcome::NoReply, Item::CenterAddress, false, "未收到回应.")},
        {kRead, Outcome(TOutcome::NoReply, 0, false, "未收到一号柜的回应.")},
        {kRead, Outcome(TOutcome::Refused, Item::CenterAddress, false, "收到错误的回应.")},
        {kRead, Outcome(TOutcome::NotSent, Item::CenterAddress, false, "向测试站点发送命令失败.")},
        {kWrite, Outcome(TOutcome::Accepted, Item::CenterAddress, true,
                         "写入测试站点的控制端地址码数据成功.")},
        {kWrite, Outcome(TOutcome::NoReply, Item::CenterAddress, false, "未收到回应.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Outcome.Line);
        TTaskTracker tracker;
        tracker.Posted(c.Task);
        // Before the command is on its way, the outcome belongs to an earlier one.
        EXPECT_FALSE(tracker.Ended(c.Outcome));
        tracker.StatusLine(c.Task.Caption + "..", kT0);
        const auto result = tracker.Ended(c.Outcome);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Outcome, c.Outcome.Kind);
        EXPECT_EQ(result->StatusLine, c.Outcome.Line);
        EXPECT_TRUE(tracker.Idle());
    }
}

TEST(TaskTracker, WriteAcknowledgementMustBeOfTheItem) {
    TTaskTracker tracker;
    tracker.Posted(kWrite);
    tracker.StatusLine(kWrite.Caption + "..", kT0);
    EXPECT_FALSE(tracker.Ended(Outcome(TOutcome::Accepted, Item::RtuAddress, true)));
    EXPECT_FALSE(tracker.DataItem(Item::CenterAddress));  // a write ends with no data message
    EXPECT_TRUE(tracker.Ended(Outcome(TOutcome::Accepted, Item::CenterAddress, true)));
}

TEST(TaskTracker, PacketsOnTheirWayTogetherEndInOrderAndExpire) {
    // Over GPRS the sender awaits no reply: the packets of one write leave one after another.
    const TPostedTask first{Item::HolidaysList, "向一号柜发出设置节日定义的命令(1/2).", true};
    const TPostedTask second{Item::HolidaysList, "向一号柜发出设置节日定义的命令(2/2).", true};
    TTaskTracker tracker;
    tracker.Posted(first);
    tracker.Posted(second);
    tracker.StatusLine(first.Caption + "..", kT0);
    tracker.StatusLine(second.Caption + "..", Later(3000));
    const auto acknowledged =
        tracker.Ended(Outcome(TOutcome::Accepted, Item::HolidaysList, true));
    ASSERT_TRUE(acknowledged);
    EXPECT_EQ(acknowledged->Task.Caption, first.Caption);
    EXPECT_TRUE(tracker.Expire(Later(18000), 15000).empty());
    const auto expired = tracker.Expire(Later(18001), 15000);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].Task.Caption, second.Caption);
    EXPECT_EQ(expired[0].Outcome, TOutcome::NoReply);
    EXPECT_TRUE(tracker.Idle());
}

TEST(TaskTracker, AbandonEndsWhatIsQueuedAndOnItsWay) {
    TTaskTracker tracker;
    tracker.Posted(kRead);
    tracker.Posted(kWrite);
    tracker.StatusLine(kRead.Caption + "..", kT0);
    const auto open = tracker.Abandon();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].Outcome, TOutcome::NoReply);
    EXPECT_EQ(open[1].Outcome, TOutcome::NotSent);
    EXPECT_TRUE(tracker.Idle());
}

}  // namespace
