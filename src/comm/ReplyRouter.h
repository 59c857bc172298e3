#pragma once
// Whose a received frame is. On the cable a frame is the session's when it comes from the
// session's controller (or answers an address read). Over GPRS a terminal is known by
// address, port and identifier together (several terminals may share a carrier's NAT
// address, and controller addresses repeat among cabinets): a frame is the session's when it
// comes by the session's station's route from its controller, another stored station's when
// it comes from that station's own terminal, and a stranger's otherwise.

#include <functional>
#include <string>

#include "comm/Roads.h"
#include "stations/udiTest.h"

class TRtu6;
class TStation;

struct TReplyOwner {
    enum class TKind {
        Session,   // the reply of the session the road works for
        Station,   // from another stored station's terminal (GPRS)
        Stranger,  // from a terminal no stored station names at that route (GPRS)
        Nobody,    // on the cable, from another controller: not looked at
    };
    TKind Kind = TKind::Nobody;
    int Item = 0;
    // The other station (TKind::Station).
    int StationNumber = 0;
    TStoredStation Stored;
};

class TReplyRouter {
public:
    // Finds a stored station by its terminal identifier.
    using TFindByTerminal =
        std::function<bool(const std::string& deviceId, int& number, TStoredStation& station)>;

    explicit TReplyRouter(TFindByTerminal findByTerminal)
        : FindByTerminal_(std::move(findByTerminal)) {}

    // `remote`: the frame came over GPRS (its route is set); otherwise over the cable.
    TReplyOwner Route(const TRoutedFrame& received, const TRtu6& session, const TStation& station,
                      bool remote) const;

private:
    TFindByTerminal FindByTerminal_;
};
