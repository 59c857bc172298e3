#pragma once
// `rtu-cli --remote ... fleet [options] COMMAND [HEX]`: one command over many stations.
// `plans NAME` writes the saved schedule NAME as each station's ordinary plan.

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
    std::string Schedule;  // after "plans", a word that is no hex: a saved schedule's name

    bool operator==(const TFleetOptions&) const = default;
};

// The words after "fleet". nullopt, with `error` set, for words that make no fleet command.
std::optional<TFleetOptions> ParseFleetOptions(const std::vector<std::string>& args,
                                               std::string& error);
