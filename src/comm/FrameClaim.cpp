#include "comm/FrameClaim.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Held while a claimer is asked: removal cannot overtake a Claim in progress.
std::mutex gLock;
std::vector<TFrameClaimer*> gClaimers;

}  // namespace

void AddFrameClaimer(TFrameClaimer* claimer) {
    std::lock_guard guard(gLock);
    if (std::find(gClaimers.begin(), gClaimers.end(), claimer) == gClaimers.end())
        gClaimers.push_back(claimer);
}

void RemoveFrameClaimer(TFrameClaimer* claimer) {
    std::lock_guard guard(gLock);
    std::erase(gClaimers, claimer);
}

bool OfferFrame(const TRoutedFrame& frame) {
    std::lock_guard guard(gLock);
    for (TFrameClaimer* claimer : gClaimers)
        if (claimer->Claim(frame)) return true;
    return false;
}
