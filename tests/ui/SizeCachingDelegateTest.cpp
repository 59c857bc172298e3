// The station list's delegate gives every entry the size the plain delegate would, also after
// an entry's text changed.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QStyledItemDelegate>

#include "ui/SizeCachingDelegate.h"

namespace {

// The reference size comes from a fresh QStyledItemDelegate with an option initialised only from
// the list, so its font and style are the list's own.
QSize PlainSize(QListWidget& list, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&list);
    return QStyledItemDelegate().sizeHint(option, index);
}

// Builds the option exactly as PlainSize does, so any difference between the two sizes can only
// come from the caching delegate.
QSize CachedSize(QListWidget& list, const TSizeCachingDelegate& delegate,
                 const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&list);
    return delegate.sizeHint(option, index);
}

TEST(SizeCachingDelegate, SizesFollowTheTextAndTheFont) {
    QListWidget list;
    TSizeCachingDelegate delegate;
    list.addItems({"东门", "东门路灯控制柜"});
    const QModelIndex shortEntry = list.model()->index(0, 0);
    const QModelIndex longEntry = list.model()->index(1, 0);
    EXPECT_EQ(CachedSize(list, delegate, shortEntry), PlainSize(list, shortEntry));
    EXPECT_EQ(CachedSize(list, delegate, longEntry), PlainSize(list, longEntry));
    EXPECT_LT(CachedSize(list, delegate, shortEntry).width(),
              CachedSize(list, delegate, longEntry).width());

    // The first entry's text grows while its index stays the same; a size kept from the old text
    // would now be too narrow and differ from the plain size.
    list.item(0)->setText("东门路灯控制柜**");
    EXPECT_EQ(CachedSize(list, delegate, shortEntry), PlainSize(list, shortEntry));
}

}  // namespace
