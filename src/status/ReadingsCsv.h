#pragma once
// Reading tables as CSV files that spreadsheet programs open right: UTF-8 with a byte-order
// mark, a header row with the units, RFC 3339 time stamps with the local UTC offset and the
// same moment as plain local time (which spreadsheets take for a date), one column per value
// to the controller's resolution, CR LF line ends, fields quoted where they need it.

#include <string>

#include "platform/Clock.h"
#include "status/ReadingSeries.h"

inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr const char* kTimeColumn = "时间";
inline constexpr const char* kLocalTimeColumn = "本地时间";

// A local date-time as "2026-12-13T08:30:00+08:00", with the offset the system's time zone
// has at that moment (daylight saving included); whole seconds.
std::string Rfc3339(TDateTime local);
// A local date-time as "2026-12-13 08:30:00"; whole seconds.
std::string LocalTimeText(TDateTime local);
// A value with a fixed number of decimals and a point, whatever the locale: no exponent, no
// binary tail.
std::string FixedNumber(double value, int decimals);
// The whole file. Values carry their column's decimals; a value a row lacks is an empty field.
std::string ReadingsCsv(const TReadingTable& table);
// Writes the file; a file that cannot be written raises TCheckError with the message the
// user sees.
void SaveReadingsCsv(const std::string& path, const TReadingTable& table);
