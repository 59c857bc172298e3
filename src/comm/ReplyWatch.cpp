/*
 * Keeps a deque of GPRS commands awaiting answers in send order. Arrival removes the oldest
 * matching one, and Expire takes out the commands whose reply time is up.
 */
#include "comm/ReplyWatch.h"

#include <algorithm>

#include "comm/ModeTiming.h"
#include "comm/TerminalRequests.h"

void TReplyWatch::Sent(const TGprsRoute& route, const std::string& name, const TBytes& command,
                       TDateTime sentAt, int timeoutMs, int station, int item) {
    Waiting_.push_back({route, name, command, sentAt, timeoutMs, station, item});
}

void TReplyWatch::Arrived(const TGprsRoute& route,
                          const std::function<bool(const TBytes&)>& answers) {
    // The search starts at the front, the oldest command; only the first match is erased, so two
    // identical commands need two answers.
    const auto it = std::find_if(Waiting_.begin(), Waiting_.end(), [&](const TWaiting& w) {
        return w.Route == route && answers(w.Command);
    });
    if (it != Waiting_.end()) Waiting_.erase(it);
}

bool TReplyWatch::Waits(const TGprsRoute& route) const {
    // Unlike Arrived, this matches by terminal key, so a terminal with an identifier still counts
    // as waited on after its address or port changed.
    const std::string key = TTerminalRequests::TerminalKey(route);
    return std::any_of(Waiting_.begin(), Waiting_.end(), [&key](const TWaiting& w) {
        return TTerminalRequests::TerminalKey(w.Route) == key;
    });
}

std::vector<TReplyWatch::TExpired> TReplyWatch::Expire(TDateTime now) {
    std::vector<TExpired> expired;
    // Erasing returns the next element, so the deque's send order carries into the result.
    for (auto it = Waiting_.begin(); it != Waiting_.end();) {
        if (!Expired(now, it->SentAt, it->TimeoutMs)) {
            ++it;
            continue;
        }
        expired.push_back({it->Route, it->Name, it->Station, it->Item});
        it = Waiting_.erase(it);
    }
    return expired;
}
