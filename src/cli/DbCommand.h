#pragma once
// `rtu-cli db ...`: the shared database store. `migrate` brings its tables up to this
// program's schema; `import-ini DIR` and `export-ini DIR` copy the stations and saved
// schedules between it and the INI files of a data folder, again and again without harm: what
// the target already holds as it is stays, and a station that clashes with another there is
// named and left out.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TStationStore;

struct TDbCommand {
    enum class TVerb { Migrate, ImportIni, ExportIni };
    TVerb Verb = TVerb::Migrate;
    std::string Folder;  // import-ini, export-ini

    bool operator==(const TDbCommand&) const = default;
};

inline constexpr const char* kStoreOptionHelp = "--store wants postgresql:CONNINFO or ini";

// The words after "db". nullopt, with `error` set, for words that are no such command. "db"
// has no options: a "--" ending them is passed over (`optionsEnded`: they ended before "db").
std::optional<TDbCommand> ParseDbCommand(const std::vector<std::string>& args, std::string& error,
                                         bool optionsEnded = false);

// The store of the --store option ("postgresql:CONNINFO"; "ini" or empty: the INI files of
// the data folder). TCheckError when the database cannot be used.
std::unique_ptr<TStationStore> OpenChosenStore(const std::string& store);

// The exit code: 0 done, 1 refused or stations left out, 3 no database (`err` says why).
int RunDbCommand(const TDbCommand& command, const std::string& store, std::ostream& out,
                 std::ostream& err);
