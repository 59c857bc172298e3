#pragma once
// Page "单灯设置": the tables that tell the controller which single-lamp units exist and which
// guard the cable, edited and shown as text.

#include <string>

#include "ui/RtuPage.h"

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

class TLCUSetupPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TLCUSetupPage(QWidget* parent = nullptr);

    void ResetForFirstShow() override;

private:
    void BuildLayout();
    void SendGuardAddressTable(TRtu6& rtu);
    void SendLcuPhaseTable(TRtu6& rtu);
    void SendOkLampAddressTable(TRtu6& rtu);

    QPlainTextEdit* memGuardAddressTable;
    QLineEdit* edtGuardMessages;
    QPlainTextEdit* memLCUPhaseTableA;
    QPlainTextEdit* memOkLampAddressTable;
    QTextEdit* memTimeOutLampAddressTable;
};
