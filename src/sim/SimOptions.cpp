/*
 * Turns rtu-sim's arguments into a TSimOptions, or into an error message for a command line that
 * is not valid. Each name is looked up in one of two static tables. Flags only set a field. A
 * value option's handler takes the next argument, stores it and reports whether it is valid, and
 * the small converters check the ranges. While reading, ParseSimOptions counts road options and
 * remembers the last city-only option. After the loop it applies the rules that span options: a
 * city goes through CheckCity, a single terminal needs exactly one road, and --udp needs
 * --device-id.
 */
#include "sim/SimOptions.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace {

// Parses a whole decimal text into [low, high]. Trailing characters fail the end check, and
// `value` is left untouched on failure. Example: "65535" with 1..65535 gives 65535, "80x" fails,
// and "0" is out of range.
bool ToInt(const std::string& text, long low, long high, int& value) {
    // Without this check an empty text would pass, because strtol leaves `end` on the terminating
    // NUL and yields 0.
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// A probability given as a decimal text from 0 to 1 inclusive, such as "0.25".
bool ToShare(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The range test is written negated so that NaN, for which every comparison is false, is
    // refused too.
    if (*end != '\0' || !(v >= 0 && v <= 1)) return false;
    value = v;
    return true;
}

// Splits at the last colon, so "localhost:7000" gives host "localhost" and port 7000. No colon, or
// an empty host, fails, and the port must be 1..65535. The host text itself is not checked here.
bool ToHostPort(const std::string& text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    return ToInt(text.substr(colon + 1), 1, 65535, port);
}

// One to 11 decimal digits. Leading zeros are allowed, so "007" passes.
bool IsDeviceId(const std::string& id) {
    return !id.empty() && id.size() <= 11 &&
           id.find_first_not_of("0123456789") == std::string::npos;
}

// "A..B" with 1 <= A <= B <= 254.
bool ToAddressRange(const std::string& text, int& first, int& last) {
    // The upper bound's low limit is `first`, and && parses `first` before that use. So "5..3"
    // fails, while "7..7" is a range of one address.
    const size_t dots = text.find("..");
    return dots != std::string::npos && ToInt(text.substr(0, dots), 1, 254, first) &&
           ToInt(text.substr(dots + 2), first, 254, last);
}

// The upper bound of --terminals.
constexpr int kMaxTerminals = 10000;
// The largest 11-digit device ID. CheckCity keeps the last terminal's ID at or below it.
constexpr unsigned long long kLastDeviceId = 99999999999ULL;

// The options that only a city takes.
const std::set<std::string>& CityOptions() {
    // ParseSimOptions refuses these names when --terminals is not given.
    static const std::set<std::string> names = {"--first-device-id", "--addresses", "--spread",
                                                "--export-stations"};
    return names;
}

// The rules of a city's command line; false with `error` set.
bool CheckCity(TSimOptions& o, int roads, std::string& error) {
    using R = TSimOptions::TRoad;
    // A city runs only over UDP. Two roads, or one road that is not --udp, is refused. Example:
    // --udp together with --pty makes roads 2.
    if (roads > 1 || (roads == 1 && o.Road != R::Udp)) {
        error = "--terminals plays GPRS terminals: give --udp (or none, with --export-stations)";
    } else if (roads == 0 && o.ExportStations.empty()) {
        error = "--terminals needs --udp or --export-stations";
    } else if (!o.DeviceId.empty()) {
        error = "--terminals numbers its terminals from --first-device-id, not --device-id";
    } else if (o.Address) {
        error = "--terminals gives addresses with --addresses, not --address";
    } else if (std::stoull(o.FirstDeviceId) + static_cast<unsigned>(o.Terminals) - 1 >
               kLastDeviceId) {
        error = "the device IDs from --first-device-id run past 11 digits";
    } else {
        // A city's terminals are GPRS ones, so time stamps are forced on, as for a single --udp
        // terminal.
        o.TimeStamp = true;
        return true;
    }
    return false;
}

using TValueOption = std::function<bool(TSimOptions&, const std::string&)>;
using TFlagOption = std::function<void(TSimOptions&)>;

// The number of roads given is checked once all options are read.
bool SetRoad(TSimOptions& o, TSimOptions::TRoad road) {
    o.Road = road;
    return true;
}

// An option whose value is a path or another text that must not be empty.
TValueOption Text(std::string TSimOptions::*field) {
    // The value is stored even when it is empty, and the empty text is then reported as bad.
    return [field](TSimOptions& o, const std::string& v) {
        o.*field = v;
        return !v.empty();
    };
}

// An option whose value is a device ID.
TValueOption DeviceIdIn(std::string TSimOptions::*field) {
    // The text is stored before it is checked, so a bad ID stays in the field while parsing stops
    // with an error.
    return [field](TSimOptions& o, const std::string& v) {
        o.*field = v;
        return IsDeviceId(v);
    };
}

// Options that take the next argument. Each handler writes into `o` and returns false for a bad
// value, which ParseSimOptions reports as "bad value for NAME". The table is built on the first
// call.
const std::map<std::string, TValueOption>& ValueOptions() {
    using R = TSimOptions::TRoad;
    static const std::map<std::string, TValueOption> options = {
        {"--udp",
         [](TSimOptions& o, const std::string& v) {
             // SetRoad always returns true, so the road is recorded first and the result depends
             // only on HOST:PORT.
             return SetRoad(o, R::Udp) && ToHostPort(v, o.UdpHost, o.UdpPort);
         }},
        {"--serial",
         [](TSimOptions& o, const std::string& v) {
             o.SerialPath = v;
             // The road is recorded even for an empty path, which then fails.
             return SetRoad(o, R::Serial) && !v.empty();
         }},
        {"--device-id", DeviceIdIn(&TSimOptions::DeviceId)},
        {"--register-every",
         [](TSimOptions& o, const std::string& v) {
             // 0 means register only once, because TUdpRoad then plans no next registration. The
             // largest value is one day.
             return ToInt(v, 0, 86400, o.RegisterEverySec);
         }},
        {"--baud",
         [](TSimOptions& o, const std::string& v) { return ToInt(v, 50, 4000000, o.BaudRate); }},
        {"--address",
         [](TSimOptions& o, const std::string& v) {
             int a = 0;
             // Parsed into a local first, so Address stays empty unless a valid value is given,
             // and an empty Address means the state's own address is used.
             if (!ToInt(v, 1, 254, a)) return false;
             o.Address = a;
             return true;
         }},
        {"--state", Text(&TSimOptions::StateFile)},
        {"--journal", Text(&TSimOptions::JournalFile)},
        {"--terminals",
         [](TSimOptions& o, const std::string& v) {
             // Any value above 0 makes this a city in ParseSimOptions.
             return ToInt(v, 1, kMaxTerminals, o.Terminals);
         }},
        {"--first-device-id", DeviceIdIn(&TSimOptions::FirstDeviceId)},
        {"--addresses",
         [](TSimOptions& o, const std::string& v) {
             return ToAddressRange(v, o.FirstAddress, o.LastAddress);
         }},
        {"--spread",
         [](TSimOptions& o, const std::string& v) { return ToInt(v, 0, 86400, o.SpreadSec); }},
        {"--export-stations", Text(&TSimOptions::ExportStations)},
        {"--drop", [](TSimOptions& o, const std::string& v) { return ToShare(v, o.Faults.Drop); }},
        {"--bad-crc",
         [](TSimOptions& o, const std::string& v) { return ToShare(v, o.Faults.BadCrc); }},
        {"--delay", [](TSimOptions& o,
                       const std::string& v) { return ToInt(v, 0, 600000, o.Faults.DelayMs); }},
        {"--wrong-address",
         [](TSimOptions& o, const std::string& v) {
             return ToInt(v, 1, 254, o.Faults.WrongAddress);
         }},
        {"--seed",
         [](TSimOptions& o, const std::string& v) {
             int seed = 0;
             // Read as a non-negative int, then widened for the fault options.
             if (!ToInt(v, 0, 2147483647, seed)) return false;
             o.Faults.Seed = static_cast<std::uint64_t>(seed);
             return true;
         }},
    };
    return options;
}

// Options that take no value. Each one sets a field, and --pty records its road like --udp and
// --serial do.
const std::map<std::string, TFlagOption>& FlagOptions() {
    static const std::map<std::string, TFlagOption> options = {
        {"--pty", [](TSimOptions& o) { SetRoad(o, TSimOptions::TRoad::Pty); }},
        {"--time-stamp", [](TSimOptions& o) { o.TimeStamp = true; }},
        {"--split", [](TSimOptions& o) { o.Faults.Split = true; }},
        {"--double", [](TSimOptions& o) { o.Faults.Double = true; }},
        {"--stray", [](TSimOptions& o) { o.Faults.Stray = true; }},
        {"--log", [](TSimOptions& o) { o.Log = true; }},
        {"--help", [](TSimOptions& o) { o.Help = true; }},
        {"--version", [](TSimOptions& o) { o.Version = true; }},
    };
    return options;
}

}  // namespace

