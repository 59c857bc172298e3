// rtu-sim: a simulated generation-6 controller on a serial line or behind a GPRS terminal.

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/ProgramInfo.h"
#include "platform/SerialDevice.h"
#include "sim/City.h"
#include "sim/Journal.h"
#include "sim/SerialRoad.h"
#include "sim/SimOptions.h"
#include "sim/SimState.h"
#include "sim/UdpRoad.h"
#include "stations/StationCsv.h"

namespace {

// The exit status for a command line that is not valid, and for Run with no road.
constexpr int kUsageError = 2;

// Set by SIGINT and SIGTERM. Each road's Run loop and the city's Run loop watch it.
std::atomic<bool> StopRequested{false};
// The objects the signal handlers reach. TSignalTarget sets and clears them around each object's
// life.
std::atomic<TSimController*> AlarmTarget{nullptr};
std::atomic<TCity*> CityTarget{nullptr};

// Only sets the flag and calls Wake. The running loop does the ending.
void OnSignal(int) {
    StopRequested = true;
    if (TCity* city = CityTarget.load()) city->Wake();
}

// SIGUSR1: the controller raises an alarm and reports it, for training and tests; in a city
// the terminals take turns.
void OnAlarmSignal(int) {
    // Both targets are tried, but at most one is set, because main runs either a single controller
    // or a city.
    if (TSimController* controller = AlarmTarget.load()) controller->RequestAlarm();
    if (TCity* city = CityTarget.load()) city->RequestAlarm();
}

// Clears a signal target when its object goes, so that no signal reaches it afterwards.
template <class T>
class TSignalTarget {
public:
    // The guard is declared after its object, so the destructor clears the pointer before that
    // object is destroyed.
    TSignalTarget(std::atomic<T*>& target, T& object) : Target_(target) { Target_ = &object; }
    ~TSignalTarget() { Target_ = nullptr; }
    TSignalTarget(const TSignalTarget&) = delete;
    TSignalTarget& operator=(const TSignalTarget&) = delete;

private:
    std::atomic<T*>& Target_;
};

// Without --journal, a null pointer is passed on.
std::unique_ptr<TJournal> OpenJournal(const TSimOptions& options) {
    if (options.JournalFile.empty()) return nullptr;
    return std::make_unique<TJournal>(options.JournalFile);
}

void InstallSignals() {
    // sa_flags stays 0, so system calls interrupted by these signals are not restarted.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnAlarmSignal;
    ::sigaction(SIGUSR1, &action, nullptr);
    // A write to a closed pipe or socket then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// Starts from the defaults, takes the state file's contents when they load, and lets --address win
// over both.
TSimState LoadState(const TSimOptions& options) {
    TSimState state = TSimState::Defaults(Now());
    if (!options.StateFile.empty()) {
        if (auto loaded = TStateFile(options.StateFile).Load(state)) state = *loaded;
    }
    if (options.Address) state.Address = *options.Address;
    return state;
}

int RunSerial(int fd, TSimController& controller) {
    TSerialRoad road(fd, controller);
    road.Run(StopRequested);
    return 0;
}

int Run(const TSimOptions& options) {
    TSimState state = LoadState(options);
    const TStateFile file(options.StateFile);
    TFrameLog log(std::cerr);
    // Writes the state only when --state was given. A failed write is just noted in the log, so
    // the controller keeps running.
    const auto save = [&] {
        if (options.StateFile.empty()) return;
        try {
            file.Save(state);
        } catch (const std::exception& e) {
            log.Note(e.what());
        }
    };
    // Saved once at start, so the file exists and carries --address before any change.
    save();
    TItemHandler handler(state, options.TimeStamp, save);
    TFaultInjector faults(options.Faults);
    const std::unique_ptr<TJournal> journal = OpenJournal(options);
    // Journal lines carry no device ID until the UDP road sets one below.
    log.KeepJournal(journal.get(), "", options.TimeStamp);
    TSimController controller(handler, faults, log, TSimController::SystemSteadyMs);
    // From here until Run returns, SIGUSR1 reaches this controller.
    const TSignalTarget<TSimController> alarmTarget(AlarmTarget, controller);
    log.Note("controller at address " + std::to_string(state.Address) +
             (options.TimeStamp ? ", frames with time stamp" : ""));
    switch (options.Road) {
        case TSimOptions::TRoad::Pty: {
            TPtyLine pty;
            // The slave path is printed and flushed before serving, for whoever opens the line.
            std::cout << pty.SlavePath() << std::endl;
            return RunSerial(pty.MasterFd(), controller);
        }
        case TSimOptions::TRoad::Serial: {
            SerialDevice device;
            TSerialLine line;
            line.BaudRate = options.BaudRate;
            if (!device.Open(options.SerialPath, line)) {
                std::cerr << "rtu-sim: cannot open " << options.SerialPath << ": " << device.Error()
                          << "\n";
                return 1;
            }
            return RunSerial(device.Fd(), controller);
        }
        case TSimOptions::TRoad::Udp: {
            TUdpRoad road(options.UdpHost, options.UdpPort, options.DeviceId,
                          options.RegisterEverySec, controller);
            // From here, journal lines carry the road's 11-digit ID and time stamps.
            log.KeepJournal(journal.get(), road.DeviceId(), true);
            // Prints the local port the system chose.
            std::cout << "udp " << road.LocalPort() << std::endl;
            road.Run(StopRequested);
            return 0;
        }
        case TSimOptions::TRoad::None:
            break;
    }
    // Reached only with no road, which ParseSimOptions already refuses.
    return kUsageError;
}

// The stream is closed before the check, so errors from the final flush are caught too.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

int RunCity(const TSimOptions& options) {
    const TCityPlan plan = TCityPlan::Of(options);
    // With no road, the city only exports its stations and ends without opening any socket.
    if (options.Road == TSimOptions::TRoad::None) {
        WriteFile(options.ExportStations, FormatStationsCsv(CityStations(plan)));
        return 0;
    }
    // An existing state folder is accepted. Any other mkdir failure throws.
    if (!plan.StateDir.empty() && ::mkdir(plan.StateDir.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + plan.StateDir + ": " + std::strerror(errno));
    const std::unique_ptr<TJournal> journal = OpenJournal(options);
    TCity city(plan, std::cerr, journal.get());
    // With --udp, the station list is written from the city as it starts, and the city then runs.
    if (!options.ExportStations.empty())
        WriteFile(options.ExportStations, FormatStationsCsv(city.Stations()));
    // One line per terminal: its local port, its 11-digit ID and its controller address.
    for (int k = 0; k < city.Size(); ++k) {
        TUdpRoad& road = city.Terminal(k).Road();
        std::cout << "udp " << road.LocalPort() << " " << road.DeviceId() << " "
                  << city.Terminal(k).State().Address << "\n";
    }
    std::cout.flush();
    // Set only after the output. Before this, SIGINT only sets StopRequested, and SIGUSR1 reaches
    // no city.
    const TSignalTarget<TCity> cityTarget(CityTarget, city);
    city.Run(StopRequested);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    // The program name is left out.
    const auto options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "rtu-sim: " << error << "\n\n" << SimUsage();
        return kUsageError;
    }
    if (options->Help) {
        std::cout << SimUsage();
        return 0;
    }
    if (options->Version) {
        std::cout << VersionText("rtu-sim");
        return 0;
    }
    // Handlers are installed only after errors, help and version have been dealt with.
    InstallSignals();
    try {
        // Any std::exception from setup or running, such as an unknown host, a socket failure or
        // an unwritable file, ends the program with status 1.
        return options->Terminals > 0 ? RunCity(*options) : Run(*options);
    } catch (const std::exception& e) {
        std::cerr << "rtu-sim: " << e.what() << "\n";
        return 1;
    }
}
