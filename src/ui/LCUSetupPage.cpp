/*
 * Builds the single-lamp setup page: three editable address tables, a read-only guard message line
 * and a marked fault table, each in a group with its own read or send buttons. A send button runs
 * one of the Send methods, which parses the box text into a table object through ParsedTable and
 * hands the result to the TRtu6 session. A parse failure is reported with that table's own
 * message. Replies are shown through the display map set in the constructor, which refills the
 * matching box from CurrentParameters(). ResetForFirstShow empties every box.
 */
#include "ui/LCUSetupPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>

#include "platform/CheckError.h"
#include "protocol/Catalogue.h"
#include "app/SystemInit.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "status/LcuTables.h"
#include "status/LcuViews.h"
#include "ui/PageWidgets.h"
#include "ui/UiText.h"

namespace {

// A table typed by the user: any parse failure becomes the table's own message, and the box
// keeps what was typed.
template <class TTable>
TTable ParsedTable(const std::function<void(TTable&)>& parse, const char* message, QWidget* box) {
    // A default-built table that parse fills in place; when parsing succeeds it is returned as
    // filled.
    TTable table;
    try {
        parse(table);
    } catch (const TCheckError&) {
        // Focus goes back to the offending box first, so the user lands on the text to correct; a
        // null box, as the phase table passes, leaves focus where it is.
        if (box) box->setFocus();
        RaiseError(message);
    }
    return table;
}

}  // namespace

TLCUSetupPage::TLCUSetupPage(QWidget* parent) : TRtuPage("tsLCUSetup", "单灯设置", parent) {
    BuildLayout();
    // Each entry links a reply Item to the box it refills; BuildLayout passes the same Items to
    // the read buttons.
    SetReplyDisplay({
        {Item::GuardStatus,
         [this] { edtGuardMessages->setText(Q(CurrentParameters().GuardMessages.AsText())); }},
        {Item::LcuPhaseTable,
         [this] {
             // Only phase 1 is shown, matching SendLcuPhaseTable, which writes phase 1 alone.
             memLCUPhaseTableA->setPlainText(
                 MemoText(CurrentParameters().LcuPhaseTable.LampsOfPhase(1)));
         }},
        {Item::GuardAddressTable,
         [this] {
             memGuardAddressTable->setPlainText(
                 MemoText(CurrentParameters().GuardAddressTable.AsText()));
         }},
        {Item::OkLampAddressTable,
         [this] {
             memOkLampAddressTable->setPlainText(
                 MemoText(CurrentParameters().OkLampAddressTable.AsText()));
         }},
        {Item::LcuFaultTable,
         [this] {
             // The fault reply goes to a rich memo as marked text, so it is shown through
             // ShowMarkedText rather than setPlainText.
             ShowMarkedText(memTimeOutLampAddressTable,
                            TimeOutLampView(CurrentParameters().TimeOutLampAddressTable.AsText()));
         }},
    });
}

