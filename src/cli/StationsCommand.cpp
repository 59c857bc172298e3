/*
 * Parses and runs the `stations` command, which lists, adds, deletes, imports or exports stored
 * stations. TStationsParser reads the verb first, then options and operands, and keeps the first
 * error in the caller's string; a command is returned only while that string stays empty.
 * RunStationsCommand dispatches on the verb. Each verb writes JSON lines or messages to out and
 * problems to err, and returns 0 on success, 1 on failure and 2 for an unknown name on delete.
 * Exceptions become exit code 1.
 */
#include "cli/StationsCommand.h"

#include <charconv>
#include <iterator>
#include <ostream>

#include "cli/OptionWords.h"
#include "cli/RecordJson.h"
#include "cli/StationSelect.h"
#include "stations/StationBase.h"
#include "stations/StationCsv.h"
#include "stations/StationStore.h"

namespace {

// The index is the stored link kind: radio 0, sms 1, gprs 2. LinkOfWord and StationJson both
// depend on this order.
constexpr const char* kLinkWords[] = {"radio", "sms", "gprs"};
// The station editor's refusals.
constexpr const char* kAddRefused = "添加失败: 控制柜名称, 地址或SIM卡号已经存在.";
constexpr const char* kDeleteFailed = "删除控制柜失败.";

using TVerb = TStationsCommand::TVerb;

std::optional<int> LinkOfWord(const std::string& word) {
    for (std::size_t k = 0; k < std::size(kLinkWords); ++k)
        if (word == kLinkWords[k]) return static_cast<int>(k);
    return std::nullopt;
}

// A mask in decimal or, after 0x, hexadecimal.
std::optional<std::uint16_t> MaskArgument(const std::string& text) {
    // "0x1F" gives 31 and "65535" gives 65535. "", "0x", "12a" (trailing text), "-1" and "65536"
    // (over 16 bits) are all rejected.
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    unsigned value = 0;
    const auto [at, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (begin == end || error != std::errc() || at != end || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

class TStationsParser {
public:
    TStationsParser(const std::vector<std::string>& args, std::string& error, bool optionsEnded)
        : Args_(args), Error_(error), OptionsEnded_(optionsEnded) {}

    // Stops at the first error. After "--" every word is an operand, even one that starts with
    // '-'. A help request skips the operand check.
    std::optional<TStationsCommand> Parse() {
        Verb();
        while (Ok() && At_ < Args_.size()) {
            const std::string& word = Args_[At_++];
            if (!OptionsEnded_ && word == kEndOfOptions) {
                OptionsEnded_ = true;
            } else if (!OptionsEnded_ && IsOptionWord(word)) {
                Option(word);
            } else {
                Operands_.push_back(word);
            }
        }
        if (Ok() && !Command_.Help) CheckOperands();
        if (!Ok()) return std::nullopt;
        return Command_;
    }

private:
    bool Ok() const { return Error_.empty(); }
    // Only the first failure is kept, so later complaints caused by it do not hide the cause.
    void Fail(const std::string& text) {
        if (Ok()) Error_ = text;
    }
    // Takes the next word as the value even if it looks like an option; "--group -x" gives the
    // group "-x". With no word left it fails and returns "".
    std::string Value(const std::string& option) {
        if (At_ >= Args_.size()) {
            Fail(option + " needs a value");
            return {};
        }
        return Args_[At_++];
    }

    // The verb must be the first word; "--help" or "-h" is also accepted in that place.
    void Verb() {
        static const std::pair<const char*, TVerb> verbs[] = {
            {"list", TVerb::List},     {"add", TVerb::Add},       {"delete", TVerb::Delete},
            {"import", TVerb::Import}, {"export", TVerb::Export},
        };
        const std::string word = At_ < Args_.size() ? Args_[At_++] : "";
        for (const auto& [name, verb] : verbs) {
            if (word == name) {
                Command_.Verb = verb;
                return;
            }
        }
        if (word == "--help" || word == "-h") {
            Command_.Help = true;
            return;
        }
        Fail("stations needs list, add, delete, import or export" +
             (word.empty() ? std::string() : ", not \"" + word + "\""));
    }

    // The options accepted depend on the verb: the add options only after add, and --dry-run only
    // after import. --data-dir is accepted with any verb and its value is skipped. Anything else
    // fails and names the verb word.
    void Option(const std::string& word) {
        const bool adding = Command_.Verb == TVerb::Add;
        if (word == "--help" || word == "-h") {
            Command_.Help = true;
        } else if (word == "--data-dir") {
            Value(word);  // the program paths read it
        } else if (word.starts_with("--data-dir=")) {
        } else if (adding && word == "--address") {
            Command_.Address = Value(word);
            HasAddress_ = true;
        } else if (adding && word == "--device-id") {
            Command_.DeviceId = Value(word);
        } else if (adding && word == "--link") {
            const std::string link = Value(word);
            const auto kind = LinkOfWord(link);
            // The Ok() check keeps a "needs a value" error from being replaced. The value_or(0)
            // fallback is never used, because Parse returns nothing once an error is set.
            if (!kind && Ok()) Fail("--link is radio, sms or gprs, not \"" + link + "\"");
            Command_.LinkKind = kind.value_or(0);
        } else if (adding && word == "--loops") {
            const std::string mask = Value(word);
            const auto loops = MaskArgument(mask);
            if (!loops && Ok()) Fail("--loops wants a mask from 0 to 65535, not \"" + mask + "\"");
            Command_.Loops = loops.value_or(0);
        } else if (adding && word == "--group") {
            Command_.Group = Value(word);
        } else if (Command_.Verb == TVerb::Import && word == "--dry-run") {
            Command_.DryRun = true;
        } else {
            Fail("unknown option " + word + " of stations " + Args_.front());
        }
    }

    // add and delete need exactly one NAME, import and export one FILE, and list takes none. add
    // also needs --address.
    void CheckOperands() {
        const std::string verb = Args_.front();
        const bool named = Command_.Verb == TVerb::Add || Command_.Verb == TVerb::Delete;
        const bool filed = Command_.Verb == TVerb::Import || Command_.Verb == TVerb::Export;
        const std::size_t wanted = named || filed ? 1 : 0;
        if (Operands_.size() != wanted) {
            Fail("stations " + verb +
                 (named   ? " needs one NAME"
                  : filed ? " needs one FILE"
                          : " takes no operand"));
            return;
        }
        if (named) Command_.Name = Operands_.front();
        if (filed) Command_.File = Operands_.front();
        if (Command_.Verb == TVerb::Add && !HasAddress_) Fail("stations add needs --address N");
    }

    const std::vector<std::string>& Args_;
    std::string& Error_;
    std::size_t At_ = 0;
    bool OptionsEnded_ = false;
    std::vector<std::string> Operands_;
    bool HasAddress_ = false;
    TStationsCommand Command_;
};

// "link" is null when the stored kind is outside kLinkWords, and "route" is empty when the station
// has no IP address.
TJson StationJson(int number, const TStoredStation& s) {
    TJson json;
    json["number"] = number;
    json["name"] = s.Name;
    json["address"] = s.RtuAddress;
    json["device_id"] = s.PhoneNumber;
    json["link"] = s.LinkKind >= 0 && s.LinkKind < static_cast<int>(std::size(kLinkWords))
                       ? TJson(kLinkWords[s.LinkKind])
                       : TJson();
    json["loops"] = s.LoopsMask;
    json["group"] = s.Group;
    json["route"] = s.IpAddress.empty() ? "" : s.IpAddress + ":" + std::to_string(s.IpPort);
    json["answered"] = s.Answered;
    return json;
}

int List(const TStationStore& store, std::ostream& out) {
    for (const auto& [number, station] : store.ReadAllStations())
        out << JsonLine(StationJson(number, station)) << "\n";
    return 0;
}

// CheckStationTexts fills `station` from the texts and returns the problems in order. Name and
// group are then checked as storable text. AddStation returns 0 for a refusal, and the station is
// read back so the printed line shows what was stored.
int Add(const TStationsCommand& command, TStationStore& store, std::ostream& out, std::ostream& err) {
    TStoredStation station;
    const std::vector<std::string> problems = CheckStationTexts(
        {command.Name, command.Address, command.DeviceId, command.LinkKind}, station);
    // The editor names the first wrong field.
    if (!problems.empty()) {
        err << "rtu-cli: " << problems.front() << "\n";
        return 1;
    }
    station.LoopsMask = command.Loops;
    station.Group = command.Group;
    for (const std::string& text : {station.Name, station.Group}) {
        if (const auto problem = StoredTextProblem(text)) {
            err << "rtu-cli: " << *problem << "\n";
            return 1;
        }
    }
    const int number = store.AddStation(station);
    if (number == 0) {
        err << "rtu-cli: " << kAddRefused << "\n";
        return 1;
    }
    TStoredStation added;
    store.ReadStation(number, added);
    out << JsonLine(StationJson(number, added)) << "\n";
    return 0;
}

// An unknown name is a usage error (2); a store that fails to delete gives 1.
int Delete(const TStationsCommand& command, TStationStore& store, std::ostream& err) {
    const auto number = FindStoredStation(store, command.Name);
    if (!number) {
        err << "rtu-cli: no stored station is named \"" << command.Name << "\"\n";
        return 2;
    }
    if (!store.DeleteStation(*number)) {
        err << "rtu-cli: " << kDeleteFailed << "\n";
        return 1;
    }
    return 0;
}

// Always returns 0; a failed write shows up as an exception, which RunStationsCommand reports.
int Export(const TStationsCommand& command, const TStationStore& store, std::ostream& out) {
    const int stations = ExportStationsCsvFile(store, command.File);
    out << "已导出" << stations << "个控制柜: " << command.File << "\n";
    return 0;
}

int Import(const TStationsCommand& command, TStationStore& store, std::ostream& out,
           std::ostream& err) {
    // All problems are printed. If there are any, the command reports that nothing was imported
    // and returns 1. A dry run only checks and counts the rows.
    const TCsvImport result = ImportStationsCsvFile(store, command.File, command.DryRun);
    for (const TCsvProblem& problem : result.Problems) err << CsvProblemLine(problem) << "\n";
    if (!result.Problems.empty()) {
        out << "文件中有" << result.Problems.size() << "处错误, 没有导入任何控制柜.\n";
        return 1;
    }
    if (command.DryRun) {
        out << "检查无误, 可以导入" << result.Rows << "个控制柜(未写入).\n";
    } else {
        out << "已导入" << result.Rows << "个控制柜.\n";
    }
    return 0;
}

}  // namespace

// The error string is cleared first because the parser treats any text in it as a failure already
// recorded.
std::optional<TStationsCommand> ParseStationsCommand(const std::vector<std::string>& args,
                                                     std::string& error, bool optionsEnded) {
    error.clear();
    return TStationsParser(args, error, optionsEnded).Parse();
}

int RunStationsCommand(const TStationsCommand& command, TStationStore& store, std::ostream& out,
                       std::ostream& err) {
    try {
        switch (command.Verb) {
            case TVerb::List:
                return List(store, out);
            case TVerb::Add:
                return Add(command, store, out, err);
            case TVerb::Delete:
                return Delete(command, store, err);
            case TVerb::Import:
                return Import(command, store, out, err);
            case TVerb::Export:
                return Export(command, store, out);
        }
    } catch (const std::exception& e) {
        // A file that cannot be written, a text the store refuses.
        err << "rtu-cli: " << e.what() << "\n";
    }
    // Reached after a caught exception, or for a verb value outside the switch.
    return 1;
}
