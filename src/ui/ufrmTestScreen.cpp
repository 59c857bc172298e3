// The fixed-size main window on the screen it is on: as large as its controls ask, never larger
// than what the window manager leaves of the screen (a laptop's 1366x768 less its panel), and
// kept inside that area. Pages that do not fit then scroll inside the page area.

#include <QDockWidget>
#include <QLayout>
#include <QMoveEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "ui/TraceDock.h"
#include "ui/ufrmTest.h"

namespace {

// Until the window manager has framed the window, a title bar and thin borders are assumed.
constexpr QSize kAssumedFrame(10, 36);
// A floating trace panel keeps this far from the edges of the screen and the window.
constexpr int kTraceMargin = 20;

// The frame's top left put where the frame of `size` lies wholly inside `room` (as far as
// it can).
QPoint Inside(const QRect& room, const QPoint& topLeft, const QSize& size) {
    const int x = std::max(room.left(), std::min(topLeft.x(), room.right() + 1 - size.width()));
    const int y = std::max(room.top(), std::min(topLeft.y(), room.bottom() + 1 - size.height()));
    return {x, y};
}

}  // namespace

QSize TfrmTest::FrameSize() const {
    const QSize framed = frameGeometry().size() - size();
    // Known once the window manager framed the shown window; assumed before.
    const bool known = isVisible() && (framed.width() > 0 || framed.height() > 0);
    return known ? framed : kAssumedFrame;
}

QRect TfrmTest::AvailableArea() const {
    const QScreen* where = screen();
    return where ? where->availableGeometry() : QRect();
}

void TfrmTest::FitToScreen() {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (QLayout* frame = layout()) frame->activate();
    NaturalSize_ = sizeHint().expandedTo(minimumSizeHint());
    FittedFrame_ = FrameSize();
    QSize fitted = NaturalSize_;
    const QRect room = AvailableArea();
    if (room.isValid()) fitted = fitted.boundedTo(room.size() - FittedFrame_);
    setFixedSize(fitted);
    KeepOnScreen();
}

void TfrmTest::KeepOnScreen() {
    const QRect room = AvailableArea();
    if (!isVisible() || !room.isValid()) return;
    const QRect frame = frameGeometry();
    const QPoint shift = Inside(room, frame.topLeft(), frame.size()) - frame.topLeft();
    // By the frame's shift: a window manager may put the frame a border's width off the place
    // asked for.
    if (!shift.isNull()) move(pos() + shift);
}

void TfrmTest::WatchScreen() {
    QWindow* window = windowHandle();
    if (!window || WatchedWindow_ == window) return;
    WatchedWindow_ = window;
    const auto follow = [this](QScreen* where) {
        disconnect(ScreenWatch_);
        if (where)
            ScreenWatch_ = connect(where, &QScreen::availableGeometryChanged, this,
                                   [this] { FitToDocks(); });
        FitToDocks();
    };
    connect(window, &QWindow::screenChanged, this, follow);
    window->installEventFilter(this);
    follow(window->screen());
}

bool TfrmTest::eventFilter(QObject* watched, QEvent* event) {
    // The window manager's frame may become known only by the time the window is exposed,
    // after the last move.
    if (watched == WatchedWindow_ && event->type() == QEvent::Expose) FollowFrame();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmTest::FollowFrame() {
    if (FrameSize() != FittedFrame_)
        FitToDocks();
    else
        KeepOnScreen();
}

void TfrmTest::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FollowFrame();
}

void TfrmTest::FitToDocks() {
    FitToScreen();
    FloatTraceOffScreen();
}

void TfrmTest::FloatTraceOffScreen() {
    if (!dockTrace->isVisible() || dockTrace->isFloating()) return;
    const QRect room = AvailableArea();
    if (!room.isValid() || NaturalSize_.height() + FittedFrame_.height() <= room.height()) return;
    // Docked below the pages it would push the window past the screen's foot or squeeze the
    // pages: it floats over the window's foot instead, inside the screen.
    const int traceHeight = std::min(std::max(dockTrace->sizeHint().height(), dockTrace->height()),
                                     room.height() / 3);
    dockTrace->setFloating(true);
    const QRect window = frameGeometry();
    const QSize size(std::min(window.width(), room.width()) - 2 * kTraceMargin, traceHeight);
    const QPoint below(window.left() + kTraceMargin, window.bottom() - traceHeight - kTraceMargin);
    const QRect inner = room.adjusted(kTraceMargin, kTraceMargin, -kTraceMargin, -kTraceMargin);
    dockTrace->setGeometry(QRect(Inside(inner, below, size), size));
}
