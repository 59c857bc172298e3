// The session hands each decoded reading reply to the program's store, when the store keeps
// history: what the reading holds, which replies give one, and that the INI store writes none.

#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "session/Rtu6Class.h"
#include "session/StationSession.h"
#include "stations/Station6Class.h"
#include "stations/udiTest.h"
#include "support/ControllerFrames.h"
#include "support/TempDir.h"

using testing_frames::ControllerReply;
using testing_frames::Hex;

namespace {

// The manual clock is pinned to this moment, so each handed reading's Received time must equal it
// rather than the frame's own stamp, and the INI test asks for history up to one day past it.
const TDateTime kNow = EncodeDateTime(2025, 3, 5, 10, 0, 0);

// The INI store, but keeping what it is handed.
class HistoryStore : public TIDataTest {
public:
    using TIDataTest::TIDataTest;
    // Returning true is what makes the session hand readings to the store; the plain INI store
    // returns false, as the last test checks.
    bool KeepsHistory() const override { return true; }
    // Readings are appended in memory instead of being written, so tests can count them and
    // inspect them one by one.
    void RecordReading(const TStationReading& reading) override { Readings.push_back(reading); }
    // Tests clear this between steps so that each size check of 1 counts only the reply just
    // parsed.
    std::vector<TStationReading> Readings;
};

// Swaps the process-wide store for the given one and puts the previous one back on destruction.
// Declared after the store it points to, so it is destroyed first and the global never points at a
// destroyed store.
class ScopedGlobalStore {
public:
    explicit ScopedGlobalStore(TIData* store) : Previous_(GlobalStore()) { SetGlobalStore(store); }
    ~ScopedGlobalStore() { SetGlobalStore(Previous_); }

private:
    TIData* Previous_;
};

// Collects the entry names of one folder, "." and ".." included. A folder that cannot be opened
// gives an empty set, so two before-and-after sets compare equal when nothing was created.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Each block starts with a blank so it can be appended straight after a header such as "03 18"
// inside one Hex text.
const std::string kMeter2007 =
    " FE FE FE FE 68 11 22 33 44 55 66 68 91 08 33 33 34 33 BC 9A 78 56 BF 16";
// A meter block that the energy case expects to decode as no reading, std::nullopt, rather than as
// zero.
const std::string kNoMeter =
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
// Input and output words, door, light, no single lamps, three voltage channels.
const TBytes kLoops = Hex("01 05 80 03 01 02 34 00 03 0C 00 0C 10 0B FF");

// Each test gets a fresh folder, clock, recording store and session. The station's id, link and
// device id are set in the constructor body, which runs after every member, the session included,
// is built.
class ReadingHandOff : public testing::Test {
protected:
    ReadingHandOff() {
        Station_.SetStationId(12);
        Station_.SetLinkKind(kLinkGprs);
        Station_.SetDeviceId("13800000012");
    }

    // Dereferences the session's first controller without a check, so the session must have one.
    TRtu6& Session() { return *StationSession_.Rtu(1); }
    // Adds a time stamp only when the session's controller expects one, so the frame always
    // matches the link; every reply is a single packet, 1 of 1.
    bool Parse(int item, const TBytes& data) {
        const TBytes stamp =
            Session().HasTimeStamp() ? testing_frames::BcdStamp(2025, 3, 5, 9, 59, 58) : TBytes();
        return Session().ParseReply(
            ControllerReply(Session().AddressBytes(), Frame::kReadKind, item, stamp, 1, 1, data));
    }
    // The values of the one reading handed, by name.
    std::map<std::string, std::optional<double>> Values() const {
        // Every caller expects exactly one handed reading; if there is none, the map comes back
        // empty after this check has already failed.
        EXPECT_EQ(Store_.Readings.size(), 1u);
        std::map<std::string, std::optional<double>> byName;
        if (!Store_.Readings.empty())
            for (const auto& [name, value] : Store_.Readings[0].Values) byName[name] = value;
        return byName;
    }

