/*
 * Runs the shared store contract suite against the database store, then tests what a database
 * shared by several engineers adds. Two stores with different operator names use one database. A
 * read copy carries a version. Updates and deletes of stations and schedules that hold a stale
 * version are refused, with a message naming who changed the row and when. Further tests check
 * that versions are never reused, that concurrent adds keep numbers, names and device IDs apart,
 * and that table constraints catch what the store's own checks skip. The schema tests cover step
 * numbering, concurrent migration, a newer schema that allows reads but not writes, an unreachable
 * server, and the store option's connection string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "pgstore/PgConnection.h"
#include "pgstore/PgSchema.h"
#include "pgstore/PgStore.h"
#include "stations/StoreContract.h"
#include "support/CheckMessage.h"
#include "support/PgCluster.h"

namespace {

// Every store it opens shares one migrated database and one folder, so stores opened for different
// users see each other's rows.
struct PgStoreMaker {
    static constexpr bool kUniqueNames = true;
    TempDir Dir;
    std::string ConnInfo = PgCluster::Shared().MigratedDatabase();
    std::unique_ptr<TStationStore> Open(const std::string& user) {
        // The empty string is the store's third constructor argument, which the fixtures elsewhere
        // pass as {}.
        return std::make_unique<TIDataPg>(ConnInfo, Dir.Path(), std::string(), user);
    }
    const TempDir& Folder() const { return Dir; }
};

// Instantiates the typed contract tests with this maker under the prefix Pg.
INSTANTIATE_TYPED_TEST_SUITE_P(Pg, StoreContract, PgStoreMaker);

// Two engineers on one database.
class PgStoreTest : public ::testing::Test {
protected:
    PgStoreMaker maker_;
    // Declared after maker_, so the database and folder exist before both stores open them.
    TIDataPg zhang_{maker_.ConnInfo, maker_.Dir.Path(), {}, "zhang"};
    TIDataPg li_{maker_.ConnInfo, maker_.Dir.Path(), {}, "li"};

    std::string Sql(const std::string& sql) const {
        return PgCluster::Shared().Sql(PgCluster::DatabaseOf(maker_.ConnInfo), sql);
    }
};

}  // namespace

TEST_F(PgStoreTest, AStationChangedMeanwhileIsNotOverwritten) {
    // A manual clock fixes the change times the refusal message quotes.
    TScopedManualClock clock(EncodeDateTime(2026, 12, 13, 9, 5, 7));
    const int n = zhang_.AddStation(Station("东门", 2, "13800000001", 1));
    ASSERT_EQ(n, 1);
    TStoredStation mine, theirs;
    ASSERT_TRUE(zhang_.ReadStation(n, mine));
    ASSERT_TRUE(li_.ReadStation(n, theirs));
    // A non-zero version in the copy is what UpdateStation compares against the stored row.
    EXPECT_NE(mine.Version, 0);

    clock.Clock().Set(EncodeDateTime(2026, 12, 13, 10, 0, 1));
    theirs.RtuAddress = 2;
    // This successful update gives the row a new version, so the first engineer's copy is now
    // stale.
    ASSERT_TRUE(li_.UpdateStation(n, theirs));
    mine.LoopsMask = 0x00FF;
    // MessageOf catches the refusal's text. It names the engineer whose change won and the clock
    // time set just before that change.
    EXPECT_EQ(MessageOf([&] { zhang_.UpdateStation(n, mine); }),
              "该控制柜已被li于2026-12-13 10:00:01修改, 您的修改未保存.");
    TStoredStation stored;
    ASSERT_TRUE(zhang_.ReadStation(n, stored));
    EXPECT_EQ(stored.RtuAddress, 2) << "the other engineer's change stays";
    // The loops mask is still the one the station was added with; the refused update changed
    // nothing.
    EXPECT_EQ(stored.LoopsMask, 0x0003);
    EXPECT_NE(stored.Version, mine.Version);
    // changed_by records the operator of the last write that went through.
    EXPECT_EQ(Sql("SELECT changed_by FROM stations"), "li\n");

    // Read again, the change goes through; a copy without a version is not checked.
    stored.LoopsMask = 0x00FF;
    // Kept to show that the next update gives the row a different version.
    const std::int64_t read = stored.Version;
    EXPECT_TRUE(zhang_.UpdateStation(n, stored));
    // This overload takes fields instead of a read copy, so it goes through even though the update
    // just before changed the version.
    EXPECT_TRUE(li_.UpdateStation(n, "东门", 0x0001, "13800000001", 3, 2));
    ASSERT_TRUE(zhang_.ReadStation(n, stored));
    EXPECT_NE(stored.Version, read);
    EXPECT_EQ(stored.RtuAddress, 3);

    // Deleted meanwhile: nothing to update.
    ASSERT_TRUE(li_.DeleteStation(n));
    // A row deleted since the read gives false rather than a refusal message.
    EXPECT_FALSE(zhang_.UpdateStation(n, stored));
}

TEST_F(PgStoreTest, ASavedScheduleChangedMeanwhileIsNotOverwritten) {
    TScopedManualClock clock(EncodeDateTime(2026, 12, 13, 9, 5, 7));
    ASSERT_TRUE(zhang_.SaveSchedule("夏季", SampleSchedule()));
    TTheme mine, theirs;
    TDateTime savedAt = 0;
    std::int64_t myVersion = 0, theirVersion = 0;
    // The version comes out through the pointer; SaveSchedule checks it when it is passed back.
    ASSERT_TRUE(zhang_.LoadSchedule("夏季", savedAt, mine, &myVersion));
    ASSERT_TRUE(li_.LoadSchedule("夏季", savedAt, theirs, &theirVersion));
    EXPECT_NE(myVersion, 0);

    clock.Clock().Set(EncodeDateTime(2026, 12, 14, 0, 0, 0));
    theirs.Loop(16).Clear();
    // One engineer clears loop 16 and saves first; the other's copy, with loop 1 cleared, is then
    // refused.
    ASSERT_TRUE(li_.SaveSchedule("夏季", theirs, theirVersion));
    mine.Loop(1).Clear();
    EXPECT_EQ(MessageOf([&] { zhang_.SaveSchedule("夏季", mine, myVersion); }),
              "该方案已被li于2026-12-14 00:00:00修改, 您的修改未保存.");
    TTheme stored;
    std::int64_t version = 0;
    ASSERT_TRUE(zhang_.LoadSchedule("夏季", savedAt, stored, &version));
    EXPECT_NE(version, myVersion);
    // The stored schedule is the first save's: loop 1 still has a schedule and loop 16 has none.
    EXPECT_TRUE(stored.Loop(1).HasSchedule());
    EXPECT_FALSE(stored.Loop(16).HasSchedule());
    // savedAt is the clock time of the save that went through.
    EXPECT_EQ(savedAt, EncodeDateTime(2026, 12, 14, 0, 0, 0));
}

// A row deleted and written again under its number or name is another row: a copy read
// before the delete neither saves over it nor deletes it.
TEST_F(PgStoreTest, ACopyReadBeforeADeleteDoesNotReachTheRowAddedAgain) {
    TScopedManualClock clock(EncodeDateTime(2026, 12, 13, 9, 5, 7));
    const int n = zhang_.AddStation(Station("东门", 2, "13800000001", 1));
    TStoredStation mine;
    ASSERT_TRUE(zhang_.ReadStation(n, mine));
    ASSERT_TRUE(li_.DeleteStation(n));
    clock.Clock().Set(EncodeDateTime(2026, 12, 13, 10, 0, 1));
    // The freed number is given again to the new row. Its new version keeps the copy read before
    // the delete from reaching it.
    ASSERT_EQ(li_.AddStation(Station("西门", 2, "13800000002", 2)), n);
    const std::string refusal = "该控制柜已被li于2026-12-13 10:00:01修改, 您的修改未保存.";

    mine.LoopsMask = 0x00FF;
    EXPECT_EQ(MessageOf([&] { zhang_.UpdateStation(n, mine); }), refusal);
    // A delete that passes a version is checked just as an update is.
    EXPECT_EQ(MessageOf([&] { zhang_.DeleteStation(n, mine.Version); }), refusal);
    TStoredStation stored;
    ASSERT_TRUE(zhang_.ReadStation(n, stored));
    EXPECT_EQ(stored.Name, "西门");
    EXPECT_EQ(stored.LoopsMask, 0x0003);
    EXPECT_NE(stored.Version, mine.Version);
    // The copy read now deletes it.
    EXPECT_TRUE(zhang_.DeleteStation(n, stored.Version));
    EXPECT_FALSE(zhang_.ReadStation(n, stored));

    ASSERT_TRUE(zhang_.SaveSchedule("夏季", SampleSchedule()));
    TTheme schedule;
    TDateTime savedAt = 0;
    std::int64_t read = 0;
    ASSERT_TRUE(zhang_.LoadSchedule("夏季", savedAt, schedule, &read));
    ASSERT_TRUE(li_.DeleteSchedule("夏季"));
    TTheme theirs = SampleSchedule();
    theirs.Loop(1).Clear();
    // The clock has not moved since the station's re-add, so the schedule refusal quotes the same
    // time.
    ASSERT_TRUE(li_.SaveSchedule("夏季", theirs));
    const std::string scheduleRefusal = "该方案已被li于2026-12-13 10:00:01修改, 您的修改未保存.";
    EXPECT_EQ(MessageOf([&] { zhang_.SaveSchedule("夏季", schedule, read); }), scheduleRefusal);
    EXPECT_EQ(MessageOf([&] { zhang_.DeleteSchedule("夏季", read); }), scheduleRefusal);
    TTheme kept;
    // Loaded without a version pointer, only to see which save is stored.
    ASSERT_TRUE(zhang_.LoadSchedule("夏季", savedAt, kept));
    EXPECT_FALSE(kept.Loop(1).HasSchedule()) << "li's schedule stays";
}

// Versions come from one sequence of the database: whoever writes a row, by the program or
// by hand, gives it a version no copy of that number or name has held.
TEST_F(PgStoreTest, EveryWriteGivesARowAVersionNotHeldBefore) {
    const int n = zhang_.AddStation(Station("东门", 2, "13800000001", 1));
    std::set<std::int64_t> seen;
    TStoredStation s;
    ASSERT_TRUE(zhang_.ReadStation(n, s));
    seen.insert(s.Version);
    // A raw statement sets version 1 on every row; the read after it must still show a version
    // this set has not seen.
    ASSERT_TRUE(zhang_.ExecSql("UPDATE stations SET version = 1, loops_mask = 7"));
    ASSERT_TRUE(zhang_.ReadStation(n, s));
    EXPECT_TRUE(seen.insert(s.Version).second) << s.Version;
    ASSERT_TRUE(zhang_.UpdateStation(n, s));
    ASSERT_TRUE(zhang_.ReadStation(n, s));
    EXPECT_TRUE(seen.insert(s.Version).second) << s.Version;
    ASSERT_TRUE(zhang_.DeleteStation(n));
    // Re-added under the same number, the row again gets a version never seen before.
    ASSERT_EQ(zhang_.AddStation(Station("东门", 2, "13800000001", 1)), n);
    ASSERT_TRUE(zhang_.ReadStation(n, s));
    EXPECT_TRUE(seen.insert(s.Version).second) << s.Version;
}

// Two engineers add 100 stations each at the same time, and both try the same 10 more: the
// numbers stay distinct and gapless, and no name or device ID is stored twice.
TEST_F(PgStoreTest, ConcurrentAddsKeepNumbersNamesAndDeviceIdsApart) {
    // Counts successful adds of the shared stations across both threads. Each must succeed once,
    // so the total is 10.
    std::atomic<int> shared{0};
    const auto addAll = [&](TIDataPg& store, const std::string& prefix, int firstId) {
        for (int k = 0; k < 100; ++k) {
            // The second thread's IDs start 1000 higher, so the two threads' own device IDs never
            // overlap.
            const std::string id = std::to_string(13800000000LL + firstId + k);
            EXPECT_NE(store.AddStation(Station((prefix + std::to_string(k)).c_str(), 2, id.c_str(),
                                               1 + k % 254)),
                      0);
            // For k = 0, 10, ..., 90 both threads try the same name and device ID, giving 10
            // contested stations.
            if (k % 10 == 0) {
                const std::string sharedId = std::to_string(13900000000LL + k);
                const std::string name = "共用" + std::to_string(k);
                // AddStation returns 0 when it refuses a clash.
                if (store.AddStation(Station(name.c_str(), 2, sharedId.c_str(), 1)) != 0)
                    ++shared;
            }
        }
    };
    std::thread first([&] { addAll(zhang_, "甲", 0); });
    std::thread second([&] { addAll(li_, "乙", 1000); });
    first.join();
    second.join();

    EXPECT_EQ(shared.load(), 10);
    const auto all = zhang_.ReadAllStations();
    // 100 from each thread plus the 10 contested stations gives 210.
    ASSERT_EQ(all.size(), 210u);
    std::set<int> numbers;
    std::set<std::string> names, ids;
    for (const auto& [number, station] : all) {
        numbers.insert(number);
        names.insert(station.Name);
        ids.insert(station.PhoneNumber);
    }
    EXPECT_EQ(numbers.size(), 210u);
    // 210 distinct numbers with a largest of 210 means the numbers are exactly 1 to 210, with no
    // gaps.
    EXPECT_EQ(*numbers.rbegin(), 210);
    EXPECT_EQ(names.size(), 210u);
    EXPECT_EQ(ids.size(), 210u);
}

TEST_F(PgStoreTest, TheConstraintsRefuseWhatSkipsTheClashCheck) {
    ASSERT_EQ(zhang_.AddStation(Station("东门", 2, "13800000001", 1)), 1);
    // A raw INSERT bypasses the store's clash check, so only the table's constraints stand in the
    // way.
    const std::string insert =
        "INSERT INTO stations (number, name, link_kind, rtu_address, phone_number, changed_by,"
        " changed_at) VALUES (5, '%s', 2, 1, '%s', 'x', now())";
    auto with = [&](const char* name, const char* id) {
        std::string sql = insert;
        // Each replace fills the first remaining %s, the name first and then the device ID.
        sql.replace(sql.find("%s"), 2, name);
        sql.replace(sql.find("%s"), 2, id);
        return sql;
    };
    // A clashing name is refused, then a clashing device ID; only the row with neither clash goes
    // in. ExecSql reports the constraint failure as false.
    EXPECT_FALSE(zhang_.ExecSql(with("东门", "13800000002")));
    EXPECT_FALSE(zhang_.ExecSql(with("西门", "13800000001")));
    EXPECT_TRUE(zhang_.ExecSql(with("西门", "13800000002")));
    EXPECT_EQ(zhang_.ListStations().size(), 2u);
}

TEST(PgSchema, StepsAreNumberedFromOneWithoutGaps) {
    const auto& steps = PgMigrations();
    ASSERT_FALSE(steps.empty());
    // Step k in the list must carry version k + 1.
    for (std::size_t k = 0; k < steps.size(); ++k)
        EXPECT_EQ(steps[k].Version, static_cast<int>(k + 1)) << steps[k].Name;
}

TEST(PgSchema, AnUnmigratedDatabaseIsNotOpenedAndTwoMigrationsApplyEachStepOnce) {
    const std::string connInfo = PgCluster::Shared().EmptyDatabase();
    TempDir dir;
    // The constructor refuses a database that has not been migrated, and throws the
    // not-initialised message.
    EXPECT_EQ(MessageOf([&] { TIDataPg store(connInfo, dir.Path()); }), kPgNotInitialised);

    // Two threads migrate at once, each on its own connection. Their applied steps, joined and
    // sorted, must equal every step exactly once: none skipped and none applied by both.
    std::vector<int> applied[2];
    std::thread first([&] {
        TPgConnection connection(connInfo);
        applied[0] = MigratePgSchema(connection);
    });
    std::thread second([&] {
        TPgConnection connection(connInfo);
        applied[1] = MigratePgSchema(connection);
    });
    first.join();
    second.join();
    std::vector<int> all = applied[0];
    all.insert(all.end(), applied[1].begin(), applied[1].end());
    std::sort(all.begin(), all.end());
    std::vector<int> once;
    for (const TPgMigration& step : PgMigrations()) once.push_back(step.Version);
    EXPECT_EQ(all, once);
    const std::string database = PgCluster::DatabaseOf(connInfo);
    // schema_version must end up with one row for each step, as many as KnownPgSchema gives.
    EXPECT_EQ(PgCluster::Shared().Sql(database, "SELECT count(*) FROM schema_version"),
              std::to_string(KnownPgSchema()) + "\n");

    // Again: nothing to do, and the store opens.
    TPgConnection connection(connInfo);
    // A third migration finds nothing left to apply.
    EXPECT_TRUE(MigratePgSchema(connection).empty());
    TIDataPg store(connInfo, dir.Path());
    EXPECT_EQ(store.SchemaVersion(), KnownPgSchema());
}

TEST(PgSchema, ANewerSchemaIsReadButNotWritten) {
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    TempDir dir;
    {
        // The inner scope closes this store before the schema row is added below.
        TIDataPg store(connInfo, dir.Path());
        ASSERT_EQ(store.AddStation(Station("东门", 0, "", 1)), 1);
    }
    const int newer = KnownPgSchema() + 1;
    // Records a schema version one above what this code knows.
    PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo),
                            "INSERT INTO schema_version (version, name) VALUES (" +
                                std::to_string(newer) + ", 'later')");
    TIDataPg store(connInfo, dir.Path());
    EXPECT_EQ(store.ListStations().size(), 1u);
    // NewerSchemaProblem returns an optional message; it is set here, and the message must mention
    // the newer version.
    const std::string refusal = *NewerSchemaProblem(newer);
    EXPECT_NE(refusal.find(std::to_string(newer)), std::string::npos);
    EXPECT_EQ(MessageOf([&] { store.AddStation(Station("西门", 0, "", 2)); }), refusal);
    EXPECT_EQ(MessageOf([&] { store.UpdateStation(1, Station("西门", 0, "", 2)); }), refusal);
    EXPECT_EQ(MessageOf([&] { store.DeleteStation(1); }), refusal);
    EXPECT_EQ(MessageOf([&] { store.SaveSchedule("夏季", SampleSchedule()); }), refusal);
    // The refused writes left the one station in place.
    EXPECT_EQ(store.ListStations().size(), 1u);
    TPgConnection connection(connInfo);
    // Migration is refused as well, with the same message.
    EXPECT_EQ(MessageOf([&] { MigratePgSchema(connection); }), refusal);

    // The readings the reads bring are handed to it and dropped: told once, when the first
    // is dropped.
    std::vector<std::string> told;
    // The callback collects each problem the store reports.
    store.SetProblemReport([&](const std::string& problem) { told.push_back(problem); });
    ASSERT_TRUE(store.KeepsHistory());
    EXPECT_TRUE(told.empty());
    TStationReading reading;
    reading.Station = 1;
    store.RecordReading(reading);
    store.RecordReading(reading);
    // Two readings and one job outcome are dropped, yet the problem is reported only once.
    store.RecordJobOutcome(TJobOutcome{});
    EXPECT_EQ(told, std::vector<std::string>{NewerSchemaDropsReadings(newer)});
    EXPECT_NE(told.front().find(std::to_string(newer)), std::string::npos);
    // Nothing was queued, so even a flush with a zero wait succeeds.
    EXPECT_TRUE(store.FlushReadings(0));
}

TEST(PgSchema, AnUnreachableServerIsNamed) {
    TempDir dir;
    // A socket folder with no server behind it.
    const std::string nowhere = "host=" + dir.Path() + " dbname=x connect_timeout=5";
    EXPECT_EQ(MessageOf([&] { TIDataPg store(nowhere, dir.Path()); }), kPgUnreachable);
}

TEST(PgSchema, ConnectionStringsOfTheStoreOption) {
    // The "postgresql:" prefix is removed and the rest passed through, an empty rest gives an
    // empty string, and any other option, including "postgres:", gives nullopt.
    EXPECT_EQ(PgConnInfo("postgresql:host=/tmp dbname=x"), "host=/tmp dbname=x");
    EXPECT_EQ(PgConnInfo("postgresql:"), "");
    EXPECT_EQ(PgConnInfo("ini"), std::nullopt);
    EXPECT_EQ(PgConnInfo("postgres:x"), std::nullopt);
}
