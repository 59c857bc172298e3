/*
 * Turns rtu-cli's argument words into a TCliOptions. A single-use TParser walks the words with one
 * index and dispatches options, item commands and the three sub-command words. It records the
 * first failure in the caller's error string, which also serves as its ok flag. The stations, db
 * and fleet words hand the remaining words to their own parsers, and fleet calls back into this
 * parser's options. After the walk, whole-line checks apply the link rules of the chosen mode, and
 * the store helpers at the end decide from the --store option and the settings files where
 * stations and schedules live.
 */
#include "cli/CliOptions.h"

#include "base/Paths.h"
#include "base/Settings.h"
#include "cli/OptionWords.h"
#include "platform/CheckError.h"

#include <charconv>
#include <functional>
#include <map>

#include "protocol/Catalogue.h"

namespace {

// The named jobs: the item each reads, and whether data after the name writes it.
struct TNamedItem {
    int Item;
    bool Writable;
};

// Used both to turn a named command into its item and, through IsCommandWord, to stop an operand
// from taking the next command word.
const std::map<std::string, TNamedItem>& NamedItems() {
    static const std::map<std::string, TNamedItem> names = {
        {"status", {Item::LoopStatus, false}},    {"alarms", {Item::Alarms, false}},
        {"energy", {Item::Energy, false}},        {"plans", {Item::FixedTimer, true}},
        {"work-table", {Item::WorkTable, false}}, {"params", {Item::AdvancedOptions, true}},
        {"options", {Item::Options, true}},       {"version", {Item::VersionInfo, false}},
    };
    return names;
}

// Operand refuses these words, so in "read 5 status" the word status starts a second command
// instead of becoming read's data.
bool IsCommandWord(const std::string& word) {
    return word == "read" || word == "write" || word == "set-clock" || NamedItems().count(word);
}

// Parses the whole string or nothing: empty text, a "+5" that from_chars does not accept and
// trailing characters such as "12x" all give nullopt, while "-5" gives -5. Ranges are left to the
// callers.
std::optional<int> IntArgument(const std::string& text, int base = 10) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

// Any THexTextError from the conversion becomes nullopt, so the caller words the error message.
std::optional<TBytes> HexArgument(const std::string& text) {
    try {
        return HexTextToBytes(text, true);
    } catch (const THexTextError&) {
        return std::nullopt;
    }
}

// Walks the arguments; every failure sets the error text and stops.
class TParser {
public:
    // Both references are kept, so the argument list and the error string must outlive the parser.
    TParser(const std::vector<std::string>& args, std::string& error)
        : Args_(args), Error_(error) {}

    std::optional<TCliOptions> Parse() {
        while (Ok() && At_ < Args_.size()) {
            const std::string& word = Args_[At_];
            // Only the first "--" ends the options; a later one falls through to Command and fails
            // as an unknown command.
            if (!OptionsEnded_ && word == kEndOfOptions) {
                OptionsEnded_ = true;
                ++At_;
            } else if (!OptionsEnded_ && (word.rfind("--", 0) == 0 || word == "-h")) {
                // A word that no run option takes is offered to the fleet words, so fleet options
                // may stand before "fleet". CheckWhole refuses them later if no fleet follows.
                if (!Option(word) && !FleetOption()) Fail("unknown option " + word);
            } else if (word == "stations" && Options_.Commands.empty()) {
                // stations, fleet and db are sub-commands only while no command has been read;
                // after one, they fall through to Command as unknown commands.
                Stations();
            } else if (word == "fleet" && Options_.Commands.empty()) {
                Fleet();
            } else if (word == "db" && Options_.Commands.empty()) {
                Db();
            } else {
                Command(word);
            }
        }
        // --help and --version end the run, so a line holding them skips the link checks, and
        // "rtu-cli --help" alone is valid.
        if (Ok() && !Options_.Help && !Options_.Version) CheckWhole();
        if (!Ok()) return std::nullopt;
        return Options_;
    }

private:
    bool Ok() const { return Error_.empty(); }
    // Only the first failure is kept; later steps of a failed walk may call Fail again without
    // changing the message.
    void Fail(const std::string& text) {
        if (Ok()) Error_ = text;
    }
    // The value after an option.
    std::string Value(const std::string& option) {
        // Steps past the option word. When that word is the last one, At_ is left at the end, so
        // the walk stops.
        ++At_;
        if (At_ >= Args_.size()) {
            Fail(option + " needs a value");
            return {};
        }
        return Args_[At_++];
    }
    // Returns 0 on failure, with the error set. For example, "--address 300" fails with: --address
    // wants a number from 1 to 254, not "300".
    int Number(const std::string& option, int low, int high) {
        const std::string text = Value(option);
        if (!Ok()) return 0;
        const auto value = IntArgument(text);
        if (!value || *value < low || *value > high) {
            Fail(option + " wants a number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", not \"" + text + "\"");
            return 0;
        }
        return *value;
    }

