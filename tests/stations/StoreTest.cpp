/*
 * Tests the INI-file store TIDataTest on real files in a temporary folder, and runs the shared
 * StoreContract suite on it through IniStoreMaker. Most tests write StationsInfo.Ini,
 * ThemesInfo.Ini or LongLat.Ini directly, call the store, then read the files back. That shows
 * what only the file format can show: GBK text, section order, bytes left untouched, and how many
 * writes were made. RouteWriteBehindTest seeds 200 GPRS stations. It checks that routes set
 * through the store are seen at once by look-ups and reach the file later, from a writer thread or
 * when the store ends. Task posting to a TTaskSink and the inert database entry points are checked
 * too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "stations/TaskSink.h"
#include "platform/CheckError.h"
#include "platform/Encoding.h"
#include "platform/ProfileFile.h"
#include "stations/udiTest.h"
#include "stations/StoreContract.h"
#include "support/RecordingDialogs.h"
#include "support/TempDir.h"

namespace {

// dir_ is declared before store_, so the folder exists when the store is built on it.
class StoreTest : public ::testing::Test {
protected:
    TempDir dir_;
    TIDataTest store_{dir_.Path()};

    int Add(const std::string& name, int link, const std::string& phone, int address) {
        return store_.AddStation(name, link, 0x0003, phone, address);
    }
    // Station numbers in the order ListStations gives them.
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const auto& entry : store_.ListStations()) numbers.push_back(entry.Number);
        return numbers;
    }
};

// The store's contract, which the database store keeps too.
struct IniStoreMaker {
    // false: the INI store refuses a station only where the clash rule says so, so the contract
    // runs every case.
    static constexpr bool kUniqueNames = false;
    TempDir Dir;
    // The user is ignored; each call opens a new INI store on the maker's own folder.
    std::unique_ptr<TStationStore> Open(const std::string& /*user*/) {
        return std::make_unique<TIDataTest>(Dir.Path());
    }
    const TempDir& Folder() const { return Dir; }
};

// Instantiates every StoreContract test for the INI store, under the prefix Ini.
INSTANTIATE_TYPED_TEST_SUITE_P(Ini, StoreContract, IniStoreMaker);

}  // namespace

// The file holds sections 1, 2 and 4: c fills the gap with 3 and is listed last, as {1, 2, 4, 3},
// and e then takes 5.
TEST_F(StoreTest, AddTakesTheSmallestFreeNumber) {
    dir_.Write("StationsInfo.Ini",
               "[1]\r\nName=a\r\nRtuAddress=1\r\n[2]\r\nName=b\r\nRtuAddress=2\r\n"
               "[4]\r\nName=d\r\nRtuAddress=4\r\n");
    EXPECT_EQ(Add("c", 0, "", 3), 3);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(Add("e", 0, "", 5), 5);

    TStoredStation s;
    ASSERT_TRUE(store_.ReadStation(3, s));
    EXPECT_EQ(s.Name, "c");
    EXPECT_EQ(s.RtuAddress, 3);
    EXPECT_EQ(s.LoopsMask, 0x0003);
    EXPECT_EQ(s.IpAddress, "");
    EXPECT_FALSE(s.Answered);
    // Reading a missing number fails and clears the output.
    EXPECT_FALSE(store_.ReadStation(6, s));
    EXPECT_EQ(s.Name, "");
}

TEST_F(StoreTest, GroupsAreKeptOnlyWhereThereIsOne) {
    const int n = store_.AddStation(Station("东门", 2, "13800000001", 1, "东区"));
    ASSERT_EQ(n, 1);
    TStoredStation s;
    ASSERT_TRUE(store_.ReadStation(n, s));
    EXPECT_EQ(s.Group, "东区");
    // The raw file is GBK; once decoded, it must hold the group as its own key.
    EXPECT_NE(GbkToUtf8(dir_.Read("StationsInfo.Ini")).find("Group=东区\r\n"), std::string::npos);

    // The editor's update knows no groups and keeps it; an update without one removes the key.
    ASSERT_TRUE(store_.UpdateStation(n, "东门", 0x0001, "13800000001", 1, 2));
    ASSERT_TRUE(store_.ReadStation(n, s));
    EXPECT_EQ(s.Group, "东区");
    ASSERT_TRUE(store_.UpdateStation(n, Station("东门", 2, "13800000001", 1)));
    // The group key is gone from the file, not just emptied; the ASCII key can be searched for
    // without decoding.
    EXPECT_EQ(dir_.Read("StationsInfo.Ini").find("Group"), std::string::npos);

    // Groups are held to GBK as names are.
    EXPECT_THROW(store_.AddStation(Station("西门", 0, "", 2, "区한")), TCheckError);
}

