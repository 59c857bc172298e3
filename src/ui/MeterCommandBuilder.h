#pragma once
// Beside the meter-command box: builds the command that reads a meter's total active energy
// from its twelve-digit number and protocol, and adds it to the box.

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class TMeterCommandBuilder : public QWidget {
    Q_OBJECT
public:
    TMeterCommandBuilder(QPlainTextEdit* commandBox, QWidget* parent = nullptr);

private:
    void AddCommand();

    QPlainTextEdit* CommandBox_;
    QLineEdit* edtMeterAddress;
    QComboBox* cmbMeterProtocol;
};
