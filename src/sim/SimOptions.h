#pragma once
// The command line of rtu-sim.

#include <optional>
#include <string>
#include <vector>

#include "sim/FaultInjector.h"

struct TSimOptions {
    enum class TRoad { None, Udp, Pty, Serial };
    TRoad Road = TRoad::None;
    std::string UdpHost;
    int UdpPort = 0;
    std::string DeviceId;
    int RegisterEverySec = 60;
    std::string SerialPath;
    int BaudRate = 9600;
    std::optional<int> Address;  // overrides the state's
    bool TimeStamp = false;      // GPRS always has one
    std::string StateFile;       // with Terminals: a folder, one file per terminal
    TFaultOptions Faults;
    std::string JournalFile;

    // A city: 0 plays the single terminal of --device-id; N plays N terminals in one process.
    int Terminals = 0;
    std::string FirstDeviceId = "13800000001";
    int FirstAddress = 1, LastAddress = 10;
    int SpreadSec = 10;
    std::string ExportStations;
    bool Log = false;  // frame lines of every terminal of a city

    bool Help = false;
    bool Version = false;
};

// Parses the arguments after the program name. nullopt, with `error` set, for a command line
// that is not a valid one.
std::optional<TSimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                           std::string& error);
std::string SimUsage();
