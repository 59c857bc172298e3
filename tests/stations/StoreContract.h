/*
 * Typed test suite that pins down the behaviour every TStationStore shares. It covers
 * smallest-free numbering, the clash rule for names, addresses and phone or device IDs, edits, IP
 * routes, look-ups, all-or-nothing list adds, the texts a store can hold, saved schedules and the
 * place list. Each test builds a StoreContract fixture, whose maker opens one store, and uses the
 * fixture's small helpers over it. The tests are tied together by REGISTER_TYPED_TEST_SUITE_P at
 * the end. They run for a store only where its maker is instantiated with
 * INSTANTIATE_TYPED_TEST_SUITE_P.
 */
#pragma once
// What every station store must do, whatever keeps the stations: typed tests instantiated once
// per store (the INI store in test_stations, the database store in test_pgstore). A store's
// maker gives a fresh empty store for the test, with a data folder for the place list:
//
//   struct Maker {
//       std::unique_ptr<TStationStore> Open(const std::string& user);  // the same stations
//       const TempDir& Folder() const;
//       static constexpr bool kUniqueNames;  // a name is never stored twice, whatever the rule
//   };

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/CheckError.h"
#include "platform/Clock.h"
#include "platform/Encoding.h"
#include "stations/StationStore.h"
#include "support/StoredStations.h"
#include "support/TempDir.h"

// Builds a schedule with loop 1 marked as street lamps and given two used entries, and loop 16
// given one; every other loop stays as a default TTheme leaves it. A new theme is returned by
// value on each call, so a test may change its copy freely.
inline TTheme SampleSchedule() {
    TTheme theme;
    TOnOffInfo& lamps = theme.Loop(1);
    lamps.IsStreetLamp = true;
    lamps.Entry(1) = {true, 0, kModeSun, 0, kModeSun, 3, true};
    // Stores keep this time only to the minute, so the 45 seconds come back as 23:30:00 in
    // SavedSchedulesRoundTrip.
    lamps.Entry(2) = {true, EncodeTime(23, 30, 45), kModeFixed, 0, kModeFixed, 15, false};
    TOnOffInfo& pairs = theme.Loop(16);
    pairs.Entry(1) = {
        true, EncodeTime(0, 20, 0), kModeBeforeSunset, EncodeTime(22, 0, 0), kModeFixed, 0, false};
    return theme;
}

template <typename Maker>
class StoreContract : public ::testing::Test {
protected:
    // Members start in declaration order: maker_ must come before owned_, whose initialiser calls
    // maker_.Open, and store_ binds to the object that owned_ keeps alive for the whole test.
    Maker maker_;
    std::unique_ptr<TStationStore> owned_ = maker_.Open("zhang");
    TStationStore& store_ = *owned_;

    // Adds with loops mask 0x0003 and returns the number the store gave, or 0 when the store
    // refused the station.
    int Add(const std::string& name, int link, const std::string& phone, int address) {
        return store_.AddStation(name, link, 0x0003, phone, address);
    }
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const auto& entry : store_.ListStations()) numbers.push_back(entry.Number);
        return numbers;
    }
    // Takes the numbers first and deletes afterwards, so the list is never walked while it
    // shrinks. An ASSERT here ends only this helper, not the calling test.
    void DeleteAll() {
        for (int number : Numbers()) ASSERT_TRUE(store_.DeleteStation(number));
    }
};

TYPED_TEST_SUITE_P(StoreContract);