// A file from before groups reads as it did and, when nothing changes, is written back as it
// was, byte for byte.
TEST_F(StoreTest, AFileWithoutGroupsStaysAsItWas) {
    // A file with a comment line, a blank line and a section missing most keys; LoopsAreStreetLamp
    // is the key the loops mask is read from.
    const std::string old =
        "; stations\r\n[1]\r\nName=a\r\nCommDevice=1\r\nRtuAddress=3\r\n"
        "PhoneNumber=13900000001\r\nLoopsAreStreetLamp=5\r\nIpAddress=\r\n"
        "IpPort=0\r\nAnswered=0\r\n\r\n[2]\r\nName=b\r\nRtuAddress=4\r\n";
    dir_.Write("StationsInfo.Ini", old);
    const auto all = store_.ReadAllStations();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].second.PhoneNumber, "13900000001");
    EXPECT_EQ(all[0].second.LoopsMask, 5);
    EXPECT_EQ(all[0].second.Group, "");

    // Three writes that change nothing: the editor's update with the same values, an update with
    // the record just read, and an empty list add. The file must then equal the old text byte for
    // byte.
    ASSERT_TRUE(store_.UpdateStation(1, "a", 5, "13900000001", 3, 1));
    ASSERT_TRUE(store_.UpdateStation(1, all[0].second));
    EXPECT_TRUE(store_.AddStations({}, false).empty());
    EXPECT_EQ(dir_.Read("StationsInfo.Ini"), old);
}

// The file has sections [4], [2], [02], [x] and [7]; only 4 and 2 come back, in file order. The
// route set for 2 just before shows in the full read, whether or not it has reached the file.
TEST_F(StoreTest, ReadAllListsAsTheListDoesWithRoutes) {
    dir_.Write("StationsInfo.Ini",
               "[4]\r\nName=d\r\nIpAddress=1.2.3.4\r\nIpPort=5\r\n[2]\r\nName=b\r\n"
               "[02]\r\nName=b2\r\n[x]\r\nName=x\r\n[7]\r\nName=g\r\n");
    ASSERT_TRUE(store_.SetIpRoute(2, "10.0.0.1", 6000));
    const auto all = store_.ReadAllStations();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, 4);
    EXPECT_EQ(all[0].second.IpAddress, "1.2.3.4");
    EXPECT_EQ(all[1].first, 2);
    EXPECT_EQ(all[1].second.Name, "b");
    EXPECT_EQ(all[1].second.IpAddress, "10.0.0.1");
    EXPECT_EQ(all[1].second.IpPort, 6000);
}

TEST_F(StoreTest, ClearingRoutesIsOneWriteAndOnlyWhereARouteIs) {
    const int a = Add("甲", 2, "00000000001", 1);
    const int b = Add("乙", 2, "00000000002", 2);
    const int c = Add("丙", 0, "", 3);
    ASSERT_TRUE(store_.SetIpRoute(a, "10.1.2.3", 6000));
    // c gets an empty address with port 7: a port alone still counts as a route to clear.
    ASSERT_TRUE(store_.SetIpRoute(c, "", 7));
    // Writes the routes held in memory now, so the write count taken next counts only the
    // clearing.
    store_.FlushRoutes();
    const auto writes = store_.StationsFile().WriteCount();

    // Three stations and an unknown number are cleared in a single write of the file.
    store_.ClearIpRoutes({a, b, c, 99});
    EXPECT_EQ(store_.StationsFile().WriteCount(), writes + 1);
    for (int n : {a, b, c}) {
        TStoredStation s;
        ASSERT_TRUE(store_.ReadStation(n, s));
        EXPECT_EQ(s.IpAddress, "") << n;
        EXPECT_EQ(s.IpPort, 0) << n;
    }
    int found = 0;
    EXPECT_FALSE(store_.FindStationByRoute("10.1.2.3", 6000, found));
    TStoredStation s;
    EXPECT_FALSE(store_.ReadStation(99, s)) << "no section made for an unknown station";

    // Nothing left to clear: the file is not written again.
    store_.ClearIpRoutes({a, b, c});
    EXPECT_EQ(store_.StationsFile().WriteCount(), writes + 1);
}

