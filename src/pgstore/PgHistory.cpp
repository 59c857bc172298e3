/*
 * Turns history records into multi-row INSERT statements, and SELECT rows back into station
 * readings, converting the program's local times to epoch seconds for the server and back.
 * WriteHistory groups the records by kind and gives each kind's table one INSERT and the job
 * outcomes another, all in one transaction. Every value travels as a text parameter whose number
 * RowValues writes into the row's SQL. A reading's values are stored as two arrays, names and
 * numbers, matched by position, which ReadReadings unnests again in their order.
 */
#include "pgstore/PgHistory.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "pgstore/PgConnection.h"

namespace {

constexpr TDateTime kUnixEpoch = 25569;  // 1970-01-01

// Seventeen significant digits, enough for the text to read back as the same double: 0.1 gives
// "0.10000000000000001".
std::string Real(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The names go in the same order as NumbersLiteral writes the numbers, so the two arrays pair up
// by position.
std::string NamesLiteral(const TStationReading& reading) {
    std::vector<std::string> names;
    for (const auto& value : reading.Values) names.push_back(value.first);
    return PgTextArray(names);
}

// A missing or non-finite value becomes a NULL element: values a=1.5, b=none, c=infinity give
// "{1.5,NULL,NULL}", and no values give "{}". Every element but the first gets a comma before it,
// told by the text already being longer than "{".
std::string NumbersLiteral(const TStationReading& reading) {
    std::string text = "{";
    for (const auto& [name, value] : reading.Values) {
        if (text.size() > 1) text += ',';
        text += value && std::isfinite(*value) ? Real(*value) : "NULL";
    }
    return text + "}";
}

// One row of a multi-row VALUES list: each column's form with the row's own parameter number
// in place of its '$'.
std::string RowValues(std::size_t row, std::initializer_list<std::string_view> forms) {
    // Numbering starts at the row times the number of forms, so no two rows share a parameter, and
    // only row 0 goes without the leading comma. Example: row 1 with forms "$" and "$::bytea"
    // gives ", ($3, $4::bytea)"; the number goes after the first '$' of each form.
    std::string text = row ? ", (" : "(";
    std::size_t number = row * forms.size();
    for (std::string_view form : forms) {
        if (number > row * forms.size()) text += ", ";
        const std::size_t at = form.find('$');
        text.append(form.substr(0, at + 1)).append(std::to_string(++number));
        text.append(form.substr(at + 1));
    }
    return text + ")";
}

// The rows already there (an earlier try whose COMMIT's answer was lost) are kept.
constexpr const char* kOnceOnly = " ON CONFLICT (entry_key) DO NOTHING";

// Each record's key and entry, pointing into the records given to WriteHistory, which must outlive
// the write.
template <class T>
using TKeyed = std::vector<std::pair<const std::string*, const T*>>;

// Parameters are pushed in the order of the row's nine forms, so the k-th form of row r is
// parameter r*9+k+1. The table name is joined into the SQL text because a table name cannot be a
// parameter.
void WriteTable(TPgConnection& db, TReadingKind kind, const TKeyed<TStationReading>& readings,
                const std::string& operatorName) {
    std::string sql = std::string("INSERT INTO ") + HistoryTable(kind) +
                      " (entry_key, station_id, device_id, received_at, operator, item, payload,"
                      " value_names, value_numbers) VALUES ";
    TPgConnection::TParams params;
    for (std::size_t r = 0; r < readings.size(); ++r) {
        const TStationReading& reading = *readings[r].second;
        sql += RowValues(r, {"$", "$", "$", "to_timestamp($::double precision)", "$", "$",
                             "$::bytea", "$::text[]", "$::double precision[]"});
        params.push_back(*readings[r].first);
        params.push_back(std::to_string(reading.Station));
        params.push_back(reading.DeviceId);
        params.push_back(Real(LocalTimeToEpoch(reading.Received)));
        params.push_back(operatorName);
        params.push_back(std::to_string(reading.Item));
        // bytea's hex input form: "\x" followed by the hex digits.
        params.push_back("\\x" + BytesToHexText(reading.Data, false));
        params.push_back(NamesLiteral(reading));
        params.push_back(NumbersLiteral(reading));
    }
    db.Exec(sql + kOnceOnly, params);
}

// Zero stands for no time: it is sent as SQL NULL, so the column is NULL.
std::optional<std::string> Instant(TDateTime t) {
    if (t == 0) return std::nullopt;
    return Real(LocalTimeToEpoch(t));
}

// Built the same way as WriteTable, with fifteen parameters per row; pc and operator are the same
// on every row.
void WriteOutcomes(TPgConnection& db, const TKeyed<TJobOutcome>& outcomes,
                   const std::string& operatorName, const std::string& pc) {
    std::string sql =
        "INSERT INTO fleet_results_history (entry_key, job_started_at, pc, operator, command,"
        " station_id, station_name, device_id, address, outcome, attempts, started_at,"
        " ended_at, value, payload) VALUES ";
    TPgConnection::TParams params;
    for (std::size_t r = 0; r < outcomes.size(); ++r) {
        const TJobOutcome& outcome = *outcomes[r].second;
        sql += RowValues(r, {"$", "to_timestamp($::double precision)", "$", "$", "$", "$", "$",
                             "$", "$", "$", "$", "to_timestamp($::double precision)",
                             "to_timestamp($::double precision)", "$", "$"});
        params.push_back(*outcomes[r].first);
        params.push_back(Instant(outcome.JobStarted));
        params.push_back(pc);
        params.push_back(operatorName);
        params.push_back(outcome.Command);
        params.push_back(std::to_string(outcome.Station));
        params.push_back(outcome.Name);
        params.push_back(outcome.DeviceId);
        params.push_back(std::to_string(outcome.Address));
        params.push_back(outcome.Outcome);
        params.push_back(std::to_string(outcome.Attempts));
        params.push_back(Instant(outcome.Started));
        params.push_back(Instant(outcome.Ended));
        params.push_back(outcome.Value);
        params.push_back(outcome.Payload);
    }
    db.Exec(sql + kOnceOnly, params);
}

}  // namespace

// Fixed names that WriteTable and ReadReadings join into their SQL; a value outside the listed
// kinds falls back to status_history.
const char* HistoryTable(TReadingKind kind) {
    switch (kind) {
        case TReadingKind::Status:
            return "status_history";
        case TReadingKind::Energy:
            return "energy_history";
        case TReadingKind::Lamps:
            return "lamp_history";
        case TReadingKind::PlanCodes:
            return "plan_codes_history";
        case TReadingKind::ClockSkew:
            return "clock_skew_history";
    }
    return "status_history";
}

double LocalTimeToEpoch(TDateTime t) {
    // Without mktime, which re-reads the zone on every call (and so frees what another
    // thread's call may be using): the local time taken as UTC, less the zone's offset there.
    const double asUtc = (t - kUnixEpoch) * kSecondsPerDay;
    const auto offsetAt = [](double seconds) {
        const auto stamp = static_cast<std::time_t>(std::floor(seconds));
        std::tm parts{};
        localtime_r(&stamp, &parts);
        return static_cast<double>(parts.tm_gmtoff);
    };
    // Near a change of offset, the offset at asUtc can be the wrong one, so it is looked up again
    // at the guess, which lies near the true instant. Example, two hours ahead of UTC: local 12:00
    // taken as 12:00 UTC, less 7200 gives 10:00 UTC; the offset there is again 7200, so the result
    // is 10:00 UTC, rounded to milliseconds.
    const double guess = asUtc - offsetAt(asUtc);
    return std::round((asUtc - offsetAt(guess)) * 1000.0) / 1000.0;
}

TDateTime EpochToLocalTime(double seconds) {
    // floor keeps the milliseconds positive before 1970: -0.5 gives -1 and 500.
    double whole = std::floor(seconds);
    auto ms = static_cast<int>(std::lround((seconds - whole) * 1000.0));
    // Rounding can reach a full second: 100.9996 gives 100 and 1000, carried over to 101 and 0.
    if (ms == 1000) {
        whole += 1;
        ms = 0;
    }
    const auto stamp = static_cast<std::time_t>(whole);
    std::tm parts{};
    localtime_r(&stamp, &parts);
    return EncodeDateTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                          parts.tm_min, parts.tm_sec, ms);
}