    // Member order matters: the folder exists before the program folder and store use it, and the
    // store exists before Global_ installs it.
    TempDir Folder_;
    TScopedProgramFolder Program_{Folder_.Path()};
    TScopedManualClock Clock_{kNow};
    HistoryStore Store_{Folder_.Path()};
    ScopedGlobalStore Global_{&Store_};
    TStation6Test Station_;
    TStationSession StationSession_{Station_};
};

}  // namespace

// One status reply checked field by field, then the same reply under two other link setups to show
// where the terminal id comes from.
TEST_F(ReadingHandOff, AStatusReplyIsHandedWithItsStationTerminalTimeAndValues) {
    ASSERT_TRUE(Parse(Item::LoopStatus, kLoops));
    ASSERT_EQ(Store_.Readings.size(), 1u);
    const TStationReading& r = Store_.Readings[0];
    EXPECT_EQ(r.Kind, TReadingKind::Status);
    EXPECT_EQ(r.Station, 12);
    EXPECT_EQ(r.DeviceId, "13800000012");
    EXPECT_EQ(r.Item, Item::LoopStatus);
    // Received comes from the manual clock, not from the frame's stamp, which is two seconds
    // earlier.
    EXPECT_EQ(r.Received, kNow);
    // Data is the payload exactly as sent, alongside the decoded values.
    EXPECT_EQ(r.Data, kLoops);
    const auto values = Values();
    EXPECT_EQ(values.at("输入状态"), 0x0105);
    EXPECT_EQ(values.at("输出状态"), 0x8003);
    EXPECT_EQ(values.at("柜门打开"), 1);
    EXPECT_TRUE(values.count("照度(lx)"));
    EXPECT_TRUE(values.count("A相电压(V)") && values.count("C相电流(A)"));

    // A fleet lane's station knows its terminal by the stored phone number alone.
    Store_.Readings.clear();
    // With no device id set, the phone number is used as the terminal id.
    Station_.SetDeviceId("");
    Station_.SetPhoneNumber("13800000099");
    ASSERT_TRUE(Parse(Item::LoopStatus, kLoops));
    ASSERT_EQ(Store_.Readings.size(), 1u);
    EXPECT_EQ(Store_.Readings[0].DeviceId, "13800000099");

    // A cable station has no terminal.
    Store_.Readings.clear();
    // On a radio link the terminal id stays empty even though a phone number is still set; a timer
    // report also gives a Status reading.
    Station_.SetLinkKind(kLinkRadio);
    ASSERT_TRUE(Parse(Item::TimerReport, kLoops));
    ASSERT_EQ(Store_.Readings.size(), 1u);
    EXPECT_EQ(Store_.Readings[0].Kind, TReadingKind::Status);
    EXPECT_EQ(Store_.Readings[0].DeviceId, "");
}

