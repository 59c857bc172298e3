#pragma once
// How a command the sender took ended, told besides the status line it sets: whoever follows
// the commands (rtu-cli) goes by this instead of reading the Chinese lines.

#include <string>

struct TTaskOutcome {
    enum class TKind {
        Accepted,  // the station answered with the data, or confirmed the write
        Refused,   // the answer was no valid reply
        NoReply,   // the reply time passed
        NotSent,   // the command could not be written or had no route
    };
    TKind Kind = TKind::Accepted;
    int Station = 0;  // the stored station's number, 0 when unknown
    int Item = 0;
    bool IsWrite = false;  // an accepted write (a write reply), not a read
    std::string Line;      // the status line the sender set with it
};
