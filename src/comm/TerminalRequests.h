#pragma once
// A controller answers one command at a time, whoever sends it: the window's sender and the
// lanes of fleet jobs all ask here before a frame goes to a GPRS terminal, and the terminal
// takes no request from one of them while another's is outstanding there. A request is
// outstanding until its sender says it is answered, or until its reply time has run out.
// Any thread.

#include <map>
#include <mutex>
#include <string>

#include "comm/Roads.h"
#include "platform/Clock.h"

class TTerminalRequests {
public:
    // `owner` (whoever sends: the sender, a lane) is about to send a request to the terminal
    // of `route`, awaiting its answer until `until`. False, and nothing taken, while another
    // owner's request is outstanding there; the owner's own earlier request is no hindrance
    // (how an owner paces its own requests is its business), its time is lengthened.
    bool Take(const TGprsRoute& route, const void* owner, TDateTime until);
    // The owner awaits nothing more from the terminal of `route`.
    void Release(const TGprsRoute& route, const void* owner);
    // The owner awaits nothing more from any terminal (it goes away).
    void ReleaseAll(const void* owner);

    // A terminal is known by its identifier; without one, by where it sends from.
    static std::string TerminalKey(const TGprsRoute& route);

private:
    struct THold {
        const void* Owner = nullptr;
        TDateTime Since = 0;
        TDateTime Until = 0;
    };
    // The terminal's hold, when one is in force at `now`; an expired one is dropped.
    THold* HoldOf(const std::string& key, TDateTime now);

    std::mutex Lock_;
    std::map<std::string, THold> Holds_;
};

// The program's one table of outstanding requests.
TTerminalRequests& TerminalRequests();
