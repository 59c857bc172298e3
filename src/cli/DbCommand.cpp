/*
 * Parses and runs the db subcommand. ParseDbCommand turns the words after db into a verb and a
 * folder. RunDbCommand requires a PostgreSQL connection and then either migrates the schema or
 * copies stations and schedules through Copy. Copy takes two TStationStore objects, so import and
 * export share one path with the stores swapped. OpenChosenStore picks the store for other
 * commands and falls back to the INI files when the option names no PostgreSQL connection.
 */
#include "cli/DbCommand.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <unordered_set>

#include "base/Paths.h"
#include "cli/CliRun.h"
#include "cli/OptionWords.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgSchema.h"
#include "pgstore/PgStore.h"
#include "platform/CheckError.h"
#include "stations/udiTest.h"

namespace {

// What both stores keep of a station, to know one the target holds already.
std::string StationKey(const TStoredStation& s) {
    // A station counts as held only when all six fields match; any field outside the key, such as
    // its IP address, is not compared.
    return s.Name + '\n' + std::to_string(s.LinkKind) + '\n' + std::to_string(s.RtuAddress) + '\n' +
           s.PhoneNumber + '\n' + std::to_string(s.LoopsMask) + '\n' + s.Group;
}

// The first problem of a station's name or group that any store refuses, or nothing.
std::optional<std::string> TextProblem(const TStoredStation& station) {
    if (auto problem = StoredTextProblem(station.Name)) return problem;
    return StoredTextProblem(station.Group);
}

// Copies what `to` lacks; the exit code. Each station is checked against what `to` holds and
// the stations copied before it, as one add after the other would check it, and those that
// pass are added in one write: a store of thousands is not read again for every station.
int Copy(const TStationStore& from, TStationStore& to, std::ostream& out, std::ostream& err) {
    std::unordered_set<std::string> held;
    TClashIndex clashes;
    // The target's stations seed both the exact-match set and the clash index, so every source
    // station is checked against them.
    for (const auto& [number, station] : to.ReadAllStations()) {
        held.insert(StationKey(station));
        clashes.Add(station, number);
    }
    int kept = 0, refused = 0, unsaved = 0;
    std::vector<TStoredStation> copies;
    const auto refuse = [&](int number, const TStoredStation& station) {
        ++refused;
        err << "rtu-cli: 控制柜" << number << " \"" << station.Name
            << "\" 与目标中已有的控制柜冲突, 未复制.\n";
    };
    std::vector<int> copiedNumbers;
    for (const auto& [number, station] : from.ReadAllStations()) {
        // An identical station is counted as kept before its texts or clashes are checked, so
        // rerunning the same import only raises the kept count.
        if (held.contains(StationKey(station))) {
            ++kept;
        } else if (const auto problem = TextProblem(station)) {
            ++unsaved;
            err << "rtu-cli: 控制柜" << number << " \"" << ShortStationText(station.Name)
                << "\" 未复制: " << *problem << "\n";
        } else if (clashes.Find(station)) {
            refuse(number, station);
        } else {
            // Indexing the accepted station makes a later source station that clashes with it
            // refused, as sequential adds would.
            clashes.Add(station, number);
            copies.push_back(station);
            copiedNumbers.push_back(number);
        }
    }
    int added = 0;
    if (to.AddStations(copies, false).empty()) {
        added = static_cast<int>(copies.size());
    } else {
        // Another writer came between: one at a time, each against what is stored by then.
        for (std::size_t k = 0; k < copies.size(); ++k) {
            // A return of 0 counts as a refusal; the source number comes from copiedNumbers, which
            // is kept parallel to copies.
            if (to.AddStation(copies[k]) != 0)
                ++added;
            else
                refuse(copiedNumbers[k], copies[k]);
        }
    }
    int schedules = 0;
    const std::vector<std::string> targetSchedules = to.ListSchedules();
    for (const std::string& name : from.ListSchedules()) {
        TDateTime savedAt = 0;
        TTheme schedule;
        // A schedule name the target already has is skipped even if its contents differ, and a
        // schedule the source fails to load is skipped silently.
        if (std::find(targetSchedules.begin(), targetSchedules.end(), name) !=
                targetSchedules.end() ||
            !from.LoadSchedule(name, savedAt, schedule))
            continue;
        to.SaveSchedule(name, schedule);
        ++schedules;
    }
    out << "已复制" << added << "个控制柜, " << kept << "个已存在, " << refused << "个冲突";
    if (unsaved > 0) out << ", " << unsaved << "个不能保存";
    out << "; 已复制" << schedules << "个方案.\n";
    // Kept stations and skipped schedules do not fail the run; only refused or unsaveable stations
    // give exit code 1.
    return refused + unsaved == 0 ? kExitDone : kExitFailed;
}

}  // namespace

