#pragma once
// What the last replies of one station session said: the records the reply parser (sender
// thread) fills field by field, and the window reads when an item's WM_DATA_ITEM arrives.

#include "schedules/ActionTables.h"
#include "schedules/TimeTables.h"
#include "schedules/WorkTable.h"
#include "session/Rtu6Parameters.h"
#include "status/Rtu6Status.h"

struct TReplyRecords {
    TRtu6Status Status;
    TRtu6TimeTable TimeTable;
    TRtu6ThemesCRC PlanStatus;
    TRtu6TimeStatusTable WorkTable;
    TRtu6Parameters Parameters;

    // Puts every record back to its start-up state.
    void Clear();
};
