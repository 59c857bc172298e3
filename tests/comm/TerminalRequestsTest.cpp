// The program's table of outstanding requests: one owner's request at a terminal at a time,
// until it is given back or its time runs out.

#include "comm/TerminalRequests.h"

#include <gtest/gtest.h>

namespace {

const TGprsRoute kTerminal{"10.0.0.5", 5001, "13800000001"};

class TerminalRequestsTest : public ::testing::Test {
protected:
    TDateTime In(std::int64_t ms) const { return IncMilliSecond(Now(), ms); }
    void Advance(std::int64_t ms) { Clock_.Clock().AdvanceMilliSeconds(ms); }

    TScopedManualClock Clock_{EncodeDateTime(2026, 12, 14, 20, 0, 0)};
    TTerminalRequests Requests;
    const int Window = 0, Lane = 0;  // two owners, known by their addresses
};

TEST_F(TerminalRequestsTest, AnotherOwnerWaitsUntilTheRequestIsGivenBackOrItsTimeRunsOut) {
    ASSERT_TRUE(Requests.Take(kTerminal, &Lane, In(15000)));
    EXPECT_FALSE(Requests.Take(kTerminal, &Window, In(15000)));
    // Only the owner gives it back.
    Requests.Release(kTerminal, &Window);
    EXPECT_FALSE(Requests.Take(kTerminal, &Window, In(15000)));
    Requests.Release(kTerminal, &Lane);
    EXPECT_TRUE(Requests.Take(kTerminal, &Window, In(15000)));

    // A request never answered holds its terminal to the end of its time, not beyond.
    Advance(15000);
    EXPECT_FALSE(Requests.Take(kTerminal, &Lane, In(15000)));
    Advance(1);
    EXPECT_TRUE(Requests.Take(kTerminal, &Lane, In(15000)));
}

TEST_F(TerminalRequestsTest, TheOwnersOwnRequestsLengthenItsHold) {
    ASSERT_TRUE(Requests.Take(kTerminal, &Window, In(1000)));
    Advance(500);
    EXPECT_TRUE(Requests.Take(kTerminal, &Window, In(1000)));
    Advance(1000);
    EXPECT_FALSE(Requests.Take(kTerminal, &Lane, In(1000)));
    // A shorter time does not cut the hold short.
    EXPECT_TRUE(Requests.Take(kTerminal, &Window, In(1)));
    EXPECT_FALSE(Requests.Take(kTerminal, &Lane, In(1000)));
}

TEST_F(TerminalRequestsTest, AClockSetBackEndsTheHold) {
    ASSERT_TRUE(Requests.Take(kTerminal, &Lane, In(15000)));
    Advance(-60000);
    EXPECT_TRUE(Requests.Take(kTerminal, &Window, In(15000)));
}

// A terminal is the same one whatever port it sends from now; without an identifier it is
// known by address and port.
TEST_F(TerminalRequestsTest, TerminalsAreKnownByIdentifierElseByAddressAndPort) {
    const struct {
        const char* what;
        TGprsRoute held, asked;
        bool same;
    } cases[] = {
        {"registered anew from another port", kTerminal, {"10.0.0.9", 7000, "13800000001"}, true},
        {"another terminal behind the same address",
         kTerminal,
         {"10.0.0.5", 5001, "13800000002"},
         false},
        {"no identifier, same place", {"10.0.0.5", 5001, ""}, {"10.0.0.5", 5001, ""}, true},
        {"no identifier, another port", {"10.0.0.5", 5001, ""}, {"10.0.0.5", 5002, ""}, false},
    };
    for (const auto& c : cases) {
        TTerminalRequests requests;
        ASSERT_TRUE(requests.Take(c.held, &Lane, In(15000)));
        EXPECT_EQ(requests.Take(c.asked, &Window, In(15000)), !c.same) << c.what;
    }
    // Everything an owner holds goes when it goes.
    const TGprsRoute other{"10.0.0.6", 5001, "13800000003"};
    ASSERT_TRUE(Requests.Take(kTerminal, &Lane, In(15000)));
    ASSERT_TRUE(Requests.Take(other, &Lane, In(15000)));
    Requests.ReleaseAll(&Lane);
    EXPECT_TRUE(Requests.Take(kTerminal, &Window, In(15000)));
    EXPECT_TRUE(Requests.Take(other, &Window, In(15000)));
}

}  // namespace
