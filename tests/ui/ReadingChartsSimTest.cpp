// The loop status page's charts against the simulated controller: the history chart holds the
// records the reply decoded to, the energy chart grows by a point per meter with every meter
// read, and both export as CSV files that read back to the same numbers.

#include <QChart>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>

#include "SimWindowFixture.h"
#include "status/ReadingsCsv.h"
#include "status/Rtu6Status.h"
#include "support/CsvText.h"
#include "ui/ReadingsChart.h"
#include "ui/UiText.h"

namespace {

constexpr int kAddress = 7;
constexpr int kReplyLimitMs = 60000;
constexpr int kRecords = 12;

// Two meters; the start time lies ahead, so the meters stay at their bases.
const char* const kSimState = R"({
  "lastStartTime": "2030-01-02 03:04:05", "wattMetersInUse": 2, "meterBase": [1234.56, 789.01]
})";

class ReadingChartsSimTest : public SimWindowFixture {
protected:
    void StartOnCableWithState() {
        Dir.Write("sim-state.json", kSimState);
        SimOptions = {"--state", Dir / "sim-state.json"};
        ASSERT_NO_FATAL_FAILURE(StartOnCable(kAddress));
    }
    QList<QLineSeries*> Lines(const char* chart) {
        QList<QLineSeries*> lines;
        for (QAbstractSeries* s : Find<TReadingsChart>(chart)->chart()->series())
            lines.push_back(qobject_cast<QLineSeries*>(s));
        return lines;
    }
    QStringList Names(const char* chart) {
        QStringList names;
        for (QLineSeries* line : Lines(chart)) names.push_back(line->name());
        return names;
    }
    bool WaitForPoints(const char* chart, int lines, int points) {
        return ProcessEventsUntil(
            [&] {
                const QList<QLineSeries*> shown = Lines(chart);
                return shown.size() == lines &&
                       std::all_of(shown.begin(), shown.end(),
                                   [&](QLineSeries* line) { return line->count() == points; });
            },
            kReplyLimitMs);
    }
    // The file the export wrote, without its byte-order mark, as rows of fields.
    CsvRows Export(const char* button, const std::string& name) {
        Dialogs.SaveFileAnswer = Dir / name;
        Find<QPushButton>(button)->click();
        const std::string csv = Dir.Read(name);
        EXPECT_EQ(csv.rfind(kUtf8Bom, 0), 0u) << "spreadsheets read UTF-8 only with the mark";
        return ParseCsvText(csv.substr(std::min<size_t>(csv.size(), 3)));
    }
    // Each line's points against the file's rows: the same moments, in both time columns, and
    // the same numbers to the controller's resolution (volts 0.1, amperes and kWh 0.01).
    void ExpectFileHoldsChart(const CsvRows& rows, const char* chart) {
        const QList<QLineSeries*> lines = Lines(chart);
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(rows.size(), static_cast<size_t>(lines[0]->count()) + 1);
        ASSERT_EQ(rows[0].size(), static_cast<size_t>(lines.size()) + 2);
        EXPECT_EQ(rows[0][0], kTimeColumn);
        EXPECT_EQ(rows[0][1], kLocalTimeColumn);
        for (int c = 0; c < lines.size(); ++c) {
            EXPECT_EQ(Q(rows[0][c + 2]), lines[c]->name());
            const bool volts = lines[c]->name().endsWith("(V)");
            const std::string::size_type decimals = volts ? 1 : 2;
            for (int r = 0; r < lines[c]->count(); ++r) {
                const std::vector<std::string>& row = rows[r + 1];
                SCOPED_TRACE(row[0]);
                const QDateTime time = QDateTime::fromString(Q(row[0]), Qt::ISODate);
                ASSERT_TRUE(time.isValid());
                EXPECT_EQ(time.toMSecsSinceEpoch() / 1000,
                          static_cast<qint64>(lines[c]->at(r).x()) / 1000);
                EXPECT_EQ(row[1], time.toLocalTime().toString("yyyy-MM-dd HH:mm:ss").toStdString());
                const std::string& value = row[c + 2];
                EXPECT_EQ(value.size() - value.find('.') - 1, decimals) << value;
                EXPECT_NEAR(std::stod(value), lines[c]->at(r).y(), volts ? 0.05 : 0.005);
            }
        }
    }
};

