#pragma once
// Small builders for the controls of the pages: named buttons and lists, rows, the sixteen
// loop boxes, and the focus hand-over of a failed check.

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

#include "platform/CheckError.h"
#include "ui/WidgetNames.h"

inline QPushButton* NamedButton(const QString& caption, QWidget* parent, const char* name) {
    return Named(new QPushButton(caption, parent), name);
}

// A combo box with its fixed texts, without selection.
QComboBox* NamedCombo(QWidget* parent, const char* name, const QStringList& texts = {});

// Widgets side by side in one row without margins, followed by a stretch.
QWidget* Row(std::initializer_list<QWidget*> widgets);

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

// Sixteen loop boxes "1".."16" named prefix + n + suffix, in two rows of eight.
class TLoopBoxes {
public:
    TLoopBoxes(QWidget* parent, const QString& prefix, const QString& suffix);
    QWidget* Panel() const { return Panel_; }
    // Bit n-1 for box n.
    std::uint16_t Mask() const;
    void SetMask(std::uint16_t mask);

private:
    QWidget* Panel_;
    std::array<QCheckBox*, 16> Boxes_{};
};
