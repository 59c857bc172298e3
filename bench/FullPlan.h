#pragma once
// A full plan for the chart benchmarks: 16 loops, the even ones six on/off pairs each, the
// odd ones street-lamp loops with five lamp-mode changes each.

#include "schedules/Themes.h"

inline TTheme FullPlan() {
    TTheme theme;
    for (int n = 1; n <= kThemeLoops; ++n) {
        TOnOffInfo& loop = theme.Loop(n);
        loop.IsStreetLamp = n % 2 == 1;
        for (int k = 1; k <= kEntriesPerLoop; ++k) {
            TOnceOnOffInfo& entry = loop.Entry(k);
            entry.IsUsed = true;
            entry.OnTimeMode = kModeFixed;
            entry.OffTimeMode = kModeFixed;
            // Pairs every two hours from 18:00: on at even hours, off 50 minutes later.
            entry.OnTime = ((18 + 2 * (k - 1)) % 24) / 24.0 + n / 1440.0;
            entry.OffTime = entry.OnTime + 50 / 1440.0;
            entry.LampsMode = k;
            entry.Saving = k % 2 == 0;
        }
        if (loop.IsStreetLamp) loop.Entry(1).OffTime = 6.5 / 24;
    }
    return theme;
}