    // False, nothing taken, for a word that is no option of the run.
    bool Option(const std::string& word) {
        // Each branch leaves At_ on the word after what it took, so the walk can go on.
        if (word == "--help" || word == "-h") {
            Options_.Help = true;
            ++At_;
        } else if (word == "--version") {
            Options_.Version = true;
            ++At_;
        } else if (word == "--data-dir") {
            Value(word);  // the program paths read it
        } else if (word.rfind("--data-dir=", 0) == 0) {
            // The one-word form carries its value inside it, so only this word is skipped.
            ++At_;
        } else if (word == "--store") {
            Options_.Store = Value(word);
            // Only "ini" or a "postgresql:" prefix is accepted; the connection text after the
            // prefix is not checked here.
            if (Ok() && Options_.Store != "ini" && !Options_.Store.starts_with("postgresql:"))
                Fail(std::string(kStoreOptionHelp) + ", not \"" + Options_.Store + "\"");
        } else if (word == "--serial") {
            Options_.PortName = Value(word);
            // Serial_ records that the option was given, which CheckWhole needs to tell a cable
            // run from a remote one.
            Serial_ = true;
        } else if (word == "--baud") {
            Options_.BaudRate = Number(word, 50, 4000000);
        } else if (word == "--format") {
            Format(Value(word));
        } else if (word == "--address") {
            Options_.Address = Number(word, 1, 254);
        } else if (word == "--remote") {
            Options_.Remote = true;
            ++At_;
        } else if (word == "--port") {
            Options_.ServerPort = Number(word, 0, 65535);
        } else if (word == "--station") {
            Options_.StationName = Value(word);
        } else if (word == "--wait") {
            Options_.WaitSeconds = Number(word, 0, 86400);
        } else if (word == "--trace") {
            Options_.Trace = true;
            ++At_;
        } else if (word == "--send-gap") {
            Options_.SendGapMs = Number(word, 0, 600000);
        } else {
            return false;
        }
        return true;
    }
    // A fleet option before "fleet".
    bool FleetOption() {
        // Copied by value before TakeOption, which is given At_ and may move it, so the saved name
        // is the option word itself.
        const std::string word = Args_[At_];
        if (!FleetWords_.TakeOption(Args_, At_)) return false;
        // Only the first such option is kept, for CheckWhole to name when no "fleet" follows.
        if (FleetOptionBefore_.empty()) FleetOptionBefore_ = word;
        return true;
    }
    // After a missing value, the empty text reaches here with the error already set, so no second
    // message is made.
    void Format(const std::string& format) {
        if (format == "radio") {
            Options_.ShortMessageFormat = false;
        } else if (format == "sms") {
            Options_.ShortMessageFormat = true;
        } else if (Ok()) {
            Fail("--format is radio or sms, not \"" + format + "\"");
        }
    }

    // The word after a command when it is no option and no further command.
    std::optional<std::string> Operand() {
        // Words starting with "--" count as operands after "--", but command words never do, not
        // even there.
        if (At_ >= Args_.size()) return std::nullopt;
        const std::string& word = Args_[At_];
        if ((!OptionsEnded_ && word.rfind("--", 0) == 0) || IsCommandWord(word))
            return std::nullopt;
        ++At_;
        return word;
    }
    // Returns 0 when the item is missing or not catalogued, with the error set.
    int ItemOperand(const std::string& command) {
        const auto text = Operand();
        if (!text) {
            Fail(command + " needs an item (number or name)");
            return 0;
        }
        const auto item = ItemArgument(*text);
        if (!item) Fail("\"" + *text + "\" is not a data item");
        return item.value_or(0);
    }
    // A missing operand is no error here: nullopt lets read and the named items go without data.
    // Malformed hex sets the error and also gives nullopt.
    std::optional<TBytes> DataOperand() {
        const auto text = Operand();
        if (!text) return std::nullopt;
        const auto data = HexArgument(*text);
        if (!data) Fail("\"" + *text + "\" is not hexadecimal data");
        return data;
    }

