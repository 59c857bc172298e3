#pragma once
// The group " 亮灯模式选择: ": one button per standard lamp mode (1..15, captioned with its
// name), "选择自定义模式..." for the custom modes, one of them down at a time, and the saving
// box `cbSaving`.

#include <QGroupBox>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class TStation;

// Picks a custom mode of the station, starting at the given mode; nullopt when the user
// cancels.
using TCustomModeChooser = std::function<std::optional<int>(TStation&, int)>;
// The mask editor in choose mode, over `parent`.
TCustomModeChooser MaskEditorChooser(QWidget* parent);

class TLampModeGroup : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kCustomButton = 16;

    explicit TLampModeGroup(QWidget* parent = nullptr);

    // Puts the button of mode 1..30 down (16..30: the custom-mode button); none for others.
    void ShowMode(int mode);
    void SetSaving(bool saving);
    bool Saving() const;
    QAbstractButton* Button(int number) const;

signals:
    // The user pressed button 1..16.
    void modePressed(int number);
    void savingChanged(bool saving);

private:
    QButtonGroup* Buttons_;
    QCheckBox* cbSaving;
};
