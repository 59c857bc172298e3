#pragma once
// Station lists as CSV files, for moving a whole city in and out of the store: UTF-8 with a
// byte-order mark (so spreadsheet programs read the Chinese names), a header row, CRLF line
// ends. The link kind is written as the station editor shows it, the street-lamp loops as
// their numbers separated by blanks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stations/udiTest.h"

// The header, in column order.
inline constexpr const char* kStationCsvColumns[] = {"名称", "地址码", "设备ID",
                                                    "通讯设备", "单灯回路", "分组"};

// The editor's text of a link kind ("数传电台", "短信息", "GPRS网络"); empty for an unknown kind.
std::string LinkKindText(int linkKind);
// The link kind of an editor text, or nothing.
std::optional<int> LinkKindOfText(const std::string& text);

// "1 3 4" for loops 1, 3 and 4; empty for none.
std::string LoopsText(std::uint16_t loopsMask);

// The whole file, header included, in the order given.
std::string FormatStationsCsv(const std::vector<TStoredStation>& stations);
