#include "comm/AllowedNetworks.h"

#include <arpa/inet.h>

#include <charconv>
#include <optional>

#include "protocol/ByteUtils.h"

namespace {

constexpr int kAddressBits = 32;

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return ntohl(parsed.s_addr);
}

std::optional<int> ParsePrefix(const std::string& text) {
    int bits = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || bits < 0 ||
        bits > kAddressBits)
        return std::nullopt;
    return bits;
}

}  // namespace

TAllowedNetworks::TAllowedNetworks(const std::string& setting) {
    if (Trim(setting).empty()) return;
    AllowsAny_ = false;
    size_t begin = 0;
    while (begin <= setting.size()) {
        size_t end = setting.find(',', begin);
        if (end == std::string::npos) end = setting.size();
        const std::string entry = Trim(setting.substr(begin, end - begin));
        begin = end + 1;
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
