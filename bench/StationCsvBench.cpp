// A city of 10,000 stations through CSV: exported from a store, checked (dry run) against a
// store that holds it already, and imported into an empty store (one write of the file).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "stations/StationCsv.h"
#include "stations/udiTest.h"

namespace {

constexpr int kStations = 10000;

std::string TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rtu-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

// Radio and short-message stations at addresses of their own, the rest over GPRS.
std::vector<TStoredStation> City() {
    std::vector<TStoredStation> city;
    for (int n = 1; n <= kStations; ++n) {
        TStoredStation s;
        s.Name = "路灯控制柜" + std::to_string(n);
        s.LinkKind = n <= 254 ? n % 2 : 2;
        s.RtuAddress = n <= 254 ? n : 1 + n % 254;
        s.PhoneNumber = s.LinkKind == 0 ? "" : std::to_string(13800000000LL + n);
        s.LoopsMask = 0x0007;
        s.Group = "第" + std::to_string(n % 12) + "区";
        city.push_back(s);
    }
    return city;
}

struct CityFixture {
    CityFixture() : Folder(TempFolder()), Store(std::make_unique<TIDataTest>(Folder)) {
        Store->AddStations(City(), false);
        Csv = ExportStationsCsv(*Store);
    }
    ~CityFixture() {
        Store.reset();
        std::filesystem::remove_all(Folder);
    }
    std::string Folder;
    std::unique_ptr<TIDataTest> Store;
    std::string Csv;
};

CityFixture& Fixture() {
    static CityFixture fixture;
    return fixture;
}

void BM_ExportStations(benchmark::State& state) {
    auto& f = Fixture();
    for (auto _ : state) benchmark::DoNotOptimize(ExportStationsCsv(*f.Store));
}
BENCHMARK(BM_ExportStations)->Unit(benchmark::kMillisecond);

// Every line clashes with the store: the whole check, nothing written.
void BM_CheckStationsAgainstStore(benchmark::State& state) {
    auto& f = Fixture();
    for (auto _ : state) {
        const TCsvImport result = ImportStationsCsv(*f.Store, f.Csv, true);
        if (result.Problems.size() != kStations) state.SkipWithError("not every line clashed");
    }
}
BENCHMARK(BM_CheckStationsAgainstStore)->Unit(benchmark::kMillisecond);

// Into an empty store, written to disk (and flushed) once.
void BM_ImportStations(benchmark::State& state) {
    auto& f = Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = TempFolder();
        auto store = std::make_unique<TIDataTest>(folder);
        state.ResumeTiming();
        const TCsvImport result = ImportStationsCsv(*store, f.Csv, false);
        state.PauseTiming();
        if (!result.Written) state.SkipWithError("refused");
        store.reset();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportStations)->Unit(benchmark::kMillisecond);

}  // namespace
