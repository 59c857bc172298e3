/*
 * Keeps the state of one request in flight. Begin and Reset each set all fields in one call, and
 * MarkWritten records when the write finished.
 */
#include "comm/Exchange.h"

void TExchange::Begin(const TBytes& command, int station, const std::string& name,
                      bool awaitReply, TDateTime now) {
    SentAt_ = now;
    WriteDone_ = false;
    Command_ = command;
    Station_ = station;
    StationName_ = name;
    Awaiting_ = awaitReply;
}

void TExchange::MarkWritten(TDateTime at) {
    WrittenAt_ = at;
    WriteDone_ = true;
}

void TExchange::Reset(TDateTime now) {
    Awaiting_ = false;
    WriteDone_ = false;
    SentAt_ = now;
    WrittenAt_ = now;
    Command_.clear();
    Station_ = 0;
    StationName_.clear();
}

void TExchange::PullBackTimes(TDateTime now, TDateTime dayBack) {
    // Each time moves only when it is later than `now`; times already in the past stay untouched.
    if (SentAt_.load() > now) SentAt_ = dayBack;
    if (WrittenAt_.load() > now) WrittenAt_ = dayBack;
}
