/*
 * Builds a yes/no dialog whose message label and two buttons are placed by hand instead of by a
 * layout. The constructor gives a starting size, then ArrangeForMessage grows the box around the
 * label's size hint, limited by the primary screen. showEvent centres the box over its owner first
 * and then arranges it again, so it opens both centred and sized. Ask wraps construction and a
 * modal exec.
 */
#include "ui/udlgSure.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {
constexpr int kStartWidth = 240;
constexpr int kSideMargin = 64;      // message width + this is the least box width
constexpr int kExtraHeight = 100;    // message height + this is the box height
constexpr int kScreenHeightGap = 124;
constexpr int kMessageTop = 18;
constexpr int kButtonsFromBottom = 38;
constexpr int kFirstButtonLeft = 80;  // left of the centre line
constexpr int kSecondButtonLeft = 5;  // right of the centre line
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
}  // namespace

TdlgSure::TdlgSure(const QString& message, const QString& firstButton,
                   const QString& secondButton, const QString& caption, QWidget* parent)
    : QDialog(parent) {
    setObjectName("dlgSure");
    setWindowTitle(caption);
    lblMessage = new QLabel(message, this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMessage->setWordWrap(false);
    btnOk = new QPushButton(firstButton, this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(secondButton, this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(kStartWidth, kStartWidth / 2);
    ArrangeForMessage();
}

bool TdlgSure::Ask(const QString& message, const QString& firstButton,
                   const QString& secondButton, const QString& caption, QWidget* parent) {
    TdlgSure box(message, firstButton, secondButton, caption, parent);
    // Only the first button accepts; the second button or closing the window gives false.
    return box.exec() == QDialog::Accepted;
}

void TdlgSure::ArrangeForMessage() {
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    const QSize text = lblMessage->sizeHint();
    // With a 1920-wide screen, a 400-wide message keeps 400 and the box becomes max(current, 464)
    // wide; a 2000-wide message is cut to 1856, so the box is at most 1920 wide.
    const int messageWidth = std::min(text.width(), screen.width() - kSideMargin);
    const int messageHeight = std::min(text.height(), screen.height() - kScreenHeightGap);

    const QRect before = geometry();
    const int width = std::max(before.width(), messageWidth + kSideMargin);
    // The height always follows the message: a 20-high label gives a 120-high box, even if that is
    // smaller than before.
    const int height = messageHeight + kExtraHeight;
    if (width != before.width() || height != before.height()) {
        QRect after(0, 0, width, height);
        // The resized box keeps the centre it had, so a centred box stays centred.
        after.moveCenter(before.center());
        // A box not placed yet only takes its size: it is centred when it opens.
        if (testAttribute(Qt::WA_Moved))
            setGeometry(after);
        else
            resize(after.size());
    }
    const int centre = width / 2;
    lblMessage->setGeometry(centre - messageWidth / 2, kMessageTop, messageWidth, messageHeight);
    // The buttons' top sits 38 above the bottom; being 25 high, they leave 13 below them.
    const int buttonsTop = height - kButtonsFromBottom;
    // The first button spans centre-80 to centre-5 and the second centre+5 to centre+80, a pair
    // symmetric about the centre with a 10-pixel gap.
    btnOk->setGeometry(centre - kFirstButtonLeft, buttonsTop, kButtonWidth, kButtonHeight);
    btnCancel->setGeometry(centre + kSecondButtonLeft, buttonsTop, kButtonWidth, kButtonHeight);
}

void TdlgSure::showEvent(QShowEvent* event) {
    // Centring uses the current size; the arrangement that follows resizes around that centre if
    // the message needs another size.
    CentreOverOwner();
    ArrangeForMessage();
    QDialog::showEvent(event);
}

void TdlgSure::CentreOverOwner() {
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Without an owner, the box is centred in the available area of its own screen.
    const QRect area = owner ? owner->geometry() : screen()->availableGeometry();
    QRect box(QPoint(), size());
    box.moveCenter(area.center());
    setGeometry(box);
}
