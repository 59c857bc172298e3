/*
 * Builds a small panel under a meter-command box that it does not own. The panel holds an address
 * field, a protocol list and an add button. Pressing the button runs AddCommand inside RunGuarded,
 * and AddCommand rewrites the whole text of the box through MeterCommandTable.
 */
#include "ui/MeterCommandBuilder.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "session/MeterCommandTable.h"
#include "ui/PageWidgets.h"
#include "ui/RtuApplication.h"
#include "ui/UiText.h"

TMeterCommandBuilder::TMeterCommandBuilder(QPlainTextEdit* commandBox, QWidget* parent)
    : QWidget(parent), CommandBox_(commandBox) {
    edtMeterAddress = Named(new QLineEdit(this), "edtMeterAddress");
    // Typing stops at MeterFrame::kAddressDigits characters.
    edtMeterAddress->setMaxLength(static_cast<int>(MeterFrame::kAddressDigits));
    edtMeterAddress->setPlaceholderText("12位数字");
    cmbMeterProtocol = NamedCombo(this, "cmbMeterProtocol", {"DL/T 645-1997", "DL/T 645-2007"});
    // NamedCombo leaves no item chosen, so the first protocol is picked here as the default.
    cmbMeterProtocol->setCurrentIndex(0);
    auto* add = NamedButton("添加", this, "btnAddMeterCommand");
    connect(add, &QPushButton::clicked, this, [this] { RunGuarded([this] { AddCommand(); }); });

    // Two short rows under the command box, so the box keeps the page's width for its
    // long hexadecimal lines.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("电表地址:", this), 0, 0);
    layout->addWidget(edtMeterAddress, 0, 1);
    layout->addWidget(new QLabel("规约:", this), 0, 2);
    layout->addWidget(cmbMeterProtocol, 0, 3);
    layout->addWidget(new QLabel("数据项:", this), 1, 0);
    layout->addWidget(new QLabel("正向有功总电能", this), 1, 1);
    layout->addWidget(add, 1, 3);
    layout->setColumnStretch(1, 1);
}

void TMeterCommandBuilder::AddCommand() {
    // Index 1 selects DL/T 645-2007; any other index, including -1 when nothing is chosen, falls
    // back to 1997.
    const auto protocol = cmbMeterProtocol->currentIndex() == 1 ? MeterFrame::TProtocol::Dlt2007
                                                                : MeterFrame::TProtocol::Dlt1997;
    // The box's entire text is replaced by what AppendReadEnergy returns for the current text,
    // address and protocol, so the earlier lines stay only as far as that call keeps them.
    CommandBox_->setPlainText(Q(MeterCommandTable::AppendReadEnergy(
        S(CommandBox_->toPlainText()), S(edtMeterAddress->text()), protocol)));
}