// Worked example: a to d get 1 to 4; with 3 deleted, e takes the free 3 and f the next free
// number, 5, since 1, 2 and 4 are still held.
TYPED_TEST_P(StoreContract, AddTakesTheSmallestFreeNumber) {
    auto& store = this->store_;
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_NE(this->Add(name, 0, "", name[0]), 0);
    ASSERT_TRUE(store.DeleteStation(3));
    EXPECT_TRUE(store.DeleteStation(42));  // nothing to delete is no failure
    EXPECT_EQ(this->Add("e", 0, "13900000005", 5), 3);
    EXPECT_EQ(this->Add("f", 0, "", 6), 5);

    TStoredStation s;
    ASSERT_TRUE(store.ReadStation(3, s));
    EXPECT_EQ(s.Name, "e");
    EXPECT_EQ(s.LinkKind, 0);
    EXPECT_EQ(s.RtuAddress, 5);
    EXPECT_EQ(s.PhoneNumber, "13900000005");
    EXPECT_EQ(s.LoopsMask, 0x0003);
    EXPECT_EQ(s.IpAddress, "");
    EXPECT_FALSE(s.Answered);
    // A failed read also resets the output: the name read from station 3 is gone afterwards.
    EXPECT_FALSE(store.ReadStation(6, s));
    EXPECT_EQ(s.Name, "");
    // Five stations remain, numbered 1 to 5, and the full read and the list agree on how many
    // there are.
    const auto all = store.ReadAllStations();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.size(), store.ListStations().size());
}

// Each line of the rule, tried the three ways a station reaches the store: added, edited from
// a station that clashes with nothing, and later in a list of stations to add.
TYPED_TEST_P(StoreContract, EveryLineOfTheClashRule) {
    // Link kinds as the case texts name them: 0 radio, 1 short message, 2 GPRS; 7 is a kind the
    // rule does not know.
    constexpr int R = 0, S = 1, G = 2;
    const struct {
        const char* What;
        TStoredStation Stored, Candidate;
        bool Clash;
    } cases[] = {
        {"same name, radio", Station("甲", R, "", 1), Station("甲", R, "", 2), true},
        {"same name, stored GPRS", Station("甲", G, "13800000001", 1), Station("甲", R, "", 2),
         true},
        {"same name, new GPRS", Station("甲", R, "", 1), Station("甲", G, "13800000002", 2), true},
        {"GPRS: same address, other ID", Station("甲", G, "13800000001", 5),
         Station("乙", G, "13800000002", 5), false},
        {"GPRS beside radio at one address", Station("甲", R, "", 5),
         Station("乙", G, "13800000002", 5), false},
        {"short message beside GPRS at one address", Station("甲", G, "13800000001", 5),
         Station("乙", S, "13900000001", 5), false},
        {"GPRS: same device ID", Station("甲", G, "13800000001", 1),
         Station("乙", G, "13800000001", 2), true},
        {"radio holding a GPRS device ID", Station("甲", G, "13800000001", 1),
         Station("乙", R, "13800000001", 2), true},
        {"GPRS holding a radio station's SIM", Station("甲", R, "13800000001", 1),
         Station("乙", G, "13800000001", 2), true},
        {"GPRS: empty device IDs are no match", Station("甲", G, "", 1), Station("乙", G, "", 2),
         false},
        {"radio: same address", Station("甲", R, "", 5), Station("乙", R, "", 5), true},
        {"short message at a radio's address", Station("甲", R, "", 5),
         Station("乙", S, "13900000001", 5), true},
        {"short message with a stored SIM", Station("甲", R, "13900000001", 1),
         Station("乙", S, "13900000001", 2), true},
        {"radio with a short message's SIM", Station("甲", S, "13900000001", 1),
         Station("乙", R, "13900000001", 2), false},
        {"new unknown link kind, same name and address", Station("甲", R, "", 1),
         Station("甲", 7, "", 1), false},
        {"stored unknown link kind, same address", Station("甲", 7, "", 5), Station("乙", R, "", 5),
         true},
    };
    auto& store = this->store_;
    // Each case is run three ways on a store emptied first, so the stored station always gets
    // number 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A store whose names are unique refuses even the station the rule lets through.
        if (TypeParam::kUniqueNames && !c.Clash && c.Candidate.Name == c.Stored.Name) continue;
        this->DeleteAll();
        ASSERT_EQ(store.AddStation(c.Stored), 1);
        // A second station that clashes with nothing in the table (its own name, radio without a
        // phone, address 200) gives the edit a station to change; it must get number 2.
        const int own = store.AddStation(Station("本站", R, "", 200));
        ASSERT_EQ(own, 2);
        // Editing station 2 into the candidate must succeed exactly when the rule finds no clash;
        // station 1 stays in place as the one to clash with.
        EXPECT_EQ(store.UpdateStation(own, c.Candidate), !c.Clash) << "edited";
        // Removed again so that the plain add below meets only the stored station.
        ASSERT_TRUE(store.DeleteStation(own));
        EXPECT_EQ(store.AddStation(c.Candidate) != 0, !c.Clash) << "added";

        this->DeleteAll();
        // false asks for a real write; with true the store only checks (see
        // AListIsAddedWholeOrNotAtAll). A clash is reported once and leaves the store empty.
        const auto clashes = store.AddStations({c.Stored, c.Candidate}, false);
        EXPECT_EQ(clashes.size(), c.Clash ? 1u : 0u) << "in a list";
        EXPECT_EQ(store.ListStations().size(), c.Clash ? 0u : 2u) << "all or none";
    }
}

