#include "status/StatusRequests.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/CheckError.h"
#include "status/LcuTables.h"

namespace {

constexpr const char* kAddressListMessage = "地址表错误.";

// The whole trimmed text as a decimal integer (an optional sign, digits only).
std::optional<int> DecimalValue(const std::string& text) {
    const std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    // Ten digits would already leave every range asked for here.
    if (digits.empty() || digits.size() > 9 || !IsDigits(digits)) return std::nullopt;
    const int value = std::stoi(std::string(digits));
    return negative ? -value : value;
}

int CountInRange(const std::string& text, int low, int high) {
    const std::optional<int> count = DecimalValue(text);
    RaiseIf(!count || *count < low || *count > high,
            "记录数应在" + std::to_string(low) + "-" + std::to_string(high) + "之间.");
    return *count;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal address must be exactly one byte: two digits.
constexpr size_t kHexAddressDigits = 2;

// The digits after a hexadecimal mark as a number; none when one of them is no digit.
std::optional<int> HexValue(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (HexDigit(c) < 0) return std::nullopt;
        value = value * 16 + HexDigit(c);
    }
    return value;
}

// One address of a typed list: decimal, or after one of `hexMarks` exactly two hexadecimal
// digits. A field that is no number says so; a number outside 1..255, or a hexadecimal one
// that is not one byte, gets the general message.
int ListedAddress(const std::string& field, std::string_view hexMarks) {
    const bool hex = !field.empty() && hexMarks.find(field[0]) != std::string_view::npos;
    const std::optional<int> value =
        hex ? HexValue(std::string_view(field).substr(1)) : DecimalValue(field);
    RaiseIfNot(value.has_value(), "\"" + field + "\" 不是有效的整数.");
    RaiseIf(hex && field.size() != 1 + kHexAddressDigits);
    RaiseIf(*value < 1 || *value > kMaxLamp);
    return *value;
}

// The addresses of the trimmed, upper-cased list up to its first empty field; 1..31 of them.
std::vector<int> ListedAddresses(const std::string& text, std::string_view hexMarks) {
    std::string list = Trim(text);
    for (char& c : list) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    RaiseIf(list.empty());
    std::vector<int> addresses;
    size_t begin = 0;
    while (begin <= list.size()) {
        const size_t comma = std::min(list.find(',', begin), list.size());
        const std::string field = Trim(list.substr(begin, comma - begin));
        if (field.empty()) break;
        addresses.push_back(ListedAddress(field, hexMarks));
        begin = comma + 1;
    }
    RaiseIf(addresses.empty() || addresses.size() > LcuCommand::kMaxListed);
    return addresses;
}

}  // namespace

namespace StatusRequest {

TBytes Alarms(const std::string& countText) {
    return TBytes(1, static_cast<char>(CountInRange(countText, 0, kMaxAlarms)));
}

TBytes History(const std::string& countText, TDateTime cutOff, TDateTime now) {
    const int count = CountInRange(countText, 1, kMaxHistory);
    const TDateTime minute = std::floor(cutOff * kMinutesPerDay + 1e-6) / kMinutesPerDay;
    TBytes data(4, '\0');
    if (now > minute) {
        const TDateParts date = DecodeDate(minute);
        const TTimeParts time = DecodeTime(minute);
        data = {static_cast<char>(ToBcd(date.Month)), static_cast<char>(ToBcd(date.Day)),
                static_cast<char>(ToBcd(time.Hour)), static_cast<char>(ToBcd(time.Minute))};
    }
    return data + static_cast<char>(count);
}

}  // namespace StatusRequest

namespace LcuRequest {

std::uint8_t FlagsByte(const THeads& heads) {
    std::uint8_t flags = LcuCommand::HeadsByte(heads.OnOff);
    if (heads.SavingShown)
        flags |= LcuCommand::HeadsByte({false, false, heads.Saving[0], heads.Saving[1]});
    return flags;
}

TBytes Command(TTarget target, const std::string& listText, std::uint8_t flags) {
    switch (target) {
        case TTarget::All:
            return LcuCommand::SwitchAll(flags);
        case TTarget::Odd:
            return LcuCommand::SwitchOdd(flags);
        case TTarget::Even:
            return LcuCommand::SwitchEven(flags);
        case TTarget::Listed:
            break;
    }
    try {
        return *LcuCommand::SwitchLamps(ListedAddresses(listText, "#$"), flags);
    } catch (const TCheckError&) {
        throw TCheckError(kAddressListMessage);
    }
}

TBytes StatusRead(bool all, const std::string& listText) {
    if (all) return LcuCommand::ReadAll();
    try {
        return *LcuCommand::ReadLamps(ListedAddresses(listText, "$"));
    } catch (const TCheckError& e) {
        throw TCheckError(kAddressListMessage + std::string(e.what()));
    }
}

}  // namespace LcuRequest

namespace LcuRequest {

// A head of a unit with more heads is shown with every head below it.
TBoxesShown BoxesShown(TLampType type) {
    TBoxesShown shown;
    shown.OnOff[3] = type == TLampType::Four;
    shown.OnOff[2] = type == TLampType::Three || shown.OnOff[3];
    shown.OnOff[1] = type == TLampType::Two || type == TLampType::TwoSaving || shown.OnOff[2];
    shown.OnOff[0] = true;
    shown.SavingPanel = type == TLampType::OneSaving || type == TLampType::TwoSaving;
    shown.Saving = {true, type == TLampType::TwoSaving};
    return shown;
}

}  // namespace LcuRequest
