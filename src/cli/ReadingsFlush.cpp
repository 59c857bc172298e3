#include "cli/ReadingsFlush.h"

#include <ostream>
#include <string>

#include "base/Logs.h"
#include "pgstore/PgHistoryWriter.h"
#include "pgstore/PgStore.h"

int FlushReadingsOnExit(TStationStore* store, int code, std::ostream& err, int timeoutMs) {
    if (!store || !store->KeepsHistory()) return code;
    const bool flushed = store->FlushReadings(timeoutMs);
    const auto* pg = dynamic_cast<TIDataPg*>(store);
    TPgHistoryWriter* writer = pg ? pg->HistoryWriter() : nullptr;
    if (!writer) return code;
    // Given up here, so that the end of the system does not wait for them a second time.
    if (!flushed) writer->Abandon();
    // Lost to a full queue, refused by the server or given up now: all of them are named.
    if (const auto lost = writer->Stats().NotWritten()) {
        err << "rtu-cli: " << lost << " readings were not written to the database\n";
        LogError("History", "End of run", std::to_string(lost) + " readings", "not written");
    }
    return code;
}