// The six-argument update takes number, name, loops mask, phone, address and link kind. Station 1
// must be accepted with its own unchanged name and address, so the rule does not compare a station
// with itself. It must be refused with station 2's name or address, and the stored record keeps
// its old values.
TYPED_TEST_P(StoreContract, AnEditKeepsItsOwnNameAndAddress) {
    auto& store = this->store_;
    ASSERT_EQ(this->Add("甲", 0, "13800000000", 1), 1);
    ASSERT_EQ(this->Add("乙", 1, "13900000000", 2), 2);
    EXPECT_TRUE(store.UpdateStation(1, "甲", 0, "13800000000", 1, 0));
    EXPECT_FALSE(store.UpdateStation(1, "乙", 0, "", 1, 0));
    EXPECT_FALSE(store.UpdateStation(1, "甲", 0, "", 2, 0));
    TStoredStation s;
    ASSERT_TRUE(store.ReadStation(1, s));
    EXPECT_EQ(s.Name, "甲");
    EXPECT_EQ(s.RtuAddress, 1);
}

// The six-argument update carries no group and must leave the group as it was. An update with a
// whole TStoredStation whose group is empty clears it.
TYPED_TEST_P(StoreContract, TheEditorKeepsTheGroupAnUpdateWithoutOneDropsIt) {
    auto& store = this->store_;
    const int n = store.AddStation(Station("东门", 2, "13800000001", 1, "东区"));
    ASSERT_EQ(n, 1);
    TStoredStation s;
    ASSERT_TRUE(store.ReadStation(n, s));
    EXPECT_EQ(s.Group, "东区");
    ASSERT_TRUE(store.UpdateStation(n, "东门", 0x0001, "13800000001", 1, 2));
    ASSERT_TRUE(store.ReadStation(n, s));
    EXPECT_EQ(s.Group, "东区");
    EXPECT_EQ(s.LoopsMask, 0x0001);
    ASSERT_TRUE(store.UpdateStation(n, Station("东门", 2, "13800000001", 1)));
    ASSERT_TRUE(store.ReadStation(n, s));
    EXPECT_EQ(s.Group, "");
}

