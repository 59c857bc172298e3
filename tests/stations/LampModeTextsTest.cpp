/*
 * Tests the text shown for each lamp mode in the mode list, and the question asked before a mode's
 * own content is deleted. Each entry is the mode name padded to a fixed display width, followed in
 * brackets by the stored mask in hex. Without a stored mask, a standard mode (1 to 15) shows a
 * default-value text and a custom mode (16 to 30) shows an undefined text. LampModeEntryTexts
 * returns one entry for each mode in a range.
 */
#include <gtest/gtest.h>

#include "stations/LampModeTexts.h"
#include "stations/Station6Class.h"
#include "support/ControllerFrames.h"

using testing_frames::Hex;

namespace {

TEST(LampModeTextsTest, NamesArePaddedToTwelveUnitsAndFollowedByTheMaskOrItsStandIn) {
    TStation6Test station;
    station.LampsMask().SetMask(2, Hex("11 22 33 44"));
    station.LampsMask().SetMask(25, Hex("0F"));
    const struct {
        int mode;
        const char* text;
    } cases[] = {
        // "全亮" is four units wide: eight blanks fill the column.
        {1, "全亮        (使用缺省值)"},
        {2, "隔杆亮      (11 22 33 44)"},
        // Ten units: two blanks.
        {8, "小灯隔杆亮  (使用缺省值)"},
        {15, "全灭        (使用缺省值)"},
        {16, "自定义1     (未定义)"},
        {25, "自定义10    (0F 00 00 00)"},
        {30, "自定义15    (未定义)"},
    };
    for (const auto& c : cases) EXPECT_EQ(LampModeEntryText(station, c.mode), c.text) << c.mode;

    const auto standard = LampModeEntryTexts(station, 1, 15);
    ASSERT_EQ(standard.size(), 15u);
    EXPECT_EQ(standard[1], "隔杆亮      (11 22 33 44)");
    EXPECT_EQ(LampModeEntryTexts(station, 16, 30).back(), "自定义15    (未定义)");
}

TEST(LampModeTextsTest, TheRestoreQuestionNamesStationAndModeInQuotes) {
    EXPECT_EQ(RestoreDefaultQuestion("一号柜", 1), "是否要删除一号柜\"全亮\"模式的自定义内容?");
    EXPECT_EQ(RestoreDefaultQuestion("A", 16), "是否要删除A\"自定义1\"模式的自定义内容?");
}

}  // namespace