// Reads the arguments left to right, then checks their combination. When an option is repeated,
// the later value overwrites the earlier one.
std::optional<TSimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                           std::string& error) {
    TSimOptions options;
    int roads = 0;
    std::string cityOption;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& name = args[k];
        // Roads are counted by name before their values are checked, so --udp given twice also
        // counts 2 and fails the one-road rule.
        if (name == "--udp" || name == "--serial" || name == "--pty") ++roads;
        // Only the last city-only option is kept, to name it in the error when --terminals is
        // missing.
        if (CityOptions().count(name) > 0) cityOption = name;
        // Flags are looked up first. A name found in neither table is an unknown option.
        if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
            flag->second(options);
            continue;
        }
        const auto value = ValueOptions().find(name);
        if (value == ValueOptions().end()) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        // A value option in the last place has no argument to take.
        if (k + 1 >= args.size()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        // ++k consumes the value, so the loop resumes at the argument after it.
        if (!value->second(options, args[++k])) {
            error = "bad value for " + name + ": " + args[k];
            return std::nullopt;
        }
    }
    // Once every argument has parsed, --help or --version skip all the combination rules below.
    if (options.Help || options.Version) return options;
    // A city is checked by its own rules and returns before the single-terminal ones.
    if (options.Terminals > 0) {
        if (!CheckCity(options, roads, error)) return std::nullopt;
        return options;
    }
    if (!cityOption.empty()) {
        error = cityOption + " needs --terminals";
        return std::nullopt;
    }
    // No road gives 0, and --udp with --serial gives 2. Both are refused.
    if (roads != 1) {
        error = "give exactly one of --udp, --pty and --serial";
        return std::nullopt;
    }
    if (options.Road == TSimOptions::TRoad::Udp) {
        if (options.DeviceId.empty()) {
            error = "--udp needs --device-id";
            return std::nullopt;
        }
        // A GPRS terminal's frames always carry a time stamp, whatever --time-stamp says.
        options.TimeStamp = true;
    }
    return options;
}

