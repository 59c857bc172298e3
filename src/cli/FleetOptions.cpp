/*
 * Reads the words of a fleet run into TFleetOptions. Read walks the words and hands options to
 * TakeOption, or else to the caller's handler, and everything else to TakeOperand. Finish then
 * checks that a command was given and that MakeFleetCommand accepts it with its data. Errors go
 * into the caller's string, and only the first is kept: Fail ignores later ones, and Read stops
 * once one is set.
 */
#include "cli/FleetOptions.h"

#include <charconv>

#include "cli/OptionWords.h"
#include "fleet/FleetCommand.h"

namespace {

std::optional<int> Count(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Rejects empty text, trailing characters and out-of-range values: with bounds 1 to 1024, "32"
    // gives 32, while "32x" and "0" give nothing.
    if (text.empty() || error != std::errc() || at != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// The fleet's options that take a number, with their bounds.
struct TCountOption {
    const char* Name;
    int Low, High;
    void (*Set)(TFleetOptions&, int);
};
constexpr TCountOption kCountOptions[] = {
    {"--parallel", 1, 1024, [](TFleetOptions& o, int v) { o.Parallel = v; }},
    {"--rate", 1, 1000, [](TFleetOptions& o, int v) { o.Rate = v; }},
    {"--retries", 0, 10, [](TFleetOptions& o, int v) { o.Retries = v; }},
    {"--wait", 0, 86400, [](TFleetOptions& o, int v) { o.WaitSeconds = v; }},
};

std::string* TextOption(TFleetOptions& options, const std::string& word) {
    if (word == "--stations") return &options.Stations;
    if (word == "--csv") return &options.Csv;
    if (word == "--resume") return &options.Resume;
    return nullptr;
}

}  // namespace

bool TFleetWords::TakeOption(const std::vector<std::string>& args, size_t& at) {
    const std::string& word = args[at];
    if (word == "--dry-run") {
        Options_.DryRun = true;
        ++at;
        return true;
    }
    std::string* text = TextOption(Options_, word);
    const TCountOption* count = nullptr;
    for (const TCountOption& option : kCountOptions)
        if (word == option.Name) count = &option;
    if (!text && !count) return false;
    if (at + 1 >= args.size()) {
        Fail(word + " needs a value");
        // Moving at to the end stops Read's loop when the value is missing.
        at = args.size();
        return true;
    }
    const std::string& value = args[at + 1];
    at += 2;
    if (text) {
        *text = value;
    } else if (const auto number = Count(value, count->Low, count->High)) {
        count->Set(Options_, *number);
    } else {
        Fail(word + " wants a number from " + std::to_string(count->Low) + " to " +
             std::to_string(count->High) + ", not \"" + value + "\"");
    }
    return true;
}

void TFleetWords::Read(const std::vector<std::string>& args, size_t at, bool optionsEnded,
                       const TOtherOption& other) {
    while (Error_.empty() && at < args.size()) {
        const std::string& word = args[at];
        if (!optionsEnded && word == kEndOfOptions) {
            optionsEnded = true;
            ++at;
        } else if (!optionsEnded && IsOptionWord(word)) {
            // The caller's handler is asked only about words the fleet does not know. When neither
            // takes the word, at stays put, but the error set by Fail ends the loop.
            if (!TakeOption(args, at) && !(other && other(at)))
                Fail("unknown fleet option " + word);
        } else {
            TakeOperand(word);
            ++at;
        }
    }
}

void TFleetWords::TakeOperand(const std::string& word) {
    if (Options_.Command.empty()) {
        Options_.Command = word;
    } else if (!Options_.Data && Options_.Schedule.empty()) {
        try {
            Options_.Data = HexTextToBytes(word, true);
        } catch (const THexTextError&) {
            if (Options_.Command != "plans")
                return Fail("\"" + word + "\" is not hexadecimal data");
            Options_.Schedule = word;
        }
    } else {
        Fail("fleet takes one command, not \"" + word + "\"");
    }
}

std::optional<TFleetOptions> TFleetWords::Finish() {
    if (Error_.empty() && Options_.Command.empty()) Fail("fleet needs a command");
    std::string commandError;
    if (Error_.empty() && !MakeFleetCommand(Options_.Command, Options_.Data, commandError))
        Fail(commandError);
    if (!Error_.empty()) return std::nullopt;
    return Options_;
}
