/*
 * Turns a reading table into CSV text and writes it to a file. ReadingsCsv builds a header of the
 * two time columns and the table's quoted column names, then one line per row: the row's moment as
 * an RFC 3339 stamp, the same moment as plain local text, and each value written by FixedNumber
 * with its column's decimals. The offset in the stamp comes from mktime and localtime_r for that
 * local moment. Both stamps are first cut to whole seconds by WholeSeconds, so they name the same
 * second. SaveReadingsCsv writes the finished text in one go and raises only after closing the
 * file.
 */
#include "status/ReadingsCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

#include "platform/CheckError.h"
#include "protocol/ByteUtils.h"

namespace {

// The offset from UTC, in seconds, that the system's time zone has at a local moment.
long UtcOffsetAt(const TDateParts& date, const TTimeParts& time) {
    // The local fields go to mktime with tm_isdst -1 so the zone's rules decide on daylight
    // saving; tm_gmtoff of the moment split again by localtime_r is the offset.
    std::tm parts{};
    parts.tm_year = date.Year - 1900;
    parts.tm_mon = date.Month - 1;
    parts.tm_mday = date.Day;
    parts.tm_hour = time.Hour;
    parts.tm_min = time.Minute;
    parts.tm_sec = time.Second;
    parts.tm_isdst = -1;  // let the zone's rules say
    const std::time_t moment = std::mktime(&parts);
    std::tm local{};
    // A moment mktime cannot represent gives offset 0, so the stamp then ends in "+00:00".
    if (moment == -1 || localtime_r(&moment, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

std::string OffsetText(long seconds) {
    // Example: -19800 seconds gives 330 minutes and "-05:30"; the hours are kept to two digits so
    // sign, digits, colon and terminator fit the eight bytes.
    const char sign = seconds < 0 ? '-' : '+';
    const long minutes = std::labs(seconds) / 60;
    char text[8];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, minutes / 60 % 100, minutes % 60);
    return text;
}

// Milliseconds are cut, not rounded, so that a stamp never names the next second.
TDateTime WholeSeconds(TDateTime local) {
    // Adding a millionth of a second before the floor keeps a value meant as a whole second, but
    // stored just below it, from being cut to the second before.
    return std::floor(local * kSecondsPerDay + 1e-6) / kSecondsPerDay;
}

}  // namespace

std::string Rfc3339(TDateTime local) {
    // Date and time parts are taken from the cut value, so the offset is looked up for the very
    // second the stamp prints.
    const TDateTime seconds = WholeSeconds(local);
    const TDateParts date = DecodeDate(seconds);
    const TTimeParts time = DecodeTime(seconds);
    return FormatDateTime("yyyy-mm-ddThh:nn:ss", seconds) + OffsetText(UtcOffsetAt(date, time));
}

std::string LocalTimeText(TDateTime local) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", WholeSeconds(local));
}

std::string FixedNumber(double value, int decimals) {
    // Room for the largest double's 309 digits, its sign, point and decimals: written whole.
    std::string number(std::numeric_limits<double>::max_exponent10 + 4 + std::max(decimals, 0),
                       '\0');
    // to_chars writes in the C locale whatever the program's locale is; when it fails the value
    // becomes an empty string, so an empty field.
    const auto result = std::to_chars(number.data(), number.data() + number.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    // Trims to the written length; e.g. -0.001 at two decimals is written "-0.00", holds only '-',
    // '0' and '.', and so loses its sign.
    number.resize(static_cast<std::size_t>(result.ptr - number.data()));
    // A reading a hair below zero rounds to zero, not to "-0.00".
    if (number[0] == '-' && number.find_first_not_of("-0.") == std::string::npos)
        number.erase(0, 1);
    return number;
}


std::string ReadingsCsv(const TReadingTable& table) {
    std::string csv = kUtf8Bom;
    csv += kTimeColumn;
    csv += std::string(",") + kLocalTimeColumn;
    for (const std::string& column : table.Columns) csv += "," + CsvField(column);
    csv += "\r\n";
    for (const TReadingRow& row : table.Rows) {
        csv += Rfc3339(row.Time) + "," + LocalTimeText(row.Time);
        // Every column gets its comma even when the row has fewer values, so each line has the
        // same number of fields; a missing or empty value leaves an empty field.
        for (size_t c = 0; c < table.Columns.size(); ++c) {
            csv += ',';
            if (c < row.Values.size() && row.Values[c])
                csv += CsvField(FixedNumber(*row.Values[c], table.DecimalsOf(c)));
        }
        csv += "\r\n";
    }
    return csv;
}

void SaveReadingsCsv(const std::string& path, const TReadingTable& table) {
    const std::string csv = ReadingsCsv(table);
    // Truncation replaces any existing file; binary mode keeps the "\r\n" line ends exactly as
    // built.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    file.close();
    // close() flushes, so testing the stream afterwards catches a failed open, write or flush
    // alike.
    RaiseIf(!file, "无法写入文件\"" + path + "\".");
}
