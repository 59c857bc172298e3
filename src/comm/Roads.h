#pragma once
// The roads a command leaves by: the serial slot of the cable, or the UDP socket to a GPRS
// terminal. The sender sends through this interface; whoever starts a link wires its road in,
// so the sender and the UDP server know nothing of each other.

#include <string>

#include "protocol/ByteUtils.h"

// Where a GPRS frame went to or came from: the terminal's address, port and identifier.
struct TGprsRoute {
    std::string Address;
    int Port = 0;
    std::string DeviceId;
    bool operator==(const TGprsRoute&) const = default;
};

// A frame received from a GPRS terminal, with the route it came by.
struct TRoutedFrame {
    TGprsRoute Route;
    TBytes Frame;  // plain (unscrambled)
    bool operator==(const TRoutedFrame&) const = default;
};

class TRoad {
public:
    virtual ~TRoad() = default;
    // Any thread (the sender's): puts a plain frame on the wire, scrambled for
    // `protocolKind`; `route` names the terminal on GPRS and is ignored on the cable. Returns
    // the failure line for the message panel, empty when the frame went out (or was queued).
    virtual std::string Send(const TGprsRoute& route, const TBytes& frame, int protocolKind) = 0;
};

// The cable: the frame is queued for the writer of a slot. A closed slot (remote mode opens
// none) takes nothing and says nothing: the reply's time-out tells.
class TSerialRoad : public TRoad {
public:
    explicit TSerialRoad(int slot) : Slot_(slot) {}
    std::string Send(const TGprsRoute& route, const TBytes& frame, int protocolKind) override;

private:
    int Slot_;
};
