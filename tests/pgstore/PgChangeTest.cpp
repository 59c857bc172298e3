// How one PC hears of another's changes: the notices of the database, the copy of the
// stations the receive path looks terminals up in, a lost listener, and the rows that tell
// which PC hears which cabinet.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "pgstore/PgChangeListener.h"
#include "pgstore/PgListenerRows.h"
#include "pgstore/PgStore.h"
#include "platform/CheckError.h"
#include "support/PgCluster.h"
#include "support/StoredStations.h"
#include "support/TempDir.h"

namespace {

constexpr int kLimitMs = 30000;

TTheme OneLoop() {
    TTheme theme;
    theme.Loop(1).Entry(1) = {true, 0, kModeSun, 0, kModeSun, 3, true};
    return theme;
}

using TOp = TPgChange::TOp;
using TWhat = TPgChange::TWhat;

class PgChangeTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string connInfo_ = PgCluster::Shared().MigratedDatabase();
    TIDataPg zhang_{connInfo_, dir_.Path(), {}, "zhang"};
    TIDataPg li_{connInfo_, dir_.Path(), {}, "li"};
    std::vector<TPgChange> heard_;
    bool lost_ = false, reloaded_ = false;

    std::string Sql(const std::string& sql) const {
        return PgCluster::Shared().Sql(PgCluster::DatabaseOf(connInfo_), sql);
    }

    // Takes what zhang's feed brings, waiting on its socket, until `done` (a guard, not a
    // measurement).
    bool HearUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd fd{zhang_.Changes().Socket(), POLLIN, 0};
            if (fd.fd >= 0) poll(&fd, 1, 100);
            TPgChangeFeed::TTaken taken = zhang_.Changes().Take();
            for (TPgChange& c : taken.Changes) heard_.push_back(std::move(c));
            lost_ = lost_ || taken.Lost;
            reloaded_ = reloaded_ || taken.Reloaded;
        }
        return true;
    }
    bool HeardFromLi(std::size_t count) {
        return HearUntil([&] {
            std::size_t theirs = 0;
            for (const TPgChange& c : heard_) theirs += c.User == "li";
            return theirs >= count;
        });
    }
};

}  // namespace

TEST(PgChangeText, NoticesReadAsTheTriggersWriteThem) {
    const struct {
        const char* Payload;
        bool Valid;
        TWhat What;
        TOp Op;
        const char* User;
        const char* Key;
        const char* Line;  // with the station named 东门
    } cases[] = {
        {"station\x1finsert\x1fli\x1f" "12", true, TWhat::Station, TOp::Added, "li", "12",
         "li添加了控制柜东门."},
        {"station\x1fupdate\x1fli\x1f" "12", true, TWhat::Station, TOp::Changed, "li", "12",
         "li修改了控制柜东门."},
        {"station\x1fupdate\x1fli\x1f" "12\x1f西门", true, TWhat::Station, TOp::Changed, "li",
         "12", "li修改了控制柜东门."},
        {"schedule\x1f" "delete\x1fzhang\x1f" "5\x1f夏季\x1f" "B", true, TWhat::Schedule,
         TOp::Deleted, "zhang", "5", "zhang删除了方案\"夏季\x1f" "B\"."},
        {"station\x1ftruncate\x1fli\x1f" "1", false, {}, {}, "", "", ""},
        {"lamp\x1finsert\x1fli\x1f" "1", false, {}, {}, "", "", ""},
        {"station\x1finsert\x1fli", false, {}, {}, "", "", ""},
        {"", false, {}, {}, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Payload);
        const auto change = ParsePgChange(c.Payload, 77);
        ASSERT_EQ(change.has_value(), c.Valid);
        if (!c.Valid) continue;
        EXPECT_EQ(change->What, c.What);
        EXPECT_EQ(change->Op, c.Op);
        EXPECT_EQ(change->User, c.User);
        EXPECT_EQ(change->Key, c.Key);
        EXPECT_EQ(change->Sender, 77);
        EXPECT_EQ(PgChangeLine(*change, "东门"), c.Line);
    }
    TPgChange unnamed = *ParsePgChange("station\x1f" "delete\x1fli\x1f" "7", 1);
    EXPECT_EQ(PgChangeLine(unnamed, ""), "li删除了控制柜7号.");
}

