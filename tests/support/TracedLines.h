#pragma once
// Checks trace lines against the frames the test saw on the wire (unscrambled by the test).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/FrameTrace.h"
#include "support/ControllerFrames.h"

namespace testing_trace {

// What a line must show after its time stamp: "→ road item name kind n/i", then the frame.
struct TExpectedLine {
    std::string Fields;
    TBytes Frame;
};

// The time stamp of a line is "yyyy-mm-dd hh:nn:ss.zzz" and one space: 24 characters.
inline constexpr size_t kStampWidth = 24;

inline void ExpectTraced(const std::vector<std::string>& lines,
                         const std::vector<TExpectedLine>& expected) {
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        ASSERT_GT(lines[k].size(), kStampWidth);
        EXPECT_EQ(lines[k].substr(kStampWidth),
                  expected[k].Fields + " " + testing_frames::HexOf(expected[k].Frame));
    }
}

inline std::vector<std::string> TextsOf(const std::vector<TTraceLine>& lines) {
    std::vector<std::string> texts;
    for (const TTraceLine& line : lines) texts.push_back(line.Text);
    return texts;
}

}  // namespace testing_trace
