#include "comm/ReplyWatch.h"

#include <algorithm>

void TReplyWatch::Sent(const TGprsRoute& route, const std::string& name, const TBytes& command,
                       TDateTime sentAt, int timeoutMs) {
    Waiting_.push_back({route, name, command, sentAt, timeoutMs});
}

void TReplyWatch::Arrived(const TGprsRoute& route,
                          const std::function<bool(const TBytes&)>& answers) {
    const auto it = std::find_if(Waiting_.begin(), Waiting_.end(), [&](const TWaiting& w) {
        return w.Route == route && answers(w.Command);
    });
    if (it != Waiting_.end()) Waiting_.erase(it);
}

std::vector<std::string> TReplyWatch::Expire(TDateTime now) {
    std::vector<std::string> names;
    for (auto it = Waiting_.begin(); it != Waiting_.end();) {
        if (now >= it->SentAt && MilliSecondsFrom(now, it->SentAt) <= it->TimeoutMs) {
            ++it;
            continue;
        }
        names.push_back(it->Name);
        it = Waiting_.erase(it);
    }
    return names;
}
