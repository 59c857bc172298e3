#pragma once
// The message panel: every command, reply and result of the run as one line, alarms in red.

#include <QColor>
#include <QString>
#include <QTextEdit>
#include <vector>

class QTimer;

class TMessagePanel : public QTextEdit {
    Q_OBJECT
public:
    // More lines than this empty the panel before the next line.
    static constexpr int kMaxLines = 500;
    // How long a line given to AddMessageSoon may wait.
    static constexpr int kWaitMs = 50;

    explicit TMessagePanel(QWidget* parent = nullptr);

    // Appends a line; a colour other than the text colour shows the line bold in it. The
    // panel scrolls to the new line.
    void AddMessage(const QString& text, const QColor& colour = QColor());
    // The same for the lines of the communications, which come in floods (a storm of terminal
    // registrations): they are appended together, within kWaitMs or before the next line of
    // AddMessage, in their order, so that the panel is laid out and painted once for many.
    void AddMessageSoon(const QString& text, const QColor& colour = QColor());
    // The lines shown.
    int LineCount() const;
    // Empties the panel, the lines waiting included.
    void Clear();
    // Empties the panel and gives it the focus.
    void ClearMessages();

private:
    struct TLine {
        QString Text;
        QColor Colour;
    };
    void AppendWaiting();
    void Append(QTextCursor& cursor, const TLine& line);

    std::vector<TLine> Waiting_;
    QTimer* WaitTimer_;
};
