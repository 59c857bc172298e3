// The plan and holiday commands of the generation-6 session.

#include <algorithm>

#include "protocol/Catalogue.h"
#include "session/Rtu6Class.h"
#include "schedules/TimeTables.h"
#include "stations/StationBase.h"
#include "stations/StationPlans.h"

namespace {

// TDateTime counts days, so ten minutes is 10 over the minutes in a day.
constexpr TDateTime kTenMinutes = 10 / kMinutesPerDay;

// Default plans stand for "cleared". They fill the plans a command does not send, so
// BuildTimeTable only has to make the one that goes out.
const TTheme kClearedTheme{};
const TCustomTheme kNoTemporary{};
const TTempTheme kNoTempOnOff{};

}  // namespace

bool TRtu6::BuildPlans(const TTheme& ordinary, const TTheme& weekend, const TTheme& holiday,
                       const TCustomTheme& temporary, const TTempTheme& tempOnOff,
                       TRtu6TimeTable& table) const {
    // Without a station no table is built, so every plan command below then sends nothing.
    if (Station == nullptr) return false;
    return BuildTimeTable(*Station, ordinary, weekend, holiday, temporary, tempOnOff, table);
}

void TRtu6::SendFixedTimer(const TTheme& ordinary, const TTheme& weekend, const TTheme& holiday,
                           const TCustomTheme& temporary) {
    TRtu6TimeTable table;
    // The temporary on/off is left empty; the fixed-timer payload is taken from the whole table.
    if (!BuildPlans(ordinary, weekend, holiday, temporary, kNoTempOnOff, table)) return;
    SendSetCommand(Item::FixedTimer, FixedTimerPayload(table), 0, 0);
}

void TRtu6::SendTempTimer(const TTempTheme& tempOnOff) {
    TRtu6TimeTable table;
    // Only the temporary on/off part of the table is sent.
    if (!BuildPlans(kClearedTheme, kClearedTheme, kClearedTheme, kNoTemporary, tempOnOff, table))
        return;
    SendSetCommand(Item::TempTimer, PlanItemPayload(table.TemporaryOnOff()), 0, 0);
}

void TRtu6::SendNormalTheme(const TTheme& theme) {
    SendNormalThemeAt(theme, 0, 0);
}

void TRtu6::SendNormalThemeAt(const TTheme& theme, TDateTime deadline, TDateTime created) {
    TRtu6TimeTable table;
    if (!BuildPlans(theme, kClearedTheme, kClearedTheme, kNoTemporary, kNoTempOnOff, table)) return;
    // Created 0 means now, and the deadline is raised to at least ten minutes later: deadline 0
    // becomes created + 10 minutes.
    if (created == 0) created = Now();
    deadline = std::max(created + kTenMinutes, deadline);
    // The other commands pass 0, 0 and leave the times to SendSetCommand.
    SendSetCommand(Item::NormalTheme, PlanItemPayload(table.OrdinaryPlan()), deadline, created);
}

void TRtu6::SendWeekendTheme(const TTheme& theme) {
    TRtu6TimeTable table;
    if (!BuildPlans(kClearedTheme, theme, kClearedTheme, kNoTemporary, kNoTempOnOff, table)) return;
    SendSetCommand(Item::WeekendTheme, PlanItemPayload(table.WeekendPlan()), 0, 0);
}

void TRtu6::SendHolidayTheme(const TTheme& theme) {
    TRtu6TimeTable table;
    if (!BuildPlans(kClearedTheme, kClearedTheme, theme, kNoTemporary, kNoTempOnOff, table)) return;
    SendSetCommand(Item::HolidayTheme, PlanItemPayload(table.HolidayPlan()), 0, 0);
}

void TRtu6::SendCustomTheme(const TCustomTheme& temporary) {
    TRtu6TimeTable table;
    if (!BuildPlans(kClearedTheme, kClearedTheme, kClearedTheme, temporary, kNoTempOnOff, table))
        return;
    SendSetCommand(Item::CustomTheme, PlanItemPayload(table.TemporaryPlan()), 0, 0);
}

void TRtu6::SendHolidaysList(const THolidaysList& holidays) {
    SendSetCommand(Item::HolidaysList, holidays.Encode(), 0, 0);
}

void TRtu6::SendSomeDaysStdOn(const TSomeDaysStdOn& adjustment) {
    SendSetCommand(Item::SomeDaysStdOn, adjustment.Encode(), 0, 0);
}

void TRtu6::SendFixedThemes(const TTheme& ordinary, const TTheme& weekend, const TTheme& holiday,
                            const TTheme& temporary, TDateTime startDate, int days) {
    // The temporary plan goes as a custom plan that starts at startDate and runs for days.
    SendFixedTimer(ordinary, weekend, holiday, TCustomTheme{startDate, days, temporary});
}

void TRtu6::SendTemporarySwitch(const TTempTheme& tempOnOff) {
    // A switch-on is sent with its switch-off part removed, and nothing else is written.
    if (tempOnOff.OnUsed) {
        TTempTheme switchOn = tempOnOff;
        switchOn.OffUsed = false;
        switchOn.OffDateTime = 0;
        SendTempTimer(switchOn);
        return;
    }
    // Anything else is two writes in this order: the four plans cleared (an empty temporary plan
    // of one day starting at 0), then the temporary on/off cleared.
    SendFixedTimer(kClearedTheme, kClearedTheme, kClearedTheme, TCustomTheme{0, 1, TTheme{}});
    SendTempTimer(kNoTempOnOff);
}

bool TRtu6::CanBuildTimeTable(const TTheme& ordinary, const TTheme& weekend, const TTheme& holiday,
                              const TCustomTheme& temporary, const TTempTheme& tempOnOff) const {
    // The table is only a scratch result and is dropped; the answer is whether it could be built.
    TRtu6TimeTable scratch;
    return BuildPlans(ordinary, weekend, holiday, temporary, tempOnOff, scratch);
}
