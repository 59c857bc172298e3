#pragma once
// The records of the session under test, read the way the window reads its current session's:
// a fixture says whose records are in view (TRecordsInView), and the checks read "the current"
// status, time table, parameters … of that session. Only for tests that run no InitSystem
// (the program's own current records are the window's current session's: app/SystemInit.h).

#include "session/ReplyRecords.h"

inline TReplyRecords*& RecordsInViewSlot() {
    static TReplyRecords* records = nullptr;
    return records;
}

// Puts a session's records in view for its lifetime, emptied at both ends; the records in
// view before come back after it.
class TRecordsInView {
public:
    explicit TRecordsInView(TReplyRecords& records)
        : Records_(records), Previous_(RecordsInViewSlot()) {
        RecordsInViewSlot() = &records;
        records.Clear();
    }
    ~TRecordsInView() {
        Records_.Clear();
        RecordsInViewSlot() = Previous_;
    }
    TRecordsInView(const TRecordsInView&) = delete;
    TRecordsInView& operator=(const TRecordsInView&) = delete;

private:
    TReplyRecords& Records_;
    TReplyRecords* Previous_;
};

namespace {

inline TReplyRecords& RecordsInView() {
    return *RecordsInViewSlot();
}
inline TRtu6Status& CurrentStatus() {
    return RecordsInView().Status;
}
inline TRtu6TimeTable& CurrentTimeTable() {
    return RecordsInView().TimeTable;
}
inline TRtu6ThemesCRC& CurrentPlanStatus() {
    return RecordsInView().PlanStatus;
}
inline TRtu6TimeStatusTable& CurrentWorkTable() {
    return RecordsInView().WorkTable;
}
inline TRtu6Parameters& CurrentParameters() {
    return RecordsInView().Parameters;
}
inline void ClearCurrentData() {
    RecordsInView().Clear();
}

}  // namespace