TEST_F(ReadingChartsSimTest, HistoryAndMeterChartsHoldTheReadingsAndExportThem) {
    ASSERT_NO_FATAL_FAILURE(StartOnCableWithState());
    Find<QTabWidget>("pcMain")->setCurrentWidget(Find<QWidget>("tsReadData"));
    Find<QTabWidget>("pcReadData")->setCurrentIndex(1);
    // Nothing read yet: nothing to export, and no file dialog is asked.
    Find<QPushButton>("btnExportHistoryCsv")->click();
    EXPECT_EQ(LastMessage(), "没有可以导出的数据.");
    EXPECT_TRUE(Dialogs.Questions.empty());

    // Two days ago from 18:15 to 21:00, when the lamps are on and the phases carry current.
    const QDateTime cutOff = QDateTime::currentDateTime().addDays(-2);
    Find<QDateEdit>("dtpStatusListDate")->setDate(cutOff.date());
    Find<QTimeEdit>("dtpStatusListTime")->setTime(QTime(21, 7));
    Find<QLineEdit>("edtStatusListCount")->setText(QString::number(kRecords));
    Find<QPushButton>("btnReceiveStatusList")->click();
    ASSERT_TRUE(WaitForPoints("chtHistory", 6, kRecords))
        << Names("chtHistory").join(",").toStdString();
    EXPECT_EQ(Names("chtHistory"), (QStringList{"A相电压(V)", "B相电压(V)", "C相电压(V)",
                                                "A相电流(A)", "B相电流(A)", "C相电流(A)"}));

    // Each point is the decoded record, and at the moment the page's text gives it.
    const TRtu6StatusList& history = CurrentStatus().History;
    ASSERT_EQ(history.Count(), kRecords);
    const QStringList shown = Find<QPlainTextEdit>("memStatusList")->toPlainText().split('\n');
    ASSERT_EQ(shown.size(), kRecords);
    const QList<QLineSeries*> lines = Lines("chtHistory");
    for (int i = 1; i <= kRecords; ++i) {
        SCOPED_TRACE(i);
        const THistoryRecord record = history.Get(i);
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(lines[0]->at(i - 1).x()));
        EXPECT_TRUE(shown[i - 1].startsWith(at.toString("yyyy-MM-dd hh:mm") + "  Av: "))
            << shown[i - 1].toStdString();
        for (int phase = 0; phase < 3; ++phase) {
            EXPECT_EQ(lines[phase]->at(i - 1).y(), record.Voltage[size_t(phase)]);
            EXPECT_EQ(lines[3 + phase]->at(i - 1).y(), record.Current[size_t(phase)]);
            EXPECT_EQ(lines[3 + phase]->at(i - 1).x(), lines[0]->at(i - 1).x());
        }
    }
    EXPECT_GT(lines[0]->at(0).y(), 200) << "the simulator's phases stand near 220 V";
    EXPECT_GT(lines[3]->at(kRecords - 1).y(), 0) << "lamps burn at nine in the evening";
    ExpectFileHoldsChart(Export("btnExportHistoryCsv", "history.csv"), "chtHistory");

    // Every meter read adds one point per meter.
    Find<QPushButton>("btnReceiveWattHour")->click();
    ASSERT_TRUE(WaitForPoints("chtEnergy", 2, 1));
    Find<QPushButton>("btnReceiveWattHour")->click();
    ASSERT_TRUE(WaitForPoints("chtEnergy", 2, 2));
    const QList<QLineSeries*> meters = Lines("chtEnergy");
    EXPECT_EQ(Names("chtEnergy"), (QStringList{"电表1电能(kWh)", "电表2电能(kWh)"}));
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(meters[0]->at(read).y(), 1234.56);
        EXPECT_EQ(meters[1]->at(read).y(), 789.01);
    }
    EXPECT_LE(meters[0]->at(0).x(), meters[0]->at(1).x());
    ExpectFileHoldsChart(Export("btnExportEnergyCsv", "energy.csv"), "chtEnergy");
    SavePagePicture("tsReadData", "history-chart.png");

    // A file that cannot be written is said so, not passed over.
    Dialogs.Messages.clear();
    const std::string nowhere = Dir / "no-such-folder/energy.csv";
    Dialogs.SaveFileAnswer = nowhere;
    Find<QPushButton>("btnExportEnergyCsv")->click();
    EXPECT_EQ(LastMessage(), "无法写入文件\"" + nowhere + "\".");
    // A cancelled file dialog writes nothing and says nothing.
    Dialogs.Messages.clear();
    Dialogs.SaveFileAnswer.reset();
    Find<QPushButton>("btnExportEnergyCsv")->click();
    EXPECT_TRUE(Dialogs.Messages.empty()) << LastMessage();
}

}  // namespace