// Station 5 comes first in the file though its number is higher, and shares phone 111 and address
// 9 with station 2. Look-ups take the first section in file order, so they give 5, while the route
// that only 2 has gives 2.
TEST_F(StoreTest, FindsTheFirstMatchInFileOrder) {
    dir_.Write("StationsInfo.Ini",
               "[5]\r\nName=a\r\nPhoneNumber=111\r\nRtuAddress=9\r\n"
               "[2]\r\nName=b\r\nPhoneNumber=111\r\nRtuAddress=9\r\nIpAddress=1.2.3.4\r\n"
               "IpPort=5\r\n");
    int number = 0;
    TStoredStation s;
    ASSERT_TRUE(store_.FindStationByPhone("111", number, s));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(s.Name, "a");
    ASSERT_TRUE(store_.FindStationByRtuAddress(9, number, s));
    EXPECT_EQ(number, 5);
    ASSERT_TRUE(store_.FindStationByRoute("1.2.3.4", 5, number));
    EXPECT_EQ(number, 2);
    // Phones match whole: 11 does not match 111 as a prefix.
    EXPECT_FALSE(store_.FindStationByPhone("11", number, s));
    EXPECT_FALSE(store_.FindStationByRtuAddress(8, number, s));

    // The file changes behind the store's back: look-ups follow it.
    dir_.Write("StationsInfo.Ini", "[3]\r\nName=c\r\nPhoneNumber=111\r\n");
    // Station 3 exists only in the rewritten text.
    ASSERT_TRUE(store_.FindStationByPhone("111", number, s));
    EXPECT_EQ(number, 3);
}

TEST_F(StoreTest, ListingStopsAtASectionThatIsNoNumber) {
    // The list gives only 1: [3] comes after [x] and is not listed.
    dir_.Write("StationsInfo.Ini", "[1]\r\nName=a\r\n[x]\r\nName=b\r\n[3]\r\nName=c\r\n");
    EXPECT_EQ(Numbers(), (std::vector<int>{1}));
    // The clash test still sees every section.
    EXPECT_EQ(Add("b", 0, "", 7), 0);
    EXPECT_EQ(Add("c", 0, "", 8), 0);
}

TEST_F(StoreTest, StationTextsAreGbkOnDisk) {
    ASSERT_EQ(Add("测试站点", 0, "", 1), 1);
    const std::string disk = dir_.Read("StationsInfo.Ini");
    // The escaped bytes are the form the name must take on disk; writing those bytes back by hand
    // must read as the UTF-8 name.
    EXPECT_NE(disk.find("Name=\xB2\xE2\xCA\xD4\xD5\xBE\xB5\xE3\r\n"), std::string::npos) << disk;
    dir_.Write("StationsInfo.Ini", "[1]\r\nName=\xB2\xE2\xCA\xD4\xD5\xBE\xB5\xE3\r\n");
    ASSERT_EQ(store_.ListStations().size(), 1u);
    EXPECT_EQ(store_.ListStations()[0].Name, "测试站点");
}

