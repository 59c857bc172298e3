// The loop status page's charts from the readings a shared database keeps, against a
// throw-away cluster: the date range and its button show only with a store that keeps
// readings, the charts hold exactly the selected station's readings of the chosen days, and
// the CSV export writes what they show.

#include <QChart>
#include <QDateEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <tuple>

#include "WindowFixture.h"
#include "app/SystemInit.h"
#include "pgstore/PgStore.h"
#include "status/ReadingsCsv.h"
#include "support/CsvText.h"
#include "support/PgCluster.h"
#include "support/StoredStations.h"
#include "ui/ReadDataPage.h"
#include "ui/ReadingsChart.h"
#include "ui/UiText.h"

namespace {

// Upper bound in milliseconds for each wait on the store's flush and on the charts refreshing
// after a read.
constexpr int kGenerousMs = 60000;
// Midnight of the fixed day the manual clock is set from; every reading is placed at an offset
// from it in days, so 0.5 is noon and 86399.0 / 86400 is the last second of a day.
const TDateTime kToday = EncodeDateTime(2026, 12, 13, 0, 0, 0);

using TValues = decltype(TStationReading::Values);

// Builds one reading of a station at a moment: energy readings get item 115, every other kind 113.
TStationReading Reading(TReadingKind kind, int station, TDateTime at, TValues values) {
    TStationReading r;
    r.Kind = kind;
    r.Station = station;
    r.Item = kind == TReadingKind::Energy ? 115 : 113;
    r.Received = at;
    r.Values = std::move(values);
    return r;
}

// Status values for one reading. The voltages rise by 1 from phase A to C, phase B's current is
// twice A's, and phase C's current has no value. For example, Phases(221, 2.25) gives 221, 222 and
// 223 V and 2.25 and 4.5 A. The history chart below is expected to have six lines, so the
// illuminance value is not charted.
TValues Phases(double volts, double amps) {
    return {{"A相电压(V)", volts}, {"B相电压(V)", volts + 1}, {"C相电压(V)", volts + 2},
            {"A相电流(A)", amps},  {"B相电流(A)", amps * 2},  {"C相电流(A)", std::nullopt},
            {"照度(lx)", 5.0}};
}

// The page on its own, on the program's shared objects with the store given: the window's
// other pages do not work on every store yet.
class StoredHistoryChartTest : public testing::Test {
protected:
    // Dir is declared before Folder, so the temporary folder exists before the program folder is
    // pointed at it.
    StoredHistoryChartTest() : Folder(Dir.Path()) {}
    // The page is dropped before DoneSystem because it was built on the shared objects that
    // InitSystem set up. DoneSystem runs only if Start got past InitSystem.
    ~StoredHistoryChartTest() override {
        Page.reset();
        if (Up) DoneSystem();
    }

    // A null store keeps the default file store. Otherwise the given store is installed before
    // InitSystem, so the system starts on it. Start is called once per test, before any Find.
    void Start(std::unique_ptr<TStationStore> store) {
        if (store) UseStationStore(std::move(store));
        InitSystem();
        Up = true;
        Page = std::make_unique<TReadDataPage>();
        Page->ResetForFirstShow();
        Page->show();
        Find<QTabWidget>("pcReadData")->setCurrentIndex(1);  // the charts
        ProcessPendingEvents();
    }
    template <class T>
    T* Find(const char* name) {
        // A missing widget fails the test with its name, but null is still returned.
        T* widget = Page->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QList<QLineSeries*> Lines(const char* chart) {
        // The series in the chart's own order; ExpectPoints pairs them with its columns by this
        // order.
        QList<QLineSeries*> lines;
        for (QAbstractSeries* s : Find<TReadingsChart>(chart)->chart()->series())
            lines.push_back(qobject_cast<QLineSeries*>(s));
        return lines;
    }
    QString Title(const char* chart) { return Find<TReadingsChart>(chart)->chart()->title(); }
    // Reads the days from the store and waits for the charts to show them.
    void ReadDays(TDateTime first, TDateTime last) {
        Find<QDateEdit>("dtpHistoryFrom")->setDate(ToQDateTime(first).date());
        Find<QDateEdit>("dtpHistoryTo")->setDate(ToQDateTime(last).date());
        auto* button = Find<QPushButton>("btnReadStoreHistory");
        // The "?" title marks the chart as not yet redrawn, so the wait below cannot pass on the
        // title of the previous read; the button must also be enabled again.
        Find<TReadingsChart>("chtHistory")->chart()->setTitle("?");
        button->click();
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return button->isEnabled() && Title("chtHistory") != "?"; }, kGenerousMs));
    }
    // The points of each line of the chart: moments and values.
    void ExpectPoints(const char* chart, const std::vector<TDateTime>& times,
                      const std::vector<std::vector<std::optional<double>>>& columns) {
        // columns[c][r] is line c's value at times[r]; a missing value adds no point. So line
        // "电表2" with {80.25, none} must hold exactly one point, at the first moment, and an
        // all-missing column means an empty line. X values are milliseconds since the epoch.
        const QList<QLineSeries*> lines = Lines(chart);
        ASSERT_EQ(static_cast<size_t>(lines.size()), columns.size()) << chart;
        for (size_t c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE(std::string(chart) + " " + lines[int(c)]->name().toStdString());
            std::vector<QPointF> want;
            for (size_t r = 0; r < times.size(); ++r)
                if (columns[c][r])
                    want.emplace_back(ToQDateTime(times[r]).toMSecsSinceEpoch(), *columns[c][r]);
            const QList<QPointF> got = lines[int(c)]->points();
            ASSERT_EQ(static_cast<size_t>(got.size()), want.size());
            for (size_t r = 0; r < want.size(); ++r) {
                // The store keeps moments to the millisecond.
                EXPECT_NEAR(got[int(r)].x(), want[r].x(), 1) << r;
                // Values are compared exactly, as the stored doubles are expected back unchanged.
                EXPECT_EQ(got[int(r)].y(), want[r].y()) << r;
            }
        }
    }

    TempDir Dir;
    TScopedProgramFolder Folder;
    RecordingDialogs Dialogs;
    // Set only once InitSystem has returned, so the destructor shuts down only a started system.
    bool Up = false;
    // Owned here rather than by a window; it is reset first on teardown.
    std::unique_ptr<TReadDataPage> Page;
};

}  // namespace