// Every change of the other engineer is heard with what, which and who; the delete names the
// one who deleted, not the one who last changed the row.
TEST_F(PgChangeTest, TheOtherEngineersChangesAreHeard) {
    const int n = li_.AddStation(Station("东门", 2, "13800000001", 1));
    ASSERT_EQ(n, 1);
    TStoredStation s;
    ASSERT_TRUE(li_.ReadStation(n, s));
    s.RtuAddress = 2;
    ASSERT_TRUE(li_.UpdateStation(n, s));
    ASSERT_TRUE(li_.SaveSchedule("夏季", OneLoop()));
    ASSERT_TRUE(li_.SaveSchedule("夏季", OneLoop()));
    ASSERT_TRUE(li_.DeleteSchedule("夏季"));
    ASSERT_TRUE(zhang_.AddStation(Station("西门", 2, "13800000002", 3)) != 0);
    ASSERT_TRUE(li_.DeleteStation(2));  // zhang's station, deleted by li

    ASSERT_TRUE(HeardFromLi(6));
    std::vector<std::string> seen;
    for (const TPgChange& c : heard_) {
        // A schedule is told by its id, with its name for the panel.
        const bool schedule = c.What == TWhat::Schedule;
        EXPECT_EQ(c.Key.find_first_not_of("0123456789"), std::string::npos) << c.Key;
        seen.push_back(c.User + " " + std::to_string(static_cast<int>(c.What)) + " " +
                       std::to_string(static_cast<int>(c.Op)) + " " + (schedule ? c.Name : c.Key));
        EXPECT_EQ(c.Sender == zhang_.WriterPid(), c.User == "zhang") << seen.back();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"li 0 0 1", "li 0 1 1", "li 1 0 夏季", "li 1 1 夏季",
                                              "li 1 2 夏季", "zhang 0 0 2", "li 0 2 2"}));
}

// A notice names the row by its key: however long a name, the write goes through and is
// heard, with the name's beginning for the panel.
TEST_F(PgChangeTest, ALongNameDoesNotMakeTheNoticeTooLong) {
    ASSERT_TRUE(li_.SaveSchedule("夏季", OneLoop()));
    const std::string id = Sql("SELECT id FROM schedules");
    std::string longName;
    for (int k = 0; k < 3000; ++k) longName += "夏";  // 9000 bytes
    ASSERT_TRUE(li_.ExecSql("UPDATE schedules SET name = '" + longName + "', changed_by = 'li'"));
    ASSERT_TRUE(HearUntil([&] {
        return std::any_of(heard_.begin(), heard_.end(),
                           [](const TPgChange& c) { return c.Op == TOp::Changed; });
    }));
    const TPgChange& changed = heard_.back();
    EXPECT_EQ(changed.Key + "\n", id);
    EXPECT_EQ(changed.Name, longName.substr(0, 300));
}

