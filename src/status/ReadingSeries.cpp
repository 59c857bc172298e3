/*
 * Builds tables of timed readings, one column per quantity and an optional value per cell, from
 * controller history records, stored readings or live meter reports, and draws one column out as a
 * series. Phase tables hold the three voltages, then the three currents; energy tables hold one
 * column per meter. Stored values are matched to columns by name, so a value stored under any
 * other name is dropped. Rows are kept in time order so they draw as a line.
 */
#include "status/ReadingSeries.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "stations/StationReading.h"
#include "status/Rtu6Status.h"
#include "status/StatusHistory.h"

namespace {

// Phase 1 gives "A相", 2 gives "B相" and 3 gives "C相".
std::string PhaseName(int phase) {
    return std::string(1, static_cast<char>('A' + phase - 1)) + "相";
}

void SortByTime(TReadingTable& table) {
    // Stable sort, so rows with equal times keep their order of arrival.
    std::stable_sort(table.Rows.begin(), table.Rows.end(),
                     [](const TReadingRow& a, const TReadingRow& b) { return a.Time < b.Time; });
}

// The voltages of phases A, B, C, then their currents, without rows.
TReadingTable PhaseTable() {
    TReadingTable table;
    for (int phase = 1; phase <= kPhases; ++phase)
        table.AddColumn(VoltageColumn(phase), kVoltDecimals);
    for (int phase = 1; phase <= kPhases; ++phase)
        table.AddColumn(CurrentColumn(phase), kAmpereDecimals);
    return table;
}

// The table's columns of the stored readings, by name.
void FillFromReadings(TReadingTable& table, const std::vector<TStationReading>& readings) {
    // Maps each column name to its index. Empty values and names that are not columns are dropped,
    // and a reading left with no value adds no row.
    std::map<std::string, size_t> columns;
    for (size_t c = 0; c < table.Columns.size(); ++c) columns.emplace(table.Columns[c], c);
    for (const TStationReading& reading : readings) {
        TReadingRow row{reading.Received, std::vector<std::optional<double>>(columns.size())};
        bool any = false;
        for (const auto& [name, value] : reading.Values) {
            const auto column = columns.find(name);
            if (column == columns.end() || !value) continue;
            row.Values[column->second] = value;
            any = true;
        }
        if (any) table.Rows.push_back(std::move(row));
    }
    SortByTime(table);
}

// The meter a column name of MeterColumn's names; 0 for another name. A status record counts
// its meters in one byte.
int MeterOfColumn(const std::string& name) {
    static const std::string head = "电表", tail = "电能(kWh)";
    // The middle must be a decimal 1..255 and must rebuild to the same name, so "电表01电能(kWh)"
    // gives 0 because it rebuilds as "电表1电能(kWh)".
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
        !name.ends_with(tail))
        return 0;
    const char* first = name.data() + head.size();
    const char* last = name.data() + name.size() - tail.size();
    int meter = 0;
    const auto [end, error] = std::from_chars(first, last, meter);
    return error == std::errc() && end == last && meter >= 1 && meter <= 255 &&
                   name == MeterColumn(meter)
               ? meter
               : 0;
}

}  // namespace

std::string VoltageColumn(int phase) {
    return PhaseName(phase) + "电压(V)";
}

std::string CurrentColumn(int phase) {
    return PhaseName(phase) + "电流(A)";
}

std::string MeterColumn(int meter) {
    return "电表" + std::to_string(meter) + "电能(kWh)";
}

void TReadingTable::AddColumn(const std::string& name, int decimals) {
    Columns.push_back(name);
    // Any earlier column still without an entry gets 2 decimals, so Decimals stays as long as
    // Columns.
    Decimals.resize(Columns.size() - 1, 2);
    Decimals.push_back(decimals);
}

TReadingSeries ColumnSeries(const TReadingTable& table, size_t column) {
    TReadingSeries series;
    // Rows without a value in the column are skipped, so the series can be shorter than the table.
    for (const TReadingRow& row : table.Rows)
        if (column < row.Values.size() && row.Values[column])
            series.push_back({row.Time, *row.Values[column]});
    return series;
}

TReadingTable HistoryTable(const TRtu6StatusList& history) {
    TReadingTable table = PhaseTable();
    for (int i = 1; i <= history.Count(); ++i) {
        const THistoryRecord record = history.Get(i);
        if (record.Time == 0) continue;
        TReadingRow row{record.Time, {}};
        // Voltages go before currents, in the column order PhaseTable set.
        row.Values.assign(record.Voltage.begin(), record.Voltage.end());
        row.Values.insert(row.Values.end(), record.Current.begin(), record.Current.end());
        table.Rows.push_back(std::move(row));
    }
    // The controller sends its records oldest first; a set that came otherwise still draws
    // as a line, not a zigzag.
    SortByTime(table);
    return table;
}

TReadingTable StoredStatusTable(const std::vector<TStationReading>& readings) {
    TReadingTable table = PhaseTable();
    FillFromReadings(table, readings);
    return table;
}

TReadingTable StoredEnergyTable(const std::vector<TStationReading>& readings) {
    // The column count is the highest meter number that has a value: values for meters 1 and 3
    // give three columns, with meter 2 left empty.
    int meters = 0;
    for (const TStationReading& reading : readings)
        for (const auto& [name, value] : reading.Values)
            if (value) meters = std::max(meters, MeterOfColumn(name));
    TReadingTable table;
    for (int meter = 1; meter <= meters; ++meter)
        table.AddColumn(MeterColumn(meter), kEnergyDecimals);
    FillFromReadings(table, readings);
    return table;
}

void TEnergyReadings::Add(const std::string& controller, TDateTime time,
                          const TRtu6Status& status) {
    const size_t meters = static_cast<size_t>(status.MeterCount());
    TReadingRow row{time, {}};
    for (size_t k = 1; k <= meters; ++k) row.Values.push_back(status.MeterReading(int(k)));
    if (std::none_of(row.Values.begin(), row.Values.end(), [](auto v) { return v.has_value(); }))
        return;
    // A report with no meter value has already returned, so it never clears the table. Columns
    // only grow. After a 3-meter report, a 2-meter row is padded with an empty third cell, and a
    // 4-meter report pads every earlier row.
    if (controller != Controller_) Clear();
    Controller_ = controller;
    while (Table_.Columns.size() < meters)
        Table_.AddColumn(MeterColumn(static_cast<int>(Table_.Columns.size()) + 1), kEnergyDecimals);
    Table_.Rows.push_back(std::move(row));
    for (TReadingRow& read : Table_.Rows) read.Values.resize(Table_.Columns.size());
}

void TEnergyReadings::Clear() {
    // Resets columns, decimals, rows and the controller, so the next Add starts a new table.
    Table_ = {};
    Controller_.clear();
}
