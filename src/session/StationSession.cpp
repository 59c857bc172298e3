/*
 * Keeps up to two controller sessions for one station, in slots 1 and 2. Each is made with the
 * station's address for its slot and the station's phone number, and both share one set of reply
 * records. The constructor opens slot 1 only and subscribes to the station's address changes,
 * passing each to the session in the matching slot; the destructor drops that subscription.
 * Temporary switching builds one record of loop bits and sends it through every session present.
 */
#include "session/StationSession.h"

#include <algorithm>

#include "session/Rtu6Class.h"

TStationSession::TStationSession(TStation& station) : Station_(station) {
    CreateRtu(1);
    // The listener captures this session, so the destructor must clear it before the session is
    // gone.
    Station_.SetAddressListener([this](int i, std::int32_t address) {
        if (TRtu6* rtu = Rtu(i)) rtu->SetAddress(address);
    });
}

TStationSession::~TStationSession() {
    Station_.SetAddressListener(nullptr);
}

TRtu6* TStationSession::Rtu(int i) const {
    return i == 1 || i == 2 ? Rtu_[i - 1].get() : nullptr;
}

int TStationSession::RtuCount() const {
    return static_cast<int>(
        std::count_if(Rtu_.begin(), Rtu_.end(), [](const auto& rtu) { return rtu != nullptr; }));
}

bool TStationSession::HasRtu() const {
    return Rtu_[0] && Rtu_[0]->IsConcreteSession();
}

void TStationSession::CreateRtu(int i) {
    if (i != 1 && i != 2) return;
    Rtu_[i - 1] = std::make_unique<TRtu6>(Station_.RtuAddress(i), &Station_, Station_.PhoneNumber());
    Rtu_[i - 1]->UseRecords(&Records_);
    // Every session present is told the new count, so creating slot 2 also updates slot 1.
    for (const auto& rtu : Rtu_)
        if (rtu) rtu->Controllers = RtuCount();
}

void TStationSession::TempSwitchOn(const std::array<TOnceOnOffInfo, kMaxLoops>& entries) {
    TTempTheme record;
    record.OnUsed = true;
    record.OnDateTime = Now() - 2 / kMinutesPerDay;
    record.LampsMode = 1;
    // Loop n sets bit n-1: marks on loops 1 and 3 give Loops 0b101.
    for (int loop = 1; loop <= kMaxLoops; ++loop)
        if (entries[static_cast<size_t>(loop - 1)].IsUsed) record.Loops |= 1u << (loop - 1);
    ApplyTemporarySchedule(record);
}

void TStationSession::TempSwitchOff(const std::array<bool, kMaxLoops>& loops) {
    TTempTheme record;
    record.OffUsed = true;
    record.OffDateTime = Now();
    for (int loop = 1; loop <= kMaxLoops; ++loop)
        if (loops[static_cast<size_t>(loop - 1)]) record.Loops |= 1u << (loop - 1);
    ApplyTemporarySchedule(record);
}

void TStationSession::ApplyTemporarySchedule(const TTempTheme& record) {
    constexpr TDateTime kTwentyMinutes = 20 / kMinutesPerDay;
    for (const auto& rtu : Rtu_) {
        if (!rtu) continue;
        rtu->SendTemporarySwitch(record);
        if (Station_.RtuKind() != 3) {
            const TDateTime now = Now();
            rtu->ReadStatusGroup(true, true, true, true, true, now + kTwentyMinutes, now);
        }
    }
}
