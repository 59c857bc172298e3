/*
 * Checks two views that lay hex pairs out four to a line and record marked spans as line, column
 * and colour. LcuStatusView reads a count byte and then unit and status bytes. It shows the count
 * as a Total caption and lists as Faulty each unit whose status byte has two different hex digits,
 * marking that unit Red. Every status value is marked Navy, and the Navy marks come after all the
 * Red ones.
 */
#include "status/LcuViews.h"

#include <gtest/gtest.h>

namespace {

// Takes ints so values above 0x7F such as 0xFE can be written plainly; each is narrowed to char.
TBytes Bytes(std::initializer_list<int> values) {
    TBytes data;
    for (int v : values) data.push_back(static_cast<char>(v));
    return data;
}

using Spans = std::vector<TMarkedSpan>;

TEST(LcuStatusView, CountsTheGroupsAndMarksUnitsWhoseStatusDigitsDiffer) {
    const TLcuStatusView view = LcuStatusView(Bytes({0x02, 0x01, 0x00, 0x02, 0x0F}));
    EXPECT_EQ(view.Total, "[共 2 组]");
    EXPECT_EQ(view.Pairs.Lines, std::vector<std::string>{"01 00 02 0F"});
    EXPECT_EQ(view.Faulty, "02");
    EXPECT_EQ(view.Pairs.Spans,
              (Spans{{0, 6, TMark::Red}, {0, 3, TMark::Navy}, {0, 9, TMark::Navy}}));
}

TEST(LcuStatusView, PutsFourPairsOnALineAndListsEveryFaultyUnit) {
    const TLcuStatusView view =
        LcuStatusView(Bytes({0x05, 0x01, 0x11, 0x02, 0x12, 0x03, 0x00, 0x04, 0x33, 0xFE, 0x80}));
    EXPECT_EQ(view.Total, "[共 5 组]");
    EXPECT_EQ(view.Pairs.Lines, (std::vector<std::string>{"01 11 02 12 03 00 04 33", "FE 80"}));
    EXPECT_EQ(view.Faulty, "02 FE");
    EXPECT_EQ(view.Pairs.Spans, (Spans{{0, 6, TMark::Red},
                                       {1, 0, TMark::Red},
                                       {0, 3, TMark::Navy},
                                       {0, 9, TMark::Navy},
                                       {0, 15, TMark::Navy},
                                       {0, 21, TMark::Navy},
                                       {1, 3, TMark::Navy}}));
}

TEST(LcuStatusView, ShowsNothingForEmptyDataAndOnlyTheCountForNoUnits) {
    // Empty input gives no caption at all, whereas a count byte of 0 still shows the count.
    const TLcuStatusView empty = LcuStatusView({});
    EXPECT_EQ(empty.Total, "");
    EXPECT_TRUE(empty.Pairs.Lines.empty());
    const TLcuStatusView none = LcuStatusView(Bytes({0x00}));
    EXPECT_EQ(none.Total, "[共 0 组]");
    EXPECT_TRUE(none.Pairs.Lines.empty());
    EXPECT_EQ(none.Faulty, "");
}

TEST(TimeOutLampView, ColoursTheValueOfEveryPair) {
    // The CRLF breaks end the lines and are dropped; no Red marks are made here.
    const TMarkedText view = TimeOutLampView("01 0A 02 05 03 01 04 02\r\n05 0F\r\n");
    EXPECT_EQ(view.Lines, (std::vector<std::string>{"01 0A 02 05 03 01 04 02", "05 0F"}));
    EXPECT_EQ(view.Spans, (Spans{{0, 3, TMark::Navy},
                                 {0, 9, TMark::Navy},
                                 {0, 15, TMark::Navy},
                                 {0, 21, TMark::Navy},
                                 {1, 3, TMark::Navy}}));
}

}  // namespace
