#pragma once
// The station list of remote mode: thousands of entries whose "*" and "**" marks change all
// the time while terminals register and answer.

#include <QListWidget>
#include <QSize>

class TStationList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    // Changes an entry's text. A list view lays out all its entries again when one changes,
    // since its size might have; among ten thousand stations that is what every mark would
    // cost. Here an entry whose new text leaves every entry's place and the list's width as
    // they were is only painted again.
    void SetEntryText(QListWidgetItem* item, const QString& text);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    QSize EntrySize(const QModelIndex& index) const;
    bool KeepsTheLayout(const QModelIndex& index, QSize before) const;

    // The entry SetEntryText changes and its size before.
    QModelIndex Changing_;
    QSize SizeBefore_;
};