TEST_F(StoredHistoryChartTest, WithTheFilesTheRangeAndItsButtonAreHidden) {
    // With no store given, the program runs on its files, which keep no readings to choose a range
    // for; only the range widgets hide, and the export button stays.
    ASSERT_NO_FATAL_FAILURE(Start(nullptr));
    ASSERT_NE(LocalStore(), nullptr);
    for (const char* name : {"dtpHistoryFrom", "dtpHistoryTo", "btnReadStoreHistory"})
        EXPECT_FALSE(Find<QWidget>(name)->isVisibleTo(Page.get())) << name;
    EXPECT_TRUE(Find<QWidget>("btnExportHistoryCsv")->isVisibleTo(Page.get()));
    EXPECT_EQ(Title("chtHistory"), "历史电压电流");
    EXPECT_EQ(Title("chtEnergy"), "本次读取的电表电能");
}

TEST_F(StoredHistoryChartTest, TheChartsHoldTheSelectedStationsReadingsOfTheChosenDays) {
    // Noon of kToday, so the default range runs from 30 days before kToday to kToday.
    TScopedManualClock clock(kToday + 0.5);
    const std::string connInfo = PgCluster::Shared().MigratedDatabase();
    // The test keeps a reference to fill the store before Start takes ownership; moving the
    // unique_ptr leaves the object where it is, so the reference stays valid.
    auto owned = std::make_unique<TIDataPg>(connInfo, Dir.Path());
    TIDataPg& store = *owned;
    ASSERT_TRUE(store.KeepsHistory());
    const int east = store.AddStation(Station("东门", 2, "13800000001", 1));
    const int west = store.AddStation(Station("西门", 2, "13800000002", 1));
    // The test relies on a fresh database giving the first station id 1.
    ASSERT_EQ(east, 1);
    // East's status a month apart: before the last 30 days, on their first moment, within
    // them, today, and tomorrow; West's within them.
    const TDateTime outBefore = kToday - 31 + (86399.0 / 86400), firstMoment = kToday - 30,
                    within = kToday - 12 + 0.8, today = kToday + 0.25, tomorrow = kToday + 1;
    // Recorded today-first, yet the expected points are in time order. outBefore is the last
    // second of the day before the range and tomorrow is after it, so neither may appear.
    for (const auto& [at, volts, amps] :
         std::vector<std::tuple<TDateTime, double, double>>{{today, 223.5, 2.75},
                                                            {outBefore, 200, 2},
                                                            {firstMoment, 219.5, 2.5},
                                                            {within, 221, 2.25},
                                                            {tomorrow, 1, 1}})
        store.RecordReading(Reading(TReadingKind::Status, east, at, Phases(volts, amps)));
    // West's one reading, 0.01 day (14.4 minutes) after East's within.
    store.RecordReading(Reading(TReadingKind::Status, west, within + 0.01, Phases(100, 9)));
    // Forty-five days back lies outside the default 30-day range, so this energy reading must not
    // be charted.
    store.RecordReading(
        Reading(TReadingKind::Energy, east, kToday - 45, {{"电表1电能(kWh)", 1000.0}}));
    store.RecordReading(Reading(TReadingKind::Energy, east, kToday - 20,
                                {{"电表1电能(kWh)", 1200.5}, {"电表2电能(kWh)", 80.25}}));
    store.RecordReading(Reading(TReadingKind::Energy, east, kToday - 2,
                                {{"电表1电能(kWh)", 1300.75}, {"电表2电能(kWh)", std::nullopt}}));
    // Waits up to kGenerousMs for the recorded readings to be written before the page reads them.
    ASSERT_TRUE(store.FlushReadings(kGenerousMs));
    ASSERT_NO_FATAL_FAILURE(Start(std::move(owned)));
    ASSERT_TRUE(SelectStoredStation(east));

    // The last 30 days unless chosen otherwise.
    for (const char* name : {"dtpHistoryFrom", "dtpHistoryTo", "btnReadStoreHistory"})
        EXPECT_TRUE(Find<QWidget>(name)->isVisibleTo(Page.get())) << name;
    // The default range is 30 days back from the clock's day, both ends whole days.
    EXPECT_EQ(Find<QDateEdit>("dtpHistoryFrom")->date(), QDate(2026, 11, 13));
    EXPECT_EQ(Find<QDateEdit>("dtpHistoryTo")->date(), QDate(2026, 12, 13));
    Find<QPushButton>("btnReadStoreHistory")->click();
    // The read ends when the default title is replaced by one naming the station and range.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return Title("chtHistory") != "历史电压电流"; }, kGenerousMs));
    EXPECT_EQ(Title("chtHistory"), "数据库中的历史电压电流: 东门, 2026-11-13 至 2026-12-13");
    EXPECT_EQ(Title("chtEnergy"), "数据库中的电表电能: 东门, 2026-11-13 至 2026-12-13");
    // Columns are phase A, B and C voltage, then A, B and C current. C current has no values, so
    // its line is empty.
    ExpectPoints("chtHistory", {firstMoment, within, today},
                 {{219.5, 221, 223.5},
                  {220.5, 222, 224.5},
                  {221.5, 223, 225.5},
                  {2.5, 2.25, 2.75},
                  {5, 4.5, 5.5},
                  {std::nullopt, std::nullopt, std::nullopt}});
    // Meter 2's missing value at kToday - 2 leaves it a single point.
    ExpectPoints("chtEnergy", {kToday - 20, kToday - 2},
                 {{1200.5, 1300.75}, {80.25, std::nullopt}});

    // The export writes what the charts show.
    Dialogs.SaveFileAnswer = Dir / "energy.csv";
    Find<QPushButton>("btnExportEnergyCsv")->click();
    // Skips the file's first three bytes, which are not part of the CSV rows.
    const CsvRows energy = ParseCsvText(Dir.Read("energy.csv").substr(3));
    // A header row plus the two readings in range.
    ASSERT_EQ(energy.size(), 3u);
    EXPECT_EQ(energy[0], (std::vector<std::string>{kTimeColumn, kLocalTimeColumn, "电表1电能(kWh)",
                                                   "电表2电能(kWh)"}));
    // The second column is the local time; the first is the RFC 3339 moment, as in energy[2].
    EXPECT_EQ(energy[1][1], "2026-11-23 00:00:00");
    // A missing value is written as an empty cell.
    EXPECT_EQ(energy[2], (std::vector<std::string>{Rfc3339(kToday - 2), "2026-12-11 00:00:00",
                                                   "1300.75", ""}));
    Dialogs.SaveFileAnswer = Dir / "history.csv";
    Find<QPushButton>("btnExportHistoryCsv")->click();
    const CsvRows history = ParseCsvText(Dir.Read("history.csv").substr(3));
    // A header plus the three status readings in range; history[3][2] is today's phase A voltage.
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[1][1], "2026-11-13 00:00:00");
    EXPECT_EQ(history[3][2], "223.5");

    // Other days: the reading before the month alone, and no meter read then.
    ASSERT_NO_FATAL_FAILURE(ReadDays(kToday - 40, kToday - 31));
    EXPECT_EQ(Title("chtHistory"), "数据库中的历史电压电流: 东门, 2026-11-03 至 2026-11-12");
    ExpectPoints("chtHistory", {outBefore}, {{200}, {201}, {202}, {2}, {4}, {std::nullopt}});
    ExpectPoints("chtEnergy", {}, {});
    Dialogs.Messages.clear();
    // An empty chart gives a message instead of a file.
    Find<QPushButton>("btnExportEnergyCsv")->click();
    EXPECT_EQ(Dialogs.Messages, (std::vector<std::string>{"没有可以导出的数据."}));

    // Another station's readings are its own.
    ASSERT_TRUE(SelectStoredStation(west));
    ASSERT_NO_FATAL_FAILURE(ReadDays(kToday - 30, kToday));
    // Only West's reading is shown, though East's lie in the same range.
    ExpectPoints("chtHistory", {within + 0.01}, {{100}, {101}, {102}, {9}, {18}, {std::nullopt}});

    // A range that ends before it begins is not read.
    Dialogs.Messages.clear();
    Find<QDateEdit>("dtpHistoryFrom")->setDate(QDate(2026, 12, 2));
    Find<QDateEdit>("dtpHistoryTo")->setDate(QDate(2026, 12, 1));
    Find<QPushButton>("btnReadStoreHistory")->click();
    EXPECT_EQ(Dialogs.Messages, (std::vector<std::string>{"开始日期不能晚于结束日期."}));
    // The refused read leaves the button enabled for another try.
    EXPECT_TRUE(Find<QPushButton>("btnReadStoreHistory")->isEnabled());
}
