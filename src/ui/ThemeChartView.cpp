/*
 * Paints a plan's chart: hourly ticks and grid lines under the axis, and one box per bar in its
 * loop's row. XOf maps a time, counted in days, linearly across the widget between AxisStart and
 * AxisEnd, and both the axis and the bars rely on it.
 */
#include "ui/ThemeChartView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor kPlotColour(0xDD, 0xE4, 0xEE);
const QColor kGridColour(0xB8, 0xC2, 0xD0);
const QColor kBarColour(Qt::white);
const QColor kHighlightColour(255, 255, 0);
const QColor kBarBorder(0x5A, 0x6A, 0x80);
const QColor kLabelColour(0x00, 0x00, 0x80);  // navy
constexpr int kThemeRows = kThemeLoops;
constexpr double kHoursPerDay = 24.0;

}  // namespace

TThemeChartView::TThemeChartView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void TThemeChartView::SetChart(TThemeChart chart) {
    Chart_ = std::move(chart);
    update();
}

void TThemeChartView::SetRowHeight(int height) {
    RowHeight_ = height;
    setFixedHeight(sizeHint().height());
    update();
}

QSize TThemeChartView::sizeHint() const {
    // With 16 rows at the default 22 pixels, the height is 22 + 352 + 1 = 375.
    return {520, kAxisHeight + kThemeRows * RowHeight_ + 1};
}

QSize TThemeChartView::minimumSizeHint() const {
    return {200, sizeHint().height()};
}

double TThemeChartView::XOf(TDateTime t) const {
    const double span = Chart_.AxisEnd - Chart_.AxisStart;
    // A zero or reversed span puts every time at x 0 instead of dividing by zero.
    if (span <= 0) return 0;
    // With an axis running from 0.75 to 1.25 and a widget 501 pixels wide, time 1.0 lands at x
    // 250.
    return (t - Chart_.AxisStart) / span * (width() - 1);
}

void TThemeChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.fillRect(QRect(0, kAxisHeight, width(), height() - kAxisHeight), kPlotColour);
    PaintAxis(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TChartBar& bar : Chart_.Bars) PaintBar(painter, bar);
}

// Hour ticks labelled "h:nn" along the top, and a grid line down through the rows.
void TThemeChartView::PaintAxis(QPainter& painter) const {
    const double span = Chart_.AxisEnd - Chart_.AxisStart;
    if (span <= 0) return;
    const QFontMetrics metrics(font());
    // This is how many hours one label's width plus 40% spacing covers. A 35-pixel label at 20
    // pixels per hour gives ceil(49 / 20) = 3, so only every third hour is labelled.
    const int labelSkip =
        std::max(1, static_cast<int>(std::ceil(metrics.horizontalAdvance("00:00") * 1.4 /
                                               (width() / (span * kHoursPerDay)))));
    const long first = static_cast<long>(std::ceil(Chart_.AxisStart * kHoursPerDay));
    for (long hour = first; hour / kHoursPerDay <= Chart_.AxisEnd; ++hour) {
        const int x = static_cast<int>(std::lround(XOf(hour / kHoursPerDay)));
        painter.setPen(kGridColour);
        painter.drawLine(x, kAxisHeight, x, height() - 1);
        painter.setPen(palette().windowText().color());
        painter.drawLine(x, kAxisHeight - 4, x, kAxisHeight);
        // Unlabelled hours still get their grid line and tick.
        if (hour % labelSkip != 0) continue;
        const QString text = QString::fromUtf8(ChartTimeText(hour / kHoursPerDay));
        const int w = metrics.horizontalAdvance(text);
        const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        painter.drawText(QRect(left, 0, w, kAxisHeight - 4), Qt::AlignCenter, text);
    }
    painter.drawLine(0, kAxisHeight, width(), kAxisHeight);
}

void TThemeChartView::PaintBar(QPainter& painter, const TChartBar& bar) const {
    const int left = static_cast<int>(std::lround(XOf(bar.Start)));
    const int right = static_cast<int>(std::lround(XOf(bar.End)));
    // Bars that round to no width, or whose row lies outside 1 to kThemeRows, are not drawn.
    if (right <= left || bar.Row < 1 || bar.Row > kThemeRows) return;
    const QRect box(left, RowTop(bar.Row) + 3, right - left, RowHeight_ - 6);
    painter.setPen(kBarBorder);
    painter.setBrush(bar.Highlighted ? kHighlightColour : kBarColour);
    painter.drawRect(box);
    painter.setPen(kLabelColour);
    const QFontMetrics metrics(font());
    const QString label = QString::fromUtf8(bar.Label);
    // Labels too long for the box are cut at the end, leaving 2 pixels clear on each side.
    const QString shown = metrics.elidedText(label, Qt::ElideRight, box.width() - 4);
    painter.drawText(box, Qt::AlignCenter, shown);
}
