#include "session/SessionBook.h"

#include <gtest/gtest.h>

#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "session/Rtu6Class.h"
#include "support/ControllerFrames.h"

namespace {

using testing_frames::ControllerReply;
using testing_frames::Hex;

// One read reply of the session's controller, parsed by that session.
bool Reply(TStationSession& session, int item, const TBytes& data) {
    TRtu6& rtu = *session.Rtu(1);
    return rtu.ParseReply(
        ControllerReply(rtu.AddressBytes(), Frame::kReadKind, item, {}, 1, 1, data));
}

TEST(SessionBook, TwoStationsKeepTheirOwnReplies) {
    TSessionBook book;
    TStationSession& north = book.Open(7);
    TStationSession& south = book.Open(8);
    north.Station().SetRtuAddress(1, 5);
    south.Station().SetRtuAddress(1, 9);

    // Interleaved, as two cabinets answer at the same time.
    ASSERT_TRUE(Reply(north, Item::CenterAddress, Hex("07")));
    ASSERT_TRUE(Reply(south, Item::CenterAddress, Hex("03")));
    ASSERT_TRUE(Reply(south, Item::Longitude, Hex("2C 72")));  // 113.78
    ASSERT_TRUE(Reply(north, Item::Longitude, Hex("28 69")));  // 103.45
    ASSERT_TRUE(Reply(north, Item::LoopsInUse, Hex("00 0F")));

    EXPECT_EQ(north.Records().Parameters.CenterAddress, 7);
    EXPECT_EQ(south.Records().Parameters.CenterAddress, 3);
    EXPECT_DOUBLE_EQ(north.Records().Parameters.Longitude, 103.45);
    EXPECT_DOUBLE_EQ(south.Records().Parameters.Longitude, 113.78);
    EXPECT_EQ(north.Records().Parameters.LoopsInUse, 0x000F);
    EXPECT_EQ(south.Records().Parameters.LoopsInUse, 0);
    // A reply addressed to the other controller is not this session's.
    EXPECT_EQ(north.Rtu(1)->Address, 5);
    EXPECT_EQ(south.Rtu(1)->Address, 9);
}

TEST(SessionBook, SessionsStayAndOneIsCurrent) {
    TSessionBook book;
    // The program starts with a station of default values.
    EXPECT_EQ(book.CurrentStation().StationId(), 1);
    EXPECT_EQ(book.CurrentStation().Name(), "测试站点");
    EXPECT_EQ(book.Count(), 1u);

    TStationSession& first = book.Current();
    ASSERT_TRUE(Reply(first, Item::CenterAddress, Hex("07")));
    TStationSession& other = book.Select(4);
    EXPECT_EQ(&book.Current(), &other);
    EXPECT_NE(&other, &first);
    EXPECT_EQ(other.Station().StationId(), 4);
    EXPECT_EQ(other.Records().Parameters.CenterAddress, 0);

    // Back again: the same session, with what its station said.
    EXPECT_EQ(&book.Select(1), &first);
    EXPECT_EQ(book.Current().Records().Parameters.CenterAddress, 7);
    EXPECT_EQ(book.Find(4), &other);
    EXPECT_EQ(book.Find(5), nullptr);
    EXPECT_EQ(book.Count(), 2u);
}

}  // namespace
