/*
 * Resets each reply record: three through Clear, two by reassignment.
 */
#include "session/ReplyRecords.h"

void TReplyRecords::Clear() {
    Status.Clear();
    TimeTable.Clear();
    PlanStatus.Clear();
    WorkTable = TRtu6TimeStatusTable();
    Parameters = TRtu6Parameters();
}