void WriteHistory(TPgConnection& db, const std::vector<THistoryRecord>& records,
                  const std::string& operatorName, const std::string& pc) {
    // The map orders the tables by kind; any entry that is not a reading is a job outcome.
    std::map<TReadingKind, TKeyed<TStationReading>> byKind;
    TKeyed<TJobOutcome> outcomes;
    for (const THistoryRecord& record : records) {
        if (const auto* reading = std::get_if<TStationReading>(&record.Entry))
            byKind[reading->Kind].emplace_back(&record.Key, reading);
        else
            outcomes.emplace_back(&record.Key, &std::get<TJobOutcome>(record.Entry));
    }
    // Every record is written, or none is; a kind without readings gets no statement.
    db.Transact([&] {
        for (const auto& [kind, rows] : byKind) WriteTable(db, kind, rows, operatorName);
        if (!outcomes.empty()) WriteOutcomes(db, outcomes, operatorName, pc);
    });
}

std::vector<TStationReading> ReadReadings(TPgConnection& db, int station, TReadingKind kind,
                                          TDateTime from, TDateTime to) {
    // One row per value (a reading without values gives one row of NULLs), in the reading's
    // order; the rows of one reading follow each other.
    const TPgResult rows = db.Exec(
        std::string("SELECT h.id, extract(epoch FROM h.received_at), h.device_id, h.item,"
                    " encode(h.payload, 'hex'), v.name, v.number FROM ") +
            HistoryTable(kind) +
            " h LEFT JOIN LATERAL unnest(h.value_names, h.value_numbers) WITH ORDINALITY"
            " AS v(name, number, k) ON true"
            " WHERE h.station_id = $1 AND h.received_at BETWEEN to_timestamp($2::double precision)"
            " AND to_timestamp($3::double precision) ORDER BY h.received_at, h.id, v.k",
        {std::to_string(station), Real(LocalTimeToEpoch(from)), Real(LocalTimeToEpoch(to))});
    std::vector<TStationReading> readings;
    // The id of the reading being built; a different id starts a new reading.
    long long last = -1;
    for (int row = 0; row < rows.Rows(); ++row) {
        if (rows.Int(row, 0) != last) {
            last = rows.Int(row, 0);
            TStationReading& reading = readings.emplace_back();
            reading.Kind = kind;
            reading.Station = station;
            reading.Received = EpochToLocalTime(rows.Real(row, 1));
            reading.DeviceId = rows.Text(row, 2);
            reading.Item = static_cast<int>(rows.Int(row, 3));
            reading.Data = HexTextToBytes(rows.Text(row, 4));
        }
        // A NULL name is the single row of a reading without values: the reading is kept, with no
        // value added.
        if (rows.IsNull(row, 5)) continue;
        std::optional<double> value;
        // A NULL number (written for a missing or non-finite value) comes back as an empty value.
        if (!rows.IsNull(row, 6)) value = rows.Real(row, 6);
        readings.back().Values.emplace_back(rows.Text(row, 5), value);
    }
    return readings;
}
