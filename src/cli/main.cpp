// rtu-cli: reads and writes a street-lamp controller from scripts, on the core of the window.

#include <csignal>
#include <iostream>

#include "base/Paths.h"
#include "app/ProgramInfo.h"
#include "cli/CliOptions.h"
#include "cli/CommandRunner.h"
#include "cli/FleetRunner.h"
#include "app/SystemInit.h"
#include "cli/DbCommand.h"
#include "cli/ReadingsFlush.h"
#include "pgstore/PgConnection.h"
#include "stations/StationStore.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "rtu-cli: " << error << "\n\n" << CliUsage();
        return kExitUsage;
    }
    if (options->Help) {
        std::cout << CliUsage();
        return kExitDone;
    }
    if (options->Version) {
        std::cout << VersionText("rtu-cli");
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        InitPaths(argc, argv);
        if (options->Db) return RunDbCommand(*options->Db, options->Store, std::cout, std::cerr);
        if (options->Stations) {
            const auto store = OpenChosenStore(options->Store);
            return RunStationsCommand(*options->Stations, *store, std::cout, std::cerr);
        }
        // The link's commands reach the stations of the chosen store.
        if (PgConnInfo(options->Store)) UseStationStore(OpenChosenStore(options->Store));
        // The readings still queued for the database are written out before the runner ends.
        if (options->Fleet) {
            TFleetRunner fleet(*options, std::cout, std::cerr);
            const int code = fleet.Run();
            return FlushReadingsOnExit(ProgramStore(), code, std::cerr);
        }
        TCommandRunner runner(*options, std::cout, std::cerr);
        const int code = runner.Run();
        return FlushReadingsOnExit(ProgramStore(), code, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "rtu-cli: " << e.what() << "\n";
        return kExitNoLink;
    }
}