    void Command(const std::string& word) {
        // Steps past the command word first, so the operand helpers start at the word after it.
        ++At_;
        TCliCommand command;
        if (word == "read") {
            command.Item = ItemOperand(word);
            // read sends the following data as request data when some follows, and none otherwise.
            command.Data = DataOperand().value_or(TBytes());
        } else if (word == "write") {
            command.Kind = TCliCommand::TKind::Write;
            command.Item = ItemOperand(word);
            const auto data = DataOperand();
            // When the item has already failed, this Fail keeps the earlier message.
            if (!data) Fail("write needs the item and its data in hexadecimal");
            command.Data = data.value_or(TBytes());
        } else if (word == "set-clock") {
            command.Kind = TCliCommand::TKind::SetClock;
            // set-clock takes no operand and always uses the clock item.
            command.Item = Item::RtuClock;
        } else if (const auto named = NamedItems().find(word); named != NamedItems().end()) {
            command.Item = named->second.Item;
            // Only writable names take data, which turns them into writes. For "status 01" the 01
            // is not taken; it then fails as an unknown command.
            if (named->second.Writable) {
                if (auto data = DataOperand()) {
                    command.Kind = TCliCommand::TKind::Write;
                    command.Data = *data;
                }
            }
        } else {
            Fail("unknown command \"" + word + "\"");
        }
        // The command is pushed even after a failure; Parse then returns nullopt and the list is
        // dropped.
        Options_.Commands.push_back(command);
    }

    // Everything after the word belongs to it.
    void Stations() {
        // The rest goes to ParseStationsCommand with the shared error string and whether "--" was
        // already seen. At_ is moved to the end so the main walk stops.
        const std::vector<std::string> rest(Args_.begin() + static_cast<std::ptrdiff_t>(At_ + 1),
                                            Args_.end());
        At_ = Args_.size();
        Options_.Stations = ParseStationsCommand(rest, Error_, OptionsEnded_);
        // A help request inside stations counts as the run's own, so CheckWhole is skipped.
        if (Options_.Stations && Options_.Stations->Help) Options_.Help = true;
    }

    // Everything after the word belongs to it; the run's own options may come among its own.
    void Fleet() {
        // The fleet walker offers each word it does not know to Option. Its index is copied into
        // At_ and back, because Option and Value move At_.
        FleetWords_.Read(Args_, At_ + 1, OptionsEnded_, [this](size_t& at) {
            At_ = at;
            const bool taken = Option(Args_[at]);
            at = At_;
            return taken;
        });
        At_ = Args_.size();
        // Finish runs only when no error was recorded, so a failed fleet line leaves Fleet empty.
        if (Ok()) Options_.Fleet = FleetWords_.Finish();
    }

    // Everything after the word belongs to it.
    void Db() {
        const std::vector<std::string> rest(Args_.begin() + static_cast<std::ptrdiff_t>(At_ + 1),
                                            Args_.end());
        At_ = Args_.size();
        // The same hand-over as Stations, but a help request is not carried over to Options_.Help.
        Options_.Db = ParseDbCommand(rest, Error_, OptionsEnded_);
    }

    // Only the first matching branch can fail, so a db, fleet or stations run is never asked for
    // --serial or --address. A stray fleet option is checked before any sub-command, and the
    // sub-commands are checked in the order db, fleet, stations.
    void CheckWhole() {
        if (!FleetOptionBefore_.empty() && !Options_.Fleet) {
            Fail(FleetOptionBefore_ + " is an option of fleet");
        } else if (Options_.Db) {
            if (Serial_ || Options_.Remote) Fail("db needs no link: leave out --serial and --remote");
            // Without --store the data folder's settings may name the database.
            else if (!Options_.Store.empty() && !Options_.Store.starts_with("postgresql:"))
                Fail("db needs --store postgresql:CONNINFO");
        } else if (Options_.Fleet) {
            if (!Options_.Remote) Fail("fleet works over GPRS: give --remote");
        } else if (Options_.Stations) {
            if (Serial_ || Options_.Remote)
                Fail("stations needs no link: leave out --serial and --remote");
        } else if (Serial_ == Options_.Remote) {
            Fail("give either --serial PORT or --remote");
        } else if (Serial_ && Options_.Address == 0) {
            Fail("--serial needs --address N");
        } else if (Options_.Remote && Options_.StationName.empty()) {
            Fail("--remote needs --station NAME");
        } else if (Options_.Commands.empty()) {
            Fail("no command given");
        }
    }

