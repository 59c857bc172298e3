#pragma once
// Commands sent over GPRS, where the sender does not hold the next task back for a reply:
// each one waits here for its station's answer until the reply time of its item, so that a
// cabinet off the air is named instead of being followed by nothing. Sender thread only.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

// Where a GPRS frame went to or came from: the terminal's address, port and identifier.
struct TGprsRoute {
    std::string Address;
    int Port = 0;
    std::string DeviceId;
    bool operator==(const TGprsRoute&) const = default;
};

class TReplyWatch {
public:
    // A command (its bare frame) written to `route` at `sentAt` for the station `name`.
    void Sent(const TGprsRoute& route, const std::string& name, const TBytes& command,
              TDateTime sentAt, int timeoutMs);
    // A frame arrived on `route`: the oldest command of that route it `answers` is done.
    // Frames on other routes answer nothing, whatever they claim.
    void Arrived(const TGprsRoute& route, const std::function<bool(const TBytes&)>& answers);
    // The names of the stations whose commands have had their time, oldest first; those
    // commands are dropped. A clock set back ends every wait.
    std::vector<std::string> Expire(TDateTime now);
    size_t Size() const { return Waiting_.size(); }

private:
    struct TWaiting {
        TGprsRoute Route;
        std::string Name;
        TBytes Command;
        TDateTime SentAt = 0;
        int TimeoutMs = 0;
    };
    std::deque<TWaiting> Waiting_;
};
