#include "ui/PageWidgets.h"

#include <QGridLayout>

namespace {

constexpr int kLoopsPerRow = 8;

}  // namespace

QComboBox* NamedCombo(QWidget* parent, const char* name, const QStringList& texts) {
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItems(texts);
    combo->setCurrentIndex(-1);
    return combo;
}

QWidget* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    layout->addStretch();
    return row;
}

TLoopBoxes::TLoopBoxes(QWidget* parent, const QString& prefix, const QString& suffix)
    : Panel_(new QWidget(parent)) {
    auto* layout = new QGridLayout(Panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(2);
    layout->setVerticalSpacing(0);
    for (int loop = 1; loop <= static_cast<int>(Boxes_.size()); ++loop) {
        auto* box = new QCheckBox(QString::number(loop), Panel_);
        box->setObjectName(prefix + QString::number(loop) + suffix);
        Boxes_[loop - 1] = box;
        layout->addWidget(box, (loop - 1) / kLoopsPerRow, (loop - 1) % kLoopsPerRow);
    }
}

std::uint16_t TLoopBoxes::Mask() const {
    std::uint16_t mask = 0;
    for (size_t k = 0; k < Boxes_.size(); ++k)
        if (Boxes_[k]->isChecked()) mask |= static_cast<std::uint16_t>(1u << k);
    return mask;
}

void TLoopBoxes::SetMask(std::uint16_t mask) {
    for (size_t k = 0; k < Boxes_.size(); ++k) Boxes_[k]->setChecked((mask >> k) & 1u);
}

void ShowBlank(QDateTimeEdit* field) {
    field->setSpecialValueText(" ");
    field->setDateTime(field->minimumDateTime());
}

bool IsBlank(const QDateTimeEdit* field) {
    return !field->specialValueText().isEmpty() && field->dateTime() == field->minimumDateTime();
}

void ShowMoment(QDateTimeEdit* field, const QDateTime& moment) {
    field->setSpecialValueText({});
    field->setDateTime(moment);
}