std::optional<TDbCommand> ParseDbCommand(const std::vector<std::string>& in, std::string& error,
                                         bool optionsEnded) {
    error.clear();
    std::vector<std::string> args = in;
    // Only the first "--" is removed, and only when options had not already ended before db.
    if (!optionsEnded)
        if (const auto end = std::find(args.begin(), args.end(), kEndOfOptions); end != args.end())
            args.erase(end);
    TDbCommand command;
    const std::string verb = args.empty() ? "" : args.front();
    // Extra or missing words fall through to the error, for example "migrate x", or "import-ini"
    // without a folder.
    if (verb == "migrate" && args.size() == 1) {
        command.Verb = TDbCommand::TVerb::Migrate;
    } else if ((verb == "import-ini" || verb == "export-ini") && args.size() == 2) {
        command.Verb =
            verb == "import-ini" ? TDbCommand::TVerb::ImportIni : TDbCommand::TVerb::ExportIni;
        command.Folder = args[1];
    } else {
        error = "db needs migrate, import-ini DIR or export-ini DIR";
        return std::nullopt;
    }
    return command;
}

std::unique_ptr<TStationStore> OpenChosenStore(const std::string& store) {
    if (const auto connInfo = PgConnInfo(store))
        return std::make_unique<TIDataPg>(*connInfo, ProgramFolder(), PlaceListFile());
    return std::make_unique<TIDataTest>(ProgramFolder(), PlaceListFile());
}

int RunDbCommand(const TDbCommand& command, const std::string& store, std::ostream& out,
                 std::ostream& err) {
    const auto connInfo = PgConnInfo(store);
    // Export needs the database too, so "ini" or an empty store is a usage error for every verb.
    if (!connInfo) {
        err << "rtu-cli: db needs --store postgresql:CONNINFO\n";
        return kExitUsage;
    }
    try {
        if (command.Verb == TDbCommand::TVerb::Migrate) {
            TPgConnection connection(*connInfo);
            const std::vector<int> applied = MigratePgSchema(connection);
            if (applied.empty()) {
                out << "数据库结构已是最新(版本" << KnownPgSchema() << ").\n";
            } else {
                out << "数据库结构已升级到版本" << applied.back() << ".\n";
            }
            return kExitDone;
        }
        TIDataPg database(*connInfo, ProgramFolder(), PlaceListFile());
        TIDataTest files(command.Folder);
        return command.Verb == TDbCommand::TVerb::ImportIni ? Copy(files, database, out, err)
                                                            : Copy(database, files, out, err);
    } catch (const TCheckError& e) {
        err << "rtu-cli: " << e.what() << "\n";
        const std::string message = e.what();
        // A database that cannot be reached, is not set up or has an older schema gives exit code
        // 3, as a missing link does; other check errors give 1.
        return message == kPgUnreachable || message == kPgNotInitialised ||
                       message == kPgOlderSchema
                   ? kExitNoLink
                   : kExitFailed;
    } catch (const std::exception& e) {
        // A folder that cannot be written, a statement the server refused.
        err << "rtu-cli: " << e.what() << "\n";
        return kExitFailed;
    }
}
