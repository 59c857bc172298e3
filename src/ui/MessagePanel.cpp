/*
 * Shows log lines in a read-only text edit, with coloured lines in bold. AddMessage appends at
 * once, while AddMessageSoon queues lines and lets a single-shot timer flush them together. Both
 * go through AppendWaiting, which writes the queue in one edit block, restarts the document once
 * it grows past kMaxLines and scrolls to the end.
 */
#include "ui/MessagePanel.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <utility>

#include "ui/BandedScrollBarStyle.h"

TMessagePanel::TMessagePanel(QWidget* parent) : QTextEdit(parent) {
    setObjectName("memMessages");
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Painted again with every batch of lines: its fills stay on the main thread.
    auto* barStyle = new TBandedScrollBarStyle;
    // Owned by the panel so it is deleted with it; setStyle does not take ownership.
    barStyle->setParent(this);
    verticalScrollBar()->setStyle(barStyle);
    // Long lines wrap: a panel scrolled sideways hides the start of every line.
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WaitTimer_ = new QTimer(this);
    WaitTimer_->setObjectName("tmrMessages");
    WaitTimer_->setSingleShot(true);
    WaitTimer_->setInterval(kWaitMs);
    connect(WaitTimer_, &QTimer::timeout, this, &TMessagePanel::AppendWaiting);
}

int TMessagePanel::LineCount() const {
    // An empty document still has one block, so it counts as 0 lines.
    return document()->isEmpty() ? 0 : document()->blockCount();
}

void TMessagePanel::AddMessage(const QString& text, const QColor& colour) {
    // Queued first, so it follows any lines still waiting for the timer, then everything is
    // flushed at once.
    Waiting_.push_back({text, colour});
    AppendWaiting();
}

void TMessagePanel::AddMessageSoon(const QString& text, const QColor& colour) {
    Waiting_.push_back({text, colour});
    // Later lines do not restart the timer, so the first queued line waits at most kWaitMs and a
    // burst shares one flush.
    if (!WaitTimer_->isActive()) WaitTimer_->start();
}

void TMessagePanel::AppendWaiting() {
    // Stops a pending timeout, since this call already empties the queue.
    WaitTimer_->stop();
    if (Waiting_.empty()) return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // One edit: the document is laid out once for all the lines.
    cursor.beginEditBlock();
    // std::exchange takes the queue and leaves Waiting_ empty before any line is written.
    for (const TLine& line : std::exchange(Waiting_, {})) {
        // Past kMaxLines the whole document is dropped and writing starts again on an empty one;
        // the edit block is closed before clearing and reopened on the new cursor.
        if (LineCount() > kMaxLines) {
            cursor.endEditBlock();
            clear();
            cursor = QTextCursor(document());
            cursor.beginEditBlock();
        }
        Append(cursor, line);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TMessagePanel::Append(QTextCursor& cursor, const TLine& line) {
    // A new block is inserted only when text already exists, so the first line leaves no blank
    // line above it.
    if (!document()->isEmpty()) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat format;
    // An invalid colour, or the palette's own text colour, keeps the default format; any other
    // colour is shown in bold.
    if (line.Colour.isValid() && line.Colour != palette().color(QPalette::Text)) {
        format.setForeground(line.Colour);
        format.setFontWeight(QFont::Bold);
    }
    cursor.insertText(line.Text, format);
}

void TMessagePanel::Clear() {
    WaitTimer_->stop();
    // Dropping the queue and stopping the timer keeps a pending flush from writing old lines after
    // the clear.
    Waiting_.clear();
    clear();
}

void TMessagePanel::ClearMessages() {
    Clear();
    // Besides clearing, this puts the cursor at the start and gives the panel focus.
    moveCursor(QTextCursor::Start);
    setFocus();
}