    const std::vector<std::string>& Args_;
    std::string& Error_;
    // Index of the next word to read. Every step advances it, which is how the walk ends.
    size_t At_ = 0;
    bool Serial_ = false;
    // Set by the first "--" and passed to the sub-command parsers.
    bool OptionsEnded_ = false;
    TCliOptions Options_;
    // Declared after Error_, so it is built with a reference that is already bound.
    TFleetWords FleetWords_{Error_};
    std::string FleetOptionBefore_;  // the first fleet option given before "fleet"
};

}  // namespace

// Hex needs the 0x prefix: "0x32" gives 50, the same as "50". Text that is not a number, including
// a bare "0x", is matched against catalogue names, and the last matching entry wins. Either way,
// the item must be catalogued.
std::optional<int> ItemArgument(const std::string& text) {
    std::optional<int> item = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0
                                  ? IntArgument(text.substr(2), 16)
                                  : IntArgument(text);
    if (!item) {
        for (const TCatalogueEntry& entry : CatalogueEntries())
            if (text == entry.Name) item = entry.Id;
    }
    if (!item || !IsCatalogued(*item)) return std::nullopt;
    return item;
}

std::optional<TCliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                           std::string& error) {
    // Cleared first because an empty error is the parser's ok flag; a leftover message would make
    // the parse fail at once.
    error.clear();
    return TParser(args, error).Parse();
}

