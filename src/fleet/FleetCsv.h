#pragma once
// A fleet job's results as a CSV file: UTF-8 with a byte-order mark, CR LF line ends, one row
// per station with its outcome, attempts, times (RFC 3339 with milliseconds and the local
// offset), value and the payload sent in hex. A job is resumed from its file: the stations
// not yet verified are worked again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/FleetJob.h"

inline constexpr const char* kFleetCsvHeader =
    "station,number,device_id,address,outcome,attempts,started,ended,value,payload";

// "2026-12-13T20:30:00.125+08:00"
std::string Rfc3339Ms(TDateTime local);
std::optional<TDateTime> ParseRfc3339Ms(std::string_view text);

std::string FleetCsv(const std::vector<TFleetResult>& results);
// Writes the file at once (a failure raises TCheckError).
void SaveFleetCsv(const std::string& path, const std::vector<TFleetResult>& results);
// The rows of a file FleetCsv made (with or without its mark); nullopt, with `error` naming
// the line, for a file that is not one.
std::optional<std::vector<TFleetResult>> ParseFleetCsv(std::string_view text, std::string& error);
std::optional<std::vector<TFleetResult>> ReadFleetCsv(const std::string& path, std::string& error);

// The rows a resumed job keeps (verified) and the stations it works again (the others, by
// station number, in the file's order).
struct TFleetResume {
    std::vector<TFleetResult> Kept;
    std::vector<int> Again;
};
TFleetResume PlanResume(const std::vector<TFleetResult>& rows);