void TLCUSetupPage::BuildLayout() {
    memGuardAddressTable = PageMemo(this, "memGuardAddressTable", false);
    edtGuardMessages = PageEdit(this, "edtGuardMessages");
    // Guard messages are only read: the group built below gives this box a read button and no send
    // button.
    edtGuardMessages->setReadOnly(true);
    memLCUPhaseTableA = PageMemo(this, "memLCUPhaseTableA", false);
    memOkLampAddressTable = PageMemo(this, "memOkLampAddressTable", false);
    // A rich-text box, unlike the plain memos above, so that marked fault entries can be shown.
    memTimeOutLampAddressTable = PageRichMemo(this, "memTimeOutLampAddressTable");

    // A group: its box above, its buttons at the right below it.
    const auto group = [this](const char* title, QWidget* box,
                              const std::vector<TRowButton>& buttons) {
        // The box gets stretch 1, so it takes the spare height of the group and the button row
        // keeps its natural size.
        auto* layout = new QVBoxLayout;
        layout->addWidget(box, 1);
        layout->addLayout(ReadWriteRow(this, buttons));
        return PageGroup(title, layout);
    };
    // Two rows: row 0 holds the three editable tables, one per column; row 1 holds the guard
    // messages in column 0 and the fault table across columns 1 and 2.
    auto* layout = new QGridLayout(Body());
    layout->addWidget(
        group(" 电缆防盗报警地址表: ", memGuardAddressTable,
              ReadAndWrite("btnReceiveGuardAddressTable", Item::GuardAddressTable,
                           "btnSendGuardAddressTable", &TLCUSetupPage::SendGuardAddressTable)),
        0, 0);
    layout->addWidget(
        group(" 单灯控制器地址表: ", memLCUPhaseTableA,
              ReadAndWrite("btnReceiveLCUPhaseTableA", Item::LcuPhaseTable, "btnSendLCUPhaseTableA",
                           &TLCUSetupPage::SendLcuPhaseTable)),
        0, 1);
    layout->addWidget(
        group(" 活动单灯地址表: ", memOkLampAddressTable,
              ReadAndWrite("btnReceiveOkLampAddressTable", Item::OkLampAddressTable,
                           "btnSendOkLampAddressTable", &TLCUSetupPage::SendOkLampAddressTable)),
        0, 2);
    // AlignTop keeps the one-line edit and its button at the top of the cell instead of centring
    // them in the taller row.
    layout->addWidget(group(" 电缆防盗报警信息: ", edtGuardMessages,
                            {{"读取", "btnReceiveGuardMessages", ReadCommand(Item::GuardStatus)}}),
                      1, 0, Qt::AlignTop);
    layout->addWidget(
        group(" 单灯通讯故障表: ", memTimeOutLampAddressTable,
              {{"读取", "btnReceiveTimeOutLampAddressTable", ReadCommand(Item::LcuFaultTable)}}),
        1, 1, 1, 2);
    // Rows share extra height 3:2 in favour of the editable tables; the loop below gives the three
    // columns equal width.
    layout->setRowStretch(0, 3);
    layout->setRowStretch(1, 2);
    for (int column = 0; column < 3; ++column) layout->setColumnStretch(column, 1);
}

void TLCUSetupPage::SendGuardAddressTable(TRtu6& rtu) {
    const std::string text = S(memGuardAddressTable->toPlainText());
    const auto table = ParsedTable<TRtu6GuardAddressTable>(
        [&text](auto& t) { t.SetFromText(text); }, "电缆防盗地址表格式错误.", memGuardAddressTable);
    rtu.SendGuardAddressTable(table.Encode());
}

void TLCUSetupPage::SendLcuPhaseTable(TRtu6& rtu) {
    // The text is trimmed and upper-cased before parsing, so surrounding blank lines and
    // lower-case letters are accepted; the other two tables parse the text as typed.
    const std::string text = S(memLCUPhaseTableA->toPlainText().trimmed().toUpper());
    const auto table = ParsedTable<TRtu6LCUPhaseTable>(
        [&text](auto& t) { t.SetLampsOfPhase(1, text); }, "A相地址表数据格式错误.", nullptr);
    // The phase table goes to the session as an object, while the other two Send methods pass the
    // output of Encode().
    rtu.SendLcuPhaseTable(table);
}

void TLCUSetupPage::SendOkLampAddressTable(TRtu6& rtu) {
    const std::string text = S(memOkLampAddressTable->toPlainText());
    const auto table =
        ParsedTable<TRtu6OkLampAddressTable>([&text](auto& t) { t.SetFromText(text); },
                                             "可通讯单灯地址表格式错误.", memOkLampAddressTable);
    rtu.SendOkLampAddressTable(table.Encode());
}

// Clears all five boxes, editable and read-only alike.
void TLCUSetupPage::ResetForFirstShow() {
    for (QPlainTextEdit* memo : {memGuardAddressTable, memLCUPhaseTableA, memOkLampAddressTable})
        memo->clear();
    edtGuardMessages->clear();
    memTimeOutLampAddressTable->clear();
}
