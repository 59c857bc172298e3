#pragma once
// What the user types on the parameter pages, checked and turned into controller values, and
// the texts those pages show for values read back. A failed check raises TCheckError with the
// text the user sees; where a field is given it gets the focus first.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CheckError.h"
#include "platform/Clock.h"
#include "protocol/ByteUtils.h"

// The automatic saving intervals the controller knows, in minutes, in list order.
inline constexpr std::array<int, 6> kAutoSaveMinutes = {0, 10, 30, 60, 120, 240};
// The hours of the weekly report's hour list, in list order.
inline constexpr std::array<int, 4> kWeeklyReportHours = {0, 6, 12, 18};
inline constexpr int kMaxRouteAddresses = 64;

// The whole trimmed text as a decimal integer with an optional sign; false otherwise.
bool IntOfText(const std::string& text, int& value);

// The centre address: a one-character text gets a leading "0" (written back into text); the
// text must give exactly one byte.
std::uint8_t CenterAddressOfText(std::string& text, TFocusTarget* field = nullptr);
// The route table: a one-character text gets a leading "0"; at most 64 bytes; text is then
// rewritten as the bytes' hexadecimal without blanks. A text that is not hexadecimal is
// refused rather than written as an empty table.
TBytes RouteTableOfText(std::string& text, TFocusTarget* field = nullptr);
// The light-meter control byte: 0 when the meter is not used, else 0x80 + the lux setting
// 1..127.
std::uint8_t LightControlOfText(bool automatic, const std::string& text);
// The centre SIM number, trimmed: empty or digits only.
std::string CenterPhoneOfText(const std::string& text);
// A voltage limit low..high; `message` when the text is no such number.
int VoltageLimitOfText(const std::string& text, int low, int high, const std::string& message);
// The report time byte: daily (3) the hour 0..23 of `text`; weekly (4) the weekday 1..7 of
// `text` + 8 × the hour slot 0..3 (-1: none chosen); 0 for the other periods.
int ReportTimeOfText(int period, const std::string& text, int hourSlot);
// The current drop rate in percent 0..100.
std::uint8_t CurrentDropRateOfText(const std::string& text);

// The meter-reading command table: an empty text is the empty table 00 00; otherwise
// hexadecimal of count n, length L and n commands of L bytes.
TBytes MeterCommandsOfText(const std::string& text, TFocusTarget* field = nullptr);
// The same check of a table given as bytes: raises "读表命令格式错误." when it does not add up.
void CheckMeterCommands(const TBytes& table, TFocusTarget* field = nullptr);
// The table as lines: its first two bytes, then one command per line, as spaced hexadecimal;
// the single line "数据格式错误." for a table that does not add up.
std::vector<std::string> MeterCommandLines(const TBytes& table);

// A holiday typed as "m-d" as the "mm-dd" entry of the list, checked as a date of `year`.
std::string HolidayEntryOfText(const std::string& text, int year);

// "GMT+08:00", "GMT-05:30".
std::string TimeZoneText(double hours);
// "yyyy-mm-dd hh:nn:ss (星期一)"; the weekday 1..7 as the controller gave it.
std::string ControllerClockText(TDateTime clock, int weekday);
