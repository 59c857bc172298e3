#pragma once
// Reading tables as CSV files that spreadsheet programs open right: UTF-8 with a byte-order
// mark, a header row with the units, RFC 3339 time stamps with the local UTC offset, one
// column per value, CR LF line ends, fields quoted where they need it.

#include <string>

#include "platform/Clock.h"
#include "status/ReadingSeries.h"

inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr const char* kTimeColumn = "时间";

// A local date-time as "2026-12-13T08:30:00+08:00", with the offset the system's time zone
// has at that moment (daylight saving included); whole seconds.
std::string Rfc3339(TDateTime local);
// A field as it stands, or between double quotes (doubled inside) when it holds a comma, a
// double quote or a line break.
std::string CsvField(const std::string& text);
// The whole file. Values are written in their shortest form that reads back to the same
// number; a value a row lacks is an empty field.
std::string ReadingsCsv(const TReadingTable& table);
// Writes the file; a file that cannot be written raises TCheckError with the message the
// user sees.
void SaveReadingsCsv(const std::string& path, const TReadingTable& table);
