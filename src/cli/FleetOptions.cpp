#include "cli/FleetOptions.h"

#include <algorithm>
#include <charconv>

#include "fleet/FleetCommand.h"

namespace {

std::optional<int> Count(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<TFleetOptions> ParseFleetOptions(const std::vector<std::string>& args,
                                               std::string& error) {
    TFleetOptions options;
    const auto fail = [&error](const std::string& text) {
        if (error.empty()) error = text;
        return std::nullopt;
    };
    for (size_t at = 0; at < args.size(); ++at) {
        const std::string& word = args[at];
        const auto value = [&]() -> std::optional<std::string> {
            if (at + 1 >= args.size()) return std::nullopt;
            return args[++at];
        };
        const auto number = [&](int low, int high) -> std::optional<int> {
            const auto text = value();
            if (!text) return fail(word + " needs a value");
            const auto count = Count(*text, low, high);
            if (!count)
                return fail(word + " wants a number from " + std::to_string(low) + " to " +
                            std::to_string(high) + ", not \"" + *text + "\"");
            return count;
        };
        if (word == "--stations" || word == "--csv" || word == "--resume") {
            const auto text = value();
            if (!text) return fail(word + " needs a value");
            (word == "--stations" ? options.Stations
             : word == "--csv"    ? options.Csv
                                  : options.Resume) = *text;
        } else if (word == "--parallel" || word == "--rate" || word == "--retries" ||
                   word == "--wait") {
            const auto count = word == "--parallel"  ? number(1, 1024)
                               : word == "--rate"    ? number(1, 1000)
                               : word == "--retries" ? number(0, 10)
                                                     : number(0, 86400);
            if (!count) return std::nullopt;
            if (word == "--parallel") options.Parallel = *count;
            if (word == "--rate") options.Rate = *count;
            if (word == "--retries") options.Retries = *count;
            if (word == "--wait") options.WaitSeconds = *count;
        } else if (word == "--dry-run") {
            options.DryRun = true;
        } else if (word.starts_with("--")) {
            return fail("unknown fleet option " + word);
        } else if (options.Command.empty()) {
            options.Command = word;
        } else if (!options.Data && options.Schedule.empty()) {
            try {
                options.Data = HexTextToBytes(word, true);
            } catch (const THexTextError&) {
                if (options.Command != "plans")
                    return fail("\"" + word + "\" is not hexadecimal data");
                options.Schedule = word;
            }
        } else {
            return fail("fleet takes one command, not \"" + word + "\"");
        }
    }
    if (options.Command.empty()) return fail("fleet needs a command");
    std::string commandError;
    if (!MakeFleetCommand(options.Command, options.Data, commandError)) return fail(commandError);
    return options;
}
