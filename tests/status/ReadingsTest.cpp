/*
 * Tests the reading tables built from controller status history, from energy reads and from stored
 * station readings, and how a table becomes CSV text and a file. The history and stored status
 * tables share six phase columns of voltage and current, while energy tables get one column per
 * meter. ColumnSeries pulls one column out as time and value pairs, skipping empty cells.
 * ReadingsCsv writes a BOM and a header, then each row's time twice (RFC 3339 with the zone
 * offset, and local) before the values. ScopedTimeZone pins TZ so those times are predictable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/CheckError.h"
#include "stations/StationReading.h"
#include "status/ReadingSeries.h"
#include "status/ReadingsCsv.h"
#include "status/Rtu6Status.h"
#include "support/ControllerFrames.h"
#include "support/CsvText.h"
#include "support/TempDir.h"

using testing_frames::Hex;

namespace {

using TValues = std::vector<std::optional<double>>;

// The process's time zone for the lifetime of the object.
class ScopedTimeZone {
public:
    // Keeps the caller's TZ if there was one, then sets the new zone; tzset makes the C library
    // reread TZ so later local-time conversions use it.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) Old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores the kept TZ or removes it when there was none, then calls tzset again so later
    // tests see the zone as it was.
    ~ScopedTimeZone() {
        if (Old_)
            setenv("TZ", Old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was unset at construction, which the destructor tells apart from a set value.
    std::optional<std::string> Old_;
};

// History read on 1 June 2026: 08:15 with phase C lost, a record whose stamp is no date, 08:00
// sent after 08:15, and 30 February, which does not exist.
const char* const kHistory =
    "06 01 08 15 78 7A 00 10 20 00"
    " A1 01 08 00 78 78 78 10 10 10"
    " 06 01 08 00 79 7B 7C 11 21 31"
    " 02 30 08 00 78 78 78 10 10 10";

// Expected current for one raw history byte; the test compares against it with exact equality, so
// the same arithmetic in the same order must reproduce the table's value.
double Amps(int byte) {
    return byte * 16 * 0.002327 / 2.1 / 5;
}

// Sets the status record's meters as a read would have left them: count and each meter's
// four bytes (00 00 00 00 when the meter gave no reading).
void SetMeters(TRtu6Status& status, const std::vector<const char*>& meters) {
    // Byte 398 holds the count, and meter k's four bytes start at 399 + 4k, so meter 0 is at 399
    // and meter 1 at 403.
    status.Data[398] = static_cast<std::uint8_t>(meters.size());
    for (size_t k = 0; k < meters.size(); ++k) {
        const TBytes bytes = Hex(meters[k]);
        std::copy(bytes.begin(), bytes.end(), status.Data.begin() + 399 + 4 * k);
    }
}

TEST(Readings, HistoryTableKeepsDatedRecordsInTimeOrderWithLostPhasesAsZero) {
    // The history stamps give only month, day, hour and minute, so the rows' year of 2026 comes
    // from this clock.
    TScopedManualClock clock(EncodeDateTime(2026, 6, 1, 12, 0, 0));
    TRtu6StatusList history;
    ASSERT_TRUE(history.LoadFromBytes(Hex(kHistory)));
    const TReadingTable table = HistoryTable(history);
    EXPECT_EQ(table.Columns, (std::vector<std::string>{"A相电压(V)", "B相电压(V)", "C相电压(V)",
                                                       "A相电流(A)", "B相电流(A)", "C相电流(A)"}));
    // Of the four records, the one stamped A1 and 30 February are dropped, and 08:00 is sorted
    // before 08:15 though it was sent later.
    ASSERT_EQ(table.Rows.size(), 2u) << "records that are no date have no place on the axis";
    EXPECT_EQ(table.Rows[0].Time, EncodeDateTime(2026, 6, 1, 8, 0, 0));
    // Each expected voltage is its byte plus 100: 0x79 is 121 and gives 221.
    EXPECT_EQ(table.Rows[0].Values, (TValues{221, 223, 224, Amps(0x11), Amps(0x21), Amps(0x31)}));
    EXPECT_EQ(table.Rows[1].Time, EncodeDateTime(2026, 6, 1, 8, 15, 0));
    // Phase C's voltage and current bytes are 00 and come out as 0, not as empty cells, so the
    // lost phase still plots.
    EXPECT_EQ(table.Rows[1].Values, (TValues{220, 222, 0, Amps(0x10), Amps(0x20), 0}));

    const TReadingSeries lostPhase = ColumnSeries(table, 2);
    ASSERT_EQ(lostPhase.size(), 2u);
    EXPECT_EQ(lostPhase[1].Time, table.Rows[1].Time);
    EXPECT_EQ(lostPhase[1].Value, 0);
    // Column 6 is past the last of the six columns, so the series is empty rather than an error.
    EXPECT_TRUE(ColumnSeries(table, 6).empty());
}

TEST(Readings, EnergyReadingsGrowPerReadAndLeaveGapsForMetersWithoutReading) {
    TEnergyReadings readings;
    TRtu6Status status;
    const TDateTime first = EncodeDateTime(2026, 12, 13, 8, 30, 0);
    SetMeters(status, {"45 67 89 33", "00 00 00 00"});
    // Meter 1's bytes give 5634.12; meter 2's four zero bytes give no reading, so its cell stays
    // empty.
    readings.Add("东门路灯#7", first, status);
    // The next read finds a third meter; the second still says nothing, the first gives a
    // reading that is no number.
    SetMeters(status, {"D3 33 33 33", "00 00 00 00", "34 33 33 33"});
    // One hour later, since TDateTime counts days. The third meter adds a column, and its bytes 34
    // 33 33 33 give 0.01.
    readings.Add("东门路灯#7", first + 1.0 / 24, status);
    // Nothing read at all: no row.
    SetMeters(status, {"00 00 00 00"});
    readings.Add("东门路灯#7", first + 2.0 / 24, status);
    // An empty meter list, with a count byte of 0, also adds no row.
    SetMeters(status, {});
    readings.Add("东门路灯#7", first + 3.0 / 24, status);

    const TReadingTable& table = readings.Table();
    EXPECT_EQ(table.Columns,
              (std::vector<std::string>{"电表1电能(kWh)", "电表2电能(kWh)", "电表3电能(kWh)"}));
    ASSERT_EQ(table.Rows.size(), 2u);
    EXPECT_EQ(table.Rows[0].Time, first);
    // Row 0 is padded with empty cells for meters 2 and 3, whose columns only appeared later.
    EXPECT_EQ(table.Rows[0].Values, (TValues{5634.12, std::nullopt, std::nullopt}));
    EXPECT_EQ(table.Rows[1].Values, (TValues{std::nullopt, std::nullopt, 0.01}));
    EXPECT_EQ(ColumnSeries(table, 0).size(), 1u);
    // Meter 2 keeps its column but never gave a value, so its series is empty.
    EXPECT_TRUE(ColumnSeries(table, 1).empty());

    // Another controller's meters are other meters.
    SetMeters(status, {"34 33 33 33"});
    // A reading under another controller name starts the table over: only the new column and row
    // remain.
    readings.Add("西门路灯#8", first + 4.0 / 24, status);
    ASSERT_EQ(readings.Table().Rows.size(), 1u);
    EXPECT_EQ(readings.Table().Columns, (std::vector<std::string>{"电表1电能(kWh)"}));
    EXPECT_EQ(readings.Table().Rows[0].Values, (TValues{0.01}));
}

// Builds a station 3 reading of the given kind and receive time, moving the name and value list
// in.
TStationReading Stored(TReadingKind kind, TDateTime received,
                       std::vector<std::pair<std::string, std::optional<double>>> values) {
    TStationReading reading;
    reading.Kind = kind;
    reading.Station = 3;
    reading.Received = received;
    reading.Values = std::move(values);
    return reading;
}

// The store's status readings by name: each phase value in its column whatever the order of
// the names, an empty value left empty, names of other values passed over, a reading without
// any phase value no row, the rows oldest first.
TEST(Readings, StoredStatusReadingsFillThePhaseColumnsByName) {
    const TDateTime at = EncodeDateTime(2026, 11, 20, 19, 0, 0);
    // The readings are passed out of time order; the table orders its rows by Received.
    const TReadingTable table = StoredStatusTable({
        Stored(TReadingKind::Status, at + 1.0 / 24,
               {{"C相电流(A)", 1.25},
                {"A相电压(V)", 221.4},
                {"B相电压(V)", std::nullopt},
                {"光照度(lx)", 12.0}}),
        Stored(TReadingKind::Status, at,
               {{"A相电压(V)", 219.9},
                {"B相电压(V)", 220.1},
                {"C相电压(V)", 0.0},
                {"A相电流(A)", 2.5},
                {"B相电流(A)", 2.25},
                {"C相电流(A)", 0.0}}),
        Stored(TReadingKind::Status, at + 2.0 / 24,
               {{"光照度(lx)", 3.0}, {"A相电压(V)", std::nullopt}}),
    });
    // The columns equal those HistoryTable gives for an empty list, so history and stored readings
    // line up.
    EXPECT_EQ(table.Columns, HistoryTable(TRtu6StatusList()).Columns);
    // One decimal for the three voltages and two for the three currents.
    EXPECT_EQ(table.Decimals, (std::vector<int>{1, 1, 1, 2, 2, 2}));
    ASSERT_EQ(table.Rows.size(), 2u);
    EXPECT_EQ(table.Rows[0].Time, at);
    EXPECT_EQ(table.Rows[0].Values, (TValues{219.9, 220.1, 0.0, 2.5, 2.25, 0.0}))
        << "a lost phase stays in as 0";
    EXPECT_EQ(table.Rows[1].Time, at + 1.0 / 24);
    // The second reading names no C voltage and no A or B current, and its B voltage is empty, so
    // those cells stay empty; its light level name is skipped. The third reading holds only an
    // empty A voltage and a light value, so it yields no row.
    EXPECT_EQ(table.Rows[1].Values,
              (TValues{221.4, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1.25}));
    EXPECT_TRUE(StoredStatusTable({}).Rows.empty());
}

// The meters are numbered by name up to the highest one given; a name that only looks like
// a meter's adds no column.
TEST(Readings, StoredEnergyReadingsHaveAColumnPerMeterUpToTheHighestNamed) {
    const TDateTime at = EncodeDateTime(2026, 11, 20, 19, 0, 0);
    // at + 1 is one day later; meter 4 only has an empty value, and meter 2 is never named.
    const TReadingTable table = StoredEnergyTable({
        Stored(TReadingKind::Energy, at + 1,
               {{"电表1电能(kWh)", 1300.5},
                {"电表3电能(kWh)", 80.25},
                {"电表4电能(kWh)", std::nullopt}}),
        Stored(TReadingKind::Energy, at, {{"电表1电能(kWh)", 1200.0}}),
        Stored(TReadingKind::Energy, at + 2, {{"电表1电能(kWh)", std::nullopt}}),
    });
    EXPECT_EQ(table.Columns,
              (std::vector<std::string>{"电表1电能(kWh)", "电表2电能(kWh)", "电表3电能(kWh)"}))
        << "a meter that never gave a value is no column";
    EXPECT_EQ(table.Decimals, (std::vector<int>{2, 2, 2}));
    ASSERT_EQ(table.Rows.size(), 2u);
    EXPECT_EQ(table.Rows[0].Time, at);
    EXPECT_EQ(table.Rows[0].Values, (TValues{1200.0, std::nullopt, std::nullopt}));
    EXPECT_EQ(table.Rows[1].Values, (TValues{1300.5, std::nullopt, 80.25}));

    // A meter number counts only from 1 to 255 with no leading zero, sign or trailing character,
    // and only with the kWh unit; any other name makes no column, and so no row.
    struct Case {
        const char* name;
        size_t columns;
    } cases[] = {{"电表12电能(kWh)", 12}, {"电表255电能(kWh)", 255}, {"电表256电能(kWh)", 0},
                 {"电表0电能(kWh)", 0},   {"电表02电能(kWh)", 0},    {"电表-2电能(kWh)", 0},
                 {"电表电能(kWh)", 0},    {"电表2x电能(kWh)", 0},    {"电表2电能(Wh)", 0},
                 {"A相电压(V)", 0}};
    for (const Case& c : cases) {
        const TReadingTable one =
            StoredEnergyTable({Stored(TReadingKind::Energy, at, {{c.name, 5.0}})});
        EXPECT_EQ(one.Columns.size(), c.columns) << c.name;
        EXPECT_EQ(one.Rows.size(), c.columns > 0 ? 1u : 0u) << c.name;
    }
}

TEST(Readings, TimeStampsCarryTheZonesOffsetAtThatMoment) {
    struct Case {
        const char* zone;
        TDateTime local;
        const char* expected;
    };
    // POSIX TZ strings give the offset with its sign reversed, so CST-8 is +08:00 and NST3:30 is
    // -03:30. The EST5EDT rule keeps daylight time from the second Sunday of March to the first
    // Sunday of November, so July is -04:00 and December -05:00.
    const Case cases[] = {
        {"CST-8", EncodeDateTime(2026, 12, 13, 8, 30, 0), "2026-12-13T08:30:00+08:00"},
        {"UTC0", EncodeDateTime(2026, 1, 2, 3, 4, 5), "2026-01-02T03:04:05+00:00"},
        {"IST-5:30", EncodeDateTime(2026, 7, 1, 0, 0, 0), "2026-07-01T00:00:00+05:30"},
        {"NST3:30", EncodeDateTime(2026, 2, 1, 23, 59, 59), "2026-02-01T23:59:59-03:30"},
        // Daylight saving: the offset of the moment itself, not of today.
        {"EST5EDT,M3.2.0,M11.1.0", EncodeDateTime(2026, 7, 1, 12, 0, 0),
         "2026-07-01T12:00:00-04:00"},
        {"EST5EDT,M3.2.0,M11.1.0", EncodeDateTime(2026, 12, 1, 12, 0, 0),
         "2026-12-01T12:00:00-05:00"},
        // A read late in a second stays in that second.
        {"CST-8", EncodeDateTime(2026, 12, 31, 23, 59, 59, 999), "2026-12-31T23:59:59+08:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.expected);
        // Made inside the loop so each case's destructor restores TZ before the next case.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(Rfc3339(c.local), c.expected);
    }
}

TEST(Readings, CsvHasBomUnitsQuotingBothTimesAndTheControllersResolution) {
    ScopedTimeZone zone("CST-8");
    TReadingTable table;
    table.AddColumn("A相电压(V)", kVoltDecimals);
    table.AddColumn("A相电流(A)", kAmpereDecimals);
    // The name holds a comma and quotes, so its header cell must be quoted with the quotes
    // doubled. Zero decimals turn 0.1 + 0.2 into 0 and 7.6 into 8.
    table.AddColumn("备注,\"甲\"", 0);
    table.AddColumn("电表1电能(kWh)", kEnergyDecimals);
    const TDateTime t = EncodeDateTime(2026, 12, 13, 8, 30, 0);
    // The rows are 1/96 of a day apart, which is 15 minutes.
    table.Rows = {{t, {220.0, 0.9042057142857143, 0.1 + 0.2, 234567.89}},
                  {t + 1.0 / 96, {219.96, -1e-9, std::nullopt, 1e5}},
                  {t + 2.0 / 96, {std::nullopt, 12.346, 7.6, 1e-7}}};
    const std::string csv = ReadingsCsv(table);
    // The text must start with kUtf8Bom, and the three BOM bytes are cut off before the text is
    // compared.
    ASSERT_EQ(csv.rfind(kUtf8Bom, 0), 0u);
    // 219.96 at one decimal rounds to 220.0, -1e-9 prints 0.00 with no minus sign, 12.346 prints
    // 12.35, and an empty value leaves its cell empty between the commas.
    EXPECT_EQ(csv.substr(3),
              "时间,本地时间,A相电压(V),A相电流(A),\"备注,\"\"甲\"\"\",电表1电能(kWh)\r\n"
              "2026-12-13T08:30:00+08:00,2026-12-13 08:30:00,220.0,0.90,0,234567.89\r\n"
              "2026-12-13T08:45:00+08:00,2026-12-13 08:45:00,220.0,0.00,,100000.00\r\n"
              "2026-12-13T09:00:00+08:00,2026-12-13 09:00:00,,12.35,8,0.00\r\n");
    // Parsing the text back gives the header and three rows, and the quoted name returns as
    // written.
    const CsvRows rows = ParseCsvText(csv.substr(3));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][4], "备注,\"甲\"");
}

// However large a value, its cell holds it whole (it reads back as itself, with the column's
// decimals): an empty cell would be a silent loss.
TEST(Readings, ANumberIsWrittenWholeWhateverItsSize) {
    // 1.7976931348623157e308 is the largest finite double, so in fixed notation its text runs past
    // 300 digits.
    const struct {
        double Value;
        int Decimals;
    } cases[] = {{1e62, 2}, {-1e300, 3}, {1.7976931348623157e308, 0}, {-2.5, 1}};
    for (const auto& c : cases) {
        const std::string text = FixedNumber(c.Value, c.Decimals);
        ASSERT_FALSE(text.empty()) << c.Value;
        // strtod of the text must give back exactly the same double, so no digit may be lost.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.Value) << text;
        // With no point the count of decimals is 0, which only the zero-decimals case allows.
        const std::size_t point = text.find('.');
        EXPECT_EQ(point == std::string::npos ? 0 : text.size() - point - 1,
                  static_cast<std::size_t>(c.Decimals))
            << text;
    }
}

TEST(Readings, SavingWritesTheFileOrSaysItCannot) {
    TempDir dir;
    TReadingTable table;
    table.AddColumn("A相电压(V)", kVoltDecimals);
    table.Rows = {{EncodeDateTime(2026, 12, 13, 8, 30, 0), {220.0}}};
    // The written file must match ReadingsCsv byte for byte, BOM included.
    SaveReadingsCsv(dir / "history.csv", table);
    EXPECT_EQ(dir.Read("history.csv"), ReadingsCsv(table));

    // The folder does not exist, so the file cannot be opened; SaveReadingsCsv must throw a
    // TCheckError whose message names the path.
    const std::string missing = dir / "no-such-folder/history.csv";
    try {
        SaveReadingsCsv(missing, table);
        ADD_FAILURE() << "a file that cannot be written is not a success";
    } catch (const TCheckError& e) {
        EXPECT_EQ(std::string(e.what()), "无法写入文件\"" + missing + "\".");
    }
}

}  // namespace
