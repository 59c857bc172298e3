#include "stations/StationCsv.h"

#include <array>

#include "stations/StationBase.h"

namespace {

constexpr std::array<const char*, 3> kLinkTexts{"数传电台", "短信息", "GPRS网络"};

// A field gets quotes when it holds a separator, a quote or a line end; quotes inside double.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void AppendRow(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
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
    std::string out = "\xEF\xBB\xBF";
    AppendRow(out, {std::begin(kStationCsvColumns), std::end(kStationCsvColumns)});
    for (const TStoredStation& s : stations) {
        AppendRow(out, {s.Name, std::to_string(s.RtuAddress), s.PhoneNumber,
                        LinkKindText(s.LinkKind), LoopsText(s.LoopsMask), s.Group});
    }
    return out;
}
