/*
 * Saves a form's place, size, maximised state and chosen control values in one section of the
 * settings file, and restores them from it. Each restore reads the whole file afresh, and each
 * save goes through a single update of it. A file that cannot be read or written is reported
 * through ShowError, and the form goes on with defaults or stays unsaved. Control values are keyed
 * by the control's object name plus a suffix for its kind. The restore and save functions test the
 * kinds in the same order, so each kind reads back the key it wrote; a control of no listed kind
 * is skipped.
 */
#include "ui/FormProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <exception>

#include "base/Logs.h"
#include "base/Paths.h"
#include "platform/Clock.h"
#include "platform/ProfileFile.h"
#include "ui/UiText.h"

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kLeastWidth = 30;
constexpr int kLeastHeight = 20;
// What a window manager's frame adds around a dialog (a title bar and thin borders).
constexpr QSize kFrameAllowance(10, 36);

QSize ScreenSize() {
    return QGuiApplication::primaryScreen()->size();
}

// The place read back, or (0, 0) when it lies off the screen.
QPoint CheckedPosition(const TProfileData& data, const std::string& section) {
    const int left = data.ReadInteger(section, "FormLeft", 0);
    const int top = data.ReadInteger(section, "FormTop", 0);
    const QSize screen = ScreenSize();
    // The bounds are inclusive, and one bad coordinate resets both. On a 1920x1080 screen, left
    // 2000 gives (0, 0), while left 1920 is kept.
    if (left < 0 || left > screen.width() || top < 0 || top > screen.height()) return {0, 0};
    return {left, top};
}

void WritePosition(TProfileEdit& edit, const std::string& section, const QWidget& form) {
    edit.WriteInteger(section, "FormLeft", form.x());
    edit.WriteInteger(section, "FormTop", form.y());
}

// Saving happens while forms close: a settings file that cannot be written is logged, and
// the form still closes.
void UpdateSettingsFile(const std::function<void(TProfileEdit&)>& edits) {
    const std::string file = SettingsFile();
    // With no settings file, nothing is written and nothing is reported.
    if (file.empty()) return;
    try {
        TProfileFile(file).Update(edits);
    } catch (const std::exception& e) {
        ShowError("FormProperties", e.what());
    }
}

std::shared_ptr<const TProfileData> ReadSettingsFile() {
    const std::string file = SettingsFile();
    // Empty data makes every later Read return the default it is given, so a form restores as if
    // it had never been saved.
    if (file.empty()) return std::make_shared<TProfileData>();
    try {
        return TProfileFile(file).Read();
    } catch (const std::exception& e) {
        ShowError("FormProperties", e.what());
        return std::make_shared<TProfileData>();
    }
}

std::string Key(const QWidget& control, const char* suffix) {
    return S(control.objectName()) + suffix;
}

}  // namespace

// A form class of "Dialog", for example, gets the section "PropertyOfDialog_0".
TFormProperties::TFormProperties(const std::string& formClass)
    : Section_("PropertyOf" + formClass + "_0") {}

void TFormProperties::RestorePosition(QWidget& form) const {
    form.move(CheckedPosition(*ReadSettingsFile(), Section_));
}

void TFormProperties::SavePosition(const QWidget& form) const {
    UpdateSettingsFile([&](TProfileEdit& edit) { WritePosition(edit, Section_, form); });
}

void TFormProperties::RestoreLayout(QWidget& form) const {
    const auto data = ReadSettingsFile();
    if (data->ReadBool(Section_, "FormMaximized", false)) {
        // The call is deferred until control returns to the event loop. The saved size and place
        // are neither read nor applied, and the lambda is dropped if the form is destroyed first.
        QTimer::singleShot(0, &form, [&form] { form.showMaximized(); });
        return;
    }
    const QSize screen = ScreenSize();
    int width = data->ReadInteger(Section_, "FormWidth", kDefaultWidth);
    int height = data->ReadInteger(Section_, "FormHeight", kDefaultHeight);
    // A saved size outside the least size or the screen falls back to the full screen, which the
    // next lines shrink to the free area. For example, with a 1920x1080 screen, 1920x1040 free and
    // a saved width of 10, the size becomes min(1920, 1910) by min(1080, 1004), which is
    // 1910x1004.
    if (width < kLeastWidth || width > screen.width() || height < kLeastHeight ||
        height > screen.height()) {
        width = screen.width();
        height = screen.height();
    }
    // Within the area the desktop leaves free, frame included: a dialog as large as the screen
    // would hide its buttons under a laptop's panel.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    width = std::min(width, room.width() - kFrameAllowance.width());
    height = std::min(height, room.height() - kFrameAllowance.height());
    const QPoint saved = CheckedPosition(*data, Section_);
    // This is the largest x at which the window and its frame still end inside the free area. If
    // the window fills the area, this can fall below room.left(), and then the std::max below puts
    // the form at the area's left edge.
    const int right = room.right() + 1 - width - kFrameAllowance.width();
    const int bottom = room.bottom() + 1 - height - kFrameAllowance.height();
    form.move(std::max(room.left(), std::min(saved.x(), right)),
              std::max(room.top(), std::min(saved.y(), bottom)));
    form.resize(width, height);
}

