#pragma once
// Commands sent over GPRS, where the sender does not hold the next task back for a reply:
// each one waits here for its station's answer until the reply time of its item, so that a
// cabinet off the air is named instead of being followed by nothing. Sender thread only.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "comm/Roads.h"
#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

class TReplyWatch {
public:
    // A command (its bare frame) written to `route` at `sentAt` for the station `name`
    // (number `station`), asking for `item`.
    void Sent(const TGprsRoute& route, const std::string& name, const TBytes& command,
              TDateTime sentAt, int timeoutMs, int station = 0, int item = 0);
    // A frame arrived on `route`: the oldest command of that route it `answers` is done.
    // Frames on other routes answer nothing, whatever they claim.
    void Arrived(const TGprsRoute& route, const std::function<bool(const TBytes&)>& answers);
    // A command that had its time without an answer.
    struct TExpired {
        TGprsRoute Route;
        std::string Name;
        int Station = 0;
        int Item = 0;
    };
    // The commands that have had their time, oldest first; they are dropped. A clock set
    // back ends every wait.
    std::vector<TExpired> Expire(TDateTime now);
    size_t Size() const { return Waiting_.size(); }
    // Whether a command to the terminal of `route` still waits for its answer.
    bool Waits(const TGprsRoute& route) const;

private:
    struct TWaiting {
        TGprsRoute Route;
        std::string Name;
        TBytes Command;
        TDateTime SentAt = 0;
        int TimeoutMs = 0;
        int Station = 0;
        int Item = 0;
    };
    std::deque<TWaiting> Waiting_;
};
