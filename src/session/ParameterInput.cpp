/*
 * Each parser trims or pads the typed text, checks its range or format through IntInRange or a
 * table check, and raises through RaiseIf/RaiseIfNot with a fixed message. The caller therefore
 * gets either a value or an exception. The helpers at the end go the other way, from controller
 * values to display text.
 */
#include "session/ParameterInput.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "session/MeterCommandTable.h"

namespace {

constexpr int kMaxLux = 127;
constexpr std::uint8_t kLightMeterOn = 0x80;
constexpr int kMaxDropRate = 100;
constexpr int kDailyReport = 3, kWeeklyReport = 4;
constexpr int kReportSlotShift = 8;
constexpr const char* kWeekdayNames[] = {"一", "二", "三", "四", "五", "六", "日"};

constexpr const char* kCenterAddressError = "控制方地址码错误.";
constexpr const char* kRouteTableError = "路由地址表输入错误.";
constexpr const char* kLuxError = "照度数值错误.";
constexpr const char* kPhoneError = "SIM卡号码错误.";
constexpr const char* kReportTimeError = "自动上报时间设置错误.";
constexpr const char* kDropRateError = "电流变率过小或上升设定，继续设定将禁止此项功能.";
constexpr const char* kMeterCommandError = "读表命令格式错误.";
constexpr const char* kMeterTableBroken = "数据格式错误.";
constexpr const char* kHolidayError = "日期格式错误.";

// An integer of text within low..high, or raise message.
int IntInRange(const std::string& text, int low, int high, const std::string& message) {
    int value = 0;
    RaiseIfNot(IntOfText(text, value) && value >= low && value <= high, message);
    return value;
}

// A one-character hexadecimal text stands for one byte.
void PadSingleDigit(std::string& text) {
    if (text.size() == 1) text = "0" + text;
}

}  // namespace

bool IntOfText(const std::string& text, int& value) {
    std::string trimmed = Trim(text);
    // std::from_chars takes a leading '-' but not '+', so a '+' is removed by hand. "+-5" is
    // refused so the sign cannot be doubled.
    const bool plus = !trimmed.empty() && trimmed[0] == '+';
    if (plus) trimmed.erase(0, 1);
    if (trimmed.empty() || (plus && trimmed[0] == '-')) return false;
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
    // Both results are checked: "12x" parses 12 but stops short and is refused, and an
    // out-of-range number gives result_out_of_range.
    return error == std::errc() && stop == end;
}

std::uint8_t CenterAddressOfText(std::string& text, TFocusTarget* field) {
    // Padding runs before conversion and stays in the caller's text, so "A" shows as "0A" and
    // gives the byte 0x0A.
    PadSingleDigit(text);
    const TBytes address = HexTextToBytes(text);
    RaiseIfNot(address.size() == 1, kCenterAddressError, field);
    return ByteAt(address, 0);
}

TBytes RouteTableOfText(std::string& text, TFocusTarget* field) {
    PadSingleDigit(text);
    const TBytes table = HexTextToBytes(text);
    // An empty result from non-blank text counts as unreadable; a blank text is the legitimate
    // empty table.
    const bool unreadable = table.empty() && !Trim(text).empty();
    RaiseIf(unreadable || table.size() > kMaxRouteAddresses, kRouteTableError, field);
    text = BytesToHexText(table, false);
    return table;
}

std::uint8_t LightControlOfText(bool automatic, const std::string& text) {
    if (!automatic) return 0;
    // Example: automatic with "50" gives 0x80 + 50 = 0xB2. "0" and "128" raise, and a
    // non-automatic setting ignores the text.
    return static_cast<std::uint8_t>(kLightMeterOn + IntInRange(text, 1, kMaxLux, kLuxError));
}

std::string CenterPhoneOfText(const std::string& text) {
    std::string number = Trim(text);
    RaiseIfNot(number.empty() || IsDigits(number), kPhoneError);
    return number;
}