// A station with a route and Answered set is edited: the edit must clear address, port and
// Answered and make the old route find nothing, while the new mask and address are kept.
TYPED_TEST_P(StoreContract, UpdateClearsTheRegisteredRoute) {
    auto& store = this->store_;
    const int n = this->Add("站", 2, "00000000007", 7);
    ASSERT_TRUE(store.SetIpRoute(n, "10.1.2.3", 6000));
    ASSERT_TRUE(store.SetAnswered(n, true));
    TStoredStation s;
    ASSERT_TRUE(store.ReadStation(n, s));
    EXPECT_EQ(s.IpAddress, "10.1.2.3");
    EXPECT_EQ(s.IpPort, 6000);
    EXPECT_TRUE(s.Answered);
    int found = 0;
    EXPECT_TRUE(store.FindStationByRoute("10.1.2.3", 6000, found));
    EXPECT_EQ(found, n);

    ASSERT_TRUE(store.UpdateStation(n, "站", 0x8001, "00000000007", 8, 2));
    ASSERT_TRUE(store.ReadStation(n, s));
    EXPECT_EQ(s.IpAddress, "");
    EXPECT_EQ(s.IpPort, 0);
    EXPECT_FALSE(s.Answered);
    EXPECT_EQ(s.LoopsMask, 0x8001);
    EXPECT_EQ(s.RtuAddress, 8);
    EXPECT_FALSE(store.FindStationByRoute("10.1.2.3", 6000, found));

    // The route and answer setters fail on a missing number and must not create the station.
    EXPECT_FALSE(store.SetIpRoute(99, "10.1.2.3", 1));
    EXPECT_FALSE(store.SetAnswered(99, true));
    EXPECT_FALSE(store.ReadStation(99, s));  // and no station 99 was made
}

TYPED_TEST_P(StoreContract, ClearingRoutesAndDeletingForgetThem) {
    auto& store = this->store_;
    const int a = this->Add("甲", 2, "00000000001", 1);
    const int b = this->Add("乙", 2, "00000000002", 2);
    ASSERT_TRUE(store.SetIpRoute(a, "10.1.2.3", 6000));
    ASSERT_TRUE(store.SetIpRoute(b, "10.1.2.4", 6000));
    // A list holding an unknown number (99) is still cleared for a, and b's route stays findable.
    store.ClearIpRoutes({a, 99});
    TStoredStation s;
    ASSERT_TRUE(store.ReadStation(a, s));
    EXPECT_EQ(s.IpAddress, "");
    int found = 0;
    EXPECT_FALSE(store.FindStationByRoute("10.1.2.3", 6000, found));
    ASSERT_TRUE(store.FindStationByRoute("10.1.2.4", 6000, found));
    EXPECT_EQ(found, b);

    // A deleted station's number taken again starts without the old route.
    ASSERT_TRUE(store.DeleteStation(b));
    EXPECT_FALSE(store.FindStationByRoute("10.1.2.4", 6000, found));
    // b is the smallest free number again, so the new station reuses it.
    ASSERT_EQ(this->Add("丙", 2, "00000000003", 3), b);
    ASSERT_TRUE(store.ReadStation(b, s));
    EXPECT_EQ(s.IpAddress, "");
}

// a and b are GPRS at one address with different IDs; c and d are radio with one phone at
// different addresses; the rule allows both pairs. Each look-up must return the first station,
// here the lower-numbered one.
TYPED_TEST_P(StoreContract, LookUpsFindTheFirstMatch) {
    auto& store = this->store_;
    ASSERT_EQ(this->Add("a", 2, "13800000001", 9), 1);
    ASSERT_EQ(this->Add("b", 2, "13800000002", 9), 2);
    ASSERT_EQ(this->Add("c", 0, "222222", 1), 3);
    ASSERT_EQ(this->Add("d", 0, "222222", 2), 4);
    int number = 0;
    TStoredStation s;
    ASSERT_TRUE(store.FindStationByRtuAddress(9, number, s));
    EXPECT_EQ(number, 1);
    EXPECT_EQ(s.Name, "a");
    ASSERT_TRUE(store.FindStationByPhone("222222", number, s));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(s.Name, "c");
    ASSERT_TRUE(store.FindStationByPhone("13800000002", number, s));
    EXPECT_EQ(number, 2);
    // Phones match whole: a number one digit short finds nothing.
    EXPECT_FALSE(store.FindStationByPhone("1380000000", number, s));
    EXPECT_FALSE(store.FindStationByRtuAddress(8, number, s));
}

