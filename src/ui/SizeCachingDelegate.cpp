/*
 * Answers size hints from a per-text cache, asking the styled delegate only for texts not yet
 * measured under the current font.
 */
#include "ui/SizeCachingDelegate.h"

QSize TSizeCachingDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // Any font change makes every cached size stale, so the whole cache goes.
    if (option.font != Font_) {
        Sizes_.clear();
        Font_ = option.font;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (const auto known = Sizes_.constFind(text); known != Sizes_.constEnd()) return *known;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    Sizes_.insert(text, size);
    return size;
}
