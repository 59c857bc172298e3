// The mask editor's grid: mask bytes to eight poles and back, the pattern length, the
// propagation of a standard mode's pattern and the list entries.

#include <gtest/gtest.h>

#include <string>

#include "stations/LampsGrid.h"
#include "stations/StationBase.h"
#include "support/ControllerFrames.h"

using testing_frames::Hex;
using testing_frames::HexOf;

namespace {

// A grid from one text per lamp row, lamp 1 to lamp 4, one character per pole ('x' on).
TLampsGrid GridOf(const char* lamp1, const char* lamp2 = "........", const char* lamp3 = "........",
                  const char* lamp4 = "........") {
    TLampsGrid grid;
    const char* rows[] = {lamp1, lamp2, lamp3, lamp4};
    for (int lamp = 1; lamp <= kLampsPerPole; ++lamp)
        for (int pole = 1; pole <= kGridPoles; ++pole)
            grid.Set(pole, lamp, rows[lamp - 1][pole - 1] == 'x');
    return grid;
}

std::string RowOf(const TLampsGrid& grid, int lamp) {
    std::string row;
    for (int pole = 1; pole <= kGridPoles; ++pole) row += grid.IsOn(pole, lamp) ? 'x' : '.';
    return row;
}

TEST(LampsGridTest, EncodesTheShortestRepeatingPattern) {
    const struct {
        TLampsGrid grid;
        const char* mask;  // empty: refused
    } cases[] = {
        {GridOf("xxxxxxxx", "........", "........", "xxxxxxxx"), "03"},  // eight identical poles
        {GridOf("........"), "00"},
        {GridOf("x.x.x.x."), "41 50"},
        {GridOf("x.x.x.x.", "........", "........", "x.x.x.x."), "43 50"},
        {GridOf(".x.x.x.x", ".x.x.x.x"), "40 55"},
        {GridOf("x..x..x."), "81 90 A0"},
        {GridOf("x...x...", "........", "..x...x.", "x...x..."), "C3 D0 E8 F0"},
        {GridOf("xxxxxxxx", "xxxxxxxx", "xxxxxxxx", "xxxxxxxx"), "0F"},
        {GridOf("x....x.."), ""},  // repeats every 5 poles only
        {GridOf("x......."), ""},  // does not repeat at all
        {GridOf("x.x.x.xx"), ""},  // almost every 2
    };
    for (const auto& c : cases) {
        const auto mask = c.grid.Encode();
        if (*c.mask == '\0') {
            EXPECT_FALSE(mask.has_value()) << RowOf(c.grid, 1);
            EXPECT_EQ(c.grid.PatternLength(), 0);
        } else {
            ASSERT_TRUE(mask.has_value()) << c.mask;
            EXPECT_EQ(HexOf(*mask), c.mask);
        }
    }
}

TEST(LampsGridTest, LampBitsFollowTheMaskLayout) {
    const struct {
        int lamp;
        const char* mask;
    } cases[] = {{1, "01"}, {4, "02"}, {2, "04"}, {3, "08"}};
    for (const auto& c : cases) {
        TLampsGrid grid;
        grid.SetRepeated(1, c.lamp, true, 1);
        EXPECT_EQ(HexOf(*grid.Encode()), c.mask) << c.lamp;
    }
}

TEST(LampsGridTest, EveryDefaultPatternDecodesAndEncodesBackUnchanged) {
    for (int mode = 1; mode <= kStandardLampModes; ++mode) {
        const TBytes pattern = TStation::DefaultLampsPattern(mode);
        const auto grid = TLampsGrid::Decode(pattern);
        ASSERT_TRUE(grid.has_value()) << mode;
        EXPECT_EQ(HexOf(*grid->Encode()), HexOf(pattern)) << mode;
        EXPECT_EQ(grid->PatternLength(), static_cast<int>(pattern.size())) << mode;
    }
}

TEST(LampsGridTest, DecodesStoredMasksAndRefusesMalformedOnes) {
    const struct {
        const char* mask;
        const char* lamp1;  // empty: refused
    } cases[] = {
        {"43 50 00 00", "x.x.x.x."},  // trailing zero bytes of the stored width
        {"01 00 00 00", "xxxxxxxx"},
        {"", "........"},
        {"00 00 00 00", "........"},
        {"81 90 A1", "x.xx.xx."},
        {"43 50 43 50", ""},     // the default mask repeated to the width: length field 2
        {"43", ""},              // length field says two bytes
        {"03 03", ""},           // second byte claims length 1 and position 0
        {"41 40", ""},           // second byte at position 0
        {"C1 D0 E0 F0 01", ""},  // five bytes
        {"00 43 50", ""},
    };
    for (const auto& c : cases) {
        const auto grid = TLampsGrid::Decode(Hex(c.mask));
        if (*c.lamp1 == '\0') {
            EXPECT_FALSE(grid.has_value()) << c.mask;
        } else {
            ASSERT_TRUE(grid.has_value()) << c.mask;
            EXPECT_EQ(RowOf(*grid, 1), c.lamp1) << c.mask;
        }
    }
}

TEST(LampsGridTest, RepeatedLampFollowsThePatternInBothDirections) {
    const struct {
        int pole, period;
        const char* lamp1;
    } cases[] = {
        {1, 2, "x.x.x.x."}, {4, 2, ".x.x.x.x"}, {4, 3, "x..x..x."},
        {8, 4, "...x...x"}, {3, 1, "xxxxxxxx"}, {3, 0, "..x....."},
    };
    for (const auto& c : cases) {
        TLampsGrid grid;
        grid.SetRepeated(c.pole, 1, true, c.period);
        EXPECT_EQ(RowOf(grid, 1), c.lamp1) << c.pole << "/" << c.period;
        EXPECT_EQ(RowOf(grid, 2), "........");
        grid.SetRepeated(c.pole, 1, false, c.period);
        EXPECT_EQ(RowOf(grid, 1), "........");
    }
}

TEST(LampsGridTest, PoleTypesShowTheirLamps) {
    const struct {
        int poleType;
        const char* shown;  // lamps 1..4
    } cases[] = {{1, "x..."}, {2, "x..x"}, {3, "xx.x"}, {4, "xxxx"}, {0, "...."}};
    for (const auto& c : cases) {
        std::string shown;
        for (int lamp = 1; lamp <= kLampsPerPole; ++lamp)
            shown += LampShown(c.poleType, lamp) ? 'x' : '.';
        EXPECT_EQ(shown, c.shown) << c.poleType;
    }
}

TEST(LampsGridTest, ListEntriesPadTheNameByDisplayWidth) {
    EXPECT_EQ(LampsModeEntryText(2, ""), "隔杆亮      (使用缺省值)");
    EXPECT_EQ(LampsModeEntryText(17, ""), "自定义2     (未定义)");
    EXPECT_EQ(LampsModeEntryText(16, Hex("03 00 00 00")), "自定义1     (03 00 00 00)");
    EXPECT_EQ(LampsModeEntryText(31, ""), "");
    // A mask of zero bytes lights nothing: the mode is not defined.
    EXPECT_EQ(LampsModeEntryText(2, Hex("00 00 00 00")), "隔杆亮      (使用缺省值)");
    EXPECT_EQ(LampsModeEntryText(17, Hex("00 00")), "自定义2     (未定义)");
}

}  // namespace