// A name GBK cannot hold would be stored as "站?" and then match no name: it is refused with a
// message, and nothing is written.
TEST_F(StoreTest, NamesGbkCannotHoldAreRefused) {
    ASSERT_EQ(Add("站", 0, "", 1), 1);
    const std::string disk = dir_.Read("StationsInfo.Ini");
    // Each name is tried by add and by update; the add must fail with a message that mentions GBK.
    for (const std::string name : {"站한", "站한", "灯😀"}) {
        try {
            Add(name, 0, "", 2);
            ADD_FAILURE() << name << " was added";
        } catch (const TCheckError& e) {
            EXPECT_NE(std::string(e.what()).find("GBK"), std::string::npos) << e.what();
        }
        EXPECT_THROW(store_.UpdateStation(1, name, 0x0003, "", 1, 0), TCheckError) << name;
        // The refused add and update leave the file exactly as it was.
        EXPECT_EQ(dir_.Read("StationsInfo.Ini"), disk) << name;
    }
}

TEST_F(StoreTest, DeleteAndBadFiles) {
    ASSERT_EQ(Add("a", 0, "", 1), 1);
    ASSERT_EQ(Add("b", 0, "", 2), 2);
    EXPECT_TRUE(store_.DeleteStation(1));
    EXPECT_EQ(Numbers(), (std::vector<int>{2}));
    EXPECT_TRUE(store_.DeleteStation(42));  // nothing to delete is no failure

    // Keys that are not numbers read as their defaults.
    dir_.Write("StationsInfo.Ini", "[1]\r\nName=a\r\nCommDevice=x\r\nRtuAddress=B4\r\nIpPort=\r\n");
    // CommDevice=x, RtuAddress=B4 and an empty IpPort all come back as 0.
    TStoredStation s;
    ASSERT_TRUE(store_.ReadStation(1, s));
    EXPECT_EQ(s.LinkKind, 0);
    EXPECT_EQ(s.RtuAddress, 0);
    EXPECT_EQ(s.IpPort, 0);

    // A name with a line break would break the file: refused by the stores' rule for names,
    // file unchanged.
    const std::string before = dir_.Read("StationsInfo.Ini");
    // CR LF followed by a section header: the add throws before anything is written.
    EXPECT_THROW(Add("a\r\n[2]", 0, "", 5), TCheckError);
    EXPECT_EQ(dir_.Read("StationsInfo.Ini"), before);
}

// Item 2's longitude and item 3's latitude are no numbers and read as 0. Item 4 has a single field
// and is still found, with longitude 0. ListPlaces gives each item as its key=value line, decoded
// from GBK.
TEST_F(StoreTest, Places) {
    dir_.Write("LongLat.Ini", Utf8ToGbk("[Items]\r\n1=云南,昆明,五华,102.70,25.04\r\n"
                                        "2=云南,昆明,官渡,x,25.04\r\n"
                                        "3=云南,昆明,盘龙,102.70,y\r\n4=短\r\n"));
    double lon = -1, lat = -1;
    ASSERT_TRUE(store_.ReadPlace("1", lon, lat));
    EXPECT_DOUBLE_EQ(lon, 102.70);
    EXPECT_DOUBLE_EQ(lat, 25.04);
    ASSERT_TRUE(store_.ReadPlace("2", lon, lat));
    EXPECT_EQ(lon, 0);
    EXPECT_EQ(lat, 0);
    ASSERT_TRUE(store_.ReadPlace("3", lon, lat));
    EXPECT_DOUBLE_EQ(lon, 102.70);
    EXPECT_EQ(lat, 0);
    ASSERT_TRUE(store_.ReadPlace("4", lon, lat));
    EXPECT_EQ(lon, 0);
    EXPECT_FALSE(store_.ReadPlace("5", lon, lat));
    EXPECT_EQ(store_.ListPlaces().size(), 4u);
    EXPECT_EQ(store_.ListPlaces()[0], "1=云南,昆明,五华,102.70,25.04");
}

TEST_F(StoreTest, TheDatabaseEntryDoesNothing) {
    // The cast only gives a non-null pointer, so that OpenQuery setting it to null can be seen;
    // the test does not use it otherwise.
    TDataSet* lent = reinterpret_cast<TDataSet*>(&store_);
    EXPECT_FALSE(store_.OpenQuery(lent));
    EXPECT_EQ(lent, nullptr);
    EXPECT_FALSE(store_.ExecSql("delete from stations"));
    // The INI store runs no SQL yet reports itself ready.
    EXPECT_TRUE(store_.IsReady());
}

