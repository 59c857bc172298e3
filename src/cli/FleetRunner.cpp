/*
 * Runs one fleet command over many stations on the remote road. Run checks the command, starts the
 * system and picks the stations, either from a resume CSV or from the selection text. A dry run
 * then prints each station's payload. Otherwise Run clears the stations' routes, waits for the
 * GPRS terminals to register, drives a TFleetJob on the main thread printing each result as JSON,
 * then prints a summary and saves the CSV. A SIGINT handler, installed only for the live part,
 * sets a flag the loops poll.
 */
#include "cli/FleetRunner.h"

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "app/SystemInit.h"
#include "base/Settings.h"
#include "comm/FrameTrace.h"
#include "comm/Links.h"
#include "comm/ModeTiming.h"
#include "comm/UdpServer.h"
#include "fleet/FleetCsv.h"
#include "fleet/FleetPlans.h"
#include "fleet/FleetStations.h"
#include "stations/StationBase.h"
#include "stations/udiTest.h"

namespace {

using nlohmann::json;

constexpr int kSliceMs = 50;
// Retry k waits kRetryWaitsMs[k], with the last entry repeating: three retries wait 30, 120 and
// 120 seconds.
constexpr int kRetryWaitsMs[] = {30000, 120000};

std::atomic<bool> gInterrupted{false};

void Interrupt(int) {
    gInterrupted = true;
}

json ResultJson(const TFleetResult& result) {
    return {{"station", result.Name},           {"device_id", result.DeviceId},
            {"address", result.Address},        {"outcome", FleetOutcomeName(result.Outcome)},
            {"attempts", result.Attempts},      {"started", Rfc3339Ms(result.Started)},
            {"ended", Rfc3339Ms(result.Ended)}, {"value", result.Value}};
}

json SummaryJson(const std::vector<TFleetResult>& results, double seconds) {
    json counts = json::object();
    // Every outcome starts at zero, so the summary lists all of them, even those that no station
    // reached.
    for (TFleetOutcome outcome : kFleetOutcomes) counts[FleetOutcomeName(outcome)] = 0;
    for (const TFleetResult& result : results)
        counts[FleetOutcomeName(result.Outcome)] =
            counts[FleetOutcomeName(result.Outcome)].get<int>() + 1;
    // For example, 120 results in 90 seconds give 80 stations per minute; when nothing was sent,
    // seconds is 0 and so is the rate.
    counts["stations_per_minute"] =
        seconds > 0 ? static_cast<double>(results.size()) * 60.0 / seconds : 0.0;
    counts["seconds"] = seconds;
    return {{"summary", counts}};
}

bool Failed(TFleetOutcome outcome) {
    // Only verified, accepted and skipped stations count as success.
    return outcome != TFleetOutcome::Verified && outcome != TFleetOutcome::Accepted &&
           outcome != TFleetOutcome::Skipped;
}

}  // namespace

TFleetRunner::TFleetRunner(const TCliOptions& options, std::ostream& out, std::ostream& err)
    : TCliRun(options, out, err), Fleet_(*Options_.Fleet) {}

TFleetRunner::~TFleetRunner() {
    Shutdown();
}

