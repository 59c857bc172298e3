// The database store on a network path that fails: a COMMIT whose answer never comes back, a
// server that stops answering on connections already open, a server that is down. Nothing
// is written twice, nothing waits for ever, and the stations as last loaded serve the reads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "pgstore/PgConnection.h"
#include "pgstore/PgHistoryWriter.h"
#include "pgstore/PgListenerRows.h"
#include "pgstore/PgStore.h"
#include "platform/CheckError.h"
#include "support/CheckMessage.h"
#include "support/PgCluster.h"
#include "support/PgProxy.h"
#include "support/StoredStations.h"
#include "support/TempDir.h"

namespace {

constexpr int kGenerousMs = 60000;

TStationReading Reading(int station, double value) {
    TStationReading r;
    r.Kind = TReadingKind::Status;
    r.Station = station;
    r.Item = 113;
    r.Received = EncodeDateTime(2026, 12, 14, 9, 0, 0);
    r.Data = "\x01\x02";
    r.Values = {{"A相电压(V)", value}};
    return r;
}

TJobOutcome Outcome(int station) {
    TJobOutcome o;
    o.JobStarted = EncodeDateTime(2026, 12, 14, 9, 0, 0);
    o.Ended = o.JobStarted + 1.0 / 86400;
    o.Command = "status";
    o.Station = station;
    o.Name = "东门";
    o.Outcome = "verified";
    o.Attempts = 1;
    return o;
}

// A database with two stations, and the proxy in front of its server.
class PgNetworkTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string direct_ = PgCluster::Shared().MigratedDatabase();
    PgProxy proxy_;
    int east_ = 0;

    void SetUp() override {
        TIDataPg setup(direct_, dir_.Path(), {}, "li");
        east_ = setup.AddStation(Station("东门", 2, "13800000001", 1));
        ASSERT_GT(setup.AddStation(Station("西门", 2, "13800000002", 2)), 0);
    }
    std::string Sql(const std::string& sql) const {
        return PgCluster::Shared().Sql(PgCluster::DatabaseOf(direct_), sql);
    }
};

}  // namespace

// The proxy cuts the connection right after the server committed: the writer cannot know and
// writes the batch again, which leaves the one row there.
TEST_F(PgNetworkTest, AnEntryWhoseCommitAnswerWasLostIsWrittenOnce) {
    TIDataPg store(proxy_.Through(direct_), dir_.Path(), {}, "zhang");
    proxy_.LoseNextCommitAnswer();
    store.RecordReading(Reading(east_, 220));
    ASSERT_TRUE(store.FlushReadings(kGenerousMs));
    proxy_.LoseNextCommitAnswer();
    store.RecordJobOutcome(Outcome(east_));
    ASSERT_TRUE(store.FlushReadings(kGenerousMs));
    ASSERT_EQ(proxy_.CommitAnswersLost(), 2);
    EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM status_history) || '|' ||"
                  " (SELECT count(*) FROM fleet_results_history)"),
              "1|1\n");
    EXPECT_EQ(store.HistoryWriter()->Stats().Written, 2u);
}

// A server whose processes stopped keeps the connections open and never answers. The
// window's reads of the stations come from the copy as last loaded, and the writer's wait
// ends with the store.
TEST_F(PgNetworkTest, AServerThatStopsAnsweringHoldsNoCallerForEver) {
    {
        TIDataPg store(proxy_.Through(direct_), dir_.Path(), {}, "zhang");
        store.RecordReading(Reading(east_, 220));
        ASSERT_TRUE(store.FlushReadings(kGenerousMs));  // the writer's connection is open
        proxy_.Freeze();

        TStoredStation east;
        EXPECT_TRUE(store.ReadStation(east_, east));
        EXPECT_EQ(east.Name, "东门");
        EXPECT_EQ(store.ListStations().size(), 2u);
        EXPECT_EQ(store.ReadAllStations().size(), 2u);
        EXPECT_TRUE(store.SetIpRoute(east_, "10.0.0.7", 5001));
        EXPECT_TRUE(store.ReadStation(east_, east));
        EXPECT_EQ(east.IpAddress, "10.0.0.7");
        EXPECT_EQ(MessageOf([&] { store.ReadListeners(east_); }), kPgUnreachable);

        store.RecordReading(Reading(east_, 221));
        EXPECT_FALSE(store.FlushReadings(300));
    }
    proxy_.Thaw();
    EXPECT_EQ(Sql("SELECT count(*) FROM status_history"), "1\n");
}

TEST_F(PgNetworkTest, AStatementLeftUnansweredFailsAtItsLimitOrWhenInterrupted) {
    TPgInterrupt interrupt;
    TPgConnection limited(proxy_.Through(direct_));
    TPgConnection interrupted(proxy_.Through(direct_), &interrupt);
    limited.SetAnswerLimitMs(300);
    // Without the interrupt this one would wait far beyond any test's patience.
    interrupted.SetAnswerLimitMs(3600 * 1000);
    proxy_.Freeze();
    EXPECT_EQ(MessageOf([&] { limited.Exec("SELECT 1"); }), kPgUnreachable);
    std::thread raise([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        interrupt.Raise();
    });
    EXPECT_EQ(MessageOf([&] { interrupted.Exec("SELECT 1"); }), kPgUnreachable);
    raise.join();
    // The server answering again, the connection is made anew.
    proxy_.Thaw();
    EXPECT_EQ(limited.Exec("SELECT 7").Text(0, 0), "7");
}

// The server down (the listener lost too): a page's read of the selected station, its
// registration and its mark go on with the stations as last loaded.
TEST_F(PgNetworkTest, WhileTheServerIsDownTheStationsAsLastLoadedServeTheReads) {
    TIDataPg store(direct_, dir_.Path(), {}, "zhang");
    PgCluster::Shared().Stop();
    TStoredStation east;
    EXPECT_TRUE(store.ReadStation(east_, east));
    EXPECT_EQ(east.PhoneNumber, "13800000001");
    EXPECT_TRUE(store.SetIpRoute(east_, "10.0.0.7", 5001));
    EXPECT_TRUE(store.SetAnswered(east_, true));
    int number = 0;
    EXPECT_TRUE(store.FindStationByPhone("13800000002", number, east));
    EXPECT_EQ(store.ReadAllStations().size(), 2u);
    PgCluster::Shared().Start();
}
