/*
 * Paints a lamp picture by hand inside a centred square. paintEvent picks colours from the enabled
 * and lit states and calls the road or globe painter by kind. Each painter draws the glow first,
 * then the housing, then the glass, so the glass lies over the housing and the halo stays behind
 * both. SetLit repaints only on a change, and a left press emits clicked.
 */
#include "ui/LampPicture.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

struct TLampColours {
    QColor Housing, Glass, Glow, Outline;
};

TLampColours ColoursOf(bool enabled, bool lit) {
    // Disabled lamps get greys and a transparent glow, so PaintGlow draws nothing for them.
    if (!enabled)
        return {QColor(0xD4, 0xD4, 0xD4), QColor(0xEC, 0xEC, 0xEC), Qt::transparent,
                QColor(0xB8, 0xB8, 0xB8)};
    if (lit)
        return {QColor(0x3A, 0x46, 0x5A), QColor(0xFF, 0xD8, 0x2E), QColor(0xFF, 0xE8, 0x70, 150),
                QColor(0x2A, 0x33, 0x42)};
    // Enabled but dark: the same housing as lit, grey glass and no glow; only the lit case has a
    // non-transparent glow.
    return {QColor(0x3A, 0x46, 0x5A), QColor(0x7D, 0x84, 0x8E), Qt::transparent,
            QColor(0x2A, 0x33, 0x42)};
}

// A soft halo around a lit lamp.
void PaintGlow(QPainter& painter, const QPointF& centre, qreal radius, const QColor& glow) {
    // A fully transparent glow means no halo; this is how dark and disabled lamps skip it.
    if (glow.alpha() == 0) return;
    QRadialGradient halo(centre, radius);
    halo.setColorAt(0, glow);
    // Fades to the same colour at alpha 0, so the edge of the halo blends into the background.
    halo.setColorAt(1, QColor(glow.red(), glow.green(), glow.blue(), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, radius, radius);
}

// A road lamp: a flat hood on a short arm with the glass underneath.
void PaintRoadLamp(QPainter& painter, const QRectF& box, const TLampColours& colours) {
    const qreal w = box.width(), h = box.height();
    const QPointF glassCentre(box.center().x(), box.top() + h * 0.52);
    // The halo is centred a little below the glass, with a radius of 48% of the width.
    PaintGlow(painter, glassCentre + QPointF(0, h * 0.1), w * 0.48, colours.Glow);
    painter.setPen(QPen(colours.Outline, 1.2));
    painter.setBrush(colours.Housing);
    // The arm: 3 px wide, centred, from 8% to 30% of the height, where the hood starts.
    painter.drawRect(QRectF(box.center().x() - 1.5, box.top() + h * 0.08, 3, h * 0.22));
    QPainterPath hood;
    // The hood is a trapezoid from 30% to 50% of the height, wider at the bottom.
    hood.moveTo(box.left() + w * 0.12, box.top() + h * 0.50);
    hood.lineTo(box.left() + w * 0.28, box.top() + h * 0.30);
    hood.lineTo(box.right() - w * 0.28, box.top() + h * 0.30);
    hood.lineTo(box.right() - w * 0.12, box.top() + h * 0.50);
    hood.closeSubpath();
    painter.drawPath(hood);
    painter.setBrush(colours.Glass);
    // Angles are in sixteenths of a degree: start 180°, span 180° gives the lower half of the
    // ellipse, so the glass hangs from 51% to 66% of the height.
    painter.drawChord(QRectF(box.left() + w * 0.16, box.top() + h * 0.36, w * 0.68, h * 0.30),
                      180 * 16, 180 * 16);
}

// A globe lamp: a round glass on a thin stem.
void PaintGlobeLamp(QPainter& painter, const QRectF& box, const TLampColours& colours) {
    const qreal w = box.width(), h = box.height();
    const QPointF centre(box.center().x(), box.top() + h * 0.40);
    const qreal radius = w * 0.20;
    PaintGlow(painter, centre, w * 0.42, colours.Glow);
    painter.setPen(QPen(colours.Outline, 1.2));
    painter.setBrush(colours.Housing);
    // The stem is 3 px wide and runs from the bottom of the globe down 28% of the height.
    painter.drawRect(QRectF(box.center().x() - 1.5, centre.y() + radius, 3, h * 0.28));
    // The collar is 4 px tall and starts 1 px inside the globe; the globe, drawn after it, covers
    // that overlap.
    painter.drawRect(QRectF(box.center().x() - w * 0.11, centre.y() + radius - 1, w * 0.22, 4));
    painter.setBrush(colours.Glass);
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace

TLampPicture::TLampPicture(TKind kind, QWidget* parent) : QWidget(parent), Kind_(kind) {
    setMinimumSize(36, 36);
    setCursor(Qt::PointingHandCursor);
}

void TLampPicture::SetLit(bool lit) {
    // An unchanged state returns without update(), so no repaint is queued.
    if (Lit_ == lit) return;
    Lit_ = lit;
    update();
}

void TLampPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lit counts only while enabled, so a disabled lamp shows grey whatever Lit_ holds.
    const TLampColours colours = ColoursOf(isEnabled(), Lit_ && isEnabled());
    const qreal side = std::min(width(), height());
    // A square of the shorter side, centred: a 60×40 widget gives side 40 at x 10, y 0.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (Kind_ == TKind::Road) {
        PaintRoadLamp(painter, box, colours);
    } else {
        PaintGlobeLamp(painter, box, colours);
    }
}

void TLampPicture::mousePressEvent(QMouseEvent* event) {
    // After the signal, the event is still passed on to QWidget.
    if (event->button() == Qt::LeftButton) emit clicked();
    QWidget::mousePressEvent(event);
}
