#pragma once
// The lamp-mask editor: the standard modes 1..15 or the custom modes 16..30 of a station, one
// picture per lamp of eight poles. Outside choose mode "应用" (and OK) store the edited mask in
// the station directly; in choose mode the grid is read-only and OK hands back the selected
// mode, which must be defined. The pole type and the dialog's place are remembered in the
// settings file.

#include <QDialog>
#include <array>
#include <optional>

#include "stations/LampsGrid.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TLampPicture;
class TStation;

class TfrmRedefineLampsMask : public QDialog {
    Q_OBJECT
public:
    // A starting mode outside 1..30 counts as 16; modes 1..15 edit the standard half, 16..30
    // the custom half. The station must outlive the dialog.
    TfrmRedefineLampsMask(TStation& station, int mode, bool choose, QWidget* parent = nullptr);
    ~TfrmRedefineLampsMask() override;

    // Modal. The selected mode on OK, nullopt when cancelled (masks already applied stay).
    static std::optional<int> Execute(TStation& station, int mode, bool choose,
                                      QWidget* parent = nullptr);
    int SelectedMode() const { return Mode_; }
    // Stores the grid as the selected mode's mask after the user's yes; false (nothing stored)
    // when the grid does not repeat within four poles or the user declines.
    bool Apply();

private:
    void BuildLayout();
    QWidget* BuildGrid();
    void FillList();
    void SelectEntry(int row);
    void ShowMask(const TBytes& mask);
    void ShowGrid();
    void ClickLamp(int pole, int lamp);
    void OnOk();
    int FirstMode() const;
    int PoleType() const;

    TStation& Station_;
    int Mode_;
    bool Choose_;
    bool Standard_;
    TLampsGrid Grid_;
    QLabel* lblModes;
    QListWidget* lbLampsMode;
    QComboBox* cmbLampsPerPole;
    std::array<QLabel*, kLampsPerPole> LampNumbers_{};
    std::array<TLampPicture*, kGridPoles * kLampsPerPole> Images_{};
    QPushButton* btnApply;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
