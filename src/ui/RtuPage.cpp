/*
 * Provides the common base of the RTU pages. A page's body sits inside a scroll area. Helpers
 * build buttons whose commands run through RunGuarded on the current RTU, plus buttons that open
 * fleet jobs through Host_. A table of reply rows keyed by item number lets ShowDataItem hand a
 * reply to the right display code.
 */
#include "ui/RtuPage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/SystemInit.h"
#include "platform/CheckError.h"
#include "session/Rtu6Class.h"
#include "ui/RtuApplication.h"

namespace {

// Asks for the whole body, however large: the window decides how much of it the screen can
// hold, and the rest scrolls.
class TPageScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Asking for the body's full size lets the window decide how much fits before the body
    // scrolls.
    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};

}  // namespace

TRtuPage::TRtuPage(const char* name, const char* caption, QWidget* parent)
    : QWidget(parent), Caption_(QString::fromUtf8(caption)) {
    setObjectName(name);
    auto* scroll = new TPageScrollArea(this);
    scroll->setObjectName(QString("%1Scroll").arg(QLatin1String(name)));
    scroll->setFrameShape(QFrame::NoFrame);
    // When the viewport is larger than the body, the body is stretched to fill it.
    scroll->setWidgetResizable(true);
    Body_ = new QWidget(scroll);
    Body_->setObjectName(QString("%1Body").arg(QLatin1String(name)));
    scroll->setWidget(Body_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

bool TRtuPage::ShowsItem(int item) const {
    return std::any_of(ReplyDisplay_.begin(), ReplyDisplay_.end(),
                       [item](const TReplyRow& row) { return row.first == item; });
}

// Only the first row with a matching item runs; false tells the caller no row showed it.
bool TRtuPage::ShowDataItem(int item) {
    for (const TReplyRow& row : ReplyDisplay_) {
        if (row.first != item) continue;
        row.second();
        return true;
    }
    return false;
}

// Empty defaults that pages override as needed.
void TRtuPage::ResetForFirstShow() {}

void TRtuPage::RefreshLampModeLists() {}

bool TRtuPage::RunCommand(const TCommand& command) {
    bool sent = false;
    RunGuarded([&] {
        // Without a host the ready check is skipped; a host that is not ready, or no current RTU,
        // leaves sent false.
        if (Host_ && !Host_->CheckReadyToSend()) return;
        TRtu6* rtu = CurrentRtu();
        if (!rtu) return;
        // If the command throws, sent stays false and RunGuarded shows or reports the error.
        command(*rtu);
        sent = true;
    });
    return sent;
}

void TRtuPage::BindCommand(QAbstractButton* button, TCommand command) {
    // The command is moved into the lambda once, and each click runs that stored copy.
    connect(button, &QAbstractButton::clicked, this,
            [this, command = std::move(command)] { RunCommand(command); });
}

QPushButton* TRtuPage::FleetButton(QWidget* parent, const char* name, const char* caption,
                                   const QString& jobCaption, TFleetMaker make) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this,
            [this, jobCaption, make = std::move(make)] {
                RunGuarded([&] {
                    // make may return nullopt to drop the job; without a host nothing opens.
                    if (std::optional<TFleetCommand> command = make(); command && Host_)
                        Host_->OpenFleetJob(*command, jobCaption);
                });
            });
    return button;
}

TFleetCommand TRtuPage::FleetWrite(const char* name, const TBytes& payload) {
    std::string error;
    std::optional<TFleetCommand> command = MakeFleetCommand(name, payload, error);
    // Called with MakeFleetCommand's error text when no command came back; the dereference below
    // needs a command.
    RaiseIf(!command, error);
    return *command;
}

TRtuPage::TCommand TRtuPage::ReadCommand(int item) {
    return [item](TRtu6& rtu) { rtu.ReadItemNow(item); };
}

std::vector<QPushButton*> TRtuPage::AddButtons(QBoxLayout* layout, QWidget* parent,
                                               const std::vector<TRowButton>& buttons) {
    std::vector<QPushButton*> made;
    for (const TRowButton& entry : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(entry.Caption), parent);
        button->setObjectName(entry.Name);
        // Entries without a command get a bare button, which the caller wires itself.
        if (entry.Command) BindCommand(button, entry.Command);
        layout->addWidget(button);
        made.push_back(button);
    }
    return made;
}

QHBoxLayout* TRtuPage::ReadWriteRow(QWidget* parent, const std::vector<TRowButton>& buttons) {
    auto* row = new QHBoxLayout;
    // The stretch comes first, so the buttons sit at the row's right end.
    row->addStretch();
    AddButtons(row, parent, buttons);
    return row;
}

// Replaces the whole table, so earlier rows no longer answer ShowDataItem.
void TRtuPage::SetReplyDisplay(std::vector<TReplyRow> rows) {
    ReplyDisplay_ = std::move(rows);
}
