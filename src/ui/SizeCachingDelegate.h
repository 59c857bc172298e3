#pragma once
// An item delegate for long lists of plain text entries (the station list): the size of an
// entry is worked out once per text. A list view whose entries differ in size lays out all of
// them again whenever one entry's text changes; working out thousands of sizes from the font
// each time would hold up the main thread for a tenth of a second and more.

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

class TSizeCachingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The entries' size depends on their text alone (no icons, check boxes or fonts of their
    // own); sizes are worked out again after a change of the view's font.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Forgets the sizes, e.g. of the entries of a list that is filled anew.
    void Forget() { Sizes_.clear(); }

private:
    mutable QHash<QString, QSize> Sizes_;
    mutable QFont Font_;
};
