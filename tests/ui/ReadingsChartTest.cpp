// The lines of a readings chart can be told apart in its legend, which shows only their colours.

#include <gtest/gtest.h>

#include <QLineSeries>
#include <QSet>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ReadingsChart.h"

namespace {

// One chart setup: its table's column names, which axis each column's line goes on, and the titles
// of those axes.
struct ChartCase {
    const char* Name;
    std::vector<std::string> Columns;
    // Maps a column index to an index into AxisTitles; the first case puts columns 0 to 2 on axis
    // 0 and 3 to 5 on axis 1.
    std::function<int(size_t)> AxisOf;
    QStringList AxisTitles;
};

TEST(ReadingsChartTest, EveryLineHasAColourOfItsOwn) {
    const ChartCase cases[] = {
        {"voltages and currents",
         {"A相电压(V)", "B相电压(V)", "C相电压(V)", "A相电流(A)", "B相电流(A)", "C相电流(A)"},
         [](size_t c) { return c < 3 ? 0 : 1; },
         {"电压(V)", "电流(A)"}},
        {"eight meters",
         {"电表1", "电表2", "电表3", "电表4", "电表5", "电表6", "电表7", "电表8"},
         [](size_t) { return 0; },
         {"电能(kWh)"}},
    };
    for (const ChartCase& c : cases) {
        TReadingsChart chart(nullptr, "chart", "chart", c.AxisTitles, c.AxisOf);
        TReadingTable table;
        table.Columns = c.Columns;
        // One row with 1.0 in every column, so each column gets a line whose colour can be read.
        table.Rows.push_back({46000.5, std::vector<std::optional<double>>(c.Columns.size(), 1.0)});
        chart.Show(table);
        QSet<QRgb> colours;
        for (QAbstractSeries* series : chart.chart()->series())
            colours.insert(static_cast<QLineSeries*>(series)->color().rgb());
        EXPECT_EQ(chart.chart()->series().size(), static_cast<qsizetype>(c.Columns.size()))
            << c.Name;
        // The set drops repeated colours, so six lines sharing one colour would leave five entries
        // and fail here.
        EXPECT_EQ(colours.size(), static_cast<qsizetype>(c.Columns.size())) << c.Name;
    }
}

}  // namespace
