#pragma once
// A line chart of a reading table over time: one line per column with the column's name in
// the legend, a date-time axis below and one value axis per unit at the sides.

#include <QChartView>
#include <QStringList>
#include <functional>

#include "status/ReadingSeries.h"

class QDateTimeAxis;
class QValueAxis;

class TReadingsChart : public QChartView {
    Q_OBJECT
public:
    // `axisTitles`: the value axes with their units, the first at the left, a second at the
    // right; `axisOf` says which of them a column's values belong to.
    TReadingsChart(QWidget* parent, const char* name, const QString& title,
                   const QStringList& axisTitles, std::function<int(size_t column)> axisOf);

    // Shows the table in place of what was shown.
    void Show(const TReadingTable& table);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitTimeAxis(const TReadingTable& table);
    static void FitValueAxis(QValueAxis* axis, double low, double high);

    QDateTimeAxis* TimeAxis_;
    std::vector<QValueAxis*> ValueAxes_;
    std::function<int(size_t)> AxisOf_;
};
