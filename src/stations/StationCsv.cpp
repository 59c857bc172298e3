#include "stations/StationCsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/CheckError.h"
#include "platform/Encoding.h"
#include "protocol/ByteUtils.h"
#include "stations/StationBase.h"

namespace {

constexpr std::array<const char*, 3> kLinkTexts{"数传电台", "短信息", "GPRS网络"};
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kColumns = std::size(kStationCsvColumns);
constexpr std::size_t kGroupColumn = kColumns - 1;  // the only one that may be left out

enum TColumn { kName, kAddress, kDeviceId, kLink, kLoops, kGroup };


void AppendRow(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

struct TCsvRecord {
    int Line;
    std::vector<std::string> Fields;
};

// Records as RFC 4180 has them (a quoted field may hold separators, quotes doubled and line
// ends), with the line each starts on; LF, CRLF and CR all end a line.
std::vector<TCsvRecord> SplitRecords(std::string_view text, std::vector<TCsvProblem>& problems) {
    std::vector<TCsvRecord> records;
    TCsvRecord record{1, {}};
    std::string field;
    bool quoted = false, fieldStarted = false;
    int line = 1;
    auto endField = [&] {
        record.Fields.push_back(std::move(field));
        field.clear();
        fieldStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool lineEnd = c == '\n' || c == '\r';
        if (lineEnd && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += lineEnd ? '\n' : c;
            }
            if (lineEnd) ++line;
        } else if (c == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == ',') {
            endField();
        } else if (lineEnd) {
            endField();
            records.push_back(std::move(record));
            record = {++line, {}};
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) {
        problems.push_back({record.Line, "引号没有配对, 此行到文件末尾都在一个字段里."});
    } else if (fieldStarted || !record.Fields.empty()) {
        endField();
        records.push_back(std::move(record));
    }
    return records;
}

// The column of each header field; nothing when the header is refused.
std::optional<std::vector<std::size_t>> HeaderColumns(const TCsvRecord& header,
                                                      std::vector<TCsvProblem>& problems) {
    std::vector<std::size_t> columns;
    std::array<bool, kColumns> seen{};
    const std::size_t before = problems.size();
    for (const std::string& field : header.Fields) {
        const std::string name = Trim(field);
        const auto* known =
            std::find(std::begin(kStationCsvColumns), std::end(kStationCsvColumns), name);
        const auto column = static_cast<std::size_t>(known - std::begin(kStationCsvColumns));
        if (column == kColumns) {
            problems.push_back({header.Line, "标题行中有未知的列: \"" + name + "\"."});
        } else if (seen[column]) {
            problems.push_back({header.Line, "标题行中的列重复: \"" + name + "\"."});
        }
        if (column < kColumns) seen[column] = true;
        columns.push_back(column);
    }
    for (std::size_t column = 0; column < kGroupColumn; ++column)
        if (!seen[column])
            problems.push_back({header.Line, std::string("标题行中缺少列: \"") +
                                                 kStationCsvColumns[column] + "\"."});
    if (problems.size() != before) return std::nullopt;
    return columns;
}

std::optional<std::uint16_t> LoopsOfText(const std::string& text) {
    std::uint16_t mask = 0;
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos) return mask;
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        int loop = 0;
        const auto result = std::from_chars(text.data() + at, text.data() + end, loop);
        if (result.ec != std::errc() || result.ptr != text.data() + end || loop < 1 ||
            loop > kMaxLoops)
            return std::nullopt;
        mask = static_cast<std::uint16_t>(mask | (1u << (loop - 1)));
        at = end;
    }
}

// One row as the station editor would take it; the problems of its fields otherwise.
std::vector<std::string> RowStation(const std::array<std::string, kColumns>& texts,
                                    TStoredStation& station) {
    const std::string linkText = Trim(texts[kLink]);
    const auto link = LinkKindOfText(linkText);
    std::vector<std::string> problems = CheckStationTexts(
        {texts[kName], texts[kAddress], texts[kDeviceId], link.value_or(-1)}, station);
    if (!station.Name.empty())
        if (auto problem = StoredTextProblem(station.Name)) problems.push_back(*problem);
    if (!link)
        problems.push_back("通讯设备应为\"数传电台\", \"短信息\"或\"GPRS网络\", 不是\"" + linkText +
                           "\".");
    const std::string loopsText = Trim(texts[kLoops]);
    if (const auto loops = LoopsOfText(loopsText)) {
        station.LoopsMask = *loops;
    } else {
        problems.push_back("单灯回路应为1到16的回路号, 以空格分开, 不是\"" + loopsText + "\".");
    }
    station.Group = Trim(texts[kGroup]);
    if (auto problem = StoredTextProblem(station.Group)) problems.push_back(*problem);
    return problems;
}