std::string CliUsage() {
    // Shaped for help2man: "Usage:"/"or:" lines make the manual's SYNOPSIS, "Options:" its
    // OPTIONS, "Environment:" its ENVIRONMENT.
    return "Usage: rtu-cli [OPTION]... --serial PORT --address N COMMAND...\n"
           "  or:  rtu-cli [OPTION]... --remote --station NAME COMMAND...\n"
           "  or:  rtu-cli [--data-dir DIR] stations list|add|delete|import|export ...\n"
           "  or:  rtu-cli [OPTION]... --remote fleet [FLEET OPTION]... COMMAND [HEXDATA]\n"
           "  or:  rtu-cli --store postgresql:CONNINFO db migrate|import-ini DIR|export-ini DIR\n"
           "Reads and writes a generation-6 street-lamp controller over a serial line or\n"
           "through its GPRS terminal, and prints every reply as one JSON object a line.\n"
           "The status lines of the communication go to standard error.\n"
           "\n"
           "Commands (one or more, sent one after the other):\n"
           "  read ITEM [HEXDATA]    read a data item (number or catalogue name)\n"
           "  write ITEM HEXDATA     write a data item\n"
           "  set-clock              set the controller's clock to this PC's\n"
           "  status | alarms | energy | work-table | version\n"
           "                         read the common items\n"
           "  plans | options | params [HEXDATA]\n"
           "                         read, or write with data, the plans (50), the\n"
           "                         switching options (118), the controller options (119)\n"
           "\n"
           "Stations (the station list of the data folder; no link needed):\n"
           "  stations list          one JSON object a line per station\n"
           "  stations add NAME --address N [--device-id ID] [--link radio|sms|gprs]\n"
           "           [--loops MASK] [--group G]\n"
           "                         add a station, checked as the station editor does\n"
           "  stations delete NAME   delete the station of that name\n"
           "  stations export FILE   write every station to a CSV file\n"
           "  stations import FILE [--dry-run]\n"
           "                         add the stations of a CSV file, all or none; the\n"
           "                         problems one a line (\"第N行: ...\") on standard error\n"
           "\n"
           "Database (the stations and schedules shared by a team in PostgreSQL):\n"
           "  db migrate             create or bring up to date the database's tables\n"
           "  db import-ini DIR      copy the stations and schedules of the data folder DIR\n"
           "                         into the database (again without harm; clashes named)\n"
           "  db export-ini DIR      copy those of the database into the INI files of DIR\n"
           "\n"
           "Fleet (one command over many GPRS stations, in parallel; one JSON object a\n"
           "line per station as it finishes, then a summary line):\n"
           "  COMMAND                status | energy | version | clock | set-clock, or\n"
           "                         plans | options | params | alarms | meters, read,\n"
           "                         or written (and read back) with HEXDATA\n"
           "  plans NAME             write the saved schedule NAME as the ordinary plan\n"
           "                         (weekend and holiday plans empty, no temporary plan),\n"
           "                         made for each station's own loops; proven by item 58\n"
           "  --stations SEL         all (GPRS stations, default), group:G, NAME,NAME...\n"
           "                         or @FILE (one name a line)\n"
           "  --parallel L           stations worked at the same time (default 32)\n"
           "  --rate R               frames sent per second at most (default 10)\n"
           "  --retries N            retries after no reply, 30 s then 120 s (default 2)\n"
           "  --csv FILE             the results as CSV (UTF-8, CRLF)\n"
           "  --resume FILE          work again the stations FILE does not show verified\n"
           "                         (and write the results back to it)\n"
           "  --dry-run              list the stations and the data, send nothing\n"
           "  --wait S               seconds to wait for the terminals to register\n"
           "  These and the options below may stand on either side of \"fleet\".\n"
           "  Outcomes: verified, accepted, refused, no reply, not registered, late,\n"
           "  cancelled, skipped. Exit status 0 when none failed, 1 when some did.\n"
           "\n"
           "Exit status:\n"
           "  0 done, 1 a command got no reply or was refused (for stations: the station\n"
           "  or the file was refused), 2 usage or unknown station, 3 the link could not\n"
           "  start (or the terminal did not register, or the database cannot be used).\n"
           "\n"
           "Options:\n"
           "  --serial PORT          reach the controller over the serial device PORT\n"
           "                         (/dev/ttyUSB0, COM1)\n"
           "  --baud N               line speed of --serial (default 9600)\n"
           "  --format radio|sms     frames without time stamp (radio, default) or with\n"
           "                         one (sms)\n"
           "  --address N            controller address 1..254 on the serial line\n"
           "  --remote               run the GPRS UDP server, wait for the terminal of the\n"
           "                         stored station --station to register, then send\n"
           "  --station NAME         the stored station to reach with --remote\n"
           "  --port N               UDP port of --remote (default 1024; 0: a free port,\n"
           "                         named on standard error as \"listening on UDP port N\")\n"
           "  --wait S               seconds to wait for the terminal (default 60)\n"
           "  --send-gap MS          quiet time between two commands (remote default 3000)\n"
           "  --trace                write every frame sent and received to standard error\n"
           "                         as a trace line: time, direction, road, item, kind,\n"
           "                         packet n/i and the plain frame in hex\n"
           "  --store postgresql:CONNINFO\n"
           "                         keep the stations and saved schedules in a PostgreSQL\n"
           "                         database (libpq connection string) for this run;\n"
           "                         without it (or with \"ini\") in the data folder's files\n"
           "  --data-dir DIR         the settings, stations and logs in DIR (or\n"
           "                         RTU_DATA_DIR)\n"
           "  -h, --help             show this help and end\n"
           "      --version          show the version and end\n"
           "  --                     ends the options: the words after it are names, files\n"
           "                         and data even when they begin with \"-\"\n"
           "\n"
           "Environment:\n"
           "  RTU_DATA_DIR           the data folder when --data-dir is not given\n";
}

// rtu-cli's own settings win only when they name PostgreSQL; otherwise the window's settings file
// in the program folder decides. A missing file loads defaults, whose store is ini, and an
// unreadable one throws TProfileError.
TSettings StoreSettings() {
    TSettings own = LoadSettings(SettingsFile());
    if (own.StoreKind == kStorePostgres) return own;
    return LoadSettings(ProgramFolder() + "/" + kWindowSettings);
}

// An explicit option is returned unchanged, its form already checked by the parser. Settings
// naming PostgreSQL give "postgresql:" plus their connection, so "host=db dbname=rtu" becomes
// "postgresql:host=db dbname=rtu". A connection carrying a password is refused with
// kPasswordInSettings instead.
std::string RunStore(const std::string& option, const TSettings& settings) {
    if (!option.empty()) return option;
    if (settings.StoreKind != kStorePostgres) return kStoreIni;
    RaiseIf(ConnectionHasPassword(settings.StoreConnection), kPasswordInSettings);
    return "postgresql:" + settings.StoreConnection;
}
