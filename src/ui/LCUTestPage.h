#pragma once
// Page "单灯控制": switching the lamps of single-lamp units and reading their states.

#include <array>
#include <vector>

#include "ui/RtuPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTextEdit;

class TLCUTestPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TLCUTestPage(QWidget* parent = nullptr);

    void ResetForFirstShow() override;

private:
    QWidget* BuildCommandGroup();
    QWidget* BuildReadGroup();
    void CoupleBoxes();
    // Shows the boxes the chosen lamp type has.
    void ShowLampTypeBoxes();
    void SendCommand(TRtu6& rtu);
    void ReadStatus(TRtu6& rtu);
    void ShowLampStatus();

    std::vector<QRadioButton*> TargetButtons_;  // all, listed, odd, even
    QWidget* pnlSendLCUAddress;
    QLineEdit* edtSendLCUAddress;
    std::vector<QRadioButton*> LampTypeButtons_;  // in the order of TLampType
    std::array<QCheckBox*, 4> OnOffBoxes_{};
    QWidget* pnlSendLCUSaving;
    std::array<QCheckBox*, 2> SavingBoxes_{};

    QRadioButton* rbReadLCUBroadCast;
    QRadioButton* rbReadLCUAddress;
    QWidget* pnlReadLCUAddress;
    QLineEdit* edtReadLCUAddress;
    QTextEdit* memReadLCUStatusData;
    QLabel* lblTotalLCUStatus;
    QLineEdit* edtDamagedLamps;
};
