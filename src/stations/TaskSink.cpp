/*
 * Holds the running sender in one atomic pointer, which any thread may read or swap.
 */
#include "stations/TaskSink.h"

#include <atomic>

namespace {
std::atomic<TTaskSink*> gSink{nullptr};
}

TTaskSink* CurrentTaskSink() {
    return gSink.load();
}
void SetTaskSink(TTaskSink* sink) {
    gSink.store(sink);
}
