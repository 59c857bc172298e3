#pragma once
// The transports as a whole, as the main window starts and stops them.

// Direct-cable mode: opens slot 1 with the port settings and starts reader, writer and sender.
bool StartSerialLink();
// Remote mode: binds the UDP server to ServerPort and starts the sender on its road.
bool StartUdpLink();
// The road of the control mode; on failure everything is stopped again.
bool StartLink();
// Stops the threads, closes every slot and stops the UDP server, under the wait message.
void StopLinks();
