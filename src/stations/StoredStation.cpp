/*
 * Files each station under its name, device ID and, for stations not on GPRS, controller address
 * and SIM number, in hash maps, and checks the texts a user types or a store must hold.
 * TClashIndex::Add fills the maps, and Find walks them in the rule's order, naming the owner that
 * was added first. CheckStationTexts copies the typed fields into a station and collects every
 * problem in the editor's order. StoredTextProblem and ShortStationText judge and shorten names
 * and groups, counting characters by UTF-8 lead bytes.
 */
#include "stations/StoredStation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/Encoding.h"
#include "protocol/ByteUtils.h"
#include "stations/StationBase.h"

namespace {

constexpr const char* kNoName = "请输入控制柜的名称.";
constexpr const char* kAddressRange = "RTU的地址码应在1到254之间.";
constexpr const char* kBadDeviceId = "SIM卡号码错误.";
constexpr const char* kControl = "名称和分组不能含有回车、换行、制表符等控制字符: ";
// The number of characters ShortStationText keeps before it adds "...".
constexpr std::size_t kShownCharacters = 20;

// A candidate whose link kind is outside kLinkRadio..kLinkGprs clashes with nothing.
bool IsKnownLink(int linkKind) {
    return linkKind >= kLinkRadio && linkKind <= kLinkGprs;
}

// Accepts a whole decimal int with an optional leading '+' and nothing around it: "+12" gives 12,
// while "12a", "" and a value past int's range give nothing.
std::optional<int> DecimalInt(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (begin == end || result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

// A UTF-8 continuation byte (10xxxxxx) belongs to the character before it.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts characters as the bytes that start one, so "路灯" is 6 bytes in UTF-8 and counts as 2.
std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// Counts the ASCII controls below space, and DEL; the bytes of multibyte characters are 0x80 or
// above and never count.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Control characters as \xNN, so that the message shows where they are.
std::string ShownControls(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (!IsControl(c)) {
            shown += c;
            continue;
        }
        // Holds four characters plus the terminating NUL, so a tab shows as \x09.
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
        shown += code;
    }
    return shown;
}

}  // namespace

// emplace keeps the first owner of each key, so a later duplicate never replaces the station a
// clash names. A device ID goes in only when it is non-empty, and also into GprsIds_ for a GPRS
// station.
void TClashIndex::Add(const TStoredStation& station, int owner) {
    Names_.emplace(station.Name, owner);
    if (!station.PhoneNumber.empty()) {
        DeviceIds_.emplace(station.PhoneNumber, owner);
        if (station.LinkKind == kLinkGprs) GprsIds_.emplace(station.PhoneNumber, owner);
    }
    if (station.LinkKind != kLinkGprs) {
        OtherAddresses_.emplace(station.RtuAddress, owner);
        OtherPhones_.emplace(station.PhoneNumber, owner);
    }
}

// Returns the first hit in this order: the name; for a GPRS candidate, only its non-empty ID
// against every station's; for any other candidate, its address among non-GPRS stations, then a
// non-empty ID among GPRS stations, then, for SMS, its SIM number among non-GPRS stations.
// Example: a radio candidate at address 5 clashes with a stored SMS station at 5 but not with a
// GPRS station at 5.
std::optional<TClash> TClashIndex::Find(const TStoredStation& candidate) const {
    auto in = [](const auto& map, const auto& key, TClashField field) -> std::optional<TClash> {
        const auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        return TClash{field, it->second};
    };
    if (!IsKnownLink(candidate.LinkKind)) return std::nullopt;
    if (auto clash = in(Names_, candidate.Name, TClashField::Name)) return clash;
    const std::string& id = candidate.PhoneNumber;
    if (candidate.LinkKind == kLinkGprs)
        return id.empty() ? std::nullopt : in(DeviceIds_, id, TClashField::DeviceId);
    if (auto clash = in(OtherAddresses_, candidate.RtuAddress, TClashField::Address)) return clash;
    if (!id.empty())
        if (auto clash = in(GprsIds_, id, TClashField::DeviceId)) return clash;
    if (candidate.LinkKind == kLinkSms) return in(OtherPhones_, id, TClashField::DeviceId);
    return std::nullopt;
}

// Checks every field even after a problem, so the editor can show all of them at once. The name,
// link kind and device ID are stored whatever the result; the address is stored only when it is a
// number in range.
std::vector<std::string> CheckStationTexts(const TStationTexts& texts, TStoredStation& station) {
    std::vector<std::string> problems;
    station.Name = Trim(texts.Name);
    if (station.Name.empty()) problems.emplace_back(kNoName);

    const std::string addressText = Trim(texts.Address);
    const auto address = DecimalInt(addressText);
    if (!address) {
        problems.push_back("\"" + addressText + "\" 不是有效的整数.");
    } else if (*address < kLowestStationAddress || *address > kHighestStationAddress) {
        problems.emplace_back(kAddressRange);
    } else {
        station.RtuAddress = *address;
    }

    station.LinkKind = texts.LinkKind;
    station.PhoneNumber = Trim(texts.DeviceId);
    const std::string& id = station.PhoneNumber;
    // An empty ID is wrong only for SMS and GPRS links. An ID that is typed must be at least
    // kShortestStationDeviceId long and pass IsDigits on any link, so "12345" fails on length.
    const bool wrongId = id.empty() ? (texts.LinkKind == kLinkSms || texts.LinkKind == kLinkGprs)
                                    : (id.size() < kShortestStationDeviceId || !IsDigits(id));
    if (wrongId) problems.emplace_back(kBadDeviceId);
    return problems;
}

// Steps one character at a time (a lead byte and its continuation bytes) up to 20. For example, 25
// Chinese characters keep the first 20 (60 bytes) plus "...", while exactly 20 come back
// unchanged.
std::string ShortStationText(const std::string& text) {
    std::size_t end = 0, shown = 0;
    while (end < text.size() && shown < kShownCharacters) {
        ++end;
        ++shown;
        while (end < text.size() && IsContinuation(text[end])) ++end;
    }
    return end < text.size() ? text.substr(0, end) + "..." : text;
}

// Only the first problem in this order is reported, so a text with both a non-GBK character and a
// control shows only the GBK message. The length is counted in characters, so 100 Chinese
// characters (300 bytes) pass.
std::optional<std::string> StoredTextProblem(const std::string& text) {
    if (!GbkCanHold(text)) return kNameNotGbk + ShortStationText(text);
    if (std::any_of(text.begin(), text.end(), IsControl))
        return kControl + ShownControls(ShortStationText(text));
    if (const std::size_t characters = Characters(text); characters > kLongestStationText)
        return "名称和分组最多" + std::to_string(kLongestStationText) + "个字, 这里有" +
               std::to_string(characters) + "个: " + ShortStationText(text);
    return std::nullopt;
}