// Each case is parsed on its own with the store cleared first. Only the listed values are checked,
// not the full set.
TEST_F(ReadingHandOff, EachReadingItemGivesItsKindAndValues) {
    struct TCase {
        const char* Name;
        int Item;
        TBytes Data;
        TReadingKind Kind;
        // std::nullopt marks a value that must be present by name but hold no reading.
        std::vector<std::pair<std::string, std::optional<double>>> Some;  // among the values
    };
    const std::vector<TCase> cases = {
        {"EnergyWithAMeterWithoutReading",
         Item::Energy,
         Hex("03 18" + kMeter2007 + kNoMeter + kMeter2007),
         TReadingKind::Energy,
         {{"电表1电能(kWh)", 234567.89},
          {"电表2电能(kWh)", std::nullopt},
          {"电表3电能(kWh)", 234567.89}}},
        // An alarm report of three alarms: kept with the loop status, the payload as sent.
        {"Alarms",
         Item::Alarms,
         Hex("00 12 31 22 15 05 03 01 10 00 00 01 01 06 30 40"),
         TReadingKind::Status,
         {{"报警条数", 3}}},
        {"SingleLamps",
         Item::LcuStatus,
         Hex("02 05 11 07 22"),
         TReadingKind::Lamps,
         {{"单灯5状态", 0x11}, {"单灯7状态", 0x22}}},
        {"PlanCheckCodes",
         Item::RtuTime,
         Hex("20 14 03 05 18 30 05 03 02 02 41 0C 1A 2B 00 00 00 05 FF 01 06 00 10 12 AB CD "
             "01 02 03 04 05 06 07 FB 0A"),
         TReadingKind::PlanCodes,
         {{"普通方案长度", 12},
          {"普通方案校验码", 0x1A2B},
          {"节日方案校验码", 0xFF01},
          {"临时开关灯设置表校验码", 0xABCD},
          {"当前方案", 1}}},
        {"WorkTable",
         Item::WorkTable,
         Hex("01 01 99 05 00 01 00"),
         TReadingKind::PlanCodes,
         {{"时间点数", 1}}},
        // The controller's clock is 90 s behind the PC's.
        {"ClockSkew",
         Item::RtuClock,
         Hex("20 25 03 05 09 58 30 03"),
         TReadingKind::ClockSkew,
         {{"时钟偏差(s)", -90}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Store_.Readings.clear();
        ASSERT_TRUE(Parse(c.Item, c.Data));
        ASSERT_EQ(Store_.Readings.size(), 1u);
        EXPECT_EQ(Store_.Readings[0].Kind, c.Kind);
        EXPECT_EQ(Store_.Readings[0].Item, c.Item);
        EXPECT_EQ(Store_.Readings[0].Data, c.Data);
        const auto values = Values();
        for (const auto& [name, value] : c.Some) {
            ASSERT_TRUE(values.count(name)) << name;
            // Both sides hold a number: compared within 1e-6. Otherwise exact equality, so a
            // missing reading must match std::nullopt exactly.
            if (value && values.at(name))
                EXPECT_NEAR(*values.at(name), *value, 1e-6) << name;
            else
                EXPECT_EQ(values.at(name), value) << name;
        }
    }
}

// Short or invalid replies are refused and hand nothing. An accepted perform-mode reply hands
// nothing either, since it is not a reading item.
TEST_F(ReadingHandOff, RefusedRepliesAndOtherItemsGiveNone) {
    EXPECT_FALSE(Parse(Item::LoopStatus, Hex("01 05 80")));
    EXPECT_FALSE(Parse(Item::Energy, Hex("02 14 FE FE")));
    // Week byte 08 makes the clock reply invalid.
    EXPECT_FALSE(Parse(Item::RtuClock, Hex("20 25 03 05 09 58 30 08")));
    EXPECT_TRUE(Parse(Item::PerformMode, Hex("02")));
    EXPECT_TRUE(Store_.Readings.empty());
}

// The plain INI store reports no history, so parsing an accepted status reply must neither create
// a file nor leave any history to read back.
TEST(ReadingHandOffIni, TheIniStoreKeepsNoneAndWritesNoFile) {
    TempDir folder;
    TScopedProgramFolder program{folder.Path()};
    TScopedManualClock clock{kNow};
    TIDataTest store(folder.Path());
    ScopedGlobalStore global(&store);
    EXPECT_FALSE(store.KeepsHistory());
    TStation6Test station;
    station.SetStationId(3);
    TStationSession session(station);
    // The folder is listed before parsing, so only files created by the parse would change the
    // set.
    const std::set<std::string> before = FilesIn(folder.Path());
    TRtu6& rtu = *session.Rtu(1);
    ASSERT_TRUE(rtu.ParseReply(ControllerReply(rtu.AddressBytes(), Frame::kReadKind,
                                               Item::LoopStatus, TBytes(), 1, 1, kLoops)));
    EXPECT_EQ(FilesIn(folder.Path()), before);
    // The range runs from 0 to one day past the clock, so it covers the reply's moment.
    EXPECT_TRUE(store.ReadHistory(3, TReadingKind::Status, 0, kNow + 1).empty());
}
