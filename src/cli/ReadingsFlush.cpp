#include "cli/ReadingsFlush.h"

#include <ostream>

#include "pgstore/PgHistoryWriter.h"
#include "pgstore/PgStore.h"

int FlushReadingsOnExit(TStationStore* store, int code, std::ostream& err, int timeoutMs) {
    if (!store || !store->KeepsHistory() || store->FlushReadings(timeoutMs)) return code;
    const auto* pg = dynamic_cast<TIDataPg*>(store);
    // Given up here, so that the end of the system does not wait for them a second time.
    const std::size_t left = pg && pg->HistoryWriter() ? pg->HistoryWriter()->Abandon() : 0;
    err << "rtu-cli: " << left << " readings were not written to the database\n";
    return code;
}
