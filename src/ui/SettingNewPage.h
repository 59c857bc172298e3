#pragma once
// Page "运行参数": the controller's on/off parameters (item 118) with the holiday list, the
// lamp-mode lists of the current station (items 68 and 69) and the meter-reading commands
// (item 170).

#include <array>
#include <optional>

#include "ui/RtuPage.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class TRtu6Options;
class TStation6Test;

class TSettingNewPage : public TRtuPage {
    Q_OBJECT
public:
    explicit TSettingNewPage(QWidget* parent = nullptr);

    void ResetForFirstShow() override;
    void RefreshLampModeLists() override;

private:
    // One of the two lamp-mode lists: standard modes 1..15 or custom modes 16..30.
    struct TLampModeList {
        int First = 0, Last = 0;
        QListWidget* List = nullptr;
        QPushButton* Restore = nullptr;
    };

    // Layout.
    QGroupBox* BuildParametersGroup();
    QGroupBox* BuildHolidaysGroup();
    QGroupBox* BuildLampModesGroup();
    QWidget* BuildLampModeTab(TLampModeList& list, const char* kind, int item);
    QGroupBox* BuildMeterCommandGroup();

    // Commands.
    void SendOptions(TRtu6& rtu);
    // The page's on/off parameters after its checks; nullopt when the user declined.
    std::optional<TRtu6Options> OptionsOfPage();
    int WeekendBits() const;
    void ShowWrittenPlace(const TRtu6Options& options);
    void AddHoliday();
    void SelectHoliday(const QString& entry);
    void SendMeterCommands(TRtu6& rtu);
    // The page's meter command table after its checks; nullopt when the user declined.
    std::optional<TBytes> MeterCommandsOfPage();

    // Lamp modes.
    void RefillLampModes(TLampModeList& list, const TStation6Test& station);
    int SelectedLampMode(const TLampModeList& list) const;
    void UpdateRestoreButton(TLampModeList& list);
    void RestoreLampMode(TLampModeList& list);
    void EditLampMasks(TLampModeList& list);

    // Reply display.
    void ShowOnCorrection();
    void ShowOffCorrection();
    void ShowClock();
    void ShowPerformMode();
    void ShowWeekend();
    void ShowAdjustment();
    void ShowHolidays();
    void ShowMeterCommands();
    void UpdateAdjustmentTime();

    QComboBox* cmbPerformModeNew;
    std::array<QCheckBox*, 7> WeekdayBoxes_{};
    QLabel* lblStdOnCorrectionValueNew;
    QLabel* lblStdOffCorrectionValueNew;
    QComboBox* cmbSomeDaysStdOnNew;
    QTimeEdit* dtpSomeDaysStdOnNew;
    QLabel* lblRtuClockNew;
    QLabel* lblRtuLongitudeValueNew;
    QLabel* lblRtuLatitudeValueNew;
    QLabel* lblRtuTimeZoneValueNew;
    QListWidget* lbHolidaysListNew;
    QLineEdit* edtHolidaysListNew;
    TLampModeList FixedModes_, CustomModes_;
    QPlainTextEdit* memWattMeterCommand;
};
