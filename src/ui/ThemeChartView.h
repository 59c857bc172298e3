#pragma once
// The Gantt chart of a plan: rows for loops 1..16 under a time axis with a grid line every
// hour. It paints the bars it is given and nothing else; the bars come from the core.

#include <QWidget>

#include "schedules/ThemeChart.h"

class QPainter;

class TThemeChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAxisHeight = 22;
    static constexpr int kDefaultRowHeight = 22;

    explicit TThemeChartView(QWidget* parent = nullptr);

    void SetChart(TThemeChart chart);
    const TThemeChart& Chart() const { return Chart_; }
    // Rows get this height; the chart is as tall as the axis and 16 rows.
    void SetRowHeight(int height);
    int RowHeight() const { return RowHeight_; }
    // The vertical extent of loop n's row (1..16), in the chart's coordinates.
    int RowTop(int row) const { return kAxisHeight + (row - 1) * RowHeight_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double XOf(TDateTime t) const;
    void PaintAxis(QPainter& painter) const;
    void PaintBar(QPainter& painter, const TChartBar& bar) const;

    TThemeChart Chart_;
    int RowHeight_ = kDefaultRowHeight;
};
