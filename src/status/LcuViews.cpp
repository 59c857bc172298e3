/*
 * Turns the communication-fault table text and the item-71 status reply into lines with coloured
 * spans for the single-lamp pages. SplitLines cuts text into lines, and MarkValues puts navy on
 * each pair's value. LcuStatusView also marks the addresses of faulty units red and lists those
 * addresses.
 */
#include "status/LcuViews.h"

namespace {

constexpr int kPairsPerLine = 4;
// A pair "AA SS " takes six columns; the value starts three columns after its address.
constexpr int kPairWidth = 6;
constexpr int kValueOffset = 3;

// A final newline adds no empty line, and a carriage return before a newline is dropped, so "01
// 02\r\n" gives one line; empty text gives none.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

// Navy for the value of each pair the line holds.
void MarkValues(TMarkedText& view, int line) {
    const int length = static_cast<int>(view.Lines[static_cast<size_t>(line)].size());
    for (int pair = 0; pair < kPairsPerLine; ++pair) {
        const int column = pair * kPairWidth + kValueOffset;
        // Only values that fit wholly on the line are marked. A two-pair line "01 02 03 04" is 11
        // long: pair 1 at column 9 is marked, pair 2 at column 15 is not.
        if (column + 2 <= length) view.Spans.push_back({line, column, TMark::Navy});
    }
}

}  // namespace

TMarkedText TimeOutLampView(const std::string& tableText) {
    TMarkedText view{SplitLines(tableText), {}};
    for (int line = 0; line < static_cast<int>(view.Lines.size()); ++line) MarkValues(view, line);
    return view;
}

TLcuStatusView LcuStatusView(const TBytes& statusData) {
    TLcuStatusView view;
    if (statusData.empty()) return view;
    view.Total = "[共 " + std::to_string(ByteAt(statusData, 0)) + " 组]";
    const TBytes pairs = statusData.substr(1);
    view.Pairs.Lines = SplitLines(BytesToHexText(pairs, true, 2 * kPairsPerLine));
    for (size_t at = 0; at + 1 < pairs.size(); at += 2) {
        const int line = static_cast<int>(at / (2 * kPairsPerLine));
        const int column = static_cast<int>(at % (2 * kPairsPerLine) / 2) * kPairWidth;
        const std::uint8_t status = ByteAt(pairs, at + 1);
        if ((status >> 4) == (status & 0x0F)) continue;
        view.Pairs.Spans.push_back({line, column, TMark::Red});
        if (!view.Faulty.empty()) view.Faulty += ' ';
        view.Faulty += BytesToHexText(pairs.substr(at, 1));
    }
    for (int line = 0; line < static_cast<int>(view.Pairs.Lines.size()); ++line)
        MarkValues(view.Pairs, line);
    return view;
}