void TFormProperties::SaveLayout(const QWidget& form) const {
    UpdateSettingsFile([&](TProfileEdit& edit) {
        edit.WriteBool(Section_, "FormMaximized", form.isMaximized());
        // A maximised form leaves the earlier normal place and size in the file, so un-maximising
        // on a later run restores those.
        if (form.isMaximized()) return;
        WritePosition(edit, Section_, form);
        edit.WriteInteger(Section_, "FormWidth", form.width());
        edit.WriteInteger(Section_, "FormHeight", form.height());
    });
}

void TFormProperties::LoadControlValues(QWidget& form, const QStringList& names) const {
    const auto data = ReadSettingsFile();
    for (const QString& name : names) {
        // Names with no matching child are skipped without notice, as in SaveControlValues.
        if (auto* control = form.findChild<QWidget*>(name)) {
            RestoreControlValue(*data, Section_, *control);
        }
    }
}

void TFormProperties::SaveControlValues(const QWidget& form, const QStringList& names) const {
    UpdateSettingsFile([&](TProfileEdit& edit) {
        for (const QString& name : names) {
            if (const auto* control = form.findChild<const QWidget*>(name)) {
                SaveControlValue(edit, Section_, *control);
            }
        }
    });
}

void RestoreControlValue(const TProfileData& data, const std::string& section, QWidget& control) {
    // QCheckBox and QRadioButton are tested separately but read the same ".Checked" key. Keep this
    // chain in step with SaveControlValue.
    if (auto* box = qobject_cast<QCheckBox*>(&control)) {
        box->setChecked(data.ReadBool(section, Key(control, ".Checked"), false));
    } else if (auto* radio = qobject_cast<QRadioButton*>(&control)) {
        radio->setChecked(data.ReadBool(section, Key(control, ".Checked"), false));
    } else if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        const int index = data.ReadInteger(section, Key(control, ".ItemIndex"), 0);
        // An index of -1 clears the selection. A stored index past the current items, for example
        // after the list got shorter, leaves the combo as it was.
        if (index >= -1 && index <= combo->count() - 1) combo->setCurrentIndex(index);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        edit->setText(Q(data.ReadString(section, Key(control, ".Text"))));
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(Q(data.ReadString(section, Key(control, ".Caption"))));
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(&control)) {
        // With no stored value, the picker shows the current time rather than an empty date.
        picker->setDateTime(ToQDateTime(data.ReadDateTime(section, Key(control, ".DateTime"), Now())));
    } else if (auto* pages = qobject_cast<QTabWidget*>(&control)) {
        pages->setCurrentIndex(data.ReadInteger(section, Key(control, ".TabIndex"), 0));
    }
}

void SaveControlValue(TProfileEdit& edit, const std::string& section, const QWidget& control) {
    if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        edit.WriteBool(section, Key(control, ".Checked"), box->isChecked());
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(&control)) {
        edit.WriteBool(section, Key(control, ".Checked"), radio->isChecked());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        edit.WriteInteger(section, Key(control, ".ItemIndex"), combo->currentIndex());
    } else if (const auto* line = qobject_cast<const QLineEdit*>(&control)) {
        edit.WriteString(section, Key(control, ".Text"), S(line->text()));
    } else if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        edit.WriteString(section, Key(control, ".Caption"), S(label->text()));
    } else if (const auto* picker = qobject_cast<const QDateTimeEdit*>(&control)) {
        edit.WriteDateTime(section, Key(control, ".DateTime"), FromQDateTime(picker->dateTime()));
    } else if (const auto* pages = qobject_cast<const QTabWidget*>(&control)) {
        edit.WriteInteger(section, Key(control, ".TabIndex"), pages->currentIndex());
    }
}
