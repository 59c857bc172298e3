/*
 * Writes fleet results as CSV text and reads them back, then splits parsed rows into those kept
 * and those to work again. FleetCsv emits the header and one row per result, escaping each field
 * with CsvField and writing times with Rfc3339Ms. ParseFleetCsv removes the mark and splits
 * records with Records, which passes every field through CsvCellText. It then matches the header,
 * checks each row's field count and converts the typed fields, stopping at the first bad line.
 * SaveFleetCsv and ReadFleetCsv add the file I/O, and PlanResume works on the parsed rows.
 */
#include "fleet/FleetCsv.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/CheckError.h"
#include "protocol/ByteUtils.h"
#include "status/ReadingsCsv.h"

namespace {

// Ten fields per row, matching the ten names in kFleetCsvHeader and the fields array in FleetCsv.
constexpr size_t kColumns = 10;
// The first 19 characters of Rfc3339's text are the date and time. Everything after them is the
// offset, which Rfc3339Ms appends after its milliseconds.
constexpr size_t kOffsetAt = 19;  // "yyyy-mm-ddThh:nn:ss" before the offset

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be an int. from_chars accepts a leading minus, so "-3" parses, while
    // "+3", "12a" and "" fail.
    if (text.empty() || error != std::errc() || at != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The fields of the records of a CSV text; quoted fields may hold commas, quotes and line
// breaks. `lines` gets the line each record starts on.
std::vector<std::vector<std::string>> Records(std::string_view text, std::vector<int>& lines) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    // `any` marks that the record has content. A line holding only a comma or "" still makes a
    // record, while a blank line makes none.
    bool quoted = false, any = false;
    int line = 1, startLine = 1;
    const auto endField = [&] {
        fields.push_back(CsvCellText(field));
        field.clear();
    };
    const auto endRecord = [&] {
        if (any || !field.empty() || !fields.empty()) {
            endField();
            records.push_back(fields);
            lines.push_back(startLine);
        }
        fields.clear();
        field.clear();
        any = false;
    };
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote.
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Line breaks inside quotes stay in the field but still count toward the line
                // numbers given in errors.
                if (c == '\n') ++line;
                field += c;
            }
        } else if (c == '"') {
            // A quote opens quoting anywhere in a field, and any text already in the field is
            // kept.
            quoted = any = true;
        } else if (c == ',') {
            endField();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one break. A lone CR or LF also ends the record.
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
            endRecord();
            startLine = ++line;
        } else {
            field += c;
            any = true;
        }
    }
    // Ends a last record that has no line break after it.
    endRecord();
    return records;
}

}  // namespace

std::string Rfc3339Ms(TDateTime local) {
    const std::string whole = Rfc3339(local);
    // The milliseconds come from FormatDateTime, and the offset, such as "+08:00", comes from
    // Rfc3339's text.
    return FormatDateTime("yyyy-mm-ddThh:nn:ss.zzz", local) + whole.substr(kOffsetAt);
}

std::optional<TDateTime> ParseRfc3339Ms(std::string_view text) {
    // The local time as written; the offset says where it was taken and is not applied.
    if (text.size() < 23 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.')
        return std::nullopt;
    const auto part = [&text](size_t at, size_t size) { return Number(text.substr(at, size)); };
    const auto y = part(0, 4), mo = part(5, 2), d = part(8, 2), h = part(11, 2), mi = part(14, 2),
               s = part(17, 2), ms = part(20, 3);
    if (!y || !mo || !d || !h || !mi || !s || !ms) return std::nullopt;
    const auto date = TryEncodeDate(*y, *mo, *d);
    const auto time = TryEncodeTime(*h, *mi, *s, *ms);
    // Values outside the calendar or clock, such as month 13 or minute 60, are refused by the
    // encoders.
    if (!date || !time) return std::nullopt;
    return *date + *time;
}

std::string FleetCsv(const std::vector<TFleetResult>& results) {
    std::string text = std::string(kUtf8Bom) + kFleetCsvHeader + "\r\n";
    for (const TFleetResult& r : results) {
        const std::string fields[kColumns] = {
            r.Name,
            std::to_string(r.Number),
            r.DeviceId,
            std::to_string(r.Address),
            FleetOutcomeName(r.Outcome),
            std::to_string(r.Attempts),
            Rfc3339Ms(r.Started),
            Rfc3339Ms(r.Ended),
            r.Value,
            r.Payload,
        };
        for (size_t k = 0; k < kColumns; ++k) text += (k ? "," : "") + CsvField(fields[k]);
        text += "\r\n";
    }
    return text;
}

void SaveFleetCsv(const std::string& path, const std::vector<TFleetResult>& results) {
    // Binary mode writes the "\r\n" line ends exactly as built. A failed open or write shows in
    // the stream state after the flush, and that raises.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << FleetCsv(results);
    file.flush();
    RaiseIf(!file, "无法写入文件: " + path);
}

std::optional<std::vector<TFleetResult>> ParseFleetCsv(std::string_view text, std::string& error) {
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(std::string_view(kUtf8Bom).size());
    std::vector<int> lines;
    const auto records = Records(text, lines);
    const auto fail = [&error](int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    if (records.empty()) return fail(1, "no header");
    std::string header;
    // The header is joined back from its parsed cells, so it matches if the cells read back equal
    // to kFleetCsvHeader's names.
    for (size_t k = 0; k < records[0].size(); ++k) header += (k ? "," : "") + records[0][k];
    if (header != kFleetCsvHeader) return fail(1, "not a fleet result file");
    std::vector<TFleetResult> rows;
    for (size_t r = 1; r < records.size(); ++r) {
        const auto& f = records[r];
        // Errors name the line on which the record starts, which can differ from the record's
        // index when quoted fields span lines.
        if (f.size() != kColumns)
            return fail(lines[r], "wants " + std::to_string(kColumns) + " fields");
        TFleetResult row;
        row.Name = f[0];
        row.DeviceId = f[2];
        row.Value = f[8];
        row.Payload = f[9];
        const auto number = Number(f[1]), address = Number(f[3]), attempts = Number(f[5]);
        const auto outcome = FleetOutcomeFromName(f[4]);
        const auto started = ParseRfc3339Ms(f[6]), ended = ParseRfc3339Ms(f[7]);
        // Numbers, outcome and both times must all convert, or the whole file fails. Name, device
        // id, value and payload are taken as text.
        if (!number || !address || !attempts || !outcome || !started || !ended)
            return fail(lines[r], "a field is not what it should be");
        row.Number = *number;
        row.Address = *address;
        row.Attempts = *attempts;
        row.Outcome = *outcome;
        row.Started = *started;
        row.Ended = *ended;
        rows.push_back(std::move(row));
    }
    // A file with only the header gives an empty list, not a failure.
    return rows;
}

std::optional<std::vector<TFleetResult>> ReadFleetCsv(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseFleetCsv(text.str(), error);
}

TFleetResume PlanResume(const std::vector<TFleetResult>& rows) {
    TFleetResume plan;
    for (const TFleetResult& row : rows) {
        // Only Verified rows are kept. Every other outcome puts the station number into Again, in
        // file order, duplicates included.
        if (row.Outcome == TFleetOutcome::Verified) {
            plan.Kept.push_back(row);
        } else {
            plan.Again.push_back(row.Number);
        }
    }
    return plan;
}
