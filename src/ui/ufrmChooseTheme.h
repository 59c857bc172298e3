#pragma once
// Loading and saving plans by name: the list of saved plans with the selected
// one's save time and a preview chart, the name field, and deleting a saved
// plan. OK hands back the name; the caller loads or saves the plan under it.

#include <QDialog>
#include <array>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TThemeChartView;

class TfrmChooseTheme : public QDialog {
    Q_OBJECT
public:
    enum TChooseType { ctLoad, ctSave };

    // Load: the name must be a saved plan's. Save: a saved plan's name is taken
    // only after the overwrite question. `name` is preset in the name field (and
    // selected when it is saved). Any other type raises "Unknown Choose Type.".
    TfrmChooseTheme(TChooseType type, const std::string& name, QWidget* parent = nullptr);

    // Modal; the chosen name, nullopt when cancelled.
    static std::optional<std::string> Execute(TChooseType type, const std::string& name,
                                              QWidget* parent = nullptr);
    // Trimmed; valid once the dialog was accepted.
    std::string Name() const;

private:
    void BuildLayout();
    QWidget* BuildPreview();
    void FillList(int selectRow);
    void SelectionChanged();
    void ClearDetails();
    void OnOk();
    void OnDelete();

    TChooseType Type_;
    QListWidget* lbThemes;
    QLineEdit* edtName;
    QLabel* lblSavedDate;
    QLabel* lblSavedTime;
    TThemeChartView* chtThemes;
    std::array<QCheckBox*, 16> ControlLamps_{};
    QPushButton* btnDelete;
    QPushButton* btnOk;
};
