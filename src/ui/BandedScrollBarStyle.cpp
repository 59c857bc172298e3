/*
 * Paints scroll bars in horizontal strips. drawComplexControl cuts the control's rectangle into
 * strips of kBandLines rows and has Band paint the whole control through the proxied style into an
 * offscreen image that covers only one strip. The strips are then drawn top to bottom onto the
 * real painter. Other controls, and painters without a device, go straight to the base style.
 */
#include "ui/BandedScrollBarStyle.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QStyleOptionComplex>
#include <algorithm>

void TBandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                               const QStyleOptionComplex* option, QPainter* painter,
                                               const QWidget* widget) const {
    // Band reads the device's pixel ratio, so a painter with no device is drawn unbanded.
    if (control != CC_ScrollBar || painter->device() == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect area = option->rect;
    // The last band is cut to the rows left: a 40-row bar gives bands at rows 0, 16 and 32, the
    // last one 8 rows high.
    for (int top = area.top(); top <= area.bottom(); top += kBandLines) {
        const QRect band(area.left(), top, area.width(),
                         std::min(kBandLines, area.bottom() - top + 1));
        painter->drawImage(band.topLeft(), Band(control, option, painter, widget, band));
    }
}

// The whole control painted into a picture only as high as the band: what falls outside it is
// dropped, and no fill inside it can be longer than the band.
QImage TBandedScrollBarStyle::Band(ComplexControl control, const QStyleOptionComplex* option,
                                   const QPainter* painter, const QWidget* widget,
                                   const QRect& band) const {
    const qreal ratio = painter->device()->devicePixelRatioF();
    QImage image(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter bandPainter(&image);
    bandPainter.setRenderHints(painter->renderHints());
    bandPainter.setFont(painter->font());
    bandPainter.setPen(painter->pen());
    bandPainter.setBrush(painter->brush());
    // Shifting by the band's corner makes the base style's coordinates land inside the image;
    // whatever it paints outside the band falls off the image.
    bandPainter.translate(-band.topLeft());
    QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
    return image;
}
