/*
 * Turns a station's lamp masks into list entries through LampsModeEntryText, which is given the
 * station's own mask of each mode, and builds the question asked before a mode's own mask is
 * dropped.
 */
#include "stations/LampModeTexts.h"

#include "schedules/Rtu6Action.h"
#include "stations/LampsGrid.h"
#include "stations/StationBase.h"

namespace {

const std::string& ModeName(int mode) {
    static const std::string none;
    // A mode outside 1..kLastLampMode gets an empty name rather than an index into LampsModeNames.
    return mode >= 1 && mode <= kLastLampMode ? LampsModeNames[mode] : none;
}

}  // namespace

std::string LampModeEntryText(const TStation& station, int mode) {
    return LampsModeEntryText(mode, station.LampsMask().Mask(mode));
}

std::vector<std::string> LampModeEntryTexts(const TStation& station, int first, int last) {
    std::vector<std::string> texts;
    // When first is greater than last the list is empty.
    for (int mode = first; mode <= last; ++mode) texts.push_back(LampModeEntryText(station, mode));
    return texts;
}

std::string RestoreDefaultQuestion(const std::string& stationName, int mode) {
    return "是否要删除" + stationName + "\"" + ModeName(mode) + "\"模式的自定义内容?";
}
