#pragma once
// How the lamp modes of a station are listed: the entries of the lamp-mode lists and of the
// mask editor, and the question asked before a mode's own mask is dropped.

#include <string>
#include <vector>

class TStation;

// The mask editor's entry (LampsModeEntryText) for the station's own mask of the mode.
std::string LampModeEntryText(const TStation& station, int mode);
// The entries of the modes first..last, in mode order.
std::vector<std::string> LampModeEntryTexts(const TStation& station, int first, int last);

// 是否要删除<station>"<mode>"模式的自定义内容?
std::string RestoreDefaultQuestion(const std::string& stationName, int mode);
