/*
 * Tests the database history path. Readings and fleet job outcomes recorded through a store are
 * queued in its history writer and written by FlushReadings. They are then read back with
 * ReadHistory or checked with raw SQL against the shared cluster. Each fixture gets a migrated
 * database and a store that tags its rows with an operator name. Some tests stop and start the
 * shared server: queued entries survive the outage, the queue has a bound past which readings are
 * counted as dropped, and a writer can give up entries it cannot write. The last test checks that
 * local times survive conversion to epoch and back.
 */
#include <gtest/gtest.h>

#include "pgstore/PgHistory.h"
#include "pgstore/PgHistoryWriter.h"
#include "pgstore/PgStore.h"
#include "support/PgCluster.h"
#include "support/TempDir.h"

namespace {

// Wait in milliseconds for flushes that must succeed; flushes expected to fail use short waits
// (300, 200) so the test does not sit for a minute.
constexpr int kGenerousMs = 60000;

// Readings of different stations differ in predictable ways. The device ID is the fixed prefix
// with the station number appended, so station 4 gives "13800000004". Item is 115 for energy and
// 113 for every other kind. The last data byte is the station number. Values hold one number and
// one null, so nulls must round-trip too.
TStationReading Reading(TReadingKind kind, int station, TDateTime at, double first) {
    TStationReading r;
    r.Kind = kind;
    r.Station = station;
    r.DeviceId = "1380000000" + std::to_string(station);
    r.Item = kind == TReadingKind::Energy ? 115 : 113;
    r.Received = at;
    // The explicit length keeps the leading zero byte, where the char-pointer constructor would
    // stop. The stored data must therefore keep zero and high bytes exactly.
    r.Data = std::string("\x00\x7f\xff\x80", 4) + static_cast<char>(station);
    r.Values = {{"A相电压(V)", first}, {"电表1电能(kWh)", std::nullopt}};
    return r;
}

// Each test gets a fresh folder and a freshly migrated database. Sql runs a query directly on the
// cluster and returns its text, with columns joined by '|' and each row ended by '\n', as the
// expected strings show.
class PgHistoryTest : public ::testing::Test {
protected:
    TempDir dir_;
    // Declared before store_, so it is initialised first and the store's initialiser can use it.
    std::string connInfo_ = PgCluster::Shared().MigratedDatabase();
    TIDataPg store_{connInfo_, dir_.Path(), {}, "zhang"};

    std::string Sql(const std::string& sql) const {
        return PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo_), sql);
    }
    int Rows(const char* table) const {
        // The count comes back as text ending in a newline; stoi stops at the newline.
        return std::stoi(Sql(std::string("SELECT count(*) FROM ") + table));
    }
};

// TDateTime counts in days, so kDay + 0.25 is six in the morning of that day and kDay + 1.5 is
// noon of the next.
const TDateTime kDay = EncodeDateTime(2026, 12, 13, 0, 0, 0);

}  // namespace

