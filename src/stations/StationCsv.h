#pragma once
// Station lists as CSV files, for moving a whole city in and out of the store: UTF-8 with a
// byte-order mark (so spreadsheet programs read the Chinese names), a header row, CRLF line
// ends. Read back, a file may also come without the mark, with LF line ends, in the columns
// in any order (分组 may be left out), or as GBK, as spreadsheet programs on Chinese desktops
// save CSV. The link kind is written as the station editor shows it, the street-lamp loops as
// their numbers separated by blanks. Texts a spreadsheet would run as formulas are written
// with a leading ', which reading takes off again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stations/StationStore.h"

// The header, in column order.
inline constexpr const char* kStationCsvColumns[] = {"名称",     "地址码",   "设备ID",
                                                     "通讯设备", "单灯回路", "分组"};

// The editor's text of a link kind ("数传电台", "短信息", "GPRS网络"); empty for an unknown kind.
std::string LinkKindText(int linkKind);
// The link kind of an editor text, or nothing.
std::optional<int> LinkKindOfText(const std::string& text);

// "1 3 4" for loops 1, 3 and 4; empty for none.
std::string LoopsText(std::uint16_t loopsMask);

// The whole file, header included, in the order given.
std::string FormatStationsCsv(const std::vector<TStoredStation>& stations);

// The whole store, in file order; `count` gets the number of stations.
std::string ExportStationsCsv(const TStationStore& store, int* count = nullptr);

// A problem of a file, by its line number (the header is line 1).
struct TCsvProblem {
    int Line;
    std::string Text;

    bool operator==(const TCsvProblem&) const = default;
};
// "第N行: " and the text.
std::string CsvProblemLine(const TCsvProblem& problem);

// The rows of a file, each checked as the station editor checks its fields: the stations of
// the good ones, with the line each starts on in `Lines`, and the problems of the others.
// Rows without any field are left out.
struct TCsvStations {
    int Rows = 0;
    std::vector<TStoredStation> Stations;
    std::vector<int> Lines;
    std::vector<TCsvProblem> Problems;
};
TCsvStations ParseStationsCsv(std::string_view text);

// A file's bytes, handed to `take` a chunk at a time from its start, each time it is called,
// until `take` says no more (false); a file is read twice, never held whole.
using TCsvChunks = std::function<void(const std::function<bool(std::string_view)>& take)>;
// The most bytes of a row: more than any station's, at its longest names and group. A longer
// one is no station: it is refused with its line and the file is read no further.
inline constexpr std::size_t kLongestCsvLine = 4096;
TCsvStations ParseStationsCsv(const TCsvChunks& chunks);

struct TCsvImport {
    std::vector<TCsvProblem> Problems;  // by line
    int Rows = 0;                       // stations in the file
    bool Written = false;
};
// Adds the file's stations to the store, all of them in one write, or none when the file has
// any problem: a field the editor would refuse, a text the station file cannot hold, or a
// station that clashes with a stored one or an earlier one of the file. `dryRun` checks
// everything and writes nothing.
TCsvImport ImportStationsCsv(TStationStore& store, std::string_view text, bool dryRun);
TCsvImport ImportStationsCsv(TStationStore& store, const TCsvChunks& chunks, bool dryRun);

// The same with the file at `path`: TCheckError "无法读取文件: PATH" when it cannot be read.
TCsvImport ImportStationsCsvFile(TStationStore& store, const std::string& path, bool dryRun);
// Writes the whole store to the file at `path`; the number of stations written. TCheckError
// "无法写入文件: PATH" when it cannot be written.
int ExportStationsCsvFile(const TStationStore& store, const std::string& path);
