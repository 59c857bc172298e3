/*
 * Fills a station's RTU6 time table from its ordinary, weekend, holiday and temporary themes and a
 * one-off on/off theme. BuildTimeTable clears the target and builds everything into a fresh table
 * through BuildAll. It copies the result over only when every step succeeded, so a failure leaves
 * the target empty and logs an error. Loops that the station lacks or does not use get no actions.
 */
#include "stations/StationPlans.h"

#include "base/Logs.h"
#include "schedules/NightAxis.h"
#include "stations/StationBase.h"

namespace {

// The station's loop s when it exists and is in use.
const TLoop* ActiveLoop(const TStation& station, int s) {
    const TLoop* loop = station.Loop(s);
    return loop && loop->InUse ? loop : nullptr;
}

bool BuildPlan(const TStation& station, const TTheme& theme, TRtu6ActionTable& list) {
    for (int s = 1; s <= kThemeLoops; ++s) {
        const TLoop* loop = ActiveLoop(station, s);
        // Loops whose theme has no schedule are skipped, not errors. Any loop whose actions cannot
        // be built fails the whole plan.
        if (!loop || !theme.Loop(s).HasSchedule()) continue;
        if (!BuildLoopActions(theme.Loop(s), s, loop->IsStreetLamp, list)) return false;
    }
    return true;
}

bool BuildTempOnOff(const TStation& station, const TTempTheme& temp, TRtu6TempActionTable& list) {
    // Nothing is added when neither time is used or no loop is chosen, and that counts as success.
    if (!(temp.OnUsed || temp.OffUsed) || temp.Loops == 0) return true;
    TOnceOnOffInfo entry;
    entry.IsUsed = true;
    // Both times are cut to whole minutes and use the fixed mode.
    entry.OnTime = TruncToMinute(temp.OnDateTime);
    entry.OffTime = TruncToMinute(temp.OffDateTime);
    entry.OnTimeMode = entry.OffTimeMode = kModeFixed;
    entry.LampsMode = temp.LampsMode;
    entry.Saving = temp.Saving;
    for (int s = 1; s <= kThemeLoops; ++s) {
        const TLoop* loop = ActiveLoop(station, s);
        // Bit s-1 of Loops selects loop s.
        if (!loop || (temp.Loops & (1u << (s - 1))) == 0) continue;
        TRtu6Action action;
        // Add returning -1 means the list did not take the action, which fails the build.
        if (temp.OnUsed &&
            !(action.MakeOn(entry, s, loop->IsStreetLamp, 0) && list.Add(action) != -1))
            return false;
        if (temp.OffUsed && !(action.MakeOff(entry, s, 0) && list.Add(action) != -1)) return false;
    }
    // The start date comes from the on time, or from the off time when only off is used.
    list.StartDate = DateOf(temp.OnUsed ? temp.OnDateTime : temp.OffDateTime);
    return true;
}

bool BuildAll(const TStation& station, const TTheme& ordinary, const TTheme& weekend,
              const TTheme& holiday, const TCustomTheme& temporary, const TTempTheme& tempOnOff,
              TRtu6TimeTable& table) {
    if (!BuildPlan(station, ordinary, table.OrdinaryPlan())) return false;
    if (!BuildPlan(station, weekend, table.WeekendPlan())) return false;
    if (!BuildPlan(station, holiday, table.HolidayPlan())) return false;
    if (!BuildPlan(station, temporary.Theme, table.TemporaryPlan())) return false;
    // Checked after the four plans are built and before the temporary plan's dates are set.
    if (!TemporaryPlanEndFits(temporary.StartDate, temporary.Days)) return false;
    table.TemporaryPlan().StartDate = temporary.StartDate;
    table.TemporaryPlan().Days = temporary.Days;
    return BuildTempOnOff(station, tempOnOff, table.TemporaryOnOff());
}

}  // namespace

bool BuildTimeTable(const TStation& station, const TTheme& ordinary, const TTheme& weekend,
                    const TTheme& holiday, const TCustomTheme& temporary,
                    const TTempTheme& tempOnOff, TRtu6TimeTable& target) {
    target.Clear();
    TRtu6TimeTable built;
    if (BuildAll(station, ordinary, weekend, holiday, temporary, tempOnOff, built)) {
        built.AssignTo(target);
        return true;
    }
    ShowError("Unable MakeTimeTable.", "");
    return false;
}