// ReadHistory filters by station, kind and an inclusive time range, and returns rows in order of
// receipt whatever order they were recorded in.
TEST_F(PgHistoryTest, ReadingsReadBackPerStationKindAndDates) {
    ASSERT_TRUE(store_.KeepsHistory());
    // Out of order, two stations, two kinds, and names the array syntax must not mistake.
    store_.RecordReading(Reading(TReadingKind::Status, 1, kDay + 0.75, 221.5));
    store_.RecordReading(Reading(TReadingKind::Status, 1, kDay + 0.25, 219.25));
    store_.RecordReading(Reading(TReadingKind::Status, 2, kDay + 0.5, 1));
    store_.RecordReading(Reading(TReadingKind::Energy, 1, kDay + 0.5, 2));
    // Outside [kDay, kDay + 1], so the first status query for station 1 finds only two of its
    // three status readings.
    store_.RecordReading(Reading(TReadingKind::Status, 1, kDay + 1.5, 3));  // the next day
    TStationReading odd =
        Reading(TReadingKind::ClockSkew, 1, EncodeDateTime(2026, 12, 13, 8, 0, 0, 123), -7);
    // The second name is the literal text NULL paired with a real null; both must read back
    // unchanged.
    odd.Values = {{"a,\"b\"{c}\\", -7.0}, {"NULL", std::nullopt}};
    // An empty device ID must read back as an empty string.
    odd.DeviceId.clear();
    store_.RecordReading(odd);
    // A reading with no values and no data is still stored as one row.
    TStationReading none = Reading(TReadingKind::Lamps, 1, kDay + 0.1, 0);
    none.Values.clear();
    none.Data.clear();
    store_.RecordReading(none);
    // FlushReadings waits until every queued entry is written or the wait runs out; true means all
    // were written.
    ASSERT_TRUE(store_.FlushReadings(kGenerousMs));

    // The status readings of station 1 at 0.75 and 0.25 fall inside the range, and the one at 1.5
    // does not. They come back with 0.25 first.
    const auto status = store_.ReadHistory(1, TReadingKind::Status, kDay, kDay + 1);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].Received, kDay + 0.25);
    EXPECT_EQ(status[1].Received, kDay + 0.75);
    const TStationReading expected = Reading(TReadingKind::Status, 1, kDay + 0.25, 219.25);
    EXPECT_EQ(status[0].Station, 1);
    EXPECT_EQ(status[0].Kind, TReadingKind::Status);
    EXPECT_EQ(status[0].DeviceId, expected.DeviceId);
    EXPECT_EQ(status[0].Item, 113);
    EXPECT_EQ(status[0].Data, expected.Data);
    EXPECT_EQ(status[0].Values, expected.Values);

    // The range's ends are in it.
    EXPECT_EQ(store_.ReadHistory(1, TReadingKind::Status, kDay + 0.25, kDay + 0.75).size(), 2u);
    // Starting at 0.26 drops the 0.25 reading, and ending at kDay + 2 takes in the 1.5 one, so the
    // count is still two.
    EXPECT_EQ(store_.ReadHistory(1, TReadingKind::Status, kDay + 0.26, kDay + 2).size(), 2u);
    EXPECT_EQ(store_.ReadHistory(2, TReadingKind::Status, kDay, kDay + 1).size(), 1u);
    EXPECT_EQ(store_.ReadHistory(1, TReadingKind::Energy, kDay, kDay + 1).size(), 1u);
    // A station with no readings gives an empty result rather than an error.
    EXPECT_TRUE(store_.ReadHistory(3, TReadingKind::Status, kDay, kDay + 9).empty());

    const auto skew = store_.ReadHistory(1, TReadingKind::ClockSkew, kDay, kDay + 1);
    ASSERT_EQ(skew.size(), 1u);
    // The received time includes 123 ms, which must come back exactly.
    EXPECT_EQ(skew[0].Received, odd.Received) << "milliseconds kept";
    EXPECT_EQ(skew[0].Values, odd.Values);
    EXPECT_EQ(skew[0].DeviceId, "");
    const auto lamps = store_.ReadHistory(1, TReadingKind::Lamps, kDay, kDay + 1);
    ASSERT_EQ(lamps.size(), 1u);
    EXPECT_TRUE(lamps[0].Values.empty());
    EXPECT_TRUE(lamps[0].Data.empty());

    // Every row carries the operator name of the store that wrote it, so DISTINCT gives a single
    // line.
    EXPECT_EQ(Sql("SELECT DISTINCT operator FROM status_history"), "zhang\n");
    // Another engineer's store reads the same history.
    TIDataPg other(connInfo_, dir_.Path(), {}, "li");
    EXPECT_EQ(other.ReadHistory(1, TReadingKind::Status, kDay, kDay + 1).size(), 2u);
}

// A fleet job's outcomes go through the same writer as the readings, in the same batches.
TEST_F(PgHistoryTest, JobOutcomesAreKeptARowPerStationWithTheJobAndWhoRanIt) {
    // The first outcome is a job that was tried. The second copies it and clears what an untried
    // station would not have.
    TJobOutcome tried;
    tried.JobStarted = EncodeDateTime(2026, 12, 13, 20, 0, 0, 250);
    tried.Command = "set-clock";
    tried.Station = 4;
    tried.Name = "东门\"柜\"";
    tried.DeviceId = "13800000004";
    tried.Address = 9;
    tried.Outcome = "verified";
    tried.Attempts = 2;
    // 1.0 / 86400 is one second in day units. Started is 1 s and Ended is 40 s after the job
    // start, so the query's interval is 39 seconds.
    tried.Started = tried.JobStarted + 1.0 / 86400;
    tried.Ended = tried.JobStarted + 40.0 / 86400;
    tried.Value = "+1";
    tried.Payload = "2612132000000700";
    TJobOutcome untried = tried;
    untried.Station = 5;
    untried.Name = "西门";
    untried.DeviceId.clear();
    untried.Outcome = "cancelled";
    untried.Attempts = 0;
    // With Started zero and the value and payload cleared, the query prints empty fields for this
    // row's interval, value and payload.
    untried.Started = 0;
    untried.Value.clear();
    untried.Payload.clear();
    store_.RecordJobOutcome(tried);
    // A reading queued between the two outcomes shows that outcomes and readings share the
    // writer's queue; the final row count confirms it landed in status_history.
    store_.RecordReading(Reading(TReadingKind::Status, 4, kDay, 220));
    store_.RecordJobOutcome(untried);
    ASSERT_TRUE(store_.FlushReadings(kGenerousMs));

    // "pc <> ''" prints t when the row records a non-empty computer name.
    EXPECT_EQ(Sql("SELECT station_id, station_name, device_id, address, command, outcome,"
                  " attempts, extract(epoch FROM ended_at - started_at), value, payload,"
                  " operator, pc <> '' FROM fleet_results_history ORDER BY station_id"),
              "4|东门\"柜\"|13800000004|9|set-clock|verified|2|39.000000|+1|2612132000000700|"
              "zhang|t\n5|西门||9|set-clock|cancelled|0||||zhang|t\n");
    // Both rows are the one job: its start, milliseconds kept.
    EXPECT_EQ(Sql("SELECT count(DISTINCT (pc, job_started_at)),"
                  " min(extract(milliseconds FROM job_started_at)) FROM fleet_results_history"),
              "1|250.000\n");
    EXPECT_EQ(Rows("status_history"), 1);
}

