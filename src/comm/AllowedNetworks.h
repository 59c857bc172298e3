#pragma once
// The networks GPRS terminals may send from (the setting GprsAllowedNetworks): IPv4 blocks in
// CIDR notation, separated by commas ("10.64.0.0/10, 192.168.1.7"); a bare address is a
// block of one. A blank setting allows every address.

#include <cstdint>
#include <string>
#include <vector>

class TAllowedNetworks {
public:
    // Every address.
    TAllowedNetworks() = default;
    // Entries that are not IPv4 blocks are left out and listed by Rejected(); a setting of
    // nothing but such entries allows no address, as the operator meant to limit them.
    explicit TAllowedNetworks(const std::string& setting);

    // `address` in dotted form; anything else is never allowed by a list.
    bool Allows(const std::string& address) const;
    bool AllowsAny() const { return AllowsAny_; }
    // A list was given and none of its entries is a block: no terminal gets through.
    bool AllowsNothing() const { return !AllowsAny_ && Blocks_.empty(); }
    const std::vector<std::string>& Rejected() const { return Rejected_; }

private:
    struct TBlock {
        std::uint32_t Network = 0;
        std::uint32_t Mask = 0;
    };
    bool AllowsAny_ = true;
    std::vector<TBlock> Blocks_;
    std::vector<std::string> Rejected_;
};
