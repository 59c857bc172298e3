#pragma once
// Small builders for the controls of the pages: named buttons, lists, edits and text boxes,
// rows and groups, the sixteen loop boxes, grids of radio buttons, the focus hand-over of a
// failed check, and the display of texts and coloured byte pairs.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/CheckError.h"
#include "ui/WidgetNames.h"

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTextEdit;
struct TMarkedText;

inline QPushButton* NamedButton(const QString& caption, QWidget* parent, const char* name) {
    return Named(new QPushButton(caption, parent), name);
}

// A combo box with its fixed texts, without selection.
QComboBox* NamedCombo(QWidget* parent, const char* name, const QStringList& texts = {});

QLineEdit* PageEdit(QWidget* parent, const char* name, const char* text = "");
// A box of text; read-only ones show the controller's replies.
QPlainTextEdit* PageMemo(QWidget* parent, const char* name, bool readOnly);
// A read-only box that shows coloured text.
QTextEdit* PageRichMemo(QWidget* parent, const char* name);

// Widgets side by side in one row without margins, followed by a stretch.
QWidget* Row(std::initializer_list<QWidget*> widgets);
// The caption at the left, the widgets at the right.
QHBoxLayout* CaptionRow(const char* caption, std::initializer_list<QWidget*> widgets);
// A group box holding the layout.
QGroupBox* PageGroup(const char* title, QLayout* layout);

// Hands the focus to the field whose check failed.
class TFieldFocus : public TFocusTarget {
public:
    explicit TFieldFocus(QWidget* field) : Field_(field) {}
    void TakeFocus() override { Field_->setFocus(); }

private:
    QWidget* Field_;
};

// A date or time field that shows nothing, for a moment the controller does not hold: it
// shows blank while it stays at its lowest value, until ShowMoment gives it one.
void ShowBlank(QDateTimeEdit* field);
bool IsBlank(const QDateTimeEdit* field);
void ShowMoment(QDateTimeEdit* field, const QDateTime& moment);

// How the sixteen loop boxes lie: boxes a row, and whether they sit close together (beside
// other rows of boxes) or at the layout's usual spacing.
struct TLoopBoxesShape {
    int PerRow = 8;
    bool Close = true;
};

// Sixteen loop boxes "1".."16" named prefix + n + suffix, row by row.
class TLoopBoxes {
public:
    static constexpr int kLoops = 16;

    TLoopBoxes(QWidget* parent, const QString& prefix, const QString& suffix,
               TLoopBoxesShape shape = {});
    QWidget* Panel() const { return Panel_; }
    const std::array<QCheckBox*, kLoops>& Boxes() const { return Boxes_; }
    // Bit n-1 for box n.
    std::uint16_t Mask() const;
    void SetMask(std::uint16_t mask);

private:
    QWidget* Panel_;
    std::array<QCheckBox*, kLoops> Boxes_{};
};

// One radio button of a choice: its object name and caption.
struct TRadioChoice {
    QString Name;
    QString Caption;
};

// The radio buttons of one choice in one exclusive group, the k-th with id firstId + k, laid
// row by row in a grid of the given columns.
struct TRadioGrid {
    TRadioGrid(QWidget* parent, const std::vector<TRadioChoice>& choices, int columns,
               int firstId = 0);

    QGridLayout* Layout;
    QButtonGroup* Group;
    std::vector<QRadioButton*> Buttons;
};

// A core text (lines ending in CR LF) as the box shows it.
QString MemoText(const std::string& text);
void ShowMarkedText(QTextEdit* box, const TMarkedText& text);
