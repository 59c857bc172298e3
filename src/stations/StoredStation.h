#pragma once
// A station as the store keeps it, the rule by which two stations cannot both be stored, and
// the station editor's checks of the fields a user types.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct TStoredStation {
    std::string Name;
    int LinkKind = 0;
    int RtuAddress = 0;
    std::string PhoneNumber;  // SIM number; for GPRS the terminal's device identifier
    std::uint16_t LoopsMask = 0;
    std::string IpAddress;
    int IpPort = 0;
    bool Answered = false;
    std::string Group;  // a district or a road; empty for none
    // The stored version this copy was read at, where the store keeps versions (0: none).
    std::int64_t Version = 0;
};

// What a new or edited station shares with a stored one that forbids storing it.
enum class TClashField { Name, Address, DeviceId };

struct TClash {
    TClashField Field;
    int Owner;  // the id the clashing station was added with
};

// The stations a new or edited station must not clash with, looked up by hash, so that a
// whole list can be checked against a store of thousands in one pass. The rule:
// - a new or edited station of a link kind outside 0..2 clashes with nothing;
// - the same name clashes, whatever the link kinds;
// - when either station is on GPRS, only equal device IDs (non-empty) clash: GPRS replies are
//   told apart by the terminal's device ID, so controller addresses may repeat;
// - otherwise the same controller address clashes, and a new or edited short-message station
//   clashes with any station holding its SIM number.
class TClashIndex {
public:
    // The first station added of a name, address or number is the one a clash names.
    void Add(const TStoredStation& station, int owner);
    std::optional<TClash> Find(const TStoredStation& candidate) const;

private:
    std::unordered_map<std::string, int> Names_;
    std::unordered_map<std::string, int> DeviceIds_;    // non-empty, of every station
    std::unordered_map<std::string, int> GprsIds_;      // non-empty, of the GPRS stations
    std::unordered_map<int, int> OtherAddresses_;       // of the stations not on GPRS
    std::unordered_map<std::string, int> OtherPhones_;  // of the stations not on GPRS
};

inline constexpr int kLowestStationAddress = 1, kHighestStationAddress = 254;
inline constexpr std::size_t kShortestStationDeviceId = 6;

// The fields of a station as typed; blanks around them do not count.
struct TStationTexts {
    std::string Name;
    std::string Address;
    std::string DeviceId;
    int LinkKind = 0;
};

// The station editor's checks, in its order, each problem in its words; the fields go into
// `station` (name and device ID trimmed) as far as they are good.
std::vector<std::string> CheckStationTexts(const TStationTexts& texts, TStoredStation& station);

// The most characters a name or a group may have, in every store.
inline constexpr std::size_t kLongestStationText = 100;

inline constexpr const char* kNameNotGbk =
    "名称中有不能保存的字符(GBK字符集之外的文字), 请改用其他文字: ";

// A name or a group as a message names it: the first 20 characters and "..." when longer.
std::string ShortStationText(const std::string& text);

// The problem with a text every store must hold (a name or a group), or nothing: one GBK
// cannot hold, a control character (the database would cut a name at a NUL, the station file
// at a line break), more than kLongestStationText characters.
std::optional<std::string> StoredTextProblem(const std::string& text);
