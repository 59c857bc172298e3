#pragma once
// Frames from GPRS terminals that someone other than the window's sender is waiting for (the
// lanes of a fleet job): the sender offers each received GPRS frame here before it routes it
// itself, and a frame a claimer takes goes no further.

#include "comm/Roads.h"

class TFrameClaimer {
public:
    virtual ~TFrameClaimer() = default;
    // Any thread (the sender's); must be quick and must not call back into the sender. True
    // when the frame is taken.
    virtual bool Claim(const TRoutedFrame& frame) = 0;
};

// Registered claimers are asked in the order they came. Removing one waits until a Claim of
// it in progress has returned, so it may be destroyed afterwards.
void AddFrameClaimer(TFrameClaimer* claimer);
void RemoveFrameClaimer(TFrameClaimer* claimer);
// True when a claimer took the frame.
bool OfferFrame(const TRoutedFrame& frame);
