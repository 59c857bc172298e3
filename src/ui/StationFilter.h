#pragma once
// The filter box above the station list and the counts below it: among thousands of cabinets
// an engineer finds one by a part of its name, device ID, address or group, and sees how many
// terminals have registered in this run.

#include <QObject>
#include <QString>

class QLabel;
class QTimer;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
struct TStoredStation;

class TStationFilter : public QObject {
    Q_OBJECT
public:
    TStationFilter(QLineEdit* edit, QLabel* counts, QListWidget* list);

    // What an entry is found by; set when the entry is made or its station changes.
    static void SetKeys(QListWidgetItem* item, const TStoredStation& station);
    // The station's name as the keys hold it (without the entry's marks).
    static QString NameOf(const QListWidgetItem* item);
    // Shows or hides one entry as the filter text asks (after it was added or changed).
    void ApplyTo(QListWidgetItem* item) const;
    // Shows or hides every entry.
    void Apply();
    // "已注册 X / 共 Y": entries marked "*" or "**" (registered or answered in this run),
    // counted over every entry (after the list or the filter changed).
    void UpdateCounts();
    // An entry that had no mark now has one (a terminal registered): counted without looking
    // at the other entries, so that a storm of registrations over thousands of cabinets costs
    // the window nothing per entry; the label follows a moment later, once for a burst.
    void CountNewMark();
    static bool IsMarked(const QListWidgetItem* item);
    // The entries marked now, as counted so far (the label may follow a moment later).
    int Marked() const { return Marked_; }

private:
    bool Matches(const QListWidgetItem* item) const;
    void ShowCounts();

    QLineEdit* Edit_;
    QLabel* Counts_;
    QListWidget* List_;
    QString Text_;  // the filter text, trimmed
    QTimer* CountTimer_;
    int Marked_ = 0;
    int Shown_ = 0;
};
