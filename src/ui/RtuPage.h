#pragma once
// A page of the main window's page control. Each page owns its controls and knows three
// things: its layout, its buttons (bound through BindCommand), and its reply display (one
// table from data item to what it fills, set with SetReplyDisplay).

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "fleet/FleetCommand.h"

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class TRtu6;

// What a page asks of the main window.
class TPageHost {
public:
    virtual ~TPageHost() = default;
    // The guard every controller command runs first (station chosen and saved, or a valid
    // address, and the link open). False: send nothing.
    virtual bool CheckReadyToSend() = 0;
    virtual void AddMessage(const QString& text, const QColor& colour = QColor()) = 0;
    // The lamp modes of the current station changed: every page that lists them refills.
    virtual void RefreshLampModeLists() = 0;
    // Opens the job dialog with a command made of a page's data, over many stations.
    virtual void OpenFleetJob(const TFleetCommand& command, const QString& caption) = 0;
};

class TRtuPage : public QWidget {
    Q_OBJECT
public:
    // What one command of a page does on the current session after the guard: it checks the
    // page's input (a failed check raises TCheckError, whose message the user sees, and
    // nothing is sent), builds the request and hands it to the session.
    using TCommand = std::function<void(TRtu6&)>;
    // One row of the reply display: the data item and what it fills on the page.
    using TReplyRow = std::pair<int, std::function<void()>>;

    TRtuPage(const char* name, const char* caption, QWidget* parent = nullptr);

    const QString& Caption() const { return Caption_; }
    void SetHost(TPageHost* host) { Host_ = host; }

    // The freshly parsed record of the item is shown when the page's reply display has a row
    // for it. True when the page showed it.
    bool ShowDataItem(int item);
    bool ShowsItem(int item) const;
    // The state of the page when the window is first shown.
    virtual void ResetForFirstShow();
    // The lamp modes of the current station changed (a page that lists them refills them).
    virtual void RefreshLampModeLists();

    // Runs one command now, as its button would: guard, check and build, send. A failed
    // check shows its message; anything unexpected is reported. False when nothing was sent
    // (the guard or a check refused, or no session).
    bool RunCommand(const TCommand& command);

protected:
    // A click on the button runs the command through RunCommand.
    void BindCommand(QAbstractButton* button, TCommand command);
    // One button of a page's button row: its caption, its object name and the command a
    // click runs; without a command the page connects the button itself.
    struct TRowButton {
        TRowButton(const char* caption, QString name, TCommand command = {})
            : Caption(caption), Name(std::move(name)), Command(std::move(command)) {}
        const char* Caption;
        QString Name;
        TCommand Command;
    };
    // One read of an item without request data.
    static TCommand ReadCommand(int item);
    // The usual pair of a group: "读取" asks for the item, "写入" runs the page's write.
    template <class TPage>
    std::vector<TRowButton> ReadAndWrite(const char* readName, int item, const char* writeName,
                                         void (TPage::*write)(TRtu6&)) {
        auto* page = static_cast<TPage*>(this);
        return {{"读取", readName, ReadCommand(item)},
                {"写入", writeName, [page, write](TRtu6& rtu) { (page->*write)(rtu); }}};
    }
    // Adds the buttons to the row or column in order, each bound to its command.
    std::vector<QPushButton*> AddButtons(QBoxLayout* layout, QWidget* parent,
                                         const std::vector<TRowButton>& buttons);
    // Makes a job's command of the page's data after the page's own checks (a failed check
    // raises TCheckError); nullopt when the user declined one of the page's questions.
    using TFleetMaker = std::function<std::optional<TFleetCommand>()>;
    // The button that hands the page's data to a job over many stations ("批量..."): no
    // station needs to be selected for it; the job dialog asks before anything is sent.
    QPushButton* FleetButton(QWidget* parent, const char* name, const char* caption,
                             const QString& jobCaption, TFleetMaker make);
    // A job's write of `payload` under its command name ("options", "params", ...).
    static TFleetCommand FleetWrite(const char* name, const TBytes& payload);
    // The row of read and write buttons under a group's fields: a stretch, then the buttons
    // at the right. Made where the buttons belong in the tab order, laid where they show.
    QHBoxLayout* ReadWriteRow(QWidget* parent, const std::vector<TRowButton>& buttons);
    // The page's reply display, in the order of its rows; an item may have one row.
    void SetReplyDisplay(std::vector<TReplyRow> rows);
    TPageHost* Host() const { return Host_; }
    // What the page lays its controls on: it scrolls inside the page when the window is too
    // low or too narrow for the whole of it (a laptop screen).
    QWidget* Body() const { return Body_; }

private:
    QString Caption_;
    TPageHost* Host_ = nullptr;
    QWidget* Body_ = nullptr;
    std::vector<TReplyRow> ReplyDisplay_;
};