int VoltageLimitOfText(const std::string& text, int low, int high, const std::string& message) {
    return IntInRange(text, low, high, message);
}

int ReportTimeOfText(int period, const std::string& text, int hourSlot) {
    // The daily hour is returned as typed. Any period but 3 and 4 returns 0 without reading the
    // text.
    if (period == kDailyReport) return IntInRange(text, 0, 23, kReportTimeError);
    if (period != kWeeklyReport) return 0;
    const int weekday = IntInRange(text, 1, 7, kReportTimeError);
    // The weekday is checked first, so a bad weekday raises even when no slot is chosen.
    RaiseIf(hourSlot < 0 || hourSlot >= static_cast<int>(kWeeklyReportHours.size()),
            kReportTimeError);
    // Example: weekday "3" with slot 2 (12 o'clock) gives 3 + 8*2 = 19. Weekdays stay in the low
    // three bits.
    return weekday + kReportSlotShift * hourSlot;
}

std::uint8_t CurrentDropRateOfText(const std::string& text) {
    // A value outside 0..100 is refused whole: its low byte alone could pass for a rate.
    return static_cast<std::uint8_t>(IntInRange(text, 0, kMaxDropRate, kDropRateError));
}

TBytes MeterCommandsOfText(const std::string& text, TFocusTarget* field) {
    // Count 0 and length 0, which AddsUp accepts as a table with no commands.
    if (Trim(text).empty()) return TBytes(2, '\0');
    // A text that is not hexadecimal must not go out as "no commands".
    const TBytes table = HexTextToBytes(text);
    // An empty or short conversion fails AddsUp's two-byte minimum, so an unreadable text raises
    // here.
    CheckMeterCommands(table, field);
    return table;
}

void CheckMeterCommands(const TBytes& table, TFocusTarget* field) {
    RaiseIfNot(MeterCommandTable::AddsUp(table), kMeterCommandError, field);
}

std::vector<std::string> MeterCommandLines(const TBytes& table) {
    if (!MeterCommandTable::AddsUp(table)) return {kMeterTableBroken};
    // The first line is the count and length header; each command line follows in table order.
    std::vector<std::string> lines{BytesToHexText(table.substr(0, 2))};
    for (const TBytes& command : MeterCommandTable::Commands(table))
        lines.push_back(BytesToHexText(command));
    return lines;
}

std::string HolidayEntryOfText(const std::string& text, int year) {
    const std::string trimmed = Trim(text);
    int month = 0, day = 0;
    // Fields 1 and 2 around '-' give month and day. Because the date is checked in `year`, "2-29"
    // passes only in a leap year and "4-31" never does.
    RaiseIfNot(IntOfText(GetField(trimmed, 1, '-'), month) &&
                   IntOfText(GetField(trimmed, 2, '-'), day) &&
                   TryEncodeDate(year, month, day).has_value(),
               kHolidayError);
    char entry[32];
    // %02d pads, so month 5 and day 1 become "05-01".
    std::snprintf(entry, sizeof entry, "%02d-%02d", month, day);
    return entry;
}

std::string TimeZoneText(double hours) {
    // Rounds the absolute value to minutes and prints the sign separately. -5.5 gives 330 minutes,
    // shown as "GMT-05:30"; -0.0 satisfies >= 0 and shows '+'.
    const long minutes = std::lround(std::fabs(hours) * 60);
    char text[48];
    std::snprintf(text, sizeof text, "GMT%c%02ld:%02ld", hours >= 0 ? '+' : '-', minutes / 60,
                  minutes % 60);
    return text;
}

std::string ControllerClockText(TDateTime clock, int weekday) {
    // A weekday outside 1..7 leaves the name blank instead of indexing past the table.
    const std::string day = weekday >= 1 && weekday <= 7 ? kWeekdayNames[weekday - 1] : "";
    return DateTimeToText(clock) + " (星期" + day + ")";
}
