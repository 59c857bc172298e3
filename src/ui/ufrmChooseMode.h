#pragma once
// The lamp mode of the temporary switch-on: one of the thirty modes except "全灭", and the
// saving flag. Works on a copy; OK hands both back.

#include <QDialog>
#include <optional>

#include "ui/LampModeGroup.h"

class TStation;

class TfrmChooseMode : public QDialog {
    Q_OBJECT
public:
    struct TChoice {
        int Mode = 1;
        bool Saving = false;
        bool operator==(const TChoice&) const = default;
    };

    // The station (may be none) gives the custom modes; it must outlive the dialog. A mode
    // outside 1..30, or "全灭", opens as "全亮".
    TfrmChooseMode(TStation* station, TChoice choice, QWidget* parent = nullptr);

    // Modal; the chosen mode and flag, nullopt when cancelled.
    static std::optional<TChoice> Execute(TStation* station, TChoice choice,
                                          QWidget* parent = nullptr);
    // Valid once the dialog was accepted.
    TChoice Choice() const { return Choice_; }

    // The mask editor in choose mode unless replaced (tests).
    void SetCustomModeChooser(TCustomModeChooser chooser) {
        ChooseCustomMode_ = std::move(chooser);
    }

private:
    void ShowMode();
    void ModePressed(int number);
    void OnOk();

    TStation* Station_;
    TChoice Choice_;
    TCustomModeChooser ChooseCustomMode_;
    TLampModeGroup* grpLampsMode;
};
