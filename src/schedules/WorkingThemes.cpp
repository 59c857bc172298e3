/*
 * Holds the four edited plans in one array, in kEditedThemeIds order, and finds a plan by a linear
 * search over the plan numbers. Loop-kind changes are applied across all four plans together.
 */
#include "schedules/WorkingThemes.h"

#include "platform/CheckError.h"
#include "schedules/ActionTables.h"
#include "schedules/NightAxis.h"

namespace {

bool HasLoop(std::uint16_t loops, int n) {
    // Bit n−1 stands for loop n.
    return (loops >> (n - 1)) & 1u;
}

int IndexOf(int themeId) {
    for (size_t i = 0; i < kEditedThemeIds.size(); ++i)
        if (kEditedThemeIds[i] == themeId) return static_cast<int>(i);
    return -1;
}

}  // namespace

TTheme* TWorkingThemes::Find(int themeId) {
    const int i = IndexOf(themeId);
    return i < 0 ? nullptr : &Themes_[static_cast<size_t>(i)];
}

const TTheme* TWorkingThemes::Find(int themeId) const {
    const int i = IndexOf(themeId);
    return i < 0 ? nullptr : &Themes_[static_cast<size_t>(i)];
}

TTheme& TWorkingThemes::Theme(int themeId) {
    TTheme* theme = Find(themeId);
    // Raises instead of returning nullptr.
    RaiseIf(theme == nullptr);
    return *theme;
}

void TWorkingThemes::SyncLampLoop(int n, bool ticked, std::uint16_t streetLampLoops) {
    if (n < 1 || n > kThemeLoops) return;
    // Finds the lowest ticked loop other than n, or 0 if there is none. For example, n = 3 with
    // loops 2 and 5 ticked gives 2.
    int source = 0;
    for (int other = 1; other <= kThemeLoops && source == 0; ++other)
        if (other != n && HasLoop(streetLampLoops, other)) source = other;
    for (TTheme& theme : Themes_) {
        // Copies the whole record from the source loop into each plan.
        if (ticked && source != 0)
            theme.Loop(n) = theme.Loop(source);
        else
            SetLoopKind(ticked, theme.Loop(n));
    }
}

void ApplyLoopKinds(TTheme& theme, std::uint16_t streetLampLoops) {
    for (int n = 1; n <= kThemeLoops; ++n) SetLoopKind(HasLoop(streetLampLoops, n), theme.Loop(n));
}

bool IsValidTemporaryPlan(TDateTime startDate, int days, TDateTime today) {
    // Only the date parts are compared, so a start of today counts at any hour.
    return DateOf(startDate) >= DateOf(today) && days != 0;
}

TTempTheme TempSwitchOnRecord(const TTempOnInput& input, std::uint16_t streetLampLoops) {
    TTempTheme record;
    if (!input.Use) return record;
    record.OnUsed = true;
    record.OnDateTime = DateOf(input.Date) + TruncToMinute(input.Time);
    record.Loops = input.Loops;
    // A single street-lamp loop among the chosen loops is enough for the lamp mode to go.
    if ((input.Loops & streetLampLoops) != 0) {
        record.LampsMode = input.LampsMode;
        record.Saving = input.Saving;
    } else {
        record.LampsMode = 1;
    }
    return record;
}