// Set-up: stations 1 and 2 are added, then 1 is deleted, so the free numbers are 1 and then 3.
TYPED_TEST_P(StoreContract, AListIsAddedWholeOrNotAtAll) {
    auto& store = this->store_;
    ASSERT_EQ(this->Add("甲", 2, "13800000001", 1), 1);
    ASSERT_EQ(this->Add("乙", 2, "13800000002", 1), 2);
    ASSERT_TRUE(store.DeleteStation(1));

    const std::vector<TStoredStation> good = {Station("丙", 2, "13800000003", 1, "东区"),
                                              Station("丁", 0, "", 7)};
    std::vector<int> numbers;
    // true is a dry run: it checks the list and reports the numbers it would get (1 and 3), but
    // changes nothing.
    EXPECT_TRUE(store.AddStations(good, true, &numbers).empty());
    EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
    EXPECT_EQ(this->Numbers(), (std::vector<int>{2})) << "a dry run writes nothing";
    // The real run gives the same numbers and keeps the group.
    EXPECT_TRUE(store.AddStations(good, false, &numbers).empty());
    EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
    TStoredStation s;
    ASSERT_TRUE(store.ReadStation(1, s));
    EXPECT_EQ(s.Name, "丙");
    EXPECT_EQ(s.Group, "东区");

    // Index 1 repeats stored station 2's name. Index 3 is a radio at address 8, like index 0 in
    // the same list. Index 2, GPRS at address 2, is fine. Each clash names the field, whether it
    // met a stored station (by number) or an earlier list entry (by index), and that station's
    // name.
    const std::vector<TStoredStation> bad = {Station("戊", 0, "", 8), Station("乙", 0, "", 9),
                                             Station("己", 2, "13800000009", 2),
                                             Station("庚", 0, "", 8)};
    const auto clashes = store.AddStations(bad, false);
    ASSERT_EQ(clashes.size(), 2u);
    EXPECT_EQ(clashes[0].Index, 1u);
    EXPECT_EQ(clashes[0].Field, TClashField::Name);
    EXPECT_TRUE(clashes[0].WithStored);
    EXPECT_EQ(clashes[0].WithNumber, 2);
    EXPECT_EQ(clashes[0].WithName, "乙");
    EXPECT_EQ(clashes[1].Index, 3u);
    EXPECT_EQ(clashes[1].Field, TClashField::Address);
    EXPECT_FALSE(clashes[1].WithStored);
    EXPECT_EQ(clashes[1].WithIndex, 0u);
    EXPECT_EQ(clashes[1].WithName, "戊");
    // The store still holds only stations 1, 2 and 3.
    EXPECT_EQ(store.ListStations().size(), 3u) << "none of a list with a clash";
}

// Texts with characters outside GBK are refused with TCheckError on every path a text takes in:
// single add, group, list add, update and schedule name.
TYPED_TEST_P(StoreContract, TextsTheStationFileCannotHoldAreRefused) {
    auto& store = this->store_;
    ASSERT_EQ(this->Add("甲", 0, "", 1), 1);
    EXPECT_THROW(store.AddStation(Station("站한", 0, "", 2)), TCheckError);
    EXPECT_THROW(store.AddStation(Station("西门", 0, "", 2, "区한")), TCheckError);
    EXPECT_THROW(store.AddStations({Station("乙", 0, "", 3), Station("站한", 0, "", 2)}, false),
                 TCheckError);
    EXPECT_THROW(store.UpdateStation(1, Station("站한", 0, "", 1)), TCheckError);
    EXPECT_THROW(store.SaveSchedule("方案한", SampleSchedule()), TCheckError);
    // Control characters (a NUL would cut the name short) and texts over the one length.
    std::string longest;
    // kLongestStationText copies of one Chinese character: this length is kept, and one character
    // more is refused.
    for (std::size_t k = 0; k < kLongestStationText; ++k) longest += "长";
    // Bad stations: a name with an embedded NUL (the explicit length keeps it inside the string),
    // a group with a tab, a name with DEL, and a name or group one character over the limit.
    for (const TStoredStation& bad :
         {Station(std::string("零\0甲", 7), 0, "", 2), Station("西门", 0, "", 2, "区\t一"),
          Station("北\x7F门", 0, "", 2), Station(longest + "甲", 0, "", 2),
          Station("西门", 0, "", 2, longest + "甲")}) {
        EXPECT_THROW(store.AddStation(bad), TCheckError) << bad.Name.size();
        EXPECT_THROW(store.UpdateStation(1, bad), TCheckError) << bad.Name.size();
    }
    // Schedule names go through the same checks: NUL, tab and one character too many.
    for (const std::string& bad : {std::string("夏\0季", 7), std::string("夏\t季"), longest + "季"})
        EXPECT_THROW(store.SaveSchedule(bad, SampleSchedule()), TCheckError) << bad.size();
    // After all those refusals nothing was written: there is still only station 1 and no schedule.
    EXPECT_EQ(this->Numbers(), (std::vector<int>{1}));
    EXPECT_TRUE(store.ListSchedules().empty());
    // Texts exactly at the limit are accepted for both a schedule and a station name, then removed
    // so the checks below see the state from before.
    ASSERT_TRUE(store.SaveSchedule(longest, SampleSchedule())) << "the longest name is kept";
    ASSERT_TRUE(store.DeleteSchedule(longest));
    ASSERT_EQ(this->Add(longest, 0, "", 2), 2) << "the longest text is kept";
    ASSERT_TRUE(store.DeleteStation(2));
    TStoredStation s;
    ASSERT_TRUE(store.ReadStation(1, s));
    EXPECT_EQ(s.Name, "甲");
    EXPECT_TRUE(store.ListSchedules().empty());
}