TEST_F(PgHistoryTest, AServerStoppedWhileRecordingLosesNoneOnceBack) {
    for (int k = 0; k < 50; ++k)
        store_.RecordReading(Reading(TReadingKind::Status, 1 + k % 5, kDay + k / 1000.0, k));
    ASSERT_TRUE(store_.FlushReadings(kGenerousMs));
    PgCluster::Shared().Stop();
    for (int k = 50; k < 150; ++k)
        store_.RecordReading(Reading(TReadingKind::Status, 1 + k % 5, kDay + k / 1000.0, k));
    // With the server stopped, a 300 ms flush gives up and the entries stay queued.
    EXPECT_FALSE(store_.FlushReadings(300)) << "nothing can be written while the server is away";
    // Only the 100 readings recorded after the stop are waiting; the first 50 were written before
    // it.
    EXPECT_EQ(store_.HistoryWriter()->Unwritten(), 100u);
    PgCluster::Shared().Start();
    ASSERT_TRUE(store_.FlushReadings(kGenerousMs));
    EXPECT_EQ(Rows("status_history"), 150);
    // 150 distinct first values means no reading was lost or written twice across the outage.
    EXPECT_EQ(Sql("SELECT count(DISTINCT value_numbers[1]) FROM status_history"), "150\n");
    const auto stats = store_.HistoryWriter()->Stats();
    EXPECT_EQ(stats.Written, 150u);
    EXPECT_EQ(stats.Dropped, 0u);
    // The store's own connection is back as well.
    EXPECT_EQ(store_.ReadHistory(5, TReadingKind::Status, kDay, kDay + 1).size(), 30u);
}

TEST_F(PgHistoryTest, BeyondTheQueueBoundReadingsAreCountedNotWaitedFor) {
    PgCluster::Shared().Stop();
    // With the server stopped nothing drains, so the queue fills to its bound. Recorded counts
    // only accepted readings, and Dropped counts the 3 beyond the bound.
    const std::size_t bound = TPgHistoryWriter::kQueueBound;
    for (std::size_t k = 0; k < bound + 3; ++k)
        store_.RecordReading(Reading(TReadingKind::Energy, 7, kDay + k / 100000.0, double(k)));
    auto stats = store_.HistoryWriter()->Stats();
    EXPECT_EQ(stats.Recorded, bound);
    EXPECT_EQ(stats.Dropped, 3u);
    EXPECT_EQ(store_.HistoryWriter()->Unwritten(), bound);
    PgCluster::Shared().Start();
    ASSERT_TRUE(store_.FlushReadings(kGenerousMs));
    EXPECT_EQ(Rows("energy_history"), static_cast<int>(bound));
    // The first ones were kept, the last ones lost.
    EXPECT_EQ(Sql("SELECT max(value_numbers[1]) FROM energy_history"),
              std::to_string(bound - 1) + "\n");
}

TEST(PgHistoryWriter, UnwrittenReadingsCanBeGivenUp) {
    TempDir dir;
    // The host is a socket folder where no server runs, so every connection fails; connect_timeout
    // bounds each attempt.
    TPgHistoryWriter writer("host=" + dir.Path() + " dbname=x connect_timeout=5", "zhang",
                            "pc1");
    for (int k = 0; k < 20; ++k) writer.Record(Reading(TReadingKind::Status, 1, kDay, k));
    // The failed flush leaves 20 entries. Abandon returns how many it discarded and empties the
    // queue, so the next flush has nothing to write and succeeds.
    EXPECT_FALSE(writer.Flush(200));
    EXPECT_EQ(writer.Abandon(), 20u);
    EXPECT_EQ(writer.Unwritten(), 0u);
    EXPECT_TRUE(writer.Flush(kGenerousMs));
    EXPECT_EQ(writer.Stats().Abandoned, 20u);
}

TEST(PgHistoryTimes, LocalTimesSurviveTheRoundTrip) {
    // A start of day, an end of day with milliseconds, and a time with a single millisecond must
    // each convert to epoch and back unchanged.
    for (TDateTime t :
         {EncodeDateTime(2026, 1, 1, 0, 0, 0), EncodeDateTime(2026, 7, 1, 23, 59, 59, 999),
          EncodeDateTime(2030, 2, 28, 12, 30, 0, 1)})
        EXPECT_EQ(EpochToLocalTime(LocalTimeToEpoch(t)), t) << DateTimeToText(t);
}
