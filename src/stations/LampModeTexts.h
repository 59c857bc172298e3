#pragma once
// How the lamp modes of a station are listed: the entries of the lamp-mode lists and of the
// mask editor, and the question asked before a mode's own mask is dropped.

#include <string>
#include <vector>

class TStation;

// Width of the name column of an entry, in text units (a Chinese character counts as two).
inline constexpr int kLampModeNameWidth = 12;

// The mode's name padded to the name column, then "(" + the station's mask as hexadecimal with
// blanks + ")" when the station defines the mode, else "(使用缺省值)" for a standard mode
// (the controller's own pattern applies) or "(未定义)" for a custom one.
std::string LampModeEntryText(const TStation& station, int mode);
// The entries of the modes first..last, in mode order.
std::vector<std::string> LampModeEntryTexts(const TStation& station, int first, int last);

// 是否要删除<station>"<mode>"模式的自定义内容?
std::string RestoreDefaultQuestion(const std::string& stationName, int mode);
