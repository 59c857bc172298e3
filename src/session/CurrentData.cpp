/*
 * Keeps one process-wide instance of each reply record, built on first use, and hands out
 * references into it. ClearCurrentData resets those same objects in place, so references taken
 * earlier stay valid.
 */
#include "session/CurrentData.h"

#include "session/Rtu6Parameters.h"
#include "schedules/ActionTables.h"
#include "schedules/TimeTables.h"
#include "schedules/WorkTable.h"
#include "status/Rtu6Status.h"

namespace {

struct TCurrentData {
    TRtu6Status Status;
    TRtu6TimeTable TimeTable;
    TRtu6ThemesCRC PlanStatus;
    TRtu6TimeStatusTable WorkTable;
    TRtu6Parameters Parameters;
};

// A function-local static is built on the first call, so no caller can reach it before
// construction, whatever the start-up order of other files.
TCurrentData& Data() {
    static TCurrentData data;
    return data;
}

}  // namespace

TRtu6Status& CurrentStatus() {
    return Data().Status;
}
TRtu6TimeTable& CurrentTimeTable() {
    return Data().TimeTable;
}
TRtu6ThemesCRC& CurrentPlanStatus() {
    return Data().PlanStatus;
}
TRtu6TimeStatusTable& CurrentWorkTable() {
    return Data().WorkTable;
}
TRtu6Parameters& CurrentParameters() {
    return Data().Parameters;
}

void ClearCurrentData() {
    Data().Status.Clear();
    Data().TimeTable.Clear();
    Data().PlanStatus.Clear();
    // Work table and parameters are reset by assigning a default object; the other three use their
    // own Clear.
    Data().WorkTable = TRtu6TimeStatusTable();
    Data().Parameters = TRtu6Parameters();
}
