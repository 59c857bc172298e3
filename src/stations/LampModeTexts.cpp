#include "stations/LampModeTexts.h"

#include "platform/Encoding.h"
#include "protocol/ByteUtils.h"
#include "schedules/Rtu6Action.h"
#include "stations/StationBase.h"

namespace {

const std::string& ModeName(int mode) {
    static const std::string none;
    return mode >= 1 && mode <= kLastLampMode ? LampsModeNames[mode] : none;
}

}  // namespace

std::string LampModeEntryText(const TStation& station, int mode) {
    std::string text = PadToGbkWidth(ModeName(mode), kLampModeNameWidth);
    if (station.IsLampModeDefined(mode))
        return text + "(" + BytesToHexText(station.LampsMask().Mask(mode)) + ")";
    return text + (mode <= kStandardLampModes ? "(使用缺省值)" : "(未定义)");
}

std::vector<std::string> LampModeEntryTexts(const TStation& station, int first, int last) {
    std::vector<std::string> texts;
    for (int mode = first; mode <= last; ++mode) texts.push_back(LampModeEntryText(station, mode));
    return texts;
}

std::string RestoreDefaultQuestion(const std::string& stationName, int mode) {
    return "是否要删除" + stationName + "\"" + ModeName(mode) + "\"模式的自定义内容?";
}
