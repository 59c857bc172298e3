#pragma once
// The four plans the schedule editor works on, addressed by their plan number, and the
// decisions of the editor that need no window: a loop's kind following its street-lamp box,
// whether a temporary plan is in force, and the temporary switch-on record to write.

#include <array>
#include <cstdint>

#include "platform/Clock.h"
#include "schedules/Themes.h"

inline constexpr int kNormalThemeId = 0;
inline constexpr int kWeekendThemeId = 8;
inline constexpr int kHolidayThemeId = 9;
inline constexpr int kTemporaryThemeId = 10;
inline constexpr std::array<int, 4> kEditedThemeIds = {kNormalThemeId, kWeekendThemeId,
                                                       kHolidayThemeId, kTemporaryThemeId};

class TWorkingThemes {
public:
    // The plan of a plan number; nullptr for any number but 0, 8, 9 and 10.
    TTheme* Find(int themeId);
    const TTheme* Find(int themeId) const;
    // As Find, for a number known to be one of the four (any other raises the check error).
    TTheme& Theme(int themeId);

    // Loop n's street-lamp box became `ticked`; `streetLampLoops` holds the other boxes.
    // Ticked beside another ticked box: loop n takes the schedule of the lowest such loop in
    // all four plans (street-lamp loops share one schedule). Otherwise loop n's record turns
    // to the box's kind in all four plans.
    void SyncLampLoop(int n, bool ticked, std::uint16_t streetLampLoops);

private:
    std::array<TTheme, kEditedThemeIds.size()> Themes_{};
};

// Every loop of `theme` turned to the kind its bit in `streetLampLoops` gives.
void ApplyLoopKinds(TTheme& theme, std::uint16_t streetLampLoops);

// A temporary plan is in force from a start date of today or later for at least one day.
bool IsValidTemporaryPlan(TDateTime startDate, int days, TDateTime today);

// What the temporary switch-on page asks to write.
struct TTempOnInput {
    bool Use = false;
    TDateTime Date = 0;  // its date part counts
    TDateTime Time = 0;  // its time of day, cut to minutes, counts
    std::uint16_t Loops = 0;
    int LampsMode = 1;
    bool Saving = false;
};

// The record to write: cleared (which cancels a pending switch-on) unless Use; the lamp mode
// goes only with a street-lamp loop among the loops, otherwise mode 1.
TTempTheme TempSwitchOnRecord(const TTempOnInput& input, std::uint16_t streetLampLoops);
