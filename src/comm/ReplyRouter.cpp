/*
 * Decides who owns a received frame. On the cable, the controller address decides. Over GPRS, the
 * route and the stored station looked up by terminal identifier decide.
 */
#include "comm/ReplyRouter.h"

#include "protocol/Catalogue.h"
#include "session/Rtu6Class.h"
#include "stations/StationBase.h"

namespace {

bool IsRouteOf(const TGprsRoute& route, const std::string& address, int port,
               const std::string& deviceId) {
    return route == TGprsRoute{address, port, deviceId};
}

}  // namespace

TReplyOwner TReplyRouter::Route(const TRoutedFrame& received, const TRtu6& session,
                                const TStation& station, bool remote) const {
    using enum TReplyOwner::TKind;
    TReplyOwner owner;
    owner.Item = session.ReplyItemOf(received.Frame);
    const int source = session.ReplySourceAddressOf(received.Frame);
    if (!remote) {
        // An address-read reply goes to the session whatever source it names, since the session
        // may not yet know its controller's address.
        owner.Kind = session.Address == source || owner.Item == Item::RtuAddress ? Session : Nobody;
        return owner;
    }
    // Both the session station's full route and the session's controller address must match; a
    // right address arriving by another route falls through to the lookup.
    if (IsRouteOf(received.Route, station.IpAddress(), station.IpPort(), station.DeviceId()) &&
        session.Address == source) {
        owner.Kind = Session;
        return owner;
    }
    // The stored station's phone number serves as the identifier in the route comparison, so all
    // three parts must match what the store holds.
    const bool known =
        FindByTerminal_ &&
        FindByTerminal_(received.Route.DeviceId, owner.StationNumber, owner.Stored) &&
        IsRouteOf(received.Route, owner.Stored.IpAddress, owner.Stored.IpPort,
                  owner.Stored.PhoneNumber);
    owner.Kind = known ? Station : Stranger;
    // The lookup may have filled these fields before the route check failed, so a stranger is
    // reset to carry none of it.
    if (!known) {
        owner.StationNumber = 0;
        owner.Stored = TStoredStation();
    }
    return owner;
}