namespace {
// Records each task's arguments in parallel vectors, with entry k holding the k-th task.
class CollectingSink : public TTaskSink {
public:
    void AddTask(int item, const std::string& caption, bool waitReply, bool isWrite,
                 const TBytes& frameText) override {
        Items.push_back(item);
        Captions.push_back(caption);
        Flags.push_back({waitReply, isWrite});
        Frames.push_back(frameText);
    }
    std::vector<int> Items;
    std::vector<std::string> Captions;
    std::vector<std::pair<bool, bool>> Flags;
    std::vector<TBytes> Frames;
};
}  // namespace

// Without a sink the task is dropped and no wait message appears. With one, the wait message is
// shown and hidden around the send, and the sink receives item 161, the caption, the flags and the
// frame.
TEST_F(StoreTest, PostTaskReachesTheSenderOrIsDropped) {
    RecordingDialogs dialogs;
    store_.PostTask(9, 1, 0, 0, 113, false, "frame", true, "读取");  // no sender: dropped
    EXPECT_TRUE(dialogs.Waits.empty());
    CollectingSink sink;
    SetTaskSink(&sink);
    store_.PostTask(10, 1, 0, 0, 161, true, "frame2", false, "设置");
    // Reset at once, so no later test can reach this sink after it goes out of scope.
    SetTaskSink(nullptr);
    EXPECT_EQ(dialogs.Waits, (std::vector<std::string>{"show 正在发送命令, 请稍候...", "hide"}));
    ASSERT_EQ(sink.Items, std::vector<int>{161});
    EXPECT_EQ(sink.Captions[0], "设置");
    EXPECT_EQ(sink.Flags[0], std::make_pair(false, true));
    EXPECT_EQ(sink.Frames[0], "frame2");
}

// One save is one write of ThemesInfo.Ini. It holds the name with its time under [Names], and a
// name_loop section for loops 1 and 16 only, none for loop 2.
TEST_F(StoreTest, ASavedScheduleIsOneWriteInTheFilesSections) {
    TScopedManualClock clock(EncodeDateTime(2014, 4, 1, 18, 30, 5));
    const auto writes = store_.ThemesFile().WriteCount();
    EXPECT_TRUE(store_.SaveSchedule("夏季", SampleSchedule()));
    EXPECT_EQ(store_.ThemesFile().WriteCount(), writes + 1);
    EXPECT_EQ(store_.ListSchedules(), std::vector<std::string>{"夏季"});

    const std::string disk = GbkToUtf8(dir_.Read("ThemesInfo.Ini"));
    EXPECT_NE(disk.find("[Names]\r\n夏季=2014-04-01 18:30:05\r\n"), std::string::npos) << disk;
    EXPECT_NE(disk.find("[夏季_1]\r\nIsStreetLamp=1\r\nIsUsed1=1\r\n"), std::string::npos) << disk;
    EXPECT_NE(disk.find("OnTime2=23:30:00\r\n"), std::string::npos) << disk;  // cut to minutes
    EXPECT_NE(disk.find("[夏季_16]"), std::string::npos);
    EXPECT_EQ(disk.find("[夏季_2]"), std::string::npos);

    // What the file's sections give back is the stores' common round trip (StoreContract);
    // here what only the sections hold: the unused entries, and no section for an empty loop.
    TTheme loaded;
    TDateTime savedAt = 0;
    ASSERT_TRUE(store_.LoadSchedule("夏季", savedAt, loaded));
    EXPECT_TRUE(loaded.Loop(1).IsStreetLamp);
    // Unused entries are stored too and come back as they were.
    EXPECT_FALSE(loaded.Loop(1).Entry(3).IsUsed);
    // Entry 3 of loop 1 was never used, yet its on mode 1 and lamps mode 0 are read back from the
    // file.
    EXPECT_EQ(loaded.Loop(1).Entry(3).OnTimeMode, 1);
    EXPECT_EQ(loaded.Loop(1).Entry(3).LampsMode, 0);
    // Loops without a section keep the cleared defaults.
    EXPECT_FALSE(loaded.Loop(2).HasSchedule());
    // Loop 2 has no section and keeps the cleared entry's on mode 1.
    EXPECT_EQ(loaded.Loop(2).Entry(1).OnTimeMode, 1);

    // No schedule 冬季 was saved here, so the load fails.
    EXPECT_FALSE(store_.LoadSchedule("冬季", savedAt, loaded));
    EXPECT_TRUE(store_.DeleteSchedule("夏季"));
    EXPECT_TRUE(store_.ListSchedules().empty());
    // Deleting takes the name and every section of the schedule out of the file.
    EXPECT_EQ(GbkToUtf8(dir_.Read("ThemesInfo.Ini")).find("夏季"), std::string::npos);
}

