#include "ui/StationList.h"

#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>

void TStationList::SetEntryText(QListWidgetItem* item, const QString& text) {
    Changing_ = indexFromItem(item);
    SizeBefore_ = EntrySize(Changing_);
    item->setText(text);
    Changing_ = QModelIndex();
}

void TStationList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
    if (Changing_.isValid() && topLeft == Changing_ && bottomRight == Changing_ &&
        KeepsTheLayout(Changing_, SizeBefore_)) {
        // Skips the list view's own handler, which only asks for the whole layout again.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListWidget::dataChanged(topLeft, bottomRight, roles);
}

QSize TStationList::EntrySize(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegateForIndex(index)->sizeHint(option, index);
}

// The entries lie one below the other, each as high as its text and the list as wide as the
// widest: an entry that keeps its height and neither outgrows the widest nor was the widest
// and shrank changes nothing but itself.
bool TStationList::KeepsTheLayout(const QModelIndex& index, QSize before) const {
    const QRect place = rectForIndex(index);
    if (!place.isValid() || place.height() != before.height()) return false;
    const QSize after = EntrySize(index);
    if (after.height() != before.height()) return false;
    const int widest = contentsSize().width();
    return after.width() == before.width() || (after.width() <= widest && before.width() < widest);
}
