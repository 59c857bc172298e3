#include "ui/ReadingsChart.h"

#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/Clock.h"
#include "ui/UiText.h"

namespace {

// An axis over a single moment or a single value still needs some width.
constexpr double kLonePointMinutes = 30;
constexpr double kLoneValueMargin = 1;
constexpr qsizetype kMarkedPoints = 500;

constexpr const char* kTimeFormat = "MM-dd hh:mm";
// The widest time label, and the room (px) between two labels.
constexpr const char* kWidestTime = "12-28 20:08";
constexpr int kTimeLabelGap = 16;
constexpr int kMostTimeLabels = 5;

// The voltages of the phases in their usual colours (A yellow, B green, C red), the currents
// and further lines in colours of their own: the legend shows a line's colour only, so two
// lines of one colour could not be told apart there.
const QColor kLineColours[] = {QColor(0xD4, 0xA0, 0x00), QColor(0x2E, 0x9E, 0x3A),
                               QColor(0xD0, 0x21, 0x21), QColor(0x1F, 0x5F, 0xC8),
                               QColor(0x8E, 0x44, 0xAD), QColor(0x6D, 0x4C, 0x41),
                               QColor(0x00, 0x96, 0x88), QColor(0x55, 0x55, 0x55)};

// The line of column `column`: a colour of its own, solid on the first axis and dashed on the
// second.
QPen LinePen(size_t column, size_t axis) {
    QPen pen(kLineColours[column % std::size(kLineColours)], 2);
    if (axis > 0) pen.setStyle(Qt::DashLine);
    return pen;
}

// As many time labels as the plot's width holds whole: the chart would cut them short ("...").
void FitTimeLabels(QDateTimeAxis* axis, const QRectF& plot) {
    const int label = QFontMetrics(axis->labelsFont()).horizontalAdvance(kWidestTime);
    const int fit = static_cast<int>(plot.width()) / (label + kTimeLabelGap) + 1;
    axis->setTickCount(std::clamp(fit, 2, kMostTimeLabels));
}

qint64 AxisMs(TDateTime t) {
    return ToQDateTime(t).toMSecsSinceEpoch();
}

}  // namespace

TReadingsChart::TReadingsChart(QWidget* parent, const char* name, const QString& title,
                               const QStringList& axisTitles,
                               std::function<int(size_t column)> axisOf)
    : QChartView(parent), TimeAxis_(new QDateTimeAxis), AxisOf_(std::move(axisOf)) {
    setObjectName(name);
    setRenderHint(QPainter::Antialiasing);
    // The chart takes the room the page has; it must not widen the fixed-size window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The view comes with its own chart; one set in its place would be released, not freed.
    QChart* chart = this->chart();
    chart->setTitle(title);
    // Beside the plot: below it, a row of six names would have to share the chart's width.
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    TimeAxis_->setTitleText("时间");
    TimeAxis_->setFormat(kTimeFormat);
    connect(chart, &QChart::plotAreaChanged, this,
            [this](const QRectF& plot) { FitTimeLabels(TimeAxis_, plot); });
    chart->addAxis(TimeAxis_, Qt::AlignBottom);
    for (int k = 0; k < axisTitles.size(); ++k) {
        auto* axis = new QValueAxis;
        axis->setTitleText(axisTitles[k]);
        axis->setLabelFormat("%.2f");
        chart->addAxis(axis, k == 0 ? Qt::AlignLeft : Qt::AlignRight);
        ValueAxes_.push_back(axis);
    }
    Show({});
}

void TReadingsChart::Show(const TReadingTable& table) {
    QChart* chart = this->chart();
    chart->removeAllSeries();
    std::vector<double> lows(ValueAxes_.size(), std::numeric_limits<double>::max());
    std::vector<double> highs(ValueAxes_.size(), std::numeric_limits<double>::lowest());
    for (size_t c = 0; c < table.Columns.size(); ++c) {
        const size_t axis = static_cast<size_t>(AxisOf_(c));
        auto* line = new QLineSeries;
        line->setName(Q(table.Columns[c]));
        line->setPen(LinePen(c, axis));
        const TReadingSeries series = ColumnSeries(table, c);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(series.size()));
        for (const TReadingPoint& p : series) {
            points.append(QPointF(static_cast<qreal>(AxisMs(p.Time)), p.Value));
            lows[axis] = std::min(lows[axis], p.Value);
            highs[axis] = std::max(highs[axis], p.Value);
        }
        // A single read is still seen; a month of reads a minute apart is a line, and a
        // marker for each of its points would only slow the drawing.
        line->setPointsVisible(points.size() <= kMarkedPoints);
        line->replace(points);  // in one go: a signal per appended point adds up
        chart->addSeries(line);
        line->attachAxis(TimeAxis_);
        line->attachAxis(ValueAxes_[axis]);
    }
    FitTimeAxis(table);
    for (size_t k = 0; k < ValueAxes_.size(); ++k) FitValueAxis(ValueAxes_[k], lows[k], highs[k]);
}

void TReadingsChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    // The chart drops an axis that had no room while its page was still unlaid (a hidden tab
    // is tiny) and does not bring it back when the room comes: show the axes again.
    for (QAbstractAxis* axis : chart()->axes()) {
        axis->setVisible(false);
        axis->setVisible(true);
    }
}

void TReadingsChart::FitTimeAxis(const TReadingTable& table) {
    TDateTime first = Now(), last = first;
    if (!table.Rows.empty()) {
        first = table.Rows.front().Time;
        last = table.Rows.back().Time;
    }
    if (last - first < kLonePointMinutes / kMinutesPerDay) {
        first -= kLonePointMinutes / kMinutesPerDay;
        last += kLonePointMinutes / kMinutesPerDay;
    }
    TimeAxis_->setRange(ToQDateTime(first), ToQDateTime(last));
}

void TReadingsChart::FitValueAxis(QValueAxis* axis, double low, double high) {
    if (low > high) low = high = 0;  // nothing on this axis
    if (high - low < kLoneValueMargin) {
        low -= kLoneValueMargin;
        high += kLoneValueMargin;
    }
    axis->setRange(low, high);
    axis->applyNiceNumbers();
}