TYPED_TEST_P(StoreContract, SavedSchedulesRoundTrip) {
    auto& store = this->store_;
    // The manual clock fixes the save time, so the timestamp read back can be compared exactly.
    TScopedManualClock clock(EncodeDateTime(2014, 4, 1, 18, 30, 5));
    EXPECT_TRUE(store.SaveSchedule("夏季", SampleSchedule()));
    // A schedule with nothing used returns false, yet its name is still listed.
    EXPECT_FALSE(store.SaveSchedule("冬季", TTheme())) << "nothing used: only the name";
    // Names are listed in the order they were saved.
    EXPECT_EQ(store.ListSchedules(), (std::vector<std::string>{"夏季", "冬季"}));

    TTheme loaded;
    // Marks a loop that the saved schedule leaves empty, to prove that loading clears the target
    // theme first.
    loaded.Loop(5).Entry(1).IsUsed = true;  // reset by the load
    TDateTime savedAt = 0;
    ASSERT_TRUE(store.LoadSchedule("夏季", savedAt, loaded));
    EXPECT_EQ(savedAt, EncodeDateTime(2014, 4, 1, 18, 30, 5));
    TTheme expected = SampleSchedule();
    expected.Loop(1).Entry(2).OnTime = EncodeTime(23, 30, 0);  // cut to minutes
    // Only loops 1 and 16 and their first three entries are compared; times are floating values
    // and are compared within 1e-9.
    for (int loop : {1, 16}) {
        for (int k = 1; k <= 3; ++k) {
            const auto& got = loaded.Loop(loop).Entry(k);
            const auto& want = expected.Loop(loop).Entry(k);
            EXPECT_EQ(got.IsUsed, want.IsUsed) << loop << "/" << k;
            EXPECT_NEAR(got.OnTime, want.OnTime, 1e-9) << loop << "/" << k;
            EXPECT_EQ(got.OnTimeMode, want.OnTimeMode) << loop << "/" << k;
            EXPECT_NEAR(got.OffTime, want.OffTime, 1e-9) << loop << "/" << k;
            EXPECT_EQ(got.OffTimeMode, want.OffTimeMode) << loop << "/" << k;
            EXPECT_EQ(got.LampsMode, want.LampsMode) << loop << "/" << k;
            EXPECT_EQ(got.Saving, want.Saving) << loop << "/" << k;
        }
    }
    EXPECT_TRUE(loaded.Loop(1).IsStreetLamp);
    EXPECT_FALSE(loaded.Loop(5).HasSchedule());
    ASSERT_TRUE(store.LoadSchedule("冬季", savedAt, loaded));
    // The name-only schedule loads with every loop empty.
    for (int loop = 1; loop <= kThemeLoops; ++loop) EXPECT_FALSE(loaded.Loop(loop).HasSchedule());

    // Saved again: overwritten, in its place in the list.
    TTheme less = SampleSchedule();
    less.Loop(16).Clear();
    // Loop 16, cleared in this copy, must no longer load under the reused name.
    EXPECT_TRUE(store.SaveSchedule("夏季", less));
    ASSERT_TRUE(store.LoadSchedule("夏季", savedAt, loaded));
    EXPECT_FALSE(loaded.Loop(16).HasSchedule());

    // Names the store refuses: line breaks, square brackets, '=', a leading ';' or space, and the
    // empty name.
    for (const char* bad : {"a\r\nb", "x]y", "[x", "a=b", ";a", "", " a"})
        EXPECT_THROW(store.SaveSchedule(bad, SampleSchedule()), TCheckError) << bad;
    EXPECT_FALSE(store.LoadSchedule("春季", savedAt, loaded));
    // Deleting removes the name from the list and makes it impossible to load.
    EXPECT_TRUE(store.DeleteSchedule("夏季"));
    EXPECT_EQ(store.ListSchedules(), (std::vector<std::string>{"冬季"}));
    EXPECT_FALSE(store.LoadSchedule("夏季", savedAt, loaded));
}