std::string ClashText(const TListClash& clash, const std::vector<int>& lines) {
    const char* field = clash.Field == TClashField::Name      ? "名称"
                        : clash.Field == TClashField::Address ? "地址码"
                                                              : "设备ID";
    if (clash.WithStored)
        return std::string(field) + "与已保存的控制柜\"" + clash.WithName + "\"相同.";
    return std::string(field) + "与第" + std::to_string(lines[clash.WithIndex]) + "行(" +
           clash.WithName + ")相同.";
}

}  // namespace

std::string LinkKindText(int linkKind) {
    return linkKind >= 0 && linkKind < static_cast<int>(kLinkTexts.size()) ? kLinkTexts[linkKind]
                                                                           : "";
}

std::optional<int> LinkKindOfText(const std::string& text) {
    for (std::size_t i = 0; i < kLinkTexts.size(); ++i) {
        if (text == kLinkTexts[i]) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::string LoopsText(std::uint16_t loopsMask) {
    std::string text;
    for (int loop = 1; loop <= 16; ++loop) {
        if ((loopsMask & (1u << (loop - 1))) == 0) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(loop);
    }
    return text;
}

std::string FormatStationsCsv(const std::vector<TStoredStation>& stations) {
    std::string out(kBom);
    AppendRow(out, {std::begin(kStationCsvColumns), std::end(kStationCsvColumns)});
    for (const TStoredStation& s : stations) {
        AppendRow(out, {s.Name, std::to_string(s.RtuAddress), s.PhoneNumber,
                        LinkKindText(s.LinkKind), LoopsText(s.LoopsMask), s.Group});
    }
    return out;
}

std::string ExportStationsCsv(const TStationStore& store, int* count) {
    std::vector<TStoredStation> stations;
    for (auto& [number, station] : store.ReadAllStations()) stations.push_back(std::move(station));
    if (count) *count = static_cast<int>(stations.size());
    return FormatStationsCsv(stations);
}

std::string CsvProblemLine(const TCsvProblem& problem) {
    return "第" + std::to_string(problem.Line) + "行: " + problem.Text;
}

TCsvStations ParseStationsCsv(std::string_view text) {
    TCsvStations parsed;
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    const std::string utf8 = IsUtf8(text) ? std::string(text) : GbkToUtf8(text);
    const std::vector<TCsvRecord> records = SplitRecords(utf8, parsed.Problems);
    if (records.empty()) {
        if (parsed.Problems.empty()) parsed.Problems.push_back({1, "没有标题行."});
        return parsed;
    }
    const auto columns = HeaderColumns(records.front(), parsed.Problems);
    if (!columns) return parsed;
    for (auto record = records.begin() + 1; record != records.end(); ++record) {
        std::array<std::string, kColumns> texts;
        bool any = false, extra = false;
        for (std::size_t k = 0; k < record->Fields.size(); ++k) {
            const bool blank = Trim(record->Fields[k]).empty();
            any = any || !blank;
            if (k < columns->size()) {
                texts[(*columns)[k]] = record->Fields[k];
            } else {
                extra = extra || !blank;
            }
        }
        if (!any) continue;
        ++parsed.Rows;
        TStoredStation station;
        std::vector<std::string> problems = RowStation(texts, station);
        if (extra) problems.emplace_back("字段比标题行多.");
        for (const std::string& problem : problems)
            parsed.Problems.push_back({record->Line, problem});
        if (!problems.empty()) continue;
        parsed.Stations.push_back(std::move(station));
        parsed.Lines.push_back(record->Line);
    }
    return parsed;
}

TCsvImport ImportStationsCsv(TStationStore& store, std::string_view text, bool dryRun) {
    TCsvStations parsed = ParseStationsCsv(text);
    TCsvImport result;
    result.Problems = std::move(parsed.Problems);
    result.Rows = parsed.Rows;
    // The stations with good fields are checked for clashes too, so that one run names every
    // problem of the file.
    const bool refused = !result.Problems.empty();
    for (const TListClash& clash : store.AddStations(parsed.Stations, dryRun || refused))
        result.Problems.push_back({parsed.Lines[clash.Index], ClashText(clash, parsed.Lines)});
    std::stable_sort(result.Problems.begin(), result.Problems.end(),
                     [](const TCsvProblem& a, const TCsvProblem& b) { return a.Line < b.Line; });
    result.Written = !dryRun && result.Problems.empty();
    return result;
}

TCsvImport ImportStationsCsvFile(TStationStore& store, const std::string& path, bool dryRun) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    RaiseIf(!file, "无法读取文件: " + path);
    return ImportStationsCsv(store, text.str(), dryRun);
}

int ExportStationsCsvFile(const TStationStore& store, const std::string& path) {
    int stations = 0;
    const std::string text = ExportStationsCsv(store, &stations);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    RaiseIf(!file, "无法写入文件: " + path);
    return stations;
}
