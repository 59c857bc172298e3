/*
 * Queues the scrambled frame for the slot's writer when the slot is open.
 */
#include "comm/Roads.h"

#include "comm/CommSlots.h"
#include "protocol/WireScrambling.h"

std::string TSerialRoad::Send(const TGprsRoute&, const TBytes& frame, int protocolKind) {
    if (CommSlot(Slot_).IsOpen()) QueueOutput(Slot_, ScrambleForSend(frame, protocolKind), false);
    return "";
}
