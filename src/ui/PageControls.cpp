/*
 * Builds the named controls, fixed-width text boxes, caption rows and group boxes of the pages. It
 * also turns core texts and marked texts into what the boxes show. ShowMarkedText first lays the
 * lines out as plain blocks, then recolours two-character spans in place, so the spans' line and
 * column numbers must refer to the text exactly as inserted.
 */
#include "ui/PageControls.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "status/LcuViews.h"
#include "ui/UiText.h"

namespace {

// Byte pairs and status columns line up only in a fixed-width font.
void UseFixedFont(QWidget* box) {
    // Takes the system's fixed font rather than a named family, so the columns align on any
    // platform.
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QColor MarkColour(TMark mark) {
    // Red marks show in red; every other mark shows in dark blue.
    return mark == TMark::Red ? QColor(Qt::red) : QColor(0, 0, 0x80);
}

}  // namespace

QPushButton* PageButton(const char* caption, QWidget* parent, const char* name) {
    return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

QLineEdit* PageEdit(QWidget* parent, const char* name, const char* text) {
    return Named(new QLineEdit(QString::fromUtf8(text), parent), name);
}

QPlainTextEdit* PageMemo(QWidget* parent, const char* name, bool readOnly) {
    auto* memo = Named(new QPlainTextEdit(parent), name);
    memo->setReadOnly(readOnly);
    // Without wrapping, a long reply line stays on one row, and its byte pairs keep their columns.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    UseFixedFont(memo);
    return memo;
}

QTextEdit* PageRichMemo(QWidget* parent, const char* name) {
    auto* memo = Named(new QTextEdit(parent), name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QTextEdit::NoWrap);
    UseFixedFont(memo);
    return memo;
}

QHBoxLayout* CaptionRow(const char* caption, std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(caption)));
    // The stretch between the caption and the widgets pushes the widgets to the row's right edge.
    row->addStretch();
    for (QWidget* widget : widgets) row->addWidget(widget);
    return row;
}

QGroupBox* PageGroup(const char* title, QLayout* layout) {
    auto* group = new QGroupBox(QString::fromUtf8(title));
    group->setLayout(layout);
    return group;
}

QString MemoText(const std::string& text) {
    QString shown = Q(text);
    // Example: "A\r\nB\r\n" becomes "A\nB" after the line ends are replaced and one trailing
    // newline is chopped. Without the chop, the box would show an empty last line.
    shown.replace("\r\n", "\n");
    if (shown.endsWith('\n')) shown.chop(1);
    return shown;
}

void ShowMarkedText(QTextEdit* box, const TMarkedText& text) {
    // Clearing first drops the colours of the text shown before.
    box->clear();
    QTextCursor cursor(box->document());
    for (size_t line = 0; line < text.Lines.size(); ++line) {
        if (line > 0) cursor.insertBlock();
        // An empty format keeps each line from inheriting the formatting that is at the cursor.
        cursor.insertText(Q(text.Lines[line]), QTextCharFormat());
    }
    for (const TMarkedSpan& span : text.Spans) {
        // Spans are addressed by block number, which matches the line index, because each line
        // after the first was inserted as a new block.
        const QTextBlock block = box->document()->findBlockByNumber(span.Line);
        QTextCursor part(block);
        part.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, span.Column);
        // The anchor stays at the span's column, and the selection reaches two characters further:
        // one byte pair.
        part.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
        QTextCharFormat format;
        format.setForeground(MarkColour(span.Mark));
        // Merging changes only the foreground and leaves the font and other attributes as they
        // were.
        part.mergeCharFormat(format);
    }
}