// [A_3] has IsUsed1=0, so its second entry stays unused although IsUsed2=1; [A_4] starts with a
// used pair and loads.
TEST_F(StoreTest, SavedScheduleEdgeCases) {
    // A loop whose first pair is not used is ignored on loading, whatever follows.
    dir_.Write("ThemesInfo.Ini",
               "[Names]\r\nA=2014-04-01 18:30:05\r\n"
               "[A_3]\r\nIsUsed1=0\r\nIsUsed2=1\r\nOnTimeMode2=4\r\n"
               "[A_4]\r\nIsUsed1=1\r\nOnTimeMode1=4\r\nOnTime1=00:30:00\r\n");
    TTheme loaded;
    TDateTime savedAt = 0;
    ASSERT_TRUE(store_.LoadSchedule("a", savedAt, loaded));  // names compare without case
    EXPECT_FALSE(loaded.Loop(3).Entry(2).IsUsed);
    EXPECT_EQ(loaded.Loop(4).Entry(1).OnTimeMode, 4);

    // Nothing used: only the name is written, the old loop sections go.
    EXPECT_FALSE(store_.SaveSchedule("A", TTheme()));
    // Snapshot after the name-only save: each refused name below must leave exactly this text.
    const std::string disk = dir_.Read("ThemesInfo.Ini");
    EXPECT_EQ(disk.find("[A_4]"), std::string::npos) << disk;
    EXPECT_NE(disk.find("A="), std::string::npos) << disk;

    // Names that would break the file are refused and change nothing.
    for (const char* bad : {"a\r\nb", "x]y", "[x", "a=b", ";a", "", " a", "方案한"}) {
        EXPECT_THROW(store_.SaveSchedule(bad, SampleSchedule()), TCheckError) << bad;
        EXPECT_EQ(dir_.Read("ThemesInfo.Ini"), disk) << bad;
    }
}

// SetUp runs after the base fixture has opened store_ and replaces the station file with 200 GPRS
// stations. Station n has address n, phone Id(n) and no route.
class RouteWriteBehindTest : public StoreTest {
protected:
    static constexpr int kStations = 200;

    void SetUp() override {
        std::string text;
        for (int n = 1; n <= kStations; ++n)
            text += "[" + std::to_string(n) + "]\r\nName=s" + std::to_string(n) +
                    "\r\nCommDevice=2\r\nRtuAddress=" + std::to_string(n) +
                    "\r\nPhoneNumber=" + Id(n) + "\r\nIpAddress=\r\nIpPort=0\r\n";
        dir_.Write("StationsInfo.Ini", text);
    }
    // Id(7) is 13800000007 and PortOf(7) is 20007, so each station has a phone and a port of its
    // own.
    static std::string Id(int n) { return std::to_string(13800000000LL + n); }
    static int PortOf(int n) { return 20000 + n; }
    // The routes the file on disk holds, read without the store.
    int RoutesOnDisk() const {
        const TProfileData disk = TProfileData::Parse(dir_.Read("StationsInfo.Ini"));
        int count = 0;
        for (int n = 1; n <= kStations; ++n) {
            const std::string section = std::to_string(n);
            count += disk.ReadString(section, "IpAddress") == "10.0.0.1" &&
                     disk.ReadInteger(section, "IpPort", 0) == PortOf(n);
        }
        return count;
    }
};

