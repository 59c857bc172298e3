/*
 * Builds the small controls of the pages: named buttons, lists, edits, text boxes, rows and
 * groups. It also provides date fields that can show nothing, and a panel of sixteen loop check
 * boxes read and written as a bit mask. Further parts are grids of exclusive radio buttons and the
 * display of core texts and coloured byte pairs. The blank-date helpers share one rule: a field
 * counts as blank only while it has special value text and sits at its minimum. ShowMarkedText
 * recolours spans after laying out all lines, so span positions refer to the inserted text.
 */
#include "ui/PageWidgets.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "status/LcuViews.h"
#include "ui/UiText.h"

namespace {

// Byte pairs and status columns line up only in a fixed-width font.
void UseFixedFont(QWidget* box) {
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QColor MarkColour(TMark mark) {
    return mark == TMark::Red ? QColor(Qt::red) : QColor(0, 0, 0x80);
}

}  // namespace

QComboBox* NamedCombo(QWidget* parent, const char* name, const QStringList& texts) {
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItems(texts);
    // Index -1 leaves the box empty until a caller picks an item.
    combo->setCurrentIndex(-1);
    return combo;
}

QLineEdit* PageEdit(QWidget* parent, const char* name, const char* text) {
    return Named(new QLineEdit(QString::fromUtf8(text), parent), name);
}

QPlainTextEdit* PageMemo(QWidget* parent, const char* name, bool readOnly) {
    auto* memo = Named(new QPlainTextEdit(parent), name);
    memo->setReadOnly(readOnly);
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

QWidget* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Zero margins let a row sit flush inside another layout.
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    // The trailing stretch keeps the widgets at their natural widths, packed to the left.
    layout->addStretch();
    return row;
}

QHBoxLayout* CaptionRow(const char* caption, std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(caption)));
    // The stretch pushes the widgets to the right edge, away from the caption.
    row->addStretch();
    for (QWidget* widget : widgets) row->addWidget(widget);
    return row;
}

QGroupBox* PageGroup(const char* title, QLayout* layout) {
    auto* group = new QGroupBox(QString::fromUtf8(title));
    group->setLayout(layout);
    return group;
}

void ShowBlank(QDateTimeEdit* field) {
    // Qt shows the special value text instead of the value while the field is at its minimum, so a
    // single space reads as blank.
    field->setSpecialValueText(" ");
    field->setDateTime(field->minimumDateTime());
}

bool IsBlank(const QDateTimeEdit* field) {
    // Both conditions are tested because ShowMoment clears the special text. That way, a real
    // moment equal to the minimum is not taken for blank.
    return !field->specialValueText().isEmpty() && field->dateTime() == field->minimumDateTime();
}

void ShowMoment(QDateTimeEdit* field, const QDateTime& moment) {
    // Clearing the special text first lets a moment at the field's minimum still show as a value.
    field->setSpecialValueText({});
    field->setDateTime(moment);
}

TLoopBoxes::TLoopBoxes(QWidget* parent, const QString& prefix, const QString& suffix,
                       TLoopBoxesShape shape)
    : Panel_(new QWidget(parent)) {
    auto* layout = new QGridLayout(Panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    if (shape.Close) {
        // The close shape trims the spacing so that several panels of boxes fit beside each other.
        layout->setHorizontalSpacing(2);
        layout->setVerticalSpacing(0);
    }
    for (int loop = 1; loop <= kLoops; ++loop) {
        auto* box = new QCheckBox(QString::number(loop), Panel_);
        box->setObjectName(prefix + QString::number(loop) + suffix);
        Boxes_[loop - 1] = box;
        // Boxes fill row by row. With PerRow 8, box 9 goes to row 1, column 0, and box 16 to row
        // 1, column 7.
        layout->addWidget(box, (loop - 1) / shape.PerRow, (loop - 1) % shape.PerRow);
    }
}

std::uint16_t TLoopBoxes::Mask() const {
    std::uint16_t mask = 0;
    for (size_t k = 0; k < Boxes_.size(); ++k)
        if (Boxes_[k]->isChecked()) mask |= static_cast<std::uint16_t>(1u << k);
    return mask;
}

void TLoopBoxes::SetMask(std::uint16_t mask) {
    // Each box takes its own bit; only the low sixteen bits are ever read.
    for (size_t k = 0; k < Boxes_.size(); ++k) Boxes_[k]->setChecked((mask >> k) & 1u);
}

TRadioGrid::TRadioGrid(QWidget* parent, const std::vector<TRadioChoice>& choices, int columns,
                       int firstId)
    : Layout(new QGridLayout), Group(new QButtonGroup(parent)) {
    for (const TRadioChoice& choice : choices) {
        // The index comes from the buttons added so far, so it runs 0, 1, 2, … in the order of the
        // choices.
        const int k = static_cast<int>(Buttons.size());
        auto* button = Named(new QRadioButton(choice.Caption, parent), choice.Name);
        Group->addButton(button, firstId + k);
        // Example: with 3 columns and firstId 1, the fifth choice (k = 4) lies at row 1, column 1,
        // with id 5.
        Layout->addWidget(button, k / columns, k % columns);
        Buttons.push_back(button);
    }
}

QString MemoText(const std::string& text) {
    QString shown = Q(text);
    shown.replace("\r\n", "\n");
    // Example: "A\r\nB\r\n" becomes "A\nB". Only one trailing newline is chopped, so the box does
    // not end in an empty line.
    if (shown.endsWith('\n')) shown.chop(1);
    return shown;
}

void ShowMarkedText(QTextEdit* box, const TMarkedText& text) {
    box->clear();
    QTextCursor cursor(box->document());
    for (size_t line = 0; line < text.Lines.size(); ++line) {
        // Each line after the first starts a new block, so a span's Line can be looked up as a
        // block number.
        if (line > 0) cursor.insertBlock();
        // An empty format keeps a line from inheriting the cursor's formatting.
        cursor.insertText(Q(text.Lines[line]), QTextCharFormat());
    }
    for (const TMarkedSpan& span : text.Spans) {
        const QTextBlock block = box->document()->findBlockByNumber(span.Line);
        QTextCursor part(block);
        part.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, span.Column);
        // The selection runs from the span's column over exactly two characters: one byte pair.
        part.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
        QTextCharFormat format;
        format.setForeground(MarkColour(span.Mark));
        // Merging sets only the colour and keeps the fixed font.
        part.mergeCharFormat(format);
    }
}
