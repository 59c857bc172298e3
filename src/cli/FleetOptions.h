#pragma once
// `rtu-cli --remote ... fleet [options] COMMAND [HEX]`: one command over many stations.
// `plans NAME` writes the saved schedule NAME as each station's ordinary plan. The fleet's
// options may stand on either side of "fleet"; the run's own options (--send-gap, --port ...)
// may follow it too.

#include <cstddef>
#include <functional>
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
    std::optional<int> WaitSeconds;  // the run's --wait when not given as the fleet's
    std::string Command;
    std::optional<TBytes> Data;
    std::string Schedule;  // after "plans", a word that is no hex: a saved schedule's name

    bool operator==(const TFleetOptions&) const = default;
};

// The words of a fleet run, read as they come; every failure sets the error text.
class TFleetWords {
public:
    explicit TFleetWords(std::string& error) : Error_(error) {}

    // Takes the fleet option at args[at] with its value, moving `at` past them; false, `at`
    // unmoved, for a word that is no fleet option.
    bool TakeOption(const std::vector<std::string>& args, size_t& at);
    // An option that is not the fleet's: true when taken (moving `at` past it).
    using TOtherOption = std::function<bool(size_t& at)>;
    // The words from args[at] on, those after "fleet": options (the fleet's, else `other`'s)
    // until "--", the command and its data.
    void Read(const std::vector<std::string>& args, size_t at, bool optionsEnded,
              const TOtherOption& other);
    // The options read; nullopt, with the error, when they make no fleet command.
    std::optional<TFleetOptions> Finish();

private:
    void TakeOperand(const std::string& word);
    void Fail(const std::string& text) {
        if (Error_.empty()) Error_ = text;
    }

    std::string& Error_;
    TFleetOptions Options_;
};
