#pragma once
// A station's plans as its controller takes them: the edited plans made into action lists for
// the loops the station has in use.

#include "schedules/ActionTables.h"
#include "schedules/Themes.h"
#include "schedules/TimeTables.h"

class TStation;

// Fills `target` from edited plans (plans not to be sent are passed cleared): each plan of
// the loops of the station that exist, are in use and have a schedule, sharing identical
// actions between loops. On failure (an entry that makes no action, more than 15 distinct
// actions in a plan, more than 2 for the temporary on/off) logs "Unable MakeTimeTable." and
// answers false with the target cleared. A street-lamp entry with a lamp mode outside 1..30
// raises the general check error (the target is cleared then too).
bool BuildTimeTable(const TStation& station, const TTheme& ordinary, const TTheme& weekend,
                    const TTheme& holiday, const TCustomTheme& temporary,
                    const TTempTheme& tempOnOff, TRtu6TimeTable& target);
