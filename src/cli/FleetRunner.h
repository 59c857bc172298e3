#pragma once
// `rtu-cli --remote ... fleet ...`: runs one fleet job over the GPRS road of this run. Starts
// the UDP server and the sender as the other remote commands do, waits for the selected
// stations' terminals to register (--wait), runs the job and prints one JSON line per station
// as it finishes, then a summary line; the results go to the CSV file. SIGINT cancels the job
// cleanly. A write job that pauses (too many failures) is cancelled.

#include "cli/CliRun.h"

class TFleetRunner : public TCliRun {
public:
    TFleetRunner(const TCliOptions& options, std::ostream& out, std::ostream& err);
    ~TFleetRunner() override;

    // The exit code: 0 all verified, accepted or skipped, 1 some failed, 2 usage (an unknown
    // station, a resume file that cannot be read), 3 no link.
    int Run();

    void AddMessage(const std::string& line) override;
    void StationRegistered(int stationNumber) override;

private:
    const TFleetOptions& Fleet_;
};
