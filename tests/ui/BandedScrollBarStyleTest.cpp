// The message panel's scroll bar, painted in bands, looks as the program's style paints it in
// one go: in both directions, at the ends and in between, and with a last band cut short.

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "ui/BandedScrollBarStyle.h"

namespace {

QImage Picture(Qt::Orientation orientation, int value, QStyle* style) {
    QScrollBar bar(orientation);
    if (style) bar.setStyle(style);
    bar.setRange(0, 100);
    bar.setPageStep(20);
    bar.setValue(value);
    const int length = 5 * TBandedScrollBarStyle::kBandLines + 7;
    bar.resize(orientation == Qt::Vertical ? QSize(17, length) : QSize(length, 17));
    return bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

TEST(BandedScrollBarStyle, PaintsThePictureOfTheProgramsStyle) {
    TBandedScrollBarStyle banded;
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        for (const int value : {0, 37, 100}) {
            const QImage plain = Picture(orientation, value, nullptr);
            const QImage bands = Picture(orientation, value, &banded);
            ASSERT_EQ(bands.size(), plain.size());
            EXPECT_LE(LargestDifference(bands, plain), 1)
                << (orientation == Qt::Vertical ? "vertical" : "horizontal") << " at " << value;
        }
    }
    // The pictures differ where the handle is: a comparison that could not fail proves nothing.
    EXPECT_GT(
        LargestDifference(Picture(Qt::Vertical, 0, &banded), Picture(Qt::Vertical, 100, &banded)),
        16);
}

}  // namespace
