#include "cli/DbCommand.h"

#include <algorithm>
#include <ostream>

#include "base/Paths.h"
#include "cli/CommandRunner.h"
#include "pgstore/PgConnection.h"
#include "pgstore/PgSchema.h"
#include "pgstore/PgStore.h"
#include "platform/CheckError.h"
#include "stations/udiTest.h"

namespace {

bool SameStation(const TStoredStation& a, const TStoredStation& b) {
    return a.Name == b.Name && a.LinkKind == b.LinkKind && a.RtuAddress == b.RtuAddress &&
           a.PhoneNumber == b.PhoneNumber && a.LoopsMask == b.LoopsMask && a.Group == b.Group;
}

// Copies what `to` lacks; the exit code.
int Copy(const TStationStore& from, TStationStore& to, std::ostream& out, std::ostream& err) {
    std::vector<std::pair<int, TStoredStation>> there = to.ReadAllStations();
    int added = 0, kept = 0, refused = 0;
    for (const auto& [number, station] : from.ReadAllStations()) {
        const bool held = std::any_of(there.begin(), there.end(), [&](const auto& other) {
            return SameStation(other.second, station);
        });
        if (held) {
            ++kept;
        } else if (to.AddStation(station) != 0) {
            ++added;
        } else {
            ++refused;
            err << "rtu-cli: 控制柜" << number << " \"" << station.Name
                << "\" 与目标中已有的控制柜冲突, 未复制.\n";
        }
    }
    int schedules = 0;
    const std::vector<std::string> targetSchedules = to.ListSchedules();
    for (const std::string& name : from.ListSchedules()) {
        TDateTime savedAt = 0;
        TTheme schedule;
        if (std::find(targetSchedules.begin(), targetSchedules.end(), name) !=
                targetSchedules.end() ||
            !from.LoadSchedule(name, savedAt, schedule))
            continue;
        to.SaveSchedule(name, schedule);
        ++schedules;
    }
    out << "已复制" << added << "个控制柜, " << kept << "个已存在, " << refused << "个冲突; 已复制"
        << schedules << "个方案.\n";
    return refused == 0 ? kExitDone : kExitFailed;
}

}  // namespace

std::optional<TDbCommand> ParseDbCommand(const std::vector<std::string>& args, std::string& error) {
    error.clear();
    TDbCommand command;
    const std::string verb = args.empty() ? "" : args.front();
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
