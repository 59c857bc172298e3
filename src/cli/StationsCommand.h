#pragma once
// `rtu-cli stations ...`: the station list of the data folder, read and changed without a
// link, with the station editor's checks and messages.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class TStationStore;

struct TStationsCommand {
    enum class TVerb { List, Add, Delete, Import, Export };
    TVerb Verb = TVerb::List;
    std::string Name;     // add, delete
    std::string Address;  // add: as typed, checked as the editor checks it
    std::string DeviceId;
    int LinkKind = 0;
    std::uint16_t Loops = 0;
    std::string Group;
    std::string File;  // import, export
    bool DryRun = false;
    bool Help = false;

    bool operator==(const TStationsCommand&) const = default;
};

// The words after "stations". nullopt, with `error` set, for words that are no such command.
// --data-dir is accepted and left to the program paths; "--" ends the options (`optionsEnded`:
// they ended before "stations").
std::optional<TStationsCommand> ParseStationsCommand(const std::vector<std::string>& args,
                                                     std::string& error,
                                                     bool optionsEnded = false);

// The exit code: 0 done, 1 refused (the reasons on `err`), 2 no station of the name.
int RunStationsCommand(const TStationsCommand& command, TStationStore& store, std::ostream& out,
                       std::ostream& err);
