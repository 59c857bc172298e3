#pragma once
// A scroll bar style that looks exactly like the program's style but paints its bars in bands
// a few lines high.
//
// The toolkit's raster painter hands a fill of more than about a hundred scan-line spans (a
// gradient over a tall rectangle, as in a vertical scroll bar) to its worker threads and waits
// for them. On a busy machine the wait for those threads to be scheduled is tens of
// milliseconds, and the message panel's scroll bar is painted again with every batch of lines:
// during a storm of registrations that wait was the longest the main thread ever sat. Painted
// band by band, each fill is short enough to stay on the main thread; the picture is the same
// but for rounding in the last bit of an antialiased edge.

#include <QImage>
#include <QProxyStyle>

class TBandedScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Few enough lines that even an antialiased shape's spans stay under the painter's limit.
    static constexpr int kBandLines = 16;

    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

private:
    QImage Band(ComplexControl control, const QStyleOptionComplex* option, const QPainter* painter,
                const QWidget* widget, const QRect& band) const;
};
