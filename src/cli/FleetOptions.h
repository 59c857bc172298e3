#pragma once
// `rtu-cli --remote ... fleet [options] COMMAND [HEX]`: one command over many stations.

#include <optional>
#include <string>
#include <vector>

#include "protocol/ByteUtils.h"

struct TFleetOptions {
    std::string Stations = "all";  // all | group:G | NAME,... | @FILE
    int Parallel = 32;
    int Rate = 10;
    int Retries = 2;
    std::string Csv;
    std::string Resume;
    bool DryRun = false;
    std::optional<int> WaitSeconds;  // the option before "fleet" when not given here
    std::string Command;
    std::optional<TBytes> Data;

    bool operator==(const TFleetOptions&) const = default;
};

// The words after "fleet". nullopt, with `error` set, for words that make no fleet command.
std::optional<TFleetOptions> ParseFleetOptions(const std::vector<std::string>& args,
                                               std::string& error);
