#pragma once
// Readings over time for the charts and the CSV export: the phase voltages and currents of
// the history records (item 116), and the energy meters read during this run (item 115),
// each at the moment it stands for.

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

class TRtu6StatusList;
class TRtu6Status;
struct TStationReading;

// A reading table: named columns with their units, one row per moment; a value a row lacks
// is empty.
struct TReadingRow {
    TDateTime Time = 0;
    std::vector<std::optional<double>> Values;  // one per column
};
struct TReadingTable {
    std::vector<std::string> Columns;  // "A相电压(V)" ...; the time is not among them
    std::vector<TReadingRow> Rows;     // oldest first
    std::vector<int> Decimals;         // per column: the digits the controller measures to

    void AddColumn(const std::string& name, int decimals);
    // The decimals of column c; two for a column added without them.
    int DecimalsOf(size_t c) const { return c < Decimals.size() ? Decimals[c] : 2; }
};

struct TReadingPoint {
    TDateTime Time = 0;
    double Value = 0;
};
using TReadingSeries = std::vector<TReadingPoint>;

// The values of one column over time; rows that lack it are left out.
TReadingSeries ColumnSeries(const TReadingTable& table, size_t column);

inline constexpr int kPhases = 3;
// The history records: voltages of phases A, B, C, then their currents, oldest first. A
// record whose stamp is not a date has no moment and is left out; a phase measured as 0
// stays in as 0, since a lost phase is what the engineer looks for.
TReadingTable HistoryTable(const TRtu6StatusList& history);

// The energy readings of this run, one read after the other.
class TEnergyReadings {
public:
    // The readings of the status record's meters at `time` (the reply's arrival) from the
    // controller named by `controller`. A meter that gave no reading is empty in this read,
    // rather than a drop to 0 kWh; a read in which no meter gave one adds no row. Readings of
    // another controller start afresh: its meters are not the same meters.
    void Add(const std::string& controller, TDateTime time, const TRtu6Status& status);
    void Clear();
    // One row per read, one column per meter up to the highest meter number seen.
    const TReadingTable& Table() const { return Table_; }

private:
    TReadingTable Table_;
    std::string Controller_;
};

// The readings a store kept, as the charts show them. A value is found by its column's name
// ("A相电压(V)", "电表1电能(kWh)"); a reading that gives none of the table's values adds no
// row, and the rows go oldest first.
// The status readings: the phase voltages and currents, as in HistoryTable.
TReadingTable StoredStatusTable(const std::vector<TStationReading>& readings);
// The energy readings: one column per meter up to the highest meter number given.
TReadingTable StoredEnergyTable(const std::vector<TStationReading>& readings);

// What the controller resolves: volts to 0.1, amperes and kWh to 0.01.
inline constexpr int kVoltDecimals = 1;
inline constexpr int kAmpereDecimals = 2;
inline constexpr int kEnergyDecimals = 2;

// Column names with their units.
std::string VoltageColumn(int phase);  // "A相电压(V)"
std::string CurrentColumn(int phase);  // "A相电流(A)"
std::string MeterColumn(int meter);    // "电表1电能(kWh)"