// Loading and deleting match names regardless of case: "SUMMER" and "summer" both reach "Summer".
TYPED_TEST_P(StoreContract, ScheduleNamesCompareWithoutCase) {
    auto& store = this->store_;
    ASSERT_TRUE(store.SaveSchedule("Summer", SampleSchedule()));
    TTheme loaded;
    TDateTime savedAt = 0;
    EXPECT_TRUE(store.LoadSchedule("SUMMER", savedAt, loaded));
    EXPECT_TRUE(loaded.Loop(1).HasSchedule());
    EXPECT_TRUE(store.DeleteSchedule("summer"));
    EXPECT_TRUE(store.ListSchedules().empty());
}

TYPED_TEST_P(StoreContract, PlacesComeFromTheDataFolder) {
    // The store was opened when the fixture was built, before this file existed, so places must be
    // read from the folder no earlier than the call. The file is written in GBK.
    this->maker_.Folder().Write("LongLat.Ini",
                                Utf8ToGbk("[Items]\r\n1=云南,昆明,五华,102.70,25.04\r\n"
                                          "2=云南,昆明,官渡,x,25.04\r\n"));
    auto& store = this->store_;
    double lon = -1, lat = -1;
    ASSERT_TRUE(store.ReadPlace("1", lon, lat));
    EXPECT_DOUBLE_EQ(lon, 102.70);
    EXPECT_DOUBLE_EQ(lat, 25.04);
    ASSERT_TRUE(store.ReadPlace("2", lon, lat));
    // A longitude that is no number reads as 0, but the place is still found.
    EXPECT_EQ(lon, 0);
    EXPECT_FALSE(store.ReadPlace("3", lon, lat));
    EXPECT_EQ(store.ListPlaces().size(), 2u);
}

// Every TYPED_TEST_P above must be listed here; gtest reports a suite whose defined and registered
// tests differ.
REGISTER_TYPED_TEST_SUITE_P(StoreContract, AddTakesTheSmallestFreeNumber, EveryLineOfTheClashRule,
                            AnEditKeepsItsOwnNameAndAddress,
                            TheEditorKeepsTheGroupAnUpdateWithoutOneDropsIt,
                            UpdateClearsTheRegisteredRoute, ClearingRoutesAndDeletingForgetThem,
                            LookUpsFindTheFirstMatch, AListIsAddedWholeOrNotAtAll,
                            TextsTheStationFileCannotHoldAreRefused, SavedSchedulesRoundTrip,
                            ScheduleNamesCompareWithoutCase, PlacesComeFromTheDataFolder);