int TFleetRunner::Run() {
    std::string error;
    auto command = MakeFleetCommand(Fleet_.Command, Fleet_.Data, error);
    if (!command) {
        Err_ << "rtu-cli: " << error << "\n";
        return kExitUsage;
    }
    if (!StartSystem()) return kExitNoLink;
    TStationStore& store = *ProgramStore();
    if (!Fleet_.Schedule.empty()) {
        // The saved schedule is the ordinary plan; the weekend and holiday plans go empty,
        // and no temporary plan.
        auto plans = std::make_shared<TFleetPlans>();
        TDateTime savedAt = 0;
        // The schedule fills the ordinary plan directly; a missing schedule is a usage error,
        // raised before any link starts.
        if (!store.LoadSchedule(Fleet_.Schedule, savedAt, plans->Ordinary)) {
            Err_ << "rtu-cli: no saved schedule is named \"" << Fleet_.Schedule << "\"\n";
            return kExitUsage;
        }
        plans->Caption = Fleet_.Schedule;
        command = MakeFleetPlansCommand(std::move(plans));
    }
    // The stations: a resumed job works those its file does not show verified.
    std::vector<TFleetResult> kept;
    std::vector<TFleetStation> stations;
    if (!Fleet_.Resume.empty()) {
        const auto rows = ReadFleetCsv(Fleet_.Resume, error);
        if (!rows) {
            Err_ << "rtu-cli: " << Fleet_.Resume << ": " << error << "\n";
            return kExitUsage;
        }
        // Kept rows are carried unchanged into the new CSV; only the Again stations are worked
        // again.
        TFleetResume plan = PlanResume(*rows);
        kept = std::move(plan.Kept);
        stations = FleetStationsByNumber(store, plan.Again);
    } else if (auto chosen = SelectFleetStations(store, Fleet_.Stations, error)) {
        stations = std::move(*chosen);
    } else {
        Err_ << "rtu-cli: " << error << "\n";
        return kExitUsage;
    }
    if (Fleet_.DryRun) {
        for (const TFleetStation& station : stations) {
            json line = {{"station", station.Stored.Name},
                         {"device_id", station.Stored.PhoneNumber},
                         {"address", station.Stored.RtuAddress},
                         {"gprs", station.Stored.LinkKind == kLinkGprs},
                         {"payload", BytesToHexText(command->Data, false)}};
            if (command->Plans) {
                // Each station's own lists, or why it gets none.
                std::string why;
                const auto payload = FleetPlansPayload(*command->Plans, station.Stored, why);
                // A station without a payload gets an empty payload and an error field, and the
                // dry run goes on.
                line["payload"] = payload ? BytesToHexText(*payload, false) : "";
                if (!payload) line["error"] = why;
            }
            Out_ << line.dump() << std::endl;
        }
        return kExitDone;
    }

    UseRemoteRoad();
    // The terminals are reached where they register during this run, not where they once were.
    std::set<int> waiting;
    std::vector<int> numbers;
    for (const TFleetStation& station : stations) {
        numbers.push_back(station.Number);
        // Only GPRS stations are waited for; each one stops being waited for once its stored IP
        // address is non-empty.
        if (station.Stored.LinkKind == kLinkGprs) waiting.insert(station.Number);
    }
    store.ClearIpRoutes(numbers);
    // From here on SIGINT ends the run cleanly: the wait stops, the job is cancelled.
    gInterrupted = false;
    // The restore object puts the previous handler back on every return below, including the early
    // one when the link fails to start.
    const auto previous = std::signal(SIGINT, Interrupt);
    struct TRestore {
        decltype(previous) Handler;
        ~TRestore() { std::signal(SIGINT, Handler); }
    } restore{previous};
    if (!StartLink()) return kExitNoLink;
    Err_ << "rtu-cli: listening on UDP port " << UdpServerPort() << std::endl;
    const int waitSeconds = Fleet_.WaitSeconds.value_or(Options_.WaitSeconds);
    TLastKnownStations known(store);
    // The wait ends early when every GPRS station has registered or on SIGINT; after the timeout
    // the job runs anyway with whichever stations registered.
    Bridge_.RunUntil(
        [&] {
            std::erase_if(waiting, [&known](int number) {
                TStoredStation stored;
                return known.Read(number, stored) && !stored.IpAddress.empty();
            });
            return waiting.empty() || gInterrupted.load();
        },
        waitSeconds * 1000);

    TFleetSettings fleet;
    fleet.Lanes = Fleet_.Parallel;
    fleet.SendGapMs = SendGap;
    fleet.RetryDelaysMs.clear();
    for (int k = 0; k < Fleet_.Retries; ++k)
        fleet.RetryDelaysMs.push_back(
            kRetryWaitsMs[std::min<size_t>(k, std::size(kRetryWaitsMs) - 1)]);
    SetFleetRate(Fleet_.Rate);
    TFleetJob job(
        *command, std::move(stations), fleet, UdpRoad(),
        [&known](int number, TStoredStation& stored) { return known.Read(number, stored); });
    job.KeepOutcomesIn(store);
    // Interrupted while waiting: the job starts cancelled, so that no station is tried.
    bool cancelled = gInterrupted.load();
    if (cancelled) job.Cancel();
    job.Start();
    const auto printFresh = [&] {
        for (const TFleetResult& result : job.TakeResults())
            Out_ << ResultJson(result).dump() << std::endl;
    };
    while (!job.Finished()) {
        // Once cancelled the slice runs its whole length: the job's last sends and the
        // acknowledgements they bring are the main thread's work.
        Bridge_.RunUntil([&] { return job.Finished() || (gInterrupted && !cancelled); },
                         kSliceMs);
        WriteTrace();
        printFresh();
        // Once cancelled, the loop only keeps serving and printing until the job reports that it
        // has finished.
        if (cancelled) continue;
        if (gInterrupted) {
            Err_ << "rtu-cli: interrupted, cancelling the job" << std::endl;
            job.Cancel();
            cancelled = true;
        } else if (job.Paused()) {
            Err_ << "rtu-cli: more than a fifth of the stations failed, cancelling the job"
                 << std::endl;
            job.Cancel();
            cancelled = true;
        }
    }
    printFresh();
    const TDateTime first = job.FirstSentAt();
    // A FirstSentAt of 0 means nothing was sent, which gives 0 seconds.
    const double seconds = first == 0 ? 0.0 : MilliSecondsFrom(Now(), first) / 1000.0;
    const std::vector<TFleetResult> results = job.Results();
    Out_ << SummaryJson(results, seconds).dump() << std::endl;

    std::vector<TFleetResult> file = kept;
    file.insert(file.end(), results.begin(), results.end());
    // Without --csv the resume file itself is rewritten, with the kept rows first and then this
    // run's results.
    const std::string csv = !Fleet_.Csv.empty() ? Fleet_.Csv : Fleet_.Resume;
    if (!csv.empty()) {
        try {
            SaveFleetCsv(csv, file);
        } catch (const std::exception& e) {
            Err_ << "rtu-cli: " << e.what() << "\n";
            return kExitFailed;
        }
    }
    // A CSV write failure returns 1 before outcomes are checked; otherwise any failed station
    // gives 1.
    for (const TFleetResult& result : results)
        if (Failed(result.Outcome)) return kExitFailed;
    return kExitDone;
}

void TFleetRunner::AddMessage(const std::string& line) {
    if (!line.empty()) Err_ << line << std::endl;
}

// Registration is seen by polling the store during the wait in Run, so this hook does nothing.
void TFleetRunner::StationRegistered(int) {}
