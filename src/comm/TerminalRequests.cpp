/*
 * Table of request holds, one per terminal key, under a mutex. Take grants or extends a hold for
 * one owner and refuses every other owner until the hold is released or expires. HoldOf drops a
 * stale hold on each lookup, so nothing sweeps the map.
 */
#include "comm/TerminalRequests.h"

#include <algorithm>

bool TTerminalRequests::Take(const TGprsRoute& route, const void* owner, TDateTime until) {
    const TDateTime now = Now();
    const std::string key = TerminalKey(route);
    std::lock_guard guard(Lock_);
    // An expired or clock-orphaned hold is removed here, so it no longer blocks another owner.
    THold* hold = HoldOf(key, now);
    if (hold == nullptr) {
        // Since records the grant time so that HoldOf can detect a clock set back before it.
        Holds_[key] = THold{owner, now, until};
        return true;
    }
    if (hold->Owner != owner) return false;
    // The later deadline wins: a hold until 10:00:15, taken again until 10:00:10, stays until
    // 10:00:15.
    hold->Until = std::max(hold->Until, until);
    return true;
}

void TTerminalRequests::Release(const TGprsRoute& route, const void* owner) {
    std::lock_guard guard(Lock_);
    const auto it = Holds_.find(TerminalKey(route));
    // Only the owner's own hold is erased; another owner's hold on the same terminal stays.
    if (it != Holds_.end() && it->second.Owner == owner) Holds_.erase(it);
}

void TTerminalRequests::ReleaseAll(const void* owner) {
    std::lock_guard guard(Lock_);
    std::erase_if(Holds_, [owner](const auto& entry) { return entry.second.Owner == owner; });
}

std::string TTerminalRequests::TerminalKey(const TGprsRoute& route) {
    if (!route.DeviceId.empty()) return "id:" + route.DeviceId;
    // Without an identifier the key is "at:" plus address, colon and port, so a new NAT port
    // counts as another terminal.
    return "at:" + route.Address + ":" + std::to_string(route.Port);
}

TTerminalRequests::THold* TTerminalRequests::HoldOf(const std::string& key, TDateTime now) {
    const auto it = Holds_.find(key);
    if (it == Holds_.end()) return nullptr;
    // A clock set back ends the wait, as it ends every reply wait.
    if (now > it->second.Until || now < it->second.Since) {
        Holds_.erase(it);
        return nullptr;
    }
    return &it->second;
}

TTerminalRequests& TerminalRequests() {
    static TTerminalRequests requests;
    return requests;
}