// Each route set is seen at once by the phone, route and address look-ups, before any file write.
TEST_F(RouteWriteBehindTest, RoutesAreSeenAtOnceAndAllReachTheFile) {
    for (int n = 1; n <= kStations; ++n) {
        ASSERT_TRUE(store_.SetIpRoute(n, "10.0.0.1", PortOf(n)));
        int number = 0;
        TStoredStation s;
        ASSERT_TRUE(store_.FindStationByPhone(Id(n), number, s));
        EXPECT_EQ(s.IpAddress, "10.0.0.1");
        EXPECT_EQ(s.IpPort, PortOf(n));
        ASSERT_TRUE(store_.FindStationByRoute("10.0.0.1", PortOf(n), number));
        EXPECT_EQ(number, n);
        ASSERT_TRUE(store_.FindStationByRtuAddress(n, number, s));
        EXPECT_EQ(s.IpPort, PortOf(n));
    }
    // The writer thread puts them on disk without being asked.
    for (int waited = 0; RoutesOnDisk() < kStations && waited < 600; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The loop above waits up to 600 times 100 ms, 60 seconds in all, for all 200 routes to appear
    // on disk.
    EXPECT_EQ(RoutesOnDisk(), kStations);

    // A terminal that moved on is no longer found at its old route.
    ASSERT_TRUE(store_.SetIpRoute(1, "10.0.0.2", 7));
    int number = 0;
    // Setting a new route replaces the old one in the route look-up.
    EXPECT_FALSE(store_.FindStationByRoute("10.0.0.1", PortOf(1), number));
    ASSERT_TRUE(store_.FindStationByRoute("10.0.0.2", 7, number));
    EXPECT_EQ(number, 1);
}

TEST_F(RouteWriteBehindTest, TheStoreWritesWhatIsLeftWhenItEnds) {
    {
        // This store ends at the closing brace; everything it still held must be on disk right
        // after, with no waiting.
        TIDataTest other(dir_.Path());
        for (int n = 1; n <= kStations; ++n)
            ASSERT_TRUE(other.SetIpRoute(n, "10.0.0.1", PortOf(n)));
    }
    EXPECT_EQ(RoutesOnDisk(), kStations);
}

// A route heard before the station was edited, deleted or its route cleared must not come back
// with a later write.
TEST_F(RouteWriteBehindTest, EditsDropTheRouteHeardBefore) {
    // Three ways of dropping station 1's route: the editor's update, clearing, and deleting it and
    // then adding a new station, which takes the free number 1 again.
    const struct {
        const char* Edit;
        std::function<void(TIDataTest&)> Run;
    } cases[] = {
        {"update", [](TIDataTest& s) { ASSERT_TRUE(s.UpdateStation(1, "s1", 0, Id(1), 1, 2)); }},
        {"clear", [](TIDataTest& s) { s.ClearIpRoutes({1}); }},
        {"delete and add",
         [](TIDataTest& s) {
             ASSERT_TRUE(s.DeleteStation(1));
             ASSERT_EQ(s.AddStation("new", 2, 0, "13900000000", 999), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        // SetUp rewrites the 200-station file, so each case starts without routes.
        SetUp();
        {
            // A store of its own, ended at the brace so that whatever it still holds is written
            // before the file is checked.
            TIDataTest store(dir_.Path());
            ASSERT_TRUE(store.SetIpRoute(1, "10.0.0.9", 9));
            ASSERT_TRUE(store.SetIpRoute(2, "10.0.0.1", PortOf(2)));
            c.Run(store);
            TStoredStation s;
            ASSERT_TRUE(store.ReadStation(1, s));
            EXPECT_EQ(s.IpAddress, "");
            EXPECT_EQ(s.IpPort, 0);
            int number = 0;
            EXPECT_FALSE(store.FindStationByRoute("10.0.0.9", 9, number));
        }
        const TProfileData disk = TProfileData::Parse(dir_.Read("StationsInfo.Ini"));
        EXPECT_EQ(disk.ReadString("1", "IpAddress"), "");
        // Station 2's route, set in the same store, must reach the file untouched by the edit.
        EXPECT_EQ(disk.ReadInteger("2", "IpPort", 0), PortOf(2)) << "other routes are kept";
    }
}
