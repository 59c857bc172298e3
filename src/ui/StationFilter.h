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
    // Shows or hides one entry as the filter text asks (after it was added or changed).
    void ApplyTo(QListWidgetItem* item) const;
    // Shows or hides every entry.
    void Apply();
    // "已注册 X / 共 Y": entries marked "*" or "**" (registered or answered in this run).
    void UpdateCounts();
    // The same a moment later, once for a burst of marks: counting looks at every entry.
    void ScheduleCounts();

private:
    bool Matches(const QListWidgetItem* item) const;

    QLineEdit* Edit_;
    QLabel* Counts_;
    QListWidget* List_;
    QString Text_;  // the filter text, trimmed
    QTimer* CountTimer_;
};
