/*
 * Checks how TReplyRouter assigns a controller reply to an owner: the current session, another
 * stored station found through a lookup callback, a stranger, or nobody. The fixture sets up one
 * GPRS station at controller address 1 with a fixed route. It gives the router a lookup that knows
 * only one other terminal id, which shares the own IP address on another port. Each case builds a
 * reply for a chosen controller address, routes it with the remote flag set or cleared, and checks
 * the kind, station number and item that come back.
 */
#include "comm/ReplyRouter.h"

#include <gtest/gtest.h>

#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "session/Rtu6Class.h"
#include "stations/Station6Class.h"
#include "support/ControllerFrames.h"

namespace {

using testing_frames::BcdStamp;
using testing_frames::ControllerReply;
using TKind = TReplyOwner::TKind;

constexpr int kOwnAddress = 1;
const TGprsRoute kOwnRoute{"10.0.0.1", 5000, "13800000001"};

// Builds a time-stamped read reply for item CenterAddress, packet 1 of 1, carrying data byte 7, so
// that only the controller address and the route differ between cases.
TBytes ReplyFrom(int address) {
    return ControllerReply(TBytes(1, static_cast<char>(address)), Frame::kReadKind,
                           Item::CenterAddress, BcdStamp(2024, 5, 6, 7, 8, 9), 1, 1, "\x07");
}

// The station the road works for, and two stored stations: one whose terminal shares the NAT
// address of the own one (another port), one heard at another address.
class ReplyRouterTest : public testing::Test {
protected:
    // The station is made a GPRS station with the own route, so that remote routing compares
    // terminal, address and port against it.
    ReplyRouterTest() {
        Station_.SetLinkKind(kLinkGprs);
        Station_.SetRtuAddress(1, kOwnAddress);
        Station_.SetIpAddress(kOwnRoute.Address);
        Station_.SetIpPort(kOwnRoute.Port);
        Station_.SetDeviceId(kOwnRoute.DeviceId);
    }
    // The remote flag defaults to true, so the GPRS matching rules apply unless a case clears it.
    TReplyOwner Route(const TGprsRoute& route, int address, bool remote = true) const {
        return Router_.Route({route, ReplyFrom(address)}, Rtu_, Station_, remote);
    }

    TStation6Test Station_;
    TRtu6 Rtu_{kOwnAddress, &Station_, ""};
    TReplyRouter Router_{[](const std::string& id, int& number, TStoredStation& stored) {
        if (id == "13800000002") {
            number = 2;
            stored.Name = "二号柜";
            stored.IpAddress = "10.0.0.1";
            stored.IpPort = 5001;
            stored.PhoneNumber = id;
            return true;
        }
        return false;
    }};
};

TEST_F(ReplyRouterTest, GprsFramesGoByTerminalThenAddress) {
    const struct {
        const char* what;
        TGprsRoute route;
        int address;
        TKind kind;
        int station;
    } cases[] = {
        {"the own terminal and controller", kOwnRoute, kOwnAddress, TKind::Session, 0},
        {"the own terminal, another controller", kOwnRoute, 9, TKind::Stranger, 0},
        {"the own id from another port", {"10.0.0.1", 5001, "13800000001"}, kOwnAddress,
         TKind::Stranger, 0},
        {"the neighbour behind the same NAT address, same controller address",
         {"10.0.0.1", 5001, "13800000002"}, kOwnAddress, TKind::Station, 2},
        {"the neighbour's id from elsewhere", {"10.9.9.9", 5001, "13800000002"}, kOwnAddress,
         TKind::Stranger, 0},
        {"an id nobody has", {"10.0.0.1", 5000, "13899999999"}, kOwnAddress, TKind::Stranger, 0},
    };
    for (const auto& c : cases) {
        const TReplyOwner owner = Route(c.route, c.address);
        EXPECT_EQ(owner.Kind, c.kind) << c.what;
        EXPECT_EQ(owner.StationNumber, c.station) << c.what;
        EXPECT_EQ(owner.Item, Item::CenterAddress) << c.what;
        // Only a Station owner carries the stored record filled by the lookup.
        if (c.kind == TKind::Station) {
            EXPECT_EQ(owner.Stored.Name, "二号柜");
        }
    }
}

// With remote cleared the route is left empty and only the controller address is compared: a
// foreign address gives Nobody rather than Stranger.
TEST_F(ReplyRouterTest, OnTheCableOnlyTheControllerCounts) {
    EXPECT_EQ(Route({}, kOwnAddress, false).Kind, TKind::Session);
    EXPECT_EQ(Route({}, 9, false).Kind, TKind::Nobody);
    // An address read is answered by whatever controller is on the line.
    const TBytes addressReply =
        ControllerReply(TBytes(1, '\x09'), Frame::kReadKind, Item::RtuAddress, {}, 1, 1, "\x09");
    // A reply to an RtuAddress read from controller 9 still belongs to the session, unlike the
    // CenterAddress reply from 9 above.
    EXPECT_EQ(Router_.Route({{}, addressReply}, Rtu_, Station_, false).Kind, TKind::Session);
}

}  // namespace