// The receive path asks for terminals by device ID with every datagram: while the listener
// is connected it asks the copy, which follows the other PC's changes; a table the server
// could no longer read shows that no statement was sent.
TEST_F(PgChangeTest, TerminalsAreFoundInTheCopyWhichFollowsTheNotices) {
    ASSERT_NE(li_.AddStation(Station("东门", 2, "13800000001", 1)), 0);
    ASSERT_TRUE(HeardFromLi(1));
    ASSERT_TRUE(zhang_.SetIpRoute(1, "10.0.0.5", 7001));
    int number = 0;
    TStoredStation found;
    ASSERT_TRUE(zhang_.FindStationByPhone("13800000001", number, found));
    EXPECT_EQ(found.IpAddress, "10.0.0.5") << "this PC's route joins the copy's row";

    TStoredStation edited;
    ASSERT_TRUE(li_.ReadStation(1, edited));
    edited.PhoneNumber = "13800000009";
    ASSERT_TRUE(li_.UpdateStation(1, edited));
    ASSERT_TRUE(HeardFromLi(2));
    EXPECT_FALSE(zhang_.FindStationByPhone("13800000001", number, found));
    ASSERT_TRUE(zhang_.FindStationByPhone("13800000009", number, found));
    EXPECT_EQ(number, 1);

    Sql("ALTER TABLE stations RENAME TO stations_away");
    EXPECT_TRUE(zhang_.FindStationByPhone("13800000009", number, found));
    EXPECT_TRUE(zhang_.FindStationByRtuAddress(1, number, found));
    EXPECT_TRUE(zhang_.SetAnswered(1, true));
    EXPECT_THROW(zhang_.ReadStation(1, found), TCheckError) << "the editor still reads the server";
    Sql("ALTER TABLE stations_away RENAME TO stations");
}

// A database outage costs the cabinets nothing on the receive path: the copy as last loaded
// finds their terminals until the server is back.
TEST_F(PgChangeTest, WhileTheServerIsAwayTerminalsAreFoundInTheCopyLastLoaded) {
    ASSERT_NE(li_.AddStation(Station("东门", 2, "13800000001", 7)), 0);
    ASSERT_TRUE(HeardFromLi(1));
    PgCluster::Shared().Stop();
    ASSERT_TRUE(HearUntil([&] { return lost_; }));
    int number = 0;
    TStoredStation found;
    bool byPhone = false, byAddress = false;
    EXPECT_NO_THROW(byPhone = zhang_.FindStationByPhone("13800000001", number, found));
    EXPECT_NO_THROW(byAddress = zhang_.FindStationByRtuAddress(7, number, found));
    PgCluster::Shared().Start();
    EXPECT_TRUE(byPhone);
    EXPECT_TRUE(byAddress);
    EXPECT_EQ(number, 1);
}

// A listener whose server process ends is lost: lookups go to the server meanwhile, and once
// it listens again everything is reloaded and notices come again.
TEST_F(PgChangeTest, ALostListenerIsTriedAgainAndReloads) {
    const int pid = zhang_.Changes().ListenerPid();
    ASSERT_NE(pid, 0);
    Sql("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
    ASSERT_TRUE(HearUntil([&] { return lost_; }));
    EXPECT_EQ(zhang_.Changes().Socket(), -1);

    ASSERT_NE(li_.AddStation(Station("东门", 2, "13800000001", 1)), 0);
    int number = 0;
    TStoredStation found;
    EXPECT_TRUE(zhang_.FindStationByPhone("13800000001", number, found)) << "asked the server";

    // The reconnect keeps its caller waiting a moment at most: it is tried until it listens.
    ASSERT_TRUE(HearUntil([&] { return zhang_.Changes().Retry(); }));
    ASSERT_TRUE(HearUntil([&] { return reloaded_; }));
    ASSERT_NE(li_.AddStation(Station("西门", 2, "13800000002", 2)), 0);
    ASSERT_TRUE(HearUntil([&] {
        for (const TPgChange& c : heard_)
            if (c.Key == "2") return true;
        return false;
    }));
    EXPECT_TRUE(zhang_.FindStationByPhone("13800000002", number, found));
}

// Registrations write which PC hears which station behind the receive path, coalesced; a
// station deleted meanwhile costs the others nothing.
TEST_F(PgChangeTest, WhichPcHearsAStationIsWrittenBehind) {
    for (int k = 1; k <= 3; ++k)
        ASSERT_NE(zhang_.AddStation(Station(("站" + std::to_string(k)).c_str(), 2,
                                            ("1380000000" + std::to_string(k)).c_str(), k)),
                  0);
    for (int port = 7000; port < 7050; ++port) ASSERT_TRUE(zhang_.SetIpRoute(1, "10.0.0.5", port));
    ASSERT_TRUE(zhang_.SetIpRoute(2, "10.0.0.6", 8000));
    ASSERT_TRUE(zhang_.SetIpRoute(3, "10.0.0.7", 9000));
    ASSERT_TRUE(li_.DeleteStation(3));

    // The writer's own round comes without anyone asking.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (Sql("SELECT count(*) FROM station_listeners") != "2\n" &&
           std::chrono::steady_clock::now() < end)
        poll(nullptr, 0, 50);
    EXPECT_EQ(Sql("SELECT station_id, pc, address, port FROM station_listeners ORDER BY 1"),
              "1|" + PcName() + "|10.0.0.5|7049\n2|" + PcName() + "|10.0.0.6|8000\n");

    ASSERT_TRUE(zhang_.SetIpRoute(2, "10.0.0.8", 8001));
    zhang_.FlushRoutes();
    const auto heard = li_.ReadListeners(2);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Pc, PcName());
    EXPECT_EQ(heard[0].Address, "10.0.0.8");
    EXPECT_EQ(heard[0].Port, 8001);
    EXPECT_EQ(heard[0].HeardAt.size(), 19u);
    EXPECT_TRUE(li_.ReadListeners(1).size() == 1 && li_.ReadListeners(3).empty());
}

