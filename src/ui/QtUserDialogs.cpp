/*
 * Shows the program's messages, questions, text prompts and file choosers as Qt dialogs with
 * Chinese button texts, and forwards wait messages to a wait form it owns. The constructor
 * registers the object through SetDialogs and the destructor removes it. Code that reaches the
 * dialogs through that registration therefore finds this object only while it lives. Each dialog
 * takes its parent from DialogParent at the moment it opens.
 */
#include "ui/QtUserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>

#include "ui/RtuApplication.h"
#include "ui/UiText.h"
#include "ui/udlgSure.h"
#include "ui/ufrmWaitForProgress.h"
#include "ui/ufrmWaitMessage.h"

namespace {

// The toolkit's own button texts are English; every button the user sees is Chinese.
const QString kOkText = QStringLiteral("确定");
const QString kCancelText = QStringLiteral("取消");

// Over the active window, else over the visible main window, so that a box never opens in
// a corner of the screen.
QWidget* DialogParent() {
    // Prefers the window that has the focus. Failing that, it takes the first visible main window
    // among the top-level widgets; with neither, it returns null, and the dialog opens without a
    // parent.
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<QMainWindow*>(widget)) return widget;
    }
    return nullptr;
}

}  // namespace

TQtUserDialogs::TQtUserDialogs()
    : Wait_(std::make_unique<TfrmWaitMessage>()),
      Progress_(std::make_unique<TfrmWaitForProgress>()) {
    SetDialogs(this);
}

TQtUserDialogs::~TQtUserDialogs() {
    SetDialogs(nullptr);
}

void TQtUserDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), Q(text),
                    QMessageBox::NoButton, DialogParent());
    // The box is built with no buttons, so that its only button carries the Chinese OK text and is
    // the default.
    box.setDefaultButton(box.addButton(kOkText, QMessageBox::AcceptRole));
    box.exec();
}

bool TQtUserDialogs::Confirm(const std::string& message, const std::string& firstButton,
                             const std::string& secondButton, const std::string& title) {
    return TdlgSure::Ask(Q(message), Q(firstButton), Q(secondButton), Q(title), DialogParent());
}

std::optional<std::string> TQtUserDialogs::InputBox(const std::string& caption,
                                                    const std::string& prompt,
                                                    const std::string& initial) {
    QInputDialog box(DialogParent());
    box.setWindowTitle(Q(caption));
    box.setLabelText(Q(prompt));
    box.setTextValue(Q(initial));
    box.setOkButtonText(kOkText);
    box.setCancelButtonText(kCancelText);
    // Cancelling or closing the box gives no value, which callers can tell apart from an accepted
    // empty text.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return S(box.textValue());
}

std::optional<std::string> TQtUserDialogs::SaveFileName(const std::string& caption,
                                                        const std::string& suggested,
                                                        const std::string& filter) {
    const QString path =
        QFileDialog::getSaveFileName(DialogParent(), Q(caption), Q(suggested), Q(filter));
    // The dialog returns an empty path when the user cancels, and that becomes no value.
    if (path.isEmpty()) return std::nullopt;
    return S(path);
}

std::optional<std::string> TQtUserDialogs::OpenFileName(const std::string& caption,
                                                        const std::string& filter) {
    const QString path = QFileDialog::getOpenFileName(DialogParent(), Q(caption), {}, Q(filter));
    if (path.isEmpty()) return std::nullopt;
    return S(path);
}

void TQtUserDialogs::ShowWaitMessage(const std::string& text) {
    // The wait form made in the constructor is reused for every message rather than rebuilt.
    Wait_->ShowMessage(Q(text));
}

void TQtUserDialogs::HideWaitMessage() {
    Wait_->HideMessage();
}
