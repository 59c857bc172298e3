/*
 * Parses the comma-separated setting once into network and mask pairs kept in host byte order,
 * then answers each later address by masking it with every block in turn. A blank setting keeps
 * the default that allows any address. Otherwise, each entry that fails to parse is kept as text
 * in Rejected_ instead of becoming a block.
 */
#include "comm/AllowedNetworks.h"

#include <arpa/inet.h>

#include <optional>

#include "protocol/ByteUtils.h"

namespace {

constexpr int kAddressBits = 32;

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return ntohl(parsed.s_addr);
}

// One or two decimal digits, 0 to 32: a sign ("-0", which would read as 0 and open the list
// to every address), blanks or any other character make the entry no block.
std::optional<int> ParsePrefix(const std::string& text) {
    constexpr size_t kMostDigits = 2;
    if (text.empty() || text.size() > kMostDigits) return std::nullopt;
    int bits = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        bits = bits * 10 + (c - '0');
    }
    if (bits > kAddressBits) return std::nullopt;
    return bits;
}

}  // namespace

TAllowedNetworks::TAllowedNetworks(const std::string& setting) {
    if (Trim(setting).empty()) return;
    AllowsAny_ = false;
    size_t begin = 0;
    // The `<=` lets the entry after the last comma, or a setting without commas, be read; begin
    // passes the size only after that entry.
    while (begin <= setting.size()) {
        size_t end = setting.find(',', begin);
        if (end == std::string::npos) end = setting.size();
        const std::string entry = Trim(setting.substr(begin, end - begin));
        begin = end + 1;
        // Empty entries, as in "a,,b" or after a trailing comma, are skipped without being
        // rejected.
        if (entry.empty()) continue;
        const size_t slash = entry.find('/');
        const auto address = ParseAddress(entry.substr(0, slash));
        const auto bits = slash == std::string::npos ? std::optional<int>(kAddressBits)
                                                     : ParsePrefix(entry.substr(slash + 1));
        if (!address || !bits) {
            Rejected_.push_back(entry);
            continue;
        }
        const std::uint32_t mask = *bits == 0 ? 0 : ~std::uint32_t{0} << (kAddressBits - *bits);
        Blocks_.push_back({*address & mask, mask});
    }
}

bool TAllowedNetworks::Allows(const std::string& address) const {
    if (AllowsAny_) return true;
    const auto parsed = ParseAddress(address);
    if (!parsed) return false;
    for (const TBlock& block : Blocks_)
        if ((*parsed & block.Mask) == block.Network) return true;
    return false;
}