// What the copy saves on the receive path, logged (a measurement, never asserted): device ID
// lookups against the copy and, with the listener lost, against the server.
TEST_F(PgChangeTest, LookupCostWithAndWithoutTheCopyIsLogged) {
    std::vector<TStoredStation> city;
    for (int k = 1; k <= 500; ++k)
        city.push_back(Station(("站" + std::to_string(k)).c_str(), 2,
                               std::to_string(13800000000LL + k).c_str(), 1 + k % 254));
    ASSERT_TRUE(zhang_.AddStations(city, false).empty());
    const auto perLookup = [&] {
        constexpr int kLookups = 2000;
        int number = 0;
        TStoredStation found;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kLookups; ++k)
            EXPECT_TRUE(zhang_.FindStationByPhone(std::to_string(13800000001LL + k % 500), number,
                                                  found));
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() -
                                                         start)
                   .count() /
               kLookups;
    };
    const double copy = perLookup();
    Sql("SELECT pg_terminate_backend(" + std::to_string(zhang_.Changes().ListenerPid()) + ")");
    ASSERT_TRUE(HearUntil([&] { return lost_; }));
    const double server = perLookup();
    std::printf("device ID lookup over 500 stations: %.1f us from the copy, %.1f us from the server\n",
                copy, server);
}

// A server that takes the connection and never answers (a hung server, or its host gone behind
// something that still accepts): the kernel completes the connect, nobody reads.
class SilentServer {
public:
    SilentServer() : Fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(Fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(Fd_, 4), 0);
        EXPECT_EQ(getsockname(Fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        Port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(Fd_); }
    std::string ConnInfo() const {
        return "host=127.0.0.1 port=" + std::to_string(Port_) + " dbname=rtu user=zhang";
    }

private:
    int Fd_;
    int Port_ = 0;
};

// Opening a connection gives up on such a server (the store says it cannot be reached), and a
// reconnect from the window's thread returns with its attempt still under way, again and
// again, instead of waiting for it.
TEST(PgConnect, AServerThatNeverAnswersIsGivenUpAndAReconnectDoesNotWaitForIt) {
    SilentServer silent;
    TPgConnectAttempt attempt(silent.ConnInfo());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(attempt.Step(10), TPgConnectAttempt::TState::Waiting) << k;
    EXPECT_EQ(attempt.Take(), nullptr);

    std::string message;
    try {
        TPgConnection connection(silent.ConnInfo());
    } catch (const TCheckError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, kPgUnreachable);
}