std::string SimUsage() {
    // Shaped for help2man: "Usage:"/"or:" lines make the manual's SYNOPSIS, "Options:" its
    // OPTIONS.
    return "Usage: rtu-sim --udp HOST:PORT --device-id ID [OPTION]...\n"
           "  or:  rtu-sim --udp HOST:PORT --terminals N [OPTION]...\n"
           "  or:  rtu-sim --terminals N --export-stations FILE.csv [OPTION]...\n"
           "  or:  rtu-sim --pty [OPTION]...\n"
           "  or:  rtu-sim --serial PATH [OPTION]...\n"
           "A simulated generation-6 street-lamp controller.\n"
           "Each frame received and sent is logged on standard error (in a city of more\n"
           "than one terminal only with --log; a summary line each minute instead).\n"
           "SIGINT and SIGTERM end the program; SIGUSR1 raises a loop-fault alarm (in a\n"
           "city on the terminals in turn).\n"
           "\n"
           "Options:\n"
           "  --udp HOST:PORT        road: play a GPRS terminal that registers with the PC's\n"
           "                         UDP server at HOST:PORT (needs --device-id; frames\n"
           "                         carry a time stamp)\n"
           "  --pty                  road: open a pseudo-terminal; its slave path is the\n"
           "                         first line on standard output\n"
           "  --serial PATH          road: use an existing serial device\n"
           "  --device-id ID         the terminal's identifier, up to 11 digits\n"
           "  --register-every SEC   register again every SEC seconds (default 60, 0: once)\n"
           "  --baud N               line speed of --serial (default 9600)\n"
           "  --address N            controller address 1..254 (default: the state's, 5)\n"
           "  --time-stamp           frames carry a time stamp (short message link)\n"
           "  --state FILE           keep the controller's state in FILE (JSON): read at\n"
           "                         start when it exists, rewritten after every change\n"
           "  --journal FILE         append one JSON line per controller frame received\n"
           "                         or sent (time, device_id, address, dir, item,\n"
           "                         packet, packets, write)\n"
           "  --help                 show this help and end\n"
           "  --version              show the version and end\n"
           "\n"
           "City:\n"
           "Many GPRS terminals in one process, each with its own UDP socket, device ID,\n"
           "controller and state.\n"
           "  --terminals N          play N terminals (1..10000)\n"
           "  --first-device-id ID   the first terminal's device ID; the others count up\n"
           "                         from it, 11 digits each (default 13800000001)\n"
           "  --addresses A..B       controller addresses, repeating: terminal i has\n"
           "                         A + i mod (B-A+1) (default 1..10)\n"
           "  --spread SEC           spread the first registrations evenly over SEC\n"
           "                         seconds (default 10; 0: all at once); later ones come\n"
           "                         every --register-every seconds, each a little early\n"
           "                         or late\n"
           "  --state DIR            keep each terminal's state in DIR/<device ID>.json\n"
           "  --export-stations FILE\n"
           "                         write the city's station list as CSV for\n"
           "                         rtu-cli stations import; without --udp, end then\n"
           "  --log                  log every terminal's frames\n"
           "\n"
           "Faults:\n"
           "In a city they apply to every terminal, each with its own seed from --seed.\n"
           "  --drop P               lose each reply frame with probability P (0..1)\n"
           "  --delay MS             send every reply MS milliseconds late\n"
           "  --bad-crc P            with probability P invert a reply frame's CRC\n"
           "  --wrong-address N      answer from controller address N\n"
           "  --split                send each frame in two parts (two writes / datagrams)\n"
           "  --double               send frames two in one write / datagram (a single\n"
           "                         frame twice)\n"
           "  --stray                put three stray bytes before each frame\n"
           "  --seed N               seed of the random fault choices (default 1)\n";
}
