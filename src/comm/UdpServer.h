#pragma once
// The GPRS UDP server of remote mode: terminals register with their device identifier and
// carry controller frames in envelopes. Receiving runs on the main thread (the socket is
// watched through the main-thread bridge); received frames go into slot 1's input list for
// the sender thread with their route; the sender answers through UdpRoad().

#include <cstdint>
#include <string>

#include "comm/Roads.h"
#include "protocol/ByteUtils.h"

// Binds the server to ServerPort on all local addresses; a port that cannot be opened is
// told in a dialog.
bool StartUdpServer();
void StopUdpServer();
bool UdpServerActive();
// The port the server is bound to (0 when inactive); with ServerPort 0 the system picks one.
int UdpServerPort();
// Datagrams dropped since the start because they came from outside GprsAllowedNetworks.
std::uint64_t UdpDroppedDatagrams();

// The networks datagrams are taken from (a GprsAllowedNetworks value); StartUdpLink takes them
// from the settings. Entries that are not networks are logged.
void UseAllowedNetworks(const std::string& setting);
// One received datagram (remote mode only).
void HandleDatagram(const TBytes& bytes, const std::string& senderAddress, int senderPort);
// Main thread: sends a plain frame to a terminal in the data envelope, scrambled for
// `protocolKind`. Returns the sender's new status text: empty when sent, else the failure.
std::string SendGprsDatagram(const TGprsRoute& route, const TBytes& frame, int protocolKind);
// The road to the terminals through this server: any thread, the send itself is done on the
// main thread.
TRoad& UdpRoad();
