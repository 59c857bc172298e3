#pragma once
// One station's controller session: its controller sessions (TRtu6), the records their
// replies are decoded into and their packet state. The station's data stay the station's;
// the session follows its controller addresses.

#include <array>
#include <cstdint>
#include <memory>

#include "schedules/Themes.h"
#include "session/ReplyRecords.h"
#include "stations/StationBase.h"

class TRtu6;

class TStationSession {
public:
    // A session of controller 1 of `station`, which must outlive it.
    explicit TStationSession(TStation& station);
    ~TStationSession();
    TStationSession(const TStationSession&) = delete;
    TStationSession& operator=(const TStationSession&) = delete;

    TStation& Station() const { return Station_; }
    // Controller session i (1 or 2); nullptr for any other i and for a controller without one.
    TRtu6* Rtu(int i) const;
    int RtuCount() const;
    bool HasRtu() const;
    TReplyRecords& Records() { return Records_; }
    const TReplyRecords& Records() const { return Records_; }

    // Switches the marked loops on now (two minutes ago) in lamp mode 1, or the flagged
    // loops off now, through every controller; each then reads its status again.
    void TempSwitchOn(const std::array<TOnceOnOffInfo, kMaxLoops>& entries);
    void TempSwitchOff(const std::array<bool, kMaxLoops>& loops);
    // Sends the temporary on/off to every controller and queues their status reads.
    void ApplyTemporarySchedule(const TTempTheme& record);

private:
    // Creates controller session i (1 or 2) for the station's address and phone number.
    void CreateRtu(int i);

    TStation& Station_;
    TReplyRecords Records_;
    std::array<std::unique_ptr<TRtu6>, 2> Rtu_;
};
